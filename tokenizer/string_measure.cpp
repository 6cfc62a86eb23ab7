// Measuring a string token again: the physical lines are handed to the scanner as a read hands
// them, each the last of a text buffer whose zero padding follows it, so that every step the
// scanner takes is the one it took while reading.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "tokenizer/string_measure.h"

#include "core/text_buffer.h"
#include "core/token_ids.h"
#include "tokenizer/code_units.h"
#include "tokenizer/formatted_string.h"
#include "tokenizer/line_scanner.h"
#include "tokenizer/string_prefixes.h"
#include "tokenizer/token_start.h"

namespace {

// The tokens in a formatted string's fields matter to the builder's start rule only.
void IgnoreFieldToken(void*, const char*, const char*) {}

// Scans the string whose prefix or quote is at the cursor, as the scanner scans a token that
// begins so, and returns where it ends on the line; nullptr when no string begins there. The
// scanner's own steps, without its choice of token, which reading alone makes.
const char* ScanStringAt(ScanState* scan, ScanCursor* cursor, FormattedStrings* strings) {
  const char* end = cursor->fLineEnd;
  const StringStart string = FindStringStart(cursor->fPos, end, cursor->fRules);
  if (!string.fQuote) return nullptr;
  if ((string.fFlags & kFormattedPrefix) && cursor->fRules != StringRules::kClassic)
    return ScanFormattedToken(scan, *cursor, strings);
  scan->fComplete = 1;
  return ScanStringBody(scan, cursor, OpenString(string.fQuote, end, scan));
}

// Scans the string that runs on into the line at the cursor, as a read goes on with a line that
// begins inside one: a formatted string where the reading nests them, else as any string.
const char* ScanOn(ScanState* scan, ScanCursor* cursor, FormattedStrings* strings) {
  if (cursor->fRules != StringRules::kClassic) {
    if (const char* pos = ScanFormattedToken(scan, *cursor, strings)) return pos;
  }
  return ScanStringBody(scan, cursor, cursor->fPos);
}

}  // namespace

Py_ssize_t MeasureString(const char* text, const char* end, size_t lineStart, size_t from,
                         StringRules rules) {
  TextBuffer buffer;
  InitTextBuffer(&buffer);
  ScanState scan = kFreshScan;
  FormattedStrings strings;
  ResetFormattedStrings(&strings, rules);
  strings.fSink = FieldTokenSink{.fNote = IgnoreFieldToken, .fReader = nullptr};
  const auto start = static_cast<int>(from - lineStart);  // where the string begins in the buffer
  Py_ssize_t length = -1;
  for (const char* line = text + lineStart; line < end;) {
    const char* lineEnd = PhysicalLineEnd(line, end);
    const size_t base = buffer.fLength;
    if (AppendBytes(&buffer, line, static_cast<size_t>(lineEnd - line)) != 0) {
      ResetTextBuffer(&buffer);
      PyErr_NoMemory();
      return -2;
    }
    ScanCursor cursor{.fBase = static_cast<int>(base),
                      .fLineStart = buffer.fData + base,
                      .fLineEnd = buffer.fData + buffer.fLength,
                      .fPos = buffer.fData + (base == 0 ? start : base),
                      .fAtEnd = 0,
                      .fRules = rules,
                      .fFormattedNext = false};
    const char* pos = base == 0 ? ScanStringAt(&scan, &cursor, &strings)
                                : ScanOn(&scan, &cursor, &strings);
    if (!pos || scan.fTokenId != STRING_TOKEN) break;  // no string, or one that ended unterminated
    if (scan.fComplete) {
      length = static_cast<Py_ssize_t>(pos - buffer.fData) - start;
      break;
    }
    line = lineEnd;
  }
  ResetTextBuffer(&buffer);
  return length;
}
