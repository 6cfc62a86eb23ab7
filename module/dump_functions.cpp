// The dump tool's functions: their arguments, and the Python objects made of what the formats
// give.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/dump_functions.h"

#include "core/py_ref.h"
#include "formats/line_census.h"
#include "formats/line_format.h"
#include "module/module_state.h"

namespace {

// _FormatLines(lines, fields, start, token, piece): formats the list's lines from token `token`
// of line `start` on, as text (fields None) or as JSON records that open with `fields` (a str),
// until at least `piece` tokens are written or the list ends. Returns (str, line, token): where
// the next call goes on. Each line written whole is replaced in the list by None.
PyObject* FormatLines(PyObject*, PyObject* args) {
  PyObject* lines = nullptr;
  PyObject* fields = nullptr;
  LinePlace place{};
  Py_ssize_t piece = 0;
  if (!PyArg_ParseTuple(args, "O!Onin:_FormatLines", &PyList_Type, &lines, &fields,
                        &place.fLine, &place.fToken, &piece))
    return nullptr;
  if (fields != Py_None && !PyUnicode_Check(fields)) {
    PyErr_SetString(PyExc_TypeError, "fields must be a str or None");
    return nullptr;
  }
  if (place.fLine < 0 || place.fLine > PyList_GET_SIZE(lines) || place.fToken < 0 ||
      piece < 1) {
    PyErr_SetString(PyExc_ValueError, "start, token or piece out of range");
    return nullptr;
  }
  PyRef text = PyRef::Steal(
      FormatLineWindow(lines, fields == Py_None ? nullptr : fields, piece, &place));
  if (!text) return nullptr;
  return Py_BuildValue("(Oni)", text.Get(), place.fLine, place.fToken);
}

// _CountLineTypes(lines): a dict from each line type constant that the list's lines have (what
// their fType gives) to how many of them have it. Raises TypeError for an item that is no
// LogicalLine.
PyObject* CountLineTypesFunction(PyObject* module, PyObject* lines) {
  if (!PyList_Check(lines)) {
    PyErr_SetString(PyExc_TypeError, "_CountLineTypes() takes a list of LogicalLine");
    return nullptr;
  }
  Py_ssize_t counts[kLineTypeCount] = {};
  if (CountLineTypes(lines, counts) != 0) return nullptr;
  PyRef found = PyRef::Steal(PyDict_New());
  if (!found) return nullptr;
  PyObject* const* constants = StateOf(module)->fLines.fShared->fLineTypes;
  for (int type = 0; type < kLineTypeCount; type++) {
    if (counts[type] == 0) continue;
    PyRef count = PyRef::Steal(PyLong_FromSsize_t(counts[type]));
    if (!count || PyDict_SetItem(found.Get(), constants[type], count.Get()) != 0) return nullptr;
  }
  return found.Release();
}

}  // namespace

const PyMethodDef kFormatLinesMethod = {"_FormatLines", FormatLines, METH_VARARGS, nullptr};
const PyMethodDef kCountLineTypesMethod = {"_CountLineTypes", CountLineTypesFunction, METH_O,
                                           nullptr};
