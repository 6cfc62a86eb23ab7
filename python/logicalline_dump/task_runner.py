"""A worker's side of a parallel dump: it runs the tasks it is sent, in order, and writes each
one's output itself once told that the task's turn has come; the first worker walks the inputs
before, sending them up as it finds them. Imported by the workers only, after the fork, with the
reading and the formatting. See parallel.py for the parent's side."""

import collections
import time

from .output import OutputError
from .workers import receive, waiting


# Bytes of source read between two looks for a turn, while output waits for one: a look is a
# system call, and a turn that comes waits for at most a fraction of a millisecond of reading.
LOOK = 1 << 16
# The inputs found are sent up in batches: the first of FIRST bytes of source, so that the
# reading starts early; each next one twice as big, up to LAST, so that a big walk costs few
# messages; of BATCH_FILES inputs at most, and sent after BATCH_SECONDS whatever their size, so
# that a slow walk still feeds the workers.
FIRST, LAST = 1 << 16, 1 << 21
BATCH_FILES = 1024
BATCH_SECONDS = 0.02


def batches(found):
    """The (inputs, sizes) of walk.walk's output, in batches as described above."""
    most, inputs, sizes, weight = FIRST, [], [], 0
    since = time.monotonic()
    for path, size in found:
        inputs.append(path)
        sizes.append(size)
        weight += size
        if weight >= most or len(inputs) >= BATCH_FILES or (
                time.monotonic() - since >= BATCH_SECONDS):
            yield inputs, sizes
            most, inputs, sizes, weight = min(2 * most, LAST), [], [], 0
            since = time.monotonic()
    if inputs:
        yield inputs, sizes


def walk_then_work(paths, inbox, answer, settings, style, target):
    """The first worker's life: walks the inputs, sending them up as it finds them, says when it
    is done, and then works as the others do."""
    from .walk import walk

    for inputs, sizes in batches(walk(paths)):
        answer(("found", inputs, sizes))
    answer(("walked",))
    work(inbox, answer, settings, style, target)


def work(inbox, answer, settings, style, target):
    """A worker's life: dumps the tasks sent down the inbox until it closes, writing their
    output to target (file descriptor, encoding, errors) in turn, or with no target sending it
    up with each task's tally."""
    from .dump import dump_inputs, make_parser
    from .formats import type_names
    from .held import HeldOutput

    parser = make_parser(settings)

    def dump(inputs, emit, moved):
        """Dumps a task, into emit; with no emit, returns its output with its tally."""
        if emit is not None:
            return dump_inputs(parser, style, inputs, emit, moved)
        if style == "summary":
            counts = collections.Counter()
            tally = dump_inputs(parser, style, inputs, counts.update, nothing)
            return (*tally, dict(type_names(counts)))
        parts = []
        return (*dump_inputs(parser, style, inputs, parts.append, nothing), "".join(parts))

    def output(released):
        return None if target is None else HeldOutput(*target, released=released)

    TaskRunner(inbox, answer, dump, output).run()


def nothing(size):
    pass


class TaskRunner:
    """A worker's life: dumps the tasks it is sent in the order sent, each into a HeldOutput,
    and writes each task's output when told that its turn has come (or from the start, if it
    had come already); then answers with the task's tally. Between files it looks for turns
    that have come, so that a task's output is written while the next task is under way.

    Without a file descriptor to write to, output(number) returns None: each task's output is
    sent with its tally instead (the counts of the summary, or the text), as soon as it is
    done."""

    def __init__(self, inbox, answer, dump, output):
        self.inbox, self.answer, self.dump, self.output = inbox, answer, dump, output
        self.queue = collections.deque()  # (number, inputs) of tasks not started
        self.held = collections.deque()  # (number, output, tally) done, not yet written
        self.current = None  # (number, output) of the task under way
        self.turn = None  # the task whose turn has come, until its output is all written
        self.unlooked = 0  # bytes read since the last look for a turn

    def run(self):
        try:
            while self.queue or self.take():
                if not self.queue:  # a turn came
                    continue
                number, inputs = self.queue.popleft()
                output = self.output(number == self.turn)
                if output is None:  # sent up with the tally
                    self.answer(("done", number, *self.dump(inputs, None, None)))
                    continue
                self.current = number, output
                tally = self.dump(inputs, output.write, self.check)
                self.current = None
                self.held.append((number, output, tally))
                self.write_held()
        except BrokenPipeError:
            self.answer(("gone",))
        except OutputError as error:
            self.answer(("unwritten", str(error)))

    def take(self):
        """Takes the next message, waiting for it; False at the end of the inbox."""
        try:
            kind, number, *task = receive(self.inbox)
        except EOFError:
            return False
        if kind == "task":
            inputs, turn = task
            self.queue.append((number, inputs))
            if turn:
                self.turn = number
        else:
            self.turn = number
            self.write_held()
        return True

    def check(self, size):
        """Takes the turns that have come meanwhile, when some output waits for one; looks
        once every LOOK bytes read."""
        self.unlooked += size
        if self.unlooked < LOOK:
            return
        self.unlooked = 0
        waits = self.held or (self.current and not self.current[1].released)
        while waits and waiting(self.inbox) and self.take():
            waits = self.held or (self.current and not self.current[1].released)

    def write_held(self):
        """Writes the output whose turn has come: all of it, if the task is done; else what
        it has so far, the rest as it comes."""
        if self.turn is None:
            return
        if self.held and self.held[0][0] == self.turn:
            number, output, tally = self.held.popleft()
            output.release()
            self.turn = None
            self.answer(("done", number, *tally))
        elif self.current and self.current[0] == self.turn:
            self.current[1].release()
