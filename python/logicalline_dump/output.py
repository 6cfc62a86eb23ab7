"""The dump's standard output. Its failures are told apart from the inputs' own, which the same
OSError reports: a reader that has gone stays BrokenPipeError, to end the run quietly, and any
other failure to write (a full disk, say) becomes OutputError, to end it with one line."""

import os


class OutputError(Exception):
    """Writing the output failed; the message says why."""


class Output:
    def __init__(self, stream):
        self.stream = stream
        self.buffer = getattr(stream, "buffer", None)  # for bytes in the stream's own encoding

    def write(self, text):
        attempt(self.stream.write, text)

    def flush(self):
        attempt(self.stream.flush)

    def drop(self):
        """Points the stream's file at devnull, so that what it still holds goes nowhere: the
        flush at exit then neither fails nor waits for a reader that has stopped reading."""
        try:
            os.dup2(os.open(os.devnull, os.O_WRONLY), self.stream.fileno())
        except (OSError, ValueError):
            pass


def attempt(operation, *arguments):
    """Returns operation(*arguments), its failures to write told apart as the module says."""
    try:
        return operation(*arguments)
    except BrokenPipeError:
        raise
    except OSError as error:
        raise OutputError(f"cannot write the output: {error.strerror or error}") from None
