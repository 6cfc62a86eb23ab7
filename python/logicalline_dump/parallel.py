"""Dumping many inputs in worker processes, written in the order a serial run writes them.
Imported only for --jobs other than 1, so that a serial run starts without what this takes.

The inputs are split into tasks, runs of consecutive files, handed out a few at a time. Each
worker writes its tasks' output itself, straight to the output's file descriptor, when its turn
comes: the turn of a task comes once every task before it is written. This process only hands
out tasks and turns, a few bytes each, and hears back a tally per task, so that nothing that
grows with the output passes through it. Where the output has no file descriptor of its own (a
caller's in-memory stream), or takes bytes that cannot be written a piece at a time, the workers
send their output here instead, to be written in order; the summary sends only counts."""

import collections

import logicalline

from .dump import dump_file
from .held import HeldOutput
from .output import OutputError
from .reading import STDIN
from .task_runner import TaskRunner
from .workers import Workers

# Bytes of source per task of a worker process, at most and at least (a bigger file is a task
# of its own): large enough that a task's own cost vanishes, smaller towards the end, so that
# the workers finish together; and small enough that the JSON of a task waiting for its turn,
# about nine times its source, stays within held.SPILL: what spills is written twice.
CHUNK = 1 << 19
SMALLEST = 1 << 17
# Tasks a worker holds at most, started or written or not: one under way while others wait for
# their turn, so that a worker seldom idles waiting, and few, so that little output is held.
# With two, workers that had done both of theirs before the turn came to the first waited for
# it 3 to 8% of their time on the standard library (on a busy machine); with three, 0 to 5%.
DEPTH = 3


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


def dump_run(parser, style, paths, emit, moved):
    """Dumps consecutive inputs, telling moved(size) the bytes of each window read; returns
    (files read, bytes read, [(path, failure message), ...])."""
    files = read = 0
    failures = []
    for path in paths:
        size, failure = dump_file(parser, style, path, emit, moved)
        if failure:
            failures.append((path, failure))
        else:
            files, read = files + 1, read + size
    return files, read, failures


def direct_output(out):
    """(file descriptor, encoding, errors) for the workers to write the output with, or None
    when it cannot be written from another process: it has no file descriptor, or its encoding
    does not write a text in pieces as it writes it whole (a byte-order mark per piece)."""
    stream = out.stream
    if out.buffer is None:
        return None
    try:
        fd = stream.fileno()
        encoding, errors = stream.encoding, stream.errors
        if "xy".encode(encoding, errors) != "x".encode(encoding, errors) + "y".encode(
                encoding, errors):
            return None
    except (AttributeError, OSError, ValueError, LookupError):
        return None
    return fd, encoding, errors


def nothing(size):
    pass


class ParallelDump:
    """Dumps the inputs in worker processes, forked when this object is made: before any thread
    of this process starts, and so with the module loaded and the inputs known. Stdin, which
    only this process reads, is dumped here in its turn."""

    def __init__(self, parser, settings, style, sources, sizes, jobs, out):
        self.parser, self.style, self.sources, self.out = parser, style, sources, out
        self.runs = list(tasks(sources, sizes, jobs))
        self.sizes = [sum(sizes[start:stop]) for start, stop in self.runs]
        self.ahead = DEPTH * jobs  # tasks handed out past the first not yet reported
        self.sent = self.turn = 0  # tasks handed out; the first not yet written
        self.owners = {}  # the worker of each task handed out and not yet answered
        self.done = {}  # number: (tally, output sent up) of tasks answered, not yet in turn
        self.ready = {}  # number: tally of tasks written, not yet reported
        target = direct_output(out) if style != "summary" else None
        self.direct = target is not None

        def output(released):
            if target is None:
                return None
            return HeldOutput(*target, released=released)

        def life(inbox, answer):
            parser = logicalline.CreateLogicalLineParser(**settings)

            def dump(start, stop, emit, moved):
                """Dumps a task, into emit; with no emit, returns its output with its tally."""
                paths = sources[start:stop]
                if emit is not None:
                    return dump_run(parser, style, paths, emit, moved)
                if style == "summary":
                    counts = collections.Counter()
                    return (*dump_run(parser, style, paths, counts.update, nothing), dict(counts))
                parts = []
                return (*dump_run(parser, style, paths, parts.append, nothing), "".join(parts))

            TaskRunner(inbox, answer, dump, output).run()

        count = sum(sources[start] != STDIN for start, _ in self.runs)
        self.workers = Workers(min(jobs, count), life)

    def results(self, emit, moved):
        """Yields, per task in order, (inputs, their bytes on disk, files read, bytes read,
        [(path, failure message), ...]) once its output is written."""
        for number in range(len(self.runs)):
            while number not in self.ready:
                self.hand_out(number)
                self.advance(emit, moved)
                if number not in self.ready:
                    self.collect()
            start, stop = self.runs[number]
            yield (stop - start, self.sizes[number], *self.ready.pop(number))

    def hand_out(self, reported):
        """Hands tasks out in order, each to the worker that holds the fewest, while one holds
        fewer than DEPTH and no more than `ahead` are out past the first not reported."""
        while self.sent < min(len(self.runs), reported + self.ahead):
            start, stop = self.runs[self.sent]
            if self.sources[start] != STDIN:
                worker = min(self.workers.workers, key=lambda worker: worker.pending)
                if worker.pending >= DEPTH:
                    return
                self.workers.send(worker, ("task", self.sent, start, stop))
                self.owners[self.sent] = worker
                if self.sent == self.turn and self.direct:
                    self.workers.send(worker, ("turn", self.sent), answered=False)
            self.sent += 1

    def collect(self):
        """Waits for answers from the workers, and notes them."""
        for _, (kind, *answer) in self.workers.answers():
            if kind == "gone":
                raise BrokenPipeError
            if kind == "unwritten":
                raise OutputError(answer[0])
            number, files, read, failures, *sent_up = answer
            del self.owners[number]
            self.done[number] = (files, read, failures), sent_up

    def advance(self, emit, moved):
        """Moves the turn on past the tasks done, in order: writes the output sent up, dumps
        stdin, and gives the turn to the worker of the next task."""
        while self.turn < len(self.runs):
            number = self.turn
            start, _ = self.runs[number]
            if self.sources[start] == STDIN and number < self.sent:
                size, failure = dump_file(self.parser, self.style, STDIN, emit, moved)
                self.out.flush()  # before a worker writes on
                self.ready[number] = ((0, 0, [(STDIN, failure)]) if failure
                                      else (1, size, []))
            elif number in self.done:
                self.ready[number], sent_up = self.done.pop(number)
                for output in sent_up:
                    emit(output)
            else:
                return
            self.turn += 1
            if self.direct and self.turn in self.owners:
                self.workers.send(self.owners[self.turn], ("turn", self.turn), answered=False)

    def close(self):
        """Ends the workers, with Ctrl-C held back until they are."""
        from .workers import interrupts_held

        with interrupts_held():
            self.workers.close()
