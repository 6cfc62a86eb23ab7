"""The whole-list tables: GetLineTables over 50,000 logical lines of standard library source.

    python3.10 bench/tables.py [--lines N] [--runs N]

Joins the running interpreter's standard library files (non-test ones first, in sorted order,
installed packages left out) into one text until reading it gives --lines logical lines
(default 50,000), reads it with GetLogicalLineListFromBuffer and keeps that many lines. Then
times, as the median of --runs runs (default 15):
  tables    one GetLineTables call over the list
  walk      the same four tables taken from Python, fFirstLine, fLineCount, fIndentLevel and
            fType of every line, without block ends or decorators: what a host did before
Prints both in milliseconds, and whether the tables met the target of at most 5 ms.
"""

import argparse
import gc
import os
import statistics
import sys
import time

import logicalline

from corpus import SKIPPED_DIRS

TARGET_MS = 5.0


def standard_library_text(wanted):
    """Whole standard library files, joined, until a read of them has `wanted` logical lines."""
    root = os.path.dirname(os.__file__)
    paths = []
    for directory, subdirs, names in os.walk(root):
        subdirs[:] = sorted(d for d in subdirs if d not in SKIPPED_DIRS)
        paths.extend(os.path.join(directory, n) for n in sorted(names) if n.endswith(".py"))
    def is_test(path):
        *folders, name = os.path.relpath(path, root).split(os.sep)
        return name.startswith("test_") or "test" in folders or "tests" in folders

    parser = logicalline.CreateLogicalLineParser()
    pieces, lines = [], 0
    for path in sorted(paths, key=is_test):
        with open(path, "rb") as f:
            data = f.read()
        if not data.endswith(b"\n"):
            data += b"\n"
        try:
            lines += len(parser.GetLogicalLineListFromBuffer(data))
        except ValueError:  # a test file with a NUL byte
            continue
        pieces.append(data)
        if lines >= wanted:
            return b"".join(pieces)
    sys.exit(f"the standard library holds fewer than {wanted} logical lines")


def walk(lines):
    return ([line.fFirstLine for line in lines], [line.fLineCount for line in lines],
            [line.fIndentLevel for line in lines], [line.fType for line in lines])


def median_ms(runs, function, lines):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        function(lines)
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1e3


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--lines", type=int, default=50_000)
    options.add_argument("--runs", type=int, default=15)
    settings = options.parse_args()
    text = standard_library_text(settings.lines)
    lines = logicalline.CreateLogicalLineParser().GetLogicalLineListFromBuffer(text)
    lines = lines[:settings.lines]
    physical = lines[-1].fFirstLine + lines[-1].fLineCount
    print(f"{len(lines):,} logical lines, {physical:,} physical lines of the standard library, "
          f"Python {sys.version.split()[0]}, median of {settings.runs} runs")
    gc.disable()  # the timings are of the calls, not of a collection that one sets off
    tables = median_ms(settings.runs, logicalline.GetLineTables, lines)
    walked = median_ms(settings.runs, walk, lines)
    gc.enable()
    met = "met" if tables <= TARGET_MS else "NOT MET"
    print(f"tables  {tables:8.2f} ms   GetLineTables (target: at most {TARGET_MS:g} ms, {met})")
    print(f"walk    {walked:8.2f} ms   four attributes of every line from Python")


if __name__ == "__main__":
    main()
