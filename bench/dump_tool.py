"""The dump tool as a user runs it: wall and CPU time with --jobs 1, 2 and 0 on the corpus, its
CPU time against the module's own read of the same files, and peak memory per byte of input on
a file of one dense line and on the corpus.

Every figure comes from a fresh run of the tool by this interpreter, its output going to
/dev/null, the tool run from compiled bytecode as an installed one is (see tool_env). CPU time
is what wait4 counts for the finished child: the tool and its worker processes, user plus
system; the tool's own is that less what the tool counted for its workers. The module's own read
is a fresh process too, which finds the files as the tool does, reads each, decodes it with
source_to_utf8 and reads it as the tool does (the newest reading), and keeps nothing. Peak
memory is the tool's own high-water mark (VmHWM) with --jobs 1; its growth is that peak less the
peak of a run over an empty file (the interpreter with the tool loaded), per byte of the biggest
input file.
"""

import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time

from contenders import load_text, progress
from corpus import MB

JOBS = (1, 2, 0)
STYLES = (("text", []), ("--json", ["--json"]), ("--summary", ["--summary"]))
DENSE_BYTES = 10_000_000

# The high-water mark of this process's own memory, read where it ends. Not ru_maxrss: a child
# keeps that of the process it was forked from, this benchmark, which holds the whole corpus.
HIGH_WATER = ("sys.stderr.write('\\n%s\\n' % [line.split()[1] for line in open('/proc/self/status')"
              " if line.startswith('VmHWM:')][0])")
# The tool runs from compiled bytecode, as installed (pip compiles it): with PYTHONDONTWRITEBYTECODE
# set, a run from a checkout would compile the tool's modules at every start, some 5 ms of a 30 ms
# start-up, more with --jobs. The bytecode goes to a directory of this benchmark's own, made on
# first use and removed at its exit.
BYTECODE = []
# Settings of the shell that runs this benchmark, not of a user's run, and left out of the tool's
# environment: with PYTHONUNBUFFERED, --jobs 1 makes a system call of every piece of text it
# writes (3% more CPU time with text output over the standard library), which --jobs 2's
# workers, writing 64 KB at a time, do not.
UNSET = ("PYTHONDONTWRITEBYTECODE", "PYTHONUNBUFFERED")


def tool_env():
    if not BYTECODE:
        BYTECODE.append(tempfile.mkdtemp(prefix="logicalline-bench-"))
        atexit.register(shutil.rmtree, BYTECODE[0], ignore_errors=True)
    return {**{name: value for name, value in os.environ.items() if name not in UNSET},
            "PYTHONPYCACHEPREFIX": BYTECODE[0]}


def compile_tool():
    """Runs the tool once over an empty file with --jobs 2, so that every module it imports is
    compiled before anything is timed."""
    with tempfile.NamedTemporaryFile(suffix=".py") as empty:
        subprocess.run([sys.executable, "-m", "logicalline_dump", "-j", "2", empty.name],
                       stdout=subprocess.DEVNULL, env=tool_env(), check=True)


# The tool's main() in a child, which then writes its peak in KB as the last line of stderr.
TOOL_PEAK = ("import sys; from logicalline_dump.__main__ import main; main(sys.argv[1:]); "
             + HIGH_WATER)
# The module alone on the same file: its lines as read, and with every fTokens built.
MODULE_PEAK = ("import sys, logicalline; data = open(sys.argv[1], 'rb').read();"
               " lines = logicalline.CreateLogicalLineParser().GetLogicalLineListFromBuffer(data);"
               " tokens = [line.fTokens for line in lines] if sys.argv[2] == '1' else None; "
               + HIGH_WATER)


# What the tool reads, read by the module alone: its baseline.
MODULE_READ = """
import sys, logicalline
from logicalline_dump.reading import source_to_utf8
from logicalline_dump.walk import walk
parser = logicalline.CreateLogicalLineParser(feature_version=logicalline.kNewestFeatureVersion)
for path, _ in walk(sys.argv[1:]):
    if path.__class__ is tuple:  # a directory that failed
        continue
    with open(path, "rb") as handle:
        raw = handle.read()
    try:
        parser.GetLogicalLineListFromBuffer(source_to_utf8(raw), 1)
    except ValueError:
        pass
"""


