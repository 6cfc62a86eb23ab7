"""Threads of one interpreter share a parser and lines. Every call holds the interpreter lock,
which only the host's readline gives away in the middle of a read: eight threads reading,
updating and copying at once each get what they would get alone."""
import io
import random
import sys
import threading
import time

import logicalline
from test_update import PIECES, view

PARSER = logicalline.CreateLogicalLineParser()


def work(seed, shared, failures):
    rng = random.Random(seed)
    try:
        for _ in range(100):
            doc = rng.choices(PIECES, k=rng.randrange(1, 30))
            source = io.BytesIO(b"".join(doc))  # readline lets another thread run, mid-read
            lines = PARSER.GetLogicalLineList(lambda: time.sleep(0) or source.readline())
            assert view(lines) == view(PARSER.GetLogicalLineListFromBuffer(b"".join(doc)))
            at = rng.randrange(len(doc) + 1)
            doc[at:at] = rng.choices(PIECES, k=2)
            PARSER.UpdateLogicalLineList(lines, b"".join(doc), at, 0, 2)
            assert view(lines) == view(PARSER.GetLogicalLineListFromBuffer(b"".join(doc)))
            shared[rng.randrange(len(shared))].SetScopeName(seed)
            assert view([line.Copy() for line in shared]) == view(shared)
    except BaseException as failure:  # reported by the main thread
        failures.append(failure)


def test_eight_threads_read_update_and_copy_at_once():
    shared, failures, interval = PARSER.GetLogicalLineListFromBuffer(b"".join(PIECES * 3)), [], sys.getswitchinterval()
    threads = [threading.Thread(target=work, args=(seed, shared, failures)) for seed in range(8)]
    sys.setswitchinterval(1e-5)
    try:
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert not failures, failures[0]
