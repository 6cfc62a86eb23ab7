import collections
import contextlib
import io
import itertools
import json
import os
import pathlib
import re
import signal
import socket
import subprocess
import sys
import time

import pytest

import logicalline
from logicalline_dump import (dealing, formats, progress, reading, source_to_utf8,
                              task_runner, walk)
from logicalline_dump.__main__ import main
from logicalline_dump import cli
from logicalline_dump.cli import PARSER_OPTIONS

SOURCE = b"class C:\n\tdef f(self, a,\n\t\treturn '\xff'  # note\n"
# Lines that run over brackets, backslashes, strings and blank lines, and a last one left open.
SPANNING = (b"x = (1,\n\n 2)\n# c\ns = '''a\n\nb'''\ny = 1 + \\\n  2\r\n\n\n"
            b"def f(a,\n      b):\n    return {\n  1: 2}\nz = [3,")
CLOSED = SPANNING + b"]\n"


@pytest.fixture
def tree(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "ok.py").write_bytes(b"x = 1  # note\n")
    (tmp_path / "nul.py").write_bytes(b"x = 1\ny\x00\n")
    (tmp_path / "bad.py").write_bytes(SOURCE)
    (tmp_path / "empty").mkdir()  # or holding no .py file
    os.mkfifo("fifo.py")  # neither file nor directory, which reading would wait on
    with socket.socket(socket.AF_UNIX) as sock:
        sock.bind("sock")  # nor this


# The module and the tool as this process found them, for a child that runs elsewhere.
FOUND = {**os.environ, "PYTHONPATH": os.pathsep.join([
    os.path.dirname(logicalline.__file__),
    os.path.dirname(os.path.dirname(main.__code__.co_filename))])}


def run(capsys, *argv):
    return (main(list(argv)), *capsys.readouterr())


def strict_records(out):
    """The JSON records of out, each of which a strict parser accepts: valid UTF-8 text, so no
    lone surrogate, even escaped."""
    records = [json.loads(row) for row in out.splitlines()]
    for record in records:
        json.dumps(record, ensure_ascii=False).encode("utf-8")
    return records


@pytest.mark.parametrize("argv, status, complaint", [
    (["ok.py", "bad.py"], 0, ""),
    (["--options", "remove_comments=maybe", "ok.py"], 2, "not 'maybe'"),
    (["--options", "strip=1"], 2, ", ".join(PARSER_OPTIONS)),  # answered with the valid names
    (["--jobs", "-1"], 2, "--jobs takes 0 or more"),
])
def test_exit_status(tree, capsys, argv, status, complaint):
    status_seen, _, err = run(capsys, *argv)
    assert status_seen == status and complaint in err and bool(err) == bool(complaint)


@pytest.mark.parametrize("style, head, tail", [
    ([], "== ok.py\n    1 +1   indent 0   -                  kAssignment\n",
     "'x'@1:0  '='@1:2  '1'@1:4\n"),
    (["--json"], '{"path": "missing.py", "logical_lines": 0, "error": ',
     '"tokens": [["x", 1, 0], ["=", 1, 2], ["1", 1, 4]]}\n{"path": "ok.py", "logical_lines": 1}\n'),
    (["--summary"], "kAssignment                  1\n", "; 5 failed\n"),
])
def test_failures_are_reported_in_order_and_the_rest_still_dumped(tree, capsys, style, head,
                                                                  tail):
    status, out, err = run(capsys, *style, "missing.py", "nul.py", "sock", "fifo.py",
                           "/dev/null", "ok.py")
    assert status == 1 and out.startswith(head) and out.endswith(tail)
    assert err.splitlines() == [  # line numbers count from 1 here too
        "logicalline-dump: cannot read missing.py: No such file or directory",
        "logicalline-dump: nul.py: Binary data encountered at lineno 2 while tokenizing",
        "logicalline-dump: cannot read sock: not a regular file",
        "logicalline-dump: cannot read fifo.py: not a regular file",
        "logicalline-dump: cannot read /dev/null: not a regular file"]


