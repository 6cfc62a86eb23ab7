"""The dealer of a parallel dump, a process of its own: it walks the inputs and deals them out as
tasks, runs of consecutive inputs, to the workers in turn (the first task to the first worker,
the next to the next), each task with the owner of the one after it, to whom its worker passes
the turn once the task's output is written. A task of stdin, which only the tool's own process
reads, is that process's. So no process hears of every task but this one, which only walks and
writes each task once: the workers pass the turns among themselves. Where no output is written
in turns (the summary, an output sent up), a task goes to the worker with the fewest waiting.

Dealt in turn, the workers took 1 to 4% less CPU time and 1 to 3% less wall time with text and
JSON output over the standard library than with each task dealt to the worker with the fewest
waiting, whose turns then came in no order; and the summary 2% more wall time.

A task is made only when a worker has room for it, so that what is found past the workers'
reach is split once the walk is done, into tasks smaller towards the end, so that the workers
finish together (parallel.task_bytes)."""

import os
import time

from . import workers
from .parallel import CHUNK, PARENT, STDIN, task_bytes, task_end
from .walk import walk
from .workers import WORKER_GONE, Outgoing, answer, fork, send, signal, wait_for

# The walk goes on STEP inputs at a time, between two looks at the workers' inboxes; while it
# goes on, a task waits for CHUNK bytes of inputs unless none was dealt for PATIENCE seconds, so
# that a slow walk still feeds the workers. The inboxes take PIPE bytes (where the system lets
# their size be set), about one task, and AHEAD more wait here for each worker: so what a
# worker takes next is made late, and a worker busy with a long task holds up neither the
# dealing nor the others, which take theirs meanwhile.
STEP = 64
PATIENCE = 0.02
PIPE = 4096
AHEAD = 2
UNKNOWN = object()  # the owner of the next task, before its input is found
# A block that glibc's malloc maps on its own (past its first threshold, 128 KB) and then frees
# raises its thresholds (mallopt(3), M_MMAP_THRESHOLD): blocks up to its size then come from the
# heap, whose top goes back to the system only once twice its size is free there. A worker's
# heap rises and falls by megabytes with each task whose output waits for its turn; given back
# at each fall, its pages were faulted in again at each rise, at about 2 us a page. Other
# allocators only map the block and free it.
HEAP = 8 << 20


