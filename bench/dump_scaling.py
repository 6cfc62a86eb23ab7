"""What bounds the dump tool's --jobs, measured on this machine, and the wall time that follows for
1 to 64 workers on a corpus of a given size.

    python3.10 bench/dump_scaling.py [CORPUS_DIR] [--runs N] [--scale X] [--plot PATH]

With --jobs N the tool's own process forks a dealer, which walks the inputs and deals them out
as tasks as it finds them, and N workers, which pass the turn to write among themselves; the
tool's own process hears only their tallies at the end. Measured here, each the best of --runs
fresh runs (default 3), output to /dev/null, the tool run from compiled bytecode as installed
(dump_tool.py says how):
  - start-up: the tool over an empty file with -j 1 (the interpreter, the imports, the exit),
    which a serial run pays once; and with -j 2, which a parallel run pays before any worker
    reads: the interpreter, the forks, a worker's imports and parser, the first task dealt;
  - a fork: a process forked and answering, per process, for the runs with more workers;
  - the walk: finding the corpus's files and their sizes, per file, which a serial run pays
    before it reads and a parallel run while its workers read;
  - the dealer: its walk and dealing of the corpus to two workers' pipes, per file; and per task
    (against a run of tasks 16 times smaller); and a turn passed from a worker to the next,
    through a pipe;
  - a worker's cost per byte of source, for each output: the CPU time of a -j 1 run less its
    start-up and walk, per byte; and the workers' overhead, how much more the dealer and the
    workers of a -j 2 run spend on the same files, their start-up aside (pages of the fork copied
    on write, heaps and caches of their own);
  - the tool's own CPU time in -j 2 runs, for each output, and with tasks 16 times smaller:
    flat, if nothing in it grows with the tasks or the output.

The model: wall(1) = start-up(1) + walk x files + work
           wall(N) = start-up(2) + fork x (N - 2)
                     + max(work x overhead / N + tail,
                           dealer per file x files + dealer per task x tasks(N),
                           turn x tasks(N))
with tasks(N) as the tool splits the corpus for N workers, and tail half the work of the last,
smallest task (the workers do not end at once). It assumes N idle cores, and output that costs
nothing to take (/dev/null): a slower reader bounds every N alike. It is checked against the -j 1
and -j 2 runs measured here, which needs two idle cores (say so when it is not); --scale X draws
it for a corpus X times this one, of as many more files of the same sizes.

Writes the curve, expected wall time against workers for this corpus and the scaled one, text
and JSON, as an SVG plot to --plot (default docs/dump_scaling.svg).
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

from logicalline_dump import parallel  # the tool's own split into tasks

from contenders import load_text, progress
from corpus import MB, default_corpus, load_corpus
from dump_tool import (STYLES, TOOL_USAGE, compile_tool, idle_cores, tool_env,
                       top_level_inputs, usage_run)

WORKERS = [1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64]
# The tool with tasks this many times smaller, for the costs per task.
SMALLER = 16
SMALL_TASKS = ("from logicalline_dump import parallel; "
               f"parallel.CHUNK //= {SMALLER}; parallel.SMALLEST //= {SMALLER}; " + TOOL_USAGE)
# Run in a process of its own, which has imported what the dealer imports: the walk, per file;
# a fork, per process; the dealer, per task; and a turn passed on; each the best of several,
# printed as JSON.
PARTS = """
import json, os, sys, time
from logicalline_dump import dealing, parallel, walk, workers
inputs = sys.argv[1:]
def best(body, runs=3):
    least = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        body()
        least = min(least, time.perf_counter() - start)
    return least
files = len(list(walk.walk(inputs)))
costs = {"walk": best(lambda: list(walk.walk(inputs))) / files}
def forks(count=8):
    pids, pipes = [], []
    for _ in range(count):
        read, write = os.pipe()
        pids.append(workers.fork(lambda: workers.answer(write, 0), [read], write))
        os.close(write)
        pipes.append(read)
    for read, pid in zip(pipes, pids):
        workers.receive(read)
        os.close(read)
        os.waitpid(pid, 0)
