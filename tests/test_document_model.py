"""The document model (document_model.py) against the module's document: random documents, options
and edits in the three units, and after every edit each answer the two give compared: the text,
its lines and their count, the edit's result or its refusal, column conversions, the token table
both ways, the line tables, token ends and name indexes; on standard library files too."""
import glob
import os
import random

import pytest
from hypothesis import given, settings, strategies as st

import logicalline
from document_model import ENCODINGS, ModelDocument, model_line_tables, name_index
from test_document import ENDED, EXTRA, FRAGMENTS, LONE_CR, NOT_UTF8, TEXTS, same_objects, view

OPTION_NAMES = ("copy_strings", "include_line_text", "skip_whitespace_lines", "remove_comments")
INSERTED = TEXTS + FRAGMENTS + EXTRA + LONE_CR + NOT_UTF8 + [b"x\x00", "\r", "😀\r\n"]
TABLE_FIELDS = ("fFirstLines", "fLineCounts", "fIndents", "fTypes", "fBlockEnds",
                "fDecoratorStarts")
FOREIGN = logicalline.CreateLogicalLineParser().GetLogicalLineListFromBuffer(b"q\n")[0]
# What the host may do to the document's list between edits: the next edit reads it all again.
HOST_CHANGES = [
    lambda lines: [line.SetLineRange(10**6, 1) for line in lines[-1:] if line != 42],
    lambda lines: lines.reverse(),
    lambda lines: lines.append(42),
    lambda lines: lines.insert(0, FOREIGN),  # a line of another list
    lambda lines: lines.clear(),
    lambda lines: lines.__setitem__(slice(0, 1), [line.Copy() for line in lines[:1] if line != 42]),
]


def outcome(call, *args):
    """What call(*args) gives, or ValueError's type: both sides must refuse alike."""
    try:
        result = call(*args)
    except ValueError:
        return ValueError
    return result.tolist() if isinstance(result, memoryview) else result


def compare_text(doc, model, rng):
    assert doc.GetText() == model.GetText()
    assert doc.fLineCount == model.fLineCount
    assert [doc.GetLine(i) for i in range(doc.fLineCount)] == [
        model.GetLine(i) for i in range(model.fLineCount)]
    for line in [-1, doc.fLineCount] + rng.sample(range(doc.fLineCount), min(6, doc.fLineCount)):
        width = len(model.GetLine(line)) if 0 <= line < model.fLineCount else 0
        for column in {0, width, width + 3, rng.randrange(width + 1)}:
            source, target = rng.choice(ENCODINGS), rng.choice(ENCODINGS)
            assert outcome(doc.ConvertColumn, line, column, source, target) == outcome(
                model.ConvertColumn, line, column, source, target), (line, column, source, target)


def compare_lines(doc, model, options):
    """The lines, their tables, token ends and name indexes, and the token table."""
    assert view(doc.fLines) == view(model.fLines)
    tables, expected = logicalline.GetLineTables(doc.fLines), model_line_tables(model.fLines)
    for field in TABLE_FIELDS:
        assert list(getattr(tables, field)) == list(getattr(expected, field)), field
    # Without the line text, a string read with copy_strings off has no end of its own.
    uncopied = not options["copy_strings"] and not options["include_line_text"]
    for line, twin in zip(doc.fLines, model.fLines):
        assert line.fNameIndex == name_index(twin)
        for i in range(line.fTokenCount):
            end = outcome(line.GetTokenEnd, i)
            if end is ValueError:
                assert uncopied and line.GetTokenString(i) == "'<string>'"
            else:
                assert end == model.TokenEnd(twin, i), (i, line.fTokens)
    for relative in (False, True):
        assert outcome(doc.GetTokenTable, relative) == outcome(model.GetTokenTable, relative)


def random_edit(rng, doc):
    """(start line, start column, end line, end column, text), now and then out of range."""
    line = rng.randrange(-1, doc.fLineCount + 1) if rng.random() < 0.05 else (
        rng.randrange(doc.fLineCount))
    end = line + rng.choice((0, 0, 0, 1, 2, -1))
    return line, rng.randrange(-1, 14), end, rng.randrange(0, 14), rng.choice(INSERTED)


def edit_both(doc, model, args):
    """Makes the edit on both; the lines outside the slice it replaced stay the same objects."""
    lines, before = doc.fLines, list(doc.fLines)
    expected = outcome(model.Edit, *args)
    got = outcome(doc.Edit, *args)
    if expected is ValueError:
        assert got is ValueError, args
        return False
    assert got is not ValueError, args
    assert got[:2] == expected[:2] and view(got[2]) == view(expected[2]), args
    index, removed, added = got
    assert doc.fLines is lines and same_objects(lines[index:index + len(added)], added)
    assert same_objects(lines[:index] + lines[index + len(added):],
                        before[:index] + before[index + removed:])
    return True


def run(data, unit, options, rng, edits):
    parser = logicalline.CreateLogicalLineParser(**options)
    try:
        doc = parser.OpenDocument(data, position_encoding=unit)
    except ValueError:
        pytest.raises(ValueError, ModelDocument, data, unit, **options)
        return
    model = ModelDocument(data, unit, **options)
    compare_text(doc, model, rng)
    compare_lines(doc, model, options)
    changed = False  # the list as the host left it, until an edit reads the text again
    for _ in range(edits):
        if rng.random() < 0.1:
            change = rng.choice(HOST_CHANGES)
            change(doc.fLines)
            change(model.fLines)
            changed = True
            compare_text(doc, model, rng)  # the text does not hang on the list
        changed = not edit_both(doc, model, random_edit(rng, doc)) and changed
        compare_text(doc, model, rng)
        if changed:  # refused where the list is no longer as numbered, on both sides
            assert outcome(doc.GetTokenTable) == outcome(model.GetTokenTable)
        else:
            compare_lines(doc, model, options)


def random_options(rng):
    options = {name: rng.random() < 0.5 for name in OPTION_NAMES}
    options["feature_version"] = rng.choice((None, (3, 14)))
    return options


@settings(max_examples=120, deadline=None)
@given(st.lists(st.sampled_from(ENDED + FRAGMENTS + LONE_CR + EXTRA + NOT_UTF8), max_size=12),
       st.sampled_from(ENCODINGS), st.randoms(use_true_random=False))
def test_random_documents_and_edits(pieces, unit, rng):
    run(b"".join(pieces), unit, random_options(rng), rng, edits=6)


def test_standard_library_files(request):
    """The first 150 lines of a few real files, or every file whole with --full-stdlib."""
    full = request.config.getoption("--full-stdlib")
    files = sorted(glob.glob(os.path.join(os.path.dirname(os.__file__), "*.py")))
    for path in files if full else files[::len(files) // 3]:
        with open(path, "rb") as handle:
            data = handle.read()
        rng = random.Random(path)
        run(data if full else b"".join(data.splitlines(True)[:150]), rng.choice(ENCODINGS),
            random_options(rng), rng, edits=4)
