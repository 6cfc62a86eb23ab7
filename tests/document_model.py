"""Pure-Python model of the module's editable document, of its token table and of its line tables:
the oracle that the native document is checked against. It is built on the module's own reads and
UpdateLogicalLineList, keeps its text as bytes and works out every position with plain str
operations on one physical line at a time. Clarity comes first: each edit splits the whole text
into lines again."""
import bisect
import codecs
import functools
import re
from array import array
from types import SimpleNamespace

import logicalline

ENCODINGS = ("utf-8", "utf-16", "utf-32")
BOM = b"\xef\xbb\xbf"
LINE_END = re.compile(rb"\r\n|\r|\n")
HARD_KEYWORDS = frozenset(
    "False None True and as assert async await break class continue def del elif else except "
    "finally for from global if import in is lambda nonlocal not or pass raise return try while "
    "with yield".split())
# Token kinds by their constants' names; the values are the module's once it publishes them.
KIND_NAMES = ("Keyword", "Name", "DefinedName", "Number", "String", "Comment", "Operator", "Other")
KIND = {name: getattr(logicalline, "kToken" + name, value) for value, name in enumerate(KIND_NAMES)}
# Token types of the reader (GetTokenType).
NAME_TYPE, NUMBER_TYPE, STRING_TYPE, ERROR_TYPE, COMMENT_TYPE = 1, 2, 3, 201, 202
OPERATOR_TYPES = range(7, 54)
STRING_PLACEHOLDER = "'<string>'"
CHANGED_LIST = "the list was changed since it was read or last updated"
CHANGED_TABLE = ("the document's list was changed since the last edit: the next edit reads the "
                 "text again")

_invalid_spans = []


def _record_invalid(error):
    _invalid_spans.append((error.start, error.end))
    return "\ufffd", error.end


codecs.register_error("document-model-spans", _record_invalid)


def characters(data):
    """[(bytes, UTF-16 units)] per character of `data`; each maximal invalid subsequence is one
    character (U+FFFD), as the "replace" error handler decodes it."""
    _invalid_spans.clear()
    text = data.decode("utf-8", "document-model-spans")
    invalid = dict(_invalid_spans)
    sizes, p = [], 0
    for char in text:
        size = invalid[p] - p if p in invalid else len(char.encode())
        sizes.append((size, 2 if ord(char) > 0xFFFF else 1))
        p += size
    return sizes


@functools.lru_cache(maxsize=1024)  # a line's tokens convert their columns one by one
def boundaries(data):
    """Offsets of every character boundary of `data`, per unit: {encoding: [0, ..., end]}."""
    offsets = {encoding: [0] for encoding in ENCODINGS}
    for size, units in characters(data):
        for encoding, step in zip(ENCODINGS, (size, units, 1)):
            offsets[encoding].append(offsets[encoding][-1] + step)
    return offsets


def convert_column(data, column, from_encoding, to_encoding):
    """`column` of the physical line `data` in another unit: clamped past the end, ValueError
    inside a character."""
    if from_encoding not in ENCODINGS or to_encoding not in ENCODINGS:
        raise ValueError(f"unknown position encoding: {from_encoding!r} or {to_encoding!r}")
    if column < 0:
        raise ValueError("a column is never negative")
    offsets = boundaries(data)
    source, target = offsets[from_encoding], offsets[to_encoding]
    if column >= source[-1]:
        return target[-1]
    index = bisect.bisect_left(source, column)
    if source[index] != column:
        raise ValueError("the column falls inside a character")
    return target[index]


def view(lines):
    """What a full read must give again of each line: its fields, tokens and text."""
    return [(x.fType, x.fFirstLine, x.fLineCount, x.fIndentLevel, x.fTabsInIndent,
             x.fSpacesInIndent, x.fIncomplete, x.fLocalScopeName, x.fTokens, line_text(x))
            for x in lines]


def line_text(line):
    try:
        return line.fLineText
    except UnicodeDecodeError as e:  # a line that is no UTF-8
        return e.object


def split_lines(text):
    """[(start, end)] of each physical line's content; LF, CR LF and a lone CR end a line."""
    spans, start = [], 0
    for match in LINE_END.finditer(text):
        spans.append((start, match.start()))
        start = match.end()
    spans.append((start, len(text)))
    return spans


