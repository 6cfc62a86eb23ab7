// Token ends, computed on demand from what the record holds: the token's text and start, and
// for an uncopied string the line text and, where the list's record keeps them, the options of
// its read.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lines/token_end.h"

#include <cstring>

#include "assembly/line_parts.h"
#include "assembly/token_cache.h"
#include "core/errors.h"
#include "core/py_ref.h"
#include "core/token_ids.h"
#include "lines/shift_table.h"
#include "tokenizer/code_units.h"
#include "tokenizer/string_measure.h"
#include "tokenizer/token_text.h"

namespace {

constexpr char kNeedsLineText[] =
    "the end of a string read with copy_strings off needs the line text";

// Returns `start` moved over the n source bytes at p.
TokenPosition Advance(TokenPosition start, const char* p, Py_ssize_t n) {
  const char* end = p + n;
  const char* lineBegin = nullptr;  // after the last line break, if any
  int line = start.fLine;
  for (const char* q = p; q < end;) {
    if (IsLineBreak(Byte(q))) {
      q = lineBegin = AfterLineBreak(q, end);
      line++;
    } else {
      q++;
    }
  }
  const int column = lineBegin ? static_cast<int>(end - lineBegin)
                               : start.fColumn + static_cast<int>(n);
  return TokenPosition{.fLine = line, .fColumn = column};
}

// The options the line was read with, where the record of its list keeps them; nullptr for a
// line that no full read numbers (a copy, a line of a window, one given another range).
const ReadOptions* ReadingOf(const LogicalLine* line) {
  return line->fShiftTable ? RecordedOptions(line->fShiftTable) : nullptr;
}

// Whether a token whose text is the placeholder's stands for a string read with copy_strings
// off: a copied string may have that text too. Where the reading is not known, the line text
// settles it, as a string measured again there has its own length either way; without it, the
// placeholder of the line's interpreter is told by its identity. Returns 1, 0, or -1 with an
// exception set.
int IsPlaceholder(const LogicalLine* line, PyObject* token) {
  if (const ReadOptions* options = ReadingOf(line)) return options->fCopyStrings ? 0 : 1;
  if (line->fLineText) return 1;
  PyObject* self = reinterpret_cast<PyObject*>(const_cast<LogicalLine*>(line));
  const LineState* shared = StateOfLine(self);
  if (!shared) return -1;
  PyRef placeholder = PyRef::Steal(CachedFixedText(shared->fTokenTexts, STRING_TOKEN));
  return placeholder.Get() == token ? 1 : 0;
}

// Returns the offset in [text, end) at which physical line `lineIndex` starts, lines cut as a
// read cuts them.
Py_ssize_t LineOffset(const char* text, const char* end, int lineIndex) {
  const char* p = text;
  for (int i = 0; i < lineIndex && p < end; i++) p = PhysicalLineEnd(p, end);
  return p - text;
}

// Returns the offset in [text, end) of token `index`'s first byte, or the text's length for a
// position that the text does not hold.
Py_ssize_t TokenOffset(const LogicalLine* line, int index, const char* text, const char* end) {
  const TokenPosition at = line->fTokenPositions[index];
  const Py_ssize_t offset = LineOffset(text, end, at.fLine) + at.fColumn;
  return offset < end - text ? offset : end - text;
}

// True when nothing but blanks, line breaks and comments lies in [p, end): what a read steps
// over between two tokens, or after a line's last.
bool OnlyGap(const char* p, const char* end) {
  while (p < end) {
    const unsigned b = Byte(p);
    if (b == '#') {
      p = PhysicalLineEnd(p, end);
    } else if (IsBlank(b) || IsLineBreak(b)) {
      p++;
    } else {
      return false;
    }
  }
  return true;
}

// Measures the string of a line that no record says the reading of: under the oldest reading
// whose string ends where the line's next token says it does, that is with only a gap between.
// Only a formatted string whose fields hold its own quotes reads otherwise under another
// reading. Returns its length, -1 when no reading ends it so, or -2 with MemoryError set.
Py_ssize_t MeasureUnderAnyReading(const LogicalLine* line, int index, const char* text,
                                  const char* end, Py_ssize_t lineStart, Py_ssize_t from) {
  const char* next =
      index + 1 < line->fTokenCount ? text + TokenOffset(line, index + 1, text, end) : end;
  for (int reading = 0; reading < kReadingCount; reading++) {
    const Py_ssize_t length = MeasureString(text, end, static_cast<size_t>(lineStart),
                                            static_cast<size_t>(from),
                                            static_cast<StringRules>(reading));
    if (length == -2) return -2;
    if (length >= 0 && text + from + length <= next && OnlyGap(text + from + length, next))
      return length;
  }
  return -1;
}

// Measures the string that token `index`, the placeholder, stands for in the line text [text,
// end): stores where it begins there and returns its length, or -1 with ValueError (or
// MemoryError) set.
Py_ssize_t MeasurePlaceholder(const LogicalLine* line, int index, const char* text,
                              const char* end, const char** source) {
  if (!text) return Refuse(kNeedsLineText);
  const Py_ssize_t lineStart = LineOffset(text, end, line->fTokenPositions[index].fLine);
  const Py_ssize_t from = lineStart + line->fTokenPositions[index].fColumn;
  Py_ssize_t length = -1;
  if (from < end - text) {
    const ReadOptions* options = ReadingOf(line);
    length = options ? MeasureString(text, end, static_cast<size_t>(lineStart),
                                     static_cast<size_t>(from), options->fStringRules)
                     : MeasureUnderAnyReading(line, index, text, end, lineStart, from);
  }
  if (length == -2) return -1;
  if (length < 0) {
    PyErr_Format(PyExc_ValueError, "the line text holds no string where token %d begins", index);
    return -1;
  }
  *source = text + from;
  return length;
}

// TokenEnd, with the line's text [text, end) to measure an uncopied string in (none when text is
// null), and without the line breaks that end the token's source when `trimBreaks` is set.
int TokenEndOver(const LogicalLine* line, int index, const char* text, const char* textEnd,
                 bool trimBreaks, TokenPosition* end) {
  PyObject* token = TokenAt(line, index);
  if (!token) return -1;
  TokenText source(token);
  if (source.HasErrorPrefix()) {
    source = TokenText(source.fBytes + kErrorPrefixLength, source.fLength - kErrorPrefixLength);
  } else if (source.Is(kStringPlaceholder)) {
    const int placeholder = IsPlaceholder(line, token);
    if (placeholder < 0) return -1;
    if (placeholder) {
      const Py_ssize_t length = MeasurePlaceholder(line, index, text, textEnd, &source.fBytes);
      if (length < 0) return -1;
      source.fLength = length;
    }
  }
  while (trimBreaks && source.fLength > 0 && IsLineBreak(Byte(source.fBytes + source.fLength - 1)))
    source.fLength--;
  *end = Advance(line->fTokenPositions[index], source.fBytes, source.fLength);
  return 0;
}

}  // namespace

int TokenEnd(const LogicalLine* line, int index, TokenPosition* end) {
  const char* text = line->fLineText;
  return TokenEndOver(line, index, text, text ? text + strlen(text) : nullptr, false, end);
}

int TokenEndBeforeBreaks(const LogicalLine* line, int index, std::string_view source,
                         TokenPosition* end) {
  const char* text = line->fLineText ? line->fLineText : source.data();
  const char* textEnd = line->fLineText ? text + strlen(text) : text + source.size();
  return TokenEndOver(line, index, text, textEnd, true, end);
}
