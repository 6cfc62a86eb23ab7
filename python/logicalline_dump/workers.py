"""Worker processes forked from this one, each taking messages down a pipe of its own and
answering up another: no imports or set-up beyond the fork, and a few bytes of marshal per
message (numbers, strings, and tuples, lists and dicts of them). A worker starts with everything
this process holds at the fork, so a message can be a few numbers that point into it."""

import contextlib
import gc
import marshal
import os
import select
import signal
import struct

HEADER = struct.Struct("<Q")  # the length of the marshal data that follows


def send(fd, value):
    data = marshal.dumps(value)
    data = memoryview(HEADER.pack(len(data)) + data)
    while data:
        data = data[os.write(fd, data):]


def read_exactly(fd, size):
    parts = []
    while size:
        part = os.read(fd, min(size, 1 << 20))
        if not part:
            raise EOFError
        parts.append(part)
        size -= len(part)
    return b"".join(parts)


def receive(fd):
    """Returns the next value sent down fd; raises EOFError at its end."""
    (size,) = HEADER.unpack(read_exactly(fd, HEADER.size))
    return marshal.loads(read_exactly(fd, size))


def waiting(fd):
    """Whether a message, or the end of the pipe, waits on fd: a check that does not block."""
    return bool(select.select([fd], [], [], 0)[0])


@contextlib.contextmanager
def interrupts_held():
    """Holds Ctrl-C (SIGINT) back for the block, so that what the block starts is on record
    before KeyboardInterrupt can leave it: a Ctrl-C meanwhile is raised as the block ends. A
    process forked inside starts with it held too, until it chooses what to do with it."""
    held = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, held)


class Worker:
    def __init__(self, pid, inbox, outbox):
        self.pid = pid  # None once the process has been waited for
        self.inbox, self.outbox = inbox, outbox  # this process's ends of the two pipes
        self.pending = 0  # messages that want an answer, and have none yet


def run_worker(inbox, outbox, unused, life):
    """The life of a forked worker, which never returns into its parent's code: life(inbox,
    answer) runs until the inbox closes, answer(value) sending a value up. A fault in the tool
    itself is told to the process that waits for it, as the last message."""
    status = 1
    try:
        # Ctrl-C is for the parent, which ends the workers on its way out.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        # Only its own pipe ends stay open, so that each pipe ends when its one reader or
        # writer does.
        for fd in unused:
            os.close(fd)
        try:
            life(inbox, lambda value: send(outbox, (True, value)))
            status = 0
        except Exception:
            import traceback
            send(outbox, (False, traceback.format_exc()))
    finally:
        os._exit(status)


class Workers:
    """`count` processes, each running life(inbox, answer) from the fork on. close() ends them,
    waiting for them on the way."""

    def __init__(self, count, life):
        self.workers = []
        # What exists now is set aside from the collector, so that a worker's collections do
        # not walk, and so copy, the pages that it shares with this process.
        gc.freeze()
        try:
            for _ in range(count):
                self.spawn(life)
        except BaseException:  # Ctrl-C or a failed fork: no worker is left running
            self.close()
            raise
        finally:
            gc.unfreeze()

    def spawn(self, life):
        """Forks a worker and puts it on record before a Ctrl-C can interrupt this process."""
        with interrupts_held():
            inbox_read, inbox_write = os.pipe()
            outbox_read, outbox_write = os.pipe()
            pid = os.fork()
            if pid == 0:
                others = [fd for worker in self.workers for fd in (worker.inbox, worker.outbox)]
                run_worker(inbox_read, outbox_write, [inbox_write, outbox_read, *others], life)
            self.workers.append(Worker(pid, inbox_write, outbox_read))
            os.close(inbox_read)
            os.close(outbox_write)

    def send(self, worker, message, answered=True):
        """Sends the message to the worker; one that is to be answered counts as pending."""
        send(worker.inbox, message)
        worker.pending += answered

    def answers(self):
        """Waits for answers from the workers with one pending, and yields (worker, answer) for
        each that came; raises RuntimeError for a fault in a worker, or one that ended before
        answering."""
        busy = {worker.outbox: worker for worker in self.workers if worker.pending}
        for fd in select.select(list(busy), [], [])[0]:
            worker = busy[fd]
            try:
                done, answer = receive(fd)
            except EOFError:
                code = os.waitstatus_to_exitcode(os.waitpid(worker.pid, 0)[1])
                worker.pid = worker.pending = None
                how = f"killed by signal {-code}" if code < 0 else f"status {code}"
                raise RuntimeError(f"a worker process ended early ({how})") from None
            if not done:
                raise RuntimeError(f"worker process {worker.pid} failed:\n{answer}")
            worker.pending -= 1
            yield worker, answer

    def close(self):
        """Ends the workers: those with no answer pending as their pipe closes, the others at
        once; then waits for them."""
        for worker in self.workers:
            if worker.pending:
                os.kill(worker.pid, signal.SIGTERM)
            os.close(worker.inbox)
            os.close(worker.outbox)
        for worker in self.workers:
            if worker.pid is not None:  # not waited for already
                os.waitpid(worker.pid, 0)
        self.workers = []
