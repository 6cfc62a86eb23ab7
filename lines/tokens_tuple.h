// The value of fTokens: one (text, (line index, column)) entry per token, made from the tables
// that an interpreter's lines share.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/token_position.h"

// The parts of fTokens that one interpreter's lines share: positions, the ints in them, the str
// shown for a token, and whole entries.
struct EntryTables;

// Returns new empty tables, or nullptr with MemoryError set.
EntryTables* NewEntryTables();

// Returns a new (line index, column) tuple of ints, or nullptr with an exception set.
PyObject* PositionTuple(EntryTables* tables, TokenPosition position);

// Returns a new tuple of the entries of `count` tokens at their positions, or nullptr with an
// exception set. The arrays must stay as they are while it runs, whatever a collection runs
// meanwhile: a line's own do, while the caller holds the line.
PyObject* BuildTokensTuple(EntryTables* tables, PyObject* const* tokens,
                           const TokenPosition* positions, int count);

// Empties the tables.
void ReleaseEntryTables(EntryTables* tables);

// Empties the tables and frees them.
void FreeEntryTables(EntryTables* tables);
