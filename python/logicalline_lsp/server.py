"""The language server: the protocol's life cycle, the open documents and the requests, one
message at a time, with the workspace index read in small steps whenever no message waits."""
import argparse
import os
import sys
import time
from importlib.metadata import PackageNotFoundError, version

from . import outline, rpc, semantic, workspace
from .documents import Document
from .folding import folding_ranges

ENCODINGS = ("utf-8", "utf-16", "utf-32")
METHOD_NOT_FOUND, INVALID_REQUEST, INTERNAL_ERROR, NOT_INITIALIZED = -32601, -32600, -32603, -32002
REPORT_EVERY = 0.1  # seconds between progress reports


def _version():
    try:
        return version("logicalline")
    except PackageNotFoundError:
        return "0"


def negotiate_encoding(capabilities):
    """The first unit that the client offers and the document knows; UTF-16 by default. The
    protocol's general.positionEncodings comes first, the older offsetEncoding after it."""
    offered = ((capabilities.get("general") or {}).get("positionEncodings")
               or capabilities.get("offsetEncoding") or [])
    return next((name for name in offered if name in ENCODINGS), "utf-16")


class Server:
    def __init__(self, connection):
        self.connection = connection
        self.documents = {}  # uri: Document
        self.encoding = "utf-16"
        self.capabilities = {}
        self.index = None
        self.state = "new"  # then "running", "shutdown", "exited"
        self.exit_code = 1
        self._next_id = 0
        self._replies = {}  # id of a request we sent: what to do with its answer
        self._progress = None  # token of the running progress, "" while it is being created
        self._reported = 0.0

    # The loop.

    def run(self):
        while self.state != "exited":
            idle = self.index is None or not self.index.busy() or self._progress == ""
            message = self.connection.receive(block=idle or self.state != "running")
            if message is rpc.EOF:
                return 0 if self.state == "shutdown" else 1
            if message is None:
                self._index_step()
            else:
                self.handle(message)
        return self.exit_code

    def handle(self, message):
        method, ident = message.get("method"), message.get("id")
        if method is None:
            if ident in self._replies:
                self._replies.pop(ident)(message.get("result"), message.get("error"))
            return
        if ident is None:
            handler = self.NOTIFICATIONS.get(method)
            if handler is not None and (self.state == "running" or method == "exit"):
                self._guarded(handler, message.get("params") or {})
            return
        if self.state != "running" and method != "initialize":
            code = NOT_INITIALIZED if self.state == "new" else INVALID_REQUEST
            self.connection.fail(ident, code, f"{method}: the server is {self.state}")
            return
        handler = self.REQUESTS.get(method)
        if handler is None:
            self.connection.fail(ident, METHOD_NOT_FOUND, f"unknown method {method}")
            return
        try:
            result = handler(self, message.get("params") or {})
        except Exception as error:  # an answer for the client, and the server goes on
            self.connection.fail(ident, INTERNAL_ERROR, f"{type(error).__name__}: {error}")
        else:
            self.connection.respond(ident, result)

    def _guarded(self, handler, params):
        try:
            handler(self, params)
        except Exception as error:
            self.log(f"{type(error).__name__}: {error}", kind=1)

    def log(self, message, kind=3):
        self.connection.notify("window/logMessage", {"type": kind, "message": message})

    def request(self, method, params, on_reply):
        self._next_id += 1
        ident = f"logicalline-{self._next_id}"
        self._replies[ident] = on_reply
        self.connection.request(ident, method, params)

    # Life cycle.

    def initialize(self, params):
        if self.state != "new":
            raise ValueError("initialize came twice")
        self.capabilities = params.get("capabilities") or {}
        self.encoding = negotiate_encoding(self.capabilities)
        self.index = workspace.WorkspaceIndex(self.encoding)
        self._roots = [workspace.path_of(folder["uri"])
                       for folder in params.get("workspaceFolders") or []]
        if not params.get("workspaceFolders"):
            root = params.get("rootUri")
            self._roots = [workspace.path_of(root)] if root else (
                [params["rootPath"]] if params.get("rootPath") else [])
        self.state = "running"
        result = {"capabilities": self._server_capabilities(),
                  "serverInfo": {"name": "logicalline-lsp", "version": _version()}}
        if "offsetEncoding" in self.capabilities:
            result["offsetEncoding"] = self.encoding
        return result

    def _server_capabilities(self):
        return {
            "positionEncoding": self.encoding,
            "textDocumentSync": {"openClose": True, "change": 2, "save": {"includeText": False}},
            "documentSymbolProvider": True,
            "foldingRangeProvider": True,
            "semanticTokensProvider": {"legend": semantic.legend(), "full": True},
            "workspaceSymbolProvider": True,
            "workspace": {"workspaceFolders": {"supported": True, "changeNotifications": True}},
        }

    def initialized(self, params):
        workspace_caps = self.capabilities.get("workspace") or {}
        if (workspace_caps.get("didChangeWatchedFiles") or {}).get("dynamicRegistration"):
            self.request("client/registerCapability", {"registrations": [{
                "id": "logicalline-python-files", "method": "workspace/didChangeWatchedFiles",
                "registerOptions": {"watchers": [{"globPattern": "**/*.py"},
                                                 {"globPattern": "**/*.pyi"}]}}]},
                lambda result, error: None)
        self._add_roots([root for root in self._roots if root])

    def shutdown(self, params):
        self.state = "shutdown"
        return None

    def exit(self, params):
        self.exit_code = 0 if self.state == "shutdown" else 1
        self.state = "exited"

    # Documents.

    def did_open(self, params):
        document = params["textDocument"]
        uri = document["uri"]
        self.documents[uri] = Document(document["text"], self.encoding)
        self._report(uri, False if self.documents[uri].pending is not None else None)

    def did_change(self, params):
        uri = params["textDocument"]["uri"]
        self._report(uri, self.documents[uri].apply(params["contentChanges"]))

    def _report(self, uri, reads):
        """Tells the client's log when a text stops reading (reads False) or reads again."""
        if reads is False:
            self.log(f"{uri}: the text does not read ({self.documents[uri].refusal}); its "
                     "outline and folding ranges stay those of the last text that read, with "
                     "no semantic tokens, until it does", kind=2)
        elif reads:
            self.log(f"{uri}: the text reads again")

    def did_close(self, params):
        uri = params["textDocument"]["uri"]
        self.documents.pop(uri, None)
        self._refresh(uri)

    def did_save(self, params):
        self._refresh(params["textDocument"]["uri"])

    def _answer(self, params, make):
        """make(the module's document at the last text that read); None for a document that is
        not open, and [] for one whose text has never read."""
        document = self.documents.get(params["textDocument"]["uri"])
        if document is None:
            return None
        return [] if document.document is None else make(document.document)

    def document_symbol(self, params):
        return self._answer(params, outline.document_symbols)

    def folding_range(self, params):
        return self._answer(params, folding_ranges)

    def semantic_tokens_full(self, params):
        document = self.documents.get(params["textDocument"]["uri"])
        if document is None:
            return None
        if document.pending is not None:  # tokens of another text would paint the wrong places
            return {"data": []}
        return semantic.semantic_tokens(document.document)

    # The workspace.

    def workspace_symbol(self, params):
        opened = {}
        for uri, document in self.documents.items():
            path = workspace.path_of(uri)
            last = document.document  # at the last text that read
            opened[path or uri] = (uri, [] if last is None else workspace.read_symbols(last))
        return self.index.query(params.get("query", ""), opened)

    def _refresh(self, uri):
        path = workspace.path_of(uri)
        if path is not None:
            self.index.refresh(path)

    def did_change_watched_files(self, params):
        for change in params.get("changes", []):
            path = workspace.path_of(change["uri"])
            if path is None:
                continue
            if change["type"] == 3:
                self.index.forget(path)
            else:
                self.index.refresh(path)

    def did_change_workspace_folders(self, params):
        event = params["event"]
        for folder in event.get("removed", []):
            self.index.remove_root(workspace.path_of(folder["uri"]))
        self._add_roots([workspace.path_of(folder["uri"]) for folder in event.get("added", [])])

    def _add_roots(self, roots):
        for root in roots:
            self.index.add_root(root)
        if not roots or self._progress is not None:
            return
        if (self.capabilities.get("window") or {}).get("workDoneProgress"):
            self._progress = ""
            token = f"logicalline-index-{self._next_id + 1}"
            self.request("window/workDoneProgress/create", {"token": token},
                         lambda result, error: self._begin_progress(None if error else token))

    def _begin_progress(self, token):
        self._progress = token
        if token is not None:
            self._send_progress({"kind": "begin", "title": "Indexing Python files",
                                 "cancellable": False, "percentage": 0})

    def _send_progress(self, value):
        self.connection.notify("$/progress", {"token": self._progress, "value": value})

    def _index_step(self):
        self.index.step()
        if not self._progress:
            return
        done, known = self.index.progress()
        if not self.index.busy():
            self._send_progress({"kind": "end", "message": f"{len(self.index.files)} files"})
            self._progress = None
        elif time.monotonic() - self._reported > REPORT_EVERY:
            self._reported = time.monotonic()
            self._send_progress({"kind": "report", "message": f"{done}/{known} files",
                                 "percentage": done * 100 // max(known, 1)})

    REQUESTS = {
        "initialize": initialize,
        "shutdown": shutdown,
        "textDocument/documentSymbol": document_symbol,
        "textDocument/foldingRange": folding_range,
        "textDocument/semanticTokens/full": semantic_tokens_full,
        "workspace/symbol": workspace_symbol,
    }
    NOTIFICATIONS = {
        "initialized": initialized,
        "exit": exit,
        "textDocument/didOpen": did_open,
        "textDocument/didChange": did_change,
        "textDocument/didClose": did_close,
        "textDocument/didSave": did_save,
        "workspace/didChangeWatchedFiles": did_change_watched_files,
        "workspace/didChangeWorkspaceFolders": did_change_workspace_folders,
    }


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="logicalline-lsp",
        description="A language server for Python source on the logicalline module: outline, "
                    "folding ranges, semantic tokens and workspace symbols, over stdio.")
    parser.add_argument("--stdio", action="store_true", help="talk over stdio (the only way)")
    parser.add_argument("--version", action="version", version=f"logicalline-lsp {_version()}")
    parser.parse_args(argv)
    output = sys.stdout.buffer
    sys.stdout = sys.stderr  # nothing but the protocol may reach the client's pipe
    code = Server(rpc.Connection(sys.stdin.buffer, output)).run()
    sys.stderr.flush()
    os._exit(code)  # the reading thread may still wait on the input, which nothing closes
