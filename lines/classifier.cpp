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

// Returns the index of the defined name after the key token of a class or function definition,
// or -1: a line with no name before its parameter list, base list or colon is no definition.
// The one rule of the defined name: the classifier takes fLocalScopeName from the token it
// finds, and fNameIndex is where it found it.
int DefinedNameAfter(PyObject* const* tokens, int key, int count) {
  for (int i = key + 1; i < count; i++) {
    const TokenText text(tokens[i]);
    const int id = LineTokenIdForStart(text.fBytes, text.fBytes + text.fLength);
    if (id == NAME_TOKEN && !HasWordFlag(text, kLeadingWord)) return i;
    const unsigned first = text.At(0);
    if (first == '(' || first == ')' || first == ':') break;
  }
  return -1;
}

// The token whose word decides the line, and its row; the index is `count` when every token is
// a line continuation or a leading word, and the row null when the key token is no word.
struct Key {
  int fIndex;
  const WordRow* fWord;
};

// Finds the key token: the first that is neither a line continuation nor a leading word, or,
// with lazyImports, the import word that a lazy word before it begins. Inlined: the classifier
// runs it for every line read.
[[gnu::always_inline]] inline Key FindKey(PyObject* const* tokens, int count, bool lazyImports) {
  int key = 0;
  const WordRow* word = nullptr;
  for (; key < count; key++) {
    const TokenText text(tokens[key]);
    if (text.Is("\\")) continue;
    word = FindWord(text);
    if (!word || !(word->fFlags & kLeadingWord)) break;
  }
  if (key < count && word && (word->fFlags & kLazyWord)) {
    const int import = KeyAfterLazy(tokens, key, count, word, lazyImports);
    if (import != key) word = FindWord(TokenText(tokens[key = import]));
  }
  return Key{.fIndex = key, .fWord = key < count ? word : nullptr};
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
  const Key key = FindKey(tokens, count, lazyImports);
  if (key.fIndex == count) {  // no tokens, or only continuations and leading words
    *type = kBlankLine;
    return 0;
  }
  const WordRow* word = key.fWord;
  if (word && word->fType != kUnknown) {
    *type = word->fType;
    if (word->fType != kClassDef && word->fType != kFunctionDef) return 0;
    const int name = DefinedNameAfter(tokens, key.fIndex, count);
    if (name < 0) {
      *type = kUnknown;
      return 0;
    }
    const TokenText text(tokens[name]);
    Py_CLEAR(*localScopeName);
    *localScopeName = PyUnicode_DecodeUTF8(text.fBytes, text.fLength, "replace");
    return *localScopeName ? 0 : -1;
  }
  const TokenText keyText(tokens[key.fIndex]);
  *type = count == 1 && keyText.At(0) == '#' ? kComment : ScanAssignmentOrStrings(tokens, count);
  return 0;
}

int DefinedNameIndex(PyObject* const* tokens, int count, LineType type) {
  if (type != kClassDef && type != kFunctionDef) return -1;
  // Lazy imports make only import lines of lines that begin with a lazy word: the key of a
  // definition is the same either way.
  return DefinedNameAfter(tokens, FindKey(tokens, count, false).fIndex, count);
}