# The tool's main() in a child, which then writes the CPU time of its finished children (the
# workers) as the last line of stderr, and ends as the installed command does (end(): no
# teardown): wait4 gives the CPU time of the child with them. The import of resource is counted
# in the tool's own CPU time, about 0.2 ms.
TOOL_USAGE = ("import resource, sys; from logicalline_dump.__main__ import end, main; "
              "status = main(sys.argv[1:]); usage = resource.getrusage(resource.RUSAGE_CHILDREN); "
              "sys.stderr.write('\\n%r\\n' % (usage.ru_utime + usage.ru_stime)); end(status)")


# TOOL_USAGE as the installed command starts it: the script that pip writes for an entry point
# imports re (and with it enum, functools and collections) before the tool's first line, which
# the tool's own process then holds; the rest of this benchmark starts the tool without it.
PIP_USAGE = "import re\nimport sys\n" + TOOL_USAGE

# The interpreter alone, started and ended as the tool ends (no teardown).
INTERPRETER = "import os; os._exit(0)"


def timed_run(arguments, command=("-m", "logicalline_dump", "--quiet")):
    """Returns (wall seconds, CPU seconds of the tool and its workers) of one run."""
    wall, cpu, _ = usage_run(arguments, command)
    return wall, cpu


def usage_run(arguments, command=("-c", TOOL_USAGE, "--quiet"), stdout=subprocess.DEVNULL):
    """Returns (wall seconds, CPU seconds of the tool and its workers, CPU seconds of the tool's
    own process alone) of one run; the last is None for a command other than TOOL_USAGE."""
    start = time.perf_counter()
    child = subprocess.Popen([sys.executable, *command, *arguments], stdout=stdout,
                             stderr=subprocess.PIPE, env=tool_env())
    err = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)  # so that Popen waits no more
    child.stderr.close()
    cpu = usage.ru_utime + usage.ru_stime
    own = cpu - float(err.split()[-1]) if command[1].endswith(TOOL_USAGE) else None
    return wall, cpu, own


def concurrent_runs(argument_lists, command=("-c", TOOL_USAGE, "--quiet")):
    """Runs the tool over each list of arguments, all at once. Returns (wall seconds until the
    last ends, the CPU seconds of them all, None)."""
    start = time.perf_counter()
    children = [subprocess.Popen([sys.executable, *command, *arguments],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 env=tool_env()) for arguments in argument_lists]
    cpu = 0.0
    for child in children:  # each writes a line or two to stderr, which no pipe holds up
        child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        child.stderr.close()
        cpu += usage.ru_utime + usage.ru_stime
    return time.perf_counter() - start, cpu, None


def page_faults(arguments):
    """The pages that one run of the tool and its workers faulted in (ru_minflt): a page costs a
    few microseconds of system time the first time a process touches it, and a forked worker
    faults in a heap of its own."""
    child = subprocess.Popen([sys.executable, "-c", TOOL_USAGE, "--quiet", *arguments],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=tool_env())
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_minflt


def halves(corpus):
    """The corpus's files in two runs of about equal bytes, in their order. Each run is given
    its files by name, so it walks no directory: a run over two halves spares the walk that -j 1
    and -j 2 make (8 us a file), and so bounds them from below."""
    sizes = [os.path.getsize(path) for path in corpus.paths]
    total, running = sum(sizes), 0
    for cut, size in enumerate(sizes):
        running += size
        if 2 * running >= total:
            return [corpus.paths[:cut + 1], corpus.paths[cut + 1:]]
    return [corpus.paths, []]


