// Updating a list of lines after an edit.
//
// Why a partial re-read gives what a full read gives: the reader restarts afresh at the first
// physical line of every logical line, and a logical line depends only on its own physical
// lines and, when it ended open, on the next one, which it read to decide that it ended. So
// re-reading from the first line whose reading could have seen the edit, up to the first place
// after the edit where the old read also started afresh, gives what a full read gives; every
// other line keeps its object, and its annotations, with the lines after the edit moved by the
// change in the line count and in the byte count.
//
// Why the old lines can be trusted: all of the above holds of the lines as the last read or
// update left them, numbered by their shared table. The table records the list and its items
// then, and notes every line that leaves its numbering since (a line released, numbered for
// another list, or given another range). An update goes on only with the very list, holding
// the very lines, of that record, and with the options they were read with; any other list is
// refused before anything changes.
//
// Why the edit can be trusted: the record keeps the text the lines were read from, and the
// lines outside the edit that the host describes are compared with it byte for byte, before
// anything changes. Only then are they what the old read made of those very lines. Every check
// and allocation comes before the list changes, and no host code runs during the call, so a
// refusal leaves the list exactly as it was.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lists/list_update.h"

#include <climits>
#include <cstdint>
#include <string_view>

#include "assembly/line_builder.h"
#include "assembly/reading_state.h"
#include "assembly/source_reader.h"
#include "assembly/token_list.h"
#include "core/errors.h"
#include "core/py_ref.h"
#include "lines/construction.h"
#include "lines/logical_line.h"
#include "lists/line_search.h"
#include "lists/numbering.h"

