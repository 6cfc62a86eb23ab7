"""logicalline-lsp driven by a real client (pytest-lsp) in each position encoding: random edits
as an editor sends them, each followed by an outline that must equal a fresh read's; folding
ranges, semantic tokens, and workspace symbols indexed with progress."""
import asyncio
import random
import sys

import pytest

pytest_lsp = pytest.importorskip("pytest_lsp")

import lsp_client as lc  # noqa: E402
from lsprotocol import types  # noqa: E402
from pytest_lsp import ClientServerConfig, LanguageClient  # noqa: E402

SERVER = [sys.executable, "-m", "logicalline_lsp"]
ENCODINGS = ["utf-8", "utf-16", "utf-32"]
pytestmark = pytest.mark.asyncio(loop_scope="module")

START = '''import os
from a import (b,
               c)


@dec
# a comment between
class Ü𐐀(Base):
    """Doc.

    More."""

    def method(self, x=(1,
                        2)):
        return f"{x}😀"

    async def other(self): pass


def top(a): return [a,
                    a]
'''
WORKSPACE = {
    "a.py": "class Ärger:\n    def wähle(self): pass\n",
    "sub/b.py": "def 𐐀far(): pass\n",
    ".hidden/c.py": "def hidden(): pass\n",
    "env/pyvenv.cfg": "",
    "env/lib/d.py": "def in_a_venv(): pass\n",
}


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    root = tmp_path_factory.mktemp("workspace")
    for name, text in WORKSPACE.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text, encoding="utf-8")
    return root


@pytest_lsp.fixture(scope="module", params=ENCODINGS,
                    config=ClientServerConfig(server_command=SERVER))
async def client(lsp_client: LanguageClient, request, folder):
    capabilities = types.ClientCapabilities(
        general=types.GeneralClientCapabilities(position_encodings=[request.param]),
        window=types.WindowClientCapabilities(work_done_progress=True),
        text_document=types.TextDocumentClientCapabilities(
            document_symbol=types.DocumentSymbolClientCapabilities(
                hierarchical_document_symbol_support=True)))
    result = await lsp_client.initialize_session(types.InitializeParams(
        capabilities=capabilities,
        workspace_folders=[types.WorkspaceFolder(uri=folder.as_uri(), name="workspace")]))
    lsp_client.negotiated = result.capabilities.position_encoding
    lsp_client.legend = result.capabilities.semantic_tokens_provider.legend.token_types
    yield
    await lsp_client.shutdown_session()


def open_document(client, uri, text):
    client.text_document_did_open(types.DidOpenTextDocumentParams(
        types.TextDocumentItem(uri=uri, language_id="python", version=1, text=text)))


def send_changes(client, uri, version, events):
    client.text_document_did_change(types.DidChangeTextDocumentParams(
        types.VersionedTextDocumentIdentifier(uri=uri, version=version),
        [types.TextDocumentContentChangePartial(
            range=types.Range(types.Position(**event["range"]["start"]),
                              types.Position(**event["range"]["end"])),
            text=event["text"]) for event in events]))


async def outline(client, uri):
    return lc.symbol_tree(await client.text_document_document_symbol_async(
        types.DocumentSymbolParams(types.TextDocumentIdentifier(uri=uri))))


async def test_random_edits_keep_the_outline_of_a_fresh_read(client):
    """A NUL byte comes now and then: the outline stays the last readable text's until the byte
    has gone."""
    uri, encoding = f"file:///edits-{client.negotiated}.py", client.negotiated
    text = lc.ClientText(START, encoding)
    open_document(client, uri, text.text)
    assert await outline(client, uri) == lc.fresh_outline(text.text, encoding)
    rng, undo, refused = random.Random(ENCODINGS.index(encoding)), [], 0
    for version in range(2, 62):
        events, count = [], 3 if version == 20 else rng.choice((1, 1, 1, 3))
        for k in range(count):  # sometimes a run of edits in one message
            if undo and version != 20 and (len(undo) > 2 or rng.random() < 0.4):
                start, end, old = undo.pop()  # undo: back to texts that read
            else:
                start, end, new = text.random_edit(rng)
                if version == 20 and k == 1:  # at least once, a NUL byte amid a run of changes
                    new = "\0" + new
                undo.append((start, start + len(new), text.text[start:end]))
                old = new
            events.append(text.change(start, end, old))
        text.end_notification()
        refused += not text.reads
        send_changes(client, uri, version, events)
        got = await outline(client, uri)
        assert got == lc.fresh_outline(text.served, encoding), repr(text.text)
    assert refused  # some texts did not read


