// The parser's UpdateLogicalLineList: its arguments, and the conditions under which the update
// runs; the update itself lives with the lines it renumbers.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/update.h"

#include <climits>
#include <cstdint>

#include "core/errors.h"
#include "lines/line_state.h"
#include "lists/list_update.h"
#include "module/collector_pause.h"
#include "module/line_arguments.h"
#include "module/parser.h"

namespace {

// Updates as UpdateLineList does, with the collector held off where it must be. Returns the
// result, or nullptr with an exception set.
PyObject* UpdateWithCollectorPaused(PyObject* self, PyObject* lines, const Edit* told,
                                    const Py_buffer& view) {
  // Set by UpdateLineList to an object it no longer needs; it stays null when nothing was dropped,
  // which Py_XDECREF below allows.
  PyObject* dropped = nullptr;
  PyObject* result = nullptr;
  {
    // The pause covers only the call to UpdateLineList and ends at the closing brace, when its
    // destructor runs.
    [[maybe_unused]] const CollectorPause pause;
    const char* data = static_cast<const char*>(view.buf);
    result = UpdateLineList(ParserShared(self), ParserOptions(self), lines, told, data,
                            data + view.len, view.obj, &dropped);
  }
  // Released only after the pause has ended, so whatever this release sets off runs with the
  // collector back on.
  Py_XDECREF(dropped);
  return result;
}

// Refuses an edit that no text can have, as one whose lines the text does not have is refused.
// Returns 0, or -1 with ValueError set.
int CheckEditNumbers(int64_t first, int64_t oldCount, int64_t newCount) {
  // The size check comes first, so 2**31 gets this message, while -1 gets the one below.
  if (first > INT_MAX || oldCount > INT_MAX || newCount > INT_MAX)
    return Refuse("the edit's line numbers and counts must be below 2**31");
  if (first < 0 || oldCount < 0 || newCount < 0) return Refuse("the edit lies outside the text");
  return 0;
}

PyDoc_STRVAR(kUpdateLogicalLineListDoc,
             "Update a list of logical lines after an edit of the text it was read from.  "
             "Arguments: the list (read by a parser with this one's options from line 0, maybe "
             "updated before), the whole new text as a bytes-like object, and optionally the "
             "edit: the first edited physical line (from 0), the number of physical lines the "
             "edit replaced, and the number it put in their place.  Without the edit, the "
             "changed lines are found by comparing the new text with the old one, which the "
             "list's record keeps.  Only the lines the edit can affect are read again; every "
             "other line keeps its object, and those after the edit move by the change in the "
             "line count.  The list is changed in place; the result is (index, removed, added): "
             "from index on, removed lines went and the list added took their place.  Raises "
             "ValueError, and leaves the list as it was, for an edit that does not describe the "
             "change from the old text to the new one, a list read with other options, or a "
             "list that is not exactly as the read or the last update left it; and the error "
             "that a full read of the new text raises, such as OverflowError for a line past "
             "line 2**31 - 1.  A text that is not bytes is copied once, first.");
PyObject* UpdateLogicalLineList(PyObject* self, PyObject* args) {
  PyObject* lines = nullptr;
  Py_buffer view;
  int64_t first = 0;
  int64_t oldCount = 0;
  int64_t newCount = 0;
  // "O!" takes a list or a list subclass, and "y*" takes any C-contiguous buffer. The three edit
  // numbers default to 0 when left out.
  if (!PyArg_ParseTuple(args, "O!y*|O&O&O&:UpdateLogicalLineList", &PyList_Type, &lines, &view,
                        LineArgument, &first, LineArgument, &oldCount, LineArgument, &newCount))
    return nullptr;
  // Built only once parsing has succeeded and the view is filled, so the buffer is released on
  // every return after this point, including the error returns.
  struct Release {
    Py_buffer* fView;
    ~Release() { PyBuffer_Release(fView); }
  } release{&view};
  const Py_ssize_t given = PyTuple_GET_SIZE(args);
  // The edit is all three numbers or none of them. For example, (lines, text, 4) gives 3 and is
  // refused here, before the edit numbers are checked.
  if (given != 2 && given != 5) {
    PyErr_Format(PyExc_TypeError,
                 "UpdateLogicalLineList() takes the list and the text, and then the edit's "
                 "first line, old count and new count or none of them (%zd given)",
                 given);
    return nullptr;
  }
  if (HasCreateHook(ParserShared(self))) {
    PyErr_SetString(PyExc_TypeError,
                    "UpdateLogicalLineList needs the module's own lines, and a create hook is "
                    "installed");
    return nullptr;
  }
  // This also runs when no edit was given; the default zeros pass.
  if (CheckEditNumbers(first, oldCount, newCount) != 0) return nullptr;
  const Edit told{.fFirst = first, .fOldCount = oldCount, .fNewCount = newCount};
  // The edit is passed only when all five arguments were given. Otherwise it is null, and the
  // changed lines are found by comparing the old text with the new one.
  return UpdateWithCollectorPaused(self, lines, given == 5 ? &told : nullptr, view);
}

}  // namespace

const PyMethodDef kUpdateLogicalLineListMethod = {
    "UpdateLogicalLineList", UpdateLogicalLineList, METH_VARARGS, kUpdateLogicalLineListDoc};