costs["fork"] = best(forks) / 8
def deal():
    # Two workers' inboxes, drained by a process of its own; the walk inside.
    inboxes = [os.pipe() for _ in range(2)]
    up = os.pipe()
    def drain():
        fds = [read for read, _ in inboxes]
        while fds:
            for fd in workers.ready(fds):
                if not os.read(fd, 1 << 16):
                    fds.remove(fd)
    pid = workers.fork(drain, [write for _, write in inboxes] + [up[0]], up[1])
    for read, _ in inboxes:
        os.close(read)
    dealing.deal(inputs, [write for _, write in inboxes], up[1], False, True, [], [])
    os.waitpid(pid, 0)  # the inboxes closed by the dealing
    os.close(up[0]); os.close(up[1])
tasks = len(list(parallel.tasks(*zip(*walk.walk(inputs)), 2)))
whole = best(deal)
parallel.CHUNK //= SMALLER; parallel.SMALLEST //= SMALLER
small = best(deal)
small_tasks = len(list(parallel.tasks(*zip(*walk.walk(inputs)), 2)))
costs["dealer per file"] = whole / files
costs["dealer per task"] = max(small - whole, 0.0) / (small_tasks - tasks)
def turns(count=2000):
    there, back = os.pipe(), os.pipe()
    def echo():
        for _ in range(count):
            workers.ready([there[0]])
            number = int.from_bytes(workers.read_exactly(there[0], 8), "little")
            os.write(back[1], (number + 1).to_bytes(8, "little"))
    pid = workers.fork(echo, [there[1], back[0]], back[1])
    for number in range(count):
        os.write(there[1], number.to_bytes(8, "little"))
        workers.ready([back[0]])
        workers.read_exactly(back[0], 8)
    os.waitpid(pid, 0)
    for fd in (*there, *back):
        os.close(fd)
costs["turn"] = best(turns) / 4000
print(json.dumps(costs))
""".replace("SMALLER", str(SMALLER))


def best(runs, arguments, command=("-c", TOOL_USAGE, "--quiet")):
    """(wall, CPU, own CPU) of `runs` runs, each the least seen."""
    seen = [usage_run(arguments, command) for _ in range(runs)]
    return tuple(min(values) if values[0] is not None else None for values in zip(*seen))


def output_bytes(flags, inputs):
    done = subprocess.run([sys.executable, "-m", "logicalline_dump", "--quiet", *flags, *inputs],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=tool_env())
    return len(done.stdout)


def measure(corpus, runs):
    """Returns the costs that the model takes, measured on this machine."""
    inputs = top_level_inputs(corpus)
    costs = {"bytes": corpus.size, "files": len(corpus.paths), "cores": os.cpu_count(),
             "idle cores": idle_cores()}
    compile_tool()
    done = subprocess.run([sys.executable, "-c", PARTS, *inputs], capture_output=True,
                          check=True, env=tool_env())
    costs.update(json.loads(done.stdout))
    with tempfile.NamedTemporaryFile(suffix=".py") as empty:
        costs["start-up wall"], costs["start-up CPU"], _ = best(runs, ["--summary", empty.name])
        costs["parallel start-up wall"], costs["parallel start-up CPU"], costs[
            "parallel start-up own"] = best(runs, ["--summary", "-j", "2", empty.name])
    progress("measured the start-up, the walk, a fork, the dealer and a turn")
    serial_setup = costs["start-up CPU"] + costs["walk"] * costs["files"]
    for style, flags in STYLES:
        one = best(runs, [*flags, "--jobs", "1", *inputs])
        two = best(runs, [*flags, "--jobs", "2", *inputs])
        work = one[1] - serial_setup
        costs[style] = {"-j 1": one, "-j 2": two, "work per byte": work / corpus.size,
                        "overhead": (two[1] - costs["parallel start-up CPU"]) / work,
                        "output bytes": output_bytes(flags, inputs)}
        progress(f"measured {style}")
    small = best(runs, ["--summary", "--jobs", "2", *inputs], ("-c", SMALL_TASKS, "--quiet"))
    sizes = [os.path.getsize(path) for path in corpus.paths]
    costs["tasks at -j 2"] = len(list(parallel.tasks(corpus.paths, sizes, 2)))
    costs["own with smaller tasks"] = small[2]
    progress("measured the tool's own CPU time with smaller tasks")
    return costs


def task_count(costs, scale, workers):
    """The tasks the tool makes for `workers` workers of a corpus `scale` times this one, of
    the same mean file size."""
    files = int(costs["files"] * scale)
    size = costs["bytes"] / costs["files"]
    return len(list(parallel.tasks(["x"] * files, [size] * files, workers)))


def expected_wall(costs, style, scale, workers):
    """The model's wall time of a run with `workers` workers on idle cores."""
    own = costs[style]
    work = own["work per byte"] * costs["bytes"] * scale
    walk = costs["walk"] * costs["files"] * scale
    if workers == 1:
        return costs["start-up wall"] + walk + work
    tail = own["work per byte"] * own["overhead"] * parallel.SMALLEST / 2
    tasks = task_count(costs, scale, workers)
    dealer = costs["dealer per file"] * costs["files"] * scale + costs["dealer per task"] * tasks
    return costs["parallel start-up wall"] + costs["fork"] * (workers - 2) + max(
        work * own["overhead"] / workers + tail, dealer, costs["turn"] * tasks)


