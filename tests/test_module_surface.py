import gc
import importlib
import importlib.util
import io
import pathlib
import sys

import pytest

import logicalline
from test_direct_table import DIRECT
from test_model_agreement import run_isolated



def test_options_by_position_keyword_and_truth():  # what each does is read against the model
    order = ("skip_whitespace_lines", "remove_comments", "copy_strings", "include_line_text")
    raising = type("Raising", (), {"__init__": lambda self, name: setattr(self, "name", name),
                                   "__bool__": lambda self: {}[self.name]})
    for first in range(4):  # the truth tests run in this order: the first that raises stops
        options = {name: raising(name) if i >= first else 1 for i, name in enumerate(order)}
        with pytest.raises(KeyError, match=order[first]):
            logicalline.CreateLogicalLineParser(**options)
    pytest.raises(TypeError, logicalline.CreateLogicalLineParser, 1, 1, 1, 1, 1)
    source = io.BytesIO(b"# lead\ns = 'a'  # tail\n").readline
    lines = logicalline.CreateLogicalLineParser("", [], remove_comments=None).GetLogicalLineList(source)
    assert [(t, line.fLineText) for line in lines for t, _ in line.fTokens] == [
        ("# lead\n", "# lead\n"), ("s", "s = 'a'  # tail\n"), ("=", "s = 'a'  # tail\n"),
        ("'<string>'", "s = 'a'  # tail\n"), ("# tail\n", "s = 'a'  # tail\n")]


# Each step of setting the module up that a host can break fails the import alone, with the
# step's failure as its cause; the interpreter goes on and imports the module once it is mended.
SETUP_FAILS = r"""
import atexit, sys
register = atexit.register
for broken, cause in [("sys.modules['atexit'] = None", ImportError),
                      ("atexit.register = lambda function: 1 / 0", ZeroDivisionError)]:
    exec(broken)
    try:
        import logicalline
        raise AssertionError("imported")
    except ImportError as error:
        assert isinstance(error.__cause__, cause) and "could not be set up" in str(error), error
    sys.modules["atexit"], atexit.register = atexit, register
import logicalline
assert logicalline.CreateLogicalLineParser().GetLogicalLineListFromBuffer(b"x = 1\n")
"""


def test_a_failed_setup_fails_only_the_import():
    done = run_isolated(SETUP_FAILS)
    assert done.returncode == 0, done.stderr


def test_a_second_import_reads_alike_and_serves_native_callers_while_it_lives():
    first = sys.modules.pop("logicalline")
    try:
        second = importlib.import_module("logicalline")
    finally:
        sys.modules["logicalline"] = first
    assert second is not first and second.LogicalLineType is not first.LogicalLineType
    lines = first.CreateLogicalLineParser().GetLogicalLineListFromBuffer(b"x = 1\ny = 2\n")
    second.CreateLogicalLineParser().UpdateLogicalLineList(lines, b"x = 1\ny = 2\nz = 3\n", 2, 0, 1)
    assert [type(line) for line in lines] == [first.LogicalLineType] * 2 + [second.LogicalLineType]
    assert type(DIRECT.CreateEmptyLogical()) is DIRECT.GetLogicalTypeObject() is second.LogicalLineType
    del second, lines
    gc.collect()  # then the import that is still alive serves them
    assert type(DIRECT.CreateEmptyLogical()) is DIRECT.GetLogicalTypeObject() is first.LogicalLineType


def test_the_module_loads_no_library_but_the_c_library():
    spec = importlib.util.spec_from_file_location(
        "check_needed", pathlib.Path(__file__).resolve().parent.parent / "tools" / "check_needed.py")
    check = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check)
    data = pathlib.Path(logicalline.__file__).read_bytes()
    if data[:4] != b"\x7fELF":
        pytest.skip("not an ELF module")
    names = check.needed(data)
    if any(name.startswith(("libasan", "libubsan")) for name in names):
        pytest.skip("a sanitizer build loads its runtimes")
    assert [name for name in names if not name.startswith(check.ALLOWED)] == []
