"""Dumping many inputs in worker processes, written in the order a serial run writes them.
Imported only for --jobs other than 1. This process imports nothing of the reading, and hears
nothing per task while the run goes on: what it spends is little beyond the interpreter's start-up.

It forks a dealer (dealing.py), which walks the inputs and deals them out as tasks, runs of
consecutive inputs, to the workers in turn, as soon as they are found: so the reading starts
while the walk goes on. Each worker writes its tasks' output itself, straight to the output's
file descriptor, when its turn comes, and then passes the turn to the owner of the next task:
the turn of a task comes once every task before it is written. Workers tell their failures on
stderr in turn too, and send this process their tallies (files, bytes, failures) when they are
done. Stdin, which only this process reads, is its task, dumped in its turn.

Where the output has no file descriptor of its own (a caller's in-memory stream), or takes bytes
that cannot be written a piece at a time, the workers send their output here instead, each task
as it is done, to be written in order. The summary's counts come with the tallies: of each line
type, the count of the task where a worker first saw it, and the rest of the worker's with its
last message. With progress shown, tallies come as each task is written, and what was found as
it is found."""

import os
import select
import sys

from .output import OutputError
from .workers import (WORKER_GONE, Incoming, end_of, fork, interrupts_held, read_exactly, ready,
                      signal)

STDIN = "-"  # walk.STDIN, which this process does not import
PARENT = -1  # the owner of the tasks of stdin: this process

# Bytes of source per task of a worker process, at most and at least (a bigger file is a task
# of its own): large enough that a task's own cost vanishes, smaller towards the end, so that
# the workers finish together; and small enough that the JSON of a task waiting for its turn,
# about nine times its source, stays within held.SPILL: what spills is written twice.
CHUNK = 1 << 19
SMALLEST = 1 << 17
# Inputs per task at most, so that a task of many small files is still a message of a few tens
# of kilobytes, and a run of empty files is still shared out.
FILES = 512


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
    """The (start, stop) of the tasks of a walk done before any was dealt."""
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


def stderr_fd():
    try:
        return sys.stderr.fileno()
    except (AttributeError, OSError, ValueError):
        return None


class Process:
    def __init__(self, pid, incoming):
        self.pid = pid  # None once waited for, or for a worker: the dealer's to wait for
        self.incoming = incoming  # its messages to this process; None once they have ended
        self.finished = False  # whether it has said it is done


