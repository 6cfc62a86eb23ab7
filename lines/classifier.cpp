// The line classifier. No grammar: the word table decides most lines, a few token rules decide
// the rest.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lines/classifier.h"

#include <cstdint>

#include "core/token_ids.h"
#include "tokenizer/operator_table.h"
#include "tokenizer/string_prefixes.h"
#include "tokenizer/token_queries.h"
#include "tokenizer/token_start.h"
#include "tokenizer/token_text.h"
#include "tokenizer/word_table.h"

namespace {

// Returns the index of the import word that the key token, a word with kLazyWord, stands
// before past any line continuations, or `key` when it begins no import: then it is a name.
int KeyAfterLazy(PyObject* const* tokens, int key, int count, const WordRow* word,
                 bool lazyImports) {
  int next = key + 1;
  while (next < count && TokenText(tokens[next]).Is("\\")) next++;
  const TokenText after = next < count ? TokenText(tokens[next]) : TokenText();
  return BeginsLazyImport(word, after, lazyImports) ? next : key;
}

// Finds the defined name after the key token of a class or function definition; a line with
// no name before its parameter list, base list or colon is no definition.
int ScanDefinedName(PyObject* const* tokens, int key, int count, LineType* type,
                    PyObject** localScopeName) {
  for (int i = key + 1; i < count; i++) {
    const TokenText text(tokens[i]);
    const int id = LineTokenIdForStart(text.fBytes, text.fBytes + text.fLength);
    if (id == NAME_TOKEN && !HasWordFlag(text, kLeadingWord)) {
      Py_CLEAR(*localScopeName);
      *localScopeName = PyUnicode_DecodeUTF8(text.fBytes, text.fLength, "replace");
      return *localScopeName ? 0 : -1;
    }
    const unsigned first = text.At(0);
    if (first == '(' || first == ')' || first == ':') break;
  }
  *type = kUnknown;
  return 0;
}

// What the first byte of a token says to the assignment and string scan.
enum class Lead : uint8_t {
  kOther,
  kQuote,      // a string literal
  kPrefix,     // the letter of a plain str prefix (r, u): a string literal when a quote follows
  kEquals,     // "=" alone is an assignment at depth 0
  kBackslash,  // "\\" alone is a continuation, passed over
};

struct LeadTable {
  Lead fRows[256];
  constexpr LeadTable() : fRows() {
    for (unsigned char quote : {'"', '\''}) fRows[quote] = Lead::kQuote;
    for (unsigned b = 0; b < 256; b++) {
      if (kPlainStringLetters.Has(b)) fRows[b] = Lead::kPrefix;
    }
    fRows[static_cast<unsigned char>('=')] = Lead::kEquals;
    fRows[static_cast<unsigned char>('\\')] = Lead::kBackslash;
  }
};
constexpr LeadTable kLeads;

// Assignments at bracket depth 0, and lines made only of string literals.
LineType ScanAssignmentOrStrings(PyObject* const* tokens, int count) {
  int depth = 0;
  bool allStrings = true;
  for (int i = 0; i < count; i++) {
    const TokenText text(tokens[i]);
    const unsigned first = text.At(0);
    switch (kLeads.fRows[first]) {
      case Lead::kQuote:
        continue;
      case Lead::kPrefix:
        if (text.At(1) == '"' || text.At(1) == '\'') continue;
        break;
      case Lead::kEquals:
        if (text.fLength == 1 && depth == 0) return kAssignment;
        break;
      case Lead::kBackslash:
        if (text.fLength == 1) continue;
        break;
      case Lead::kOther:
        break;
    }
    depth += BracketStep(first);
    allStrings = false;
  }
  return allStrings ? kStringExpression : kUnknown;
}

}  // namespace

int ClassifyLogicalLine(PyObject* const* tokens, int count, bool lazyImports, LineType* type,
                        PyObject** localScopeName) {
  // The key token: the first that is neither a line continuation nor a leading word.
  int key = 0;
  const WordRow* word = nullptr;
  for (; key < count; key++) {
    const TokenText text(tokens[key]);
    if (text.Is("\\")) continue;
    word = FindWord(text);
    if (!word || !(word->fFlags & kLeadingWord)) break;
  }
  if (key == count) {  // no tokens, or only continuations and leading words
    *type = kBlankLine;
    return 0;
  }
  if (word && (word->fFlags & kLazyWord)) {
    const int import = KeyAfterLazy(tokens, key, count, word, lazyImports);
    if (import != key) word = FindWord(TokenText(tokens[key = import]));
  }
  if (word && word->fType != kUnknown) {
    *type = word->fType;
    if (word->fType != kClassDef && word->fType != kFunctionDef) return 0;
    return ScanDefinedName(tokens, key, count, type, localScopeName);
  }
  const TokenText keyText(tokens[key]);
  *type = count == 1 && keyText.At(0) == '#' ? kComment : ScanAssignmentOrStrings(tokens, count);
  return 0;
}
