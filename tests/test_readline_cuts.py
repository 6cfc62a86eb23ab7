"""Any cut of the text reads as the text: whatever pieces readline hands out (a line each,
several lines, a line in two, a CR in one piece and its LF in the next), the list is a read of
the pieces joined, the same errors name the same lines, and its record updates as a buffer's
does."""
import glob
import io
import os
import random

import pytest

import logicalline
from test_line_ends import rewritten, view
from test_model_agreement import STDLIB

OPTIONS = {"remove_comments": False, "skip_whitespace_lines": False, "include_line_text": True}


def cut(data, rng, most=200):
    """data in pieces cut at random: some pieces hold several lines, some end inside one, some
    end just after a CR or just before a LF."""
    cuts = {rng.randrange(len(data) + 1) for _ in range(len(data) // rng.randint(8, most) + 1)}
    breaks = [i for i, c in enumerate(data) if c in b"\r\n"]
    cuts |= {rng.choice(breaks) + rng.randint(0, 1) for _ in range(len(breaks) // 4)} if breaks else set()
    bounds = sorted(cuts | {0, len(data)})
    return [data[a:b] for a, b in zip(bounds, bounds[1:]) if b > a]


def readline_over(pieces):
    """A readline that hands out the pieces, then b"" once, and fails if called again."""
    calls = iter(pieces + [b""])
    return lambda: next(calls)  # StopIteration would escape a call after b""


def stdlib_texts(request):
    files = sorted(p for p in glob.glob(os.path.join(STDLIB, "**", "*.py"), recursive=True)
                   if "-packages" not in p)
    for path in files if request.config.getoption("--full-stdlib") else files[::len(files) // 16]:
        with open(path, "rb") as f:
            yield f.read()


@pytest.mark.parametrize("ends", [None, (b"\r",), (b"\n", b"\r\n", b"\r")],
                         ids=["as-is", "cr", "mixed"])
def test_random_cuts_of_the_standard_library_read_as_the_buffer(request, ends):
    rng = random.Random(str(ends))
    parser = logicalline.CreateLogicalLineParser(**OPTIONS)
    for data in stdlib_texts(request):
        data = data if ends is None else rewritten(data, rng, ends)
        if rng.random() < 0.2:
            data = b"\xef\xbb\xbf" + data  # a mark that a cut may split
        whole = view(parser.GetLogicalLineListFromBuffer(data))
        assert view(parser.GetLogicalLineList(readline_over(cut(data, rng)))) == whole
        assert view(parser.GetLogicalLineList(io.BytesIO(data).read)) == whole  # one piece
        first, count = rng.randrange(len(whole) + 1), rng.randrange(-1, 30)
        window = parser.GetLogicalLineListFromBuffer(data, first, count)
        assert view(parser.GetLogicalLineList(readline_over(cut(data, rng)), first, count)) == \
            view(window)


@pytest.mark.parametrize("pieces, ranges", [  # (first line, line count) per logical line
    ([b"x = 1\r", b"\ny = 2\n"], [(0, 1), (1, 1)]),      # CR LF across two pieces: one break
    ([b"x = 1\r", b"y = 2\r", b"\r\n", b"z\n"], [(0, 1), (1, 1), (3, 1)]),
    ([b"x = (1,\r", b""], [(0, 1)]),                      # a CR, then the end
    ([b"x = (1,\r\n2)\ny = 3\nz = (4,", b"\n5)\n"], [(0, 2), (2, 1), (3, 2)]),
    ([b"\xef", b"\xbb", b"\xbfx\n"], [(0, 1)]),           # a mark cut in three
    ([b"s = '''a", b"\r", b"\nb'''\n"], [(0, 2)]),
    ([b"x", b"=", b"1", b""], [(0, 1)]),                  # a line of three pieces
])
def test_pieces_join_into_the_text(pieces, ranges):
    parser = logicalline.CreateLogicalLineParser()
    lines = parser.GetLogicalLineList(readline_over([p for p in pieces if p]))
    assert [(line.fFirstLine, line.fLineCount) for line in lines] == ranges
    assert view(lines) == view(parser.GetLogicalLineListFromBuffer(b"".join(pieces)))


@pytest.mark.parametrize("seed", range(6))
def test_a_nul_byte_is_reported_at_its_physical_line_however_cut(seed):
    rng = random.Random(seed)
    data = b"".join(rng.choices([b"x = 1", b"\n", b"\r", b"\r\n", b"'''", b"(", b")"], k=60))
    at = rng.randrange(len(data) + 1)
    data = data[:at] + b"\0" + data[at:]
    line = len((data[:at] + b"x").splitlines()) - 1  # the interpreter's line of the NUL byte
    parser = logicalline.CreateLogicalLineParser()
    for read in (lambda: parser.GetLogicalLineListFromBuffer(data, 3),
                 lambda: parser.GetLogicalLineList(readline_over(cut(data, rng, 8)), 3),
                 lambda: parser.GetLogicalLineList(io.BytesIO(data).read, 3)):
        with pytest.raises(ValueError, match=f"^Binary data encountered at lineno {line + 3} "):
            read()


def test_a_list_read_through_any_cut_updates_as_a_buffer_read():
    rng = random.Random(5)
    parser = logicalline.CreateLogicalLineParser()
    with open(os.path.join(STDLIB, "textwrap.py"), "rb") as f:
        data = rewritten(f.read(), rng, (b"\n", b"\r\n", b"\r"))
    for pieces in (cut(data, rng), [data], data.splitlines(keepends=True)):
        lines = parser.GetLogicalLineList(readline_over(pieces))
        at = data.index(b"\n", len(data) // 2) + 1
        new = data[:at] + b"x = (1,\r 2)\r" + data[at:]
        parser.UpdateLogicalLineList(lines, new)
        assert view(lines) == view(parser.GetLogicalLineListFromBuffer(new))