def idle_cores(seconds=1.0):
    """How many cores were idle over the next `seconds`, from /proc/stat (Linux): idle and
    waiting time over all time, times the cores. None where /proc/stat is not to be read."""
    def times():
        with open("/proc/stat") as stat:
            fields = [int(field) for field in stat.readline().split()[1:]]
        return fields[3] + fields[4], sum(fields[:8])  # idle + iowait; user .. steal

    try:
        idle_before, total_before = times()
        time.sleep(seconds)
        idle_after, total_after = times()
    except (OSError, ValueError, IndexError):
        return None
    return (idle_after - idle_before) / max(total_after - total_before, 1) * os.cpu_count()


def peak_bytes(code, arguments):
    done = subprocess.run([sys.executable, "-c", code, *arguments], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=False, env=tool_env())
    return int(done.stderr.split()[-1]) * 1024


def top_level_inputs(corpus):
    """The corpus's files as the tool takes them: the top-level files and directories that hold
    them, so that what the corpus leaves out (site-packages) stays out."""
    tops = {os.path.relpath(path, corpus.root).split(os.sep)[0] for path in corpus.paths}
    return [os.path.join(corpus.root, top) for top in sorted(tops)]


def run_jobs(corpus, runs):
    """Times each output style with each --jobs setting, the module's own read, and the tool's
    start-up (a run over an empty file), the runs interleaved so that a change in the machine's
    load falls on all of them. Returns {(style, jobs): (best wall, best CPU, best CPU of the
    tool's own process alone)}, with the module's read under ("module", 1) and the start-up
    under ("start-up", 1) and with -j 2 under ("start-up", 2) (started as pip's script starts
    it: ("start-up", "pip")), the interpreter alone
    (INTERPRETER) under ("interpreter", 1), and under (style, "halves") the machine's own
    bound on -j 2: two -j 1 runs at once, each over half of the corpus's files, which share
    nothing but the machine."""
    inputs = top_level_inputs(corpus)
    split = halves(corpus)
    compile_tool()
    best = {}

    def keep(key, seen):
        old = best.get(key, (float("inf"),) * 3)
        best[key] = tuple(min(new, was) if new is not None else None
                          for new, was in zip(seen, old))

    with tempfile.NamedTemporaryFile(suffix=".py") as empty:
        for run in range(runs):
            keep(("module", 1), usage_run(inputs, ("-c", MODULE_READ)))
            keep(("interpreter", 1), usage_run([], ("-c", INTERPRETER)))
            keep(("start-up", 1), usage_run(["--summary", empty.name]))
            keep(("start-up", 2), usage_run(["--summary", "-j", "2", empty.name]))
            keep(("start-up", "pip"), usage_run(["--summary", "-j", "2", empty.name],
                                                ("-c", PIP_USAGE, "--quiet")))
            for style, flags in STYLES:
                for jobs in JOBS:
                    keep((style, jobs), usage_run([*flags, "--jobs", str(jobs), *inputs]))
                keep((style, "halves"), concurrent_runs([[*flags, *half] for half in split]))
            progress(f"dump tool run {run + 1} of {runs}")
    print(f"{'output':<10}" + "".join(f"{f'-j {jobs} wall':>12} {'CPU s':>7}" for jobs in JOBS)
          + f"{'-j 2/-j 1 wall':>16} {'CPU':>6} {'-j 2 own':>9}")
    for style, _ in STYLES:
        row = "".join(f"{best[style, jobs][0]:>12.2f} {best[style, jobs][1]:>7.2f}"
                      for jobs in JOBS)
        (wall1, cpu1, _), (wall2, cpu2, own2) = best[style, 1], best[style, 2]
        print(f"{style:<10}{row}{wall2 / wall1:>15.2f}x {cpu2 / cpu1:>5.2f}x {own2:>8.3f}")
    print(f"(seconds, best of {runs} runs each; CPU: user + system of the tool and its workers; "
          f"own: the CPU of the tool's own process alone; -j 0 is one worker per core, "
          f"{os.cpu_count()} here; output to /dev/null; load average now {load_text()})")
    print("two -j 1 runs at once, each over half of the files: " + "; ".join(
        f"{style} {best[style, 'halves'][0] / best[style, 1][0]:.3f}x -j 1's wall, "
        f"{best[style, 'halves'][1] / best[style, 1][1]:.3f}x its CPU" for style, _ in STYLES))
    print("page faults of one run: " + "; ".join(
        f"{style} " + ", ".join(f"-j {jobs} {page_faults([*flags, '--jobs', str(jobs), *inputs]):,}"
                                for jobs in (1, 2)) for style, flags in STYLES))
    wall, cpu, _ = best["start-up", 1]
    wall2, cpu2, own2 = best["start-up", 2]
    print(f"start-up, the tool over an empty file: {wall * 1e3:.1f} ms wall, {cpu * 1e3:.1f} ms "
          f"CPU with -j 1; {wall2 * 1e3:.1f} ms wall, {cpu2 * 1e3:.1f} ms CPU with -j 2, of "
          f"which {own2 * 1e3:.1f} ms in the tool's own process; the interpreter alone, "
          f"started and ended: {best['interpreter', 1][1] * 1e3:.1f} ms CPU; -j 2 started as "
          f"pip's script for the installed command starts it (importing re first): "
          f"{best['start-up', 'pip'][2] * 1e3:.1f} ms in the tool's own process")
    module = best["module", 1][1]
    print(f"\nCPU time with -j 1 over the module's own read of the same files ({module:.2f} s: "
          "source_to_utf8 and the newest reading, in a process of its own):")
    for style, _ in STYLES:
        print(f"{style:<10}{best[style, 1][1] / module:>7.2f}x")
    return best


