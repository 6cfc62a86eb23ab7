"""Fuzz target: UpdateLogicalLineList replaying edits, told truly, widely, wrongly or not at
all, by the parser that read the list or one with other options, and changes a host makes to the
list between them, on arbitrary bytes.

Input layout: byte 0 the parser options (bits 0 to 3) and whether a finalizer spoils the buffer
that each read and update is given (bit 4), then the text and a program after a 0xFF 0xFE
separator (a seed is an option byte and a source file). The text is cut to TEXT_LIMIT bytes and the
program to STEPS steps, so that each run is small and many runs are made. Each step is five
program bytes: where the edit starts, how many lines it removes, how many lines it inserts (a
few, or 33 to 64 for a byte from 0xC0 on; taken from the text itself), a change of the list made
before the update (most byte values make none), and how the edit is told (truly below 0x80; else
wider, with a line or a count off, or not at all; from 0xC0 by a parser with other options, from
0xE0 as one edit where there are two). After a step the list must be what a full read of the new
text gives, with every line outside the replaced slice the same object as before; or the update
raises ValueError and leaves the list exactly as it was, which it must do exactly when the list
was changed, the parser's options differ, the text cannot be read, or the description is wrong.

With the finalizer, each call gets its text in a bytearray that a finalizer overwrites with NUL
bytes as soon as the collector runs: inside the call on 3.10 and 3.11 (an update holds the
collector off, and the finalizer runs as it ends), after it from 3.12. Each call must still
read, and record, the text as it was when the call began.

With bit 5 of byte 0, the steps edit a document (OpenDocument) instead, in the unit that bits 6
and 7 name (UTF-8, UTF-16, UTF-32, UTF-16): each step's five bytes are the start line (one past
the last is refused), the start column (from 0xF0 on, past the line's end, which stands for the
end; from 0xF8 on, a change of the list first, which the edit must then read again in full), the
end line (from 0xE0 on, before the start), the end column, and the text (a piece with line
breaks, brackets, quotes, non-ASCII, astral or invalid bytes, or from 0xC0 on a paste of the
text's own lines). After each edit the text must be what a model of it in Python makes
(TextModel: columns as tests/document_model.py counts them, by Python's own decoder), and the list what a full read of it gives
with every line outside the replaced slice the same object; or the edit raises ValueError
exactly when the model refuses it, and changes neither.

Failures: a difference, an unexpected exception, or a sanitizer report.
"""
import gc
import os
import re
import sys

import atheris

import logicalline

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from document_model import ENCODINGS as UNITS, convert_column, split_lines, view  # noqa: E402

SEPARATOR = b"\xff\xfe"
TEXT_LIMIT = 1536
STEPS = 8


# A physical line ends after a LF, a CR LF or a lone CR, as the reader cuts them.
PHYSICAL_LINE = re.compile(rb"[^\r\n]*(?:\r\n|\r|\n)|[^\r\n]+")


class TextModel:
    """A document's text, edited by positions in one unit."""

    def __init__(self, data, unit):
        self.data, self.unit = data, unit

    def lines(self):
        return [self.data[start:end] for start, end in split_lines(self.data)]

    def offset(self, line, column):
        spans = split_lines(self.data)
        if not 0 <= line < len(spans):
            raise ValueError("line past the end")
        start, end = spans[line]
        return start + convert_column(self.data[start:end], column, self.unit, "utf-8")

    def edit(self, start_line, start_column, end_line, end_column, text):
        """The text after the edit; ValueError where the document must refuse it."""
        start, end = self.offset(start_line, start_column), self.offset(end_line, end_column)
        if end < start:
            raise ValueError("end before start")
        inserted = text.encode("utf-8") if isinstance(text, str) else bytes(text)
        return self.data[:start] + inserted + self.data[end:]


def Lines(text):
    return PHYSICAL_LINE.findall(text)


def Read(parser, doc):
    try:
        return parser.GetLogicalLineListFromBuffer(b"".join(doc))
    except (ValueError, OverflowError):
        return None


