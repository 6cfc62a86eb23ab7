// Re-reading what an edit of a numbered list's text touched, and splicing the lines read into the
// list in place of the old ones: what the update of a host's text and the edit of a document
// share. They differ only in how they know the edit: the update proves the host's word, the
// document makes the edit itself.
//
// Why a partial re-read gives what a full read gives: the reader restarts afresh at the first
// physical line of every logical line, and a logical line depends only on its own physical
// lines and, when it ended open, on the next one, which it read to decide that it ended. So
// re-reading from the first line whose reading could have seen the edit, up to the first place
// after the edit where the old read also started afresh, gives what a full read gives; every
// other line keeps its object, and its annotations, with the lines after the edit moved by the
// change in the line count and in the byte count. Nothing past that place is read, so a window
// of the new text that reaches it is as good as the whole.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string_view>

#include "assembly/line_parts.h"
#include "lines/kept_text.h"
#include "lines/line_state.h"
#include "lines/shift_table.h"
#include "lists/edit_proof.h"

// What a re-read reads: the bytes of the new text from byte fStart on, which is where a physical
// line starts; fToEnd when they run to the text's end.
struct TextWindow {
  std::string_view fBytes;
  int64_t fStart;
  bool fToEnd;
};

// Where the re-read of `edit` starts, in the numbering of `lines`, the list as it was before the
// edit: the first physical line whose reading could have seen the edited lines.
int64_t ReReadStart(PyObject* lines, const Edit& edit);

// Reads the window, which starts at physical line `start` (ReReadStart), until the reader starts
// afresh after the edit at a place where the old read also did, or the window ends. Appends the
// lines read, made as `shared` makes them, to `added`, and stores the new number of the line
// where reading stopped in *stop: INT64_MAX when it reached the window's end, where nothing
// read may be trusted unless the window runs to the text's end. Returns 0, or -1 with the
// exception that a full read of the text raises there.
int ReReadWindow(LineState* shared, const ReadOptions& options, PyObject* lines, const Edit& edit,
                 const TextWindow& window, int64_t start, PyObject* added, int64_t* stop);

// Puts the lines that a re-read from line `start` up to `stop` added in the place of the old ones
// in `lines`, numbered by `table`, and renumbers it: the lines after move by the edit's lines
// and `byteDelta`, and the record takes `text` (over, leaving it empty) and `options`. Returns a
// new (index, removed, added) tuple: from index on, `removed` old lines went and the list
// `added` took their place; or nullptr with an exception set and `lines` unchanged:
// OverflowError, as a full read raises it, for a line that would start past line 2^31 - 1. The
// lines taken out are not released: *dropped gets a new list of them, for the caller to release
// once host code may run.
PyObject* SpliceReRead(PyObject* lines, ShiftTable* table, const Edit& edit, int64_t start,
                       PyObject* added, int64_t stop, int64_t byteDelta, KeptText* text,
                       const ReadOptions& options, PyObject** dropped);
