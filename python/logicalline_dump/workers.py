"""Processes forked from this one, and the messages they exchange down pipes, in marshal (numbers,
strings, and tuples, lists and dicts of them), each with its length before it. A process starts
with everything this one holds at the fork, and imports what it needs after it.

A process that writes to several others writes through Outgoing, which never waits on a full
pipe, and reads through Incoming, which takes whatever has come and hands back whole messages:
so two processes that each wait for the other to take a message can never both be waiting."""

import gc
import marshal
import os
import select

# The signal module's own functions, without the enumerations that its import makes (see
# __main__.py).
import _signal as signal

HEADER = 8  # bytes of the length of the marshal data that follows, little-endian
READ = 1 << 16  # bytes read from a pipe at a time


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


# In a forked process: the read end of a pipe that only the tool's own process holds open, which
# ends when that process does, however it ends.
LIFELINE = None


def wait_for(readers, writers=(), timeout=None):
    """Those of readers that can be read, and of writers written, without waiting, waiting up to
    timeout seconds (None: until one can). In a forked process the end of the tool's own process
    ends this one too, which would otherwise wait for good for a turn or a task."""
    if LIFELINE is not None:
        readers = [*readers, LIFELINE]
    readable, writable, _ = select.select(readers, writers, [], timeout)
    if LIFELINE is not None and LIFELINE in readable:
        os._exit(1)
    return readable, writable


def ready(fds, timeout=None):
    """Those of fds that can be read without waiting (a message, or the end of the pipe), waiting
    up to timeout seconds (None: until one can)."""
    return wait_for(fds, (), timeout)[0]


class interrupts_held:
    """Holds Ctrl-C (SIGINT) back for the block, so that what the block starts is on record
    before KeyboardInterrupt can leave it: a Ctrl-C meanwhile is raised as the block ends. A
    process forked inside starts with it held too, until it chooses what to do with it."""

    def __enter__(self):
        self.held = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})

    def __exit__(self, *exception):
        signal.pthread_sigmask(signal.SIG_SETMASK, self.held)


# The dealer's status when a worker's inbox broke: that worker ended, which is the fault to
# tell, whichever process's end the tool's own sees first.
WORKER_GONE = 2

class Outgoing:
    """Messages for one pipe, written as it takes them, never waiting for it."""

    def __init__(self, fd):
        self.fd = fd
        self.unsent = []  # framed messages, the first maybe partly written
        os.set_blocking(fd, False)

    def send(self, value):
        self.unsent.append(framed(value))
        if len(self.unsent) == 1:
            self.write()

    def write(self):
        """Writes what the pipe takes now; True if nothing is left."""
        unsent = self.unsent
        while unsent:
            try:
                written = os.write(self.fd, unsent[0])
            except BlockingIOError:
                return False
            if written < len(unsent[0]):
                unsent[0] = unsent[0][written:]
                return False
            del unsent[0]
        return True


class Incoming:
    """Messages from one pipe, read as they come. read() takes what has come, once select says
    so, and returns the whole messages in it, or None at the end of the pipe."""

    def __init__(self, fd):
        self.fd = fd
        self.received = b""  # the start of a message not yet whole

    def read(self):
        part = os.read(self.fd, READ)
        if not part:
            return None
        received, start, messages = self.received + part, 0, []
        while len(received) - start >= HEADER:
            end = start + HEADER + int.from_bytes(received[start:start + HEADER], "little")
            if end > len(received):
                if end - len(received) <= READ:
                    break
                # The rest of a big message, at once: its writer is writing it whole.
                received = received[start:] + read_exactly(self.fd, end - len(received))
                end, start = end - start, 0
            messages.append(marshal.loads(memoryview(received)[start + HEADER:end]))
            start = end
        self.received = received[start:]
        return messages


def fork(life, unused, faults, lifeline=None):
    """Forks a process that runs life() and ends, with the file descriptors in unused closed, so
    that each pipe ends when its last reader or writer does; returns its pid. A fault in the
    tool is sent down faults as the process's last message, (False, traceback), where every
    message sent with answer() is (True, value). Ctrl-C is for this process, which ends the
    others on its way out. lifeline: the LIFELINE of the forked process."""
    # What exists now is set aside from the collector, so that the child's collections do not
    # walk, and so copy, the pages that it shares with this process: for good in the child, and
    # in this process only until the fork.
    gc.freeze()
    try:
        pid = os.fork()
    except BaseException:
        gc.unfreeze()
        raise
    if pid:
        gc.unfreeze()
        return pid
    status = 1
    try:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_DFL)  # a forking process may hold its own
        signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM})
        for fd in unused:
            os.close(fd)
        global LIFELINE
        LIFELINE = lifeline
        try:
            life()
            status = 0
        except Exception:
            import traceback

            send(faults, (False, traceback.format_exc()))
    finally:
        os._exit(status)


def answer(fd, value):
    """Sends a value up from a forked process, as fork() says."""
    send(fd, (True, value))


def end_of(pid):
    """Waits for the process and says how it ended."""
    code = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
    return f"killed by signal {-code}" if code < 0 else f"status {code}"
