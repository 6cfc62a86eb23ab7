// Finding lines in a list that a numbering keeps in order: by the physical line they start on,
// by their offset in the text read, and where a physical line of that text starts.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lines/logical_line.h"

// Item i of a list that is as its numbering recorded it: one of our lines.
inline LogicalLine* LineAt(PyObject* lines, Py_ssize_t i) {
  return AsLine(PyList_GET_ITEM(lines, i));
}

// The number of the physical line after the line's last.
inline int64_t EndOf(const LogicalLine* line) { return FirstLineOf(line) + line->fLineCount; }

// Returns the index of the first line that starts at or after physical line `number`.
Py_ssize_t FirstLineFrom(PyObject* lines, int64_t number);

// A place where a physical line starts: its number, and its offset in the text.
struct LineAnchor {
  int64_t fLine;
  int64_t fOffset;
};

// The start of the last line of `lines` that starts at or before physical line `number` and that
// `table` numbers, or the text's start. Only lines that the table numbers are trusted, and they
// are current: whatever else the host put in the list, or however it reordered it, the anchor
// is a true line start, only perhaps a farther one.
LineAnchor AnchorAtOrBefore(PyObject* lines, const ShiftTable* table, int64_t number);

// The same, for the last such line that starts at or before byte `offset`.
LineAnchor AnchorAtOrBeforeOffset(PyObject* lines, const ShiftTable* table, size_t offset);

// Returns the index of the first line that starts after byte `offset` of the text read.
Py_ssize_t FirstLineAfter(PyObject* lines, int64_t offset);

// Where physical line `number` of `text`, the text the lines were read from, starts: from the
// nearest line at or before it, whose offset the read recorded, over the lines in between.
// *whole, unless null, tells whether the text has that many lines.
size_t PhysicalLineStart(PyObject* lines, std::string_view text, int64_t number, bool* whole);

// The number of the physical line of `text`, the text the lines were read from, that starts at
// byte `offset`.
int64_t PhysicalLineAt(PyObject* lines, std::string_view text, size_t offset);
