"""The server's own copy of a client's text, kept while the module's document refuses it: edited
by protocol positions as the client edits its code units, a column that splits a surrogate pair
included."""
import pytest

from logicalline_lsp.client_text import ClientText, split_lines


def position(line, column):
    return {"line": line, "character": column}


# (text, encoding, start, end, new, the text after): edits that the document refuses or clamps.
SPLITS = [
    ("a😀b", "utf-16", (0, 1), (0, 2), "", "a\ude00b"),  # the first half of a pair deleted
    ("a😀b", "utf-16", (0, 2), (0, 2), "x", "a\ud83dx\ude00b"),  # typed between the halves
    ("é\n", "utf-8", (0, 1), (0, 2), "x", "x\n"),  # inside a character: at its start
    ("ab\n", "utf-16", (0, -1), (0, 1), "", "b\n"),  # a negative column: the line's start
    ("é\r\nb", "utf-8", (0, 9), (0, 9), "x", "éx\r\nb"),  # past a line's end: its end
    ("a\rb", "utf-32", (1, 0), (1, 0), "\n", "a\r\nb"),  # an LF after a lone CR joins it
    ("a\nb", "utf-32", (0, 1), (0, 1), "\r", "a\r\nb"),  # a CR before an LF
    ("a\nb", "utf-32", (5, 0), (9, 9), "\0", "a\nb\0"),  # past the last line: the end
    ("ab", "utf-32", (0, 2), (0, 1), "x", "abx"),  # an end before the start: at the start
    ("x😀", "utf-16", (0, 3), (0, 2), "y", "x😀y"),  # and inside a pair, which stays whole
    ("😀😀", "utf-16", (0, 1), (0, 3), "", "😀"),  # halves that meet make a pair again
]


@pytest.mark.parametrize("text, encoding, start, end, new, after", SPLITS)
def test_edits_that_the_document_refuses(text, encoding, start, end, new, after):
    ours = ClientText(text, encoding)
    ours.edit(position(*start), position(*end), new)
    assert ours.text() == after
    assert ours.lines == split_lines(after)
