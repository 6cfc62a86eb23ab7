// Counting logical lines by their type, as the dump tool's summary does: one pass over a
// list's records, with no Python code run per line.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/line_type.h"

// Adds each line of `lines`, a list, to the count of its line type. Returns 0, or -1 with
// TypeError set for an item that is no LogicalLine, leaving the counts partly added.
int CountLineTypes(PyObject* lines, Py_ssize_t counts[kLineTypeCount]);
