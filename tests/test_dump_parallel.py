"""--jobs: the workers write the output themselves, each task in its turn, and the result is byte
for byte what one process writes, to a file, a pipe or a terminal."""

import errno
import os
import pty
import signal
import subprocess
import sys
import tempfile
import time

import pytest

from logicalline_dump import held
from logicalline_dump.parallel import FILES

from test_dump import CLOSED, FOUND, SPANNING, descendants

# The tool with tasks of a few files, output held a few kilobytes at most before it goes to a
# file, written a hundred bytes at a time, turns looked for after every window, and the walk
# going on two inputs at a time between two looks at the workers: every path of the parallel
# run, on a small tree. Code before it can change the tool further.
SMALL = ("import sys\n"
         "from logicalline_dump import dealing, held, parallel, task_runner\n"
         "held.SPILL, held.BATCH, task_runner.LOOK, dealing.STEP = 3000, 100, 1, 2\n"
         "parallel.CHUNK, parallel.SMALLEST = 6000, 1000\n")
# Directories whose name holds "locked" cannot be listed.
LOCKED = ("import os\n"
          "listed = os.scandir\n"
          "def scandir(path='.'):\n"
          "    if 'locked' in os.fsdecode(path):\n"
          "        raise PermissionError(13, 'Permission denied', path)\n"
          "    return listed(path)\n"
          "os.scandir = scandir\n")
SMALL_TASKS = SMALL + LOCKED + "from logicalline_dump.__main__ import main\nsys.exit(main())\n"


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
    for directory in ("tree/locked", "tree/m/locked", "locked"):  # none of them can be listed
        os.makedirs(directory)
        (tmp_path / directory / "x.py").write_bytes(CLOSED * 40)
    (tmp_path / "tree" / "m" / "z.py").write_bytes(CLOSED * 40)
    os.mkdir("empty")
    return ["tree/f03.py", "empty", "tree", "-", "missing.py", "locked", "tree/f01.py"]


def run_tool(inputs, flags, stdout):
    """Runs the tool on inputs, with SPANNING on stdin; returns its status, stdout and stderr."""
    done = subprocess.run([sys.executable, "-c", SMALL_TASKS, *flags, *inputs], input=SPANNING,
                          stdout=stdout, stderr=subprocess.PIPE, env=FOUND)
    return done.returncode, done.stdout, done.stderr


def to_file(inputs, flags):
    with tempfile.TemporaryFile() as out:
        status, _, err = run_tool(inputs, flags, out)
        out.seek(0)
        return status, out.read(), err


def to_pipe(inputs, flags):
    return run_tool(inputs, flags, subprocess.PIPE)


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
    assert serial[0] == 1 and len(serial[1]) > 80
    assert serial[2].decode().splitlines() == [  # each failure in its place in the walk
        "logicalline-dump: no .py files in empty",
        "logicalline-dump: tree/nul.py: Binary data encountered at lineno 2 while tokenizing",
        "logicalline-dump: cannot read tree/locked: Permission denied",
        "logicalline-dump: cannot read tree/m/locked: Permission denied",
        "logicalline-dump: cannot read missing.py: No such file or directory",
        "logicalline-dump: cannot read locked: Permission denied"]
    assert dump_with("2") == serial
    assert dump_with("3") == serial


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


@pytest.mark.parametrize("style", [[], ["--summary"]])
def test_many_tiny_files_are_shared_out(tmp_path, monkeypatch, style):
    # More inputs than a task takes, with names long enough that a task does not fit in a
    # worker's inbox at once; empty files, of no bytes, among them. A line type in every file
    # that is not empty, which a worker sees in each of its tasks; and three as often as each
    # other, each in the files of one of the first three tasks only: the summary ranks them by
    # where a serial run first sees them, and the worker that runs the first and the third never
    # sees the second.
    monkeypatch.chdir(tmp_path)
    directory = tmp_path / ("d" * 120)
    directory.mkdir()
    files = 3 * FILES
    for number in range(files):
        task, place = divmod(number, FILES)
        kind = [b"import a\n", b"x = 1\n", b"pass\n"][task] if 100 <= place < 400 else b""
        (directory / f"{number:05}_{'n' * 60}.py").write_bytes(
            b"" if number % 4 == 3 else b"assert a\n" + kind)

    def dump_with(jobs):
        done = subprocess.run([sys.executable, "-m", "logicalline_dump", *style, "-j", jobs,
                               directory.name], capture_output=True, env=FOUND)
        return done.returncode, done.stdout.rsplit(b" MB in ", 1)[0], done.stderr

    serial = dump_with("1")
    assert serial[0] == 0 and (f"{files} files, ".encode() in serial[1] if style else
                               serial[1].count(b"\n== ") + 1 == files)
    if style:
        assert [line.split() for line in serial[1].splitlines()[:4]] == [
            [b"kAssert", b"1152"], [b"kImport", b"225"], [b"kAssignment", b"225"],
            [b"kPass", b"225"]]
    assert dump_with("2") == serial
    assert dump_with("5") == serial


def test_a_parent_killed_outright_leaves_no_worker(tmp_path):
    if not os.path.exists(f"/proc/{os.getpid()}/task/{os.getpid()}/children"):
        pytest.skip("/proc does not tell a process's children here")
    (tmp_path / "x.py").write_bytes(CLOSED * 3000)
    # Stdin stays open: the workers wait for the turn that the tool's own process would pass on
    # after reading it, and are ended only by its end.
    tool = subprocess.Popen([sys.executable, "-m", "logicalline_dump", "-j", "2", "-",
                             str(tmp_path)], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=FOUND, start_new_session=True)
    deadline = time.monotonic() + 20
    while len(descendants(tool.pid)) < 3 and time.monotonic() < deadline:
        time.sleep(0.01)
    workers = descendants(tool.pid)
    assert len(workers) == 3  # the dealer and its two workers
    tool.kill()
    tool.wait()
    tool.stdin.close()
    while any(alive(pid) for pid in workers) and time.monotonic() < deadline:
        time.sleep(0.01)
    left = [pid for pid in workers if alive(pid)]
    for pid in left:  # not to outlive the test
        os.kill(pid, 9)
    assert left == []


def alive(pid):
    """Whether the process runs still (a zombie, waited for by nobody yet, has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def test_a_worker_ended_while_it_makes_its_spill_file_ends_after(monkeypatch, tmp_path):
    """tempfile's first file makes and removes a named one: SIGTERM waits until that is done."""
    def made_while_ended():
        os.kill(os.getpid(), signal.SIGTERM)  # the end comes now, while the file is made
        (tmp_path / "made").write_bytes(b"")
        return tempfile.TemporaryFile()

    pid = os.fork()
    if pid == 0:
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        monkeypatch.setattr(tempfile, "TemporaryFile", made_while_ended)
        held.spill_file()
        os._exit(0)  # not reached: the end held back comes once the file is made
    assert os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) == -signal.SIGTERM
    assert (tmp_path / "made").exists()


def test_a_forked_process_keeps_what_it_inherits_out_of_its_collections():
    """Its collections would touch, and so copy, every page shared with the forking process."""
    import gc

    from logicalline_dump import workers

    read, write = os.pipe()
    pid = workers.fork(lambda: workers.answer(write, gc.get_freeze_count()), [read], write)
    os.close(write)
    assert gc.get_freeze_count() == 0  # this process collects all it holds again
    done, frozen = workers.receive(read)
    assert done and frozen > 0
    assert workers.end_of(pid) == "status 0"
    os.close(read)
