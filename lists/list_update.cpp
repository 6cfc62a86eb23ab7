// Updating a list of lines after an edit of the host's text: the edit is proved, then re-read
// and spliced in as lists/re_read.h says.
//
// Why the old lines can be trusted: the re-read relies on the lines as the last read or update
// left them, numbered by their shared table. The table records the list and its items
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

#include <cstdint>
#include <string_view>

#include "core/errors.h"
#include "core/py_ref.h"
#include "core/text_slice.h"
#include "lines/logical_line.h"
#include "lists/line_search.h"
#include "lists/numbering.h"
#include "lists/re_read.h"

namespace {

constexpr char kOutsideText[] = "the edit lies outside the text";
constexpr char kWrongEdit[] =
    "the edit does not describe the change: outside the lines it names, the new text is not "
    "the old one";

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
  const TextWindow window{.fBytes = SliceFrom(next, from), .fStart = static_cast<int64_t>(from),
                          .fToEnd = true};
  PyRef added = PyRef::Steal(PyList_New(0));
  int64_t stop = 0;
  if (!added ||
      ReReadWindow(shared, options, lines, edit, window, start, added.Get(), &stop) != 0)
    return nullptr;
  const int64_t byteDelta = static_cast<int64_t>(next.size()) - static_cast<int64_t>(old.size());
  return SpliceReRead(lines, table, edit, start, added.Get(), stop, byteDelta, text, options,
                      dropped);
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
