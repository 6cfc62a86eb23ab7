// The line scanner. One pass, no allocation: tokens are reported as offsets into the logical
// line text, which holds every physical line of the logical line in one buffer.
#include "tokenizer/line_scanner.h"

#include <cstring>

#include "core/token_ids.h"
#include "tokenizer/code_units.h"
#include "tokenizer/token_text.h"

namespace {

// Counts the backslashes in the run that ends just before `before`, going back no further
// than `from`.
int BackslashRun(const char* from, const char* before) {
  int count = 0;
  while (before > from && before[-1] == '\\') {
    before--;
    count++;
  }
  return count;
}

// Steps over a name: its first character, then every character that may continue it. ASCII
// needs no decoding, and no bounds check: the text buffer's zero padding is no name character.
// Inlined into the scanner's loop, whatever else calls it.
[[gnu::always_inline]] inline const char* ScanName(const char* p, const char* end) {
  p += StepOverChar(p, end);
  for (;;) {
    while (HasClass(Byte(p), kNameChar)) p++;
    if (p >= end || Byte(p) < 0x80 || !IsIdentifierChar(p, end)) return p;
    p += StepOverChar(p, end);
  }
}

bool IsNumberSuffixLetter(unsigned b) {
  switch (b) {
    case 'J': case 'j': case 'L': case 'l': case 'O': case 'o': case 'X': case 'x':
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* ScanNameEnd(const char* p, const char* end) { return ScanName(p, end); }

const char* ScanNumber(const char* p, const char* end) {
  p++;  // a digit, or a dot before a digit
  for (; p < end; p++) {
    const unsigned b = Byte(p);
    if (b == '.' || IsHexDigit(b) || IsNumberSuffixLetter(b)) continue;
    if (b == '+' || b == '-') {
      if (p[-1] == 'e' || p[-1] == 'E') continue;
      break;
    }
    if (b == '_') {
      const unsigned before = Byte(p - 1);
      if (p + 1 < end && (IsHexDigit(before) || before == 'o' || before == 'O' || before == 'x' ||
                          before == 'X') &&
          IsHexDigit(Byte(p + 1)))
        continue;
      break;
    }
    break;
  }
  return p;
}

const char* ScanStringBody(ScanState* state, const ScanCursor* cursor, const char* from) {
  const char quote = state->fQuote;
  const char* end = cursor->fLineEnd;
  // Only quote bytes matter here, and strings (docstrings above all) are long: jump to each.
  for (const char* p = from; p < end; p++) {
    p = static_cast<const char*>(memchr(p, quote, static_cast<size_t>(end - p)));
    if (!p) break;
    const char* k = p;
    if (state->fTriple) {
      if (p - from < 2 || p[-1] != quote || p[-2] != quote) continue;
      k = p - 2;
    }
    if (k > from && (BackslashRun(from, k) & 1)) continue;  // an escaped quote
    state->fComplete = 1;
    return p + 1;
  }
  // No closing quote on this line.
  if (state->fTriple || end <= from || !IsLineBreak(Byte(end - 1))) {
    state->fComplete = 0;
    return end;
  }
  const char* terminator = end - 1;
  if (end - from >= 2 && end[-1] == '\n' && end[-2] == '\r') terminator = end - 2;
  if (BackslashRun(from, terminator) & 1) {  // backslash-newline inside a single-quoted string
    state->fComplete = 0;
    return end;
  }
  state->fTokenId = ERROR_TOKEN;  // unterminated: the terminator comes next as a newline
  state->fComplete = 1;
  return terminator;
}

namespace {

// Scans the string whose prefix starts at p and whose quote FindStringStart found; returns where
// it ends. A formatted string of a reading whose formatted strings nest is the formatted string
// scanner's: the cursor notes it, and stays at p. Inline, so that the cursor stays in the
// scanning loop's registers.
inline const char* ScanPrefixedString(ScanState* state, ScanCursor* cursor, const char* p,
                                      StringStart string) {
  state->fTokenId = STRING_TOKEN;
  if ((string.fFlags & kFormattedPrefix) && cursor->fRules != StringRules::kClassic) {
    cursor->fFormattedNext = true;
    return p;
  }
  return ScanStringBody(state, cursor, OpenString(string.fQuote, cursor->fLineEnd, state));
}

// Scans the string that letters and a quote open at p, or the name that the letters are when
// they are no prefix of the reading (a string may follow that name as a token of its own).
inline const char* ScanNameOrString(ScanState* state, ScanCursor* cursor, const char* p) {
  const char* end = cursor->fLineEnd;
  if (MayOpenPrefixedString(p, end)) {
    const StringStart string = FindStringStart(p, end, cursor->fRules);
    if (string.fQuote) return ScanPrefixedString(state, cursor, p, string);
  }
  state->fTokenId = NAME_TOKEN;  // a name, or letters that this reading takes for no prefix
  return ScanName(p, end);
}

// Scans the token that begins at p, no blank and before the line's end, writing its id; returns
// where it ends, at the line's end at the latest. One test of the first byte's class chooses the
// scan.
const char* ScanToken(ScanState* state, ScanCursor* cursor, const char* p) {
  const char* end = cursor->fLineEnd;
  switch (kStarts.fRows[Byte(p)]) {
    case Start::kName:
      // Only the prefixes of later readings (t) begin with these letters.
      if (cursor->fRules != StringRules::kClassic) return ScanNameOrString(state, cursor, p);
      state->fTokenId = NAME_TOKEN;
      return ScanName(p, end);
    case Start::kNameOrString:
      return ScanNameOrString(state, cursor, p);
    case Start::kString:  // a quote without a prefix opens a plain string in every reading
      return ScanStringBody(state, cursor, OpenString(p, end, state));
    case Start::kNumber:
      state->fTokenId = NUMBER_TOKEN;
      return ScanNumber(p, end);
    case Start::kDot:
      if (p + 1 < end && IsAsciiDigit(Byte(p + 1))) {
        state->fTokenId = NUMBER_TOKEN;
        return ScanNumber(p, end);
      }
      break;  // "." or "..."
    case Start::kComment:
      state->fTokenId = COMMENT_TOKEN;
      return end;  // the comment keeps its line terminator; no newline token follows
    case Start::kLineBreak:
      state->fTokenId = NEWLINE_TOKEN;
      return AfterLineBreak(p, end);
    case Start::kNonAscii:
      if (IsIdentifierStart(p, end)) {
        state->fTokenId = NAME_TOKEN;
        return ScanName(p, end);
      }
      state->fTokenId = ERROR_TOKEN;
      return p + StepOverChar(p, end);
    case Start::kOther:
      break;
  }
  // The line lies at the end of the text, whose padding MatchOperator may read.
  const OperatorMatch op = MatchOperator(p);
  state->fTokenId = op.fId;
  return p + (op.fLength ? op.fLength : StepOverChar(p, end));
}

}  // namespace

void ScanNextToken(ScanState* state, ScanCursor* cursor) {
  const char* pos = cursor->fPos;
  const char* end = cursor->fLineEnd;
  if (pos == end) {
    cursor->fAtEnd = 1;
    return;
  }
  if (state->fTokenId == STRING_TOKEN && state->fComplete == 0) {
    // The line begins inside an open string; fStart stays on the line where it began.
    pos = ScanStringBody(state, cursor, pos);
  } else {
    pos = SkipSpaces(pos);
    while (IsBlank(Byte(pos))) pos++;  // stops at the text buffer's zero padding at the latest
    if (pos == end) {
      cursor->fPos = end;
      cursor->fAtEnd = 1;
      return;
    }
    state->fStart = OffsetOf(cursor, pos);
    state->fComplete = 1;
    pos = ScanToken(state, cursor, pos);
  }
  cursor->fPos = pos;  // every step stops at the line's end at the latest
  if (state->fComplete == 1 || pos == end) state->fEnd = OffsetOf(cursor, pos);
}
