"""A worker's side of a parallel dump: it runs the tasks the dealer sends it, in order, writes
each one's output itself when the task's turn comes, and then passes the turn to the owner of
the next task. Imported by the dealer, with the reading and the formatting, before it forks the
workers: so each worker starts with them, and none imports them again. See parallel.py for the
whole, and dealing.py for the dealer."""

import collections
import os
import sys

from .dump import dump_inputs, make_parser
from .formats import type_names
from .held import HeldOutput
from .output import OutputError
from .workers import answer, read_exactly, ready, receive

# Bytes of source read between two looks for a turn, while output waits for one: a look is a
# system call, and a turn that comes waits for at most a fraction of a millisecond of reading.
LOOK = 1 << 16
# Tasks a worker holds at most, started or written or not: one under way while others wait for
# their turn, so that a worker seldom idles waiting, and few, so that little output is held.
# With two, workers that had done both of theirs before the turn came to the first waited for
# it 3 to 8% of their time on the standard library (on a busy machine); with three, 0 to 5%.
DEPTH = 3


def work(inbox, turns, passes, up, settings, style, target, report, notes):
    """A worker's life: dumps the tasks sent down the inbox until it closes. With a target (file
    descriptor, encoding, errors), writes their output there in turn, the turns coming down
    `turns` and passed on down passes[owner]; without one, sends each task's output up with its
    tally (the text, or the summary's counts by line type name: see split_counts). Tallies go
    up as each task is done if `report`, else all at the end; with `notes`, the failures are
    told on stderr in turn, after the task's output."""
    parser = make_parser(settings)
    rest = collections.Counter()  # the summary's counts not yet sent up

    def dump(inputs, emit, moved):
        """Dumps a task, into emit; with no emit, returns its output with its tally."""
        if emit is not None:
            return (*dump_inputs(parser, style, inputs, emit, moved), None)
        if style == "summary":
            counts = collections.Counter()
            tally = dump_inputs(parser, style, inputs, counts.update, nothing)
            return (*tally, dict(type_names(split_counts(counts, rest))))
        parts = []
        return (*dump_inputs(parser, style, inputs, parts.append, nothing), "".join(parts))

    def output(released):
        return None if target is None else HeldOutput(*target, released=released)

    def left():
        return dict(type_names(rest)) if rest else None

    TaskRunner(inbox, turns, passes, lambda value: answer(up, value), dump, output, left, report,
               notes).run()


def nothing(size):
    pass


def split_counts(counts, rest):
    """The counts of a task's line types that no task before it in this worker had, in the
    order first seen; the others are added to rest, to be sent up once, after the last task.
    So the tool's own process, which adds up the counts of each task in turn, has first seen
    each line type where a serial run first sees it, and adds only a few counts per task."""
    first = {}
    for kind, count in counts.items():
        if kind in rest:
            rest[kind] += count
        else:
            first[kind], rest[kind] = count, 0
    return first


class TaskRunner:
    """Dumps the tasks it is sent in the order sent, each into a HeldOutput, and writes each
    task's output when its turn comes (or from the start, if it had come already), then passes
    the turn on. Between files it looks for turns that have come, so that a task's output is
    written while the next task is under way. It takes a task only while it holds fewer than
    DEPTH, waiting meanwhile for the turns of those it holds.

    Without a file descriptor to write to, output(released) returns None: each task's output
    is sent up with its tally instead, as soon as it is done. What left() returns goes up with
    the last message: the summary's counts that no tally took."""

    def __init__(self, inbox, turns, passes, answer, dump, output, left, report, notes):
        self.inbox, self.turns, self.passes = inbox, turns, passes
        self.answer, self.dump, self.output, self.left = answer, dump, output, left
        self.report, self.notes = report, notes
        self.queue = collections.deque()  # tasks taken, not started
        self.held = collections.deque()  # (task, output, tally) done, not yet written
        self.current = None  # (task, output) of the task under way
        self.turn = 0  # the task whose turn has come, until its output is all written
        self.ended = False  # whether the inbox has closed
        self.tallies = []  # those not yet sent up
        self.unlooked = 0  # bytes read since the last look for a turn

    def run(self):
        try:
            while self.take_task():
                self.run_task(self.queue.popleft())
            while self.held:
                self.wait(False)
            self.answer(("done", self.tallies, True, self.left()))  # the last message
        except BrokenPipeError:
            self.answer(("gone",))
        except OutputError as error:
            self.answer(("unwritten", str(error)))

    def take_task(self):
        """Waits for a task to run, taking the turns that come meanwhile; False once the inbox
        has closed and every task is taken."""
        while not self.queue and not self.ended:
            self.wait(len(self.held) < DEPTH)
        return bool(self.queue)

    def wait(self, tasks):
        """Waits for a turn, or with tasks true for a task too, and takes what came."""
        came = ready([self.turns, self.inbox] if tasks and not self.ended else [self.turns])
        if self.turns in came:
            self.take_turn()
        if self.inbox in came:
            try:
                self.queue.append(receive(self.inbox))
            except EOFError:
                self.ended = True

    def take_turn(self):
        self.turn = int.from_bytes(read_exactly(self.turns, 8), "little")
        self.write_held()

    def run_task(self, task):
        output = self.output(task[0] == self.turn)
        if output is None:  # sent up with the tally
            self.finish(task, self.dump(task[1], None, None))
            return
        self.current = task, output
        tally = self.dump(task[1], output.write, self.check)
        self.current = None
        self.held.append((task, output, tally))
        self.write_held()

    def check(self, size):
        """Takes the turns that have come meanwhile, when some output waits for one; looks
        once every LOOK bytes read."""
        self.unlooked += size
        if self.unlooked < LOOK:
            return
        self.unlooked = 0
        while (self.held or not self.current[1].released) and ready([self.turns], 0):
            self.take_turn()

    def write_held(self):
        """Writes the output whose turn has come: all of it, if the task is done, and passes
        the turn on; else what it has so far, the rest as it comes."""
        if self.held and self.held[0][0][0] == self.turn:
            task, output, tally = self.held.popleft()
            output.release()
            if self.notes and tally[2]:
                sys.stderr.write("".join(f"logicalline-dump: {message}\n"
                                         for _, message in tally[2]))
                sys.stderr.flush()
            following = task[4]
            if following is not None:
                write_token(self.passes[following], task[0] + 1)
            self.finish(task, tally)
        elif self.current and self.current[0][0] == self.turn:
            self.current[1].release()

    def finish(self, task, tally):
        """Notes a task's tally, and sends it up now if each is to be reported."""
        number, _, inputs, size, _ = task
        self.tallies.append((number, inputs, size, *tally))
        if self.report:
            self.answer(("done", self.tallies, False, None))
            self.tallies = []


def write_token(fd, number):
    os.write(fd, number.to_bytes(8, "little"))
