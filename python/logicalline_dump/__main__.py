"""The command logicalline-dump (python3 -m logicalline_dump), whose tool is logicalline_dump.cli.
Ctrl-C is taken over before the tool is imported: the imports take most of a short run's time,
and a Ctrl-C during them ends the command as one during the run does."""

import os
import sys

# The signal module's own functions, without the enumerations that its import makes: their
# import (enum's) costs about a millisecond, as much as a parallel run's own process spends after
# its start-up.
import _signal as signal

INTERRUPTED = "logicalline-dump: interrupted\n"


def leave_now(signum, frame):
    """Ctrl-C once the run is over: with nothing left to clean up, only the process ends."""
    os.write(2, INTERRUPTED.encode())
    os._exit(130)


def main(argv=None):
    """Runs the tool on argv, by default the command line, and returns its exit status; Ctrl-C at
    any moment makes it 130, with the one line "logicalline-dump: interrupted" on stderr. With
    argv given, as an in-process caller does, the caller's own Ctrl-C handler is restored."""
    previous = status = None
    try:
        def stop_once(signum, frame):
            """Ends the run once, and leaves the clean-up on the way out uninterrupted."""
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            raise KeyboardInterrupt

        previous = signal.signal(signal.SIGINT, stop_once)
        from .cli import run

        status = run(argv)
    except KeyboardInterrupt:  # Ctrl-C is ignored from here on
        sys.stderr.write(INTERRUPTED)
        status = 130
    finally:
        if previous is not None and argv is not None:
            signal.signal(signal.SIGINT, previous)
        elif previous is not None and status != 130:  # the program, on its way out
            signal.signal(signal.SIGINT, leave_now)
    return status


def program():
    """The command: runs the tool on the command line and ends the process with its exit status,
    its output flushed, with none of the interpreter's teardown, which would only free what the
    process is about to let go of: about a millisecond, and more once workers have been forked
    (what the teardown writes to is copied out of the pages shared with them)."""
    end(main())


def end(status):
    """Ends the process with the exit status, once stdout and stderr are flushed."""
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.flush()
        except (OSError, ValueError):  # told already, or closed: nothing more to say
            pass
    os._exit(0 if status is None else status if isinstance(status, int) else 1)


if __name__ == "__main__":
    program()
