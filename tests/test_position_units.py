"""Columns in UTF-8, UTF-16 and UTF-32 on a document's lines, both ways, against Python's own
decoder and encoders: bytes that are no UTF-8 count as "replace" decodes them."""
import pytest
from hypothesis import given, settings, strategies as st

import logicalline
from text_model import UNITS, convert

PARSER = logicalline.CreateLogicalLineParser()
# Characters of every length, and bytes that decode to U+FFFD: a lone continuation byte, a
# sequence cut short, an overlong form, a surrogate, a lead that starts nothing, and U+FFFD itself.
PARTS = [b"a", b" ", b"\xc3\xa9", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80", b"\xf4\x8f\xbf\xbf",
         b"\x80", b"\xe2\x82", b"\xf0\x9f\x98", b"\xc0\xaf", b"\xe0\x80\x80", b"\xed\xa0\x80",
         b"\xf4\x90\x80\x80", b"\xff", b"\xef\xbf\xbd", b"\xf5"]


def converted(doc, line, column, source, target):
    try:
        return doc.ConvertColumn(line, column, source, target)
    except ValueError:
        return ValueError


def expected(data, column, source, target):
    try:
        return convert(data, column, source, target)
    except ValueError:
        return ValueError


@settings(max_examples=300, deadline=None)
@given(st.lists(st.sampled_from(PARTS), max_size=12), st.integers(0, 40),
       st.sampled_from(UNITS), st.sampled_from(UNITS), st.sampled_from(UNITS))
def test_conversions_agree_with_python(parts, column, unit, source, target):
    data = b"".join(parts)
    doc = PARSER.OpenDocument(b"x\n" + data + b"\r\n", position_encoding=unit)
    assert converted(doc, 1, column, source, target) == expected(data, column, source, target)


def test_an_ascii_line_is_the_same_in_every_unit():
    doc = PARSER.OpenDocument(b"abc = 1\n")
    for source in UNITS:
        for target in UNITS:
            assert [doc.ConvertColumn(0, c, source, target) for c in range(10)] == \
                [0, 1, 2, 3, 4, 5, 6, 7, 7, 7]  # clamped to the line's end, before its break


@pytest.mark.parametrize("args, error", [
    ((2, 0, "utf-8", "utf-8"), ValueError), ((-1, 0, "utf-8", "utf-8"), ValueError),
    ((0, -1, "utf-8", "utf-8"), ValueError), ((0, 1, "utf-8", "latin-1"), ValueError),
    ((0, 1, b"utf-8", "utf-8"), ValueError), ((0, 1, "utf-8"), TypeError),
])
def test_bad_conversions_are_refused(args, error):
    with pytest.raises(error):
        PARSER.OpenDocument(b"x\n").ConvertColumn(*args)
