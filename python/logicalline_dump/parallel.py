"""Dumping many inputs in worker processes, delivered in the order a serial run writes them.
Imported only for --jobs other than 1, so that a serial run starts without what this takes."""

import collections
import os
import shutil
import tempfile

import logicalline

from .dump import dump_file
from .reading import STDIN
from .workers import Workers, interrupts_held

# Bytes of source per task of a worker process, at most and at least (a bigger file is a task
# of its own): large enough that a task's own cost vanishes, smaller towards the end, so that
# the workers finish together.
CHUNK = 1 << 20
SMALLEST = 1 << 17


def tasks(sources, sizes, jobs):
    """Splits the inputs, in order, into runs of consecutive files, each of about a quarter of
    what is left per worker, between SMALLEST and CHUNK bytes; stdin is a run of its own."""
    left = sum(sizes)
    start = weight = 0
    for index, (path, size) in enumerate(zip(sources, sizes)):
        if path == STDIN:
            if start < index:
                yield start, index
            yield index, index + 1
            start, weight = index + 1, 0
            continue
        weight += size
        if weight >= max(SMALLEST, min(CHUNK, left // (4 * jobs))):
            yield start, index + 1
            left -= weight
            start, weight = index + 1, 0
    if start < len(sources):
        yield start, len(sources)


class ParallelDump:
    """Dumps the inputs in worker processes, forked when this object is made: before any thread
    of this process starts, and so with the module loaded and the inputs known. A worker dumps a
    run of consecutive inputs into a file of its own, which results() copies to `out` in order;
    a few runs are under way ahead of the one being copied, no more. Stdin, which only this
    process reads, is dumped here in its turn."""

    def __init__(self, parser, settings, style, sources, sizes, jobs, out):
        self.parser, self.style, self.sources, self.out = parser, style, sources, out
        self.runs = list(tasks(sources, sizes, jobs))
        self.ahead = 2 * jobs  # runs handed out past the one being copied
        stream = out.stream  # the workers write bytes in its encoding, copied with no decoding
        encoding, errors = (stream.encoding, stream.errors) if out.buffer else ("utf-8", "strict")
        self.scratch = tempfile.mkdtemp(prefix="logicalline-dump-")
        parsers = []  # the worker's own, made when it starts

        def dump_run(number):
            """In a worker: dumps a run, text and JSON into a file encoded as out encodes."""
            start, stop = self.runs[number]
            paths = sources[start:stop]
            if style == "summary":
                counts = collections.Counter()
                return number, [dump_file(parsers[0], style, path, counts.update)
                                for path in paths], counts
            with open(self.output(number), "w", encoding=encoding, errors=errors,
                      buffering=1 << 16) as handle:
                return number, [dump_file(parsers[0], style, path, handle.write)
                                for path in paths], None

        def start_worker():
            parsers.append(logicalline.CreateLogicalLineParser(**settings))

        count = sum(sources[start] != STDIN for start, _ in self.runs)
        try:
            self.workers = Workers(min(jobs, count), start_worker, dump_run)
        except BaseException:
            shutil.rmtree(self.scratch, ignore_errors=True)
            raise

    def output(self, number):
        return os.path.join(self.scratch, str(number))

    def results(self, emit, moved):
        """Yields (size, failure) per input in order, as dump_file returns them, once the
        input's output is written."""
        answered, sent = {}, 0
        for number in range(len(self.runs)):
            while number not in answered:
                while sent < min(len(self.runs), number + self.ahead):
                    if self.sources[self.runs[sent][0]] == STDIN:
                        answered[sent] = None
                    elif self.workers.idle(2):
                        self.workers.send(sent)
                    else:
                        break
                    sent += 1
                if number not in answered:
                    for done, results, counts in self.workers.answers():
                        answered[done] = results, counts
            answer = answered.pop(number)
            if answer is None:
                yield dump_file(self.parser, self.style, STDIN, emit, moved)
                continue
            results, counts = answer
            if counts is not None:
                emit(counts)
            else:
                self.copy_out(self.output(number))
            yield from results

    def copy_out(self, path):
        """Appends a worker's output file to out, then removes it."""
        with open(path, "rb") as handle:
            self.out.copy_from(handle)
        os.remove(path)

    def close(self):
        """Ends the workers and removes their files, with Ctrl-C held back until both are done."""
        with interrupts_held():
            self.workers.close()
            shutil.rmtree(self.scratch, ignore_errors=True)
