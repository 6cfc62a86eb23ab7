// Arguments that number or count physical lines. Any int is taken, clipped to 64 bits, so that
// one that does not fit in 32 bits is refused by the caller's range check with ValueError, as a
// negative one is, and not by the conversion with OverflowError.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// A converter for PyArg_ParseTuple's "O&", into an int64_t. Returns 1, or 0 with TypeError set
// for an object that is not an int.
int LineArgument(PyObject* object, void* value);
