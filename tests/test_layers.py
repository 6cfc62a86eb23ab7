# The layer check: what it must report in a tree that breaks the rules. CI runs it on the real
# tree, which includes every allowed kind of reach, so a false report fails there.
import importlib.util
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
SPEC = importlib.util.spec_from_file_location("check_layers", ROOT / "tools" / "check_layers.py")
check_layers = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(check_layers)


def report(root):
    return list(check_layers.violations(root)) + check_layers.circles(root)


def write(root, files):
    for name, includes in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(f'#include "{target}"\n' for target in includes))


@pytest.mark.parametrize("files, expected", [
    ({"lines/a.cpp": ["lists/b.h"], "lists/b.h": []}, "out of its reach"),       # a floor above
    ({"formats/f.cpp": ["lists/b.h"], "lists/b.h": []}, "out of its reach"),     # room beside
    ({"module/m.cpp": ["lists/numbering.h"], "lists/numbering.h": []}, "the surface"),
    ({"core/c.cpp": ["elsewhere/x.h"]}, "in no layer"),
    ({"lines/a.cpp": ["lines/b.h"], "lines/b.cpp": ["lines/a.h"],                # a circle
      "lines/a.h": [], "lines/b.h": []}, ["lines/a", "lines/b"]),
])
def test_a_broken_rule_is_reported(tmp_path, files, expected):
    write(tmp_path, files)
    found = report(tmp_path)
    assert any(expected == item or (isinstance(item, str) and expected in item) for item in found)

