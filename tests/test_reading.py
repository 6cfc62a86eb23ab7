"""Reading source into logical lines: token cutting, joining and hand-back, positions,
indentation, line breaks, windows and limits. Every read is checked against the model too."""
import io
import subprocess
import sys

import pytest

import logicalline
from test_model_agreement import read

KEEP = {"skip_whitespace_lines": False, "remove_comments": False}


def texts(line):
    return [text for text, _ in line.fTokens]


def test_numbers_are_cut_whole():  # the other tokens meet the model on hostile inputs
    (line,) = read(b"0x1F 1E-5 1_000 0x_FF 1.2.3 5j 10L 0x1e+5\n")
    assert texts(line) == ["0x1F", "1E-5", "1_000", "0x_FF", "1.2.3", "5j", "10L", "0x1e+5"]


JOINED, HANDED_BACK = [(0, 2, 0)], [(0, 1, 1), (1, 1, 0)]


@pytest.mark.parametrize("source, ranges", [  # (first line, line count, incomplete) per line
    *[(source, JOINED) for source in [
        b"x = (1,\n     2)\n", b"y = 1 \\\n  + 2\n", b"s = '''a\n  z'''\n",
        b"x = (" + b"1," * 23 + b"1\nelse)\n",  # 50 tokens before the "else"
        b"x = (" + b"1," * 22 + b"\nif a)\n",   # 50 tokens with the "if" line
        b"x = a \\\nelse\n", b"x = \\\nimport y\n", b"x = (a if b\nelse c)\n",
        b"x = [a for a in b\nif a]\n", b"f(a,\nexec)\n", b"x = (yield\nfrom y)\n"]],
    *[(source, HANDED_BACK) for source in [
        b"f(a,\ndef g(): pass\n", b"x = (1,\n@dec\n", b"f(a,\nexec 'c')\n", b"x = (a,\nif b)\n",
        b"x = 1 + \\\n@dec\n", b"(a, \\\nreturn)\n", b"x = (a,\nelse c)\n",
        b"x = (" + b"1," * 23 + b"\nelse)\n",      # 49 tokens before the "else"
        b"x = (" + b"1," * 21 + b"1\nif a)\n"]],   # 49 tokens with the "if" line
    (b"x = (1,\n\n# c\n 2)\ny = 2\n", [(0, 4, 0), (4, 1, 0)]),
    (b"a = (1,\ndef f(): '''x\ny'''\n", [(0, 1, 1), (1, 2, 0)]),  # the next line's string
    (b"x = (1,\nif a) \\\n+ 2\n", [(0, 3, 0)]),                # "if" line ends in a backslash
    (b"x = (1,\r\r2)\ry\r", [(0, 3, 0), (3, 1, 0)]),              # a lone CR ends a line
])
def test_logical_line_ranges(source, ranges):
    assert [(ln.fFirstLine, ln.fLineCount, ln.fIncomplete) for ln in read(source, **KEEP)] == ranges


def test_positions_past_the_shared_ones():  # the first 256 lines and columns share entries
    source = b"x = (\n" + b"\n" * 254 + b" " * 255 + b"a,\n" + b" " * 256 + b"b)\n"
    assert read(source)[0].fTokens[-4:] == (
        ("a", (255, 255)), (",", (255, 256)), ("b", (256, 256)), (")", (256, 257)))
    source = b"x" + b" " * 255 + b"= (\na)\n"  # column 256 of line 0 would be line 1's column 0
    assert [p for _, p in read(source)[0].fTokens] == [(0, 0), (0, 256), (0, 258), (1, 0), (1, 1)]


def test_shared_texts_turn_over_without_mixing():
    # Far more names than the process keeps, read in two rounds: the first round's token objects
    # are released and their memory taken again, and every entry still shows its own text.
    parser = logicalline.CreateLogicalLineParser()
    for prefix in ("a", "b"):
        names = [f"{prefix}{i}" for i in range(20000)]
        lines = parser.GetLogicalLineListFromBuffer("".join(f"{n} = {n}\n" for n in names).encode())
        assert [line.fTokens for line in lines] == [
            ((n, (0, 0)), ("=", (0, len(n) + 1)), (n, (0, len(n) + 3))) for n in names]
        del lines  # before the next round reads, so that its tokens may take this one's places


