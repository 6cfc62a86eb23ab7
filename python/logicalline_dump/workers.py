"""Worker processes forked from this one, each taking messages down a pipe of its own and
answering up another, in marshal (numbers, strings, and tuples, lists and dicts of them). A
worker starts with everything this process holds at the fork, and imports what it needs after it.

This process never waits on a full pipe: what a worker has not yet taken waits here, and is
written as its pipe takes it, while the answers of every worker are read as they come. So a
worker that waits for this process to take an answer can never hold it up in turn, however big
the messages. A worker's side blocks: it reads when it wants a message, and writes each answer
whole."""

import gc
import marshal
import os
import select

# The signal module's own functions, without the enumerations that its import makes (see
# __main__.py).
import _signal as signal

HEADER = 8  # bytes of the length of the marshal data that follows, little-endian
READ = 1 << 16  # bytes read from an answer pipe at a time


def framed(value):
    data = marshal.dumps(value)
    return len(data).to_bytes(HEADER, "little") + data


def send(fd, value):
    """Writes a message whole, waiting for the pipe to take it."""
    data = memoryview(framed(value))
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
    """Returns the next value sent down fd, waiting for it; raises EOFError at its end."""
    size = int.from_bytes(read_exactly(fd, HEADER), "little")
    return marshal.loads(read_exactly(fd, size))


def waiting(fd):
    """Whether a message, or the end of the pipe, waits on fd: a check that does not block."""
    return bool(select.select([fd], [], [], 0)[0])


class interrupts_held:
    """Holds Ctrl-C (SIGINT) back for the block, so that what the block starts is on record
    before KeyboardInterrupt can leave it: a Ctrl-C meanwhile is raised as the block ends. A
    process forked inside starts with it held too, until it chooses what to do with it."""

    def __enter__(self):
        self.held = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})

    def __exit__(self, *exception):
        signal.pthread_sigmask(signal.SIG_SETMASK, self.held)


class Worker:
    def __init__(self, pid, inbox, outbox):
        self.pid = pid  # None once the process has been waited for
        self.inbox, self.outbox = inbox, outbox  # this process's ends of the two pipes
        self.pending = 0  # messages that want an answer, and have none yet
        self.unsent = []  # bytes not yet taken by the inbox, in order
        self.received = b""  # the start of an answer not yet whole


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
    """Processes forked one at a time by spawn(life), each running life(inbox, answer) from the
    fork on. close() ends them, waiting for them on the way."""

    def __init__(self):
        self.workers = []
        self.by_outbox = {}  # each worker by this process's end of its answer pipe

    def spawn(self, life):
        """Forks a worker and puts it on record before a Ctrl-C can interrupt this process."""
        # What exists now is set aside from the collector, so that a worker's collections do
        # not walk, and so copy, the pages that it shares with this process.
        gc.freeze()
        try:
            with interrupts_held():
                inbox_read, inbox_write = os.pipe()
                outbox_read, outbox_write = os.pipe()
                pid = os.fork()
                if pid == 0:
                    others = [fd for worker in self.workers
                              for fd in (worker.inbox, worker.outbox)]
                    run_worker(inbox_read, outbox_write, [inbox_write, outbox_read, *others],
                               life)
                worker = Worker(pid, inbox_write, outbox_read)
                self.workers.append(worker)
                self.by_outbox[outbox_read] = worker
                os.close(inbox_read)
                os.close(outbox_write)
                os.set_blocking(inbox_write, False)
        finally:
            gc.unfreeze()
        return worker

    def send(self, worker, message, answered=True):
        """Sends the message to the worker, now or as its inbox takes it; one that is to be
        answered counts as pending."""
        worker.unsent.append(framed(message))
        worker.pending += answered
        if len(worker.unsent) == 1:
            self.write(worker)

    def write(self, worker):
        """Writes what the worker's inbox takes now of what waits for it."""
        unsent = worker.unsent
        while unsent:
            try:
                written = os.write(worker.inbox, unsent[0])
            except BlockingIOError:
                return
            if written < len(unsent[0]):
                unsent[0] = unsent[0][written:]
                return
            del unsent[0]

    def answers(self):
        """Waits for answers from any worker, writing meanwhile what their inboxes take, and
        yields (worker, answer) for each that came; raises RuntimeError for a fault in a worker,
        or one that ended, which a worker does only once its inbox is closed."""
        writers = {worker.inbox: worker for worker in self.workers if worker.unsent}
        readable, writable, _ = select.select(self.by_outbox, writers, [])
        for fd in writable:
            self.write(writers[fd])
        for fd in readable:
            worker = self.by_outbox[fd]
            part = os.read(fd, READ)
            if not part:
                self.ended(worker)
            worker.received += part
            yield from self.whole_answers(worker)

    def whole_answers(self, worker):
        received, start = worker.received, 0
        while len(received) - start >= HEADER:
            end = start + HEADER + int.from_bytes(received[start:start + HEADER], "little")
            if end > len(received):
                if end - len(received) > READ:  # the rest of a big answer, at once
                    try:
                        rest = read_exactly(worker.outbox, end - len(received))
                    except EOFError:
                        self.ended(worker)
                    received = received[start:] + rest
                    end, start = end - start, 0
                else:
                    break
            done, answer = marshal.loads(memoryview(received)[start + HEADER:end])
            start = end
            if not done:
                raise RuntimeError(f"worker process {worker.pid} failed:\n{answer}")
            yield worker, answer
        worker.received = received[start:]

    def ended(self, worker):
        code = os.waitstatus_to_exitcode(os.waitpid(worker.pid, 0)[1])
        worker.pid = None
        how = f"killed by signal {-code}" if code < 0 else f"status {code}"
        raise RuntimeError(f"a worker process ended early ({how})")

    def close(self, stop):
        """Ends the workers: those that stop(worker) says are still at work at once, the others
        as their inbox closes; then waits for them."""
        for worker in self.workers:
            if worker.pid is not None and stop(worker):
                os.kill(worker.pid, signal.SIGTERM)
            os.close(worker.inbox)
            os.close(worker.outbox)
        for worker in self.workers:
            if worker.pid is not None:  # not waited for already
                os.waitpid(worker.pid, 0)
        self.workers, self.by_outbox = [], {}
