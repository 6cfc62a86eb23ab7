"""Names as the running interpreter reads identifiers, in every script and beyond the first
65,536 code points: its own str.isidentifier for each character."""
import sys

import pytest

import logicalline

ERROR = "<errortoken> "


def token_texts(source):
    lines = logicalline.CreateLogicalLineParser().GetLogicalLineListFromBuffer(source.encode())
    return [text for line in lines for text, _ in line.fTokens]


def test_every_character_starts_and_continues_a_name_as_python_says():
    top = sys.maxunicode + 1
    continues = list(map(str.isidentifier, map("_".__add__, map(chr, range(top)))))
    # Every character of each block of 256 that holds one of a name; every 17th elsewhere.
    chars = [chr(c) for b in range(0, top, 256)
             for c in range(b, b + 256, 1 if any(continues[b:b + 256]) else 17)
             if c >= 0x80 and not 0xD800 <= c <= 0xDFFF]
    # c_c is one name if c may start one; an error and the name _c if c may only continue one;
    # otherwise an error, the name _ and an error.
    source = "".join(" ".join(c + "_" + c for c in chars[i:i + 400]) + "\n"
                     for i in range(0, len(chars), 400))
    want = [t for c in chars for t in ([c + "_" + c] if c.isidentifier() else
                                       [ERROR + c, "_" + c] if continues[ord(c)] else
                                       [ERROR + c, "_", ERROR + c])]
    got = token_texts(source)
    if got != want:
        i = next(i for i, (g, w) in enumerate(zip(got, want)) if g != w)
        pytest.fail(f"U+{ord(want[i][-1]):04X}: {got[i - 1:i + 2]} where Python reads "
                    f"{want[i - 1:i + 2]}")

