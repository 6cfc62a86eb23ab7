"""Dumping many inputs in worker processes, written in the order a serial run writes them.
Imported only for --jobs other than 1. This process imports nothing of the reading: the workers
import it after the fork, so that what this process spends beyond the interpreter's start-up is
a few microseconds per task.

The first worker walks the inputs and sends them up as it finds them, then reads as the others
do. The inputs found are split into tasks, runs of consecutive inputs, each handed out with its
paths as soon as it is known, a few at a time: so the reading starts while the walk goes on.
Each worker writes its tasks' output itself, straight to the output's file descriptor, when its
turn comes: the turn of a task comes once every task before it is written. This process only
hands out tasks and turns and hears back a tally per task, so that nothing that grows with the
output passes through it. Where the output has no file descriptor of its own (a caller's
in-memory stream), or takes bytes that cannot be written a piece at a time, the workers send
their output here instead, to be written in order; the summary sends only counts. Stdin, which
only this process reads, is dumped here in its turn."""

from .output import OutputError
from .workers import Workers

STDIN = "-"  # walk.STDIN, which this process does not import

# Bytes of source per task of a worker process, at most and at least (a bigger file is a task
# of its own): large enough that a task's own cost vanishes, smaller towards the end, so that
# the workers finish together; and small enough that the JSON of a task waiting for its turn,
# about nine times its source, stays within held.SPILL: what spills is written twice.
CHUNK = 1 << 19
SMALLEST = 1 << 17
# Inputs per task at most, so that a task of many small files is still a message of a few tens
# of kilobytes, and a run of empty files is still shared out.
FILES = 512
# Tasks a worker holds at most, started or written or not: one under way while others wait for
# their turn, so that a worker seldom idles waiting, and few, so that little output is held.
# With two, workers that had done both of theirs before the turn came to the first waited for
# it 3 to 8% of their time on the standard library (on a busy machine); with three, 0 to 5%.
DEPTH = 3


