"""JSON-RPC 2.0 over a byte stream with Content-Length framing, as the protocol sends it.

A thread of its own reads the input, so that the server can tell at any moment whether a
message waits, and do background work between messages without blocking on a read. Large
results are written by the server as JSON text and sent as they are."""
import json
import queue
import threading

EOF = object()  # what receive() gives once the input has ended


class RawJSON(str):
    """A result that is already JSON text: sent as it is."""


def _read_message(stream):
    """The next message's body as bytes, or None at the end of the input."""
    length = None
    while True:
        header = stream.readline()
        if not header:
            return None
        if header in (b"\r\n", b"\n"):
            break
        name, _, value = header.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    if length is None:
        raise ValueError("a message came without its Content-Length")
    body = stream.read(length)
    return body if len(body) == length else None


class Connection:
    def __init__(self, reader, writer):
        self._writer = writer
        self._lock = threading.Lock()
        self._incoming = queue.SimpleQueue()
        threading.Thread(target=self._read_all, args=(reader,), daemon=True).start()

    def _read_all(self, reader):
        try:
            while (body := _read_message(reader)) is not None:
                try:
                    self._incoming.put(json.loads(body))
                except ValueError:
                    self._incoming.put({"invalid": True})
        finally:
            self._incoming.put(EOF)

    def receive(self, block=True):
        """The next message (a dict), EOF, or None when none waits and block is false."""
        try:
            return self._incoming.get(block)
        except queue.Empty:
            return None

    def pending(self):
        return not self._incoming.empty()

    def _send(self, text):
        body = text.encode("utf-8")
        with self._lock:
            self._writer.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
            self._writer.flush()

    def respond(self, ident, result):
        payload = result if isinstance(result, RawJSON) else json.dumps(result)
        self._send('{"jsonrpc":"2.0","id":%s,"result":%s}' % (json.dumps(ident), payload))

    def fail(self, ident, code, message):
        self._send(json.dumps({"jsonrpc": "2.0", "id": ident,
                               "error": {"code": code, "message": message}}))

    def notify(self, method, params):
        self._send(json.dumps({"jsonrpc": "2.0", "method": method, "params": params}))

    def request(self, ident, method, params):
        self._send(json.dumps({"jsonrpc": "2.0", "id": ident, "method": method,
                               "params": params}))
