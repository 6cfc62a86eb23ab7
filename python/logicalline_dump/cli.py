"""logicalline-dump: print Python files' logical lines as logicalline reads them.

With no argument it dumps a bundled sample; given files or directories (walked
for *.py), it dumps each one, and "-" reads a source from stdin. It reads
regular files only: a FIFO, device or socket, named or found, is reported as
not a regular file, and the rest are still dumped.

A file is decoded as the interpreter would (byte-order mark, else coding
declaration, else UTF-8) by logicalline_dump.source_to_utf8. Bytes that do not
decode are read on, as U+FFFD, where the interpreter would stop; a declaration
that the interpreter refuses (utf-16, say) fails the file with its message.

Line numbers count from 1 everywhere: in the text, the JSON and the error
messages. Columns are byte offsets from 0 into the line's UTF-8 text, in which a
byte that did not decode is U+FFFD, three bytes. A file name that is not UTF-8
shows its undecodable bytes as \\xNN escapes.

The text output gives "== PATH", then two rows per logical line:
   12 +2   indent 4   spaces             kFunctionDef       area
        'def'@12:4  'area'@12:8  '('@12:12  'self'@12:13  ...
that is: first line, +the physical lines it spans, indent width (tabs advance
to the next multiple of 8), flags (tabs and/or spaces in the indent;
incomplete: it ended while still open), line type, and the name that a class
or function definition defines; then each token as text@line:column.

--json writes JSON Lines instead, valid UTF-8 throughout. One record per
logical line:
  {"path", "type", "description", "first_line", "line_count", "indent",
   "tabs_in_indent", "spaces_in_indent", "incomplete", "name", "text",
   "tokens": [[text, line, column], ...]}
then, after its lines, one closing record per input file, even an empty one:
  {"path", "logical_lines": N}, with "error": MESSAGE if it failed;
and {"path", "error"} for a directory that held no .py file or could not be
listed. A file name that is not UTF-8 adds "path_hex", the hex of its bytes.
With --summary, one object instead:
  {"counts": {TYPE: N, ...}, "lines", "files", "bytes", "seconds",
   "errors": [{"path", "error"}, ...]}

--options takes NAME=BOOL,... for copy_strings, skip_whitespace_lines,
remove_comments and include_line_text (all on by default); BOOL is 1/0,
true/false, yes/no or on/off.

--jobs N reads in N worker processes, each writing its own output in turn,
byte for byte what a serial run writes (docs/performance.md gives what it
costs). A file is read in windows and each logical line is released once
written, so memory follows the biggest file, not the run. On a terminal, a run
longer than a second shows its progress on stderr, unless --quiet or the dump
goes to that terminal too.

Exit status: 0 when every input was dumped; 1 when any could not be read,
decoded or parsed, or a directory held no .py file (each is reported on stderr
and the rest are still dumped), or when the output could not be written (a full
disk, say: one line on stderr); 2 for a usage error; 130 after Ctrl-C, at any
moment (one line on stderr); 141, quietly, when the reader of the output goes
away (| head, say).
"""

import argparse
import collections
import contextlib
import io
import json
import os
import sys
import time

import logicalline

from . import progress
from .dump import dump_file
from .formats import type_names
from .output import Output, OutputError
from .reading import STDIN, find_sources, path_fields

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.py")
PARSER_OPTIONS = ("copy_strings", "skip_whitespace_lines", "remove_comments", "include_line_text")
BOOLEANS = {"1": True, "true": True, "yes": True, "on": True,
            "0": False, "false": False, "no": False, "off": False}


def parse_options(text):
    settings = {}
    for item in filter(None, text.split(",")):
        name, _, value = (part.strip().lower() for part in item.partition("="))
        if name not in PARSER_OPTIONS:
            raise argparse.ArgumentTypeError(
                f"unknown option {name!r}; valid names: {', '.join(PARSER_OPTIONS)}")
        if value not in BOOLEANS:
            raise argparse.ArgumentTypeError(
                f"{name} takes 1/0, true/false, yes/no or on/off, not {value!r}")
        settings[name] = BOOLEANS[value]
    return settings


# The newest Python that the module reads as that version does; later ones read as it does.
NEWEST_PYTHON = logicalline.kNewestFeatureVersion


def parse_python(text):
    major, dot, minor = text.partition(".")
    if not (dot and major.isdigit() and minor.isdigit()) or int(major) != 3:
        raise argparse.ArgumentTypeError(f"--python takes a version such as 3.12, not {text!r}")
    return int(major), int(minor)


def parse_jobs(text):
    jobs = int(text)
    if jobs < 0:
        raise argparse.ArgumentTypeError(f"--jobs takes 0 or more, not {jobs}")
    return jobs or os.cpu_count() or 1


def file_size(path):
    try:
        return os.stat(path).st_size if path != STDIN else 0
    except OSError:
        return 0


def plural(count, noun):
    return f"{count} {noun}" if count == 1 else f"{count} {noun}s"


def write_summary(counts, files, size, elapsed, failures, as_json, out):
    counts = type_names(counts)
    if as_json:
        out.write(json.dumps({"counts": dict(counts.most_common()), "lines": sum(counts.values()),
                              "files": files, "bytes": size, "seconds": elapsed,
                              "errors": [{**path_fields(path), "error": message}
                                         for path, message in failures]}) + "\n")
        return
    for name, count in counts.most_common():
        out.write(f"{name:<20} {count:>9}\n")
    out.write(f"{'lines':<20} {sum(counts.values()):>9}\n")
    out.write(f"{plural(files, 'file')}, {size / 1e6:.2f} MB in {elapsed:.3f} s: "
              f"{files / elapsed:.0f} files/s, {size / 1e6 / elapsed:.1f} MB/s; "
              f"{len(failures)} failed\n")


