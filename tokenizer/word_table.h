// The words that the logical line builder and the line classifier know, the keywords among them,
// one row each with what each of them makes of it. Every set of words they test, and the lookup, derive from this one
// table at compile time.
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
  kKeyword = 8,      // a keyword of Python 3: never a name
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
    {"False", LineStart::kJoins, kUnknown, kKeyword},
    {"None", LineStart::kJoins, kUnknown, kKeyword},
    {"True", LineStart::kJoins, kUnknown, kKeyword},
    {"and", LineStart::kJoins, kUnknown, kKeyword},
    {"as", LineStart::kJoins, kUnknown, kKeyword},
    {"assert", LineStart::kStatement, kAssert, kKeyword},
    {"async", LineStart::kJoins, kUnknown, kLeadingWord | kKeyword},
    {"await", LineStart::kJoins, kUnknown, kKeyword},
    {"break", LineStart::kStatement, kBreak, kKeyword},
    {"class", LineStart::kStatement, kClassDef, kKeyword},
    {"continue", LineStart::kStatement, kContinue, kKeyword},
    {"def", LineStart::kStatement, kFunctionDef, kKeyword},
    {"del", LineStart::kStatement, kDelete, kKeyword},
    {"elif", LineStart::kStatement, kElifBeginning, kKeyword},
    {"else", LineStart::kElse, kElseBeginning, kKeyword},
    {"except", LineStart::kStatement, kExcept, kKeyword},
    {"exec", LineStart::kExec, kUnknown, 0},  // a statement of Python 2, a name of Python 3
    {"finally", LineStart::kStatement, kFinally, kKeyword},
    {"for", LineStart::kFor, kForBeginning, kKeyword},
    {"from", LineStart::kFrom, kFromImport, kImportWord | kKeyword},
    {"global", LineStart::kStatement, kUnknown, kKeyword},
    {"if", LineStart::kIf, kIfBeginning, kKeyword},
    {"import", LineStart::kStatement, kImport, kImportWord | kKeyword},
    {"in", LineStart::kJoins, kUnknown, kKeyword},
    {"is", LineStart::kJoins, kUnknown, kKeyword},
    {"lambda", LineStart::kJoins, kUnknown, kKeyword},
    {"lazy", LineStart::kJoins, kUnknown, kLazyWord},
    {"nonlocal", LineStart::kJoins, kUnknown, kKeyword},
    {"not", LineStart::kJoins, kUnknown, kKeyword},
    {"or", LineStart::kJoins, kUnknown, kKeyword},
    {"pass", LineStart::kStatement, kPass, kKeyword},
    {"print", LineStart::kJoins, kPrint, 0},  // a statement of Python 2, and still a line type
    {"raise", LineStart::kStatement, kRaise, kKeyword},
    {"return", LineStart::kStatement, kReturn, kKeyword},
    {"try", LineStart::kStatement, kTry, kKeyword},
    {"while", LineStart::kStatement, kWhileBeginning, kKeyword},
    {"with", LineStart::kJoins, kWith, kKeyword},
    {"yield", LineStart::kJoins, kUnknown, kKeyword | kYieldWord},
};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// Words of ASCII letters, shorter than 16 bytes, sorted and each once, each with a use.
constexpr bool WordRowsAreWellFormed() {
  for (int i = 0; i < kWordCount; i++) {
    const WordRow& row = kWords[i];
    if (row.fWord.empty() || row.fWord.size() >= 16) return false;
    for (char c : row.fWord) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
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
static_assert(CountWordRows([](const WordRow& row) { return row.fFlags & kKeyword; }) == 35,
              "the keywords of Python 3");

// For each first byte: the lengths of the words that begin with it, as bits, and the index of
// its first row. Most texts looked up are names that no word could be, turned away by the bits.
struct WordIndex {
  uint16_t fLengths[256];
  int8_t fFirstRow[256];  // -1 when no word begins with the byte
  constexpr WordIndex() : fLengths(), fFirstRow() {
    for (int b = 0; b < 256; b++) fFirstRow[b] = -1;
    for (int i = kWordCount - 1; i >= 0; i--) {
      const auto first = static_cast<unsigned char>(kWords[i].fWord[0]);
      fLengths[first] |= static_cast<uint16_t>(1u << kWords[i].fWord.size());
      fFirstRow[first] = static_cast<int8_t>(i);
    }
  }
};
inline constexpr WordIndex kWordIndex;
static_assert(kWordCount < 128, "a row index fits fFirstRow");

// Returns the row of the word that the text is exactly, or nullptr.
inline const WordRow* FindWord(const TokenText& text) {
  const unsigned first = text.At(0);
  if (text.fLength >= 16 || !(kWordIndex.fLengths[first] >> text.fLength & 1)) return nullptr;
  for (int i = kWordIndex.fFirstRow[first];
       i < kWordCount && static_cast<unsigned char>(kWords[i].fWord[0]) == first; i++) {
    if (text.Is(kWords[i].fWord)) return &kWords[i];
  }
  return nullptr;
}

inline bool HasWordFlag(const TokenText& text, WordFlag flag) {
  const WordRow* row = FindWord(text);
  return row && (row->fFlags & flag);
}

// The lazy import rule: with lazy imports, a word with kLazyWord directly before an import word
// begins an import. `next` is the token after `word`, or an empty text for none; the callers
// say which token follows, the classifier past line continuations.
inline bool BeginsLazyImport(const WordRow* word, const TokenText& next, bool lazyImports) {
  return lazyImports && word && (word->fFlags & kLazyWord) && HasWordFlag(next, kImportWord);
}
