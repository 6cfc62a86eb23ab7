// Building fTokens. Entries hold only str, int and tuples of those, which can take part in no
// cycle, so the collector need not walk them. Being immutable, the parts that repeat from line
// to line are made once and shared through the tables of the line's interpreter: the positions
// of the first lines and columns, the ints of position parts, the texts of short tokens, and
// whole entries. Sharing them cannot be observed, and it takes most of the allocations out of
// an entry.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lines/tokens_tuple.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/ascii.h"
#include "core/py_ref.h"
#include "core/shared_table.h"
#include "tokenizer/token_queries.h"
#include "tokenizer/token_text.h"

namespace {

// Entries at positions up to these bounds are shared: nearly every token of real source, and
// the first rows of a logical line that runs on (a call or a literal over many physical lines),
// where a token that the reads share recurs at the same place from file to file often enough to
// pay for its slot.
constexpr int32_t kSharedLines = 256;
constexpr int32_t kSharedColumns = 256;
// Position tuples are shared as far: a position recurs more often than an entry. The table is
// mapped as it is touched, a page for two lines.
constexpr int32_t kSharedPositionLines = 256;

// The ints of position parts below this: past the small ints that the interpreter shares
// itself, a long line or a long logical line would otherwise make one for nearly every token.
// Larger parts are rare enough to be made each time.
constexpr int32_t kSharedInts = 1 << 16;

// The str shown for a short token, by the token object or its content: a slot holds a token's
// bytes and that str. A set has one way, so there are twice as many sets as the table of shared
// texts holds names: fewer would push out, and decode again, names that recur.
constexpr size_t kShownTextSets = 16384;  // a power of two: 256 KB
constexpr Py_ssize_t kShownTextLimit = 40;
struct ShownTextSlot {
  PyObject* fToken;  // owned bytes, or null
  PyObject* fText;   // owned str
  bool Full() const { return fToken != nullptr; }
  void Release() const {
    Py_XDECREF(fToken);
    Py_XDECREF(fText);
  }
};

// Whole entries, by the token object and the position they stand for. Short token texts are
// shared by every read, so the same token at the same place recurs from line to line and from
// file to file ("self" at column 8, "=" after a short name), and a hit reads neither the token
// nor its text. A slot holds its token, so that no other object can take the token's address
// while the slot names it.
struct EntrySlot {
  PyObject* fToken;    // owned, or null
  PyObject* fEntry;    // owned (text, position) tuple
  uint32_t fPosition;  // line index in the high half, column in the low
  bool Full() const { return fToken != nullptr; }
  void Release() const {
    Py_XDECREF(fToken);
    Py_XDECREF(fEntry);
  }
};
constexpr uintptr_t kEntrySets = 32768;  // a power of two: 65,536 entries in 2 MB

}  // namespace

struct EntryTables {
  SharedTable<ObjectSlot, kSharedPositionLines * kSharedColumns> fPositions;  // line, column
  SharedTable<ObjectSlot, kSharedInts> fPositionInts;                         // by value
  SharedTable<ShownTextSlot, kShownTextSets> fShownTexts;
  SharedTable<EntrySlot, kEntrySets, 2> fEntries;
};

