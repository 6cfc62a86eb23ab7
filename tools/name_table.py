"""Writes the table of the characters that may start or continue a name, as the interpreter that
runs this script reads them: its own str.isidentifier, for every code point. Each version of
Python has its own Unicode data, so the build runs this with the interpreter it builds for.

    python3 tools/name_table.py OUTPUT

The table has two stages: the high bits of a code point (all but its low 8) choose a block, and
the block holds one bit per code point for "starts a name" and one for "continues a name".
Most blocks are alike (no name characters at all, or all of them), so few are kept.
"""

import os
import sys
import unicodedata

BLOCK_BITS = 8
BLOCK_SIZE = 1 << BLOCK_BITS
WORD_BITS = 64
CODE_POINTS = sys.maxunicode + 1


def bits(flags):
    """The 64-bit words holding one flag per code point, lowest code point in the lowest bit."""
    return tuple(sum(1 << i for i, flag in enumerate(flags[w:w + WORD_BITS]) if flag)
                 for w in range(0, len(flags), WORD_BITS))


def blocks():
    """Yields each block of code points as (start words, continue words)."""
    for first in range(0, CODE_POINTS, BLOCK_SIZE):
        chars = [chr(c) for c in range(first, first + BLOCK_SIZE)]
        starts = [c.isidentifier() for c in chars]
        # A character continues a name when a name can hold it after its first character.
        continues = [("_" + c).isidentifier() for c in chars]
        # Every character that starts a name also continues one: the scanner asks only this.
        assert all(c for s, c in zip(starts, continues) if s)
        yield bits(starts), bits(continues)


def table():
    unique, index = {}, []
    for block in blocks():
        index.append(unique.setdefault(block, len(unique)))
    assert len(unique) <= 256, "block numbers no longer fit in a byte"
    return index, list(unique)


def words(row):
    return ", ".join(f"0x{w:016x}" for w in row)


def main():
    output = sys.argv[1]
    index, rows = table()
    version = sys.version_info
    lines = [
        f"// The characters that start or continue a name, as Python {version.major}."
        f"{version.minor} reads them (Unicode {unicodedata.unidata_version}).",
        "// Written at build time by tools/name_table.py; not to be edited.",
        f"#define LOGICALLINE_NAME_TABLE_VERSION 0x{version.major:02x}{version.minor:02x}",
        f"constexpr unsigned kNameBlockBits = {BLOCK_BITS};",
        f"constexpr uint8_t kNameBlockOf[{len(index)}] = {{",
        *(f"    {', '.join(map(str, index[i:i + 24]))}," for i in range(0, len(index), 24)),
        "};",
        f"constexpr NameBlock kNameBlocks[{len(rows)}] = {{",
        *(f"    {{{{{words(starts)}}},\n     {{{words(continues)}}}}},"
          for starts, continues in rows),
        "};",
    ]
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    text = "\n".join(lines) + "\n"
    # Rewritten only when it changes, so that an unchanged table compiles nothing again.
    if os.path.exists(output):
        with open(output) as f:
            if f.read() == text:
                return
    with open(output, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
