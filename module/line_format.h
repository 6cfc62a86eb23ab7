// Formatting logical lines as the dump tool writes them, text or JSON Lines, straight from
// their records: no fTokens is built and no Python code runs per token.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// _FormatLines(lines, fields, start, token, piece): formats the list's lines from token `token`
// of line `start` on, as text (fields None) or as JSON records that open with `fields` (a str),
// until at least `piece` tokens are written or the list ends. Returns (str, line, token): where
// the next call goes on. Each line written whole is replaced in the list by None.
PyObject* FormatLines(PyObject* module, PyObject* args);
