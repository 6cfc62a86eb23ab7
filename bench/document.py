"""A one-character edit in an editor's units, all included, in process: a document's Edit against
a host that keeps its own copy of the text and updates the list with UpdateLogicalLineList.

    python3.10 bench/document.py [--lines N] [--edits N] [--check]

The text is N physical lines (default 50,000) of real code: whole files of the running
interpreter's standard library that ast.parse accepts, joined (bench/updates.py makes it). The
edit changes the last letter of a line at or just after the middle, and the next one changes it
back; each is timed on its own with time.perf_counter, the cyclic collector on as in a host, and
the median and the mean of all of them are printed.

- document: doc.Edit(line, column, line, column + 1, letter) on a document opened with
  position_encoding="utf-16": the position's conversion, the change of the module's text and the
  update of the list, one call.
- host copy: what a host without a document does for the same edit, as a language server did:
  it keeps the text as a list of physical lines, converts the UTF-16 column on the line's str,
  splices the letter into the line, joins the lines into the new text and calls
  UpdateLogicalLineList(lines, text, line, 1, 1).

After the timing, both lists are compared field by field with a full read of the final text.
--check makes the exit status 1 when the document misses its target: a median of at most 0.3 ms.
"""

import argparse
import gc
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import logicalline  # noqa: E402
from corpus import default_corpus  # noqa: E402
from updates import differences, joined_source, one_character_edit  # noqa: E402

TARGET_MS = 0.3


def utf16_index(text, column):
    """The index in `text` of UTF-16 column `column`, as a host finds it."""
    if text.isascii():
        return min(column, len(text))
    units = 0
    for index, char in enumerate(text):
        if units >= column:
            return index
        units += 2 if ord(char) > 0xFFFF else 1
    return len(text)


class HostCopy:
    """The text kept by the host, a physical line an item, and the list it updates."""

    def __init__(self, parser, lines):
        self.parser, self.physical = parser, list(lines)
        self.lines = parser.GetLogicalLineListFromBuffer(b"".join(self.physical))

    def edit(self, line, column, end_column, text):
        old = self.physical[line]
        body = old.rstrip(b"\r\n")
        decoded = body.decode("utf-8", "surrogateescape")
        start, end = utf16_index(decoded, column), utf16_index(decoded, end_column)
        new = decoded[:start] + text + decoded[end:]
        self.physical[line] = new.encode("utf-8", "surrogateescape") + old[len(body):]
        self.parser.UpdateLogicalLineList(self.lines, b"".join(self.physical), line, 1, 1)


def timed(edit, steps):
    times = []
    gc.collect()
    for args in steps:
        start = time.perf_counter()
        edit(*args)
        times.append(time.perf_counter() - start)
    return times


def main():
    options = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    options.add_argument("--lines", type=int, default=50_000)
    options.add_argument("--edits", type=int, default=2_000)
    options.add_argument("--check", action="store_true")
    args = options.parse_args()
    physical = joined_source(default_corpus().sources, args.lines)
    if physical is None:
        sys.exit("the standard library holds too little code that ast.parse accepts")
    index, edited = one_character_edit(physical)
    column = next(i for i, (a, b) in enumerate(zip(physical[index], edited)) if a != b)
    letters = (edited[column:column + 1].decode(), physical[index][column:column + 1].decode())
    # The column in UTF-16 units: the line's prefix is what a host would count.
    units = len(physical[index][:column].decode().encode("utf-16-le")) // 2
    steps = [(index, units, index, units + 1, letters[i % 2]) for i in range(args.edits)]
    parser = logicalline.CreateLogicalLineParser()
    data = b"".join(physical)
    final = b"".join(physical[:index] + [edited if args.edits % 2 else physical[index]]
                     + physical[index + 1:])

    document = parser.OpenDocument(data, position_encoding="utf-16")
    document_times = timed(document.Edit, steps)
    host = HostCopy(parser, physical)
    host_times = timed(lambda line, column, _, end, text: host.edit(line, column, end, text),
                       steps)
    full = parser.GetLogicalLineListFromBuffer(final)
    problems = {"document": differences(document.fLines, full) or
                ("" if document.GetText() == final else "the text differs"),
                "host copy": differences(host.lines, full)}

    print(f"{args.lines:,} physical lines, {len(data) / 1e6:.2f} MB; the last letter of line "
          f"{index + 1} changed and changed back, {args.edits:,} edits, UTF-16 columns")
    print(f"{'':>10} {'median ms':>10} {'mean ms':>9} {'worst ms':>9}  same as a full read")
    for name, times in (("document", document_times), ("host copy", host_times)):
        print(f"{name:>10} {statistics.median(times) * 1e3:>10.4f} "
              f"{statistics.fmean(times) * 1e3:>9.4f} {max(times) * 1e3:>9.3f}  "
              f"{problems[name] or 'yes'}")
    median = statistics.median(document_times) * 1e3
    ratio = statistics.median(host_times) / statistics.median(document_times)
    met = median <= TARGET_MS and not any(problems.values())
    print(f"the document's edit is {ratio:.1f}x faster than the host's copy on the median; "
          f"target: a median of at most {TARGET_MS} ms: {'met' if met else 'NOT met'}")
    return 1 if args.check and not met else 0


if __name__ == "__main__":
    sys.exit(main())
