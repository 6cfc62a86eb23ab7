"""The client's text kept in Python, for the time that the module's document refuses it (a NUL
byte typed): edited by the protocol's positions as the client edits its own copy, so that the
server can open the document again as soon as the text reads.

The text is a list of physical lines (str), each with its line end but the last, which has
none. Lines end at LF, CR LF or a lone CR, as the protocol counts them. A column past a line's
end is its end; a UTF-16 column between the halves of a surrogate pair splits the character in
two, as a client that counts in UTF-16 has it; a UTF-8 column inside a character is its start."""
import re

LINE_BREAK = re.compile(r"(\r\n|\r|\n)")
ASTRAL = 0x10000
SURROGATE = re.compile("[\ud800-\udfff]")


def split_lines(text):
    """The physical lines of `text`: each with its line end, the last with none."""
    parts = LINE_BREAK.split(text)
    return [parts[k] + parts[k + 1] for k in range(0, len(parts) - 1, 2)] + [parts[-1]]


def _content(line):
    return line.rstrip("\r\n")


def _width(char, unit):
    if unit == "utf-8":
        return len(char.encode("utf-8", "surrogatepass"))
    return 2 if unit == "utf-16" and ord(char) >= ASTRAL else 1


def _place(content, column, unit):
    """(content, index): the index of `column` in the line's content, the content with an
    astral character split where a UTF-16 column falls between its halves."""
    column = max(column, 0)
    if unit == "utf-32" or content.isascii():
        return content, min(column, len(content))
    units = 0
    for index, char in enumerate(content):
        if units >= column:
            return content, index
        width = _width(char, unit)
        if units + width > column:  # inside the character
            if unit == "utf-8":
                return content, index
            code = ord(char) - ASTRAL
            pair = chr(0xD800 + (code >> 10)) + chr(0xDC00 + (code & 0x3FF))
            return content[:index] + pair + content[index + 1:], index + 1
        units += width
    return content, len(content)


class ClientText:
    def __init__(self, text, unit):
        self.lines = split_lines(text)
        self.unit = unit

    def text(self):
        return "".join(self.lines)

    def _locate(self, position):
        """(line, index in its content) of a protocol position; a line past the last is the
        end of the text. The line's content may gain a split character (see _place)."""
        line = max(position["line"], 0)
        if line >= len(self.lines):
            line = len(self.lines) - 1
            return line, len(_content(self.lines[line]))
        text = self.lines[line]
        content = _content(text)
        content, index = _place(content, position["character"], self.unit)
        self.lines[line] = content + text[len(_content(text)):]
        return line, index

    def edit(self, start, end, new):
        """Replaces the range from `start` to `end` (protocol positions) with `new`; an end
        before the start is the start."""
        self._locate(end)  # a split here does not move the start in units: only then its index
        first, low = self._locate(start)
        last, high = self._locate(end)
        if (last, high) < (first, low):
            last, high = first, low
        segment = self.lines[first][:low] + new + self.lines[last][high:]
        # Breaks that join across the edit's ends: a lone CR before it and an LF that now
        # follows, an LF after it and a CR that now ends the segment.
        if first > 0 and segment.startswith("\n") and self.lines[first - 1].endswith("\r"):
            first -= 1
            segment = self.lines[first] + segment
        if (segment.endswith("\r") and last + 1 < len(self.lines)
                and self.lines[last + 1].startswith("\n")):
            last += 1
            segment += self.lines[last]
        if SURROGATE.search(segment):  # halves that the edit left side by side are one again
            segment = segment.encode("utf-16-le", "surrogatepass").decode("utf-16-le",
                                                                          "surrogatepass")
        lines = split_lines(segment)
        if last + 1 < len(self.lines):
            lines.pop()  # the segment ends with a line end: the empty text after it is no line
        self.lines[first:last + 1] = lines
