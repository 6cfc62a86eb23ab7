"""Drives logicalline-lsp from headless Neovim's built-in LSP client: random edits through the
buffer API, undo among them, in each position encoding and line end, and after each edit compares
the server's outline with a fresh read of the buffer's text, and with ast where the text parses.

Usage: python3 tools/nvim_lsp_check.py [--edits N] [--seed S] [--nvim PATH]
The server runs as `python -m logicalline_lsp` with this interpreter. No NUL byte is typed:
Neovim 0.7's client leaves one out of its own copy of the lines, so that the change it sends when
the byte is removed again leaves it in the server's text (the tests send such edits themselves)."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

import lsp_client as lc  # noqa: E402

SERVER = [sys.executable, "-m", "logicalline_lsp"]
START = """import os


@dec
class Ü𐐀(Base):
    '''Doc.'''

    def method(self, x=(1,
                        2)):
        return f"{x}😀"


def top(a): return [a,
                    a]
"""
# (position encoding, Neovim's fileformat: the line end of its text).
RUNS = [("utf-16", "unix"), ("utf-8", "dos"), ("utf-32", "mac")]


def run(nvim, encoding, fileformat, edits, seed, folder):
    path = os.path.join(folder, f"edited_{encoding}.py")
    with open(path, "w", encoding="utf-8", newline="\n") as handle:
        handle.write(START)
    out = os.path.join(folder, f"outlines_{encoding}.jsonl")
    environment = dict(os.environ, LL_FILE=path, LL_SERVER=json.dumps(SERVER),
                       LL_ENCODING=encoding, LL_FILEFORMAT=fileformat, LL_EDITS=str(edits),
                       LL_SEED=str(seed), LL_OUT=out)
    script = os.path.join(HERE, "nvim_lsp_check.lua")
    subprocess.run([nvim, "--headless", "--clean", "-n", "-c", f"luafile {script}"],
                   env=environment, stdin=subprocess.DEVNULL, timeout=600, check=False)
    with open(out, encoding="utf-8") as handle:
        records = [json.loads(line) for line in handle]
    return check(records, encoding, edits)


def check(records, encoding, edits):
    """(edits compared, texts that parsed); raises AssertionError at the first difference."""
    parsed = 0
    for number, record in enumerate(records, 1):
        if "error" in record:
            raise AssertionError(f"Neovim: {record['error']}")
        text, got = record["text"], lc.symbol_tree(record["outline"] or [])
        fresh = lc.fresh_outline(text, encoding)
        if got != fresh:
            raise AssertionError(f"edit {number} in {encoding}: the outline differs from a "
                                 f"fresh read of {text!r}:\n{got}\n{fresh}")
        by_ast = lc.ast_outline(text)
        if by_ast is not None:
            parsed += 1
            if lc.lines_of(got) != by_ast:
                raise AssertionError(f"edit {number} in {encoding}: the outline differs from "
                                     f"ast on {text!r}:\n{got}\n{by_ast}")
    if len(records) != edits:
        raise AssertionError(f"{encoding}: Neovim made {len(records)} of {edits} edits")
    return len(records), parsed


PROBE = """
local out = assert(io.open(vim.env.LL_OUT, "w"))
local attached = vim.wait(20000, function()
  local _, client = next(vim.lsp.buf_get_clients(0))
  return client ~= nil and client.initialized
end, 10)
local names = {}
if attached then
  local params = { textDocument = { uri = vim.uri_from_bufnr(0) } }
  local answers = vim.lsp.buf_request_sync(0, "textDocument/documentSymbol", params, 20000)
  for _, answer in pairs(answers or {}) do
    for _, symbol in ipairs(answer.result or {}) do table.insert(names, symbol.name) end
  end
end
out:write(vim.fn.json_encode(names))
out:close()
vim.cmd("qall!")
"""


def check_recipe(nvim, folder):
    """Runs the Neovim recipe of docs/lsp.md as it stands there, as a user's init.lua, with
    `logicalline-lsp` on the PATH, and returns the outline's top names of a file opened."""
    with open(os.path.join(HERE, "..", "docs", "lsp.md"), encoding="utf-8") as handle:
        recipe = handle.read().split("```lua\n", 1)[1].split("```", 1)[0]
    files = {"init.lua": recipe, "probe.lua": PROBE, "recipe.py": START,
             "bin/logicalline-lsp": "#!/bin/sh\nexec %s \"$@\"\n" % " ".join(SERVER)}
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        with open(os.path.join(folder, name), "w", encoding="utf-8") as handle:
            handle.write(text)
    os.chmod(os.path.join(folder, "bin", "logicalline-lsp"), 0o755)
    out = os.path.join(folder, "recipe.json")
    environment = dict(os.environ, LL_OUT=out,
                       PATH=os.path.join(folder, "bin") + os.pathsep + os.environ["PATH"])
    subprocess.run([nvim, "--headless", "-n", "-i", "NONE", "-u", os.path.join(folder, "init.lua"),
                    "recipe.py", "-c", "luafile probe.lua"], cwd=folder, env=environment,
                   stdin=subprocess.DEVNULL, timeout=120, check=False)
    with open(out, encoding="utf-8") as handle:
        return json.load(handle)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--edits", type=int, default=400, help="edits per encoding")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--nvim", default=shutil.which("nvim") or "nvim")
    args = parser.parse_args()
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as folder:
        names = check_recipe(args.nvim, folder)
        expected = [name for name, *_ in lc.ast_outline(START)]
        if names != expected:
            raise AssertionError(f"the recipe of docs/lsp.md gave the outline {names}, not "
                                 f"{expected}")
        print(f"docs/lsp.md's recipe as init.lua: the server attached, outline {names}")
        for index, (encoding, fileformat) in enumerate(RUNS):
            count, parsed = run(args.nvim, encoding, fileformat, args.edits, args.seed + index,
                                folder)
            print(f"{encoding}, line ends {fileformat}: {count} edits by Neovim, every outline "
                  f"equal to a fresh read's; {parsed} texts parsed, each outline equal to ast's")
    print(f"done in {time.monotonic() - started:.1f} s")


if __name__ == "__main__":
    main()
