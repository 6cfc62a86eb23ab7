"""Where tokens end, which token names a definition, what kind each token is, and the tables of a
whole list, each against the source text or a plain-Python rule."""
import codecs
import itertools
import re
import sys

import pytest

import logicalline
from document_model import model_line_tables, token_kind

PREFIX = "<errortoken> "
PLACEHOLDER = "'<string>'"


def read(source, **options):
    return logicalline.CreateLogicalLineParser(**options).GetLogicalLineListFromBuffer(source)


def line_starts(source):
    """Where each physical line of the source starts: after LF, CR LF or a lone CR, and after a
    byte-order mark, which the first line's columns do not count."""
    first = len(codecs.BOM_UTF8) if source.startswith(codecs.BOM_UTF8) else 0
    return [first] + [m.end() for m in re.finditer(rb"\r\n|\r|\n", source)]


def spans(source, lines):
    """(line, index, text, the source from the token's start to its end) for every token."""
    starts = line_starts(source) + [len(source) + 1]
    for line in lines:
        for i, (text, (row, column)) in enumerate(line.fTokens):
            end_row, end_column = line.GetTokenEnd(i)
            begin = starts[line.fFirstLine + row] + column
            end = starts[line.fFirstLine + end_row] + end_column
            # On the line it names: a line break it takes moves it to the next line.
            assert end < starts[line.fFirstLine + end_row + 1]
            yield line, i, text, source[begin:end].decode("utf-8", "replace")


def assert_ends_cover_sources(source, lines, copied=None):
    """Each token's start and end enclose its source: its text, less an error token's prefix;
    the text of the same token read with copy_strings on, for a list `copied` that is such a
    read; either spelling of an operator listed by its canonical text."""
    for k, (line, i, text, between) in enumerate(spans(source, lines)):
        if text.startswith(PREFIX):
            text = text[len(PREFIX):]
        elif copied is not None and text == PLACEHOLDER:
            text = copied[k]
        assert between == text or (text, between) == ("!=", "<>"), (line.fTokens, i)


def texts(lines):
    return [text for line in lines for text, _ in line.fTokens]


# Sources whose tokens end somewhere other than their text alone says: line breaks inside,
# prefixes outside, the placeholder in place of a string, a spelling longer or shorter.
END_CASES = [
    (b"s = '''a\r\r\n\nb'''", {}),                 # CR, then CR LF, then LF: three lines
    (b"s = 'a\\\nb' + c\n", {}),                   # a single-quoted string continued
    (b"x = 1  # note", {"remove_comments": False}),       # a comment at the text's end
    (b"x = $ + \xf0\x9f\x98\x80 ? \xe9\n", {}),    # characters that begin no token
    (b"if a <> b: pass\n", {}),                    # listed as "!="
    (b"x = rb'a' b'''\n''' U'c' f'{x!r:>{w}}'\n", {}),
    (b"x = '<string>' + 'caf\xe9'\n", {}),         # the placeholder's text, and bad UTF-8
    (b"x = f'{'a'}' + f'{\"#\"}'\n", {"feature_version": (3, 12)}),  # fields hold the quotes
    (b"x = f'''{\n  a  # c\n}''' + 1\n", {"feature_version": (3, 12)}),  # comments and breaks
    (b"x = f'{x:>8\n}' + 1\n", {"feature_version": (3, 12)}),   # a break ends the spec
    (b"x = t'{a!r}' + tr'b'\n", {"feature_version": (3, 14)}),
]


@pytest.mark.parametrize("source, options", END_CASES)
def test_token_ends_enclose_their_source(source, options):
    kept = dict(options, remove_comments=options.get("remove_comments", True))
    copied = read(source, **kept)
    assert_ends_cover_sources(source, copied)
    uncopied = read(source, copy_strings=False, **kept)
    assert_ends_cover_sources(source, uncopied, texts(copied))
    # A copy belongs to no list whose record keeps the reading: its strings are measured under
    # the reading that ends them where the next token begins.
    assert_ends_cover_sources(source, [line.Copy() for line in uncopied], texts(copied))


def test_a_listed_line_measures_its_strings_as_its_reading_read_them():
    # Python 3.10 reads f'{' and a comment here, 3.12 (END_CASES) one string: only the list's
    # record, which knows the reading, tells which the placeholder stands for.
    source = b"x = f'{'#'}'\n"
    uncopied = read(source, copy_strings=False, feature_version=(3, 10))
    assert_ends_cover_sources(source, uncopied, texts(read(source, feature_version=(3, 10))))


@pytest.mark.parametrize("source", [
    b"compile(text, '<string>', 'exec')\n",
    b"x = ('<string>'\n     '<string>')\n",
])
def test_a_string_copied_with_the_placeholders_text_is_measured_without_line_text(source):
    lines = read(source, include_line_text=False)
    assert PLACEHOLDER in texts(lines)
    assert_ends_cover_sources(source, lines)  # in its list, which records how it was read
    assert_ends_cover_sources(source, [line.Copy() for line in lines])  # and in no list


@pytest.mark.parametrize("index, error", [
    (-1, IndexError), (3, IndexError), (2**31, IndexError), (-10**30, IndexError),
    ("0", TypeError),
])
def test_a_token_index_out_of_range_is_refused(index, error):
    line = read(b"x = 1\n")[0]
    with pytest.raises(error, match="Invalid token index" if error is IndexError else None):
        line.GetTokenEnd(index)


# A definition line cut into the parts a generator puts together; the name is where it put it.
BEFORE_KEYWORD = ["", "async ", "\\\n", "async \\\n  "]
BETWEEN = ["", "\\\n    ", "😀 ", "$ ", "async ", "1 ", ". ", "😀\\\n ", "async\\\n async "]
NAMES = ["f", "𐐀C213", "_x9", "ñame", "True"]
AFTER = ["(a):", ":", "(\n  a):", " (b,\n) -> 'c':"]
DECORATORS = ["", "@dec\n", "@dec(1,\n     2)\n# between\n@other\n"]


