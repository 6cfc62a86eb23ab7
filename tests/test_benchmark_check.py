import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(__file__)), "bench"))
import compare  # noqa: E402


@pytest.mark.parametrize("flags, value, failed", [
    (["--check"], 2.0, True),  # a missed target fails the run
    (["--check"], 0.7, False),  # the aim, missed, is no target
    ([], 2.0, False),  # without --check the figures alone tell
])
def test_check_fails_the_run_on_a_missed_target(tmp_path, monkeypatch, capsys, flags, value,
                                                failed):
    (tmp_path / "x.py").write_bytes(b"x = 1\n")
    monkeypatch.setattr(compare, "MISSED", [])
    monkeypatch.setattr(compare, "run_comparison", lambda *options: compare.check(
        "a ratio", value, 1.0, aim=0.5, at_most=True))
    monkeypatch.setattr(sys, "argv", ["compare.py", str(tmp_path), *flags])
    try:
        compare.main()
        complaint = None
    except SystemExit as leaving:  # sys.exit with a message: status 1
        complaint = leaving.code
    assert ("NOT MET" in capsys.readouterr().out) == (value > 1.0)
    assert (complaint is not None) == failed and "a ratio" in (complaint or "a ratio")


@pytest.mark.parametrize("cores, idle, wall_two, floor, checked", [
    (2, 2.0, 0.50, 0.50, True),  # two idle cores: the wall time is a target
    (2, 2.0, 0.70, 0.50, True),
    (2, 2.0, 0.70, 0.60, False),  # two -j 1 runs at once miss it too: the machine cannot show it
    (2, 1.2, 0.70, 0.50, False),  # a busy machine: not measured, and so no miss
    (2, None, 0.70, 0.50, False),  # nothing tells how busy it is
    (1, 1.0, 0.70, 0.50, False),  # one core cannot show it
])
@pytest.mark.parametrize("cpu_two, cpu_floor", [(1.0, 1.0), (1.3, 1.2)])
def test_dump_jobs_targets_are_checked_only_where_the_machine_can_show_them(
        monkeypatch, capsys, cores, idle, wall_two, floor, checked, cpu_two, cpu_floor):
    times = {("module", 1): (1.0, 1.0, None), ("start-up", 1): (0.01, 0.01, 0.01),
             ("start-up", 2): (0.02, 0.03, 0.01), ("interpreter", 1): (0.0, 0.008, None)}
    for style in ("text", "--json", "--summary"):
        times[style, 1] = (1.0, 1.0, 0.0)
        times[style, 2] = (wall_two, cpu_two, 0.01)
        times[style, "halves"] = (floor, cpu_floor, None)
    monkeypatch.setattr(compare, "MISSED", [])
    monkeypatch.setattr(compare, "idle_cores", lambda: idle)
    monkeypatch.setattr(compare, "run_jobs", lambda corpus, runs: times)
    monkeypatch.setattr(compare, "run_memory", lambda corpus: {"dense": 1.0, "tree": 1.0})
    monkeypatch.setattr(os, "cpu_count", lambda: cores)
    compare.run_dump(None, 1)
    out = capsys.readouterr().out
    walls = [line for line in out.splitlines() if "wall time over" in line]
    assert len(walls) == 3
    assert all(("not measured" in line) != checked for line in walls)
    missed = [label for label in compare.MISSED if "wall" in label]
    assert len(missed) == (3 if checked and wall_two > compare.JOBS_WALL else 0)
    cpus = [line for line in out.splitlines() if "total CPU over" in line]
    assert all(("not measured" in line) == (cpu_floor > compare.JOBS_CPU) for line in cpus)
    assert len(compare.MISSED) == len(missed)  # no CPU target missed: met, or not shown here
    assert out.count("why:") == len(missed)  # each target missed says what bounds it
