// Reading a source into a list of lines. A failure returns no partial list.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lists/list_read.h"

#include <string_view>

#include "assembly/line_builder.h"
#include "assembly/reading_state.h"
#include "assembly/source_reader.h"
#include "assembly/token_list.h"
#include "core/py_ref.h"
#include "core/raw_bytes.h"
#include "lines/construction.h"
#include "lines/kept_text.h"
#include "lines/logical_line.h"
#include "lists/numbering.h"
#include "lines/shift_table.h"

namespace {

// The size of a buffer that a window searches for a NUL byte at once, as a whole read does.
constexpr size_t kWindowSearchLimit = 64 * 1024;

// Reads logical lines into `list` until the stop line (-1: none). While *table is set, the
// lines are the module's own and are numbered with it. A readline may install a create hook
// halfway through: the lines are then the host's objects, never numbered (one may be a line of
// another list, whose numbering it keeps), and *table is cleared, so that the list is never
// recorded and an update refuses it; *hooked tells whether a hook made any line. Returns 0, or
// -1.
int ReadLines(LineState* shared, ReadingState* state, int64_t stop, PyObject* list,
              ShiftTable** table, bool* hooked) {
  while (!(stop != -1 && state->fLineNumber >= stop) && !state->fSource.fAtEnd) {
    LineParts parts;
    const int built = BuildLogicalLine(state, &parts);
    if (built < 0) return -1;
    if (built == 0) continue;
    if (HasCreateHook(shared)) {
      *table = nullptr;
      *hooked = true;
    }
    PyRef line = PyRef::Steal(*table ? CreateNativeLogicalLine(shared, parts, true)
                                     : CreateLogicalLine(shared, parts, true));
    GiveUpTokens(state);  // taken over by the call, whatever its outcome
    if (!line) return -1;
    if (line.Get() == Py_None) continue;
    if (*table && NumberLine(*table, AsLine(line.Get()),
                             static_cast<size_t>(PyList_GET_SIZE(list))) != 0)
      return -1;
    if (PyList_Append(list, line.Get()) != 0) return -1;
  }
  return 0;
}

// Marks the lines of a window, all of them our own, so that an update can say why it refuses
// their list: the lines outside the window were never read.
void MarkWindow(PyObject* list) {
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); i++)
    AsLine(PyList_GET_ITEM(list, i))->fFlags |= kWindowFlag;
}

// Records the list that a whole read numbered with `table`, with the text it was read from:
// the buffer's `snapshot`, or what readline handed out, which the read cut into lines as it
// would cut the same bytes in one buffer. Returns 0, or -1 with an exception set.
int SealRead(ShiftTable* table, PyObject* list, const ReadOptions& options,
             const SourceLines& read, RawBytes* kept, KeptText* snapshot) {
  if (!read.fReadline) return SealNumbering(table, list, snapshot, options);
  KeptText text{};
  if (KeepCollectedText(kept, &text) != 0) return -1;
  const int status = SealNumbering(table, list, &text, options);
  ReleaseKeptText(&text);  // left empty when the table took it
  return status;
}

// Reads the source, a buffer through its `snapshot`, into a new list. The record takes the
// snapshot; with none, `text` is a document's, which keeps it, and the numbering's table goes to
// *document, with a hold. Returns the list, or nullptr with an exception set.
PyObject* ReadSnapshot(LineState* shared, const ReadOptions& options, const LineSource& source,
                       std::string_view text, KeptText* snapshot, ShiftTable** document) {
  PyRef list = PyRef::Steal(PyList_New(0));
  if (!list) return nullptr;
  // Out of the collector's sight while it is filled: no code but ours sees it until it is
  // returned, so it can be part of no cycle, and the lines' allocations set off collections
  // that would walk it again and again.
  PyObject_GC_UnTrack(list.Get());
  const bool whole = source.fLineCount == -1;
  ReadingState state;
  if (source.fReadline) {
    InitReadlineReading(&state, options, source.fReadline, source.fFirstLine);
  } else {
    // A window must not fail on a NUL byte past where it stops. Searching a short buffer for one
    // at once settles that for every line, since a buffer without one holds none either way; a
    // long one is searched line by line, so that a window of a few lines is no search of all.
    InitBufferReading(&state, options, text.data(), text.data(), text.data() + text.size(),
                      source.fFirstLine, whole || text.size() <= kWindowSearchLimit);
  }
  // Counted in 64 bits, so that no sum of the two arguments wraps; -1 means no stop line.
  const int64_t stop = whole ? -1 : static_cast<int64_t>(source.fFirstLine) + source.fLineCount;
  // A whole read is numbered as it is built, so that the first update of the list need not
  // walk it; a window cannot be updated, and a hook's lines are not ours.
  ShiftTable* table = nullptr;
  RawBytes kept;
  InitRawBytes(&kept);
  if (source.fFirstLine == 0 && whole && !HasCreateHook(shared)) {
    table = NewShiftTable();
    if (!table) {
      ReleaseReadingState(&state);
      return PyErr_NoMemory();
    }
    if (source.fReadline) KeepSourceText(&state.fSource, &kept);
  }
  ShiftTable* numbering = table;  // cleared when a hook takes over
  bool hooked = false;
  int status = ReadLines(shared, &state, stop, list.Get(), &numbering, &hooked);
  if (status == 0 && !hooked && (source.fFirstLine != 0 || !whole)) MarkWindow(list.Get());
  if (status == 0 && numbering) {
    status = snapshot ? SealRead(numbering, list.Get(), options, state.fSource, &kept, snapshot)
                      : SealDocumentNumbering(numbering, list.Get(), options);
  }
  if (status == 0 && document) {
    if (numbering) HoldShiftTable(numbering);
    *document = numbering;  // null only when a hook took over
  }
  ReleaseReadingState(&state);
  ReleaseRawBytes(&kept);
  if (table) DropShiftTable(table);
  if (status != 0) return nullptr;
  PyObject_GC_Track(list.Get());
  return list.Release();
}

}  // namespace

PyObject* ReadLineList(LineState* shared, const ReadOptions& options, const LineSource& source) {
  // A buffer is read from one snapshot, taken before anything that can run a host's code (a
  // collection that an allocation sets off, another interpreter, another process writing a
  // shared mapping) could change it: what is read is then what the record keeps.
  KeptText snapshot{};
  if (!source.fReadline &&
      KeepText(source.fDataOwner, source.fData, source.fDataEnd, &snapshot) != 0)
    return nullptr;
  PyObject* list = ReadSnapshot(shared, options, source, snapshot.View(), &snapshot, nullptr);
  ReleaseKeptText(&snapshot);  // left empty when the record took it
  return list;
}

PyObject* ReadDocumentLines(LineState* shared, const ReadOptions& options, std::string_view text,
                            ShiftTable** table) {
  const LineSource source{.fReadline = nullptr,
                          .fData = text.data(),
                          .fDataEnd = text.data() + text.size(),
                          .fDataOwner = nullptr,
                          .fFirstLine = 0,
                          .fLineCount = -1};
  ShiftTable* numbering = nullptr;
  PyRef list = PyRef::Steal(ReadSnapshot(shared, options, source, text, nullptr, &numbering));
  if (!list) return nullptr;
  if (!numbering) {  // a finalizer installed a hook halfway: the lines are not all ours
    PyErr_SetString(PyExc_TypeError,
                    "a document needs the module's own lines, and a create hook is installed");
    return nullptr;
  }
  *table = numbering;
  return list.Release();
}
