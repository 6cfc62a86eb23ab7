// The document: positions to bytes, an edit to the physical lines it changes, the re-read over a
// window of the new text, and the change, all or nothing.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lists/document.h"

#include <cstring>

#include "core/errors.h"
#include "core/py_ref.h"
#include "lists/edit_proof.h"
#include "lists/gap_lines.h"
#include "lists/line_search.h"
#include "lists/list_read.h"
#include "lists/numbering.h"
#include "lists/re_read.h"

namespace {

constexpr char kLinePastEnd[] = "the line is past the end of the document";
constexpr char kNegativeColumn[] = "a column cannot be negative";
constexpr char kInsideCharacter[] = "the column falls inside a character";
constexpr char kEndBeforeStart[] = "the edit's end comes before its start";

// How far past the edit's last line the re-read's window reaches at first, and it reaches twice
// as far each time the re-read runs out of it: most edits end their logical line within a few
// lines, and a window costs a copy of its bytes.
constexpr size_t kWindowSlack = 4096;

// Where physical line `line`, one of the text's, starts.
size_t LineStart(Document* doc, PyObject* lines, int64_t line) {
  const LineAnchor anchor = AnchorAtOrBefore(lines, doc->fTable, line);
  int64_t passed = 0;
  return SkipGapLines(doc->fText, static_cast<size_t>(anchor.fOffset), line - anchor.fLine,
                      &passed);
}

// A physical line: where it starts, where its text ends, and where it ends, after its break.
struct LineSpan {
  size_t fStart;
  size_t fTextEnd;
  size_t fEnd;
};

// Stores the span of physical line `line`. Returns 0, or -1 with ValueError set for a line that
// is not in the text.
int SpanOf(Document* doc, PyObject* lines, int64_t line, LineSpan* span) {
  if (line < 0 || line >= DocumentLineCount(*doc)) return Refuse(kLinePastEnd);
  const size_t start = LineStart(doc, lines, line);
  int64_t passed = 0;
  const size_t end = SkipGapLines(doc->fText, start, 1, &passed);
  char last[2];
  const size_t n = end - start < 2 ? end - start : 2;
  CopyBytes(doc->fText, end - n, end, last);
  *span = LineSpan{.fStart = start, .fTextEnd = end - BreakLength({last, n}), .fEnd = end};
  return 0;
}

// A position in bytes: its physical line, that line's span, and the byte.
struct Place {
  int64_t fLine;
  LineSpan fSpan;
  size_t fByte;
};

// Stores the place that `position` names. Returns 0, or -1 with ValueError set for a line that is
// not in the text, or a column that is negative or falls inside a character.
int PlaceOf(Document* doc, PyObject* lines, DocumentPosition position, Place* place) {
  LineSpan span{};
  if (SpanOf(doc, lines, position.fLine, &span) != 0) return -1;
  if (position.fColumn < 0) return Refuse(kNegativeColumn);
  const std::string_view text = ContiguousBytes(&doc->fText, span.fStart, span.fTextEnd);
  size_t byte = 0;
  if (!ByteColumn(text, position.fColumn, doc->fUnit, &byte)) return Refuse(kInsideCharacter);
  *place = Place{.fLine = position.fLine, .fSpan = span, .fByte = span.fStart + byte};
  return 0;
}

// A byte of a text, or -1 past its end.
int ByteOr(const GapText& text, size_t at) {
  return at < TextLength(text) ? static_cast<unsigned char>(ByteAt(text, at)) : -1;
}

// Whether a physical line ends between the byte `before` and the byte `after` (-1: the text's
// end).
bool EndsBetween(int before, int after) {
  const char pair[2] = {static_cast<char>(before), static_cast<char>(after)};
  return EndsLineAt(std::string_view(pair, after < 0 ? 1 : 2), 1);
}

// An edit in physical lines, and where its lines lie: from fFirstStart, up to fOldEnd in the old
// text and fNewEnd in the new one. fEdit.fNewCount is left to be counted in the new text.
struct EditLines {
  Edit fEdit;
  size_t fFirstStart;
  size_t fOldEnd;
  size_t fNewEnd;
};

// The physical lines that replacing [start, end) by `inserted` changes: the lines from the one
// that holds the start to the one that holds the end. The line before is changed too when the
// start is a line start after a CR that the new text follows with an LF: the two are one break
// then. The line that holds the end stays when the end is a line start of both texts. Where the
// bytes at the edit's two ends differ, these are the lines that FindChange finds.
EditLines LinesOfEdit(Document* doc, PyObject* lines, const Place& start, const Place& end,
                      std::string_view inserted) {
  const GapText& text = doc->fText;
  const size_t a = start.fByte;
  const size_t b = end.fByte;
  const int afterRemoved = ByteOr(text, b);
  const int firstNew = inserted.empty() ? afterRemoved : static_cast<unsigned char>(inserted[0]);
  const bool joins =
      a == start.fSpan.fStart && a > 0 && !EndsBetween(ByteOr(text, a - 1), firstNew);
  const int64_t first = start.fLine - (joins ? 1 : 0);
  const size_t insertedEnd = a + inserted.size();
  const int lastNew = !inserted.empty() ? static_cast<unsigned char>(inserted.back())
                      : a > 0          ? ByteOr(text, a - 1)
                                       : -1;
  const bool endStartsLines =
      b == end.fSpan.fStart && (insertedEnd == 0 || EndsBetween(lastNew, afterRemoved));
  const size_t oldEnd = b == TextLength(text) || endStartsLines ? b : end.fSpan.fEnd;
  const int64_t oldCount = end.fLine - first + (oldEnd > end.fSpan.fStart ? 1 : 0);
  return EditLines{
      .fEdit = Edit{.fFirst = first, .fOldCount = oldCount, .fNewCount = 0},
      .fFirstStart = joins ? LineStart(doc, lines, first) : start.fSpan.fStart,
      .fOldEnd = oldEnd,
      .fNewEnd = insertedEnd + (oldEnd - b)};
}

// Line breaks in the lines [from, to) of a text of `length` bytes, `count` of them: all but a
// last line that the text's end cuts off.
int64_t BreaksOf(int64_t count, size_t from, size_t to, size_t length, bool endsLine) {
  return count - (to == length && to > from && !endsLine ? 1 : 0);
}

// A window of the new text, copied out of the old text and the inserted bytes.
struct Window {
  char* fBytes;  // owned raw heap block
  TextWindow fView;
};

// Copies the new text from `from` (before the edit) to `to` (old bytes after the removed range)
// into a window. Returns 0, or -1 with MemoryError set.
int CopyWindow(const GapText& text, size_t from, size_t a, size_t b, std::string_view inserted,
               size_t to, Window* window) {
  const size_t size = (a - from) + inserted.size() + (to - b);
  char* bytes = static_cast<char*>(PyMem_RawMalloc(size ? size : 1));
  if (!bytes) {
    PyErr_NoMemory();
    return -1;
  }
  CopyBytes(text, from, a, bytes);
  if (!inserted.empty()) memcpy(bytes + (a - from), inserted.data(), inserted.size());
  CopyBytes(text, b, to, bytes + (a - from) + inserted.size());
  *window = Window{.fBytes = bytes,
                   .fView = TextWindow{.fBytes = {bytes, size},
                                       .fStart = static_cast<int64_t>(from),
                                       .fToEnd = to == TextLength(text)}};
  return 0;
}

// Re-reads the lines that the edit touched, from line `start`, over windows of the new text
// that reach farther each time one runs out. Counts the edit's new lines, and the change in line
// breaks, in the first window. Returns the list of lines read, with the line where reading
// stopped in *stop, or nullptr with an exception set.
PyObject* ReReadEdit(Document* doc, PyObject* lines, EditLines* edit, int64_t start,
                     size_t a, size_t b, std::string_view inserted, int64_t* stop,
                     int64_t* breakDelta) {
  const GapText& text = doc->fText;
  const size_t length = TextLength(text);
  const size_t from = LineStart(doc, lines, start);
  for (size_t slack = kWindowSlack;; slack *= 2) {
    size_t to = length;
    if (slack < length - edit->fOldEnd) {
      int64_t passed = 0;
      to = SkipGapLines(text, edit->fOldEnd + slack, 1, &passed);
    }
    Window window{};
    if (CopyWindow(text, from, a, b, inserted, to, &window) != 0) return nullptr;
    const std::string_view bytes = window.fView.fBytes;
    if (slack == kWindowSlack) {
      const size_t newLength = length - (b - a) + inserted.size();
      Edit& described = edit->fEdit;
      described.fNewCount = CountLines(bytes, edit->fFirstStart - from, edit->fNewEnd - from);
      *breakDelta =
          BreaksOf(described.fNewCount, edit->fFirstStart, edit->fNewEnd, newLength,
                   edit->fNewEnd > from && EndsLineAt(bytes, edit->fNewEnd - from)) -
          BreaksOf(described.fOldCount, edit->fFirstStart, edit->fOldEnd, length,
                   edit->fOldEnd > 0 && EndsGapLine(text, edit->fOldEnd));
    }
    PyRef added = PyRef::Steal(PyList_New(0));
    const int status = added ? ReReadWindow(doc->fShared, doc->fOptions, lines, edit->fEdit,
                                            window.fView, start, added.Get(), stop)
                             : -1;
    const bool whole = window.fView.fToEnd;
    PyMem_RawFree(window.fBytes);
    if (status != 0) return nullptr;
    if (*stop != INT64_MAX || whole) return added.Release();
  }
}

// Reads the whole new text into the list, which the host has changed, so that its numbering
// proves nothing. Returns the result, or nullptr with an exception set.
PyObject* ReadEditedText(Document* doc, PyObject* lines, size_t a, size_t b,
                         std::string_view inserted, PyObject** dropped) {
  GapText& text = doc->fText;
  Window window{};
  if (CopyWindow(text, 0, a, b, inserted, TextLength(text), &window) != 0) return nullptr;
  ShiftTable* table = nullptr;
  PyRef added = PyRef::Steal(
      ReadDocumentLines(doc->fShared, doc->fOptions, window.fView.fBytes, &table));
  PyMem_RawFree(window.fBytes);
  if (!added) return nullptr;
  const Py_ssize_t size = PyList_GET_SIZE(lines);
  PyRef result = PyRef::Steal(Py_BuildValue("nnO", Py_ssize_t{0}, size, added.Get()));
  PyRef removed = PyRef::Steal(result ? PyList_GetSlice(lines, 0, size) : nullptr);
  if (!removed || PyList_SetSlice(lines, 0, size, added.Get()) != 0) {
    DropShiftTable(table);
    return nullptr;
  }
  // The table recorded as many items for the list read, so recording them again needs no room.
  SealDocumentNumbering(table, lines, doc->fOptions);
  DropShiftTable(doc->fTable);
  doc->fTable = table;
  ReplaceBytes(&text, a, b, inserted.data(), inserted.size());
  KeepBreaksWhole(&text);
  doc->fLineBreaks = CountLineBreaks(text);
  *dropped = removed.Release();
  return result.Release();
}

}  // namespace

