"""Line ends as the interpreter reads them: a physical line ends at a line feed, at a carriage
return and line feed, counted once, or at a lone carriage return. Updates that edit line ends
equal a fresh read."""
import io
import random

import pytest

import logicalline


def physical_lines(data):
    """The physical lines of data as the interpreter cuts them: bytes.splitlines cuts at LF,
    CR LF and a lone CR, and nothing else."""
    return data.splitlines(keepends=True)


def rewritten(data, rng, ends):
    """The text with each line end one of `ends`, picked at random. A CR never comes just before
    an empty line that ends with a LF: the two would be one line end."""
    lines = [line.rstrip(b"\r\n") for line in physical_lines(data)]
    picked = [rng.choice(ends) for _ in lines]
    for i in range(len(lines) - 1):
        if picked[i] == b"\r" and not lines[i + 1] and picked[i + 1] == b"\n":
            picked[i + 1] = b"\r"
    return b"".join(line + end for line, end in zip(lines, picked))


def view(lines):
    """Every field of the lines; a line text that is not UTF-8 as its bytes."""
    def text(line):
        try:
            return line.fLineText
        except UnicodeDecodeError as error:
            return error.object
    return [(x.fType, x.fFirstLine, x.fLineCount, x.fIndentLevel, x.fTabsInIndent,
             x.fSpacesInIndent, x.fIncomplete, x.fLocalScopeName, x.fTokens, text(x))
            for x in lines]


def narrowest_edit(old, new, cut=physical_lines):
    """The narrowest (first, old count, new count) that takes old to new in physical lines as
    `cut` cuts them."""
    a, b = cut(old), cut(new)
    shorter = min(len(a), len(b))
    first = next((i for i in range(shorter) if a[i] != b[i]), shorter)
    tail = next((i for i in range(shorter - first) if a[-1 - i] != b[-1 - i]), shorter - first)
    return first, len(a) - first - tail, len(b) - first - tail


def right(old, new, first, old_count, new_count):
    """Whether the edit describes the change: outside the lines it names, the physical lines of
    the two texts are the same."""
    a, b = physical_lines(old), physical_lines(new)
    return (first + old_count <= len(a) and first + new_count <= len(b) and a[:first] == b[:first]
            and a[first + old_count:] == b[first + new_count:])


# Edits at line ends above all: a LF put after a lone CR or taken from a CR LF, a CR put before
# a LF, a line split by a lone CR.
TYPED = [b"\r", b"\n", b"\r\n", b"\r\r", b"x", b"y = (1,", b")", b"'''", b"\\", b"if a:", b" pass",
         b"#", b"\xef\xbb\xbf"]


@pytest.mark.parametrize("seed", range(8))
def test_updates_at_line_ends_equal_a_fresh_read(seed):
    """An update with an edit told truly, widely, by lines cut at line feeds alone (as a host
    that knows no lone CR cuts them) or not at all, gives what a full read gives, or refuses
    exactly a description that is not true of the lines the interpreter cuts."""
    rng = random.Random(seed)
    parser = logicalline.CreateLogicalLineParser()
    text = b"".join(rng.choices(TYPED + [b"\n"] * 4 + [b"\r"] * 3, k=30))
    lines = parser.GetLogicalLineListFromBuffer(text)
    for step in range(40):
        breaks = [i for i, c in enumerate(text) if c in b"\r\n"]
        at = rng.choice(breaks + [b + 1 for b in breaks]) if breaks and step % 2 else \
            rng.randrange(len(text) + 1)
        new = text[:at] + b"".join(rng.choices(TYPED, k=rng.randint(0, 2))) + \
            text[at + rng.choice([0, 0, 1, 2]):]
        true = narrowest_edit(text, new)
        by_feeds = narrowest_edit(text, new, lambda data: io.BytesIO(data).readlines())
        told = rng.choice([true, true, by_feeds, (), (max(true[0] - 1, 0), true[1] + 2, true[2] + 2)])
        before = [(line, line.fFirstLine) for line in lines]
        try:
            parser.UpdateLogicalLineList(lines, new, *told)
        except ValueError:
            assert [(line, line.fFirstLine) for line in lines] == before
            assert told and not right(text, new, *told), (text, new, told)
            continue
        assert told == () or right(text, new, *told), (text, new, told)
        assert view(lines) == view(parser.GetLogicalLineListFromBuffer(new)), (text, new, told)
        text = new