def name_index(line):
    """fNameIndex: the defined name's token on a definition line, whatever comes before it."""
    if line.fType not in (logicalline.kClassDef, logicalline.kFunctionDef):
        return -1
    keyword = next(i for i in range(line.fTokenCount)
                   if line.GetTokenString(i) in ("def", "class"))
    return next(i for i in range(keyword + 1, line.fTokenCount)
                if line.GetTokenType(i) == NAME_TYPE
                and line.GetTokenString(i) == line.fLocalScopeName)


def token_kind(line, i, defined=-1):
    """The token kind constant of token i; `defined` is the line's name index."""
    kind = line.GetTokenType(i)
    if i == defined:
        return KIND["DefinedName"]
    if kind == NAME_TYPE:
        return KIND["Keyword" if line.GetTokenString(i) in HARD_KEYWORDS else "Name"]
    named = {NUMBER_TYPE: "Number", STRING_TYPE: "String", COMMENT_TYPE: "Comment"}
    return KIND[named.get(kind, "Operator" if kind in OPERATOR_TYPES else "Other")]


def token_length(line, i, source, start, copied=None, breaks=True):
    """Bytes of `source` (the logical line's text) that token i covers from offset `start`: as
    many characters as its text has, the error prefix left out; without `breaks`, the line
    breaks that close a comment or an error token left out too, as the token table leaves them.
    A string read with copy_strings off is measured on `copied`, the same logical line as a
    copying read of the whole text gives it (read alone, a line would lose an error token that
    a byte-order mark makes at its start, and its tokens' indexes with it)."""
    text = line.GetTokenString(i, 1)
    if copied is not None and text == STRING_PLACEHOLDER and line.GetTokenType(i) == STRING_TYPE:
        text = copied.GetTokenString(i, 1)
    if not breaks and line.GetTokenType(i) in (COMMENT_TYPE, ERROR_TYPE):
        text = text.rstrip("\r\n")
    sizes = characters(source[start:start + 4 * len(text)])
    return sum(size for size, _ in sizes[:len(text)])


def model_line_tables(lines):
    """The tables of GetLineTables, worked out line by line."""
    count = len(lines)
    indents = [line.fIndentLevel for line in lines]
    # Comments and blank lines (only line continuations) hold no code: they end no block.
    comments = [line.fType in (logicalline.kComment, logicalline.kBlankLine) for line in lines]
    block_ends, decorator_starts = [], []
    for i in range(count):
        end = i
        for j in range(i + 1, count):
            if comments[j]:
                continue
            if indents[j] <= indents[i]:
                break
            end = j
        block_ends.append(end)
        start = i
        if lines[i].fType in (logicalline.kClassDef, logicalline.kFunctionDef):
            for j in range(i - 1, -1, -1):
                if comments[j]:
                    continue
                if indents[j] != indents[i] or lines[j].GetTokenString(0) != "@":
                    break
                start = j
        decorator_starts.append(start)

    def ints(values):
        return memoryview(array("i", values))

    return SimpleNamespace(
        fFirstLines=ints(line.fFirstLine for line in lines),
        fLineCounts=ints(line.fLineCount for line in lines), fIndents=ints(indents),
        fTypes=[line.fType for line in lines], fBlockEnds=ints(block_ends),
        fDecoratorStarts=ints(decorator_starts))


