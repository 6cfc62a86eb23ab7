"""Times language servers side by side over stdio, as an editor uses them: documentSymbol on an
open file, and a one-character change followed by documentSymbol, medians of --runs requests,
on files of about 12,000 and 50,000 lines made from the standard library.

Usage: python3 bench/lsp.py [--jedi PATH] [--runs 15] [--lines 12000 50000]
logicalline-lsp runs with this interpreter (`python -m logicalline_lsp`); jedi-language-server
is found by --jedi or on the PATH (install it in a virtual environment of its own), and left out
with a note when it is not there."""
import argparse
import ast
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import sysconfig
import tempfile
import time


def make_source(lines):
    """Standard library modules that parse on their own, one after another, sorted by path,
    until the text holds at least `lines` lines. `from __future__` imports are left out, as they
    may only open a module."""
    stdlib = sysconfig.get_paths()["stdlib"]
    parts, count = [], 0
    for folder, subfolders, files in sorted(os.walk(stdlib)):
        subfolders[:] = sorted(d for d in subfolders if d not in ("test", "tests", "site-packages",
                                                                    "idlelib", "lib2to3"))
        for name in sorted(files):
            if not name.endswith(".py"):
                continue
            try:
                with open(os.path.join(folder, name), encoding="utf-8") as handle:
                    text = handle.read()
                ast.parse(text)
            except (SyntaxError, UnicodeDecodeError, ValueError):
                continue
            if "from __future__" in text:
                continue
            parts.append(text if text.endswith("\n") else text + "\n")
            count += text.count("\n")
            if count >= lines:
                return "".join(parts)
    return "".join(parts)


ANSWER_ID = re.compile(rb'"id"\s*:\s*(\d+)')


class Client:
    """A language client over the server's stdin and stdout, one request at a time."""

    def __init__(self, command, root):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, cwd=root)
        self.next_id = 0

    def send(self, method, params, request=True):
        message = {"jsonrpc": "2.0", "method": method, "params": params}
        if request:
            self.next_id += 1
            message["id"] = self.next_id
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
        self.process.stdin.flush()

    def answer(self):
        """The raw body of the answer to the last request; notifications and the server's own
        requests on the way are read (and the requests answered) too."""
        while True:
            length = 0
            while (header := self.process.stdout.readline()) not in (b"\r\n", b""):
                if header.lower().startswith(b"content-length:"):
                    length = int(header.split(b":")[1])
            if not length:
                raise RuntimeError("the server closed its output")
            body = self.process.stdout.read(length)
            if b'"method"' in body[:200]:
                message = json.loads(body)
                if "id" in message and "method" in message:
                    self._reply(message["id"])
                continue
            # The answer's id opens it (both servers write it first or second): the client's
            # time stays out of the figures, as a 1 MB answer takes 10 ms to decode.
            found = ANSWER_ID.search(body[:100])
            ident = int(found.group(1)) if found else json.loads(body).get("id")
            if ident == self.next_id:
                return body

    def _reply(self, ident):
        body = json.dumps({"jsonrpc": "2.0", "id": ident, "result": None}).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
        self.process.stdin.flush()

    def call(self, method, params):
        self.send(method, params)
        return self.answer()

    def close(self):
        try:
            self.call("shutdown", None)
            self.send("exit", None, request=False)
            self.process.wait(timeout=30)
        except (OSError, RuntimeError, subprocess.TimeoutExpired):
            self.process.kill()


CAPABILITIES = {"textDocument": {"documentSymbol": {"hierarchicalDocumentSymbolSupport": True},
                                 "synchronization": {"didSave": True}}}


def time_server(command, root, path, text, runs):
    """(documentSymbol, change + documentSymbol) medians in ms, and the symbols' count."""
    client = Client(command, root)
    uri = "file://" + path
    client.call("initialize", {"processId": os.getpid(), "rootUri": "file://" + root,
                               "capabilities": CAPABILITIES})
    client.send("initialized", {}, request=False)
    client.send("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "python", "version": 1, "text": text}}, request=False)
    symbols = {"textDocument": {"uri": uri}}
    count = len(json.loads(client.call("textDocument/documentSymbol", symbols))["result"])
    time.sleep(1.0)  # whatever the server does in the background after opening
    plain = []
    for _ in range(runs):
        started = time.perf_counter()
        client.call("textDocument/documentSymbol", symbols)
        plain.append(time.perf_counter() - started)
    row = len(text.splitlines()) // 2
    changed = []
    for version in range(2, 2 + runs):
        insert = version % 2 == 0  # a space typed at a line's start, then deleted
        change = {"range": {"start": {"line": row, "character": 0},
                            "end": {"line": row, "character": 0 if insert else 1}},
                  "text": " " if insert else ""}
        started = time.perf_counter()
        client.send("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                               "contentChanges": [change]}, request=False)
        client.call("textDocument/documentSymbol", symbols)
        changed.append(time.perf_counter() - started)
    client.close()
    return statistics.median(plain) * 1e3, statistics.median(changed) * 1e3, count


def version_of(command):
    try:
        return subprocess.run(command + ["--version"], capture_output=True, text=True,
                              timeout=60).stdout.strip()
    except OSError:
        return "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jedi", default=shutil.which("jedi-language-server"),
                        help="the jedi-language-server executable")
    parser.add_argument("--server", help="the command that starts logicalline-lsp "
                        "(default: this interpreter's python -m logicalline_lsp)")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--lines", type=int, nargs="+", default=[12000, 50000])
    args = parser.parse_args()
    servers = [("logicalline-lsp", shlex.split(args.server) if args.server else
                [sys.executable, "-m", "logicalline_lsp"])]
    if args.jedi:
        jedi = os.path.abspath(args.jedi) if os.sep in args.jedi else args.jedi
        servers.append(("jedi-language-server " + version_of([jedi]), [jedi]))
    else:
        print("jedi-language-server: not found (--jedi PATH)")
    print(f"Python {sys.version.split()[0]}, medians of {args.runs}, in ms\n")
    print("| file | server | symbols | documentSymbol | 1-character change + documentSymbol |")
    print("|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as root:
        for lines in args.lines:
            text = make_source(lines)
            path = os.path.join(root, f"stdlib_{lines}.py")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
            label = f"{text.count(chr(10)):,} lines"
            times = []
            for name, command in servers:
                plain, changed, count = time_server(command, root, path, text, args.runs)
                times.append((plain, changed))
                print(f"| {label} | {name} | {count} | {plain:,.1f} | {changed:,.1f} |",
                      flush=True)
                label = ""
            if len(times) == 2:  # the target: logicalline-lsp at least 100 times faster
                (ours, ours_changed), (theirs, theirs_changed) = times
                print(f"| | jedi-language-server's time over logicalline-lsp's | | "
                      f"{theirs / ours:,.0f}x | {theirs_changed / ours_changed:,.0f}x |",
                      flush=True)


if __name__ == "__main__":
    main()
