"""The server's own copy of a client's text, kept while the module's document refuses it: edited
by protocol positions, it equals the module's document wherever the document takes the edit,
and the client's code units edited one by one wherever a column splits a surrogate pair."""
import pytest
from hypothesis import given, settings, strategies as st

import lsp_client as lc
from logicalline_lsp.client_text import ClientText, split_lines
from logicalline_lsp.documents import text_bytes
from logicalline_lsp.native import open_document

PIECES = ["x = 1\n", "é", "😀", "𐐀\r\n", "\r", "\n", "\r\n", "(", "'''", "\0", "\t", "ab"]
ENCODINGS = ["utf-8", "utf-16", "utf-32"]


def position(line, column):
    return {"line": line, "character": column}


@settings(max_examples=150, deadline=None)
@given(st.lists(st.sampled_from(PIECES), max_size=10), st.sampled_from(ENCODINGS),
       st.lists(st.tuples(st.integers(0, 6), st.integers(0, 12), st.integers(0, 2),
                          st.integers(0, 12), st.sampled_from(PIECES + [""])), max_size=6))
def test_edits_agree_with_the_document(pieces, encoding, edits):
    text = "".join(pieces).replace("\0", "")
    ours, document = ClientText(text, encoding), open_document(text_bytes(text), encoding)
    for line, column, span, end_column, new in edits:
        start, end = (line, column), (line + span, end_column)
        try:
            document.Edit(*start, *end, text_bytes(new))
        except ValueError:  # inside a character, or a NUL byte: the client's units decide
            if encoding == "utf-8":
                return
            text = lc.edit_in_units(text, encoding, start, end, new)
            ours.edit(position(*start), position(*end), new)
            assert ours.text() == text
            return
        text = lc.edit_in_units(text, encoding, start, end, new)
        ours.edit(position(*start), position(*end), new)
        assert text_bytes(ours.text()) == document.GetText()
        assert ours.text() == text


# (text, encoding, start, end, new, the text after): what the document refuses.
SPLITS = [
    ("a😀b", "utf-16", (0, 2), (0, 3), "", "a\ud83db"),  # the second half of a pair deleted
    ("a😀b", "utf-16", (0, 1), (0, 2), "", "a\ude00b"),  # the first half
    ("a😀b", "utf-16", (0, 2), (0, 2), "x", "a\ud83dx\ude00b"),  # typed between the halves
    ("é\n", "utf-8", (0, 1), (0, 2), "x", "x\n"),  # inside a character: at its start
    ("ab\n", "utf-16", (0, -1), (0, 1), "", "b\n"),  # a negative column: the line's start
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
