"""Every fault in tools/mutants.txt still applies to the code: its old text stands once in its
file, so that a move or a rewrite of the code cannot leave a fault that is never tried."""
import importlib.util
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
_spec = importlib.util.spec_from_file_location("mutants", ROOT / "tools" / "mutants.py")
mutants = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(mutants)


def test_every_mutant_applies_once():
    table = mutants.load_mutants()
    assert len(table) > 100
    stale = [reason for reason in (mutants.stale_reason(m, ROOT) for m in table) if reason]
    assert not stale, "\n".join(stale)
