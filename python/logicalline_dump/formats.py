"""The dump's three styles for a window of logical lines: text, JSON Lines, and counts per line
type. The module writes text and JSON from the lines' records (logicalline._FormatLines), with no
Python step per token; the Python here says what it writes, and the tests hold the two to the
same bytes. The JSON is what json.dumps writes, byte for byte: its own escaping of each string,
its separators, and integers as they print."""

import collections
from functools import partial

# json.dumps's own escaping of one str, without json's import and the re that it compiles.
from _json import encode_basestring_ascii as json_string

import logicalline

# Tokens per write of one line's tokens: a line of millions of them is written in parts, so that
# its output never stands whole in memory; lines with fewer are written a batch of about as many
# tokens at a time, so that a write costs little per line.
PIECE = 1024

# Line type constants by their bytes value, for printing.
LINE_TYPE_NAMES = {
    getattr(logicalline, name): name
    for name in dir(logicalline)
    if name.startswith("k") and isinstance(getattr(logicalline, name), bytes)
}

# The flags column by (tabs in the indent, spaces in it, incomplete).
FLAGS = {(tabs, spaces, incomplete): ",".join(
    name for name, on in (("tabs", tabs), ("spaces", spaces), ("incomplete", incomplete)) if on)
    or "-" for tabs in (False, True) for spaces in (False, True) for incomplete in (False, True)}

# The text head's padded columns, and the JSON fields that follow from the line type and from
# the flags, each ending where the next field starts.
FLAG_COLUMNS = {key: f"{flags:<18} " for key, flags in FLAGS.items()}
TYPE_COLUMNS = {kind: f"{name:<18} " for kind, name in LINE_TYPE_NAMES.items()}


def json_object(fields):
    """A dict of str keys and str, int, bool or None values, as json.dumps writes it."""
    return "{" + ", ".join(f"{json_string(key)}: {json_value(value)}"
                           for key, value in fields.items()) + "}"


def json_value(value):
    if value.__class__ is str:
        return json_string(value)
    if value is None:
        return "null"
    if value is True or value is False:
        return "true" if value else "false"
    return int.__repr__(value)


TYPE_JSON = {kind: json_object({"type": name, "description": kind.decode()})[1:-1] + ", "
             for kind, name in LINE_TYPE_NAMES.items()}
FLAG_JSON = {(tabs, spaces, incomplete): json_object(
    {"tabs_in_indent": tabs, "spaces_in_indent": spaces, "incomplete": incomplete})[1:-1] + ", "
    for tabs, spaces, incomplete in FLAGS}


class Written(dict):
    """Numbers as they are written, each below KEPT formatted once: formatting a number anew
    costs about as much as the rest of a token. Larger ones, the columns of a dense line, are
    formatted each time, so that the table stays small."""

    KEPT = 1024

    def __init__(self, form):
        super().__init__()
        self.form = form

    def __missing__(self, number):
        text = self.form.format(number)
        if number < self.KEPT:
            self[number] = text
        return text


COLUMNS = Written("{}")
PADDED = Written("{:<3}")  # the line count and indent of a text head


def text_head(line, first):
    """The first row of a line's text, and the indent of its second, where its tokens go."""
    name, kind = line.fLocalScopeName, line.fType
    tail = (TYPE_COLUMNS[kind] + name).rstrip() if name else LINE_TYPE_NAMES[kind]
    return (f"{first:>5} +{PADDED[line.fLineCount]} indent {PADDED[line.fIndentLevel]} "
            f"{FLAG_COLUMNS[line.fTabsInIndent, line.fSpacesInIndent, line.fIncomplete]}"
            f"{tail}\n        ")