# Command lines that the tool reads without argparse (True), and others, that argparse reads:
# help, usage errors, abbreviations, short options run together, paths on both sides of an
# option (which argparse refuses).
@pytest.mark.parametrize("plain, argv", [
    (True, []), (True, ["a.py"]), (True, ["-", "a", ""]), (True, ["--json", "a", "b"]),
    (True, ["-j2", "a"]), (True, ["--jobs", "3", "x", "--jobs=0"]),
    (True, ["--options", "copy_strings=0", "--options=remove_comments=off,Include_Line_Text=no"]),
    (True, ["--python", "3.12", "--python=3.14", "--quiet", "--json", "--summary"]),
    (False, ["a", "--json", "b"]), (False, ["--sum", "a"]), (False, ["-qj2"]),
    (False, ["--jobs", "-1"]), (False, ["-j"]), (False, ["--options", "copy_strings=maybe"]),
    (False, ["--python", "2.7"]), (False, ["--", "-x"]), (False, ["--json=1"]), (False, ["--help"]),
])
def test_plain_command_lines_read_as_argparse_reads_them(plain, argv):
    try:
        with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
            parsed = vars(cli.argument_parser().parse_args(argv))
    except SystemExit:
        parsed = None
    read = cli.plain_options(argv)
    assert (read is not None) == plain
    assert read is None or vars(read) == parsed


@pytest.mark.parametrize("data", [
    "# -*- coding: latin-1 -*-\ns = 'café'\n".encode("latin-1"),
    "#!/usr/bin/env python\n# vim: set fileencoding=cp1252 :\ns = 'café'\n".encode("cp1252"),
    b"\xef\xbb\xbfs = 'caf\xc3\xa9'\n",  # UTF-8 with a byte-order mark
])
def test_text_is_decoded_as_the_interpreter_would(tmp_path, capsys, data):
    (tmp_path / "x.py").write_bytes(data)
    _, out, _ = run(capsys, "--json", str(tmp_path / "x.py"))
    assert json.loads(out.splitlines()[0])["tokens"][2] == ["'café'", data.count(b"\n"), 4]


LATE_NUL = b"x = 1\n" * 20000 + b"y\x00\n"  # the second window fails


@pytest.mark.parametrize("name, data, lines, error", [
    (b"empty.py", b"", 0, None),
    (b"caf\xe9.py", b"x = 1\n", 1, None),  # a name that is not UTF-8
    (b"nul.py", b"x = 1\ny\x00\n", 0, "Binary data encountered at lineno 2 while tokenizing"),
    (b"late.py", LATE_NUL, 20000, "Binary data encountered at lineno 20001 while tokenizing"),
    (b"typo.py", b"# -*- coding: uft-8 -*-\nx = 1\n", 0, "unknown encoding: uft-8"),
    (b"bom.py", b"\xef\xbb\xbf# coding: latin-1\nx = 1\n", 0,
     "encoding problem: latin-1 with BOM"),
    (b"hex.py", b"#!/bin/python\n# coding: hex\n", 0,
     "'hex' is not a text encoding; use codecs.decode() to handle arbitrary codecs"),
])
def test_every_file_closes_with_a_record(tmp_path, capsys, name, data, lines, error):
    path = os.path.join(os.fsencode(tmp_path), name)
    with open(path, "wb") as handle:
        handle.write(data)
    for jobs in ("1", "2"):
        status, out, err = run(capsys, "--json", "--jobs", jobs, os.fsdecode(path))
        *records, closing = strict_records(out)
        assert bytes.fromhex(closing.get("path_hex", "")) == (path if b"\xe9" in name else b"")
        assert closing["path"].endswith(name.decode("utf-8", "backslashreplace"))
        assert all(record["path"] == closing["path"] for record in records)
        assert closing["logical_lines"] == len(records) == lines
        assert closing.get("error") == (error and f"{closing['path']}: {error}")
        assert status == bool(error) and (error or "") in err
    if not error:  # the text names the file as the JSON does
        assert run(capsys, os.fsdecode(path))[1].startswith(f"== {closing['path']}\n")


