"""Folding ranges of a document: blocks, logical lines of more than one physical line (open
brackets, strings, backslashes) and runs of imports, whole lines only."""
import logicalline

from .rpc import RawJSON

IMPORTS = frozenset((logicalline.kImport, logicalline.kFromImport))


def _import_runs(tables):
    """(first line index, last line index) of each run of two or more imports of one indent;
    comment lines between them do not end a run."""
    runs, start, end = [], -1, -1
    for i, (kind, indent) in enumerate(zip(tables.fTypes, tables.fIndents)):
        if kind in IMPORTS:
            if start >= 0 and indent == tables.fIndents[start]:
                end = i
                continue
            if end > start:
                runs.append((start, end))
            start = end = i
        elif kind is not logicalline.kComment:
            if end > start:
                runs.append((start, end))
            start = end = -1
    if end > start:
        runs.append((start, end))
    return runs


def folding_ranges(document):
    lines = document.fLines
    if not lines:
        return RawJSON("[]")
    tables = logicalline.GetLineTables(lines)
    first, counts = tables.fFirstLines, tables.fLineCounts
    ranges = []
    for i, (start, count, last) in enumerate(zip(first, counts, tables.fBlockEnds)):
        end = first[last] + counts[last] - 1 if last > i else start + count - 1
        if end > start:
            ranges.append('{"startLine":%d,"endLine":%d}' % (start, end))
    for start, last in _import_runs(tables):
        ranges.append('{"startLine":%d,"endLine":%d,"kind":"imports"}'
                      % (first[start], first[last] + counts[last] - 1))
    return RawJSON("[%s]" % ",".join(ranges))
