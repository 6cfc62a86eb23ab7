"""What the server asks of the module to open a text: its two parsers, what a read refuses a
text with, and the token kinds. The rest of the server calls the module's documents, lines and
line tables directly."""
import logicalline

# Open documents keep comments, so that semantic tokens show them, and blank lines; the
# workspace index needs only the structure. Both read code as the newest Python does.
DOCUMENT_PARSER = logicalline.CreateLogicalLineParser(
    remove_comments=False, skip_whitespace_lines=False,
    feature_version=logicalline.kNewestFeatureVersion)
INDEX_PARSER = logicalline.CreateLogicalLineParser(
    feature_version=logicalline.kNewestFeatureVersion)
# What a read or an edit refuses a text or a position with, the document left as it was: a NUL
# byte, a column inside a character, a line too long for the reader, numbers past 32 bits.
READ_ERRORS = (ValueError, OverflowError)
TOKEN_KINDS = {name: getattr(logicalline, "kToken" + name) for name in (
    "Keyword", "Name", "DefinedName", "Number", "String", "Comment", "Operator", "Other")}


def open_document(data, position_encoding, parser=DOCUMENT_PARSER):
    return parser.OpenDocument(data, position_encoding)
