// The logical line builder. Brackets, trailing backslashes and open strings keep a logical
// line open; a physical line that looks like the start of a new statement ends it early, so
// that half-typed code does not swallow the rest of the file.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "assembly/line_builder.h"

#include <climits>
#include <cstdint>

#include "assembly/source_reader.h"
#include "assembly/token_list.h"
#include "core/token_ids.h"
#include "tokenizer/token_queries.h"
#include "tokenizer/token_text.h"
#include "tokenizer/word_table.h"

namespace {

// A line starting with "if" continues a logical line that holds this many tokens with its own
// included; one starting with "else" continues a logical line that holds this many before it.
constexpr int kIfContinuesFromTokens = 50;
constexpr int kElseContinuesAfterTokens = 50;

TokenText TextOf(const LineTokens& tokens, int i) { return TokenText(tokens.fTokenArray[i]); }

bool LastTokenIsTrailingBackslash(const ReadingState* state) {
  const LineTokens& tokens = state->fTokens;
  const int last = tokens.fTokenCount - 1;
  return TextOf(tokens, last).At(0) == '\\' &&
         tokens.fTokenPositions[last].fLine == state->fLineIndex;
}

// True when a listed token from `from` to `to` is a word that the builder takes as `start`.
bool AnyWordIs(const LineTokens& tokens, int from, int to, LineStart start) {
  for (int i = from; i < to; i++) {
    const WordRow* word = FindWord(TextOf(tokens, i));
    if (word && word->fStart == start) return true;
  }
  return false;
}

bool StringRunsOn(const LineTokens& tokens) {
  return tokens.fScan.fComplete == 0 && tokens.fScan.fTokenId == STRING_TOKEN;
}

bool IsLineOpen(const ReadingState* state) {
  // Only an open string counts here: a first line of blanks without a line break scans
  // nothing and must stay a blank line rather than swallow the next one.
  if (StringRunsOn(state->fTokens)) return true;
  if (state->fTokens.fTokenCount == 0) return false;
  if (LastTokenIsTrailingBackslash(state)) return true;
  return state->fTokens.fNesting > 0;
}

// A physical line read to continue an open logical line, as the start rule sees it. Its first
// token is the first listed on it, or, when it begins inside a field of a formatted string that
// runs on, the first token in the field: the string's fields count as tokens of the line, as
// the "if" of a conditional expression may stand in one and its "else" in another.
struct ContinuationLine {
  TokenText fFirst;
  const WordRow* fWord;       // fFirst's row; null when it is no word
  TokenText fNext;            // the token after fFirst on the line; empty when there is none
  // The row of the code token before fFirst; null for none or one that is no word. Only the
  // rule of "from" reads it, and only for that word is it looked up.
  const WordRow* fPrevious;
  int fBefore;                // tokens listed before the line
  int fListedAfter;           // the listed tokens from here on follow fFirst
  bool fInBrackets;           // it begins inside brackets or inside a field
  bool fAfterBackslash;       // outside brackets, the token before it is a backslash
  bool fStaysOpen;            // the logical line is still open after it
  bool fElseInField;          // an "else" follows fFirst in a field
  uint8_t fFieldWordsBefore;  // StartBit of each word in the string's fields before fFirst
};

bool WordBefore(const LineTokens& tokens, const ContinuationLine& line, LineStart start) {
  return (line.fFieldWordsBefore & StartBit(start)) || AnyWordIs(tokens, 0, line.fBefore, start);
}

// The row of the code token listed before index k, past comments and backslashes, when it is a
// word; null otherwise.
const WordRow* PreviousWord(const LineTokens& tokens, int k) {
  for (int i = k - 1; i >= 0; i--) {
    const TokenText text = TextOf(tokens, i);
    if (text.At(0) != '#' && !text.Is("\\")) return FindWord(text);
  }
  return nullptr;
}

// Whether the token after "exec" makes it the statement of old, "exec code": a string, a number
// or a name that is no keyword. After anything else, as a call, an argument or an operand, or
// at the end of the line, it is the name that Python 3 reads.
bool IsExecOperand(const TokenText& next) {
  if (next.fLength == 0) return false;
  const int id = LineTokenIdForStart(next.fBytes, next.fBytes + next.fLength);
  if (id == NAME_TOKEN) return !IsHardKeyword(next);
  return id == STRING_TOKEN || id == NUMBER_TOKEN;
}

// The start rule: whether the line begins a new statement, so that the open logical line ends
// before it.
bool StartsStatement(const ReadingState* state, const ContinuationLine& line) {
  const LineTokens& tokens = state->fTokens;
  if (line.fFirst.At(0) == '@') return true;  // a decorator, even after a backslash
  if (line.fAfterBackslash) return false;     // a backslash outside brackets joins the rest
  const WordRow* word = line.fWord;
  if (!word) return false;
  if (word->fFlags & kLazyWord)
    return BeginsLazyImport(word, line.fNext, state->fOptions.fLazyImports);
  switch (word->fStart) {
    case LineStart::kJoins:
      return false;
    case LineStart::kStatement:
      return true;
    case LineStart::kFor:
      return !line.fInBrackets;
    case LineStart::kIf:
      if (tokens.fTokenCount >= kIfContinuesFromTokens || line.fStaysOpen) return false;
      if (line.fElseInField ||
          AnyWordIs(tokens, line.fListedAfter, tokens.fTokenCount, LineStart::kElse))
        return false;  // a conditional expression
      return !WordBefore(tokens, line, LineStart::kFor);  // else a comprehension
    case LineStart::kElse:
      if (line.fBefore >= kElseContinuesAfterTokens) return false;
      return !WordBefore(tokens, line, LineStart::kIf);  // else a conditional expression
    case LineStart::kExec:
      return IsExecOperand(line.fNext);
    case LineStart::kFrom:
      return !(line.fPrevious && (line.fPrevious->fFlags & kYieldWord));  // else "yield from"
  }
  return false;
}

// Whether the physical line just tokenized, whose first listed token is at index k, begins a
// new logical line; depthBefore is the bracket depth before it.
bool LineStartsStatement(const ReadingState* state, int k, int depthBefore) {
  const LineTokens& tokens = state->fTokens;
  const FieldTokens& fields = tokens.fFields;
  if (fields.fLineBeganInField) {
    if (fields.fNoted == 0) return false;  // blank, or only a comment
    return StartsStatement(state, ContinuationLine{
        .fFirst = fields.fFirst,
        .fWord = FindWord(fields.fFirst),
        .fNext = fields.fNext,
        .fPrevious = fields.fPreviousWord,
        .fBefore = k,
        .fListedAfter = k,
        .fInBrackets = true,
        .fAfterBackslash = false,
        .fStaysOpen = StringRunsOn(tokens) || tokens.fNesting > 0,
        .fElseInField = fields.fElseAfter,
        .fFieldWordsBefore = fields.fWordsBefore,
    });
  }
  if (tokens.fTokenCount <= k) return false;  // nothing listed
  const bool outside = depthBefore <= 0;
  const TokenText first = TextOf(tokens, k);
  const WordRow* word = FindWord(first);
  return StartsStatement(state, ContinuationLine{
      .fFirst = first,
      .fWord = word,
      .fNext = k + 1 < tokens.fTokenCount ? TextOf(tokens, k + 1) : TokenText(),
      .fPrevious = word && word->fStart == LineStart::kFrom ? PreviousWord(tokens, k) : nullptr,
      .fBefore = k,
      .fListedAfter = k + 1,
      .fInBrackets = !outside,
      .fAfterBackslash = outside && k > 0 && TextOf(tokens, k - 1).At(0) == '\\',
      .fStaysOpen = LastTokenIsTrailingBackslash(state) || tokens.fNesting > 0,
      .fElseInField = false,
      .fFieldWordsBefore = 0,
  });
}

// Reads the logical line's physical lines. Returns 0 with *open set, or -1.
int ReadPhysicalLines(ReadingState* state, int* open, int64_t* offset) {
  SourceLines* source = &state->fSource;
  if (ReadSourceLine(source, state->fLineNumber) != 0 || TokenizePhysicalLine(state, 0) != 0)
    return -1;
  *offset = source->fLineOffset;
  state->fLineNumber++;
  *open = IsLineOpen(state);
  while (!source->fAtEnd && *open) {
    const int lineStart = TextLength(state);
    const int depthBefore = state->fTokens.fNesting;
    const int k = state->fTokens.fTokenCount;
    const ScanState before = state->fTokens.fScan;
    if (ReadSourceLine(source, state->fLineNumber) != 0) return -1;
    if (source->fAtEnd) break;  // this read is not counted
    state->fLineIndex++;
    if (TokenizePhysicalLine(state, lineStart) != 0) return -1;
    if (LineStartsStatement(state, k, depthBefore)) {
      // The line goes back to be read as the next logical line's first, and this one stays
      // open: it is incomplete.
      ForgetPhysicalLine(&state->fTokens, k, before);
      return HandBackLine(source, lineStart);
    }
    state->fLineNumber++;
    *open = IsLineOpen(state);
  }
  return 0;
}

// Sets up the parts that every reading shares.
void InitReadingState(ReadingState* state, const ReadOptions& options, int64_t firstLine) {
  state->fOptions = options;
  InitLineTokens(&state->fTokens, options.fStringRules);
  state->fLineNumber = firstLine;
  state->fLineIndex = 0;
}

}  // namespace

