// The words that the logical line builder, the line classifier and the token kinds know, one row
// each with what each of them makes of it. Every set of words they test, and the lookups, derive
// from this one table at compile time.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string_view>

#include "core/line_type.h"
#include "tokenizer/token_text.h"

// What the builder makes of a physical line that begins with the word, read to continue an
// open logical line.
enum class LineStart : uint8_t {
  kJoins,      // nothing: the open line goes on, as after any other name
  kStatement,  // a new statement
  kFor,        // a new statement outside brackets; inside them a comprehension goes on
  kIf,         // a new statement, unless a conditional expression or a comprehension goes on
  kElse,       // a new statement, unless a conditional expression goes on
  kExec,       // a new statement only in its old statement form: "exec code" (a string, a number
               // or a name that is no keyword follows it); anywhere else it is a name
  kFrom,       // a new statement, unless it follows "yield": "yield from" goes on
};

enum WordFlag : uint8_t {
  kLeadingWord = 1,  // the classifier passes over it to the word that decides: "async def"
  kLazyWord = 2,     // with lazy imports, it begins an import before an import word
  kImportWord = 4,   // "import", "from"
  kHardKeyword = 8,  // a keyword wherever it stands: never a name, as the token kinds show it
  kYieldWord = 16,   // "yield": a "from" after it continues the expression
};

struct WordRow {
  std::string_view fWord;
  LineStart fStart;  // the builder's use
  LineType fType;    // the classifier's: the type of a line it begins, or kUnknown for none
  uint8_t fFlags;    // WordFlag bits
};

// Sorted, so that the rows of one first letter stand together.
inline constexpr WordRow kWords[] = {
    {"False", LineStart::kJoins, kUnknown, kHardKeyword},
    {"None", LineStart::kJoins, kUnknown, kHardKeyword},
    {"True", LineStart::kJoins, kUnknown, kHardKeyword},
    {"and", LineStart::kJoins, kUnknown, kHardKeyword},
    {"as", LineStart::kJoins, kUnknown, kHardKeyword},
    {"assert", LineStart::kStatement, kAssert, kHardKeyword},
    {"async", LineStart::kJoins, kUnknown, kLeadingWord | kHardKeyword},
    {"await", LineStart::kJoins, kUnknown, kHardKeyword},
    {"break", LineStart::kStatement, kBreak, kHardKeyword},
    {"class", LineStart::kStatement, kClassDef, kHardKeyword},
    {"continue", LineStart::kStatement, kContinue, kHardKeyword},
    {"def", LineStart::kStatement, kFunctionDef, kHardKeyword},
    {"del", LineStart::kStatement, kDelete, kHardKeyword},
    {"elif", LineStart::kStatement, kElifBeginning, kHardKeyword},
    {"else", LineStart::kElse, kElseBeginning, kHardKeyword},
    {"except", LineStart::kStatement, kExcept, kHardKeyword},
    {"exec", LineStart::kExec, kUnknown, 0},  // a statement of Python 2, a name of Python 3
    {"finally", LineStart::kStatement, kFinally, kHardKeyword},
    {"for", LineStart::kFor, kForBeginning, kHardKeyword},
    {"from", LineStart::kFrom, kFromImport, kImportWord | kHardKeyword},
    {"global", LineStart::kStatement, kUnknown, kHardKeyword},
    {"if", LineStart::kIf, kIfBeginning, kHardKeyword},
    {"import", LineStart::kStatement, kImport, kImportWord | kHardKeyword},
    {"in", LineStart::kJoins, kUnknown, kHardKeyword},
    {"is", LineStart::kJoins, kUnknown, kHardKeyword},
    {"lambda", LineStart::kJoins, kUnknown, kHardKeyword},
    {"lazy", LineStart::kJoins, kUnknown, kLazyWord},
    {"nonlocal", LineStart::kJoins, kUnknown, kHardKeyword},
    {"not", LineStart::kJoins, kUnknown, kHardKeyword},
    {"or", LineStart::kJoins, kUnknown, kHardKeyword},
    {"pass", LineStart::kStatement, kPass, kHardKeyword},
    {"print", LineStart::kJoins, kPrint, 0},  // a statement of Python 2, and still a line type
    {"raise", LineStart::kStatement, kRaise, kHardKeyword},
    {"return", LineStart::kStatement, kReturn, kHardKeyword},
    {"try", LineStart::kStatement, kTry, kHardKeyword},
    {"while", LineStart::kStatement, kWhileBeginning, kHardKeyword},
    {"with", LineStart::kJoins, kWith, kHardKeyword},
    {"yield", LineStart::kJoins, kUnknown, kHardKeyword | kYieldWord},
};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// Words of ASCII letters, shorter than 16 bytes, sorted and each once, each with a use.
constexpr bool WordRowsAreWellFormed() {
  for (int i = 0; i < kWordCount; i++) {
    const WordRow& row = kWords[i];
    if (row.fWord.empty() || row.fWord.size() >= 16) return false;
    for (char c : row.fWord) {
      if ((c < 'a' || c > 'z') && (c < 'A' || c > 'Z')) return false;
    }
    if (i > 0 && !(kWords[i - 1].fWord < row.fWord)) return false;
    if (row.fStart == LineStart::kJoins && row.fType == kUnknown && row.fFlags == 0) return false;
  }
  return true;
}
static_assert(WordRowsAreWellFormed(), "sorted words of ASCII letters, each with a use");