def print_costs(costs):
    print(f"start-up (the tool on an empty file): -j 1 {costs['start-up wall'] * 1e3:.1f} ms "
          f"wall, {costs['start-up CPU'] * 1e3:.1f} ms CPU; -j 2 "
          f"{costs['parallel start-up wall'] * 1e3:.1f} ms wall, "
          f"{costs['parallel start-up CPU'] * 1e3:.1f} ms CPU, of which the tool's own process "
          f"{costs['parallel start-up own'] * 1e3:.1f} ms")
    print(f"walk: {costs['walk'] * 1e6:.2f} us per file ({costs['files']:,} files: "
          f"{costs['walk'] * costs['files'] * 1e3:.1f} ms)")
    print(f"a fork: {costs['fork'] * 1e3:.2f} ms; the dealer, its walk included: "
          f"{costs['dealer per file'] * 1e6:.2f} us per file, and "
          f"{costs['dealer per task'] * 1e6:.1f} us per task; a turn passed on: "
          f"{costs['turn'] * 1e6:.1f} us ({costs['tasks at -j 2']} tasks at -j 2)")
    print(f"{'output':<10} {'MB out':>8} {'us/kB src':>9} {'overhead':>8} {'-j1 wall':>8} "
          f"{'-j2 wall':>8} {'-j2 own':>8}")
    for style, _ in STYLES:
        own = costs[style]
        print(f"{style:<10} {own['output bytes'] / MB:>8.1f} {own['work per byte'] * 1e9:>9.2f} "
              f"{own['overhead']:>7.3f}x {own['-j 1'][0]:>8.3f} {own['-j 2'][0]:>8.3f} "
              f"{own['-j 2'][2]:>8.4f}")
    print(f"--summary with tasks {SMALLER} times smaller: the tool's own CPU "
          f"{costs['own with smaller tasks']:.4f} s")
    print("(us/kB src: a worker's CPU per kB of source; overhead: the -j 2 dealer's and workers' "
          "CPU, their start-up aside, over the same work in one process; walls and the tool's "
          "own CPU in seconds)")


def print_check(costs):
    idle = costs["idle cores"]
    note = ("" if idle is None or idle >= 1.8 else
            f"; NOT a check: {idle:.1f} of {costs['cores']} cores were idle as it began")
    print(f"\nthe model against the runs here (load average {load_text()}{note}):")
    for style, _ in STYLES:
        for jobs in (1, 2):
            measured = costs[style][f"-j {jobs}"][0]
            expected = expected_wall(costs, style, 1, min(jobs, costs["cores"]))
            print(f"  {style:<10} -j {jobs}: expected {expected:.3f} s, measured {measured:.3f} s "
                  f"({measured / expected - 1:+.0%})")


def print_curve(costs, scales):
    for scale in scales:
        size = costs["bytes"] * scale / MB
        print(f"\nexpected wall time, corpus {size:,.0f} MB ({costs['files'] * scale:,.0f} "
              "files), seconds (speed-up):")
        print(f"{'workers':>8}" + "".join(f"{style:>18}" for style, _ in STYLES))
        for workers in WORKERS:
            cells = []
            for style, _ in STYLES:
                wall = expected_wall(costs, style, scale, workers)
                cells.append(f"{wall:>10.3f} ({expected_wall(costs, style, scale, 1) / wall:>4.1f}x)")
            print(f"{workers:>8}" + "".join(f"{cell:>18}" for cell in cells))
        for style, _ in STYLES:
            half = [workers for workers in WORKERS if expected_wall(costs, style, scale, 1) / (
                workers * expected_wall(costs, style, scale, workers)) >= 0.5]
            print(f"  {style}: at least half of each worker used up to {max(half)} workers")


