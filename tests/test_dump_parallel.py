"""--jobs: the workers write the output themselves, each task in its turn, and the result is byte
for byte what one process writes, to a file, a pipe or a terminal."""

import errno
import os
import pty
import subprocess
import sys
import tempfile

import pytest

from logicalline_dump import held

from test_dump import CLOSED, FOUND, SPANNING

# The tool with tasks of a few files, output held a few kilobytes at most before it goes to a
# file, written a hundred bytes at a time, and turns looked for after every window: every path
# of the parallel run, on a small tree.
SMALL_TASKS = ("import sys\n"
               "from logicalline_dump import held, parallel, task_runner\n"
               "held.SPILL, held.BATCH, task_runner.LOOK = 3000, 100, 1\n"
               "parallel.CHUNK, parallel.SMALLEST = 6000, 1000\n"
               "from logicalline_dump.__main__ import main\n"
               "sys.exit(main())\n")


@pytest.fixture
def varied_tree(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    os.mkdir("tree")
    for number in range(14):  # sizes that make the workers finish out of order
        (tmp_path / "tree" / f"f{number:02}.py").write_bytes(CLOSED * (number % 5) * 15)
    (tmp_path / "tree" / "nul.py").write_bytes(b"x = 1\ny\x00\n")
    (tmp_path / "tree" / "big.py").write_bytes(CLOSED * 400)  # a task of its own
    with open(os.path.join(b"tree", b"caf\xe9.py"), "wb") as handle:
        handle.write(b"x = 1\n")
    os.mkdir("empty")
    return ["tree/f03.py", "empty", "tree", "-", "missing.py", "tree/f01.py"]


def run_tool(inputs, flags, stdout):
    """Runs the tool on inputs, with SPANNING on stdin; returns its status and stderr."""
    done = subprocess.run([sys.executable, "-c", SMALL_TASKS, *flags, *inputs], input=SPANNING,
                          stdout=stdout, stderr=subprocess.PIPE, env=FOUND)
    return done.returncode, done.stderr


def to_file(inputs, flags):
    with tempfile.TemporaryFile() as out:
        status, err = run_tool(inputs, flags, out)
        out.seek(0)
        return status, out.read(), err


def to_pipe(inputs, flags):
    done = subprocess.run([sys.executable, "-c", SMALL_TASKS, *flags, *inputs], input=SPANNING,
                          capture_output=True, env=FOUND)
    return done.returncode, done.stdout, done.stderr


def to_terminal(inputs, flags):
    """The output as read from a terminal's other side: its newlines are turned into CR LF."""
    main, side = pty.openpty()
    tool = subprocess.Popen([sys.executable, "-c", SMALL_TASKS, *flags, *inputs],
                            stdin=subprocess.PIPE, stdout=side, stderr=subprocess.PIPE, env=FOUND)
    os.close(side)
    tool.stdin.write(SPANNING)
    tool.stdin.close()
    parts = []
    while True:
        try:
            part = os.read(main, 1 << 16)
        except OSError as error:  # EIO once every writer has closed it
            assert error.errno == errno.EIO
            break
        if not part:
            break
        parts.append(part)
    os.close(main)
    err = tool.stderr.read()
    return tool.wait(), b"".join(parts), err


@pytest.mark.parametrize("sink", [to_file, to_pipe, to_terminal])
@pytest.mark.parametrize("style", [[], ["--json"], ["--summary"], ["--summary", "--json"]])
def test_jobs_write_byte_for_byte_what_one_job_writes(varied_tree, sink, style):
    def dump_with(jobs):
        status, out, err = sink(varied_tree, [*style, "--jobs", jobs])
        if "--summary" in style:  # it ends with the time taken
            out = out.rsplit(b" MB in ", 1)[0].rsplit(b'"seconds"', 1)[0]
        return status, out, err

    serial = dump_with("1")
    assert serial[0] == 1 and len(serial[1]) > 80 and b"missing.py" in serial[2]
    assert dump_with("2") == serial
    assert dump_with("3") == serial


@pytest.mark.parametrize("spill, batch", [(1 << 20, 1 << 16), (10, 7), (1, 1)])
@pytest.mark.parametrize("released_after", [0, 3, 5, 9])
def test_held_output_comes_out_in_order(monkeypatch, tmp_path, spill, batch, released_after):
    monkeypatch.setattr(held, "SPILL", spill)
    monkeypatch.setattr(held, "BATCH", batch)
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    pieces = [f"piece {number}: {'é' * number}\n" for number in range(9)]
    with open(tmp_path / "out", "wb") as out:
        output = held.HeldOutput(out.fileno(), "utf-8", "strict")
        for number, piece in enumerate(pieces):
            if number == released_after:
                output.release()
            output.write(piece)
        output.release()
        assert os.listdir(tmp_path) == ["out"]  # a spilled part leaves no file behind
    assert (tmp_path / "out").read_text("utf-8") == "".join(pieces)


@pytest.mark.parametrize("most", [1, 2, 5, 1 << 20])
def test_short_writes_lose_nothing(monkeypatch, most):
    writev = os.writev
    monkeypatch.setattr(os, "writev", lambda fd, parts: writev(fd, [b"".join(parts)[:most]]))
    read, write = os.pipe()
    parts = [b"abc", b"", b"defgh", b"i" * 100]
    held.write_all(write, list(parts))
    os.close(write)
    with open(read, "rb") as pipe:
        assert pipe.read() == b"".join(parts)


@pytest.mark.parametrize("refusal", [errno.EINVAL, errno.ENOSYS, None])
def test_a_spilled_part_is_copied_where_the_kernel_will_not(monkeypatch, tmp_path, refusal):
    def sendfile(*arguments):
        raise OSError(refusal, os.strerror(refusal))

    if refusal:
        monkeypatch.setattr(os, "sendfile", sendfile)
    data = os.urandom(3 << 20)
    with tempfile.TemporaryFile(dir=tmp_path) as source, open(tmp_path / "out", "wb") as out:
        source.write(data)
        source.flush()
        held.copy_file(source, out.fileno())
    assert (tmp_path / "out").read_bytes() == data
