// The document's Python surface: the LogicalLineDocument type, and the parser's OpenDocument.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// The parser's OpenDocument method. A function, not a constant: its entry takes keywords, and
// the cast that such an entry needs would leave a constant to be set at load time, maybe after
// the method table that copies it.
PyMethodDef OpenDocumentMethod();

// Returns a new LogicalLineDocument type for `module`, or nullptr with an exception set.
PyTypeObject* NewDocumentType(PyObject* module);
