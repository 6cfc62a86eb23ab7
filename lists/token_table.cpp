// The token table: one pass over the list, each logical line's text taken in one piece from the
// document, and each physical line decoded once, as its tokens come in order.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lists/token_table.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assembly/source_reader.h"
#include "core/errors.h"
#include "core/growth.h"
#include "core/text_slice.h"
#include "lines/token_end.h"
#include "lines/token_kind.h"
#include "lists/edit_proof.h"
#include "lists/gap_lines.h"
#include "lists/line_search.h"
#include "lists/numbering.h"

namespace {

constexpr char kChangedList[] =
    "the document's list was changed since the last edit: the next edit reads the text again";
constexpr size_t kEntryInts = 5;

// The table as it is written: its ints, and the entry before, which a relative one counts from.
struct TableWriter {
  int32_t* fInts;  // malloc'd
  size_t fCount;
  size_t fCapacity;
  bool fRelative;
  int64_t fLine;
  int64_t fColumn;
};

// Appends an entry. Returns 0, or -1 with MemoryError set.
int AddEntry(TableWriter* table, int64_t line, int64_t column, int64_t length, int kind) {
  if (Grow(&table->fInts, &table->fCapacity, table->fCount + kEntryInts, 1024) != 0) {
    PyErr_NoMemory();
    return -1;
  }
  int32_t* entry = table->fInts + table->fCount;
  const bool sameLine = line == table->fLine;
  entry[0] = static_cast<int32_t>(table->fRelative ? line - table->fLine : line);
  entry[1] = static_cast<int32_t>(table->fRelative && sameLine ? column - table->fColumn : column);
  entry[2] = static_cast<int32_t>(length);
  entry[3] = kind;
  entry[4] = 0;
  table->fCount += kEntryInts;
  table->fLine = line;
  table->fColumn = column;
  return 0;
}

// The physical lines of a logical line's text, met in order: the one at hand, its text without
// its break, and the walk along its columns.
struct PhysicalLines {
  std::string_view fSource;  // the logical line's text in the document, its breaks included
  int fIndex;                // of the line at hand within the logical line
  size_t fStart;             // where it starts in fSource
  size_t fEnd;               // where it ends, after its break
  ColumnWalk fWalk;          // along its text
};

// Moves to physical line `index` and starts a walk along it. Tokens come in order, so a move is
// forward, by the lines between.
void MoveTo(PhysicalLines* lines, int index, PositionUnit unit) {
  const std::string_view source = lines->fSource;
  if (index < lines->fIndex) *lines = PhysicalLines{.fSource = source, .fIndex = -1, .fStart = 0,
                                                    .fEnd = 0, .fWalk = {}};
  while (lines->fIndex < index) {
    lines->fStart = lines->fEnd;
    int64_t passed = 0;
    lines->fEnd = static_cast<size_t>(SkipLines(source.data() + lines->fStart,
                                                source.data() + source.size(), 1, &passed) -
                                      source.data());
    lines->fIndex++;
  }
  const std::string_view line = Slice(source, lines->fStart, lines->fEnd - lines->fStart);
  lines->fWalk = StartColumnWalk(Slice(line, 0, line.size() - BreakLength(line)), unit);
}

// Appends the entries of a logical line's tokens. `source` is its text in the document, from
// its first physical line's start, `skip` bytes of which (a byte-order mark) a read skipped.
// Returns 0, or -1 with an exception set.
int AddLineTokens(const LogicalLine* line, std::string_view source, size_t skip,
                  PositionUnit unit, TableWriter* table) {
  const int64_t first = FirstLineOf(line);
  const int nameIndex = NameIndexOf(line);
  PhysicalLines lines{.fSource = source, .fIndex = -1, .fStart = 0, .fEnd = 0, .fWalk = {}};
  MoveTo(&lines, 0, unit);
  for (int i = 0; i < line->fTokenCount; i++) {
    TokenPosition end{};
    if (TokenEndBeforeBreaks(line, i, SliceFrom(source, skip), &end) != 0) return -1;
    const TokenPosition start = line->fTokenPositions[i];
    const int kind = TokenKindOf(line, i, nameIndex);
    for (int k = start.fLine; k <= end.fLine; k++) {
      if (k != lines.fIndex) MoveTo(&lines, k, unit);
      const size_t lead = k == 0 ? skip : 0;
      const size_t low = k == start.fLine ? lead + static_cast<size_t>(start.fColumn) : 0;
      const size_t high =
          k == end.fLine ? lead + static_cast<size_t>(end.fColumn) : lines.fWalk.fLine.size();
      const int64_t column = WalkTo(&lines.fWalk, low);
      if (AddEntry(table, first + k, column, WalkTo(&lines.fWalk, high) - column, kind) != 0)
        return -1;
    }
  }
  return 0;
}

}  // namespace

PyObject* DocumentTokenTable(Document* doc, PyObject* lines, bool relative) {
  if (!ListIsAsNumbered(doc->fTable, lines)) {
    Refuse(kChangedList);
    return nullptr;
  }
  GapText* text = &doc->fText;
  TableWriter table{.fInts = nullptr, .fCount = 0, .fCapacity = 0, .fRelative = relative,
                    .fLine = 0, .fColumn = 0};
  int status = 0;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines) && status == 0; i++) {
    const LogicalLine* line = LineAt(lines, i);
    const auto start = static_cast<size_t>(SourceOffsetOf(line));
    int64_t passed = 0;
    const size_t end = SkipGapLines(*text, start, line->fLineCount, &passed);
    const std::string_view source = ContiguousBytes(text, start, end);
    const size_t skip =
        FirstLineOf(line) == 0 ? ByteOrderMarkLength(source.data(), source.size()) : 0;
    status = AddLineTokens(line, source, skip, doc->fUnit, &table);
  }
  PyObject* result =
      status == 0 ? PyBytes_FromStringAndSize(reinterpret_cast<const char*>(table.fInts),
                                              static_cast<Py_ssize_t>(table.fCount * sizeof(int32_t)))
                  : nullptr;
  free(table.fInts);
  return result;
}
