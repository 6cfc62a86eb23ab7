"""The server's life cycle and its answers to what a client library never sends: requests out of
turn, unknown methods, positions past the end, an edit that the document refuses."""
import json
import os
import subprocess
import sys

import pytest

SERVER = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                       "lsp_model_server.py")]


class RawClient:
    def __init__(self):
        self.process = subprocess.Popen(SERVER, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0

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
            if message.get("id") == self.next_id:
                return message

    def outline_names(self, uri):
        result = self.send("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
        return [symbol["name"] for symbol in result["result"]]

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
    client.send("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "python", "version": 1,
        "text": "def a(): pass\ndef b(): pass\n"}}, request=False)

    def change(start, end, text):
        client.send("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": 2}, "contentChanges": [{"range": {
                "start": {"line": start[0], "character": start[1]},
                "end": {"line": end[0], "character": end[1]}}, "text": text}]}, request=False)

    change((1, 0), (9, 0), "")  # an end past the last line is the end of the text
    assert client.outline_names(uri) == ["a"]
    change((1, 0), (1, 0), "def c(): x = '\0'\n")  # binary data: refused, the text stays
    change((0, 99), (0, 99), "\ndef d(): pass")  # past a line's end is its end
    assert client.outline_names(uri) == ["a", "d"]
    assert client.send("initialize", {"capabilities": {}})["error"]["code"] == -32603
    assert client.finish() == 0


@pytest.mark.parametrize("shutdown, status", [(True, 0), (False, 1)])
def test_exit_status(shutdown, status):
    client = RawClient()
    client.send("initialize", {"capabilities": {}})
    assert client.finish(shutdown) == status


@pytest.mark.parametrize("capabilities, chosen", [
    ({}, "utf-16"),  # the protocol's default
    ({"general": {"positionEncodings": ["utf-32", "utf-8"]}}, "utf-32"),  # the client's order
    ({"general": {"positionEncodings": ["latin-1", "utf-8"]}}, "utf-8"),  # unknown ones passed
    ({"general": {"positionEncodings": ["latin-1"]}}, "utf-16"),
    ({"offsetEncoding": ["utf-8", "utf-16"]}, "utf-8"),  # the older extension's list
    ({"general": {"positionEncodings": ["utf-16"]}, "offsetEncoding": ["utf-8"]}, "utf-16"),
])
def test_position_encoding_negotiation(capabilities, chosen):
    from logicalline_lsp.server import negotiate_encoding

    assert negotiate_encoding(capabilities) == chosen