class ModelDocument:
    """LogicalLineDocument in Python: ModelDocument(data, position_encoding, **parser options)
    stands for CreateLogicalLineParser(**options).OpenDocument(data, position_encoding)."""

    def __init__(self, data, position_encoding="utf-16", **options):
        if position_encoding not in ENCODINGS:
            raise ValueError(f"unknown position encoding: {position_encoding!r}")
        self._parser = logicalline.CreateLogicalLineParser(**options)
        copying = {**options, "copy_strings": True}
        self._copying = None if options.get("copy_strings", True) else (
            logicalline.CreateLogicalLineParser(**copying))
        text = memoryview(data).tobytes()
        self._read = self._parser.GetLogicalLineListFromBuffer(text)  # what the module records
        self.fLines = list(self._read)
        self.fPositionEncoding = position_encoding
        self._set_text(text)

    def _set_text(self, text):
        self._text = text
        self._spans = split_lines(text)
        self._starts = [start for start, _ in self._spans]
        self.fLineCount = len(self._spans)
        self._copied = None  # the copying read's lines by first line, made when first needed

    def GetText(self):
        return self._text

    def GetLine(self, line):
        start, end = self._spans[self._check_line(line)]
        return self._text[start:end]

    def _check_line(self, line):
        if not 0 <= line < self.fLineCount:
            raise ValueError(f"line {line} is past the end of the document")
        return line

    def ConvertColumn(self, line, column, from_encoding, to_encoding):
        return convert_column(self.GetLine(line), column, from_encoding, to_encoding)

    def _offset(self, line, column):
        return self._spans[self._check_line(line)][0] + self.ConvertColumn(
            line, column, self.fPositionEncoding, "utf-8")

    def _list_changed(self):
        """Whether the host changed the list since the last edit: other items, or a line that
        SetLineRange took out of the numbering that updates keep. UpdateLogicalLineList checks
        the list before it reads anything, so an update that must fail on its read (a NUL byte
        at the end) asks without changing the list."""
        if len(self.fLines) != len(self._read) or any(map(
                lambda a, b: a is not b, self.fLines, self._read)):
            return True
        try:
            self._parser.UpdateLogicalLineList(self._read, self._text + b"\0")
        except ValueError as error:
            if CHANGED_LIST in str(error):
                return True
            assert str(error).startswith("Binary data"), error
            return False
        raise AssertionError("a NUL byte was read")

    def Edit(self, start_line, start_column, end_line, end_column, text):
        data = text.encode() if isinstance(text, str) else memoryview(text).tobytes()
        start = self._offset(start_line, start_column)
        end = self._offset(end_line, end_column)
        if end < start:
            raise ValueError("the edit ends before it starts")
        new = self._text[:start] + data + self._text[end:]
        if not self._list_changed():
            index, removed, added = self._parser.UpdateLogicalLineList(self._read, new)
            self.fLines[index:index + removed] = added
        else:  # the host changed the list: every line is read again, into the same list
            self._read = self._parser.GetLogicalLineListFromBuffer(new)
            index, removed, added = 0, len(self.fLines), list(self._read)
            self.fLines[:] = added
        self._set_text(new)
        return index, removed, added

    def _line_offset(self, physical):
        """Offset of the physical line's start where its tokens' columns count from: a byte-order
        mark opening the text is skipped by the read, and stays in the text."""
        start = self._spans[physical][0]
        return start + (len(BOM) if physical == 0 and self._text.startswith(BOM) else 0)

    def TokenEnd(self, line, i, breaks=True):
        """GetTokenEnd: (line index in the logical line, byte column) where token i ends; with
        `breaks` false, before the line breaks that close a comment or an error token."""
        index, column = line.fTokens[i][1]
        first = line.fFirstLine
        start = self._line_offset(first + index) + column
        after = first + line.fLineCount  # the logical line's text, its closing break included
        source = self._text[self._line_offset(first):
                            self._starts[after] if after < self.fLineCount else len(self._text)]
        end = start + token_length(line, i, source, start - self._line_offset(first),
                                   self._copied_line(line), breaks)
        physical = bisect.bisect_right(self._starts, end) - 1
        return physical - first, end - self._line_offset(physical)

    def _copied_line(self, line):
        """With copy_strings off, the line of a copying read of the whole text that starts where
        `line` starts; else None."""
        if self._copying is None:
            return None
        if self._copied is None:
            self._copied = {copied.fFirstLine: copied for copied in
                            self._copying.GetLogicalLineListFromBuffer(self._text)}
        return self._copied[line.fFirstLine]

    def _entries(self):
        """(line, column, length, kind) in the document's unit, per token and physical line."""
        unit = self.fPositionEncoding
        for line in self.fLines:
            defined = name_index(line)
            for i in range(line.fTokenCount):
                kind = token_kind(line, i, defined)
                start_index, start_column = line.fTokens[i][1]
                end_index, end_column = self.TokenEnd(line, i, breaks=False)
                for index in range(start_index, end_index + 1):
                    physical = line.fFirstLine + index
                    text = self.GetLine(physical)
                    skip = self._line_offset(physical) - self._spans[physical][0]
                    low = skip + start_column if index == start_index else 0
                    high = skip + end_column if index == end_index else len(text)
                    column = convert_column(text, low, "utf-8", unit)
                    yield physical, column, convert_column(text, high, "utf-8", unit) - column, kind

    def GetTokenTable(self, relative=False):
        if self._list_changed():
            raise ValueError(CHANGED_TABLE)
        table, line_before, column_before = array("i"), 0, 0
        for line, column, length, kind in self._entries():
            if relative:
                delta = line - line_before
                table.extend((delta, column - column_before if delta == 0 else column,
                              length, kind, 0))
                line_before, column_before = line, column
            else:
                table.extend((line, column, length, kind, 0))
        return memoryview(table)
