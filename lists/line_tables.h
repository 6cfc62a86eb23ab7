// The tables of a whole list of lines: for each line its first line, line count and indentation
// as the record holds them, its line type, and what only the list tells: the last line of its
// block and the first of its decorators. One pass over the records, one back over the ints.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

// The tables of ints, one int per line each.
enum LineColumn : int {
  kFirstLineColumn,
  kLineCountColumn,
  kIndentColumn,
  // The last line j >= i such that every line after i up to j is indented deeper than i,
  // comment lines passed over; j is a comment line only when it is i.
  kBlockEndColumn,
  // On a class or function definition, the first of the decorator lines of its indentation
  // right before it, comment lines between them passed over; every other line's own index.
  kDecoratorStartColumn,
  kLineColumnCount,
};

// Fills, for each of the `count` lines of `lines`, a list that holds that many, the line's
// entry in each column, and its slot in `types`, a new list of `count` slots, with the constant
// that its fType gives. Runs no code of the host's. Returns 0, or -1 with TypeError set for an
// item that is no LogicalLine, OverflowError for a first line or a count beyond 32 bits, or
// MemoryError; `types` then holds what was filled so far.
int FillLineTables(PyObject* lines, Py_ssize_t count, int32_t* const columns[kLineColumnCount],
                   PyObject* types);
