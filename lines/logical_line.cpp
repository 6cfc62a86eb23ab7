// The LogicalLine record: creation in the fresh state, the collector's view of it, and release.
// A line takes part in the cyclic collector only once the host stores an object in it: what
// parsing puts there (bytes, str, tuples of those) cannot form a cycle, so the millions of
// lines that are never annotated cost a collection nothing.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lines/logical_line.h"

#include <cstdlib>

#include "core/line_type.h"
#include "core/module_type.h"
#include "lines/tokens_tuple.h"

namespace {

// Takes a line out of the numbering it shares, if any, leaving its numbers as they are: what a
// released line needs, and DetachLine's last step. The list it numbers then no longer holds what
// the table says.
void LeaveNumbering(LogicalLine* line) {
  ShiftTable* table = line->fShiftTable;
  if (!table) return;
  table->fGroups[line->fGroup].fMembers--;
  table->fStale = true;
  DropShiftTable(table);
}

// Keeps a released record for the interpreter's next line, unless records are never kept (a
// build without the interpreter lock, whose releases may run on any thread at once), the
// collector has cleared the type, or the cache is full. Returns whether it was kept.
bool KeptForReuse(PyTypeObject* type, PyObject* self) {
#ifdef Py_GIL_DISABLED
  (void)type;
  (void)self;
  return false;
#else
  LineState* shared = LineStateOf(type);
  const size_t bytes = sizeof(LogicalLine) + static_cast<size_t>(Py_SIZE(self));
  return shared && KeepRecord(&shared->fRecords, self, bytes);
#endif
}

// Every object the line holds; the host's annotations are the ones that can close a cycle.
int LineTraverse(PyObject* self, visitproc visit, void* arg) {
  LogicalLine* line = AsLine(self);
  Py_VISIT(Py_TYPE(self));  // a heap type, which the line holds
  for (int i = 0; i < line->fTokenCount; i++) Py_VISIT(line->fTokenArray[i]);
  Py_VISIT(line->fScopeName);
  Py_VISIT(line->fTokensTuple);
  Py_VISIT(line->fLocalScopeName);
  if (int found = VisitObjectList(&line->fNames, visit, arg)) return found;
  if (int found = VisitObjectList(&line->fTypeEquivs, visit, arg)) return found;
  return VisitObjectList(&line->fArgTypeEquivs, visit, arg);
}

// Breaks a cycle by dropping what the host stored; the tokens and the texts made from them
// refer to nothing and stay, so the line still reads as a line.
int LineClear(PyObject* self) {
  ClearAppended(AsLine(self));
  Py_CLEAR(AsLine(self)->fScopeName);
  return 0;
}

void LineDealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  LogicalLine* line = AsLine(self);
  // The positions and the line text are in the record's storage, freed with it.
  for (int i = 0; i < line->fTokenCount; i++) Py_DECREF(line->fTokenArray[i]);
  LeaveNumbering(line);
  ClearAppended(line);
  Py_XDECREF(line->fScopeName);
  Py_XDECREF(line->fTokensTuple);
  Py_XDECREF(line->fLocalScopeName);
  if (!KeptForReuse(type, self)) type->tp_free(self);
  Py_DECREF(type);
}

}  // namespace

PyTypeObject* NewLineType(PyObject* module, PyMethodDef* methods, PyGetSetDef* attributes) {
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(LineDealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(LineTraverse)},
      {Py_tp_clear, reinterpret_cast<void*>(LineClear)},
      {Py_tp_methods, methods},
      {Py_tp_getset, attributes},
      {0, nullptr},
  };
  // No subclassing, no constructor, no attribute of its own set from Python.
  PyType_Spec spec = {
      .name = "logicalline.LogicalLine",
      .basicsize = sizeof(LogicalLine),
      .itemsize = 1,
      .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION |
               Py_TPFLAGS_IMMUTABLETYPE,
      .slots = slots,
  };
  return NewModuleType(module, &spec);
}

LineState* StateOfLine(PyObject* line) {
  LineState* shared = LineStateOf(Py_TYPE(line));
  if (!shared) PyErr_SetString(PyExc_RuntimeError, "the logicalline module of this line is gone");
  return shared;
}