def svg_plot(costs, scales, path):
    """Writes expected wall time against workers, both on log scales, with the runs measured."""
    width, height, left, bottom, top, right = 640, 400, 64, 48, 20, 150
    curves = [(style, scale) for scale in scales for style in ("text", "--json")]
    values = [expected_wall(costs, style, scale, workers)
              for style, scale in curves for workers in WORKERS]
    low, high = math.floor(math.log10(min(values))), math.ceil(math.log10(max(values)))

    def x(workers):
        return left + (width - left - right) * math.log2(workers) / math.log2(WORKERS[-1])

    def y(seconds):
        return top + (height - top - bottom) * (high - math.log10(seconds)) / (high - low)

    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
             'font-family="sans-serif" font-size="12">',
             f'<rect width="{width}" height="{height}" fill="white"/>']
    for workers in (1, 2, 4, 8, 16, 32, 64):
        parts.append(f'<line x1="{x(workers):.1f}" y1="{top}" x2="{x(workers):.1f}" '
                     f'y2="{height - bottom}" stroke="#ddd"/><text x="{x(workers):.1f}" '
                     f'y="{height - bottom + 16}" text-anchor="middle">{workers}</text>')
    for power in range(low, high + 1):
        parts.append(f'<line x1="{left}" y1="{y(10 ** power):.1f}" x2="{width - right}" '
                     f'y2="{y(10 ** power):.1f}" stroke="#ddd"/><text x="{left - 6}" '
                     f'y="{y(10 ** power) + 4:.1f}" text-anchor="end">{10 ** power:g}</text>')
    parts.append(f'<text x="{(left + width - right) / 2}" y="{height - 10}" '
                 'text-anchor="middle">workers (--jobs)</text>')
    parts.append(f'<text transform="translate(16 {(top + height - bottom) / 2}) rotate(-90)" '
                 'text-anchor="middle">expected wall time, s</text>')
    colours = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd"]
    for index, ((style, scale), colour) in enumerate(zip(curves, colours)):
        points = " ".join(f"{x(workers):.1f},{y(expected_wall(costs, style, scale, workers)):.1f}"
                          for workers in WORKERS)
        dash = "" if scale == 1 else ' stroke-dasharray="6 3"'
        parts.append(f'<polyline points="{points}" fill="none" stroke="{colour}" '
                     f'stroke-width="2"{dash}/>')
        label = f"{'text' if style == 'text' else 'JSON'}, {costs['bytes'] * scale / MB:,.0f} MB"
        parts.append(f'<line x1="{width - right + 10}" y1="{top + 20 * index + 6}" '
                     f'x2="{width - right + 34}" y2="{top + 20 * index + 6}" stroke="{colour}" '
                     f'stroke-width="2"{dash}/><text x="{width - right + 40}" '
                     f'y="{top + 20 * index + 10}">{label}</text>')
        if scale == 1:
            for jobs in (1, 2):
                parts.append(f'<circle cx="{x(jobs):.1f}" cy="{y(costs[style][f"-j {jobs}"][0]):.1f}"'
                             f' r="4" fill="none" stroke="{colour}"/>')
    parts.append(f'<text x="{width - right + 10}" y="{top + 20 * len(curves) + 10}">'
                 'o measured here</text></svg>\n')
    with open(path, "w") as handle:
        handle.write("\n".join(parts))


def main():
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    arguments.add_argument("corpus", nargs="?", help="directory of .py files (default: the "
                           "standard library of this interpreter)")
    arguments.add_argument("--runs", type=int, default=3, help="runs of each case (best of)")
    arguments.add_argument("--scale", type=float, default=100.0,
                           help="also draw the model for a corpus this many times bigger")
    arguments.add_argument("--plot", default=os.path.join(os.path.dirname(os.path.abspath(
        __file__)), "..", "docs", "dump_scaling.svg"), help="where to write the SVG plot")
    options = arguments.parse_args()
    corpus = load_corpus(options.corpus, skip_installed=False) if options.corpus else (
        default_corpus())
    print(f"corpus: {corpus.root}: {len(corpus.paths):,} files, {corpus.size / MB:.2f} MB; "
          f"Python {sys.version.split()[0]}; {os.cpu_count()} cores; load average {load_text()}")
    costs = measure(corpus, options.runs)
    print_costs(costs)
    print_check(costs)
    print_curve(costs, [1, options.scale])
    svg_plot(costs, [1, options.scale], options.plot)
    print(f"\nplot: {os.path.relpath(options.plot)}")


if __name__ == "__main__":
    main()