def task_bytes(left, jobs):
    """Bytes of source per task once the walk is done: about a quarter of what is left per
    worker, between SMALLEST and CHUNK."""
    return max(SMALLEST, min(CHUNK, left // (4 * jobs)))


def task_end(inputs, sizes, start, most):
    """Where the task that starts at inputs[start] ends: past `most` bytes, FILES inputs or the
    inputs given, or before stdin, which is a task of its own; and its bytes."""
    if inputs[start] == STDIN:
        return start + 1, 0
    end, stop, weight = min(len(inputs), start + FILES), start, 0
    while stop < end and weight < most and inputs[stop] != STDIN:
        weight += sizes[stop]
        stop += 1
    return stop, weight


def tasks(inputs, sizes, jobs):
    """The (start, stop) of the tasks that a walk done before any was handed out gives."""
    left, start = sum(sizes), 0
    while start < len(inputs):
        stop, weight = task_end(inputs, sizes, start, task_bytes(left, jobs))
        yield start, stop
        left, start = left - weight, stop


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


class ParallelDump:
    """Dumps the inputs in up to `jobs` worker processes: the walker, forked when this object is
    made, and the others when there is a task for them, all before any thread of this process
    starts. display.found(inputs, bytes) hears of the inputs as they are found."""

    def __init__(self, settings, style, paths, jobs, out, display):
        self.settings, self.style, self.jobs, self.out = settings, style, jobs, out
        self.display = display
        self.target = direct_output(out) if style != "summary" else None
        self.direct = self.target is not None
        self.found, self.sizes = [], []  # inputs found, from the first not yet in a task on
        self.next = 0  # the first of them not yet in a task
        self.left = 0  # their bytes
        self.walked = False
        self.runs = {}  # number: [inputs (STDIN for stdin), count, bytes] of tasks not reported
        self.formed = self.sent = self.turn = 0  # tasks made, handed out, and all written
        self.ahead = DEPTH * jobs  # tasks handed out past the first not yet reported
        self.owners = {}  # the worker of each task handed out and not yet answered
        self.done = {}  # number: (tally, output sent up) of tasks answered, not yet in turn
        self.ready = {}  # number: tally of tasks written, not yet reported
        self.parser = None  # the reading of stdin, made when its turn comes
        self.workers = Workers()
        arguments = (settings, style, self.target)

        def walker(inbox, answer):
            from .task_runner import walk_then_work

            walk_then_work(paths, inbox, answer, *arguments)

        def reader(inbox, answer):
            from .task_runner import work

            work(inbox, answer, *arguments)

        self.reader = reader
        self.walker = self.workers.spawn(walker)
        self.walker.pending = 1  # the walk, answered when it is done

    def results(self, emit, moved):
        """Yields, per task in order, (inputs, their bytes on disk, files read, bytes read,
        [(path, failure message), ...]) once its output is written."""
        number = 0
        while True:
            while number not in self.ready:
                if self.walked and number == self.formed and self.next == len(self.found):
                    return
                self.hand_out(number)
                self.advance(emit, moved)
                if number not in self.ready:
                    self.collect()
            _, count, size = self.runs.pop(number)
            yield (count, size, *self.ready.pop(number))
            number += 1

    def form(self):
        """Makes the next task of the inputs found; False when there is none to make yet: while
        the walk goes on, a task waits for CHUNK bytes unless a worker has nothing to do."""
        start = self.next
        if start == len(self.found):
            return False
        most = task_bytes(self.left, self.jobs) if self.walked else CHUNK
        stop, weight = task_end(self.found, self.sizes, start, most)
        stdin = self.found[start] == STDIN
        if not (stdin or self.walked) and stop == len(self.found) and weight < most and (
                stop - start < FILES and not self.idle()):
            return False
        inputs = STDIN if stdin else self.found[start:stop]
        self.runs[self.formed] = [inputs, stop - start, weight]
        self.formed += 1
        self.next, self.left = stop, self.left - weight
        if stop > 4096 and stop * 2 > len(self.found):  # let go of the inputs handed out
            del self.found[:stop], self.sizes[:stop]
            self.next = 0
        return True

    def readers(self):
        return [worker for worker in self.workers.workers
                if worker is not self.walker or self.walked]

    def idle(self):
        """Whether a worker, or one still to be forked, waits for a task."""
        return len(self.workers.workers) < self.jobs or any(
            not worker.pending for worker in self.readers())

    def reader_for_task(self):
        """The worker that holds the fewest tasks, forked if none is idle and fewer than `jobs`
        are; None if each holds DEPTH."""
        worker = min(self.readers(), key=lambda worker: worker.pending, default=None)
        if (worker is None or worker.pending) and len(self.workers.workers) < self.jobs:
            return self.workers.spawn(self.reader)
        return worker if worker is not None and worker.pending < DEPTH else None

    def hand_out(self, reported):
        """Hands tasks out in order, each to the worker that holds the fewest, while one holds
        fewer than DEPTH and no more than `ahead` are out past the first not reported."""
        while self.sent < reported + self.ahead:
            if self.sent == self.formed and not self.form():
                return
            run = self.runs[self.sent]
            if run[0] != STDIN:
                worker = self.reader_for_task()
                if worker is None:
                    return
                turn = self.sent == self.turn and self.direct
                self.workers.send(worker, ("task", self.sent, run[0], turn))
                self.owners[self.sent] = worker
                run[0] = None  # the worker has the paths
            self.sent += 1

    def collect(self):
        """Waits for messages from the workers, and notes them."""
        for worker, (kind, *answer) in self.workers.answers():
            if kind == "done":
                number, files, read, failures, *sent_up = answer
                worker.pending -= 1
                del self.owners[number]
                self.done[number] = (files, read, failures), sent_up
            elif kind == "found":
                inputs, sizes = answer
                self.found += inputs
                self.sizes += sizes
                size = sum(sizes)
                self.left += size
                self.display.found(len(inputs), size)
            elif kind == "walked":
                worker.pending -= 1
                self.walked = True
            elif kind == "gone":
                raise BrokenPipeError
            else:  # "unwritten"
                raise OutputError(answer[0])

    def advance(self, emit, moved):
        """Moves the turn on past the tasks done, in order: writes the output sent up, dumps
        stdin, and gives the turn to the worker of the next task."""
        while self.turn < self.sent:
            number = self.turn
            if self.runs[number][0] == STDIN:
                self.ready[number] = self.dump_stdin(emit, moved)
            elif number in self.done:
                self.ready[number], sent_up = self.done.pop(number)
                for output in sent_up:
                    emit(output)
            else:
                return
            self.turn += 1
            if self.direct and self.turn in self.owners:
                self.workers.send(self.owners[self.turn], ("turn", self.turn), answered=False)

    def dump_stdin(self, emit, moved):
        """Dumps stdin into emit, in the workers' terms: the summary's counts by name."""
        import collections

        from .dump import dump_file, make_parser
        from .formats import type_names

        if self.parser is None:
            self.parser = make_parser(self.settings)
        kinds = collections.Counter()
        size, failure = dump_file(self.parser, self.style, STDIN,
                                  kinds.update if self.style == "summary" else emit, moved)
        if kinds:
            emit(dict(type_names(kinds)))
        self.out.flush()  # before a worker writes on
        return (0, 0, [(STDIN, failure)]) if failure else (1, size, [])

    def close(self):
        """Ends the workers, those still at work at once, with Ctrl-C held back until they are."""
        from .workers import interrupts_held

        with interrupts_held():
            self.workers.close(lambda worker: worker.pending)
