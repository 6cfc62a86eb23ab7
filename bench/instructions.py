"""Instructions of reading, counted by callgrind: figures that do not move with the load of a
shared machine, for comparing two builds of the module, and the module with `tokenize`.

    python3.10 bench/instructions.py [--sample non-test|all] [--every N] [--against M]
                                     [--option NAME=VALUE ...] [--profile DIR] [MODE ...]

Reads every Nth file of the sample (default: every 12th non-test file of the interpreter's
standard library, the one in which `os` lies; third-party packages are never in it) into memory,
then counts the instructions of one pass over them in each MODE (default: all), less a pass that
only loads the files and imports what the mode runs:
  parse     GetLogicalLineList through a BytesIO's readline
  tokens    the same, then every line's fTokens
  buffer    GetLogicalLineListFromBuffer
  bytearray the same, from a bytearray copy of each file (made in its pass and in its loading
            pass, counted in neither)
  tokenize  tokenize.tokenize through a BytesIO's readline, its tokens counted to the end
Each mode is printed with its instructions in all, per MB, and how many times fewer than
`tokenize` needs on the same files. `tokenize` is counted once per run, unless --against gives
its count (in millions, from an earlier run on the same sample and interpreter).

A non-test file lies in no directory named test or tests and has a name that does not begin with
test_. On Python 3.10.13, every 12th of them is 61 files, 0.71 MB: the sample that the module's
targets against `tokenize` are set on. `--sample all --every 20` is the sample of earlier rounds.

The pass runs in a fresh interpreter, so the module's process-wide tables start empty and their
first sightings are counted too; the interpreter's shutdown is not counted. The module is the one
the running interpreter imports (PYTHONPATH chooses a build). --option passes a keyword option to
CreateLogicalLineParser, its value read as a Python literal (feature_version=(3,15)). --profile
keeps each pass's callgrind output in DIR, with counts per instruction, for callgrind_annotate,
and prints each mode's costliest functions less what they cost in the loading pass: a function's
own instructions, those of the code inlined into it included.
"""

import argparse
import ast
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

MODES = ("parse", "tokens", "buffer", "bytearray", "tokenize")

CHILD = r"""
import io, os, sys
root = os.path.dirname(os.__file__)

def chosen(directory, name):
    if not name.endswith(".py") or "-packages" in directory:
        return False
    if SAMPLE == "all":
        return True
    folders = os.path.relpath(directory, root).split(os.sep)
    return not name.startswith("test_") and "test" not in folders and "tests" not in folders

paths = sorted(os.path.join(d, n) for d, _, names in os.walk(root) for n in names
               if chosen(d, n))[::EVERY]
sources = []
for path in paths:
    with open(path, "rb") as handle:
        sources.append(handle.read())
print(len(sources), sum(map(len, sources)), file=sys.stderr)
if MODE in ("bytearray", "load bytearray"):
    sources = [bytearray(data) for data in sources]
if MODE in ("tokenize", "load tokenize"):
    import collections, tokenize
else:
    import logicalline
    parser = logicalline.CreateLogicalLineParser(**OPTIONS)
if MODE == "tokenize":
    for data in sources:
        try:
            # Tokens counted as bench/compare.py counts them.
            collections.deque(enumerate(tokenize.tokenize(io.BytesIO(data).readline), 1),
                              maxlen=1)
        except (SyntaxError, tokenize.TokenError):
            pass  # read as far as tokenize goes, as a host that reads many files would
elif not MODE.startswith("load"):
    for data in sources:
        if MODE in ("buffer", "bytearray"):
            lines = parser.GetLogicalLineListFromBuffer(data)
        else:
            lines = parser.GetLogicalLineList(io.BytesIO(data).readline)
        if MODE == "tokens":
            for line in lines:
                line.fTokens
sys.stdout.flush()
os._exit(0)  # what the interpreter's shutdown releases is no part of reading
"""