def dense_source(size):
    count = (size - len(b"x = []\n")) // len(b"1, ")
    return b"x = [" + b"1, " * count + b"]\n"


def run_memory(corpus):
    """Prints peak memory of the tool, and of the module alone for reference; returns the worst
    growth per input byte, {"dense": ..., "tree": ...}, over the three output styles."""
    biggest = max(os.path.getsize(path) for path in corpus.paths)
    worst = {}
    with tempfile.TemporaryDirectory() as scratch:
        empty, dense = os.path.join(scratch, "empty.py"), os.path.join(scratch, "dense.py")
        open(empty, "wb").close()
        with open(dense, "wb") as handle:
            handle.write(dense_source(DENSE_BYTES))
        print(f"{'input':<34} {'output':<10} {'peak MB':>8} {'growth MB':>10} {'B per B':>8}")
        cases = [("dense", "one dense line: x = [1, 1, ...]", [dense], DENSE_BYTES),
                 ("tree", f"the corpus (biggest file {biggest / MB:.2f} MB)",
                  top_level_inputs(corpus), biggest)]
        for style, flags in STYLES:
            base = peak_bytes(TOOL_PEAK, [*flags, empty])
            for key, label, inputs, size in cases:
                peak = peak_bytes(TOOL_PEAK, [*flags, "--quiet", *inputs])
                growth = (peak - base) / size
                worst[key] = max(worst.get(key, 0.0), growth)
                print(f"{label:<34} {style:<10} {peak / MB:>8.1f} {(peak - base) / MB:>10.1f} "
                      f"{growth:>8.1f}")
            progress(f"measured the dump tool's memory, {style}")
        base = peak_bytes(MODULE_PEAK, [empty, "0"])
        for tokens, label in (("0", "lines"), ("1", "+ fTokens")):
            peak = peak_bytes(MODULE_PEAK, [dense, tokens])
            print(f"{'the module alone, one dense line':<34} {label:<10} {peak / MB:>8.1f} "
                  f"{(peak - base) / MB:>10.1f} {(peak - base) / DENSE_BYTES:>8.1f}")
    print("(peak: VmHWM of a run with --jobs 1; growth: the peak less that of the same run on an "
          "empty file; B per B: growth per byte of the biggest input file; the module alone: the "
          "lines of GetLogicalLineListFromBuffer on the file, then with every line's fTokens)")
    return worst