def Spoiled(call, doc, before=(), after=()):
    """call(*before, text, *after), `text` a bytearray of the doc that a finalizer fills with NUL
    bytes when the collector next runs, which it does at the first allocation in the call: the
    arguments are made before, and calling with them allocates nothing."""
    text = bytearray(b"".join(doc))
    spoiler = type("Spoiler", (), {"__del__": lambda _: text.__setitem__(slice(None), bytes(len(text)))})
    cycle = [spoiler()]
    cycle.append(cycle)
    del cycle
    arguments = (*before, text, *after)
    gc.set_threshold(1)
    try:
        return call(*arguments)
    finally:
        gc.set_threshold(700)


def Count(byte):
    """Mostly a few lines; now and then a paste or a cut big enough to split groups of lines."""
    return byte % 4 if byte < 0xC0 else 33 + byte % 32


# Changes a host may make, each given the parser, the list, the doc it was read from, and an
# index into the list; each returns whether the list still holds what the last update left.
def Swap(parser, lines, doc, i):
    lines[i:i + 2] = lines[i:i + 2][::-1]
    return len(lines[i:i + 2]) < 2


def Foreign(parser, lines, doc, i):
    other = Read(parser, [b"\n"] * 3 + doc)
    lines[i] = other[i % len(other)]
    return False


def Copied(parser, lines, doc, i):
    lines[i] = lines[i].Copy()
    return False


def NewRange(parser, lines, doc, i):
    lines[i].SetLineRange(lines[i].fFirstLine + 1, lines[i].fLineCount)
    return False


def SameRange(parser, lines, doc, i):
    lines[i].SetLineRange(lines[i].fFirstLine, lines[i].fLineCount)
    return True


def Deleted(parser, lines, doc, i):
    del lines[i]
    return False


def PutBack(parser, lines, doc, i):
    lines.insert(i, lines.pop(i))
    return True


def Reversed(parser, lines, doc, i):
    lines.reverse()
    return len(lines) < 2


def Released(parser, lines, doc, i):  # a line freed, and one made where it was
    lines[i] = None
    other = Read(parser, doc)
    lines[i] = other[i % len(other)]
    return False


CHANGES = [Swap, Foreign, Copied, NewRange, SameRange, Deleted, PutBack, Reversed, Released]


def Right(old, new, first, old_count, new_count):
    """Whether the edit describes the change: outside the lines it names, the docs agree."""
    return (first + old_count <= len(old) and first + new_count <= len(new) and
            old[:first] == new[:first] and old[first + old_count:] == new[first + new_count:])


def Told(arguments, how):
    """The description of the edit that the host tells: the true one for a byte below 0x80,
    else a wider one, one with a line or a count off, or none."""
    if how < 0x80:
        return arguments
    first, old_count, new_count = arguments
    k, before = 1 + how % 3, min(first, 1 + how % 3)
    return [(first - before, old_count + before + k, new_count + before + k),
            (first + k, old_count, new_count), (first - before, old_count, new_count),
            (first, old_count + 1, new_count), (first, old_count, new_count + 1),
            (first, max(old_count - 1, 0), new_count), (first, old_count, max(new_count - 1, 0)),
            (first, old_count + 1, new_count + 1), ()][how % 9]


def Edit(doc, program, at):
    """The doc after the edit of program[at:at + 3], and the edit's arguments. With a byte
    from 0xE0 on at program[at + 4], the doc is edited twice and only the first is told."""
    pool = doc or [b"x\n"]
    first = program[at] % (len(doc) + 1)
    old_count = Count(program[at + 1]) % (len(doc) - first + 1)
    count = Count(program[at + 2]) if len(doc) < 600 else program[at + 2] % 4
    new = [pool[(program[at + 2] + k) % len(pool)] for k in range(count)]
    if program[at + 4] >= 0xE0 and len(doc) > first + old_count:  # and the last line is lost
        doc = doc[:-1]
    edited = doc[:first] + new + doc[first + old_count:]
    edited = [line if line.endswith((b"\n", b"\r")) or i == len(edited) - 1 else line + b"\n"
              for i, line in enumerate(edited)]
    # Cut as the reader cuts the text: a lone CR and a LF that now follows it are one line break.
    # A line whose line break came or went, or merged with the next, is part of the edit too.
    edited = Lines(b"".join(edited))
    shorter = min(len(doc), len(edited))
    same = next((i for i in range(shorter) if doc[i] != edited[i]), shorter)
    tail = next((i for i in range(shorter - same) if doc[-1 - i] != edited[-1 - i]),
                shorter - same)
    end = max(first + old_count, len(doc) - tail)
    first = min(first, same)
    return edited, (first, end - first, len(edited) - len(doc) + end - first)


