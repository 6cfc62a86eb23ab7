"""A document's token table: one entry per physical line that each token covers, in the
document's unit, against a table made in Python from the lines' own tokens, token ends and kinds,
and the text's lines; absolute and relative, after edits too."""
import re

import pytest
from hypothesis import given, settings, strategies as st

import logicalline
from test_document import ENDED, FRAGMENTS, LONE_CR
from text_model import UNITS, lines_of, units

BOM = b"\xef\xbb\xbf"
EXTRA = [b"x = 1  # c\n", b"# only\n", b"f'{a}' t'{b}'\n", b"f'{'a'}'\n", b"class C(B):\n", b"s = '''a\n\nb'''\n",
         b"async def g(): pass\n", b"\xef\xbb\xbfimport os\n", b"'''runs on\n\n"]
OPTIONS = ["copy_strings", "skip_whitespace_lines", "remove_comments", "include_line_text"]


def end_before_breaks(line, i, measured):
    """Where token i ends, its closing line breaks left out: a comment's, an error token's.
    `measured` is the same line read with its text, where an uncopied string is measured."""
    text = line.GetTokenString(i, 1)
    kept = text.rstrip("\r\n")
    if kept == text:
        return measured.GetTokenEnd(i)
    index, column = line.fTokens[i][1]
    breaks = re.findall("\r\n|\r|\n", kept)
    if not breaks:
        return index, column + len(kept.encode("utf-8", "surrogateescape"))
    return index + len(breaks), len(re.split("\r\n|\r|\n", kept)[-1].encode("utf-8", "surrogateescape"))


def expected_table(doc, relative, options):
    data, unit = doc.GetText(), doc.fPositionEncoding
    lines = lines_of(data)
    with_text = logicalline.CreateLogicalLineParser(**dict(options, include_line_text=True))
    entries = []
    for line, measured in zip(doc.fLines, with_text.GetLogicalLineListFromBuffer(data)):
        kinds = logicalline._TokenKinds(line)
        for i, kind in enumerate(kinds):
            start_index, start_column = line.fTokens[i][1]
            end_index, end_column = end_before_breaks(line, i, measured)
            for index in range(start_index, end_index + 1):
                physical = line.fFirstLine + index
                text = lines[physical]
                skip = len(BOM) if physical == 0 and data.startswith(BOM) else 0
                low = skip + start_column if index == start_index else 0
                high = skip + end_column if index == end_index else len(text)
                low, high = min(low, len(text)), min(high, len(text))
                column = units(text[:low], unit)
                entries.append((physical, column, units(text[:high], unit) - column, kind))
    table, before = [], (0, 0)
    for physical, column, length, kind in entries:
        if relative:
            delta = physical - before[0]
            table += [delta, column - before[1] if delta == 0 else column, length, kind, 0]
            before = (physical, column)
        else:
            table += [physical, column, length, kind, 0]
    return table


@settings(max_examples=150, deadline=None)
@given(st.lists(st.sampled_from(ENDED + FRAGMENTS + LONE_CR + EXTRA), max_size=12),
       st.sampled_from(UNITS), st.lists(st.booleans(), min_size=5, max_size=5),
       st.lists(st.tuples(st.integers(0, 20), st.integers(0, 12), st.sampled_from(EXTRA + FRAGMENTS)),
                max_size=3))
def test_the_table_agrees_with_the_lines(pieces, unit, flags, edits):
    options = dict(zip(OPTIONS, flags), feature_version=(3, 14) if flags[4] else None)
    parser = logicalline.CreateLogicalLineParser(**options)
    try:
        doc = parser.OpenDocument(b"".join(pieces), position_encoding=unit)
    except ValueError:
        return
    for line, column, text in [(0, 0, b"")] + edits:
        try:
            doc.Edit(line % doc.fLineCount, column, line % doc.fLineCount, column, text)
        except ValueError:
            continue
        for relative in (False, True):
            table = doc.GetTokenTable(relative=relative)
            assert table.format == "i" and table.tolist() == expected_table(doc, relative, options)


def test_an_example():
    doc = logicalline.CreateLogicalLineParser(remove_comments=False).OpenDocument(
        "def f(é):  # 😀\n    return '''a\nbc'''\n".encode(), position_encoding="utf-16")
    K = logicalline
    rows = doc.GetTokenTable().tolist()
    assert [tuple(rows[i:i + 5]) for i in range(0, len(rows), 5)] == [
        (0, 0, 3, K.kTokenKeyword, 0), (0, 4, 1, K.kTokenDefinedName, 0),
        (0, 5, 1, K.kTokenOperator, 0), (0, 6, 1, K.kTokenName, 0), (0, 7, 1, K.kTokenOperator, 0),
        (0, 8, 1, K.kTokenOperator, 0), (0, 11, 4, K.kTokenComment, 0),
        (1, 4, 6, K.kTokenKeyword, 0), (1, 11, 4, K.kTokenString, 0), (2, 0, 5, K.kTokenString, 0)]
    assert doc.GetTokenTable(relative=True).tolist()[5:10] == [0, 4, 1, K.kTokenDefinedName, 0]


def test_a_changed_list_has_no_table_until_the_next_edit():
    doc = logicalline.CreateLogicalLineParser().OpenDocument(b"x = 1\ny = 2\n")
    doc.fLines.reverse()
    with pytest.raises(ValueError, match="changed"):
        doc.GetTokenTable()
    doc.Edit(0, 0, 0, 0, "")
    assert doc.GetTokenTable().tolist()[:5] == [0, 0, 1, logicalline.kTokenName, 0]