bool IsLogicalLine(PyObject* object) { return Py_TYPE(object)->tp_dealloc == LineDealloc; }

LogicalLine* NewLogicalLine(LineState* shared, size_t storage) {
  static_assert(sizeof(LogicalLine) % alignof(PyObject*) == 0, "the storage starts aligned");
  if (storage > static_cast<size_t>(PY_SSIZE_T_MAX) - sizeof(LogicalLine) - 16) {
    PyErr_NoMemory();
    return nullptr;
  }
  PyTypeObject* type = shared->fLineType;
  const size_t capacity = StorageCapacity(storage);
  void* kept = TakeRecord(&shared->fRecords, sizeof(LogicalLine) + capacity);
  LogicalLine* line =
      kept ? reinterpret_cast<LogicalLine*>(PyObject_InitVar(  // untracked, as released
                 static_cast<PyVarObject*>(kept), type, static_cast<Py_ssize_t>(capacity)))
           : PyObject_GC_NewVar(LogicalLine, type, static_cast<Py_ssize_t>(capacity));
  if (!line) return nullptr;
  const ObjectList empty = {.fItems = nullptr, .fCount = 0, .fCapacity = 0};
  line->fTokenArray = nullptr;
  line->fTokenPositions = nullptr;
  line->fTokenCount = 0;
  line->fIndentLevel = 0;
  line->fLineCount = 0;
  line->fType = kUnknown;
  line->fFlags = 0;
  line->fScopeName = nullptr;
  line->fNames = empty;
  line->fTypeEquivs = empty;
  line->fArgTypeEquivs = empty;
  line->fLineText = nullptr;
  line->fTokensTuple = nullptr;
  line->fStoredFirstLine = 0;
  line->fStoredOffset = 0;
  line->fShiftTable = nullptr;
  line->fGroup = 0;
  Py_INCREF(Py_None);
  line->fLocalScopeName = Py_None;
  return line;
}

void TrackLine(LogicalLine* line) {
  PyObject* self = reinterpret_cast<PyObject*>(line);
  if (!PyObject_GC_IsTracked(self)) PyObject_GC_Track(self);
}

void ClearAppended(LogicalLine* line) {
  ClearObjectList(&line->fNames);
  ClearObjectList(&line->fTypeEquivs);
  ClearObjectList(&line->fArgTypeEquivs);
}

PyObject* TokensOf(LineState* shared, LogicalLine* line) {
  if (!line->fTokensTuple) {
    PyObject* built = BuildTokensTuple(shared->fEntries, line->fTokenArray,
                                       line->fTokenPositions, line->fTokenCount);
    if (!built) return nullptr;
    if (line->fTokensTuple) {  // a finalizer that a collection ran read it meanwhile
      Py_DECREF(built);
    } else {
      line->fTokensTuple = built;
    }
  }
  return Py_NewRef(line->fTokensTuple);
}

PyObject* TokenAt(const LogicalLine* line, int index) {
  if (index < 0 || index >= line->fTokenCount) {
    PyErr_SetString(PyExc_IndexError, "Invalid token index");
    return nullptr;
  }
  return line->fTokenArray[index];
}

void SetFirstLine(LogicalLine* line, int64_t first) {
  line->fStoredFirstLine += first - FirstLineOf(line);
}

void MoveLine(LogicalLine* line, int64_t lines, int64_t bytes) {
  line->fStoredFirstLine += lines;
  line->fStoredOffset += bytes;
}

void AttachLine(LogicalLine* line, ShiftTable* table, uint32_t group) {
  ShiftGroup& joined = table->fGroups[group];
  HoldShiftTable(table);
  joined.fMembers++;
  line->fShiftTable = table;
  line->fGroup = group;
  MoveLine(line, -joined.fLineShift, -joined.fByteShift);
}

void DetachLine(LogicalLine* line) {
  ShiftTable* table = line->fShiftTable;
  if (!table) return;
  const ShiftGroup& left = table->fGroups[line->fGroup];
  MoveLine(line, left.fLineShift, left.fByteShift);
  LeaveNumbering(line);
  line->fShiftTable = nullptr;
}
