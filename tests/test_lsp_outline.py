"""The server's outline of sources where lines hold no code or names sit oddly: the ranges' lines
equal the interpreter's, and each selection range covers the name in the client's unit."""
import re

import pytest

import lsp_client as lc

ENCODINGS = ["utf-8", "utf-16", "utf-32"]
SOURCES = [
    "class C:\n    def m(self):\n        re\\\n\n\nx = 1\n",  # a backslash joins a blank line
    "class C:\n    x = 1\n\\\n\n    def m(self): pass\n",  # a blank line at the margin
    "@a\n\\\n\n# c\n@\\\n  b\n@(\n c)\ndef f(): pass\n",  # decorators apart from their "@"
    "if x:\n    @d\n    class ÜC:\n        def 𐐀(s): pass\n\n    # c\n  \\\n\n        y\n",
    "\ufeffdef f(): pass\r\rclass Ü:\r\n    pass\r\n",  # a byte-order mark, lone CRs
]


@pytest.mark.parametrize("encoding", ENCODINGS)
@pytest.mark.parametrize("source", SOURCES)
def test_the_outline_spans_what_the_interpreter_reads(source, encoding):
    tree = lc.fresh_outline(source, encoding)
    assert lc.lines_of(tree) == lc.ast_outline(source.lstrip("\ufeff"))

    def names(symbols):  # each selection range holds the name, in the client's unit
        for name, _, _, (row, start, end_row, end), children in symbols:
            line = lc.LINE_END.split(source)[row]
            assert end_row == row and lc.units(line, encoding) >= end
            assert end - start == lc.units(name, encoding)
            at = re.search(r"(?<!\w)%s(?!\w)" % re.escape(name), line).start()
            assert lc.units(line[:at], encoding) == start
            names(children)

    names(tree)
