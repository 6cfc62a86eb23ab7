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
listed, where its files would be. A file name that is not UTF-8 adds
"path_hex", the hex of its bytes.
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

import os
import sys
import time

from . import progress
from .output import Output, OutputError

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.py")
STDIN = "-"
PARSER_OPTIONS = ("copy_strings", "skip_whitespace_lines", "remove_comments", "include_line_text")
BOOLEANS = {"1": True, "true": True, "yes": True, "on": True,
            "0": False, "false": False, "no": False, "off": False}


class Refused(ValueError):
    """An option's value refused; the message says why."""


def parse_options(text):
    settings = {}
    for item in filter(None, text.split(",")):
        name, _, value = (part.strip().lower() for part in item.partition("="))
        if name not in PARSER_OPTIONS:
            raise Refused(f"unknown option {name!r}; valid names: {', '.join(PARSER_OPTIONS)}")
        if value not in BOOLEANS:
            raise Refused(f"{name} takes 1/0, true/false, yes/no or on/off, not {value!r}")
        settings[name] = BOOLEANS[value]
    return settings


def parse_python(text):
    major, dot, minor = text.partition(".")
    if not (dot and major.isdigit() and minor.isdigit()) or int(major) != 3:
        raise Refused(f"--python takes a version such as 3.12, not {text!r}")
    return int(major), int(minor)


def parse_jobs(text):
    jobs = int(text)
    if jobs < 0:
        raise Refused(f"--jobs takes 0 or more, not {jobs}")
    return jobs or os.cpu_count() or 1


class Options:
    """The options of a command line, as argparse's Namespace holds them; python None is the
    newest Python that the module knows."""

    def __init__(self):
        self.paths, self.options = [], []
        self.summary = self.json = self.quiet = False
        self.python, self.jobs = None, 1


# Options written plainly: flags by name, and the options that take a value, by their names.
FLAGS = {"--summary": "summary", "--json": "json", "--quiet": "quiet", "-q": "quiet"}
VALUED = {"--jobs": ("jobs", parse_jobs), "-j": ("jobs", parse_jobs),
          "--python": ("python", parse_python), "--options": ("options", parse_options)}


def plain_options(argv):
    """The options of a command line written plainly, as argparse reads them, without argparse;
    None for any other (help, a usage error, an abbreviation, short options run together, paths
    on both sides of an option), for argparse to read. argparse's import and set-up cost more
    than all that a parallel run's own process does after the interpreter's start-up."""
    options, arguments, paths_ended = Options(), iter(argv), False
    try:
        for argument in arguments:
            if argument == STDIN or not argument.startswith("-"):
                if paths_ended:
                    return None
                options.paths.append(argument)
                continue
            paths_ended = bool(options.paths)
            if argument in FLAGS:
                setattr(options, FLAGS[argument], True)
                continue
            name, equals, value = argument.partition("=")
            if not (name.startswith("--") and equals):
                name, value = (argument, next(arguments, None)) if argument in VALUED else (
                    "-j", argument[2:]) if argument.startswith("-j") else (None, None)
            if name not in VALUED or not value or value.startswith("-"):
                return None
            field, parse = VALUED[name]
            if field == "options":
                options.options.append(parse(value))
            else:
                setattr(options, field, parse(value))
    except ValueError:  # refused, for argparse to tell why
        return None
    return options


def checked(parse):
    """parse, its refusals raised as argparse tells them."""
    import argparse

    def check(text):
        try:
            return parse(text)
        except Refused as refusal:
            raise argparse.ArgumentTypeError(str(refusal)) from None

    check.__name__ = parse.__name__  # which argparse names for any other failure
    return check


def argument_parser():
    import argparse

    import logicalline

    newest = ".".join(map(str, logicalline.kNewestFeatureVersion))
    arguments = argparse.ArgumentParser(
        prog="logicalline-dump", description=__doc__.split("\n\n")[0],
        epilog=__doc__.split("\n\n", 1)[1], formatter_class=argparse.RawDescriptionHelpFormatter)
    arguments.add_argument("paths", nargs="*",
                           help='files or directories, "-" for stdin (default: a sample)')
    arguments.add_argument("--summary", action="store_true",
                           help="print counts per line type and the speed instead of lines")
    arguments.add_argument("--json", action="store_true", help="write JSON Lines to stdout")
    arguments.add_argument("--options", type=checked(parse_options), action="append",
                           default=[], metavar="NAME=BOOL,...",
                           help="set parser options (default: all on)")
    arguments.add_argument(
        "--python", type=checked(parse_python), metavar="X.Y",
        help="read code as Python X.Y does: f-strings with nested fields from 3.12, "
             "t-strings from 3.14, lazy imports from 3.15 (default: %s, the newest the module "
             "knows, so that code reads as it runs)" % newest)
    arguments.add_argument("--jobs", "-j", type=checked(parse_jobs), default=1, metavar="N",
                           help="parse in N worker processes, 0 for one per core (default: 1)")
    arguments.add_argument("--quiet", "-q", action="store_true", help="show no progress")
    arguments.add_argument("--version", action="version",
                           version=f"logicalline-dump {logicalline.__version__}")
    return arguments


