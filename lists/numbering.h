// Numbering the lines of a list, in groups of neighbours that share one table, and the list's
// record in that table. A full read numbers a list as it builds it; an update proves the list
// by its record, then renumbers it around an edit: the lines after the edit move with their
// groups, and the new lines join a group. Every rule of how lines are grouped is here.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assembly/line_parts.h"
#include "lines/kept_text.h"
#include "lines/logical_line.h"
#include "lines/shift_table.h"

// Has `line`, item `index` of the list that `table` numbers, join the table; items join in
// order from 0. The line keeps its numbers, and leaves any other table it shared. Returns 0, or
// -1 with MemoryError set and the line unchanged.
int NumberLine(ShiftTable* table, LogicalLine* line, size_t index);

// Records the list that `table` numbers, as it stands now, and the text (taken over, leaving
// *text empty on success) and options it was read with. Returns 0, or -1 with MemoryError set.
int SealNumbering(ShiftTable* table, PyObject* list, KeptText* text, const ReadOptions& options);

// Records, as SealNumbering does, the list of a document, which keeps its text itself: the record
// keeps none, and CheckRecord refuses the list from now on. Returns 0, or -1 with MemoryError set.
int SealDocumentNumbering(ShiftTable* table, PyObject* list, const ReadOptions& options);

// True when `list` is the one the table recorded and holds exactly the lines recorded for it, in
// that order, and none of them has left the numbering since.
bool ListIsAsNumbered(const ShiftTable* table, PyObject* list);

// The record of `lines`, a list that is not empty: the table that its first item shares, or
// null.
ShiftTable* RecordOf(PyObject* lines);

// Refuses a list that is not exactly as its record says the last read or update left it, that
// was read with other options, or that a document keeps. Returns 0, or -1 with ValueError set.
int CheckRecord(ShiftTable* table, PyObject* lines, const ReadOptions& options);

// The text a record keeps; empty for the new table of an empty list.
inline std::string_view RecordedText(const ShiftTable* table) { return table->fText.View(); }

// Returns the table to renumber a recorded list with after an edit, with a hold for the
// caller: its own, or a new one when edits have split its groups so finely that moving them
// would cost more than numbering the lines again. nullptr with MemoryError set, and the lines
// as they were.
ShiftTable* TableToRenumber(PyObject* lines, ShiftTable* table);

// Makes room to renumber a list of `size` lines of which `removed` make way for `added` new
// ones, so that RenumberEdit cannot fail. Returns 0, or -1 with MemoryError set.
int ReserveRenumbering(ShiftTable* table, size_t size, size_t removed, size_t added);

// After the list's slice from `index` took the `added` new lines, which are not numbered yet:
// moves every later line by the edit's lines and bytes, numbers the new lines, and records the
// list, with `text` (taken over) read with `options`, and `removed` lines gone. Room must have
// been reserved.
void RenumberEdit(PyObject* lines, ShiftTable* table, Py_ssize_t index, Py_ssize_t removed,
                  Py_ssize_t added, int64_t lineDelta, int64_t byteDelta, KeptText* text,
                  const ReadOptions& options);
