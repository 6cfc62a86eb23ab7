// Numbering a list's lines in groups, renumbering it after an edit, and its record.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lists/numbering.h"

#include "core/errors.h"
#include "lists/edit_proof.h"
#include "lists/line_search.h"

namespace {

// A read puts this many lines in each group.
constexpr size_t kGroupLines = 32;
// The lines a re-read adds join the group before them while it holds no more than this: an
// update moves the later members of its own group one by one, and every later group as a whole.
constexpr size_t kGroupLimit = 64;
// Groups beyond twice a read's count, and this many more, are regrouped by the next update.
constexpr size_t kGroupSlack = 64;

constexpr char kChangedList[] =
    "the list was changed since it was read or last updated; read it again";
constexpr char kDocumentList[] = "the list belongs to a document: edit the document";
constexpr char kWindowList[] =
    "the list was read with a first line or a line count, as a window of the text; only a list "
    "read whole can be updated: read the whole text";
constexpr char kOtherOptions[] =
    "the list was read with other options than this parser's; update it with a parser made "
    "with the same options";

const void* const* ItemsOf(PyObject* list) {
  return reinterpret_cast<const void* const*>(PySequence_Fast_ITEMS(list));
}

// True when the list's first item is one of our lines that a read of a window made.
bool IsWindowRead(PyObject* lines) {
  PyObject* first = PyList_GET_ITEM(lines, 0);
  return IsLogicalLine(first) && (AsLine(first)->fFlags & kWindowFlag);
}

// The groups that the numbering of `added` new lines may make.
size_t ReservedGroups(size_t added) { return 1 + (added + kGroupLines - 1) / kGroupLines; }

// Numbers the list's lines afresh in a new table, regrouped in order, with the record of the
// old one. Returns the table, with the caller's hold, or nullptr with MemoryError set and the
// lines as they were.
ShiftTable* Regroup(PyObject* lines, ShiftTable* old) {
  const auto size = static_cast<size_t>(PyList_GET_SIZE(lines));
  ShiftTable* table = NewShiftTable();
  // Every allocation first: a failure then leaves the lines in the numbering they share.
  if (!table || ReserveGroups(table, size / kGroupLines + 1) != 0 ||
      ReserveItems(table, size) != 0) {
    if (table) DropShiftTable(table);
    PyErr_NoMemory();
    return nullptr;
  }
  // Taken before the lines leave the old table, which the last of them frees.
  KeptText text = old->fText;
  old->fText = KeptText{};
  const ReadOptions options = old->fOptions;
  table->fDocument = old->fDocument;
  for (size_t i = 0; i < size; i++) NumberLine(table, LineAt(lines, i), i);  // room is reserved
  SealNumbering(table, lines, &text, options);  // cannot fail either
  return table;
}

// Inserts groups for `count` lines at `position` in the order, and attaches the lines from
// index `from` of the list to them. Room for the groups must have been reserved.
void GroupNewLines(PyObject* lines, ShiftTable* table, Py_ssize_t from, Py_ssize_t count,
                   size_t position) {
  uint32_t group = 0;
  for (Py_ssize_t i = 0; i < count; i++) {
    if (static_cast<size_t>(i) % kGroupLines == 0) group = InsertGroup(table, position++);
    AttachLine(LineAt(lines, from + i), table, group);
  }
}

// Moves the lines from index `after` on by the edit. Every group after the edit moves as a
// whole. A group that the edit falls inside has its later members moved one by one; unless
// the new lines join that group, those members go to a group of their own just after it.
void MoveLaterLines(PyObject* lines, ShiftTable* table, const LogicalLine* before,
                    Py_ssize_t after, bool join, int64_t lineDelta, int64_t byteDelta) {
  const Py_ssize_t size = PyList_GET_SIZE(lines);
  if (after == size) return;  // the edit ends the list: nothing moves
  const uint32_t group = LineAt(lines, after)->fGroup;
  const size_t position = table->fGroups[group].fPosition;
  if (!before || before->fGroup != group) {  // the edit falls between two groups
    ShiftGroupsFrom(table, position, lineDelta, byteDelta);
    return;
  }
  const uint32_t target = join ? group : InsertGroup(table, position + 1);
  for (Py_ssize_t i = after; i < size && LineAt(lines, i)->fGroup == group; i++) {
    LogicalLine* line = LineAt(lines, i);
    MoveLine(line, lineDelta, byteDelta);
    if (!join) {
      DetachLine(line);
      AttachLine(line, table, target);
    }
  }
  ShiftGroupsFrom(table, table->fGroups[target].fPosition + 1, lineDelta, byteDelta);
}

// Numbers the `added` new lines from index `index`: in the group of the line before them when
// they join it, else in groups of their own just after it, or first in the order.
void NumberNewLines(PyObject* lines, ShiftTable* table, Py_ssize_t index, Py_ssize_t added,
                    const LogicalLine* before, bool join) {
  if (join) {
    for (Py_ssize_t i = index; i < index + added; i++)
      AttachLine(LineAt(lines, i), table, before->fGroup);
    return;
  }
  GroupNewLines(lines, table, index, added,
                before ? table->fGroups[before->fGroup].fPosition + 1 : 0);
}

}  // namespace