namespace {

bool IsSharedPosition(TokenPosition position) {
  return position.fLine < kSharedLines && position.fColumn < kSharedColumns;
}

// Only shared positions are keyed, which lie far below 65536 in both parts.
uint32_t PositionKey(TokenPosition at) {
  return static_cast<uint32_t>(at.fLine) << 16 | static_cast<uint32_t>(at.fColumn);
}

// Objects sit at multiples of 16 bytes: multiplying spreads the pair over every set.
uintptr_t EntrySetOf(PyObject* token, uint32_t position) {
  const uint64_t mixed = (reinterpret_cast<uint64_t>(token) ^ position) * 0x9E3779B97F4A7C15ull;
  return static_cast<uintptr_t>(mixed >> 40) & (kEntrySets - 1);
}

// Returns a new pair of two objects, out of the collector's sight, taking over the references
// that it is given; or nullptr with an exception set.
PyObject* NewPair(PyRef first, PyRef second) {
  PyObject* pair = PyTuple_New(2);
  if (!pair) return nullptr;
  PyObject_GC_UnTrack(pair);
  PyTuple_SET_ITEM(pair, 0, first.Release());
  PyTuple_SET_ITEM(pair, 1, second.Release());
  return pair;
}

// Returns a new reference to the int of a position part, or nullptr with an exception set.
PyObject* PositionInt(EntryTables* tables, int32_t value) {
  if (value >= kSharedInts) return PyLong_FromLong(value);
  const auto index = static_cast<size_t>(value);
  if (const ObjectSlot* known = tables->fPositionInts.At(index)) return Py_NewRef(known->fObject);
  PyObject* made = PyLong_FromLong(value);
  if (made) tables->fPositionInts.Store(index, ObjectSlot{.fObject = Py_NewRef(made)});
  return made;
}

PyObject* NewPosition(EntryTables* tables, TokenPosition position) {
  PyRef line = PyRef::Steal(PositionInt(tables, position.fLine));
  if (!line) return nullptr;
  PyRef column = PyRef::Steal(PositionInt(tables, position.fColumn));
  if (!column) return nullptr;
  return NewPair(std::move(line), std::move(column));
}

// Returns a new str of a token's text, or nullptr with an exception set. Nearly every text is
// ASCII, whose str is a copy of its bytes; the decoder's own checks are kept for the rest, and
// for a text of one byte, whose str the interpreter shares.
PyObject* NewTextStr(PyObject* token) {
  const TokenText text(token);
  if (text.fLength < 2 || !IsAscii(text.fBytes, static_cast<size_t>(text.fLength)))
    return TokenStr(token);
  PyObject* str = PyUnicode_New(text.fLength, 127);
  if (str) memcpy(PyUnicode_1BYTE_DATA(str), text.fBytes, static_cast<size_t>(text.fLength));
  return str;
}

// The set of the str shown for a token. A token that something else holds as well (a name or
// fixed text that the reads share, above all) is the same object wherever its text recurs, so
// its address picks the set, without reading the text. One that only its line holds (a
// number, a string) is new at each sighting: its text picks the set, so that the same text
// finds the same str.
size_t ShownTextSet(PyObject* token, const TokenText& text) {
  if (Py_REFCNT(token) > 1) {
    const uint64_t mixed = reinterpret_cast<uint64_t>(token) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(mixed >> 40) & (kShownTextSets - 1);
  }
  return HashText(text.fBytes, text.fLength) & (kShownTextSets - 1);
}

// Returns a new reference to the str shown for a token, or nullptr with an exception set.
PyObject* ShownText(EntryTables* tables, PyObject* token) {
  const TokenText text(token);
  if (text.fLength > kShownTextLimit) return NewTextStr(token);
  const size_t set = ShownTextSet(token, text);
  const ShownTextSlot* found = tables->fShownTexts.Find(set, [&](const ShownTextSlot& slot) {
    return slot.fToken == token || (PyBytes_GET_SIZE(slot.fToken) == text.fLength &&
                                    memcmp(PyBytes_AS_STRING(slot.fToken), text.fBytes,
                                           static_cast<size_t>(text.fLength)) == 0);
  });
  if (found && found->fToken == token) return Py_NewRef(found->fText);
  // The same text from another read keeps its str under this read's token object, which the
  // rest of this read asks with and then finds without comparing texts.
  PyObject* shown = found ? Py_NewRef(found->fText) : NewTextStr(token);
  if (shown)
    tables->fShownTexts.Store(set,
                              ShownTextSlot{.fToken = Py_NewRef(token), .fText = Py_NewRef(shown)});
  return shown;
}

// Returns a new reference to the position tuple, shared where the position is; inlined into the
// making of every entry that misses, which is two tokens in five.
[[gnu::always_inline]] inline PyObject* SharedPosition(EntryTables* tables, TokenPosition at) {
  if (at.fLine >= kSharedPositionLines || at.fColumn >= kSharedColumns)
    return NewPosition(tables, at);
  const auto index = static_cast<size_t>(at.fLine * kSharedColumns + at.fColumn);
  if (const ObjectSlot* known = tables->fPositions.At(index)) return Py_NewRef(known->fObject);
  PyObject* made = NewPosition(tables, at);
  if (made) tables->fPositions.Store(index, ObjectSlot{.fObject = Py_NewRef(made)});
  return made;
}

// Returns a new reference to the entry of a token at a position, made anew.
PyObject* NewEntry(EntryTables* tables, PyObject* token, TokenPosition at) {
  PyRef text = PyRef::Steal(ShownText(tables, token));
  if (!text) return nullptr;
  PyRef position = PyRef::Steal(SharedPosition(tables, at));
  if (!position) return nullptr;
  return NewPair(std::move(text), std::move(position));
}

// Returns a new reference to the entry of a shared token at a shared position, made anew and
// kept in set `set` under its key.
[[gnu::noinline]] PyObject* StoredEntry(EntryTables* tables, PyObject* token, TokenPosition at,
                                        size_t set, uint32_t position) {
  PyObject* entry = NewEntry(tables, token, at);
  if (entry) {
    tables->fEntries.Store(set, EntrySlot{.fToken = Py_NewRef(token), .fEntry = Py_NewRef(entry),
                                          .fPosition = position});
  }
  return entry;
}

// Returns a new reference to the entry of a token at a position: the shared one when a shared
// token at a shared position has one. Three tokens in five are found, so finding is inlined
// into the loop over a line and making is not.
[[gnu::always_inline]] inline PyObject* TokenEntry(EntryTables* tables, PyObject* token,
                                                   TokenPosition at) {
  if (IsSharedPosition(at)) {
    const uint32_t position = PositionKey(at);
    const size_t set = EntrySetOf(token, position);
    const EntrySlot* found = tables->fEntries.Find(set, [&](const EntrySlot& slot) {
      return slot.fToken == token && slot.fPosition == position;
    });
    if (found) return Py_NewRef(found->fEntry);
    // A token that only this line holds (a number, a comment, a name too long to share) would
    // only keep its slot until another pushed it out. One that something else holds as well,
    // the table of shared texts above all, is likely to recur.
    if (Py_REFCNT(token) > 1) return StoredEntry(tables, token, at, set, position);
  }
  return NewEntry(tables, token, at);
}

}  // namespace

