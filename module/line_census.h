// Counting logical lines by their type, as the dump tool's summary does: one pass over a
// list's records, with no Python code run per line.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// _CountLineTypes(lines): a dict from each line type constant that the list's lines have (what
// their fType gives) to how many of them have it. Raises TypeError for an item that is no
// LogicalLine.
PyObject* CountLineTypes(PyObject* module, PyObject* lines);
