// Tables of ints handed to Python: a read-only memoryview of format "i" over a bytes object that
// holds them, which a host indexes, iterates or turns into a list without a call per int.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/py_ref.h"

// Returns a new memoryview of format "i" over the ints that `bytes` holds, or nullptr with an
// exception set.
inline PyObject* IntView(PyObject* bytes) {
  PyRef view = PyRef::Steal(PyMemoryView_FromObject(bytes));
  if (!view) return nullptr;
  return PyObject_CallMethod(view.Get(), "cast", "s", "i");
}