def Step(parser, lines, doc, program, at):
    """Changes the list as program[at + 3] says, then makes and checks the edit of program[at:],
    told as program[at + 4] says. Returns the new doc, the list to go on with, and the parser
    whose options its record holds."""
    kept = True
    pick = program[at + 3] % (2 * len(CHANGES))
    if lines and pick < len(CHANGES):
        kept = CHANGES[pick](parser, lines, doc, program[at] % len(lines))
    edited, arguments = Edit(doc, program, at)
    told = Told(arguments, program[at + 4])
    updater = parser
    if 0xC0 <= program[at + 4] < 0xE0:  # a parser with one option or more the other way
        flipped = parser.options ^ (1 + program[at + 4] % 15)
        updater = Parser(flipped, None if program[at + 4] % 2 else (3, 12), parser.spoil)
    before = [(x, x.fFirstLine, x.fLineCount) for x in lines]
    full = Read(updater, edited)
    update = updater.UpdateLogicalLineList
    try:
        if parser.spoil:
            index, removed, added = Spoiled(update, edited, (lines,), told)
        else:
            index, removed, added = update(lines, b"".join(edited), *told)
    except ValueError:
        assert [(x, x.fFirstLine, x.fLineCount) for x in lines] == before
        assert (full is None or not kept or not (told == () or Right(doc, edited, *told)) or
                (lines and updater.key != parser.key)), "a right update was refused"
        return edited, Read(parser, edited), parser
    assert full is not None, "an update of a text that cannot be read"
    # An empty list proves nothing of the text it came from: it is read in full, whatever the
    # description and the options.
    assert not before or told == () or Right(doc, edited, *told), "a wrong description taken"
    assert not before or updater.key == parser.key, "a list was updated with other options"
    assert view(lines) == view(full)
    kept_lines = [x for x, _, _ in before]
    kept_lines = kept_lines[:index] + kept_lines[index + removed:]
    assert all(a is b for a, b in zip(lines[:index] + lines[index + len(added):], kept_lines))
    return edited, lines, updater


class Parser:
    """A parser and the options it was made with, which tell whether two read alike."""

    def __init__(self, options, version=None, spoil=False):
        self.options = options & 15
        self.spoil = spoil
        self.key = (self.options, version)
        self.parser = logicalline.CreateLogicalLineParser(
            *(options >> bit & 1 for bit in range(4)), feature_version=version)
        self.GetLogicalLineListFromBuffer = self.parser.GetLogicalLineListFromBuffer
        self.UpdateLogicalLineList = self.parser.UpdateLogicalLineList


# What a document's edit writes: line breaks of each kind, brackets and quotes that open and close,
# and characters of every length, valid or not.
PIECES = [b"", b"x", b"\n", b"\r\n", b"\r", b"(", b")]", b"'", b'"""', b"\\\n", b"def f(\n",
          b"\xc3\xa9", b"\xf0\x9f\x98\x80", b"\xe2\x82", b"\xff", b"\tpass\r\n", b"#\r"]


