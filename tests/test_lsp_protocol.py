"""The server's life cycle and its answers to what a client library never sends: requests out of
turn, unknown methods, positions past the end; edits that the module's document refuses, after
which the server keeps the client's text until it reads again."""
import json
import subprocess
import sys

import pytest

import lsp_client as lc

SERVER = [sys.executable, "-m", "logicalline_lsp"]


class RawClient:
    def __init__(self):
        self.process = subprocess.Popen(SERVER, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0
        self.logged = []

    def send(self, method, params=None, request=True):
        message = {"jsonrpc": "2.0", "method": method, "params": params}
        if request:
            self.next_id += 1
            message["id"] = self.next_id
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
        self.process.stdin.flush()
        return self.answer() if request else None

    def answer(self):
        """The answer to the last request, passing over notifications."""
        while True:
            length = 0
            while (header := self.process.stdout.readline()) not in (b"\r\n", b""):
                if header.lower().startswith(b"content-length:"):
                    length = int(header.split(b":")[1])
            message = json.loads(self.process.stdout.read(length))
            if message.get("method") == "window/logMessage":
                self.logged.append(message["params"])
            if message.get("id") == self.next_id:
                return message

    def outline_names(self, uri):
        result = self.send("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
        return [symbol["name"] for symbol in result["result"]]

    def open(self, uri, text):
        self.send("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "python", "version": 1, "text": text}}, request=False)

    def change(self, uri, *changes):
        """Sends one notification of changes: (start, end, text) each, positions as pairs, or
        a text alone for the whole of it."""
        events = [{"text": change} if isinstance(change, str) else {"range": {
            "start": {"line": change[0][0], "character": change[0][1]},
            "end": {"line": change[1][0], "character": change[1][1]}}, "text": change[2]}
            for change in changes]
        self.send("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                             "contentChanges": events}, request=False)

    def tokens(self, uri):
        return self.send("textDocument/semanticTokens/full",
                         {"textDocument": {"uri": uri}})["result"]["data"]

    def start(self, encoding="utf-16"):
        self.send("initialize", {"capabilities": {"general": {"positionEncodings": [encoding]}}})
        self.send("initialized", {}, request=False)
        return self

    def finish(self, shutdown=True):
        if shutdown:
            assert self.send("shutdown") == {"jsonrpc": "2.0", "id": self.next_id, "result": None}
        self.send("exit", request=False)
        return self.process.wait(timeout=10)


def test_life_cycle_and_errors():
    client = RawClient()
    before = client.send("textDocument/documentSymbol", {"textDocument": {"uri": "file:///a"}})
    assert before["error"]["code"] == -32002  # not initialized
    assert client.send("initialize", {"capabilities": {}})["result"]["capabilities"][
        "positionEncoding"] == "utf-16"
    client.send("initialized", {}, request=False)
    assert client.send("textDocument/hover", {})["error"]["code"] == -32601
    assert client.send("textDocument/documentSymbol",
                       {"textDocument": {"uri": "file:///unknown.py"}})["result"] is None
    uri = "file:///a.py"
    client.open(uri, "def a(): pass\ndef b(): pass\n")
    client.change(uri, ((1, 0), (9, 0), ""))  # an end past the last line is the end of the text
    assert client.outline_names(uri) == ["a"]
    client.change(uri, ((0, 99), (0, 99), "\ndef d(): pass"))  # past a line's end: its end
    assert client.outline_names(uri) == ["a", "d"]
    assert client.send("initialize", {"capabilities": {}})["error"]["code"] == -32603
    assert client.finish() == 0


def test_exit_without_shutdown_fails():
    client = RawClient()
    client.send("initialize", {"capabilities": {}})
    assert client.finish(shutdown=False) == 1


@pytest.mark.parametrize("capabilities, chosen", [
    ({"general": {"positionEncodings": ["utf-32", "utf-8"]}}, "utf-32"),  # the client's order
    ({"general": {"positionEncodings": ["latin-1", "utf-8"]}}, "utf-8"),  # unknown ones passed
    ({"general": {"positionEncodings": ["latin-1"]}}, "utf-16"),  # none known: the default
    ({"offsetEncoding": ["utf-8", "utf-16"]}, "utf-8"),  # the older extension's list
    ({"general": {"positionEncodings": ["utf-16"]}, "offsetEncoding": ["utf-8"]}, "utf-16"),
])
def test_position_encoding_negotiation(capabilities, chosen):
    from logicalline_lsp.server import negotiate_encoding

    assert negotiate_encoding(capabilities) == chosen


TWO = "def a(): pass\ndef b(): pass\n"
# (encoding, opened text, steps): each step one notification of changes (see RawClient.change),
# then the client's text, the outline's top names and whether the text reads. While it does not,
# the names are the last readable text's and there are no semantic tokens.
REFUSALS = [
    ("utf-8", TWO, [  # replaced whole by a text that does not read, then by one that does
        (["def x(): '\0'\n"], "def x(): '\0'\n", ["a", "b"], False),
        (["def y(): pass\n"], "def y(): pass\n", ["y"], True),
    ]),
    ("utf-32", "def a(\0): pass\n", [  # opened with a NUL byte: nothing to show yet
        ([((0, 6), (0, 7), "")], "def a(): pass\n", ["a"], True),
    ]),
    ("utf-16", "s = '😀'\ndef a(): pass\n", [  # the second half of a surrogate pair deleted
        ([((0, 6), (0, 7), ""), ((1, 0), (1, 0), "def b(): pass\n")],
         "s = '\ud83d'\ndef b(): pass\ndef a(): pass\n", ["b", "a"], True),
        ([((0, 6), (0, 6), "x")],  # after the half that stays
         "s = '\ud83dx'\ndef b(): pass\ndef a(): pass\n", ["b", "a"], True),
    ]),
]


@pytest.mark.parametrize("encoding, text, steps", REFUSALS)
def test_a_text_that_does_not_read_is_kept_until_it_does(encoding, text, steps):
    client, uri = RawClient().start(encoding), "file:///refused.py"
    client.open(uri, text)
    served = None if "\0" in text else text  # the last text that read
    turns = [served is None]  # the log tells each time the text stops reading
    for changes, after, names, reads in steps:
        client.change(uri, *changes)
        turns.append(text is served and not reads)
        text = after
        served = text if reads else served
        assert client.outline_names(uri) == names == (
            [] if served is None else [s[0] for s in lc.fresh_outline(served, encoding)])
        assert client.tokens(uri) == (lc.fresh_semantic_tokens(text, encoding) if reads else [])
    warnings = [entry["message"] for entry in client.logged if entry["type"] == 2]
    assert len(warnings) == sum(turns) and all("does not read" in w for w in warnings)
    assert client.finish() == 0