int OpenDocument(Document* doc, LineState* shared, const ReadOptions& options, PositionUnit unit,
                 std::string_view data, PyObject** lines) {
  GapText text{};
  if (InitGapText(&text, data.data(), data.size()) != 0) return -1;
  ShiftTable* table = nullptr;
  PyObject* list = ReadDocumentLines(shared, options, BeforeGap(text), &table);
  if (!list) {
    ReleaseGapText(&text);
    return -1;
  }
  *doc = Document{.fText = text, .fTable = table, .fLineBreaks = CountLineBreaks(text),
                  .fShared = shared, .fOptions = options, .fUnit = unit};
  *lines = list;
  return 0;
}

void CloseDocument(Document* doc) {
  ReleaseGapText(&doc->fText);
  if (doc->fTable) DropShiftTable(doc->fTable);
  doc->fTable = nullptr;
}

PyObject* DocumentText(const Document& doc) {
  const size_t length = TextLength(doc.fText);
  PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(length));
  if (bytes) CopyBytes(doc.fText, 0, length, PyBytes_AS_STRING(bytes));
  return bytes;
}

PyObject* DocumentLine(Document* doc, PyObject* lines, int64_t line) {
  LineSpan span{};
  if (SpanOf(doc, lines, line, &span) != 0) return nullptr;
  const std::string_view text = ContiguousBytes(&doc->fText, span.fStart, span.fTextEnd);
  return PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

int ConvertDocumentColumn(Document* doc, PyObject* lines, int64_t line, int64_t column,
                          PositionUnit from, PositionUnit to, int64_t* converted) {
  LineSpan span{};
  if (SpanOf(doc, lines, line, &span) != 0) return -1;
  if (column < 0) return Refuse(kNegativeColumn);
  const std::string_view text = ContiguousBytes(&doc->fText, span.fStart, span.fTextEnd);
  size_t byte = 0;
  if (!ByteColumn(text, column, from, &byte)) return Refuse(kInsideCharacter);
  *converted = UnitColumn(text, byte, to);
  return 0;
}

PyObject* EditDocument(Document* doc, PyObject* lines, DocumentPosition start,
                       DocumentPosition end, std::string_view inserted, PyObject** dropped) {
  Place from{};
  Place to{};
  if (PlaceOf(doc, lines, start, &from) != 0 || PlaceOf(doc, lines, end, &to) != 0)
    return nullptr;
  if (to.fByte < from.fByte) {
    Refuse(kEndBeforeStart);
    return nullptr;
  }
  // Room first: once the list is changed, writing the text must not fail.
  if (ReserveGap(&doc->fText, inserted.size()) != 0) return nullptr;
  if (!ListIsAsNumbered(doc->fTable, lines))
    return ReadEditedText(doc, lines, from.fByte, to.fByte, inserted, dropped);
  EditLines edit = LinesOfEdit(doc, lines, from, to, inserted);
  const int64_t reRead = ReReadStart(lines, edit.fEdit);
  int64_t stop = 0;
  int64_t breakDelta = 0;
  PyRef added = PyRef::Steal(ReReadEdit(doc, lines, &edit, reRead, from.fByte, to.fByte,
                                        inserted, &stop, &breakDelta));
  if (!added) return nullptr;
  ShiftTable* table = TableToRenumber(lines, doc->fTable);
  if (!table) return nullptr;
  DropShiftTable(doc->fTable);  // the list's lines are the new table's now, if it is new
  doc->fTable = table;
  const int64_t byteDelta =
      static_cast<int64_t>(inserted.size()) - static_cast<int64_t>(to.fByte - from.fByte);
  KeptText none{};  // the document keeps the text
  PyObject* result = SpliceReRead(lines, table, edit.fEdit, reRead, added.Get(), stop,
                                  byteDelta, &none, doc->fOptions, dropped);
  if (!result) return nullptr;
  ReplaceBytes(&doc->fText, from.fByte, to.fByte, inserted.data(), inserted.size());
  KeepBreaksWhole(&doc->fText);
  doc->fLineBreaks += breakDelta;
  return result;
}
