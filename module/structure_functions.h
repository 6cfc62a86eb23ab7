// The module's functions over a list's structure and a line's token kinds: GetLineTables, the
// LineTables type it returns, and the private _TokenKinds.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// Returns a new LineTables type for the module, a struct sequence of the tables' six fields, or
// nullptr with an exception set.
PyTypeObject* NewLineTablesType();

extern const PyMethodDef kGetLineTablesMethod;
extern const PyMethodDef kTokenKindsMethod;
