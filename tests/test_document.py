"""LogicalLineDocument: after every edit the text is what the edit makes of it, in the editor's
units, and fLines, the same list object, is what a full read of the text gives, every line
outside the replaced slice the same object; a refused edit changes neither."""
import pytest

import logicalline
from document_model import ModelDocument, view
from test_model_agreement import run_isolated

PARSER = logicalline.CreateLogicalLineParser()
# Pieces of text: statements, brackets and strings that open and close, non-ASCII and astral
# characters, bytes that are no UTF-8, and each kind of line break, alone and in pairs.
ENDED = [b"x = 1\n", b"def f(a,\n", b"  b):\n", b"    return a\n", b"s = '''doc\n", b"'''\n",
         b")\n", b"\n", b"# c\r\n", b"y = (1 \\\n", b"if x:\r\n", b"else: y\n", b"@d\n",
         b"class C:\n", b"caf\xc3\xa9 = '\xf0\x9f\x98\x80'\n", b"\t\xf0\x90\x90\x80 = 2\r\n",
         b"t = 'open\n", b"b = b'\xff\xe2\x82'\n", b"\xef\xbb\xbfq\n"]
FRAGMENTS = [b"", b"x", b"\xc3\xa9", b"\xf0\x9f\x98\x80", b"(", b"]", b"'", b'"""', b"\\",
             b"\n", b"\r\n", b"def g():\n    pass\n", b"\xe2\x82"]
LONE_CR = [b"z = 3\r", b"\r", b"a = (\r 1)\r"]
TEXTS = ["", "x", "\n", "\r\n", "(\n", "'''", "😀", "é\r\n", "def h(\n", "\tpass\n",
         b"\xff", b"\n"]
EXTRA = [b"x = 1  # c\n", b"# only\n", b"f'{a}' t'{b}'\n", b"f'{'a'}'\n", b"class C(B):\n",
         b"s = '''a\n\nb'''\n", b"async def g(): pass\n", b"\xef\xbb\xbfimport os\n", b"'''runs on\n\n"]
# Bytes that decode to U+FFFD, for columns: a lone continuation byte, a sequence cut short, an
# overlong form, a surrogate, a lead that starts nothing, past U+10FFFF, and U+FFFD itself.
NOT_UTF8 = [b"\x80", b"\xf0\x9f\x98", b"\xc0\xaf", b"\xe0\x80\x80", b"\xed\xa0\x80",
            b"\xf4\x90\x80\x80", b"\xff", b"\xef\xbf\xbd", b"\xf5", b"\xf4\x8f\xbf\xbf"]


def same_objects(a, b):
    return len(a) == len(b) and all(x is y for x, y in zip(a, b))


def edit(doc, model, *args):
    """Makes the edit on the document and on the model (ModelDocument), and checks the contract.
    Returns whether it was made."""
    lines, before = doc.fLines, list(doc.fLines)
    try:
        expected = model.Edit(*args)
    except ValueError:
        text, seen = doc.GetText(), view(lines)
        with pytest.raises(ValueError):
            doc.Edit(*args)
        assert doc.GetText() == text and same_objects(lines, before) and view(lines) == seen
        return False
    index, removed, added = doc.Edit(*args)
    assert (index, removed, view(added)) == expected[:2] + (view(expected[2]),)
    assert doc.fLines is lines and doc.GetText() == model.GetText()
    assert view(lines) == view(PARSER.GetLogicalLineListFromBuffer(model.GetText()))
    assert same_objects(lines[index:index + len(added)], added)
    assert same_objects(lines[:index] + lines[index + len(added):],
                        before[:index] + before[index + removed:])
    return True


# Line breaks that join or part at an edit's ends: (text, edit, lines after).
BREAKS = [
    (b"a\nb", (0, 1, 0, 1, "\r"), 2),       # a CR before an LF: one break
    (b"a\rb", (1, 0, 1, 0, "\n"), 2),       # an LF after a lone CR joins it
    (b"a\r\nb", (0, 1, 0, 1, "\r"), 3),     # a CR put before a CR LF
    (b"a\r", (1, 0, 1, 0, "\n"), 2),        # at the text's end
]


@pytest.mark.parametrize("text, args, count", BREAKS)
def test_line_breaks_that_join_at_an_edits_ends(text, args, count):
    model, doc = ModelDocument(text), PARSER.OpenDocument(text)
    assert edit(doc, model, *args)
    assert doc.fLineCount == count


def test_an_edit_reads_past_its_first_window():
    data = b"x = 1\n" + b"y = 2\n" * 5000 + b"z = 3\n"
    model, doc = ModelDocument(data, "utf-8"), PARSER.OpenDocument(data)
    assert edit(doc, model, 1, 0, 1, 0, "'''")  # a string now runs to the end of the text
    assert len(doc.fLines) == 2
    assert edit(doc, model, 1, 0, 1, 3, "")
    assert len(doc.fLines) == 5002


