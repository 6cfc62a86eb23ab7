// Formatting logical lines as the dump tool writes them, text or JSON Lines, straight from
// their records: no fTokens is built and no Python code runs per token.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// Where formatting goes on: a line of the list, and a token of that line.
struct LinePlace {
  Py_ssize_t fLine;
  int fToken;
};

// Formats the lines of `lines`, a list, from `place` on, as text (fields null) or as JSON records
// that open with `fields` (a str), until at least `piece` (>= 1) tokens are written or the list
// ends, and moves `place` to where the next call goes on. Each line written whole is replaced in
// the list by None. Returns a new str, or nullptr with an exception set: TypeError for an item
// that is no LogicalLine, ValueError for a place past the line's tokens.
PyObject* FormatLineWindow(PyObject* lines, PyObject* fields, Py_ssize_t piece, LinePlace* place);