def count(mode, settings, profile=None):
    """Returns (instructions, files, bytes of source) of one pass in a fresh interpreter."""
    code = (CHILD.replace("SAMPLE", repr(settings.sample)).replace("EVERY", str(settings.every))
            .replace("MODE", repr(mode)).replace("OPTIONS", repr(settings.options)))
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        if profile:
            out = os.path.join(profile, f"callgrind.{mode.replace(' ', '-')}")
        extra = ["--dump-instr=yes"] if profile else []
        # Addresses steer some table lookups: without randomised addresses the count repeats.
        fixed = ["setarch", os.uname().machine, "-R"] if shutil.which("setarch") else []
        done = subprocess.run([*fixed, "valgrind", "--tool=callgrind", *extra,
                               f"--callgrind-out-file={out}", sys.executable, "-c", code],
                              capture_output=True, text=True, env=dict(os.environ,
                                                                        PYTHONHASHSEED="0"))
        if done.returncode != 0:
            sys.exit(done.stderr)
        with open(out) as counts:
            total = re.search(r"^totals: (\d+)", counts.read(), re.M)
    files, size = next(map(int, line.split()) for line in done.stderr.splitlines()
                       if re.fullmatch(r"\d+ \d+", line))
    return int(total.group(1)), files, size


def own_costs(path):
    """Returns {function: own instructions} of a callgrind output, and {function: its object
    file}. Code inlined from another file is listed apart, under the function it was inlined
    into; it is counted with that function here."""
    done = subprocess.run(["callgrind_annotate", "--threshold=100", "--auto=no", path],
                          capture_output=True, text=True, check=True)
    costs = collections.Counter()
    objects = {}
    for line in done.stdout.splitlines():
        found = re.match(r"\s*([\d,]+) \([^)]*\)\s+(.*?)(?: \[(.*)\])?$", line)
        if not found or ":" not in found.group(2):
            continue
        function = re.sub(r"'\d+$", "", found.group(2).split(":", 1)[1])
        costs[function] += int(found.group(1).replace(",", ""))
        if found.group(3):
            objects[function] = os.path.basename(found.group(3))
    return costs, objects


def print_profile(mode, load, settings, top=30):
    """Prints the costliest functions of a mode's pass, less their cost in the loading pass."""
    prefix = os.path.join(settings.profile, "callgrind.")
    costs, objects = own_costs(prefix + mode)
    costs.subtract(own_costs(prefix + load.replace(" ", "-"))[0])
    print(f"  {mode}: costliest functions, in M instructions")
    for function, cost in costs.most_common(top):
        print(f"  {cost / 1e6:8.2f}  {function[:80]}  [{objects.get(function, '')}]")


def main():
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    arguments.add_argument("modes", nargs="*", metavar="MODE")
    arguments.add_argument("--sample", choices=("non-test", "all"), default="non-test")
    arguments.add_argument("--every", type=int, default=12)
    arguments.add_argument("--against", type=float, metavar="M",
                           help="tokenize's count in millions, from an earlier run")
    arguments.add_argument("--option", action="append", default=[], metavar="NAME=VALUE")
    arguments.add_argument("--profile", metavar="DIR")
    settings = arguments.parse_args()
    unknown = set(settings.modes) - set(MODES)
    if unknown:
        arguments.error(f"unknown mode {', '.join(sorted(unknown))}; modes: {', '.join(MODES)}")
    settings.options = {}
    for item in settings.option:
        name, _, value = item.partition("=")
        settings.options[name] = ast.literal_eval(value)
    if settings.profile:
        os.makedirs(settings.profile, exist_ok=True)
    modes = settings.modes or MODES
    bases = {}
    profiles = []

    def net(mode):
        """Returns the mode's instructions less the loading pass of what it runs, and the size."""
        load = f"load {mode}" if mode in ("tokenize", "bytearray") else "load"
        if load not in bases:
            bases[load] = count(load, settings, settings.profile)
        total, _, _ = count(mode, settings, settings.profile)
        if settings.profile:
            profiles.append((mode, load))
        return total - bases[load][0], bases[load][2]

    results = {}
    if settings.against:
        results["tokenize"] = settings.against * 1e6
    else:
        results["tokenize"], _ = net("tokenize")
    if "load" not in bases:
        bases["load"] = count("load", settings, settings.profile)
    _, files, size = bases["load"]
    print(f"sample: every {settings.every}th {settings.sample} file, {files} files, "
          f"{size / 1e6:.3f} MB; options {settings.options}")
    for mode in modes:
        if mode not in results:
            results[mode], _ = net(mode)
        total = results[mode]
        print(f"{mode:<9} {total / 1e6:9.2f} M instructions {total / (size / 1e6) / 1e6:9.2f} M/MB "
              f"{results['tokenize'] / total:7.1f}x tokenize")
    for mode, load in profiles:
        if mode in modes:
            print_profile(mode, load, settings)


if __name__ == "__main__":
    main()