# Refused: (text, edit). The text and the list stay as they were. Edits out of range, ending
# before they start or inserting a NUL byte are compared with the model in test_document_model.
REFUSED = [
    (b"\xc3\xa9 = 1\n", (0, 1, 0, 1, "y")),        # inside a character, in UTF-8
    (b"x = 1\n", (0, 0, 0, 0, "\udc80")),          # a lone surrogate: UnicodeEncodeError
]


@pytest.mark.parametrize("text, args", REFUSED)
def test_refusals_change_nothing(text, args):
    doc = PARSER.OpenDocument(text, position_encoding="utf-8")
    lines, before, seen = doc.fLines, list(doc.fLines), view(doc.fLines)
    with pytest.raises(ValueError):
        doc.Edit(*args)
    assert doc.GetText() == text and same_objects(lines, before) and view(lines) == seen
    assert doc.Edit(0, 0, 0, 0, "z")[0] == 0 and doc.GetText() == b"z" + text  # and goes on


def test_opening():
    doc = PARSER.OpenDocument(bytearray(b"x = 1\n"))
    assert doc.fPositionEncoding == "utf-16" and type(doc) is logicalline.LogicalLineDocument
    for bad, error in [("x", TypeError), (None, TypeError), (b"x\x00", ValueError)]:
        pytest.raises(error, PARSER.OpenDocument, bad)
    for name in ("UTF-8", "utf8", "utf-7", ""):
        pytest.raises(ValueError, PARSER.OpenDocument, b"", position_encoding=name)
    pytest.raises(ValueError, PARSER.OpenDocument, b"", position_encoding=b"utf-16")
    pytest.raises(TypeError, logicalline.LogicalLineDocument)
    for name in ("fLines", "fLineCount", "fPositionEncoding"):
        with pytest.raises(AttributeError):
            setattr(doc, name, None)


def test_the_list_is_the_documents():
    doc = PARSER.OpenDocument(b"x = 1\ny = 2\n")
    with pytest.raises(ValueError, match="belongs to a document"):
        PARSER.UpdateLogicalLineList(doc.fLines, b"x = 1\n")
    lines = doc.fLines[:]  # a copy is another list, refused as any changed list
    pytest.raises(ValueError, PARSER.UpdateLogicalLineList, lines, b"x = 1\n", 1, 1, 0)


HOOKED = """
import logicalline, pytest
parser = logicalline.CreateLogicalLineParser()
doc = parser.OpenDocument(b"x = 1\\n")
logicalline.SetLogicalCreateFunction(lambda *parts: None)
pytest.raises(TypeError, parser.OpenDocument, b"x = 1\\n")
pytest.raises(TypeError, doc.Edit, 0, 0, 0, 0, "y")
assert doc.GetText() == b"x = 1\\n"
"""


def test_a_create_hook_is_refused():  # in a fresh interpreter: a hook stays for good
    done = run_isolated(HOOKED)
    assert done.returncode == 0, done.stderr


# Edits whose text repeats what it replaces, or what is next to it: the lines that change are
# the narrowest, as FindChange finds them. (text, edit)
REPEATS = [
    (b"x = 1\ny = 2\n", (0, 0, 1, 5, "x = 1\ny = 3")),   # a whole range sent again, one byte new
    (b"x = 1\ny = 2\n", (0, 0, 1, 5, "x = 9\ny = 2")),   # the same, the new byte first
    (b"a\n\nb\n", (1, 0, 1, 0, "\n")),                  # Enter on a blank line
    (b"x\nx\nx\nx\n", (1, 0, 2, 0, "")),                # one of equal lines deleted
    (b"def f():\n    pass\n", (0, 0, 2, 0, "def f():\n    pass\n")),  # no change at all
    (b"s = (1,\n     2)\n", (0, 7, 0, 7, ",")),          # a repeated character typed
]


@pytest.mark.parametrize("text, args", REPEATS)
def test_an_edit_changes_the_lines_that_an_update_finds(text, args):
    model, doc = ModelDocument(text, "utf-8"), PARSER.OpenDocument(text, position_encoding="utf-8")
    kept = list(doc.fLines)
    assert edit(doc, model, *args)
    if model.GetText() == text:
        assert same_objects(doc.fLines, kept)


@pytest.mark.parametrize("args, error", [
    ((0, -1, "utf-8", "utf-8"), ValueError), ((0, 1, "utf-8", "latin-1"), ValueError),
    ((0, 1, b"utf-8", "utf-8"), ValueError), ((0, 1, "utf-8"), TypeError),
])
def test_bad_conversions_are_refused(args, error):
    with pytest.raises(error):
        PARSER.OpenDocument(b"x\n").ConvertColumn(*args)
