// The dump tool's summary: lines counted by type straight from their records.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/line_census.h"

#include "core/line_type.h"
#include "core/py_ref.h"
#include "lines/logical_line.h"
#include "module/module_state.h"

// The lines are counted in one pass into an array indexed by fType. Only the types that occur get
// a key, so lines of types 0, 2, 2 give {constant 0: 1, constant 2: 2}.
PyObject* CountLineTypes(PyObject* module, PyObject* lines) {
  if (!PyList_Check(lines)) {
    PyErr_SetString(PyExc_TypeError, "_CountLineTypes() takes a list of LogicalLine");
    return nullptr;
  }
  Py_ssize_t counts[kLineTypeCount] = {};
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines); i++) {
    PyObject* item = PyList_GET_ITEM(lines, i);
    // An item that is not a LogicalLine stops the count with its index in the message, and no dict
    // is made.
    if (!IsLogicalLine(item)) {
      PyErr_Format(PyExc_TypeError, "lines[%zd] is not a LogicalLine", i);
      return nullptr;
    }
    const unsigned type = AsLine(item)->fType;
    if (type >= kLineTypeCount) {  // never made so: only the classifier sets a type
      PyErr_Format(PyExc_SystemError, "lines[%zd] has no line type", i);
      return nullptr;
    }
    counts[type]++;
  }
  PyRef found = PyRef::Steal(PyDict_New());
  if (!found) return nullptr;
  PyObject* const* constants = StateOf(module)->fLineTypes;
  for (int type = 0; type < kLineTypeCount; type++) {
    if (counts[type] == 0) continue;
    PyRef count = PyRef::Steal(PyLong_FromSsize_t(counts[type]));
    // PyDict_SetItem takes its own reference to the count, so the PyRef can drop this one.
    if (!count || PyDict_SetItem(found.Get(), constants[type], count.Get()) != 0) return nullptr;
  }
  return found.Release();
}
