"""The dealer of a parallel dump, a process of its own: it walks the inputs and deals them out as
tasks, runs of consecutive inputs, to the workers in turn, the first task to the first worker,
the next to the next, each task with the owner of the one after it, to whom its worker passes
the turn once the task's output is written. A task of stdin, which only the tool's own process
reads, is that process's. So no process hears of every task but this one, which only walks and
writes each task once: the workers pass the turns among themselves.

A task is made only when its worker's inbox has room for it, so that what is found past the
workers' reach is split once the walk is done, into tasks smaller towards the end, so that the
workers finish together (parallel.task_bytes)."""

import select
import time

from .parallel import CHUNK, PARENT, STDIN, task_bytes, task_end
from .walk import walk
from .workers import Outgoing, answer

# The walk goes on STEP inputs at a time, between two looks at the workers' inboxes; while it
# goes on, a task waits for CHUNK bytes of inputs unless none was dealt for PATIENCE seconds, so
# that a slow walk still feeds the workers. The inboxes take PIPE bytes (where the system lets
# their size be set): about one task waits in each, so that what a worker takes next is made
# as late as it can be.
STEP = 64
PATIENCE = 0.02
PIPE = 4096


class Dealer:
    def __init__(self, paths, inboxes, up, report):
        self.found = walk(paths)
        self.inputs, self.sizes = [], []  # found
        self.next = 0  # the first of them not yet dealt
        self.left = 0  # the bytes of those not yet dealt
        self.walked = False
        self.inboxes = [Outgoing(fd) for fd in inboxes]
        self.up, self.report = up, report
        self.number = self.worker = 0  # the next task, and the worker whose turn is next
        self.dealt_at = time.monotonic()
        shrink(inboxes)

    def run(self):
        while not (self.walked and self.next == len(self.inputs)):
            if not self.walked:
                self.walk_on()
                for inbox in self.inboxes:  # the rest of a task, for a worker that waits for it
                    if inbox.unsent:
                        inbox.write()
            while self.deal():
                pass
            if self.walked and self.next < len(self.inputs):  # the next worker's inbox is full
                self.wait()
        answer(self.up, ("walked", self.number))
        while any(inbox.unsent for inbox in self.inboxes):
            self.wait()

    def walk_on(self):
        start, size = len(self.inputs), 0
        for path, size in self.found:
            self.inputs.append(path)
            self.sizes.append(size)
            if len(self.inputs) - start >= STEP:
                break
        else:
            self.walked = True
        weight = sum(self.sizes[start:])
        self.left += weight
        if self.report and len(self.inputs) > start:
            answer(self.up, ("found", len(self.inputs) - start, weight))

    def deal(self):
        """Makes and sends the next task, if its worker has room for it and the owner of the
        task after it is known; returns whether it did."""
        inputs, sizes, start = self.inputs, self.sizes, self.next
        if start == len(inputs):
            return False
        stdin = inputs[start] == STDIN
        if not stdin and self.inboxes[self.worker].unsent:
            return False
        most = task_bytes(self.left, len(self.inboxes)) if self.walked else CHUNK
        stop, weight = task_end(inputs, sizes, start, most)
        if stop == len(inputs) and not self.walked:
            # Who follows the task is not known yet: it waits for more of the walk, or, when it
            # is full or none was dealt for a while, leaves its last input to the next task.
            if stop == start + 1 or weight < most and (
                    time.monotonic() - self.dealt_at < PATIENCE):
                return False
            stop -= 1
            weight -= sizes[stop]
        owner = PARENT if stdin else self.worker
        if not stdin:
            self.worker = (self.worker + 1) % len(self.inboxes)
        following = None if stop == len(inputs) else (
            PARENT if inputs[stop] == STDIN else self.worker)
        if stdin:
            answer(self.up, ("stdin", self.number, following))
        else:
            self.inboxes[owner].send((self.number, inputs[start:stop], stop - start, weight,
                                      following))
        self.next, self.left = stop, self.left - weight
        self.number += 1
        self.dealt_at = time.monotonic()
        if stop > 4096 and stop * 2 > len(inputs):  # let go of the inputs dealt
            del inputs[:stop], sizes[:stop]
            self.next = 0
        return True

    def wait(self):
        """Waits for an inbox to take more, and writes to it."""
        waiting = [inbox for inbox in self.inboxes if inbox.unsent]
        writable = select.select([], [inbox.fd for inbox in waiting], [])[1]
        for inbox in waiting:
            if inbox.fd in writable:
                inbox.write()


def shrink(fds):
    try:
        import fcntl

        for fd in fds:
            fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, PIPE)
    except (ImportError, AttributeError, OSError):  # not Linux: the system's own size
        pass


def deal(paths, inboxes, up, report):
    """The dealer's life: deals the inputs out to the workers' inboxes and closes them."""
    Dealer(paths, inboxes, up, report).run()