def argument_parser():
    arguments = argparse.ArgumentParser(
        prog="logicalline-dump", description=__doc__.split("\n\n")[0],
        epilog=__doc__.split("\n\n", 1)[1], formatter_class=argparse.RawDescriptionHelpFormatter)
    arguments.add_argument("paths", nargs="*",
                           help='files or directories, "-" for stdin (default: a sample)')
    arguments.add_argument("--summary", action="store_true",
                           help="print counts per line type and the speed instead of lines")
    arguments.add_argument("--json", action="store_true", help="write JSON Lines to stdout")
    arguments.add_argument("--options", type=parse_options, action="append", default=[],
                           metavar="NAME=BOOL,...", help="set parser options (default: all on)")
    arguments.add_argument(
        "--python", type=parse_python, default=NEWEST_PYTHON, metavar="X.Y",
        help="read code as Python X.Y does: f-strings with nested fields from 3.12, "
             "t-strings from 3.14, lazy imports from 3.15 (default: %s, the newest the module "
             "knows, so that code reads as it runs)" % ".".join(map(str, NEWEST_PYTHON)))
    arguments.add_argument("--jobs", "-j", type=parse_jobs, default=1, metavar="N",
                           help="parse in N worker processes, 0 for one per core (default: 1)")
    arguments.add_argument("--quiet", "-q", action="store_true", help="show no progress")
    arguments.add_argument("--version", action="version",
                           version=f"logicalline-dump {logicalline.__version__}")
    return arguments


def run(argv):
    """Runs the tool on argv (None: the command line); returns its exit status. Ctrl-C is raised
    through, with the output still buffered dropped: a reader that has stopped reading would
    hold the flush at exit for good, with Ctrl-C no longer heard."""
    out, shown = Output(sys.stdout), io.StringIO()
    try:
        # What --help and --version print is written as the dump is, so that a failure to
        # write it is told as one.
        with contextlib.redirect_stdout(shown):
            options = argument_parser().parse_args(argv)
    except SystemExit as leaving:  # usage errors too, returned for in-process callers
        return write_all(out, shown.getvalue()) or leaving.code
    try:
        return dump(options, out)
    except KeyboardInterrupt:  # the workers and their files are gone by now
        out.drop()
        raise


def write_all(out, text):
    """Writes text to out; returns None, or the exit status if the write failed: 141 once the
    reader has gone, else 1, told on stderr."""
    try:
        out.write(text)
        out.flush()
    except BrokenPipeError:
        out.drop()  # so that the flush at exit stays silent
        return 141
    except OutputError as error:
        out.drop()
        sys.stderr.write(f"logicalline-dump: {error}\n")
        return 1
    return None


def dump_each(parser, style, sources, sizes, emit, moved):
    """Dumps the inputs one by one; yields for each what ParallelDump.results yields per run of
    them."""
    for path, on_disk in zip(sources, sizes):
        read, failure = dump_file(parser, style, path, emit, moved)
        yield (1, on_disk, 0, 0, [(path, failure)]) if failure else (1, on_disk, 1, read, [])


def dump(options, out):
    settings = {}
    for chosen in options.options:
        settings.update(chosen)
    settings["feature_version"] = options.python  # workers make their parsers from settings
    parser = logicalline.CreateLogicalLineParser(**settings)
    style = "summary" if options.summary else "json" if options.json else "text"
    failures, counts = [], collections.Counter()
    display, parallel = progress.Silent(0, 0), None

    def fail(path, message):
        failures.append((path, message))
        display.note(f"logicalline-dump: {message}")

    def fail_directory(path, message):  # a file's own output closes with its failure
        fail(path, message)
        if style == "json":
            out.write(json.dumps({**path_fields(path), "error": message}) + "\n")

    emit = counts.update if style == "summary" else out.write
    start = time.perf_counter()
    files = size = 0
    try:
        sources = find_sources(options.paths or [SAMPLE], fail_directory)
        sizes = [file_size(path) for path in sources]
        if options.jobs == 1:
            # The display is made below, once the workers of a parallel run are forked.
            results = dump_each(parser, style, sources, sizes, emit,
                                lambda size: display.moved(size))
        else:
            from .parallel import ParallelDump
            from .workers import interrupts_held

            out.flush()  # before the workers start, so that they inherit no pending output
            with interrupts_held():  # so that a Ctrl-C finds them on record, to be ended
                parallel = ParallelDump(parser, settings, style, sources, sizes, options.jobs,
                                        out)
        display = progress.progress(len(sources), sum(sizes), not options.quiet and (
            sys.stderr.isatty() and (options.summary or not sys.stdout.isatty())))
        if parallel:
            results = parallel.results(emit, display.moved)
        for inputs, on_disk, read_files, read_bytes, failed in results:
            display.files_done(inputs, on_disk)
            for path, message in failed:
                fail(path, message)
            files, size = files + read_files, size + read_bytes
        display.close()
        if options.summary:
            write_summary(counts, files, size, max(time.perf_counter() - start, 1e-9), failures,
                          options.json, out)
        out.flush()  # inside the try: with `| head` the last write may only fail here
    except BrokenPipeError:  # the reader has gone: the flush at exit must stay silent
        out.drop()
        return 141
    except OutputError as error:
        out.drop()  # so that the flush at exit does not fail again
        display.note(f"logicalline-dump: {error}")
        return 1
    finally:
        if parallel:
            parallel.close()
        display.close()
    return 1 if failures else 0