# Quotes, escapes, text past ASCII (printable or not, past U+FFFF, bad bytes), names, flags,
# a line left open and lines of more tokens than a piece.
VARIED = (CLOSED + SOURCE + "\n\u00e9 = ['\"', \"'\", '\\'', '\\\\', '\t\x1b\x7f\x0c\\x08',"
          " '\u00a0\u2028\U0001F600\u0301', 'caf\u00e9', '\u00e9\"']\nclass \u00c9t\u00e9:\n"
          " def g(): pass # \\\n".encode() + b"z = [" + b"-1, " * 1500 + b"]\nif x:\n\t y(1,\n")


@pytest.mark.parametrize("piece", [1, 3, 1024])
@pytest.mark.parametrize("options", [{}] + [{name: False} for name in PARSER_OPTIONS])
def test_the_module_writes_what_the_python_formatting_writes(monkeypatch, piece, options):
    monkeypatch.setattr(formats, "PIECE", piece)
    parser = logicalline.CreateLogicalLineParser(**options)
    for data in (VARIED, pathlib.Path(formats.__file__).with_name("sample.py").read_bytes()):
        for style, fields in (("text", None), ("json", formats.json_fields({"path": "\u00e9"}))):
            def read():
                return parser.GetLogicalLineListFromBuffer(source_to_utf8(data), 7)
            native, python = [], []
            formats.write_window(style, native.append, fields, read())
            formats.write_window_in_python(style, python.append, fields, read())
            assert "".join(native) == "".join(python)


def test_the_module_counts_line_types_as_the_lines_give_them():
    parser = logicalline.CreateLogicalLineParser()
    for data in (VARIED, b"", pathlib.Path(formats.__file__).with_name("sample.py").read_bytes()):
        lines = parser.GetLogicalLineListFromBuffer(source_to_utf8(data))
        assert logicalline._CountLineTypes(lines) == collections.Counter(x.fType for x in lines)
    for bad in ((lines[0],), [lines[0], None], None):
        pytest.raises(TypeError, logicalline._CountLineTypes, bad)


@pytest.mark.parametrize("window", [1, 2, 3, 5, 100])
def test_windows_give_what_one_read_gives(window):
    # A U+FEFF that opens the file is skipped, and one that opens a window is a token.
    marked = b"\xef\xbb\xbf" + b"a = 1\n\xef\xbb\xbfb = 2\n" * 3
    # Windows start at the lines the module counts: a lone CR ends one, CR LF ends one.
    mixed = SPANNING.replace(b"\n", b"\r", 3).replace(b"\n", b"\r\n", 2)
    for skip, source in [(True, SPANNING), (False, SPANNING), (True, marked), (True, mixed)]:
        parser = logicalline.CreateLogicalLineParser(skip_whitespace_lines=skip)
        whole = parser.GetLogicalLineListFromBuffer(source, 1)
        read = [line for lines, _ in reading.windows(parser, source, window) for line in lines]
        assert [(x.fFirstLine, x.fLineCount, x.fType, x.fTokens, x.fIncomplete) for x in read] == [
            (x.fFirstLine, x.fLineCount, x.fType, x.fTokens, x.fIncomplete) for x in whole]


def os_walk_inputs(paths):
    """What walk.walk yields, found with os.walk from the top down and a stat of each file."""
    for path in paths:
        if not os.path.isdir(path):
            yield path, os.stat(path).st_size if os.path.exists(path) else 0
            continue
        unlisted, found = [], 0
        ends = [(None, [], [])]  # so that an error at the end is told too
        for root, dirs, files in itertools.chain(os.walk(path, onerror=unlisted.append), ends):
            found += len(unlisted)
            yield from (((error.filename, f"cannot read {error.filename}: {error.strerror}"), 0)
                        for error in unlisted)
            unlisted.clear()
            dirs.sort()
            for name in sorted(name for name in files if name.endswith(".py")):
                found += 1
                full = os.path.join(root, name)
                yield full, os.stat(full).st_size if os.path.exists(full) else 0
        if not found:
            yield (path, f"no .py files in {path}"), 0


