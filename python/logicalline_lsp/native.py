"""What the server asks of the module, in one place: the document, the line tables, token ends,
name positions and token kinds."""
import logicalline

# Parsers of the server: open documents keep comments, so that semantic tokens show them; the
# workspace index needs only the structure. Both read code as the newest Python does.
DOCUMENT_OPTIONS = {"remove_comments": False, "skip_whitespace_lines": False,
                    "feature_version": logicalline.kNewestFeatureVersion}
INDEX_OPTIONS = {"feature_version": logicalline.kNewestFeatureVersion}
TOKEN_KIND_NAMES = ("Keyword", "Name", "DefinedName", "Number", "String", "Comment", "Operator",
                    "Other")


def open_document(data, position_encoding, options):
    return logicalline.CreateLogicalLineParser(**options).OpenDocument(data, position_encoding)


def line_tables(lines):
    return logicalline.GetLineTables(lines)


def token_end(document, line, index):
    return line.GetTokenEnd(index)


def name_index(line):
    return line.fNameIndex


def token_kinds():
    """{kind name: the module's constant}."""
    return {name: getattr(logicalline, "kToken" + name) for name in TOKEN_KIND_NAMES}
