"""Any cut of the text reads as the text: whatever pieces readline hands out (a line each,
several lines, a line in two, a CR in one piece and its LF in the next), the list is a read of
the pieces joined."""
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