@pytest.mark.parametrize("between", BETWEEN)
@pytest.mark.parametrize("keyword", ["def", "class"])
def test_name_index_finds_the_generated_name(keyword, between):
    for before, name, after, decorators in itertools.product(BEFORE_KEYWORD, NAMES, AFTER,
                                                             DECORATORS):
        head = f"{before}{keyword} {between}"
        source = f"{decorators}{head}{name}{after}\n    pass\n".encode()
        line = next(line for line in read(source) if line.fLocalScopeName is not None)
        rows = head.encode().split(b"\n")
        place = (len(rows) - 1, len(rows[-1]))
        assert line.fTokens[line.fNameIndex] == (name, place), source
        assert line.fLocalScopeName == name


@pytest.mark.parametrize("source", [
    b"def (x): pass\n", b"class :\n", b"def\n", b"def async(): pass\n", b"x = 1\n",
    b"print(f)\n", b"# def f\n", b"\n", b"lambda: f\n",
])
def test_lines_that_define_no_name_have_no_name_index(source):
    for line in read(source, skip_whitespace_lines=False, remove_comments=False):
        assert (line.fNameIndex, line.fLocalScopeName) == (-1, None)


def assert_kinds(lines):
    for line in lines:
        assert logicalline._TokenKinds(line) == tuple(
            token_kind(line, i, line.fNameIndex) for i in range(line.fTokenCount)), line.fTokens


@pytest.mark.parametrize("source, options", [
    (b"async def await_(x=None, *a, **k) -> 'T': return not x and True or False\n", {}),
    (b"class True: pass\n", {}),                            # the defined name, keyword or not
    (b"match = case = type = print = _ = 1\n", {}),          # soft keywords are names
    (b"x = 1_000j + .5 + 0x1F + 1e-3 @ y ... # c\n", {"remove_comments": False}),
    (b"x = $ + 'half\n", {}),                                # error tokens
    (b"x = 1 \\\n  + f'{a}' rb'b' u'c'\n", {}),               # a line continuation
    (b"x = f'{a}' t'{b}' tr'c'\n", {"feature_version": (3, 14)}),
    (b"x = t'{b}'\n", {}),                                   # a name and a string in 3.10
    (b"x = 'a' \"b\"\n", {"copy_strings": False}),           # the placeholder
    (b"if a <> b: yield from lambda: await c\n", {}),
    (b"lazy import a\n", {"feature_version": (3, 15)}),
])
def test_token_kinds_follow_the_token_ids_and_the_keywords(source, options):
    assert_kinds(read(source, **options))


def assert_tables(lines):
    tables, expected = logicalline.GetLineTables(lines), model_line_tables(lines)
    assert isinstance(tables, logicalline.LineTables) and len(tables) == 6
    for name in ("fFirstLines", "fLineCounts", "fIndents", "fBlockEnds", "fDecoratorStarts"):
        view = getattr(tables, name)
        assert (view.format, view.readonly, len(view)) == ("i", True, len(lines))
        assert list(view) == list(getattr(expected, name)), name
    assert len(tables.fTypes) == len(lines)
    assert all(kind is line.fType for kind, line in zip(tables.fTypes, lines))


STRUCTURE_CASES = [
    b"",
    b"def f():\n    x = 1\n# at the margin\n    y = 2\nz = 3\n",       # a comment ends nothing
    b"def f():\n    x = 1\n    # trailing\n\nz = 3\n",                  # nor is a block's end
    b"# head\n    # deeper\nx = 1\n",                                    # comments alone
    b"if a:\n\tb\n        c\nd\n",                                       # a tab is 8 columns
    b"@a\n# note\n@b(1,\n   2)\n\n@c\ndef f(): pass\n",                  # a run of decorators
    b"@a\nx = 1\ndef f(): pass\n",                                       # broken by a line
    b"    @a\n@b\nclass C: pass\n",                                      # another indentation
    b"@a\n    @b\ndef f(): pass\n",
    b"class C:\n    @property\n    # why\n    def f(self): pass\n",
    b"@a\nasync def f(): pass\n@b\n",                                    # a decorator at the end
    b"@a\n  \\\n\n\\\n\ndef f(): pass\n",                             # a blank line of a backslash
    b"class C:\n    def f(self):\n        pass\n# out\n        # in\n\\\n\n    x = 1\ny = 2\n",
    b"if a:\n    @b\n    # c\n\\\n\n    class D:\n        pass\n",       # and between decorators
]


@pytest.mark.parametrize("source", STRUCTURE_CASES)
@pytest.mark.parametrize("options", [{}, {"skip_whitespace_lines": False,
                                          "remove_comments": False}])
def test_line_tables_follow_the_rules(source, options):
    assert_tables(read(source, **options))


@pytest.mark.parametrize("lines, message", [
    ((), "takes a list"),
    ([0], r"lines\[0\] is not a LogicalLine"),
])
def test_line_tables_take_a_list_of_lines(lines, message):
    with pytest.raises(TypeError, match=message):
        logicalline.GetLineTables(lines)


def test_a_refused_list_leaves_no_reference_behind():
    line = read(b"x = 1\n")[0]
    before = sys.getrefcount(logicalline.kAssignment), sys.getrefcount(line)
    for _ in range(1000):
        with pytest.raises(TypeError):
            logicalline.GetLineTables([line, line, "not a line"])
    assert (sys.getrefcount(logicalline.kAssignment), sys.getrefcount(line)) == before