def text_tokens(tokens, first):
    """Each token as 'text'@line:column, two apart. Tokens come in reading order."""
    if not tokens:
        return ""
    row = tokens[0][1][0]
    if tokens[-1][1][0] == row:  # on one physical line, as most are: one prefix for all
        at = f"@{first + row}:"
        return "  ".join([f"{text!r}{at}{COLUMNS[column]}" for text, (_, column) in tokens])
    return "  ".join([f"{text!r}@{first + row}:{COLUMNS[column]}"
                      for text, (row, column) in tokens])


def json_head(fields, line, first):
    """A line's JSON record up to its token list's opening bracket; fields is the input's
    "path" (and "path_hex") as the record opens with it."""
    name, text = line.fLocalScopeName, line.fLineText  # valid: source_to_utf8 made it so
    return (f'{fields}{TYPE_JSON[line.fType]}"first_line": {first}, '
            f'"line_count": {line.fLineCount}, "indent": {line.fIndentLevel}, '
            f"{FLAG_JSON[line.fTabsInIndent, line.fSpacesInIndent, line.fIncomplete]}"
            f'"name": {"null" if name is None else json_string(name)}, '
            f'"text": {"null" if text is None else json_string(text)}, "tokens": [')


def json_tokens(tokens, first):
    """Each token as [text, line, column], comma-separated. Tokens come in reading order."""
    if not tokens:
        return ""
    row = tokens[0][1][0]
    if tokens[-1][1][0] == row:
        at = f", {first + row}, "
        return ", ".join([f"[{json_string(text)}{at}{COLUMNS[column]}]"
                          for text, (_, column) in tokens])
    return ", ".join([f"[{json_string(text)}, {first + row}, {COLUMNS[column]}]"
                      for text, (row, column) in tokens])


def write_dense(emit, row, separator, tokens, first):
    """Writes the tokens of a line of more than PIECE tokens, PIECE at a time."""
    emit(row(tokens[:PIECE], first))
    for start in range(PIECE, len(tokens), PIECE):
        emit(separator + row(tokens[start:start + PIECE], first))


def write_lines(emit, head, row, separator, end, lines):
    """Writes a window's lines, each as its head, its tokens by row (separator between two parts
    of them) and end, in batches of about PIECE tokens; releases each line (with its fTokens)
    once its output is made."""
    batch, size = [], 0
    for index, line in enumerate(lines):
        lines[index] = None
        tokens, first = line.fTokens, line.fFirstLine
        if len(tokens) > PIECE:
            emit("".join(batch) + head(line, first))
            write_dense(emit, row, separator, tokens, first)
            batch, size = [end], 0
            continue
        batch.append(f"{head(line, first)}{row(tokens, first)}{end}")
        size += len(tokens)
        if size >= PIECE:
            emit("".join(batch))
            batch, size = [], 0
    emit("".join(batch))


def write_window(style, emit, fields, lines):
    """Writes a window's lines in the style named, "text" or "json"; for "summary", emits how
    many of them have each line type, by the line type constant, to be counted. fields opens
    each JSON record: the input's "path" (and "path_hex"), as json_fields gives them. Text and
    JSON are made by the module from the lines' records, PIECE tokens at a time, as
    write_window_in_python makes them."""
    if style == "summary":
        emit(logicalline._CountLineTypes(lines))
        return
    fields = fields if style == "json" else None
    start = token = 0
    while start < len(lines):
        text, start, token = logicalline._FormatLines(lines, fields, start, token, PIECE)
        emit(text)


def write_window_in_python(style, emit, fields, lines):
    """What write_window writes, made in Python from each line's attributes: the reference."""
    if style == "json":
        write_lines(emit, partial(json_head, fields), json_tokens, ", ", "]}\n", lines)
    else:
        write_lines(emit, text_head, text_tokens, "  ", "\n", lines)


def json_fields(fields):
    """The opening of an input's JSON line records: its name fields, as json.dumps writes them."""
    return json_object(fields)[:-1] + ", "


def type_names(counts):
    """The counts per line type constant, keyed by the constants' names instead, in order."""
    return collections.Counter({LINE_TYPE_NAMES[kind]: count for kind, count in counts.items()})
