// A document's token table: every token of its lines, in order, one entry per physical line that
// it covers, in the document's unit, as an editor's semantic tokens want them: five ints an
// entry, (line, column, length, kind, 0), or relative to the entry before (delta line, delta
// column on the same line, else the column, length, kind, 0). A token's closing line breaks are
// not part of it: a comment ends on its line.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lists/document.h"

// Returns a new bytes object holding the table's ints, or nullptr with an exception set:
// ValueError when `lines`, the document's list, is not as the last edit left it (the host
// changed it, and the next edit reads the text again), or MemoryError.
PyObject* DocumentTokenTable(Document* doc, PyObject* lines, bool relative);
