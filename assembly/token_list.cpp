// The token list. Token texts: source bytes for names, numbers, comments and strings; the
// canonical text for operators (so "<>" is listed as "!="); a marked copy for error tokens.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "assembly/token_list.h"

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assembly/token_cache.h"
#include "core/errors.h"
#include "core/growth.h"
#include "core/token_ids.h"
#include "tokenizer/formatted_string.h"
#include "tokenizer/line_scanner.h"
#include "tokenizer/operator_table.h"
#include "tokenizer/token_text.h"

namespace {

constexpr int kTabWidth = 8;
constexpr size_t kFirstTokenCapacity = 16;

// Records where physical line fLineIndex starts. Returns 0, or -1 with MemoryError set.
int NoteLineStart(ReadingState* state, int offset) {
  LineTokens* tokens = &state->fTokens;
  const auto index = static_cast<size_t>(state->fLineIndex);
  if (Grow(&tokens->fLineStarts, &tokens->fLineStartCapacity, index + 1, kInlineLineStarts,
           tokens->fInlineLineStarts) != 0) {
    PyErr_NoMemory();
    return -1;
  }
  tokens->fLineStarts[index] = offset;
  return 0;
}

// Returns the index of the physical line that holds text offset `offset`.
int LineIndexOfOffset(const ReadingState* state, int offset) {
  const int* starts = state->fTokens.fLineStarts;
  int low = 0;
  int high = state->fLineIndex;  // the answer lies in [low, high]
  while (low < high) {
    const int middle = low + (high - low + 1) / 2;
    if (starts[middle] <= offset) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// Every listed token but a comment: line breaks are never listed.
bool IsSignificant(unsigned first) { return first != '#'; }

bool KeepToken(const ReadingState* state) {
  const int id = state->fTokens.fScan.fTokenId;
  if (id == NEWLINE_TOKEN) return false;
  if (id == COMMENT_TOKEN) return !state->fOptions.fRemoveComments;
  return true;
}

// Measures the indentation: tabs advance to the next tab stop, blanks count one, form feeds
// and vertical tabs count nothing. Returns 0, or -1 with OverflowError set for an indentation
// wider than an int holds, which only tabs can reach: the text itself is shorter than that.
// `spacesEnd` is the first byte at or after p that is no space.
int MeasureIndent(LineTokens* tokens, const char* p, const char* spacesEnd,
                  const char* tokenStart) {
  if (spacesEnd == tokenStart) {
    tokens->fSpacesInIndent = tokenStart > p;  // spaces alone, the usual indentation
    tokens->fIndent = static_cast<int>(tokenStart - p);
    return 0;
  }
  uint64_t column = 0;
  for (; p < tokenStart; p++) {
    if (*p == '\t') {
      column += kTabWidth - column % kTabWidth;
      tokens->fTabsInIndent = 1;
    } else if (*p == ' ') {
      column++;
      tokens->fSpacesInIndent = 1;
    }
  }
  if (column > INT_MAX) {
    PyErr_SetString(PyExc_OverflowError, "Indentation does not fit in 32 bits");
    return -1;
  }
  tokens->fIndent = static_cast<int>(column);
  return 0;
}

// Makes room for one token more than the list holds, when it has none: the references and the
// positions share one block, fTokenCapacity references and then as many positions, so a single
// capacity holds for both. Kept apart from the append, which runs for every token, so that the
// append stays small enough to inline. Returns 0, or -1 with an exception set and the list as
// it was.
[[gnu::noinline]] int GrowTokens(LineTokens* tokens) {
  if (tokens->fTokenCount == INT_MAX) return Refuse("Too many tokens in line");
  constexpr size_t kEntry = sizeof(PyObject*) + sizeof(TokenPosition);
  const size_t capacity = tokens->fTokenCapacity;
  // INT_MAX tokens at most: far below SIZE_MAX / kEntry.
  const size_t grown = GrownCapacity(capacity, capacity + 1, kFirstTokenCapacity);
  char* block = static_cast<char*>(realloc(tokens->fTokenArray, grown * kEntry));
  if (!block) {
    PyErr_NoMemory();
    return -1;
  }
  // The positions move up behind the longer array of references.
  auto* positions = reinterpret_cast<TokenPosition*>(block + grown * sizeof(PyObject*));
  memmove(positions, block + capacity * sizeof(PyObject*),
          static_cast<size_t>(tokens->fTokenCount) * sizeof(TokenPosition));
  tokens->fTokenArray = reinterpret_cast<PyObject**>(block);
  tokens->fTokenPositions = positions;
  tokens->fTokenCapacity = grown;
  return 0;
}

// The same, from the loop that keeps the count in a local: `count` tokens are listed, and
// `token`, about to be listed, is released when no room can be made.
[[gnu::noinline]] int GrowTokens(LineTokens* tokens, int count, PyObject* token) {
  tokens->fTokenCount = count;
  if (GrowTokens(tokens) == 0) return 0;
  Py_DECREF(token);
  return -1;
}

// Lists a token at a position, taking over the reference passed (released on failure). Returns
// 0, or -1 with an exception set.
[[gnu::always_inline]] inline int AppendToken(LineTokens* tokens, PyObject* token, int lineIndex,
                                              int column) {
  if (static_cast<size_t>(tokens->fTokenCount) >= tokens->fTokenCapacity &&
      GrowTokens(tokens) != 0) {
    Py_DECREF(token);
    return -1;
  }
  tokens->fTokenArray[tokens->fTokenCount] = token;
  tokens->fTokenPositions[tokens->fTokenCount] =
      TokenPosition{.fLine = lineIndex, .fColumn = column};
  tokens->fTokenCount++;
  const unsigned first = TokenText(token).At(0);
  if (IsSignificant(first)) tokens->fSignificantCount++;
  tokens->fNesting += BracketStep(first);
  return 0;
}

// Makes and stores the token object of an id whose text is fixed, at its first sighting.
[[gnu::noinline]] PyObject* NewFixedToken(ReadingState* state, int id) {
  const char* text = id == STRING_TOKEN ? kStringPlaceholder : OperatorText(&kOperatorTable, id);
  return StoreFixedText(state->fOptions.fTokenTexts, id, text);
}

// Returns the token object of an id whose text is fixed: an operator's canonical text, or the
// string placeholder. Made once for the interpreter.
PyObject* FixedToken(ReadingState* state, int id) {
  if (PyObject* known = CachedFixedText(state->fOptions.fTokenTexts, id)) return known;
  return NewFixedToken(state, id);
}

// Notes a token in a field of the formatted string being scanned, for the start rule.
void NoteTokenOfField(void* reader, const char* p, const char* q) {
  LineTokens* tokens = static_cast<LineTokens*>(reader);
  NoteFieldToken(&tokens->fFields, tokens->fScan.fStart, p, q);
}

// Places a token that may have begun on an earlier physical line: on the line, as read, that
// holds its first byte.
void PlaceToken(const ReadingState* state, int start, int* lineIndex, int* column) {
  *lineIndex = LineIndexOfOffset(state, start);
  *column = start - state->fTokens.fLineStarts[*lineIndex];
}

// Returns the error token for the scanner's current token and stores its position.
PyObject* MakeErrorToken(ReadingState* state, int* lineIndex, int* column) {
  const ScanState& scan = state->fTokens.fScan;
  const int start = scan.fStart;
  const int end = scan.fEnd > start ? scan.fEnd : TextLength(state);
  PlaceToken(state, start, lineIndex, column);
  const Py_ssize_t n = end > start ? end - start : 0;
  PyObject* token = PyBytes_FromStringAndSize(nullptr, kErrorPrefixLength + n);
  if (!token) return nullptr;
  char* out = PyBytes_AS_STRING(token);
  memcpy(out, kErrorPrefix, kErrorPrefixLength);
  const char* text = state->fSource.fText.fData;
  if (n) memcpy(out + kErrorPrefixLength, text + start, static_cast<size_t>(n));
  return token;
}

// How the object for a token is made, by its id: a name, or a string when strings are copied,
// comes from the texts that reads share, as they recur; a number or a comment is made anew,
// since they are rarely repeated and a long literal holds little else, so they would only push
// the names out of the shared texts; an operator is its canonical text, and an uncopied string
// the placeholder, made once.
enum class ObjectKind { kShared, kOwn, kString, kFixed };

constexpr ObjectKind ObjectKindOf(int id) {
  switch (id) {
    case NAME_TOKEN:
      return ObjectKind::kShared;
    case NUMBER_TOKEN:
    case COMMENT_TOKEN:
      return ObjectKind::kOwn;
    case STRING_TOKEN:
      return ObjectKind::kString;
    default:
      return ObjectKind::kFixed;
  }
}

// Returns the object for a token of `id`, made as its kind says, whose text is [p, q); nullptr
// with an exception set. Each caller that knows the kind names it, so that no choice is left
// to make on the way.
template <ObjectKind kind>
[[gnu::always_inline]] inline PyObject* TokenObject(ReadingState* state, int id, const char* p,
                                                    const char* q) {
  if constexpr (kind == ObjectKind::kShared) {
    return CachedBytes(state->fOptions.fTokenTexts, p, q - p);
  } else if constexpr (kind == ObjectKind::kOwn) {
    return PyBytes_FromStringAndSize(p, q - p);
  } else if constexpr (kind == ObjectKind::kString) {
    if (!state->fOptions.fCopyStrings) return FixedToken(state, STRING_TOKEN);
    return CachedBytes(state->fOptions.fTokenTexts, p, q - p);
  } else {
    return FixedToken(state, id);
  }
}

// The same, for an id known only as the program runs.
[[gnu::always_inline]] inline PyObject* AnyTokenObject(ReadingState* state, int id,
                                                       const char* p, const char* q) {
  switch (ObjectKindOf(id)) {
    case ObjectKind::kShared:
      return TokenObject<ObjectKind::kShared>(state, id, p, q);
    case ObjectKind::kOwn:
      return TokenObject<ObjectKind::kOwn>(state, id, p, q);
    case ObjectKind::kString:
      return TokenObject<ObjectKind::kString>(state, id, p, q);
    case ObjectKind::kFixed:
      break;
  }
  return TokenObject<ObjectKind::kFixed>(state, id, p, q);
}

// Builds the object for the token the scanner just completed, and its position.
PyObject* MakeToken(ReadingState* state, int lineStart, int* lineIndex, int* column) {
  const ScanState& scan = state->fTokens.fScan;
  const char* text = state->fSource.fText.fData;
  *lineIndex = state->fLineIndex;
  *column = scan.fStart - lineStart;
  if (scan.fTokenId == ERROR_TOKEN) return MakeErrorToken(state, lineIndex, column);
  if (scan.fTokenId == STRING_TOKEN && scan.fStart < lineStart)
    PlaceToken(state, scan.fStart, lineIndex, column);
  return AnyTokenObject(state, scan.fTokenId, text + scan.fStart, text + scan.fEnd);
}

// Lists the token that the scanner has just completed, unless it is one that is never listed.
// Returns 0, or -1 with an exception set.
int ListScannedToken(ReadingState* state, int lineStart) {
  if (!state->fTokens.fScan.fComplete || !KeepToken(state)) return 0;
  int lineIndex = 0;
  int column = 0;
  PyObject* token = MakeToken(state, lineStart, &lineIndex, &column);
  if (!token) return -1;
  return AppendToken(&state->fTokens, token, lineIndex, column);
}

// The cursor at p over the physical line that starts at text offset lineStart, the text's last.
ScanCursor LineCursor(const ReadingState* state, int lineStart, const char* p) {
  const char* text = state->fSource.fText.fData;
  return ScanCursor{.fBase = lineStart,
                    .fLineStart = text + lineStart,
                    .fLineEnd = text + TextLength(state),
                    .fPos = p,
                    .fAtEnd = 0,
                    .fRules = state->fOptions.fStringRules,
                    .fFormattedNext = false};
}

// Scans and lists the next token of the line from *pos on, whatever it is, by every rule of the
// scanner and of the token list, and moves *pos past it. Returns 1 when the line has no token
// left, else 0, or -1 with an exception set. Kept out of the loop that lists the common tokens:
// it takes the rest, and alone needs the scanner's cursor.
[[gnu::noinline]] int ListAnyToken(ReadingState* state, int lineStart, const char** pos) {
  ScanState* scan = &state->fTokens.fScan;
  ScanCursor cursor = LineCursor(state, lineStart, *pos);
  ScanNextToken(scan, &cursor);
  *pos = cursor.fPos;
  if (cursor.fAtEnd) return 1;
  if (cursor.fFormattedNext) {
    cursor.fFormattedNext = false;
    *pos = ScanFormattedToken(scan, cursor, &state->fTokens.fStrings);
  }
  return ListScannedToken(state, lineStart) != 0 ? -1 : 0;
}

// Returns the end of the comment or the line break at p, the line's last token: a comment runs
// to the end, line terminator included; CR LF counts once, and a lone CR also ends a line.
inline const char* ScanLineEnd(const char* p, const char* end) {
  if (*p == '#') return end;
  return AfterLineBreak(p, end);
}

// Returns the first byte at or after p that is no blank; the zero padding after the text is none.
inline const char* SkipBlanks(const char* p) {
  p = SkipSpaces(p);
  while (IsBlank(Byte(p))) p++;
  return p;
}

// Returns the first byte after the blank at p that is no blank. One space between two tokens
// is most of the blanks that a line holds past its indentation.
inline const char* SkipBlanksAfter(const char* p) {
  return IsBlank(Byte(p + 1)) ? SkipBlanks(p + 1) : p + 1;
}

// Returns the first byte at or after p that is no ASCII letter, digit or "_"; the zero padding
// after the text is none. Four bytes to a step: a name of a few letters takes one or two.
inline const char* SkipNameChars(const char* p) {
  for (;; p += 4) {
    if (!HasClass(Byte(p), kNameChar)) return p;
    if (!HasClass(Byte(p + 1), kNameChar)) return p + 1;
    if (!HasClass(Byte(p + 2), kNameChar)) return p + 2;
    if (!HasClass(Byte(p + 3), kNameChar)) return p + 3;
  }
}

// A token position as the word whose bytes are the TokenPosition's, less the address of the
// token's first byte (mod 2^64): adding that address, shifted where the column lies, gives the
// position at once. Both ways round the column is the word's half that the address lands in.
static_assert(sizeof(TokenPosition) == sizeof(uint64_t) && offsetof(TokenPosition, fLine) == 0,
              "a position is two 32-bit halves, the line first");
constexpr int kColumnShift = std::endian::native == std::endian::little ? 32 : 0;
constexpr int kLineShift = 32 - kColumnShift;

// The word for the tokens of physical line lineIndex, whose first byte is at lineBegin.
inline uint64_t PositionBase(int lineIndex, const char* lineBegin) {
  const auto line = static_cast<uint64_t>(static_cast<uint32_t>(lineIndex));
  return (line << kLineShift) - (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(lineBegin))
                                 << kColumnShift);
}

// Stores the position of the token at p, on the line whose PositionBase is `base`; the column
// p - lineBegin fits in 32 bits, so the halves do not carry into one another.
inline void StorePosition(TokenPosition* at, uint64_t base, const char* p) {
  const uint64_t word =
      base + (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) << kColumnShift);
  memcpy(at, &word, sizeof(word));
}

// The operator at p, in the text's last line: returns its end and makes its token and bracket
// step, or returns nullptr when no operator begins at p.
[[gnu::always_inline]] inline const char* OperatorToken(ReadingState* state, const char* p,
                                                        PyObject** token, int* id, int* step) {
  const OperatorMatch op = MatchOperator(p);  // the padding after the text may be read
  if (op.fLength == 0) return nullptr;
  *id = op.fId;
  *token = TokenObject<ObjectKind::kFixed>(state, op.fId, p, p + op.fLength);
  // An operator's text begins with its first byte as far as brackets go: "<>", listed as "!=",
  // neither opens nor closes one.
  *step = BracketStep(Byte(p));
  return p + op.fLength;
}

// The name at p, which an ASCII letter or "_" begins: returns its end and makes its token, or
// returns nullptr when it may be a string's prefix, for the general rule to decide.
[[gnu::always_inline]] inline const char* NameToken(ReadingState* state, const char* p,
                                                    const char* end, PyObject** token, int* id) {
  // ASCII continues most names: the general rule only decides a character beyond ASCII. The
  // zero padding after the text ends the run.
  const char* q = SkipNameChars(p + 1);
  if (IsQuote(Byte(q)) && q - p <= 2) return nullptr;  // one or two letters before a quote
  if (Byte(q) >= 0x80) q = ScanNameEnd(p, end);
  *id = NAME_TOKEN;
  *token = TokenObject<ObjectKindOf(NAME_TOKEN)>(state, NAME_TOKEN, p, q);
  return q;
}

// The counters of the token list, kept in locals while a line's common tokens are listed, and
// written back around the general step and at the end. Every token listed is significant but a
// comment, which takes one off: the significant count is the token count and fUncounted.
struct ListCounters {
  int fCount;
  int fNesting;
  int fUncounted;
  explicit ListCounters(const LineTokens& tokens)
      : fCount(tokens.fTokenCount),
        fNesting(tokens.fNesting),
        fUncounted(tokens.fSignificantCount - tokens.fTokenCount) {}
  void WriteTo(LineTokens* tokens) const {
    tokens->fTokenCount = fCount;
    tokens->fNesting = fNesting;
    tokens->fSignificantCount = fCount + fUncounted;
  }
};

// Measures the indentation of the line that begins at lineBegin, at its first token, whatever
// it is, even one that is not listed. Returns where that token begins, or nullptr with an
// exception set.
const char* MeasureFirstToken(LineTokens* tokens, const char* lineBegin, const char* p,
                              const char* end) {
  const char* spacesEnd = SkipSpaces(p);
  p = IsBlank(Byte(spacesEnd)) ? SkipBlanks(spacesEnd) : spacesEnd;
  if (p != end && MeasureIndent(tokens, lineBegin, spacesEnd, p) != 0) return nullptr;
  return p;
}

// Lists the token at *pos by the general rules, with the counters written to the list for it
// and taken back after, and moves *pos past it. Returns as ListAnyToken does.
[[gnu::always_inline]] inline int ListByGeneralRules(ReadingState* state, int lineStart,
                                                     const char** pos, ListCounters* counters) {
  counters->WriteTo(&state->fTokens);
  const int status = ListAnyToken(state, lineStart, pos);
  *counters = ListCounters(state->fTokens);
  return status;
}

// Writes the token scanned last, [p, q) of id `id` on the line at lineStart, to the scanner's
// state, as the general rules would have left it.
void NoteLastScanned(ScanState* scan, int lineStart, const char* lineBegin, const char* p,
                     const char* q, int id) {
  scan->fTokenId = id;
  scan->fStart = static_cast<int>(p - lineBegin) + lineStart;
  scan->fEnd = static_cast<int>(q - lineBegin) + lineStart;
  scan->fComplete = 1;
}

// Lists the tokens of the physical line that starts at text offset lineStart, from p on. The
// tokens that most of source is made of (names, operators, numbers, comments, line breaks) are
// scanned and listed here, in one loop that keeps the counters in locals; every other token (a
// string, letters before a quote, a non-ASCII character, a character that begins no token) is
// left to the general rules. Either way each token is scanned, made and listed as the general
// rules would, and the scanner's state is left as they leave it. With `measure`, the line's
// indentation is measured. Returns 0, or -1 with an exception set. The line must not begin
// inside a string.
[[gnu::flatten]] int ListLineTokens(ReadingState* state, int lineStart, const char* p,
                                   bool measure) {
  LineTokens* tokens = &state->fTokens;
  const char* lineBegin = state->fSource.fText.fData + lineStart;
  const char* end = state->fSource.fText.fData + TextLength(state);
  const uint64_t positionBase = PositionBase(state->fLineIndex, lineBegin);
  if (measure && !(p = MeasureFirstToken(tokens, lineBegin, p, end))) return -1;
  ListCounters counters(*tokens);
  const char* last = nullptr;  // the last token scanned here, unless the general rules followed
  const char* lastEnd = nullptr;
  int lastId = 0;
  int status = 0;
  for (;;) {
    if (IsBlank(Byte(p))) p = SkipBlanksAfter(p);  // most tokens follow another at once
    if (p == end) break;
    const char* q = nullptr;
    PyObject* token = nullptr;
    int id = 0;
    int step = 0;
    switch (kStarts.fRows[Byte(p)]) {
      case Start::kName:
      case Start::kNameOrString:
        q = NameToken(state, p, end, &token, &id);
        break;
      case Start::kDot:
        if (!IsAsciiDigit(Byte(p + 1))) {  // the padding after the text is no digit
          q = OperatorToken(state, p, &token, &id, &step);
          break;
        }
        [[fallthrough]];
      case Start::kNumber:
        q = ScanNumber(p, end);
        id = NUMBER_TOKEN;
        token = TokenObject<ObjectKindOf(NUMBER_TOKEN)>(state, id, p, q);
        break;
      case Start::kOther:
        q = OperatorToken(state, p, &token, &id, &step);
        break;
      case Start::kComment:  // it keeps its line terminator; no newline token follows
      case Start::kLineBreak:
        q = ScanLineEnd(p, end);
        last = p;
        lastEnd = q;
        lastId = *p == '#' ? COMMENT_TOKEN : NEWLINE_TOKEN;
        if (lastId == NEWLINE_TOKEN || state->fOptions.fRemoveComments) {  // never listed
          p = q;
          continue;
        }
        id = COMMENT_TOKEN;
        token = TokenObject<ObjectKindOf(COMMENT_TOKEN)>(state, id, p, q);
        counters.fUncounted--;
        break;
      case Start::kString:
      case Start::kNonAscii:
        break;
    }
    if (!q) {  // the rest
      last = nullptr;
      if ((status = ListByGeneralRules(state, lineStart, &p, &counters)) != 0) break;
      continue;
    }
    last = p;
    lastEnd = q;
    lastId = id;
    if (!token || (static_cast<size_t>(counters.fCount) >= tokens->fTokenCapacity &&
                   GrowTokens(tokens, counters.fCount, token) != 0)) {
      status = -1;
      break;
    }
    tokens->fTokenArray[counters.fCount] = token;
    StorePosition(&tokens->fTokenPositions[counters.fCount++], positionBase, p);
    counters.fNesting += step;
    p = q;
  }
  counters.WriteTo(tokens);
  if (last) NoteLastScanned(&tokens->fScan, lineStart, lineBegin, last, lastEnd, lastId);
  return status < 0 ? -1 : 0;
}

}  // namespace