int BuildLogicalLine(ReadingState* state, LineParts* parts) {
  StartLineTokens(&state->fTokens);
  StartText(&state->fSource);
  state->fLineIndex = 0;
  const int64_t firstLine = state->fLineNumber;
  int open = 0;
  int64_t offset = 0;
  if (ReadPhysicalLines(state, &open, &offset) != 0) return -1;
  const LineTokens& tokens = state->fTokens;
  if (tokens.fScan.fStart != -1 && tokens.fScan.fComplete == 0) {  // input ended in a string
    if (AppendUnfinishedString(state) != 0) return -1;
    open = 1;
  }
  if (tokens.fTokenCount == 0 ||
      (state->fOptions.fSkipWhitespaceLines && tokens.fSignificantCount == 0))
    return 0;
  const int64_t lineCount = state->fLineNumber - firstLine;
  if (firstLine > INT_MAX || lineCount > INT_MAX) {
    PyErr_SetString(PyExc_OverflowError, kLineNumberTooBig);
    return -1;
  }
  const TextBuffer& text = state->fSource.fText;
  const bool withText = state->fOptions.fIncludeLineText;
  *parts = LineParts{.fIndentLevel = tokens.fIndent,
                     .fFirstLine = static_cast<int>(firstLine),
                     .fLineCount = static_cast<int>(lineCount),
                     .fTokens = tokens.fTokenArray,
                     .fPositions = tokens.fTokenPositions,
                     .fTokenCount = tokens.fTokenCount,
                     .fSpacesInIndent = tokens.fSpacesInIndent,
                     .fTabsInIndent = tokens.fTabsInIndent,
                     .fIncomplete = open,
                     .fLineText = withText ? text.fData : nullptr,
                     .fLineTextLength = withText ? text.fLength : 0,
                     .fOffset = offset,
                     .fLazyImports = state->fOptions.fLazyImports};
  return 1;
}

void InitReadlineReading(ReadingState* state, const ReadOptions& options, PyObject* readline,
                         int64_t firstLine) {
  InitReadingState(state, options, firstLine);
  InitReadlineSource(&state->fSource, readline);
}

void InitBufferReading(ReadingState* state, const ReadOptions& options, const char* data,
                       const char* from, const char* dataEnd, int64_t firstLine, bool whole,
                       int64_t dataOffset) {
  InitReadingState(state, options, firstLine);
  InitBufferSource(&state->fSource, data, from, dataEnd, whole, dataOffset);
}

void ReleaseReadingState(ReadingState* state) {
  ReleaseLineTokens(&state->fTokens);
  ReleaseSource(&state->fSource);
}