class Dealer:
    def __init__(self, paths, inboxes, up, report, turns):
        self.found = walk(paths)
        self.inputs, self.sizes = [], []  # found
        self.next = 0  # the first of them not yet dealt
        self.left = 0  # the bytes of those not yet dealt
        self.walked = False
        self.inboxes = [Outgoing(fd) for fd in inboxes]
        self.up, self.report, self.turns = up, report, turns
        self.number = self.worker = 0  # the next task, and the next worker to look at first
        self.made = None  # a task made, (task, owner), sent once the next one's owner is known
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
            if self.walked and self.next < len(self.inputs):  # every worker has enough
                self.wait()
        if self.made:
            self.send(*self.made, None)
        answer(self.up, ("walked", self.number))
        while any(inbox.unsent for inbox in self.inboxes):
            self.wait()

    def walk_on(self):
        start = len(self.inputs)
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
        """Makes the next task, if a worker has room for it; returns whether it did. A task is
        sent with the owner of the one after it: at once if the input after it is found, else
        once the next task is made (a worker that waits for its first task would otherwise wait
        for the walk to find two tasks' worth of inputs)."""
        inputs, sizes, start = self.inputs, self.sizes, self.next
        if start == len(inputs):
            return False
        stdin = inputs[start] == STDIN
        owner = PARENT if stdin else self.owner()
        if owner is None:
            return False
        most = task_bytes(self.left, len(self.inboxes)) if self.walked else CHUNK
        stop, weight = task_end(inputs, sizes, start, most)
        if stop == len(inputs) and not self.walked and weight < most and (
                time.monotonic() - self.dealt_at < PATIENCE):
            return False  # it may take more of the walk
        if self.made:
            self.send(*self.made, owner)
        self.made = (self.number, inputs[start:stop], stop - start, weight), owner
        if not stdin:
            self.worker = (owner + 1) % len(self.inboxes)
        self.next, self.left = stop, self.left - weight
        self.number += 1
        self.dealt_at = time.monotonic()
        if stop > 4096 and stop * 2 > len(inputs):  # let go of the inputs dealt
            del inputs[:stop], sizes[:stop]
            self.next = 0
        following = self.following()
        if following is not UNKNOWN:  # sent now, not once the next task is made
            self.send(*self.made, following)
            self.made = None
        return True

    def following(self):
        """The owner of the task after the one just made, if it is known yet: the parent's for
        stdin, else in turns the next worker (with no turns, no owner is passed the turn); None
        if there is no next task."""
        if self.next < len(self.inputs):
            if self.inputs[self.next] == STDIN:
                return PARENT
            return self.worker if self.turns else None
        return None if self.walked else UNKNOWN

    def owner(self):
        """The worker to take the next task, if it has fewer than AHEAD waiting for it here:
        the next in turn, or with no turns the first from there with the fewest; None if none
        has room. A worker busy with a long task, or waiting for its turn, takes no more."""
        count = len(self.inboxes)
        if self.turns:
            return self.worker if len(self.inboxes[self.worker].unsent) < AHEAD else None
        waiting = [len(self.inboxes[worker % count].unsent)
                   for worker in range(self.worker, self.worker + count)]
        fewest = min(waiting)
        return None if fewest >= AHEAD else (self.worker + waiting.index(fewest)) % count

    def send(self, task, owner, following):
        number = task[0]
        if owner == PARENT:
            answer(self.up, ("stdin", number, following))
        else:
            self.inboxes[owner].send((*task, following))

    def wait(self):
        """Waits for an inbox to take more, and writes to it."""
        waiting = [inbox for inbox in self.inboxes if inbox.unsent]
        writable = wait_for([], [inbox.fd for inbox in waiting])[1]
        for inbox in waiting:
            if inbox.fd in writable:
                inbox.write()


def keep_heap():
    """Raises glibc's thresholds to HEAP, for the workers forked after it (see HEAP)."""
    block = bytes(HEAP)  # zeroed by the mapping: no page of it is touched
    del block


def shrink(fds):
    try:
        import fcntl

        for fd in fds:
            fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, PIPE)
    except (ImportError, AttributeError, OSError):  # not Linux: the system's own size
        pass


def deal(paths, inboxes, up, report, turns, lives, unused):
    """The dealer's life: imports the reading, forks the workers, each (life, the file
    descriptors it does not use, where its fault goes), so that they start with it, and closes
    the file descriptors that it does not use itself; then deals the inputs out to the workers'
    inboxes, in turn if `turns`, closes them, and waits for the workers. Ended (SIGTERM), or
    failing, it ends its workers first, and waits for them."""
    from . import task_runner  # noqa: F401  the workers' imports, made once for all

    keep_heap()
    pids = []

    def stop(signum, frame):
        end_all(pids)
        os._exit(1)

    signal.signal(signal.SIGTERM, stop)
    held = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
    try:  # each worker on record before it can be ended
        for life, fds, faults in lives:
            pids.append(fork(life, fds, faults, workers.LIFELINE))
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, held)
    for fd in unused:
        os.close(fd)
    try:
        Dealer(paths, inboxes, up, report, turns).run()
    except BrokenPipeError:  # a worker's inbox, or the tool's process, is gone
        end_all(pids)
        os._exit(WORKER_GONE)
    except Exception:  # told before the workers end, which the tool's process would see first
        import traceback

        send(up, (False, traceback.format_exc()))
        end_all(pids)
        os._exit(1)
    for fd in inboxes:  # so that each worker sees the end of its tasks
        os.close(fd)
    wait_for_all(pids)


def end_all(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    wait_for_all(pids)


def wait_for_all(pids):
    while pids:
        try:
            os.waitpid(pids[0], 0)
        except ChildProcessError:  # waited for already
            pass
        del pids[0]