void ClearLineTokens(LineTokens* tokens) {
  for (int i = 0; i < tokens->fTokenCount; i++) Py_DECREF(tokens->fTokenArray[i]);
  tokens->fTokenCount = 0;
  // The classic reading has no formatted string scanner, which alone writes these: they stay
  // as InitLineTokens left them.
  if (tokens->fStrings.fRules != StringRules::kClassic) {
    ResetFormattedStrings(&tokens->fStrings, tokens->fStrings.fRules);
    StartFieldTokens(&tokens->fFields);
  }
}

int AppendUnfinishedString(ReadingState* state) {
  int lineIndex = 0;
  int column = 0;
  PyObject* token = MakeErrorToken(state, &lineIndex, &column);
  if (!token) return -1;
  return AppendToken(&state->fTokens, token, lineIndex, column);
}

void ForgetPhysicalLine(LineTokens* tokens, int k, const ScanState& before) {
  for (int i = k; i < tokens->fTokenCount; i++) {
    PyObject* token = tokens->fTokenArray[i];
    const unsigned first = TokenText(token).At(0);
    if (IsSignificant(first)) tokens->fSignificantCount--;
    tokens->fNesting -= BracketStep(first);
    Py_DECREF(token);  // the line is read again, and its tokens made again
  }
  if (k < tokens->fTokenCount) tokens->fTokenCount = k;
  if (tokens->fFields.fLineBeganInField) {
    tokens->fScan = before;  // the string ends before the line, as an error token
  } else {
    tokens->fScan.fComplete = 1;  // a string opened by the handed-back line is not ours
  }
}