def plural(count, noun):
    return f"{count} {noun}" if count == 1 else f"{count} {noun}s"


def add_counts(total, counts):
    """Adds counts per line type name to total, each new name after those it holds."""
    for name, count in counts.items():
        total[name] = total.get(name, 0) + count


def write_summary(counts, files, size, elapsed, failures, as_json, out):
    """counts: per line type name, in the order they were first seen."""
    ranked = sorted(counts.items(), key=lambda item: item[1], reverse=True)  # ties keep order
    lines = sum(counts.values())
    if as_json:
        import json

        from .walk import path_fields

        out.write(json.dumps({"counts": dict(ranked), "lines": lines, "files": files,
                              "bytes": size, "seconds": elapsed,
                              "errors": [{**path_fields(path), "error": message}
                                         for path, message in failures]}) + "\n")
        return
    for name, count in ranked:
        out.write(f"{name:<20} {count:>9}\n")
    out.write(f"{'lines':<20} {lines:>9}\n")
    out.write(f"{plural(files, 'file')}, {size / 1e6:.2f} MB in {elapsed:.3f} s: "
              f"{files / elapsed:.0f} files/s, {size / 1e6 / elapsed:.1f} MB/s; "
              f"{len(failures)} failed\n")


def run(argv):
    """Runs the tool on argv (None: the command line); returns its exit status. Ctrl-C is raised
    through, with the output still buffered dropped: a reader that has stopped reading would
    hold the flush at exit for good, with Ctrl-C no longer heard."""
    out = Output(sys.stdout)
    options = plain_options(sys.argv[1:] if argv is None else argv)
    if options is None:
        import contextlib
        import io

        shown = io.StringIO()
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


def dump_serially(settings, style, paths, emit, display):
    """Walks the inputs, then dumps them one by one; yields for each what ParallelDump.results
    yields per task."""
    from .dump import dump_inputs, make_parser
    from .walk import walk

    parser = make_parser(settings)
    found = list(walk(paths))  # first, so that the progress shown knows the total
    display.found(len(found), sum(size for _, size in found))
    for path, on_disk in found:
        yield (1, on_disk, *dump_inputs(parser, style, [path], emit, display.moved), False)


def dump(options, out):
    settings = {}
    for chosen in options.options:
        settings.update(chosen)
    settings["feature_version"] = options.python  # workers make their parsers from settings
    style = "summary" if options.summary else "json" if options.json else "text"
    failures, counts, kinds = [], {}, None
    display = progress.progress(not options.quiet and (
        sys.stderr.isatty() and (options.summary or not sys.stdout.isatty())))
    parallel = None
    start = time.perf_counter()
    files = size = 0
    paths = options.paths or [SAMPLE]
    try:
        if options.jobs == 1:
            import collections

            kinds = collections.Counter()  # counts by line type constant, named at the end
            emit = kinds.update if style == "summary" else out.write
            results = dump_serially(settings, style, paths, emit, display)
        else:
            from .parallel import ParallelDump
            from .workers import interrupts_held

            out.flush()  # before any worker starts, so that they inherit no pending output
            with interrupts_held():  # so that a Ctrl-C finds the workers on record, to be ended
                parallel = ParallelDump(settings, style, paths, options.jobs, out, display)
            if style == "summary":
                def emit(named):
                    add_counts(counts, named)
            else:
                emit = out.write
            results = parallel.results(emit, display.moved)
        for inputs, on_disk, read_files, read_bytes, failed, noted in results:
            display.files_done(inputs, on_disk)
            for path, message in failed:
                failures.append((path, message))
                if not noted:  # a worker told it in its turn
                    display.note(f"logicalline-dump: {message}")
            files, size = files + read_files, size + read_bytes
        display.close()
        if options.summary:
            if kinds is not None:
                from .formats import type_names

                add_counts(counts, type_names(kinds))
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
