// The re-read of an edit and the splice of its lines; every allocation comes before the list
// changes, so that a failure leaves it as it was.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lists/re_read.h"

#include <climits>

#include "assembly/line_builder.h"
#include "assembly/reading_state.h"
#include "assembly/source_reader.h"
#include "assembly/token_list.h"
#include "core/py_ref.h"
#include "lines/construction.h"
#include "lines/logical_line.h"
#include "lists/line_search.h"
#include "lists/numbering.h"

namespace {

// Whether reading the new text from physical line `number` goes on as the old read did from
// line `old`: the old read started afresh there (no line runs over it), and neither or both are
// the first line, where a byte-order mark is skipped.
bool ReadsOnAsBefore(PyObject* lines, int64_t number, int64_t old) {
  if ((number == 0) != (old == 0)) return false;
  const Py_ssize_t next = FirstLineFrom(lines, old);
  return next == 0 || EndOf(LineAt(lines, next - 1)) <= old;
}

// Refuses, as a full read of the new text does, an edit that would move the lines from index
// `kept` on past the last number a line can have. Returns 0, or -1 with OverflowError set.
int MovesPastLastNumber(PyObject* lines, Py_ssize_t kept, int64_t lineDelta) {
  const Py_ssize_t size = PyList_GET_SIZE(lines);
  if (kept == size || FirstLineOf(LineAt(lines, size - 1)) + lineDelta <= INT_MAX) return 0;
  PyErr_SetString(PyExc_OverflowError, kLineNumberTooBig);
  return -1;
}

}  // namespace

// Only the last line before the edit can have seen it: it runs into the edit, or ended open and
// so read the first edited line to decide that it ended.
int64_t ReReadStart(PyObject* lines, const Edit& edit) {
  const Py_ssize_t next = FirstLineFrom(lines, edit.fFirst);
  if (next == 0) return edit.fFirst;
  const LogicalLine* before = LineAt(lines, next - 1);
  const int64_t seen = EndOf(before) + ((before->fFlags & kIncompleteFlag) ? 1 : 0);
  return seen > edit.fFirst ? FirstLineOf(before) : edit.fFirst;
}

int ReReadWindow(LineState* shared, const ReadOptions& options, PyObject* lines, const Edit& edit,
                 const TextWindow& window, int64_t start, PyObject* added, int64_t* stop) {
  ReadingState state;
  const char* data = window.fBytes.data();
  InitBufferReading(&state, options, data, data, data + window.fBytes.size(), start, false,
                    window.fStart);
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

PyObject* SpliceReRead(PyObject* lines, ShiftTable* table, const Edit& edit, int64_t start,
                       PyObject* added, int64_t stop, int64_t byteDelta, KeptText* text,
                       const ReadOptions& options, PyObject** dropped) {
  // Old lines from the start up to where the re-read stopped, in the old numbering, go. The
  // ones after it are in the text after the edit, kept byte for byte: they move by the lines
  // and the bytes that the edit added.
  const Py_ssize_t size = PyList_GET_SIZE(lines);
  const Py_ssize_t index = FirstLineFrom(lines, start);
  const Py_ssize_t kept = stop == INT64_MAX ? size : FirstLineFrom(lines, stop - edit.Delta());
  const Py_ssize_t count = PyList_GET_SIZE(added);
  if (MovesPastLastNumber(lines, kept, edit.Delta()) != 0) return nullptr;
  PyRef result = PyRef::Steal(Py_BuildValue("nnO", index, kept - index, added));
  if (!result || ReserveRenumbering(table, static_cast<size_t>(size),
                                    static_cast<size_t>(kept - index),
                                    static_cast<size_t>(count)) != 0)
    return nullptr;
  // The old lines stay alive until the caller lets host code run again: releasing them may run
  // a host's finalizer, which must find the list whole.
  PyRef removed = PyRef::Steal(PyList_GetSlice(lines, index, kept));
  if (!removed || PyList_SetSlice(lines, index, kept, added) != 0) return nullptr;
  for (Py_ssize_t i = 0; i < kept - index; i++) DetachLine(LineAt(removed.Get(), i));
  RenumberEdit(lines, table, index, kept - index, count, edit.Delta(), byteDelta, text, options);
  *dropped = removed.Release();
  return result.Release();
}
