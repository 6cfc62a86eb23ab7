"""Where tokens end, which token names a definition, what kind each token is, and the tables of a
whole list, each against the source text or a plain-Python rule."""
import codecs
import glob
import io
import itertools
import os
import re
import tokenize

import pytest

import logicalline

PREFIX = "<errortoken> "
PLACEHOLDER = "'<string>'"


def stdlib_sample(every):
    """Every `every`th file of the running interpreter's standard library, tests included, in
    UTF-8 as the module reads it."""
    root = os.path.dirname(os.__file__)
    files = sorted(p for p in glob.glob(os.path.join(root, "**", "*.py"), recursive=True)
                   if "-packages" not in p)
    for path in files[::every]:
        with open(path, "rb") as f:
            data = f.read()
        try:
            yield data.decode(tokenize.detect_encoding(io.BytesIO(data).readline)[0]).encode()
        except (SyntaxError, UnicodeDecodeError):  # a test of undecodable source
            continue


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
    (b"s = '''a\nb''' + c\n", {}),                 # a string over two lines
    (b"s = '''a\r\nb''' + c\r\n", {}),             # CR LF ends one line, not two
    (b"s = '''a\rb'''\n", {}),                     # a lone CR ends a line too
    (b"s = '''a\r\r\n\nb'''", {}),                 # CR, then CR LF, then LF: three lines
    (b"s = 'a\\\nb' + c\n", {}),                   # a single-quoted string continued
    (b"x = 1  # note\n", {"remove_comments": False}),     # a comment keeps its line break
    (b"x = 1  # note\r\n", {"remove_comments": False}),
    (b"x = 1  # note", {"remove_comments": False}),       # and has none at the text's end
    (b"x = (1,  # one\n     2)\n", {"remove_comments": False}),
    (b"s = 'half\n", {}),                          # unterminated: an error token, no line break
    (b"s = '''half\nmore", {}),                    # unfinished at the end, over two lines
    (b"x = $ + \xf0\x9f\x98\x80 ? \xe9\n", {}),    # characters that begin no token
    (b"x = 1 \\\n  + 2\n", {}),                    # a line continuation
    (b"if a <> b: pass\n", {}),                    # listed as "!="
    (b"\xef\xbb\xbfx = 'bom'\n", {}),              # columns count from after the mark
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


@pytest.mark.parametrize("options", [
    {},
    {"remove_comments": False, "skip_whitespace_lines": False},
    {"feature_version": logicalline.kNewestFeatureVersion},
])
def test_standard_library_token_ends_enclose_their_source(options):
    checked = 0
    for source in stdlib_sample(15):
        copied = read(source, **options)
        assert_ends_cover_sources(source, copied)
        assert_ends_cover_sources(source, read(source, copy_strings=False, **options),
                                  texts(copied))
        checked += len(copied)
    assert checked > 10000


def test_uncopied_strings_without_line_text_are_refused_and_nothing_else():
    refused = 0
    for source in stdlib_sample(120):
        copied = read(source, include_line_text=False)
        uncopied = read(source, copy_strings=False, include_line_text=False)
        for mine, line in zip(copied * 2, uncopied + [line.Copy() for line in uncopied]):
            for i, (text, _) in enumerate(line.fTokens):
                if text != PLACEHOLDER:
                    assert line.GetTokenEnd(i) == mine.GetTokenEnd(i)
                    continue
                with pytest.raises(ValueError, match="needs the line text"):
                    line.GetTokenEnd(i)
                refused += 1
    assert refused > 100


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
    (-1, IndexError), (3, IndexError), (2**31, IndexError), (10**30, IndexError),
    (-10**30, IndexError), ("0", TypeError), (0.0, TypeError),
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


def test_standard_library_name_indexes_hold_the_defined_names():
    definitions = 0
    for source in stdlib_sample(30):
        for line in read(source):
            if line.fLocalScopeName is None:
                assert line.fNameIndex == -1
            else:
                assert line.fTokens[line.fNameIndex][0] == line.fLocalScopeName
                assert all(line.GetTokenType(i) != 1 or text == "async"
                           for i, (text, _) in enumerate(line.fTokens[:line.fNameIndex])
                           if text not in ("def", "class"))
                definitions += 1
    assert definitions > 1000