template <typename Keep>
constexpr int CountWordRows(Keep keep) {
  int count = 0;
  for (const WordRow& row : kWords) count += keep(row) ? 1 : 0;
  return count;
}
static_assert(CountWordRows([](const WordRow& row) { return row.fStart == LineStart::kStatement; }) ==
                  16, "the builder's statement words, and exec and from, which count by context");
static_assert(CountWordRows([](const WordRow& row) { return row.fType != kUnknown; }) == 21,
              "the classifier's statement words");
static_assert(CountWordRows([](const WordRow& row) { return row.fFlags & kImportWord; }) == 2,
              "import and from");
static_assert(CountWordRows([](const WordRow& row) { return row.fFlags & kHardKeyword; }) == 35,
              "the keywords of the language, soft keywords aside");

// Whether reading asks for the row: the builder, the classifier or the lazy import rule has a use
// for it. A row that only the token kinds ask for is no word to them.
constexpr bool ReadingUses(const WordRow& row) {
  return row.fStart != LineStart::kJoins || row.fType != kUnknown ||
         (row.fFlags & ~kHardKeyword) != 0;
}
constexpr bool IsKeywordRow(const WordRow& row) { return (row.fFlags & kHardKeyword) != 0; }

// For each first byte: the lengths of the words that begin with it, as bits, and the span of
// its rows from the first to the last, over the rows that `keep` selects. Most texts looked up
// are names that no word could be, turned away by the bits; a lookup that passes them compares
// the rows of the span.
struct WordIndex {
  uint16_t fLengths[256];
  int8_t fFirstRow[256];  // -1 when no word begins with the byte
  int8_t fEndRow[256];    // one past the last of its rows
  template <typename Keep>
  constexpr explicit WordIndex(Keep keep) : fLengths(), fFirstRow(), fEndRow() {
    for (int b = 0; b < 256; b++) fFirstRow[b] = -1;
    for (int i = kWordCount - 1; i >= 0; i--) {
      if (!keep(kWords[i])) continue;
      const auto first = static_cast<unsigned char>(kWords[i].fWord[0]);
      fLengths[first] |= static_cast<uint16_t>(1u << kWords[i].fWord.size());
      if (fFirstRow[first] < 0) fEndRow[first] = static_cast<int8_t>(i + 1);
      fFirstRow[first] = static_cast<int8_t>(i);
    }
  }
};
// The reading's words, and the keywords. Kept apart, so that the keywords, which reading never
// asks for, cost reading no comparison: in the sorted rows, the words of one use stand together
// within the rows of each first letter.
inline constexpr WordIndex kReadingWordIndex(ReadingUses);
inline constexpr WordIndex kKeywordIndex(IsKeywordRow);
static_assert(kWordCount < 128, "a row index fits fFirstRow");

// Returns the row of the word that the text is exactly, among the rows of the index's span for
// its first byte, or nullptr.
inline const WordRow* FindWordIn(const WordIndex& index, const TokenText& text) {
  const unsigned first = text.At(0);
  if (text.fLength >= 16 || !(index.fLengths[first] >> text.fLength & 1)) return nullptr;
  for (int i = index.fFirstRow[first]; i < index.fEndRow[first]; i++) {
    if (text.Is(kWords[i].fWord)) return &kWords[i];
  }
  return nullptr;
}

// Returns the row of the word that the text is exactly, for reading: a row that reading has no
// use for, within the span, may come back as well as nullptr, and tells it nothing either way.
inline const WordRow* FindWord(const TokenText& text) {
  return FindWordIn(kReadingWordIndex, text);
}

inline bool HasWordFlag(const TokenText& text, WordFlag flag) {
  const WordRow* row = FindWord(text);
  return row && (row->fFlags & flag);
}

// True when the text is one of the language's keywords (not a soft one).
inline bool IsHardKeyword(const TokenText& text) {
  const WordRow* row = FindWordIn(kKeywordIndex, text);
  return row && (row->fFlags & kHardKeyword);
}

// The lazy import rule: with lazy imports, a word with kLazyWord directly before an import word
// begins an import. `next` is the token after `word`, or an empty text for none; the callers
// say which token follows, the classifier past line continuations.
inline bool BeginsLazyImport(const WordRow* word, const TokenText& next, bool lazyImports) {
  return lazyImports && word && (word->fFlags & kLazyWord) && HasWordFlag(next, kImportWord);
}
