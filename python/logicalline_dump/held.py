"""A worker's output for one task, written by the worker itself straight to the output's file
descriptor once its turn has come, and held until then: in memory up to SPILL bytes, past that
in a file with no name (or one unlinked as it is made), which no ending of the process leaves
behind. So the output of a parallel run passes
through no other process, and is still written in the order of a serial run."""

import errno
import os
# The signal module's own functions: the enumerations that signal's import makes cost more than
# the few calls here.
import _signal as signal

from .output import attempt

# Bytes held in memory before the rest goes to a file; and written at a time once it is the
# task's turn, so that a write costs little per line but the output still flows on.
SPILL = 1 << 23
BATCH = 1 << 16
# Buffers per writev call, at most: the system's limit.
try:
    VECTOR = min(os.sysconf("SC_IOV_MAX"), 1024)
except (OSError, ValueError):
    VECTOR = 16  # the least that POSIX allows


def write_all(fd, parts):
    """Writes the bytes objects in parts, in order, however little each write takes."""
    start = 0
    while start < len(parts):
        written = os.writev(fd, parts[start:start + VECTOR])
        while start < len(parts) and written >= len(parts[start]):
            written -= len(parts[start])
            start += 1
        if written:  # a write cut short in the middle of a part
            parts[start] = parts[start][written:]


def copy_file(source, fd):
    """Writes the whole of the open file `source` to fd: in the kernel where it can, else read
    and written a megabyte at a time (sendfile takes no terminal on some kernels)."""
    offset, size = 0, os.fstat(source.fileno()).st_size
    try:
        while offset < size:
            offset += os.sendfile(fd, source.fileno(), offset, size - offset)
        return
    except OSError as error:
        if error.errno not in (errno.EINVAL, errno.ENOSYS, errno.EOPNOTSUPP) or offset:
            raise
    source.seek(0)
    while chunk := source.read(1 << 20):
        write_all(fd, [chunk])


class HeldOutput:
    """Text as the stream encodes it, gathered for the file descriptor fd: held until release(),
    which writes it; from then on written in batches of BATCH bytes as it comes, the batch still
    gathered at the end by a last release()."""

    def __init__(self, fd, encoding, errors, released=False):
        self.fd, self.encoding, self.errors = fd, encoding, errors
        self.released = released
        self.parts, self.size = [], 0
        self.spilled = None  # the file with no name that holds the start of the output

    def write(self, text):
        data = text.encode(self.encoding, self.errors)
        self.parts.append(data)
        self.size += len(data)
        if self.size >= (BATCH if self.released else SPILL):
            self.flush()

    def flush(self):
        if self.released:
            attempt(write_all, self.fd, self.parts)
        else:
            if self.spilled is None:
                self.spilled = spill_file()
            attempt(write_all, self.spilled.fileno(), self.parts)
        self.parts, self.size = [], 0

    def release(self):
        """Writes what is held to fd; what comes after goes there as it comes."""
        self.released = True
        if self.spilled is not None:
            spilled, self.spilled = self.spilled, None
            with spilled:
                attempt(copy_file, spilled, self.fd)
        self.flush()


def spill_file():
    """A file with no name in the temporary folder. The first one a process makes has tempfile
    look for a writable folder by making and removing a named file: a worker ended in between
    (SIGTERM) would leave that file behind, so its end waits until the file is made."""
    import tempfile  # seldom needed, and slow to import before the workers start

    held = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
    try:
        return attempt(tempfile.TemporaryFile)
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, held)