# Sizes just past each limit that 16 bits would have set, with the value every field must hold:
# (indent, line count, position of the last token). Too big for the model, which copies text
# per line.
@pytest.mark.parametrize("source, indent, line_count, last", [
    ([b" " * 40000 + b"x = (\n", b"1)\n"], 40000, 2, (")", (1, 1))),           # indentation
    ([b"\t" * 8200 + b"x\n"], 65600, 1, ("x", (0, 8200))),                   # tabs, 8 columns
    ([b"x = 1" + b" " * 70000 + b"+ 2\n"], 0, 1, ("2", (0, 70007))),          # column
    ([b"x = [\n"] + [b"    1,\n"] * 32766 + [b"]\n"], 0, 32768, ("]", (32767, 0))),  # line count
    ([b"x = [\n"] + [b"    1,\n"] * 70000 + [b"]\n"], 0, 70002, ("]", (70001, 0))),  # line index
    ([b"s = '''\n"] + [b"\n"] * 70000 + [b"''' + a\n"], 0, 70002, ("a", (70001, 6))),
    ([b"y = 1 + \\\n"] * 66000 + [b"  2\n"], 0, 66001, ("2", (66000, 2))),  # trailing backslashes
])
def test_sizes_hold_their_true_values(source, indent, line_count, last):
    parser = logicalline.CreateLogicalLineParser()
    data = b"".join(source) + b"z = 0\n"
    lines = parser.GetLogicalLineListFromBuffer(data)
    assert [line.fTokens for line in lines] == [  # the two paths agree on huge lines too
        line.fTokens for line in parser.GetLogicalLineList(io.BytesIO(data).readline)]
    (big, after) = lines
    assert (big.fIndentLevel, big.fLineCount, big.fTokens[-1]) == (indent, line_count, last)
    assert (after.fFirstLine, after.fLineCount) == (line_count, 1)  # no line is read twice
    copied = big.Copy()
    assert (copied.fIndentLevel, copied.fLineCount, copied.fTokens) == (
        indent, line_count, big.fTokens)
    hooked = subprocess.run([sys.executable, "-c", HOOK_SIZES], input=data, capture_output=True)
    assert hooked.stdout.split() == [str(indent).encode(), str(line_count).encode(),
                                     str(last[1]).replace(" ", "").encode()], hooked.stderr


HOOK_SIZES = """
import logicalline, sys
logicalline.SetLogicalCreateFunction(lambda indent, first, count, tokens, positions, *rest:
                                     (indent, count, positions[-1]))
indent, count, position = logicalline.CreateLogicalLineParser().GetLogicalLineListFromBuffer(
    sys.stdin.buffer.read())[0]
print(indent, count, str(position).replace(" ", ""))
"""


def test_deep_brackets_read_as_one_line():
    (deep,) = logicalline.CreateLogicalLineParser().GetLogicalLineListFromBuffer(
        b"x = " + b"(" * 100000 + b")" * 100000 + b"\n")
    assert deep.fTokenCount == 200002 and deep.fType is logicalline.kAssignment


@pytest.mark.parametrize("window, result", [
    ((10, 2), [10, 11]),                      # the line that starts on 11 is still read whole
    ((2**31 - 3, -1), "Line number does not fit in 32 bits"), ((-5, -1), "first line must be >= 0"),
    ((1, -2), "line count must be >= 0, or -1 for no limit"),  # only -1 means no limit
    ((0, -2), "line count must be >= 0, or -1 for no limit"), ((-2**70, 0), "first line must be >= 0"),
    ((2**31, 0), "first line must be below 2**31"), ((0, 2**64), "line count must be below 2**31"),
])
def test_reading_windows(window, result):
    try:
        result_seen = [line.fFirstLine for line in read([b"x\n", b"y = (\n", b")\n", b"z\n"], *window)]
    except (OverflowError, ValueError) as error:
        result_seen = str(error)
    assert result_seen == result
    if not (0 <= window[0] < 2**31 and -1 <= window[1] < 2**31):  # refused before readline
        pytest.raises(ValueError, logicalline.CreateLogicalLineParser().GetLogicalLineList,
                      lambda: pytest.fail("readline called"), *window)


@pytest.mark.parametrize("lines", [10, 20000])  # the rest searched at once, and line by line
def test_buffer_window_and_a_nul(lines):
    # A window that stops before a NUL byte reads; one that reaches it fails at its line.
    parser, data = logicalline.CreateLogicalLineParser(), b"x = 1\n" * lines + b"y\x00\n"
    assert len(parser.GetLogicalLineListFromBuffer(data, 0, 5)) == 5
    assert len(parser.GetLogicalLineListFromBuffer(data, 0, lines)) == lines
    with pytest.raises(ValueError, match=f"lineno {lines + 1} while"):
        parser.GetLogicalLineListFromBuffer(data, 1, lines + 1)
    with pytest.raises(ValueError, match="lineno 2 while"):
        parser.GetLogicalLineListFromBuffer(data[:6] + b"\x00" + data[6:], 1, 5)


@pytest.mark.parametrize("third, error", [
    ("x\n", TypeError), (bytearray(b"x\n"), TypeError), (b"d\x00\n", ValueError),
    (KeyError("readline"), KeyError), (type("Line", (bytes,), {})(b"y\n"), None),
])
def test_readline_misbehaving_on_its_third_call(third, error):
    results, parser = [b"a = (1,\n", b"2)\n", third, b"b\n", b""], logicalline.CreateLogicalLineParser()

    def readline():
        if isinstance(results[0], Exception):
            raise results[0]
        return results.pop(0)
    if error is None:
        assert [texts(line) for line in parser.GetLogicalLineList(readline, 4)][1:] == [["y"], ["b"]]
        return
    with pytest.raises(error, match="lineno 6" if error is ValueError else None) as caught:
        parser.GetLogicalLineList(readline, 4)
    assert caught.value is third or error is not KeyError
    for args in [(None,), (b"x = 1\n",), ()]:
        pytest.raises(TypeError, parser.GetLogicalLineList, *args)