int NumberLine(ShiftTable* table, LogicalLine* line, size_t index) {
  if (index % kGroupLines == 0) {
    if (ReserveGroups(table, 1) != 0) {
      PyErr_NoMemory();
      return -1;
    }
    InsertGroup(table, table->fCount);
  }
  if (line->fShiftTable) DetachLine(line);  // a line a full read just built shares none
  AttachLine(line, table, table->fOrder[table->fCount - 1]);
  return 0;
}

int SealNumbering(ShiftTable* table, PyObject* list, KeptText* text, const ReadOptions& options) {
  const auto count = static_cast<size_t>(PyList_GET_SIZE(list));
  if (ReserveItems(table, count) != 0) {
    PyErr_NoMemory();
    return -1;
  }
  RecordItems(table, list, 0, table->fItemCount, ItemsOf(list), count);
  RecordText(table, text, options);
  return 0;
}

int SealDocumentNumbering(ShiftTable* table, PyObject* list, const ReadOptions& options) {
  KeptText none{};
  if (SealNumbering(table, list, &none, options) != 0) return -1;
  table->fDocument = true;
  return 0;
}

bool ListIsAsNumbered(const ShiftTable* table, PyObject* list) {
  return ItemsAreRecorded(table, list, ItemsOf(list), static_cast<size_t>(PyList_GET_SIZE(list)));
}

ShiftTable* RecordOf(PyObject* lines) {
  PyObject* first = PyList_GET_ITEM(lines, 0);
  return IsLogicalLine(first) ? AsLine(first)->fShiftTable : nullptr;
}

int CheckRecord(ShiftTable* table, PyObject* lines, const ReadOptions& options) {
  if (table && table->fDocument && table->fList == lines) return Refuse(kDocumentList);
  // A window is never recorded: the lines outside it were not read.
  if (!table && IsWindowRead(lines)) return Refuse(kWindowList);
  // Nothing short of reading the text again would prove that a changed list still fits it.
  if (!table || !ListIsAsNumbered(table, lines)) return Refuse(kChangedList);
  if (!(table->fOptions == options)) return Refuse(kOtherOptions);
  return 0;
}

ShiftTable* TableToRenumber(PyObject* lines, ShiftTable* table) {
  const auto size = static_cast<size_t>(PyList_GET_SIZE(lines));
  if (table->fCount > 2 * (size / kGroupLines) + kGroupSlack) return Regroup(lines, table);
  HoldShiftTable(table);
  return table;
}

int ReserveRenumbering(ShiftTable* table, size_t size, size_t removed, size_t added) {
  if (ReserveGroups(table, ReservedGroups(added)) == 0 &&
      ReserveItems(table, size - removed + added) == 0)
    return 0;
  PyErr_NoMemory();
  return -1;
}

// The new lines join the group of the line before them while it stays small.
void RenumberEdit(PyObject* lines, ShiftTable* table, Py_ssize_t index, Py_ssize_t removed,
                  Py_ssize_t added, int64_t lineDelta, int64_t byteDelta, KeptText* text,
                  const ReadOptions& options) {
  const LogicalLine* before = index > 0 ? LineAt(lines, index - 1) : nullptr;
  const bool join = before && table->fGroups[before->fGroup].fMembers +
                                      static_cast<size_t>(added) <= kGroupLimit;
  MoveLaterLines(lines, table, before, index + added, join, lineDelta, byteDelta);
  NumberNewLines(lines, table, index, added, before, join);
  RecordItems(table, lines, static_cast<size_t>(index), static_cast<size_t>(removed),
              ItemsOf(lines) + index, static_cast<size_t>(added));
  RecordText(table, text, options);
}
