"""What bounds the dump tool's --jobs, measured on this machine, and the wall time that follows for
1 to 64 workers on a corpus of a given size.

    python3.10 bench/dump_scaling.py [CORPUS_DIR] [--runs N] [--scale X] [--plot PATH]

Measured here, each the best of --runs fresh runs (default 3), output to /dev/null, the tool
run from compiled bytecode as installed (dump_tool.py says how):
  - start-up: the tool run over an empty file: the interpreter, the imports and the exit, which
    every run pays once, in one process;
  - the walk: finding the corpus's files and their sizes, per file, in a process of its own that
    has imported the tool, as the tool's own process does before anything else;
  - a worker's start-up: the fork, its parser and a first answer, per worker, from such a process;
  - a worker's cost per byte of source, for each output: the CPU time of a -j 1 run less its
    start-up and walk, per byte; and the workers' overhead, how much more the workers of a -j 2
    run spend on the same files (pages of the fork copied on write, heaps and caches of their own);
  - the parent's own CPU time in -j 2 runs, per task (against a run of tasks 16 times smaller) and
    per byte of output (across text, JSON and the summary, whose outputs differ a thousandfold).

The model: wall(N) = start-up + walk x files + fork x N
                     + max(work x overhead / N + tail, parent per task x tasks(N),
                           parent per output byte x output bytes)
with tasks(N) as the tool splits the corpus for N workers, and tail half the work of the last,
smallest task (the workers do not end at once); -j 1 reads in the one process, so wall(1) is
start-up + walk + work. It assumes N idle cores, and output that costs nothing to take (/dev/null):
a slower reader bounds every N alike. It is checked against the -j 1 and -j 2 runs measured here,
which needs two idle cores (say so when it is not); --scale X draws it for a corpus X times this
one, of as many more files of the same sizes.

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
# The tool with tasks this many times smaller, for the parent's cost per task.
SMALLER = 16
SMALL_TASKS = ("from logicalline_dump import parallel; "
               f"parallel.CHUNK //= {SMALLER}; parallel.SMALLEST //= {SMALLER}; " + TOOL_USAGE)
# Run in a process that has imported the tool: the walk of the inputs and their sizes, per file,
# and the start-up of workers, per worker, each the best of several. Prints both as JSON.
WALK_AND_FORK = """
import json, os, sys, time
import logicalline
from logicalline_dump import cli, parallel, workers
inputs = sys.argv[1:]
walk = fork = float("inf")
for _ in range(3):
    start = time.perf_counter()
    sources = cli.find_sources(inputs, lambda path, message: None)
    sizes = [cli.file_size(path) for path in sources]
    walk = min(walk, (time.perf_counter() - start) / len(sources))
def life(inbox, answer):
    logicalline.CreateLogicalLineParser()
    answer(workers.receive(inbox))
for _ in range(3):
    start = time.perf_counter()
    pool = workers.Workers(8, life)
    for worker in pool.workers:
        pool.send(worker, 0)
    while any(worker.pending for worker in pool.workers):
        list(pool.answers())
    pool.close()
    fork = min(fork, (time.perf_counter() - start) / 8)
