"""Lazy imports, read from feature_version=(3, 15): "lazy import" and "lazy from" begin imports,
both as lines and as the statements that end a half-typed line early; "lazy" anywhere else is
the name it always was."""
import pytest

import logicalline

SOURCE = (b"lazy import a.b\n"
          b"lazy from . import c\n"
          b"lazy = 1\n"
          b"lazy.x()\n"
          b"lazy(y)\n"
          b"print(lazy)\n"
          b"lazy if a else b\n"
          b"lazy \\\n  import d\n")
BY_DEFAULT = ["kUnknown", "kUnknown", "kAssignment", "kUnknown", "kUnknown", "kPrint", "kUnknown",
              "kUnknown"]
LAZY = ["kImport", "kFromImport", "kAssignment", "kUnknown", "kUnknown", "kPrint", "kUnknown",
        "kImport"]


def read(source, version):
    parser = logicalline.CreateLogicalLineParser(feature_version=version)
    return parser.GetLogicalLineListFromBuffer(source)


@pytest.mark.parametrize("version, types", [
    (None, BY_DEFAULT), ((3, 14), BY_DEFAULT), ((3, 15), LAZY), ((3, 99), LAZY)])
def test_lazy_imports_are_imports_from_315(version, types):
    lines = read(SOURCE, version)
    want = [getattr(logicalline, name) for name in types]
    assert [line.fType for line in lines] == want
    assert [line.Copy().fType for line in lines] == want  # a copy keeps the reading's type


@pytest.mark.parametrize("source, minor, lines", [
    # A line that begins with a lazy import ends a half-typed one, as "import" would, from 3.15.
    (b"x = (1,\nlazy import b\n", 15, [(["x", "=", "(", "1", ","], True), (["lazy", "import", "b"], False)]),
    (b"x = (1,\nlazy import b\n", 14, [(["x", "=", "(", "1", ",", "lazy", "import", "b"], True)]),
    (b"x = (1,\nlazy, b)\n", 15, [(["x", "=", "(", "1", ",", "lazy", ",", "b", ")"], False)]),
    # So does one that begins with it inside a field of an f-string left open.
    (b"x = f'{a\nlazy import b\n", 15, [(["x", "=", "<errortoken> f'{a\n"], True),
                                         (["lazy", "import", "b"], False)]),
    (b"x = f'{a\nlazy + b}'\n", 15, [(["x", "=", "f'{a\nlazy + b}'"], False)]),
])
def test_a_lazy_import_starts_a_statement(source, minor, lines):
    got = read(source, (3, minor))
    assert [([text for text, _ in line.fTokens], line.fIncomplete) for line in got] == lines
