"""Reading inputs for the dump: loading them, decoding them to the UTF-8 that the module reads,
and reading a file's logical lines in windows so that no whole file's lines are held."""

import codecs
import os
import stat
import sys

from .walk import STDIN

BOM = b"\xef\xbb\xbf"
# The bytes of a coding declaration's name ([-\w.] in ASCII), and those that a comment may start
# after, or a blank line hold.
NAME = frozenset(b"-._0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
SPACE = b" \t\f"
# Bytes of UTF-8 checked at a time.
CHECKED = 1 << 16
# Physical lines per window: enough that the call overhead vanishes, few enough that a window's
# LogicalLine objects stay a few megabytes whatever the file size.
WINDOW = 20000


def load(path):
    """Returns the bytes of an input, or raises OSError. Only a regular file is read, and only
    the file type is looked at in anything else: opening a FIFO waits for a writer, for good
    when it is one found in a walked folder, and opening a device may act on it."""
    if path == STDIN:
        return sys.stdin.buffer.read()
    regular(os.stat(path))
    # Not waiting, should the name have turned into a FIFO since, and checked again.
    with open(os.open(path, os.O_RDONLY | os.O_NONBLOCK), "rb") as handle:
        regular(os.fstat(handle.fileno()))
        return handle.read()


def regular(status):
    if not stat.S_ISREG(status.st_mode):
        raise OSError("not a regular file")


def declaration(data, start):
    """Returns the coding declaration on the first two lines of data[start:], as the interpreter
    finds it (a comment on the first line, or on the second after a first line that is blank or
    a comment): (its bytes from "coding" on, the name), or None. Matched on bytes, as the
    interpreter matches it, so that other bytes on those lines need not be UTF-8; by hand, since
    a regular expression would cost every run the import of re."""
    for _ in range(2):
        end = data.find(b"\n", start)
        end = len(data) if end < 0 else end + 1
        found = line_declaration(data, start, end)
        if found:
            return found
        first = skipped(data, start, end, SPACE)
        if first < end and data[first] not in b"#\r\n":  # neither blank nor a comment
            return None
        start = end
    return None


def line_declaration(data, start, end):
    """The declaration in the line data[start:end], which ends at its first LF: a comment that
    holds "coding", then ":" or "=", maybe spaces or tabs, and a name; the first such."""
    at = skipped(data, start, end, SPACE)
    if at >= end or data[at] != ord("#"):
        return None
    while (at := data.find(b"coding", at + 1, end)) >= 0:
        if at + 6 < end and data[at + 6] in b":=":
            name = stop = skipped(data, at + 7, end, b" \t")
            while stop < end and data[stop] in NAME:
                stop += 1
            if stop > name:
                return data[at:stop], data[name:stop]
    return None


def skipped(data, at, end, chars):
    """Where data[at:end] stops holding only the bytes in chars."""
    while at < end and data[at] in chars:
        at += 1
    return at


def normal_name(name):
    """The interpreter's own spelling of the UTF-8 and Latin-1 names; others stay as written."""
    lowered = name[:12].lower().replace("_", "-")
    if lowered == "utf-8" or lowered.startswith("utf-8-"):
        return "utf-8"
    if lowered in ("latin-1", "iso-8859-1", "iso-latin-1") or lowered.startswith(
            ("latin-1-", "iso-8859-1-", "iso-latin-1-")):
        return "iso-8859-1"
    return name


def source_to_utf8(data: bytes) -> bytes:
    """Returns Python source bytes as the UTF-8 that logicalline reads, decoded as the interpreter
    decodes them: by a byte-order mark, else a coding declaration on the first two lines, else as
    UTF-8. The result is always valid UTF-8: where the interpreter would stop, on bytes that do
    not decode, this reads on with U+FFFD for them. Raises ValueError, with the interpreter's
    message, only for a declaration that the interpreter refuses: an unknown or non-text
    encoding, one that contradicts a byte-order mark, or one that does not read the declaration
    itself as written (UTF-16, UTF-32), which the interpreter cannot read the file with."""
    bom = data.startswith(BOM)
    declared = declaration(data, len(BOM) if bom else 0)
    if declared is None:
        return valid_utf8(data)  # the module skips a byte-order mark
    written, name = declared[0], declared[1].decode("ascii")
    if normal_name(name) == "utf-8":
        return valid_utf8(data)
    if bom:
        raise ValueError(f"encoding problem: {name} with BOM")
    try:
        if codecs.lookup(name).name == "utf-8":
            return valid_utf8(data)
    except LookupError:
        raise ValueError(f"unknown encoding: {name}") from None
    try:
        if not reads_as_written(written, name):
            raise ValueError(f"encoding problem: {name}")
        try:
            text = data.decode(name)
        except UnicodeDecodeError:
            text = data.decode(name, "replace")
    except (LookupError, UnicodeError) as error:  # not a text encoding, or one that reads nothing
        raise ValueError(str(error) or f"cannot decode with {name}") from None
    try:
        return text.encode("utf-8")
    except UnicodeEncodeError:  # lone surrogates, which an escape codec makes
        import re  # seldom needed: not imported by every run

        return re.sub("[\ud800-\udfff]", "\ufffd", text).encode("utf-8")


def reads_as_written(declared, name):
    """Whether the codec reads the declaration's own ASCII bytes as the interpreter found them.
    UTF-16 and UTF-32 read two or four bytes as one character: the interpreter cannot read a file
    in an encoding that garbles the declaration that names it."""
    try:
        return declared.decode(name) == declared.decode("ascii")
    except UnicodeError:
        return False


def valid_utf8(data):
    """data itself if it is valid UTF-8, else its UTF-8 with U+FFFD for what does not decode,
    which is what the module shows for such bytes. Checked a part at a time: decoding a whole
    file at once would hold up to four bytes of text per byte of it."""
    if data.isascii():
        return data
    view, start = memoryview(data), 0
    try:
        while start < len(data):
            end = start + CHECKED
            start += codecs.utf_8_decode(view[start:end], "strict", end >= len(data))[1]
    except UnicodeDecodeError:
        return data.decode("utf-8", "replace").encode("utf-8")
    return data


def read_lines(parser, data, offset, first_line, line_count):
    """The one call into the module: the logical lines of data[offset:], numbered from
    first_line, that start within line_count physical lines."""
    if not offset:
        return parser.GetLogicalLineListFromBuffer(data, first_line, line_count)
    if data.startswith(BOM, offset):
        # The module skips a byte-order mark that opens its buffer, but only the one that opens
        # the file is no part of the source: this one stays, behind another for the module to
        # skip. The copy of the rest of the file is made only for such a rare window.
        return parser.GetLogicalLineListFromBuffer(BOM + data[offset:], first_line, line_count)
    return parser.GetLogicalLineListFromBuffer(memoryview(data)[offset:], first_line, line_count)


def windows(parser, data, window=WINDOW):
    """Yields (logical lines, offset in data reached) window by window: the lines together are
    those of one read of the whole, numbered from 1. Each read starts at the first physical line
    of a logical line, so it continues the whole read exactly; a logical line that runs past a
    window's last physical line is read to its end, and the next window starts after it."""
    # One window, as for most files: no index of the lines. A file shorter than the window in
    # bytes is, without a count of its lines; CRs are counted only if there is one (bytes.count
    # goes a byte at a time, where `in` searches with the C library's memchr).
    if len(data) < window or data.count(b"\n") + (
            data.count(b"\r") if b"\r" in data else 0) < window:
        yield read_lines(parser, data, 0, 1, window), len(data)
        return
    import array  # seldom needed: not imported by every run
    import re

    # Physical lines end as the module reads them: at LF, at CR LF, and at a lone CR.
    starts = array.array("q", [0])
    starts.extend(match.end() for match in re.finditer(rb"\r\n?|\n", data))
    start = 0  # index of the window's first physical line
    while True:
        lines = read_lines(parser, data, starts[start], start + 1, window)
        end = lines[-1].fFirstLine - 1 + lines[-1].fLineCount if lines else 0
        start = max(start + window, end)
        if start >= len(starts) or starts[start] >= len(data):
            yield lines, len(data)
            return
        yield lines, starts[start]
