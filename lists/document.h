// A document: a text that the module keeps and edits itself, and the list of its logical lines,
// kept as a full read of the text after every edit. An editor gives an edit as a range of
// positions, each a physical line and a column in the unit the document was opened with, and the
// text that replaces the range. The text lives in a gap buffer, so that an edit near the last
// one moves few bytes; the list is updated as UpdateLineList updates one, re-reading only what
// the edit touched, with no proof: the document made the edit itself.
//
// Lines end at LF, CR LF and a lone CR, as the reader cuts them; an editor counts one more line
// than there are line breaks. Physical line k is found from the nearest logical line that starts
// at or before it, whose first line and offset its numbering keeps current, over the few lines
// in between (blank and comment lines are in no logical line).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string_view>

#include "assembly/line_parts.h"
#include "core/gap_text.h"
#include "core/position_units.h"
#include "lines/line_state.h"
#include "lines/shift_table.h"

struct Document {
  GapText fText;        // the whole text; the gap never inside a CR LF
  ShiftTable* fTable;   // numbers the list as the last edit left it, with a hold
  int64_t fLineBreaks;  // in fText
  LineState* fShared;   // what the list's lines share; lives while the document holds its parser
  ReadOptions fOptions;
  PositionUnit fUnit;   // of every column the document takes and gives
};

// A place in the text as an editor gives one: a physical line, and a column in a unit.
struct DocumentPosition {
  int64_t fLine;
  int64_t fColumn;
};

// Opens a document on a copy of `data`, read as a buffer is read with `options`. Returns 0 with
// the list of its lines in *lines, or -1 with the exception of the read (TypeError when a create
// hook is installed), and `doc` untouched.
int OpenDocument(Document* doc, LineState* shared, const ReadOptions& options, PositionUnit unit,
                 std::string_view data, PyObject** lines);

// Frees what the document holds; its list is its owner's.
void CloseDocument(Document* doc);

inline int64_t DocumentLineCount(const Document& doc) { return doc.fLineBreaks + 1; }

// Returns a new bytes object of the whole text, or nullptr with MemoryError set.
PyObject* DocumentText(const Document& doc);

// Returns a new bytes object of physical line `line` without its line break, or nullptr with
// ValueError set for a line that is not in the text.
PyObject* DocumentLine(Document* doc, PyObject* lines, int64_t line);

// Stores in *converted the column, in `to`, of the place that `column`, in `from`, names on
// physical line `line`; a column past the line's end names its end. Returns 0, or -1 with
// ValueError set for a line that is not in the text, or a column that falls inside a character.
int ConvertDocumentColumn(Document* doc, PyObject* lines, int64_t line, int64_t column,
                          PositionUnit from, PositionUnit to, int64_t* converted);

// Replaces the text from `start` to `end` by `inserted` and updates `lines`, the document's list,
// to match: it is then what a full read of the new text gives, every line outside the slice it
// replaced the same object. Returns a new (index, removed, added) tuple, as UpdateLineList
// does; or nullptr with an exception set, the text and the list as they were: ValueError for a
// line that is not in the text, a column that falls inside a character or an end before the
// start, and what a full read of the new text raises. When the host has changed the list, the
// whole new text is read into it. No host code may run during the call, and the lines taken out
// go to *dropped, as UpdateLineList has it.
PyObject* EditDocument(Document* doc, PyObject* lines, DocumentPosition start,
                       DocumentPosition end, std::string_view inserted, PyObject** dropped);