print(json.dumps({"walk": walk, "fork": fork}))
"""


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
    done = subprocess.run([sys.executable, "-c", WALK_AND_FORK, *inputs], capture_output=True,
                          check=True, env=tool_env())
    costs.update(json.loads(done.stdout))
    with tempfile.NamedTemporaryFile(suffix=".py") as empty:
        costs["start-up wall"], costs["start-up CPU"], _ = best(runs, ["--summary", empty.name])
    progress("measured the start-up, the walk and the workers' start-up")
    serial_setup = costs["start-up CPU"] + costs["walk"] * costs["files"]
    for style, flags in STYLES:
        one = best(runs, [*flags, "--jobs", "1", *inputs])
        two = best(runs, [*flags, "--jobs", "2", *inputs])
        work = one[1] - serial_setup
        costs[style] = {"-j 1": one, "-j 2": two, "work per byte": work / corpus.size,
                        "overhead": (two[1] - two[2]) / work,
                        "output bytes": output_bytes(flags, inputs)}
        progress(f"measured {style}")
    small = best(runs, ["--summary", "--jobs", "2", *inputs], ("-c", SMALL_TASKS, "--quiet"))
    sizes = [os.path.getsize(path) for path in corpus.paths]
    tasks = len(list(parallel.tasks(corpus.paths, sizes, 2)))
    parallel.CHUNK, parallel.SMALLEST = parallel.CHUNK // SMALLER, parallel.SMALLEST // SMALLER
    small_tasks = len(list(parallel.tasks(corpus.paths, sizes, 2)))
    parallel.CHUNK, parallel.SMALLEST = parallel.CHUNK * SMALLER, parallel.SMALLEST * SMALLER
    costs["parent per task"] = max(small[2] - costs["--summary"]["-j 2"][2], 0.0) / (
        small_tasks - tasks)
    costs["tasks at -j 2"], costs["smaller tasks"] = tasks, small_tasks
    # The parent's own CPU against the bytes of output, over the three outputs: a line fitted.
    points = [(costs[style]["output bytes"], costs[style]["-j 2"][2]) for style, _ in STYLES]
    mean_x = sum(x for x, _ in points) / len(points)
    mean_y = sum(y for _, y in points) / len(points)
    slope = sum((x - mean_x) * (y - mean_y) for x, y in points) / sum(
        (x - mean_x) ** 2 for x, _ in points)
    costs["parent per output byte"] = max(slope, 0.0)
    costs["parent fixed"] = mean_y - slope * mean_x
    progress("measured the parent's cost per task and per output byte")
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
    setup = costs["start-up wall"] + costs["walk"] * costs["files"] * scale
    if workers == 1:
        return setup + work
    tail = own["work per byte"] * own["overhead"] * parallel.SMALLEST / 2
    return setup + costs["fork"] * workers + max(
        work * own["overhead"] / workers + tail,
        costs["parent per task"] * task_count(costs, scale, workers),
        costs["parent per output byte"] * own["output bytes"] * scale)


def print_costs(costs):
    print(f"start-up (the tool on one small file): {costs['start-up wall'] * 1e3:.1f} ms wall, "
          f"{costs['start-up CPU'] * 1e3:.1f} ms CPU")
    print(f"walk: {costs['walk'] * 1e6:.2f} us per file ({costs['files']:,} files: "
          f"{costs['walk'] * costs['files'] * 1e3:.1f} ms)")
    print(f"a worker's start-up: {costs['fork'] * 1e3:.2f} ms (fork, parser, first answer)")
    print(f"the parent, per task: {costs['parent per task'] * 1e6:.0f} us "
          f"({costs['tasks at -j 2']} tasks at -j 2, {costs['smaller tasks']} when "
          f"{SMALLER} times smaller); per MB of output: "
          f"{costs['parent per output byte'] * MB * 1e3:.3f} ms; fixed: "
          f"{costs['parent fixed'] * 1e3:.1f} ms")
    print(f"{'output':<10} {'MB out':>8} {'us/kB src':>9} {'overhead':>8} {'-j1 wall':>8} "
          f"{'-j2 wall':>8} {'-j2 own':>8}")
    for style, _ in STYLES:
        own = costs[style]
        print(f"{style:<10} {own['output bytes'] / MB:>8.1f} {own['work per byte'] * 1e9:>9.2f} "
              f"{own['overhead']:>7.3f}x {own['-j 1'][0]:>8.3f} {own['-j 2'][0]:>8.3f} "
              f"{own['-j 2'][2]:>8.3f}")
    print("(us/kB src: a worker's CPU per kB of source; overhead: the -j 2 workers' CPU over "
          "the same work in one process; walls and the parent's own CPU in seconds)")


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
