// The dump tool's summary: lines counted by type straight from their records.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "formats/line_census.h"

#include "lines/logical_line.h"

int CountLineTypes(PyObject* lines, Py_ssize_t counts[kLineTypeCount]) {
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines); i++) {
    PyObject* item = PyList_GET_ITEM(lines, i);
    if (!IsLogicalLine(item)) {
      PyErr_Format(PyExc_TypeError, "lines[%zd] is not a LogicalLine", i);
      return -1;
    }
    const unsigned type = AsLine(item)->fType;
    if (type >= kLineTypeCount) {  // never made so: only the classifier sets a type
      PyErr_Format(PyExc_SystemError, "lines[%zd] has no line type", i);
      return -1;
    }
    counts[type]++;
  }
  return 0;
}
