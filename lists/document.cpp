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
#include "tokenizer/line_breaks.h"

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

// Stores in *byte where `position` lies in the text. Returns 0, or -1 with ValueError set for a
// line that is not in the text, or a column that is negative or falls inside a character.
int ByteOf(Document* doc, PyObject* lines, DocumentPosition position, size_t* byte) {
  LineSpan span{};
  if (SpanOf(doc, lines, position.fLine, &span) != 0) return -1;
  if (position.fColumn < 0) return Refuse(kNegativeColumn);
  const std::string_view text = ContiguousBytes(&doc->fText, span.fStart, span.fTextEnd);
  size_t column = 0;
  if (!ByteColumn(text, position.fColumn, doc->fUnit, &column)) return Refuse(kInsideCharacter);
  *byte = span.fStart + column;
  return 0;
}

// The physical lines of the text before byte `offset`, as CountLines counts them: from the last
// numbered line that starts at or before it, over the lines in between.
int64_t LinesBefore(Document* doc, PyObject* lines, size_t offset) {
  const LineAnchor anchor = AnchorAtOrBeforeOffset(lines, doc->fTable, offset);
  return anchor.fLine + CountGapLines(doc->fText, static_cast<size_t>(anchor.fOffset), offset);
}

// Line breaks in the lines [from, to) of a text of `length` bytes, `count` of them: all but a
// last line that the text's end cuts off.
int64_t BreaksOf(int64_t count, size_t from, size_t to, size_t length, bool endsLine) {
  return count - (to == length && to > from && !endsLine ? 1 : 0);
}

// A copy of the new text from a line start, for the re-read.
struct Window {
  char* fBytes;  // owned raw heap block, the copy and a NUL byte after it, as a bytes object has
  TextWindow fView;
};

// Copies next[from, to) into a window. Returns 0, or -1 with MemoryError set.
int CopyWindow(const SplitText& next, size_t from, size_t to, Window* window) {
  char* bytes = static_cast<char*>(PyMem_RawMalloc(to - from + 1));
  if (!bytes) {
    PyErr_NoMemory();
    return -1;
  }
  CopyText(next, from, to, bytes);
  bytes[to - from] = '\0';
  *window = Window{.fBytes = bytes,
                   .fView = TextWindow{.fBytes = {bytes, to - from},
                                       .fStart = static_cast<int64_t>(from),
                                       .fToEnd = to == next.fSize}};
  return 0;
}

// An edit being made: the text before and after it, the change between them in whole lines,
// and the physical lines it takes out and puts in.
struct Change {
  SplitText fOld;
  SplitText fNext;
  ChangedBytes fBytes;
  Edit fEdit;  // fNewCount counted in the first window
  int64_t fBreakDelta;
};

// Re-reads the lines that the change touched, from line `start`, over windows of the new text
// that reach farther each time one runs out. Counts the change's new lines, and the change in
// line breaks, in the first window. Returns the list of lines read, with the line where reading
// stopped in *stop, or nullptr with an exception set.
PyObject* ReReadChange(Document* doc, PyObject* lines, Change* change, int64_t start,
                       int64_t* stop) {
  const SplitText& next = change->fNext;
  const ChangedBytes& bytes = change->fBytes;
  const size_t from = LineStart(doc, lines, start);  // before the change: the same in both
  for (size_t slack = kWindowSlack;; slack *= 2) {
    const size_t to = slack < next.fSize - bytes.fNewEnd
                          ? LineEndAfter(next, bytes.fNewEnd + slack)
                          : next.fSize;
    Window window{};
    if (CopyWindow(next, from, to, &window) != 0) return nullptr;
    const std::string_view read = window.fView.fBytes;
    if (slack == kWindowSlack) {
      Edit& edit = change->fEdit;
      edit.fNewCount = CountLines(read, bytes.fStart - from, bytes.fNewEnd - from);
      const size_t length = change->fOld.fSize;
      change->fBreakDelta =
          BreaksOf(edit.fNewCount, bytes.fStart, bytes.fNewEnd, next.fSize,
                   bytes.fNewEnd > from && EndsLine(read, bytes.fNewEnd - from)) -
          BreaksOf(edit.fOldCount, bytes.fStart, bytes.fOldEnd, length,
                   bytes.fOldEnd > 0 && EndsGapLine(doc->fText, bytes.fOldEnd));
    }
    PyRef added = PyRef::Steal(PyList_New(0));
    const int status = added ? ReReadWindow(doc->fShared, doc->fOptions, lines, change->fEdit,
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
  const SplitText next =
      ReplacedText(JoinedText(BeforeGap(text), AfterGap(text)), a, b, inserted);
  Window window{};
  if (CopyWindow(next, 0, next.fSize, &window) != 0) return nullptr;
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
  size_t from = 0;
  size_t to = 0;
  if (ByteOf(doc, lines, start, &from) != 0 || ByteOf(doc, lines, end, &to) != 0) return nullptr;
  if (to < from) {
    Refuse(kEndBeforeStart);
    return nullptr;
  }
  // Room first: once the list is changed, writing the text must not fail.
  if (ReserveGap(&doc->fText, inserted.size()) != 0) return nullptr;
  if (!ListIsAsNumbered(doc->fTable, lines))
    return ReadEditedText(doc, lines, from, to, inserted, dropped);
  // The lines that change are those UpdateLineList finds for the new text: the list is what it
  // makes of it, and keeps the very lines that it keeps.
  Change change{};
  change.fOld = JoinedText(BeforeGap(doc->fText), AfterGap(doc->fText));
  change.fNext = ReplacedText(change.fOld, from, to, inserted);
  change.fBytes = FindReplacementChange(change.fOld, change.fNext, from, to);
  const int64_t first = LinesBefore(doc, lines, change.fBytes.fStart);
  change.fEdit = Edit{.fFirst = first,
                      .fOldCount = LinesBefore(doc, lines, change.fBytes.fOldEnd) - first,
                      .fNewCount = 0};
  const int64_t reRead = ReReadStart(lines, change.fEdit);
  int64_t stop = 0;
  PyRef added = PyRef::Steal(ReReadChange(doc, lines, &change, reRead, &stop));
  if (!added) return nullptr;
  ShiftTable* table = TableToRenumber(lines, doc->fTable);
  if (!table) return nullptr;
  DropShiftTable(doc->fTable);  // the list's lines are the new table's now, if it is new
  doc->fTable = table;
  const int64_t byteDelta =
      static_cast<int64_t>(change.fNext.fSize) - static_cast<int64_t>(change.fOld.fSize);
  KeptText none{};  // the document keeps the text
  PyObject* result = SpliceReRead(lines, table, change.fEdit, reRead, added.Get(), stop,
                                  byteDelta, &none, doc->fOptions, dropped);
  if (!result) return nullptr;
  ReplaceBytes(&doc->fText, from, to, inserted.data(), inserted.size());
  KeepBreaksWhole(&doc->fText);
  doc->fLineBreaks += change.fBreakDelta;
  return result;
}
