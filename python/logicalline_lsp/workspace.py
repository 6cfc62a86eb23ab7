"""The workspace symbol index: every Python file under the workspace folders, read in small steps
(one directory listed or one file read per step) that the server takes between messages."""
import os
import re
from collections import deque
from pathlib import Path
from urllib.parse import unquote, urlparse

from logicalline_dump import source_to_utf8

from . import native, outline

SUFFIXES = (".py", ".pyi")
LARGEST_FILE = 16 << 20  # bytes; anything larger is no source that anyone keeps by hand
MAX_RESULTS = 1000


def path_of(uri):
    """The local path of a file: URI, or None for any other scheme."""
    parts = urlparse(uri)
    if parts.scheme != "file":
        return None
    path = unquote(parts.path)
    if os.name == "nt" and path.startswith("/"):
        path = path[1:]
    return os.path.normpath(path)


def uri_of(path):
    return Path(os.path.abspath(path)).as_uri()


def _skipped(entry):
    """Folders that hold no project source: hidden ones, caches and virtual environments."""
    name = entry.name
    return (name.startswith(".") or name in ("__pycache__", "node_modules")
            or os.path.exists(os.path.join(entry.path, "pyvenv.cfg")))


def read_symbols(document):
    """[(name, kind, container name, line, start, end)] of a document's definitions."""
    symbols = outline.definitions(document)
    return [(s[outline.NAME], s[outline.KIND],
             symbols[s[outline.PARENT]][outline.NAME] if s[outline.PARENT] >= 0 else None,
             s[outline.ROW], s[outline.START], s[outline.END]) for s in symbols]


def _read_file(path, encoding):
    try:
        if os.path.getsize(path) > LARGEST_FILE:
            return []
        with open(path, "rb") as handle:
            raw = handle.read()
        try:
            data = source_to_utf8(raw)
        except ValueError:  # a coding declaration that the interpreter refuses
            data = raw.decode("utf-8", "replace").encode()
        return read_symbols(native.open_document(data, encoding, native.INDEX_PARSER))
    except (OSError, ValueError, OverflowError):  # gone, unreadable or binary: no symbols
        return []


def matcher(query):
    """A case-insensitive test that the query's characters come in order in a name."""
    pattern = ".*?".join(map(re.escape, query))
    return re.compile(pattern, re.IGNORECASE | re.DOTALL).search


class WorkspaceIndex:
    def __init__(self, encoding):
        self.encoding = encoding
        self.roots = []
        self.files = {}  # path: (uri, symbols)
        self._folders = deque()  # folders still to list
        self._pending = {}  # paths still to read, in order (a dict as an ordered set)
        self.read_count = 0  # files read since the index was last idle

    def busy(self):
        return bool(self._folders or self._pending)

    def add_root(self, path):
        if path not in self.roots:
            self.roots.append(path)
            self._folders.append(path)

    def remove_root(self, path):
        if path in self.roots:
            self.roots.remove(path)
            inside = path.rstrip(os.sep) + os.sep
            for known in [p for p in self.files if p.startswith(inside)]:
                del self.files[known]

    def covers(self, path):
        return path.endswith(SUFFIXES) and any(
            path.startswith(root.rstrip(os.sep) + os.sep) for root in self.roots)

    def refresh(self, path):
        """Reads the file again in a later step (or forgets it if it has gone)."""
        if self.covers(path):
            self._pending[path] = None

    def forget(self, path):
        self.files.pop(path, None)
        self._pending.pop(path, None)

    def progress(self):
        """(files read, files known) since the index was last idle."""
        return self.read_count, self.read_count + len(self._pending)

    def step(self):
        """Lists one folder or reads one file."""
        if self._folders:
            self._list(self._folders.popleft())
        elif self._pending:
            path = next(iter(self._pending))
            del self._pending[path]
            if os.path.isfile(path):
                self.files[path] = (uri_of(path), _read_file(path, self.encoding))
            else:
                self.files.pop(path, None)
            self.read_count += 1
        if not self.busy():
            self.read_count = 0

    def _list(self, folder):
        try:
            entries = sorted(os.scandir(folder), key=lambda entry: entry.name)
        except OSError:
            return
        for entry in entries:
            try:
                if entry.is_dir(follow_symlinks=False):
                    if not _skipped(entry):
                        self._folders.append(entry.path)
                elif entry.name.endswith(SUFFIXES) and entry.is_file():
                    self._pending[entry.path] = None
            except OSError:
                continue

    def query(self, query, opened):
        """SymbolInformation objects whose names match `query`; `opened` maps the path of each
        open document to (uri, symbols), which stand for what the disk holds."""
        search = matcher(query)
        found = []
        sources = [(uri, symbols) for path, (uri, symbols) in self.files.items()
                   if path not in opened]
        for uri, symbols in [*opened.values(), *sources]:
            for name, kind, container, row, start, end in symbols:
                if search(name):
                    found.append(_information(uri, name, kind, container, row, start, end))
                    if len(found) == MAX_RESULTS:
                        return found
        return found


def _information(uri, name, kind, container, row, start, end):
    found = {"name": name, "kind": kind, "location": {"uri": uri, "range": {
        "start": {"line": row, "character": start}, "end": {"line": row, "character": end}}}}
    if container is not None:
        found["containerName"] = container
    return found
