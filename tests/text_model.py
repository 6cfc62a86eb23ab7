"""A model of a document's text in Python's own terms, for the tests: physical lines end at LF,
CR LF or a lone CR; a column in a unit is found with Python's UTF-8 decoder ("replace": each
maximal part of an incomplete sequence is one U+FFFD) and its UTF-16 and UTF-32 encoders."""
import re

LINE_BREAK = re.compile(rb"\r\n|\r|\n")
UNITS = ("utf-8", "utf-16", "utf-32")


def line_starts(data):
    return [0] + [m.end() for m in LINE_BREAK.finditer(data)]


def lines_of(data):
    return LINE_BREAK.split(data)


def units(prefix, unit):
    """The length of `prefix`, bytes that end between two characters, in `unit`."""
    if unit == "utf-8":
        return len(prefix)
    text = prefix.decode("utf-8", "replace")
    return len(text.encode("utf-16-le", "surrogatepass")) // 2 if unit == "utf-16" else len(text)


def boundaries(line):
    """The byte offsets of `line` that fall between two characters as Python decodes it."""
    whole = line.decode("utf-8", "replace")
    return [k for k in range(len(line) + 1)
            if line[:k].decode("utf-8", "replace") + line[k:].decode("utf-8", "replace") == whole]


def byte_column(line, column, unit):
    """The byte offset of `column` in `line`, clamped to its end; ValueError inside a character."""
    if column < 0:
        raise ValueError("negative column")
    for k in boundaries(line):
        if units(line[:k], unit) == column:
            return k
    if column >= units(line, unit):
        return len(line)
    raise ValueError("inside a character")


def convert(line, column, source, target):
    return units(line[:byte_column(line, column, source)], target)


class Text:
    """The text of a document, edited by positions in one unit as the document is."""

    def __init__(self, data, unit):
        self.data, self.unit = bytes(data), unit

    def lines(self):
        return lines_of(self.data)

    def offset(self, line, column):
        if not 0 <= line < len(self.lines()):
            raise ValueError("line past the end")
        return line_starts(self.data)[line] + byte_column(self.lines()[line], column, self.unit)

    def edit(self, start_line, start_column, end_line, end_column, text):
        """The text after the edit, which is made; or ValueError, and nothing changes."""
        start = self.offset(start_line, start_column)
        end = self.offset(end_line, end_column)
        if end < start:
            raise ValueError("end before start")
        inserted = text.encode("utf-8") if isinstance(text, str) else bytes(text)
        self.data = self.data[:start] + inserted + self.data[end:]
        return self.data
