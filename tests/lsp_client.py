"""What the language server tests share: the client's own copy of the text with positions in each
unit, random edits as an editor makes them, and the outlines to compare with (a fresh read of the
text by the server's own code, and the interpreter's ast)."""
import ast
import bisect
import json
import re
import unicodedata

from logicalline_lsp import native, outline, semantic

import logicalline

LINE_END = re.compile(r"\r\n|\r|\n")
FRAGMENTS = ["", "x", "é", "😀", "𐐀", "\n", "\r\n", "(", ")", "[", "]", "{", "}", "'", '"',
             '"""', "'''", "    ", "#c ", "\\\n", ":", "def 𐐀f(a,\n", "class Ü😀C:\n    pass\n",
             "@dec\n", "async def g():\n  return 'é'\n", "    def m(self): ...\n", "import os\n",
             "from a import (b,\n  c)\n", "x = '''😀\n\n'''\n", "\t", ";", "= 1",
             "\0"]  # a NUL byte: the text does not read until it has gone
FRAGMENTS += ["\r", "class R:\r  pass\r"]  # a lone CR ends a line, as the protocol counts


def units(text, encoding):
    if encoding == "utf-8":
        return len(text.encode("utf-8", "surrogatepass"))
    if encoding == "utf-16":
        return len(text.encode("utf-16-le", "surrogatepass")) // 2
    return len(text)


class ClientText:
    """The editor's side of a document: its str, and positions in the negotiated unit; and the
    text that the server answers from: the client's while it reads, else the last that read
    before an edit put a NUL byte in it, until a notification ends with none in the text."""

    def __init__(self, text, encoding):
        self.text, self.encoding = text, encoding
        self.served, self.reads = text, True

    def end_notification(self):
        if "\0" not in self.text:
            self.served, self.reads = self.text, True

    def line_starts(self):
        return [0] + [match.end() for match in LINE_END.finditer(self.text)]

    def position(self, offset):
        starts = self.line_starts()
        line = max(i for i, start in enumerate(starts) if start <= offset)
        return {"line": line,
                "character": units(self.text[starts[line]:offset], self.encoding)}

    def change(self, start, end, new):
        """The protocol's change event for text[start:end] = new, applied here too."""
        event = {"range": {"start": self.position(start), "end": self.position(end)},
                 "text": new}
        self.text = self.text[:start] + new + self.text[end:]
        if self.reads:
            self.reads = "\0" not in self.text
            self.served = self.text if self.reads else self.served
        return event

    def random_edit(self, rng):
        """(start, end, new) of an edit at places an editor can name: never inside a CR LF."""
        places = [i for i in range(len(self.text) + 1)
                  if not (0 < i < len(self.text) and self.text[i - 1:i + 1] == "\r\n")]
        start = rng.choice(places)
        end = rng.choice([p for p in places if start <= p <= start + 12])
        return start, end, rng.choice(FRAGMENTS)


def fresh_document(text, encoding):
    return native.open_document(text.encode("utf-8", "replace"), encoding)


def symbol_tree(symbols):
    """Comparable nested tuples of DocumentSymbol objects (from the client) or dicts (JSON)."""
    def field(symbol, name):
        return symbol[name] if isinstance(symbol, dict) else getattr(symbol, name)

    def place(range_):
        if isinstance(range_, dict):
            return (range_["start"]["line"], range_["start"]["character"],
                    range_["end"]["line"], range_["end"]["character"])
        return (range_.start.line, range_.start.character, range_.end.line, range_.end.character)

    return [(field(s, "name"), int(field(s, "kind")), place(field(s, "range")),
             place(field(s, "selectionRange") if isinstance(s, dict) else s.selection_range),
             symbol_tree(field(s, "children") or [])) for s in symbols]


def fresh_outline(text, encoding):
    return symbol_tree(json.loads(outline.document_symbols(fresh_document(text, encoding))))


def fresh_semantic_tokens(text, encoding):
    return json.loads(semantic.semantic_tokens(fresh_document(text, encoding)))["data"]


def read_as_the_interpreter(text):
    """False where the module's reading parts from the interpreter's by its own rules: a line
    that a backslash continues ends, incomplete, where the next physical line looks like a new
    statement; and a line that opens with a backslash at the margin is indented as its first
    physical line, where the interpreter takes the indentation of the next."""
    for line in native.DOCUMENT_PARSER.GetLogicalLineListFromBuffer(text.encode("utf-8",
                                                                                "replace")):
        tokens = line.fTokens
        if line.fIncomplete and tokens[-1][0] == "\\":
            return False
        if tokens[0] == ("\\", (0, 0)) and line.fType is not logicalline.kBlankLine:
            return False
    return True


LINE_END_BYTES = re.compile(rb"\r\n|\r|\n")


def at_sign_line(data, starts, decorator):
    """The line of a decorator's "@", which ast does not give: before its expression, past
    blanks, line continuations and opening brackets."""
    at = starts[decorator.lineno - 1] + decorator.col_offset  # col_offset counts bytes
    while at > 0 and data[at - 1:at] in (b" ", b"\t", b"\f", b"\\", b"\r", b"\n", b"("):
        at -= 1
    return bisect.bisect_right(starts, at - 1) - 1


def ast_outline(text):
    """[(name, kind, first line, last line, children)] by the interpreter, or None when the
    text does not parse, or is one that the module reads otherwise (read_as_the_interpreter)."""
    try:
        tree = ast.parse(text)
    except (SyntaxError, ValueError):
        return None
    if not read_as_the_interpreter(text):
        return None
    data = text.encode("utf-8")
    starts = [0] + [match.end() for match in LINE_END_BYTES.finditer(data)]

    def walk(node, in_class):
        found = []
        for child in ast.iter_child_nodes(node):
            if isinstance(child, (ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)):
                is_class = isinstance(child, ast.ClassDef)
                kind = (outline.CLASS if is_class else
                        outline.METHOD if in_class else outline.FUNCTION)
                top = min([child.lineno - 1] + [at_sign_line(data, starts, d)
                                                  for d in child.decorator_list])
                found.append((child.name, kind, top, child.end_lineno - 1, walk(child, is_class)))
            else:
                found.extend(walk(child, in_class))
        return found

    return walk(tree, False)


def lines_of(tree):
    """The outline with only what ast also says: names, kinds and the ranges' lines."""
    return [(unicodedata.normalize("NFKC", name), kind, whole[0], whole[2], lines_of(children))
            for name, kind, whole, _, children in tree]
