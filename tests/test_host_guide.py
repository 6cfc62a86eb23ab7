"""The examples of the host guide, the README and the dump tool's page: their sessions run,
their typed snippets type-check and run, the dump tool prints what the page shows, and the
guide's C excerpts are quoted from the native example as it stands."""
import doctest
import pathlib
import re

import logicalline
from logicalline_dump.__main__ import main
from test_type_stub import run_mypy

ROOT = pathlib.Path(__file__).resolve().parent.parent
GUIDE = ROOT / "docs" / "host_guide.md"
DUMP_TOOL = ROOT / "docs" / "dump_tool.md"


def test_examples(monkeypatch, tmp_path):
    monkeypatch.chdir(ROOT)  # the guide opens a file of this repository by its relative path
    result = doctest.testfile(str(GUIDE), module_relative=False, optionflags=doctest.ELLIPSIS)
    assert result.attempted > 40 and result.failed == 0
    blocks = {language: re.findall(rf"^```{language}\n(.*?)^```$", GUIDE.read_text(), re.S | re.M)
              for language in ("python", "c")}
    names = {}
    for number, code in enumerate(code for code in blocks["python"] if ">>>" not in code):
        path = tmp_path / f"snippet_{number}.py"
        path.write_text(code)
        result = run_mypy(path)
        assert result.returncode == 0, result.stdout + result.stderr
        names[number] = {"__name__": "snippet"}
        exec(compile(code, str(path), "exec"), names[number])
    read_source = next(space["read_source"] for space in names.values() if "read_source" in space)
    path.write_bytes(b"# coding: uft-8\nx = 'caf\xc3\xa9'\n")  # a refused declaration reads on
    parser = logicalline.CreateLogicalLineParser()
    assert read_source(parser, str(path))[0].fTokens[2][0] == "'café'"
    source = (ROOT / "examples" / "native_host" / "native_host.c").read_text()
    assert len(blocks["c"]) >= 2 and all(excerpt in source for excerpt in blocks["c"])


def test_readme_examples(tmp_path):
    """The README's code type-checks and runs; CI's tools/conformance.py checks what it prints."""
    blocks = re.findall(r"^```python\n(.*?)^```$", (ROOT / "README.md").read_text(), re.S | re.M)
    path = tmp_path / "readme.py"
    path.write_text("\n".join(blocks))
    result = run_mypy(path)
    assert result.returncode == 0, result.stdout + result.stderr
    names = {"__name__": "readme"}
    exec(compile(path.read_text(), "README.md", "exec"), names)
    path.write_bytes("# coding: latin-1\nname = 'café'\n".encode("latin-1"))
    assert names["read_file"](str(path))[0].fTokens[2][0] == "'café'"


def test_dump_tool_examples(tmp_path, monkeypatch, capsys):
    page = DUMP_TOOL.read_text()
    monkeypatch.chdir(tmp_path)  # the page's file, by the relative name that the output shows
    (tmp_path / "area.py").write_text(re.findall(r"^```python\n(.*?)^```$", page, re.S | re.M)[0])
    runs = re.findall(r"^```sh\nlogicalline-dump (.*?)\n```\n\n```text\n(.*?)^```$", page,
                      re.S | re.M)
    assert len(runs) >= 2
    for arguments, shown in runs:
        assert (main(arguments.split()), capsys.readouterr().out) == (0, shown), arguments
