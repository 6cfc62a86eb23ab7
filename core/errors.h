// Internal-call errors, reported against this module's source and a fixed line, so that a host
// can tell which contract broke; the pending exception, set aside and restored; and an error
// raised for another.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// Parts whose range or indentation cannot be a logical line's: a broken contract, since a copy
// refuses such a range with ValueError before it constructs.
constexpr int kConstructionCheckLine = 323;

// Raises SystemError "logicallinemodule:<line>: bad argument to internal function".
inline void RaiseBadInternalCall(int line) {
  PyErr_Format(PyExc_SystemError, "%s:%d: bad argument to internal function",
               "logicallinemodule", line);
}

// Takes the pending exception, normalised, with its traceback, leaving none pending; nullptr
// when none is.
PyObject* TakePending();

// Makes `exception` (a reference taken over; nullptr for none) the pending one.
void RestorePending(PyObject* exception);

// Raises `type` with `message`, with the pending exception, if any, as its cause.
void RaiseFromPending(PyObject* type, const char* message);

// Raises ValueError with `why`: bad input or an edit refused. Returns -1.
inline int Refuse(const char* why) {
  PyErr_SetString(PyExc_ValueError, why);
  return -1;
}