def DocumentText(doc, program, at):
    """The text that program[at + 4] picks: a piece, or from 0xC0 on a paste of the doc's lines."""
    byte = program[at + 4]
    if byte < 0xC0:
        return PIECES[byte % len(PIECES)] + PIECES[(byte // len(PIECES)) % len(PIECES)]
    lines = doc.data.splitlines(keepends=True) or [b"y\n"]
    first = program[at] % len(lines)
    return b"".join(lines[first:first + Count(byte) % 8 + 1])


def DocumentStep(parser, doc, model, program, at):
    """Makes and checks the document edit of program[at:at + 5]. model.shadow, a list that
    UpdateLogicalLineList keeps up with the text, finding each change itself, must change as the
    document's list does."""
    lines = model.lines()
    line = program[at] % (len(lines) + 1)
    column = program[at + 1] % 24 if program[at + 1] < 0xF0 else 10**6
    end_line = line - 1 if program[at + 2] >= 0xE0 else line + program[at + 2] % 3
    args = (line, column, end_line, program[at + 3] % 24)
    text = DocumentText(model, program, at)
    if program[at + 1] >= 0xF8 and doc.fLines:  # the host changes the list, or leaves it as was
        if not CHANGES[program[at + 3] % len(CHANGES)](parser, doc.fLines, [model.data], 0):
            model.changed = True  # until an edit reads the text again
    listed, before = doc.fLines, list(doc.fLines)
    seen = view(listed)
    try:
        expected = TextModel(model.data, model.unit).edit(*args, text)
        expected = expected if Read(parser, [expected]) is not None else None
    except ValueError:
        expected = None
    try:
        if parser.spoil:
            index, removed, added = Spoiled(doc.Edit, [text], args)
        else:
            index, removed, added = doc.Edit(*args, text)
    except ValueError:
        assert expected is None, "a right edit was refused"
        assert doc.GetText() == model.data and view(listed) == seen
        assert len(listed) == len(before) and all(a is b for a, b in zip(listed, before))
        return
    assert expected is not None, "a wrong edit was made"
    model.data = expected
    found = parser.UpdateLogicalLineList(model.shadow, expected)
    # A list the host changed is read again in full, unless the changes undid each other.
    read_again = model.changed and (index, removed) == (0, len(before))
    assert read_again or (index, removed, len(added)) == found[:2] + (len(found[2]),), \
        "not the change that an update finds"
    model.changed = False
    assert doc.fLines is listed and doc.GetText() == expected
    assert view(listed) == view(Read(parser, [expected]))
    assert all(a is b for a, b in zip(listed[index:index + len(added)], added))
    kept = before[:index] + before[index + removed:]
    assert all(a is b for a, b in zip(listed[:index] + listed[index + len(added):], kept))
    assert doc.fLineCount == len(model.lines())
    assert [doc.GetLine(i) for i in range(doc.fLineCount)] == model.lines()
    table = doc.GetTokenTable().tolist()
    entries = [table[i:i + 5] for i in range(0, len(table), 5)]
    assert all(0 <= line < doc.fLineCount and column >= 0 and length >= 0 and not zero
               for line, column, length, _, zero in entries), "a token outside the text"
    assert entries == sorted(entries, key=lambda entry: entry[:2]), "tokens out of order"


def TestDocument(parser, unit, text, program):
    try:
        doc = parser.parser.OpenDocument(text, position_encoding=unit)
    except ValueError:
        assert Read(parser, [text]) is None, "a text that a read reads, refused"
        return
    model = TextModel(text, unit)
    model.shadow, model.changed = parser.GetLogicalLineListFromBuffer(text), False
    for at in range(0, min(len(program), 5 * STEPS) - 4, 5):
        DocumentStep(parser, doc, model, program, at)


def TestOneInput(data):
    if len(data) < 2:
        return
    parser = Parser(data[0], spoil=bool(data[0] & 0x10))
    text, _, program = data[1:].partition(SEPARATOR)
    if data[0] & 0x20:
        TestDocument(parser, UNITS[(data[0] >> 6) % 3], text[:TEXT_LIMIT], program)
        return
    doc = Lines(text[:TEXT_LIMIT])
    lines = Read(parser, doc)
    if lines is None:
        return
    if parser.spoil:
        spoiled = Spoiled(parser.GetLogicalLineListFromBuffer, doc)
        assert view(spoiled) == view(lines), "a read that a finalizer spoiled"
        lines = spoiled
    for at in range(0, min(len(program), 5 * STEPS) - 4, 5):
        doc, lines, parser = Step(parser, lines, doc, program, at)
        if lines is None:
            return


def main():
    atheris.Setup(sys.argv, TestOneInput)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