PyObject* BuildTokensTuple(EntryTables* tables, PyObject* const* tokens,
                           const TokenPosition* positions, int count) {
  PyRef tuple = PyRef::Steal(PyTuple_New(count));
  if (!tuple) return nullptr;
  // Out of the collector's sight from the start: the entries' allocations set off collections,
  // which would otherwise walk the whole tuple, again and again for a long line.
  if (count > 0) PyObject_GC_UnTrack(tuple.Get());
  for (int i = 0; i < count; i++) {
    PyObject* entry = TokenEntry(tables, tokens[i], positions[i]);
    if (!entry) return nullptr;
    PyTuple_SET_ITEM(tuple.Get(), i, entry);
  }
  return tuple.Release();
}

EntryTables* NewEntryTables() {
  auto* tables = static_cast<EntryTables*>(calloc(1, sizeof(EntryTables)));  // all zero: empty
  if (!tables) PyErr_NoMemory();
  return tables;
}

PyObject* PositionTuple(EntryTables* tables, TokenPosition position) {
  return SharedPosition(tables, position);
}

void ReleaseEntryTables(EntryTables* tables) {
  tables->fEntries.Release();
  tables->fShownTexts.Release();
  tables->fPositions.Release();
  tables->fPositionInts.Release();
}

void FreeEntryTables(EntryTables* tables) {
  if (!tables) return;
  ReleaseEntryTables(tables);
  free(tables);
}
