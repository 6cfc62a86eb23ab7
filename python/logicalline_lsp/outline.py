"""The outline of a document: its class and function definitions, nested by their blocks, with
positions in the document's unit.

The walk reads whole-list tables and touches only the definition lines, so that its cost follows
the number of definitions, not of lines; the documentSymbol answer is written as JSON text."""
import json
from itertools import compress

import logicalline

from .rpc import RawJSON

CLASS, METHOD, FUNCTION = 5, 6, 12  # the protocol's SymbolKind
DEFINITIONS = frozenset((logicalline.kClassDef, logicalline.kFunctionDef))
BOM = b"\xef\xbb\xbf"
# One symbol: its name, kind, parent (index of an earlier symbol, -1 at the top), the range of
# the whole definition (decorators to the block's last line) and the range of its name.
NAME, KIND, PARENT, TOP, COLUMN, BOTTOM, WIDTH, ROW, START, END = range(10)


def _bottom(document, first, row):
    """(row, its length in the document's unit): the last physical line of a logical line from
    `first` to `row` that holds anything. A backslash that ends the logical line joins the
    blank line after it, which the interpreter counts as no part of the statement."""
    text = document.GetLine(row)
    while row > first and not text.strip(b" \t\f"):
        row -= 1
        text = document.GetLine(row)
    unit = document.fPositionEncoding
    if unit == "utf-8" or text.isascii():
        return row, len(text)
    return row, document.ConvertColumn(row, len(text), "utf-8", unit)


def _name_range(document, line, row, unit, bom):
    """(physical line, start, end) of the defined name of a definition line."""
    index, end = line.GetTokenEnd(line.fNameIndex)
    name = line.fLocalScopeName
    start = end - (len(name) if name.isascii() else len(name.encode()))
    row += index
    if row == 0:  # the read skips a byte-order mark, which stays in the text
        start, end = start + bom, end + bom
    if unit != "utf-8" and not document.GetLine(row).isascii():
        start = document.ConvertColumn(row, start, "utf-8", unit)
        end = document.ConvertColumn(row, end, "utf-8", unit)
    return row, start, end


def definitions(document):
    """Every definition of the document as a tuple (see NAME ... END), parents first."""
    lines = document.fLines
    if not lines:
        return []
    tables = logicalline.GetLineTables(lines)
    first, counts = tables.fFirstLines, tables.fLineCounts
    block_ends, decorators = tables.fBlockEnds, tables.fDecoratorStarts
    unit = document.fPositionEncoding
    bom = len(BOM) if document.GetLine(0).startswith(BOM) else 0
    symbols, open_blocks = [], []  # open_blocks: (last line of the block, symbol index)
    for i in compress(range(len(lines)), map(DEFINITIONS.__contains__, tables.fTypes)):
        while open_blocks and open_blocks[-1][0] < i:
            open_blocks.pop()
        parent = open_blocks[-1][1] if open_blocks else -1
        line = lines[i]
        top = first[decorators[i]]
        head = document.GetLine(top)
        last = block_ends[i]
        bottom, width = _bottom(document, first[last], first[last] + counts[last] - 1)
        if line.fType is logicalline.kClassDef:
            kind = CLASS
        else:
            kind = METHOD if parent >= 0 and symbols[parent][KIND] == CLASS else FUNCTION
        symbols.append((line.fLocalScopeName, kind, parent, top,
                        len(head) - len(head.lstrip(b" \t\f")), bottom, width,
                        *_name_range(document, line, first[i], unit, bom)))
        open_blocks.append((last, len(symbols) - 1))
    return symbols


def json_name(name):
    return '"%s"' % name if name.isidentifier() else json.dumps(name)


SYMBOL = ('{"name":%s,"kind":%d,'
          '"range":{"start":{"line":%d,"character":%d},"end":{"line":%d,"character":%d}},'
          '"selectionRange":{"start":{"line":%d,"character":%d},"end":{"line":%d,"character":%d}},'
          '"children":[%s]}')


def document_symbols(document):
    """The documentSymbol answer: nested DocumentSymbol objects, as JSON text."""
    symbols = definitions(document)
    children = [[] for _ in symbols]
    top = []
    for k in range(len(symbols) - 1, -1, -1):
        s = symbols[k]
        text = SYMBOL % (json_name(s[NAME]), s[KIND], s[TOP], s[COLUMN], s[BOTTOM], s[WIDTH],
                         s[ROW], s[START], s[ROW], s[END], ",".join(reversed(children[k])))
        (children[s[PARENT]] if s[PARENT] >= 0 else top).append(text)
    return RawJSON("[%s]" % ",".join(reversed(top)))