def test_the_walk_finds_what_os_walk_finds(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for directory in ("t/a", "t/a/b", "t/B", "t/x.py", "t/locked/c", "t/a/locked", "t/pyc"):
        os.makedirs(directory)
    for name in ("t/a.py", "t/Z.py", "t/a/b/c.py", "t/a/b/D.py", "t/B/e.py", "t/x.py/f.py",
                 "t/locked/c/g.py", "t/a/locked/h.py", "t/a_b.py", "t/pyc/i.pyc"):
        pathlib.Path(name).write_bytes(b"x = 1\n" * len(name))
    os.symlink("a", "t/link")  # to a directory: not entered
    os.symlink("../t", "t/a/b/loop")
    os.symlink("a/b/c.py", "t/to_file.py")  # to a file: a file of its size
    os.symlink("gone", "t/gone.py")  # to nothing: found, of no size
    monkeypatch.setattr(os, "scandir", refusing_locked(os.scandir))
    for paths in (["t"], ["t/", "t/a"], ["."], ["t/pyc", "t/a.py", "missing.py", "-"]):
        assert list(walk.walk(paths)) == list(os_walk_inputs(paths))


def refusing_locked(scandir):
    """scandir, refusing directories whose name holds "locked" (root may list any directory)."""
    def locked(path="."):
        if "locked" in os.fsdecode(path):
            raise PermissionError(13, "Permission denied", path)
        return scandir(path)
    return locked


def children(pid):
    """The pids of a process's children, as Linux's /proc tells them: none once it has ended."""
    with contextlib.suppress(OSError):
        tasks = pathlib.Path(f"/proc/{pid}/task").glob("*/children")
        return [int(child) for child in " ".join(path.read_text() for path in tasks).split()]
    return []


def descendants(pid):
    return [pid for child in children(pid) for pid in [child, *descendants(child)]]


@pytest.mark.parametrize("failing, complaint", [
    ((task_runner, "work", lambda *arguments: os._exit(3)), "a worker process ended early$"),
    ((task_runner, "work", lambda *arguments: 1 / 0), "a worker process failed:.*Zero"),
    ((dealing.Dealer, "run", lambda self: os._exit(3)), r"dealer process ended early \(status 3"),
    ((dealing.Dealer, "run", lambda self: 1 / 0), "the dealer process failed:.*Zero"),
])
def test_a_process_that_fails_is_told_not_waited_for(tree, monkeypatch, failing, complaint):
    monkeypatch.setattr(*failing)  # what a worker, or the dealer, runs once forked
    with pytest.raises(RuntimeError, match=re.compile(complaint, re.S)):
        main(["-j", "2", "ok.py", "bad.py"])
    assert children(os.getpid()) == []  # the dealer has ended the workers, and been waited for


@pytest.mark.parametrize("jobs", ["1", "2"])
@pytest.mark.parametrize("terminal, shown", [(False, False), (True, True)])
def test_progress_only_on_a_terminal(tree, capsys, monkeypatch, terminal, shown, jobs):
    monkeypatch.setattr(progress, "DELAY", 0.0)
    monkeypatch.setattr(sys.stderr, "isatty", lambda: terminal)
    _, _, err = run(capsys, "-j", jobs, "ok.py", "bad.py")
    assert ("/2 files" in err) == shown
    assert run(capsys, "-q", "-j", jobs, "ok.py", "bad.py")[2] == ""


def opened_in(pid, directory):
    """Whether a descendant of process pid has a file in directory open (Linux's /proc tells)."""
    for descendant in descendants(pid):
        with contextlib.suppress(OSError):  # it may have ended since
            if any(os.readlink(fd).startswith(str(directory))
                   for fd in pathlib.Path(f"/proc/{descendant}/fd").glob("*")):
                return True
    return False


# The tool with the output that waits for its turn held in files: a few kilobytes at most in memory.
SPILLING = ("import sys\nfrom logicalline_dump import held\nheld.SPILL = 4096\n"
            "from logicalline_dump.__main__ import main\nsys.exit(main())\n")


@pytest.mark.parametrize("tool", [["-m", "logicalline_dump", "-j", "1"],
                                  ["-m", "logicalline_dump", "-j", "2"],
                                  ["-c", SPILLING, "-j", "2"]])
def test_ctrl_c_ends_the_run_with_one_line(tmp_path, tool):
    for number in range(8):
        (tmp_path / f"f{number}.py").write_bytes(CLOSED * 3000)
    scratch = tmp_path / "scratch"
    scratch.mkdir()
    # A session of its own, so that the Ctrl-C reaches the tool and its workers, as a terminal's
    # does. The tool is mid-run once it has written, and stays so: nobody reads on yet.
    tool = subprocess.Popen([sys.executable, *tool, str(tmp_path)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env={**os.environ, "TMPDIR": str(scratch)}, start_new_session=True)
    tool.stdout.read(1)
    # And, with output spilled, until a worker holds it in a file, where the system tells.
    if "-c" in tool.args and os.path.exists(f"/proc/{tool.pid}/task/{tool.pid}/children"):
        deadline = time.monotonic() + 20
        while not opened_in(tool.pid, scratch) and time.monotonic() < deadline:
            time.sleep(0.01)
    os.killpg(tool.pid, signal.SIGINT)
    _, err = tool.communicate()
    assert (tool.returncode, err) == (130, b"logicalline-dump: interrupted\n")
    assert list(scratch.iterdir()) == []
    with pytest.raises(ProcessLookupError):  # no worker outlives the tool
        os.killpg(tool.pid, 0)


# Ctrl-C as the tool imports the module at start-up, and once the run is over, on its way out.
IMPORTING = ("class Finder:\n"
             "    def find_spec(self, name, path, target=None):\n"
             "        if name == 'logicalline':\n"
             "            os.kill(os.getpid(), signal.SIGINT)\n"
             "sys.meta_path.insert(0, Finder())\n"
             "from logicalline_dump.__main__ import main\n"
             "sys.exit(main())\n")
LEAVING = ("from logicalline_dump.__main__ import main\n"
           "status = main()\n"
           "os.kill(os.getpid(), signal.SIGINT)\n"
           "time.sleep(30)\n"
           "sys.exit(status)\n")


@pytest.mark.parametrize("code", [IMPORTING, LEAVING])
def test_ctrl_c_outside_the_run_ends_it_as_within(tmp_path, code):
    (tmp_path / "x.py").write_bytes(b"x = 1\n")
    done = subprocess.run([sys.executable, "-c", "import os, signal, sys, time\n" + code,
                           str(tmp_path / "x.py")], capture_output=True)
    assert (done.returncode, done.stderr) == (130, b"logicalline-dump: interrupted\n")


@pytest.mark.parametrize("arguments", [["-j", "1", "."], ["-j", "2", "."], ["--help"],
                                       ["--version"]])
def test_a_failed_write_gives_one_line(tmp_path, arguments):
    (tmp_path / "x.py").write_bytes(CLOSED * 3000)
    with open("/dev/full", "wb") as full:
        done = subprocess.run([sys.executable, "-m", "logicalline_dump", *arguments],
                              stdout=full, stderr=subprocess.PIPE, cwd=tmp_path, env=FOUND)
    assert (done.returncode, done.stderr) == (
        1, b"logicalline-dump: cannot write the output: No space left on device\n")


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_a_reader_gone_is_not_told(tmp_path, jobs):
    (tmp_path / "x.py").write_bytes(CLOSED * 3000)
    tool = subprocess.Popen([sys.executable, "-m", "logicalline_dump", "-j", jobs, str(tmp_path)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    tool.stdout.read(1)
    tool.stdout.close()  # as `| head` does once it has its lines
    assert (tool.stderr.read(), tool.wait()) == (b"", 141)


@pytest.mark.parametrize("data", [
    b"s = '\xff'\n",  # not UTF-8, with no declaration
    b"\xef\xbb\xbfs = '\xed\xa0\x80'\n",  # an encoded surrogate, after a byte-order mark
    b"# coding: cp1252\ns = '\x81'\n",  # a byte that the declared encoding leaves undefined
])
def test_decoding_reads_on_where_the_interpreter_stops(data):
    with pytest.raises(SyntaxError):
        compile(data, "x.py", "exec")
    decoded = source_to_utf8(data)
    decoded.decode("utf-8")  # always valid, so that the line text reads too
    line = logicalline.CreateLogicalLineParser().GetLogicalLineListFromBuffer(decoded)[-1]
    assert "\ufffd" in line.fTokens[2][0] and line.fTokens[2][0] in line.fLineText


# The interpreter's own cookie pattern, matched on a line's bytes, and the lines it may follow.
COOKIE = re.compile(rb"[ \t\f]*#.*?(coding[:=][ \t]*([-\w.]+))", re.ASCII)
COOKIE_AFTER = re.compile(rb"[ \t\f]*(?:[#\r\n]|$)", re.ASCII)


@pytest.mark.parametrize("data", [
    b" \t\f# vim: set fileencoding=cp1252 :\n", b"#!python\n# -*- coding=utf-8 -*-\n",
    b"\n# coding:  \tx.y_z-1\n", b"x = 1\n# coding: latin-1\n", b"# codingx coding: ascii\n",
    b"# coding latin-1 coding: ascii\n", b"#\xe9coding=\xe9\n", b"#coding:ascii",
    b"# coding: \r\n", b"\r# coding: ascii\n", b"#\n\n# coding: ascii\n", b" # coding", b""])
def test_a_declaration_is_found_as_the_interpreter_finds_it(data):
    expected = None
    for line in re.findall(rb"[^\n]*\n?", data)[:2]:
        if COOKIE.match(line) or not COOKIE_AFTER.match(line):
            expected = COOKIE.match(line) and COOKIE.match(line).groups()
            break
    assert reading.declaration(data, 0) == expected


@pytest.mark.parametrize("fields", [
    {"path": "caf\u00e9\n\"\\\x7f\U0001F600\udce9", "path_hex": "ff"},
    {"path": "x.py", "logical_lines": 12, "error": "x"}, {"tabs": True, "spaces": False, "n": None}])
def test_json_objects_are_what_json_writes(fields):
    assert formats.json_object(fields) == json.dumps(fields)


def test_a_run_imports_neither_re_nor_json(tmp_path):
    (tmp_path / "x.py").write_bytes(CLOSED)
    code = ("import sys; from logicalline_dump.__main__ import main; main(sys.argv[1:]); "
            "print(sorted({'re', 'json'} & set(sys.modules)))")
    for style in ([], ["--json"], ["--summary"]):
        done = subprocess.run([sys.executable, "-c", code, "-q", *style, str(tmp_path / "x.py")],
                              capture_output=True, env=FOUND, check=True)
        assert done.stdout.splitlines()[-1] == b"[]"


@pytest.mark.parametrize("name", ["utf-16", "UTF_16LE", "utf-32", "u32", "cp037", "punycode",
                                  "undefined", "latin-1", "utf-7", "idna"])
def test_a_declaration_is_refused_where_the_interpreter_refuses_it(name):
    # Encodings that do not read the declaration as written; the others decode the rest.
    data = f"# coding: {name}\nx = 12\n".encode()
    try:
        compile(data, "x.py", "exec")
    except SyntaxError:
        with pytest.raises(ValueError) as refused:
            source_to_utf8(data)
        assert str(refused.value) == f"encoding problem: {name}"
    else:
        assert source_to_utf8(data).endswith(b"\nx = 12\n")