namespace {

constexpr char kOutsideText[] = "the edit lies outside the text";
constexpr char kWrongEdit[] =
    "the edit does not describe the change: outside the lines it names, the new text is not "
    "the old one";

// Whether reading the new text from physical line `number` goes on as the old read did from
// line `old`: the old read started afresh there (no line runs over it), and neither or both are
// the first line, where a byte-order mark is skipped.
bool ReadsOnAsBefore(PyObject* lines, int64_t number, int64_t old) {
  if ((number == 0) != (old == 0)) return false;
  const Py_ssize_t next = FirstLineFrom(lines, old);
  return next == 0 || EndOf(LineAt(lines, next - 1)) <= old;
}

// The edit from the old text, that `lines` were read from, to the new one: the told edit once
// it is proved true, or the narrowest true one. Returns 0 with *edit set, or -1 with ValueError.
int EditOf(PyObject* lines, std::string_view old, std::string_view next, const Edit* told,
           Edit* edit) {
  if (!told) {
    const ChangedBytes change = FindChange(old, next);
    *edit = Edit{
        .fFirst = PhysicalLineAt(lines, old, change.fStart),
        .fOldCount = CountLines(old, change.fStart, change.fOldEnd),
        .fNewCount = CountLines(next, change.fStart, change.fNewEnd)};
    return 0;
  }
  bool whole = false;
  const size_t start = PhysicalLineStart(lines, old, told->fFirst, &whole);
  int64_t passed = 0;
  const char* end =
      SkipLines(old.data() + start, old.data() + old.size(), told->fOldCount, &passed);
  if (!whole || passed < told->fOldCount) return Refuse(kOutsideText);
  if (!KeepsAllBut(old, next, start, static_cast<size_t>(end - old.data()), told->fNewCount))
    return Refuse(kWrongEdit);
  *edit = *told;
  return 0;
}

// Where the re-read starts: the first line whose reading could have seen the edited lines.
// Only the last line before the edit can have: it runs into the edit, or ended open and so
// read the first edited line to decide that it ended.
int64_t ReReadStart(PyObject* lines, const Edit& edit) {
  const Py_ssize_t next = FirstLineFrom(lines, edit.fFirst);
  if (next == 0) return edit.fFirst;
  const LogicalLine* before = LineAt(lines, next - 1);
  const int64_t seen = EndOf(before) + ((before->fFlags & kIncompleteFlag) ? 1 : 0);
  return seen > edit.fFirst ? FirstLineOf(before) : edit.fFirst;
}

// Reads the new text from physical line `start`, at byte `from`, until the reader starts afresh
// after the edit at a place where the old read also did, or the text ends. Appends the lines
// read to `added` and stores the new number of the line where reading stopped. Returns 0, or -1.
int ReRead(LineState* shared, const ReadOptions& options, PyObject* lines, const Edit& edit,
           std::string_view next, size_t from, int64_t start, PyObject* added, int64_t* stop) {
  ReadingState state;
  InitBufferReading(&state, options, next.data(), next.data() + from, next.data() + next.size(),
                    start, false);
  int status = 0;
  const int64_t editEnd = edit.fFirst + edit.fNewCount;
  while (!state.fSource.fAtEnd && status == 0) {
    if (state.fLineNumber >= editEnd &&
        ReadsOnAsBefore(lines, state.fLineNumber, state.fLineNumber - edit.Delta()))
      break;
    LineParts parts;
    const int built = BuildLogicalLine(&state, &parts);
    if (built <= 0) {
      status = built;
      continue;
    }
    PyRef line = PyRef::Steal(CreateNativeLogicalLine(shared, parts, true));
    GiveUpTokens(&state);  // taken over by the call, whatever its outcome
    if (!line || PyList_Append(added, line.Get()) != 0) status = -1;
  }
  *stop = state.fSource.fAtEnd ? INT64_MAX : state.fLineNumber;
  ReleaseReadingState(&state);
  return status;
}

// Refuses, as a full read of the new text does, an edit that would move the lines from index
// `kept` on past the last number a line can have. Returns 0, or -1 with OverflowError set.
int MovesPastLastNumber(PyObject* lines, Py_ssize_t kept, int64_t lineDelta) {
  const Py_ssize_t size = PyList_GET_SIZE(lines);
  if (kept == size || FirstLineOf(LineAt(lines, size - 1)) + lineDelta <= INT_MAX) return 0;
  PyErr_SetString(PyExc_OverflowError, kLineNumberTooBig);
  return -1;
}

// Updates `lines`, numbered by `table`, for the edit, proved true, to the new text, which the
// record takes over; the lines taken out go to *dropped. Returns the result, or nullptr with an
// exception set and `lines` unchanged.
PyObject* UpdateNumbered(LineState* shared, const ReadOptions& options, PyObject* lines,
                         ShiftTable* table, const Edit& edit, KeptText* text,
                         PyObject** dropped) {
  const std::string_view old = RecordedText(table);
  const std::string_view next = text->View();
  const int64_t start = ReReadStart(lines, edit);
  // The re-read starts before the edit, where the new text is the old one.
  const size_t from = PhysicalLineStart(lines, old, start, nullptr);
  PyRef added = PyRef::Steal(PyList_New(0));
  int64_t stop = 0;
  if (!added ||
      ReRead(shared, options, lines, edit, next, from, start, added.Get(), &stop) != 0)
    return nullptr;
  // Old lines from the start up to where the re-read stopped, in the old numbering, go. The
  // ones after it are in the text after the edit, kept byte for byte: they move by the lines
  // and the bytes that the edit added.
  const Py_ssize_t size = PyList_GET_SIZE(lines);
  const Py_ssize_t index = FirstLineFrom(lines, start);
  const Py_ssize_t kept = stop == INT64_MAX ? size : FirstLineFrom(lines, stop - edit.Delta());
  const int64_t byteDelta = static_cast<int64_t>(next.size()) - static_cast<int64_t>(old.size());
  const Py_ssize_t count = PyList_GET_SIZE(added.Get());
  if (MovesPastLastNumber(lines, kept, edit.Delta()) != 0) return nullptr;
  PyRef result = PyRef::Steal(Py_BuildValue("nnO", index, kept - index, added.Get()));
  if (!result || ReserveRenumbering(table, static_cast<size_t>(size),
                                    static_cast<size_t>(kept - index),
                                    static_cast<size_t>(count)) != 0)
    return nullptr;
  // The old lines stay alive until the caller lets host code run again: releasing them may run
  // a host's finalizer, which must find the list whole.
  PyRef removed = PyRef::Steal(PyList_GetSlice(lines, index, kept));
  if (!removed || PyList_SetSlice(lines, index, kept, added.Get()) != 0) return nullptr;
  for (Py_ssize_t i = 0; i < kept - index; i++) DetachLine(LineAt(removed.Get(), i));
  RenumberEdit(lines, table, index, kept - index, count, edit.Delta(), byteDelta, text, options);
  *dropped = removed.Release();
  return result.Release();
}

// An empty list proves nothing about the text it came from: the new text is read in full, as
// an edit of all of it, into a new numbering.
PyObject* ReadIntoEmpty(LineState* shared, const ReadOptions& options, PyObject* lines,
                        const Edit* told, KeptText* text, PyObject** dropped) {
  const int64_t total = CountLines(text->View());
  if (told && told->fFirst + told->fNewCount > total) {
    Refuse(kOutsideText);
    return nullptr;
  }
  ShiftTable* table = NewShiftTable();
  if (!table) return PyErr_NoMemory();
  const Edit whole{.fFirst = 0, .fOldCount = 0, .fNewCount = total};
  PyObject* result = UpdateNumbered(shared, options, lines, table, whole, text, dropped);
  DropShiftTable(table);
  return result;
}

// Updates `lines` to the new text, which the record takes over; the lines taken out go to
// *dropped. Returns the result, or nullptr with an exception set and `lines` unchanged.
PyObject* UpdateToText(LineState* shared, const ReadOptions& options, PyObject* lines,
                       const Edit* told, KeptText* text, PyObject** dropped) {
  if (PyList_GET_SIZE(lines) == 0)
    return ReadIntoEmpty(shared, options, lines, told, text, dropped);
  ShiftTable* recorded = RecordOf(lines);
  if (CheckRecord(recorded, lines, options) != 0) return nullptr;
  Edit edit{};
  if (EditOf(lines, RecordedText(recorded), text->View(), told, &edit) != 0) return nullptr;
  ShiftTable* table = TableToRenumber(lines, recorded);
  if (!table) return nullptr;
  PyObject* result = UpdateNumbered(shared, options, lines, table, edit, text, dropped);
  DropShiftTable(table);
  return result;
}

}  // namespace

PyObject* UpdateLineList(LineState* shared, const ReadOptions& options, PyObject* lines,
                         const Edit* told, const char* data, const char* end, PyObject* owner,
                         PyObject** dropped) {
  // One snapshot of the new text, taken first: it is what the edit is proved against, what is
  // re-read and what the record keeps, whatever writes to the host's buffer meanwhile.
  KeptText text{};
  if (KeepText(owner, data, end, &text) != 0) return nullptr;
  PyObject* result = UpdateToText(shared, options, lines, told, &text, dropped);
  ReleaseKeptText(&text);  // left empty when the record took it
  return result;
}