class ParallelDump:
    """Dumps the inputs in `jobs` worker processes and a dealer, all forked when this object is
    made, before any thread of this process starts. display.found(inputs, bytes) hears of the
    inputs as they are found, when the display is shown."""

    def __init__(self, settings, style, paths, jobs, out, display):
        self.settings, self.style, self.out, self.display = settings, style, out, display
        target = direct_output(out) if style != "summary" else None
        self.turns = target is not None  # whether the output is written in turns
        report = display.shown or (target is None and style != "summary")
        notes = self.turns and not report and stderr_fd() is not None
        self.noted = notes  # whether the workers tell their failures themselves
        # number: (inputs, bytes, files read, bytes read, failures, told, output) of tasks done
        self.tallies = {}
        self.stdin = {}  # number: the owner of the next task, for the tasks of stdin
        self.left = []  # the summary's counts that the workers sent with their last message
        self.turn = 0  # the last task whose turn this process was given
        self.total = None  # the number of tasks, once all are dealt
        self.parser = None  # the reading of stdin, made when its turn comes
        self.dealer, self.workers = None, []
        self.passes, self.turn_fd, self.lifeline = [], None, None  # the pipes this one keeps
        if target is not None or style == "summary":
            out.flush()  # so that no process inherits pending output
        self.spawn(paths, jobs, (settings, style, target, report, notes))

    def spawn(self, paths, jobs, arguments):
        """Forks the dealer, which forks the workers: each process with the ends of the pipes
        it uses. A worker's: its inbox (tasks, from the dealer), its turns (from the workers and
        this process), the turns of all, and its messages to this process."""
        lifeline = os.pipe()  # its write end only this process holds
        inboxes = [os.pipe() for _ in range(jobs)]
        turns = [os.pipe() for _ in range(jobs + 1)]  # the last one this process's
        ups = [os.pipe() for _ in range(jobs + 1)]  # the last one the dealer's
        passes = [write for _, write in turns]
        every = {fd for pipe in (*inboxes, *turns, *ups) for fd in pipe}
        workers = []
        for index in range(jobs):
            def life(index=index):
                from .task_runner import work

                work(inboxes[index][0], turns[index][0], passes, ups[index][1], *arguments)

            used = {inboxes[index][0], turns[index][0], *passes, ups[index][1]}
            workers.append((life, sorted(every - used), ups[index][1]))
        used = {write for _, write in inboxes} | {ups[-1][1]}

        def dealer():
            from .dealing import deal

            deal(paths, [write for _, write in inboxes], ups[-1][1], arguments[3],
                 arguments[2] is not None, workers, sorted(every - used))

        self.passes, self.turn_fd, self.lifeline = passes, turns[-1][0], lifeline[1]
        self.workers = [Process(None, Incoming(read)) for read, _ in ups[:-1]]
        try:
            with interrupts_held():  # on record before a Ctrl-C can leave this
                self.dealer = Process(fork(dealer, [lifeline[1]], ups[-1][1], lifeline[0]),
                                      Incoming(ups[-1][0]))
        finally:
            keep = {read for read, _ in ups} | {turns[-1][0], *passes}
            for fd in every - keep:
                os.close(fd)
            os.close(lifeline[0])

    def results(self, emit, moved):
        """Yields, per task in order, (inputs, their bytes on disk, files read, bytes read,
        [(path, failure message), ...], whether a worker told them on stderr) once its output
        is written."""
        self.emit, self.moved = emit, moved
        number = 0
        while True:
            while number not in self.tallies:
                if number == self.total:
                    while any(process.incoming for process in self.processes()):
                        self.collect()
                    for output in self.left:  # once every task's output is in
                        emit(output)
                    return
                if number in self.stdin and not self.turns:  # its output in order, from here
                    self.dump_stdin(number)
                else:
                    self.collect()
            *tally, output = self.tallies.pop(number)
            if output is not None:
                emit(output)
            yield tally
            number += 1

    def collect(self):
        """Waits for messages from the workers, the dealer or a turn, and notes them."""
        incoming = {process.incoming.fd: process for process in self.processes()
                    if process.incoming}
        readable = select.select([*incoming, self.turn_fd], [], [])[0]
        for fd in readable:
            if fd == self.turn_fd:
                self.turn = int.from_bytes(read_exactly(fd, 8), "little")
                continue
            process = incoming[fd]
            messages = process.incoming.read()
            if messages is None:
                self.ended(process)
                continue
            for done, message in messages:
                if not done:
                    raise RuntimeError(f"{self.name(process)} process failed:\n{message}")
                self.note(process, message)
        if self.turns and self.turn in self.stdin:  # written now, whatever is reported yet
            self.dump_stdin(self.turn)

    def name(self, process):
        return "the dealer" if process is self.dealer else "a worker"

    def processes(self):
        return [self.dealer, *self.workers] if self.dealer else self.workers

    def note(self, process, message):
        kind, *answer = message
        if kind == "done":
            tallies, process.finished, left = answer
            if left:
                self.left.append(left)
            for number, inputs, size, files, read, failures, output in tallies:
                self.tallies[number] = (inputs, size, files, read, failures, self.noted, output)
        elif kind == "found":
            self.display.found(*answer)
        elif kind == "stdin":
            number, following = answer
            self.stdin[number] = following
        elif kind == "walked":
            self.total = answer[0]
        elif kind == "gone":
            raise BrokenPipeError
        else:  # "unwritten"
            raise OutputError(answer[0])

    def ended(self, process):
        """A process whose messages ended: the dealer ends with status 0, once its workers
        have; a worker once it has said it is done."""
        os.close(process.incoming.fd)
        process.incoming = None
        if process is self.dealer:
            how = end_of(process.pid)
            process.pid = None
            if how == f"status {WORKER_GONE}":  # a worker ended, maybe telling its fault
                self.raise_told(self.workers)
                raise RuntimeError("a worker process ended early")
            if how != "status 0":
                raise RuntimeError(f"the dealer process ended early ({how})")
        elif not process.finished:
            # Its end may follow from the dealer's failure, told before it ended the workers.
            self.raise_told([self.dealer])
            raise RuntimeError("a worker process ended early")

    def raise_told(self, processes):
        """Raises the fault that one of the processes told before it ended, if one did."""
        for process in processes:
            if process.incoming and ready([process.incoming.fd], 0):
                for done, message in process.incoming.read() or []:
                    if not done:
                        raise RuntimeError(f"{self.name(process)} process failed:\n{message}")

    def dump_stdin(self, number):
        """Dumps stdin into emit, as a worker dumps a task, and passes the turn on."""
        import collections

        from .dump import dump_file, make_parser
        from .formats import type_names

        if self.parser is None:
            self.parser = make_parser(self.settings)
        kinds = collections.Counter()
        emit = kinds.update if self.style == "summary" else self.emit
        size, failure = dump_file(self.parser, self.style, STDIN, emit, self.moved)
        self.out.flush()  # before a worker writes on
        counts = dict(type_names(kinds)) if self.style == "summary" else None
        failures = [(STDIN, failure)] if failure else []
        self.tallies[number] = (1, 0, 0 if failure else 1, 0 if failure else size, failures,
                                False, counts)
        following = self.stdin.pop(number)
        if self.turns and following is not None:
            os.write(self.passes[following], (number + 1).to_bytes(8, "little"))

    def close(self):
        """Ends the dealer, which ends its workers at once and waits for them, unless they are
        done; waits for it; with Ctrl-C held back until it has ended."""
        with interrupts_held():
            dealer = self.dealer
            if dealer and dealer.pid is not None and dealer.incoming is not None:
                os.kill(dealer.pid, signal.SIGTERM)
            for process in self.processes():
                if process.incoming is not None:
                    os.close(process.incoming.fd)
                    process.incoming = None
            for fd in (self.turn_fd, *self.passes, self.lifeline):
                if fd is not None:
                    os.close(fd)
            self.passes, self.turn_fd, self.lifeline = [], None, None
            if dealer and dealer.pid is not None:
                os.waitpid(dealer.pid, 0)
                dealer.pid = None

