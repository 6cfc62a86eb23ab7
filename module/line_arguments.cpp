// Arguments that number or count physical lines.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/line_arguments.h"

#include <cstdint>

int LineArgument(PyObject* object, void* value) {
  const Py_ssize_t number = PyNumber_AsSsize_t(object, nullptr);  // clipped, never overflows
  if (number == -1 && PyErr_Occurred()) return 0;
  *static_cast<int64_t*>(value) = number;
  return 1;
}