async def test_folding_ranges(client):
    uri = f"file:///folding-{client.negotiated}.py"
    open_document(client, uri, START)
    ranges = await client.text_document_folding_range_async(
        types.FoldingRangeParams(types.TextDocumentIdentifier(uri=uri)))
    assert sorted((r.start_line, r.end_line, getattr(r.kind, "value", r.kind))
                  for r in ranges) == [
        (0, 2, "imports"),  # a run of imports, the second over two lines
        (1, 2, None),  # the open bracket of the import
        (7, 16, None),  # the class's block, from its line (its decorator stays outside)
        (8, 10, None),  # the docstring
        (12, 14, None),  # the method's block, from its first line
        (19, 20, None),  # a one-line definition's bracket over two lines
    ]


# One token of each kind, and the type that the legend gives each; their places in the client's
# unit are the document's token table, sent as it is.
TOKENS_SOURCE = "def 𐐀f(a): return 0x1F or '😀'  # é\n😀\n"
TOKEN_TYPES = ["keyword", "function", "operator", "variable", "operator", "operator", "keyword",
               "number", "keyword", "string", "comment", "other"]


async def test_semantic_tokens_by_the_legend(client):
    uri, encoding = f"file:///tokens-{client.negotiated}.py", client.negotiated
    open_document(client, uri, TOKENS_SOURCE)
    data = (await client.text_document_semantic_tokens_full_async(
        types.SemanticTokensParams(types.TextDocumentIdentifier(uri=uri)))).data
    assert list(data) == lc.fresh_semantic_tokens(TOKENS_SOURCE, encoding)
    assert [client.legend[kind] for kind in data[3::5]] == TOKEN_TYPES


async def wait_for(condition, seconds=10.0):
    for _ in range(int(seconds / 0.02)):
        if result := await condition():
            return result
        await asyncio.sleep(0.02)
    raise AssertionError("the server did not get there in time")


async def symbols(client, query):
    found = await client.workspace_symbol_async(types.WorkspaceSymbolParams(query=query))
    return {(s.name, s.location.uri.rsplit("/", 1)[-1], s.location.range.start.line,
             s.location.range.start.character, s.location.range.end.character,
             s.container_name) for s in found}


async def test_workspace_symbols_indexed_with_progress(client, folder):
    async def index_done():
        return any(report.kind == "end" for reports in client.progress_reports.values()
                   for report in reports)

    await wait_for(index_done)
    reports = next(iter(client.progress_reports.values()))
    assert reports[0].kind == "begin" and reports[-1].kind == "end"
    encoding = client.negotiated
    width = lc.units("Ärger", encoding)
    assert await symbols(client, "rg") == {("Ärger", "a.py", 0, 6, 6 + width, None)}
    assert await symbols(client, "WÄH") == {
        ("wähle", "a.py", 1, 8, 8 + lc.units("wähle", encoding), "Ärger")}
    assert await symbols(client, "far") == {
        ("𐐀far", "b.py", 0, 4, 4 + lc.units("𐐀far", encoding), None)}
    assert await symbols(client, "hidden") == await symbols(client, "venv") == set()

    # A file written, then its watcher's notice: the index reads it in a later step.
    new = folder / f"new_{encoding}.py"
    new.write_text("class Fresh: pass\n", encoding="utf-8")
    client.workspace_did_change_watched_files(types.DidChangeWatchedFilesParams(
        [types.FileEvent(uri=new.as_uri(), type=types.FileChangeType.Created)]))
    assert await wait_for(lambda: symbols(client, "Fresh"))
    # An open document stands for its file, unsaved edits included.
    open_document(client, new.as_uri(), "class Edited: pass\n")
    assert await symbols(client, "Fresh") == set() and await symbols(client, "Edited")
    client.text_document_did_close(types.DidCloseTextDocumentParams(
        types.TextDocumentIdentifier(uri=new.as_uri())))
    new.unlink()
    client.workspace_did_change_watched_files(types.DidChangeWatchedFilesParams(
        [types.FileEvent(uri=new.as_uri(), type=types.FileChangeType.Deleted)]))
    assert await wait_for(lambda: _gone(client, "Fresh"))


async def _gone(client, query):
    return not await symbols(client, query)