void InitLineTokens(LineTokens* tokens, StringRules rules) {
  tokens->fTokenArray = nullptr;
  tokens->fTokenPositions = nullptr;
  tokens->fTokenCount = 0;
  tokens->fTokenCapacity = 0;
  tokens->fLineStarts = tokens->fInlineLineStarts;
  tokens->fLineStartCapacity = kInlineLineStarts;
  ResetFormattedStrings(&tokens->fStrings, rules);
  StartFieldTokens(&tokens->fFields);
  StartLineTokens(tokens);
}

void ReleaseLineTokens(LineTokens* tokens) {
  StartLineTokens(tokens);
  free(tokens->fTokenArray);  // the positions share its block
  if (tokens->fLineStarts != tokens->fInlineLineStarts) free(tokens->fLineStarts);
}

int TokenizePhysicalLine(ReadingState* state, int lineStart) {
  if (NoteLineStart(state, lineStart) != 0) return -1;
  LineTokens* tokens = &state->fTokens;
  ScanState* scan = &tokens->fScan;
  const char* from = state->fSource.fText.fData + lineStart;
  // Only the readings whose formatted strings nest have the formatted string scanner read them.
  FormattedStrings* strings = nullptr;
  if (state->fOptions.fStringRules != StringRules::kClassic) {
    strings = &tokens->fStrings;
    strings->fSink = FieldTokenSink{.fNote = NoteTokenOfField, .fReader = tokens};
    BeginFieldLine(&tokens->fFields, RunsOnInField(strings, scan));
  }
  if (scan->fTokenId == STRING_TOKEN && scan->fComplete == 0) {  // the line begins in a string
    const char* formattedEnd =
        strings ? ScanFormattedToken(scan, LineCursor(state, lineStart, from), strings) : nullptr;
    if (formattedEnd) {
      from = formattedEnd;
      if (ListScannedToken(state, lineStart) != 0) return -1;
    } else if (ListAnyToken(state, lineStart, &from) < 0) {
      return -1;
    }
  }
  return ListLineTokens(state, lineStart, from, state->fLineIndex == 0);
}
