// GetLineTables and _TokenKinds: their arguments, and the Python objects made of the tables and
// the kinds that lists/ and lines/ give.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/structure_functions.h"

#include <cstdint>

#include "core/py_ref.h"
#include "lines/logical_line.h"
#include "lines/token_kind.h"
#include "lists/line_tables.h"
#include "module/int_view.h"
#include "module/module_state.h"

namespace {

// The fields in their order, with the column each memoryview shows; fTypes is no column.
constexpr int kTypesField = 3;
constexpr LineColumn kColumnOfField[] = {kFirstLineColumn, kLineCountColumn, kIndentColumn,
                                         kLineColumnCount, kBlockEndColumn,
                                         kDecoratorStartColumn};

PyStructSequence_Field kLineTablesFields[] = {
    {"fFirstLines", "each line's first physical line, memoryview of format \"i\""},
    {"fLineCounts", "each line's count of physical lines, memoryview of format \"i\""},
    {"fIndents", "each line's indentation, memoryview of format \"i\""},
    {"fTypes", "each line's line type constant, a list"},
    {"fBlockEnds", "the index of the last line of each line's block, memoryview of format \"i\""},
    {"fDecoratorStarts",
     "on a definition, the index of its first decorator line, else the line's own; memoryview "
     "of format \"i\""},
    {nullptr, nullptr},
};
constexpr int kFieldCount = sizeof(kLineTablesFields) / sizeof(kLineTablesFields[0]) - 1;
static_assert(sizeof(kColumnOfField) / sizeof(kColumnOfField[0]) == kFieldCount,
              "a column, or none, for each field");

PyStructSequence_Desc kLineTablesDesc = {
    "logicalline.LineTables",
    "GetLineTables(lines): the tables of a list of lines, one entry per line in each.",
    kLineTablesFields,
    kFieldCount,
};

// A column's storage: a bytes object of `count` ints, written before anything sees it.
PyObject* NewColumn(Py_ssize_t count) {
  if (count > PY_SSIZE_T_MAX / static_cast<Py_ssize_t>(sizeof(int32_t))) return PyErr_NoMemory();
  return PyBytes_FromStringAndSize(nullptr, count * static_cast<Py_ssize_t>(sizeof(int32_t)));
}

// The storage of every table of `count` lines: a bytes object per column and the list of
// types. Returns 0, or -1 with an exception set.
struct TableStorage {
  PyRef fColumns[kLineColumnCount];
  PyRef fTypes;

  int Make(Py_ssize_t count) {
    for (PyRef& column : fColumns) {
      column = PyRef::Steal(NewColumn(count));
      if (!column) return -1;
    }
    fTypes = PyRef::Steal(PyList_New(count));
    return fTypes ? 0 : -1;
  }
};

// GetLineTables(lines): the tables of a list of LogicalLine, as a LineTables.
PyObject* GetLineTables(PyObject* module, PyObject* lines) {
  if (!PyList_Check(lines)) {
    PyErr_SetString(PyExc_TypeError, "GetLineTables() takes a list of LogicalLine");
    return nullptr;
  }
  // A collection that an allocation sets off may run a finalizer that changes the list: the
  // storage is made again until it fits the list as it is. The tables are then filled with
  // nothing allocated, so the list stays as it was measured.
  TableStorage storage;
  Py_ssize_t count = -1;
  while (count != PyList_GET_SIZE(lines)) {
    count = PyList_GET_SIZE(lines);
    if (storage.Make(count) != 0) return nullptr;
  }
  int32_t* columns[kLineColumnCount];
  for (int c = 0; c < kLineColumnCount; c++)
    columns[c] = reinterpret_cast<int32_t*>(PyBytes_AS_STRING(storage.fColumns[c].Get()));
  if (FillLineTables(lines, count, columns, storage.fTypes.Get()) != 0) return nullptr;
  PyRef tables = PyRef::Steal(PyStructSequence_New(StateOf(module)->fLineTablesType));
  if (!tables) return nullptr;
  for (int field = 0; field < kFieldCount; field++) {
    PyObject* value = field == kTypesField
                          ? storage.fTypes.Release()
                          : IntView(storage.fColumns[kColumnOfField[field]].Get());
    if (!value) return nullptr;
    PyStructSequence_SetItem(tables.Get(), field, value);
  }
  return tables.Release();
}

// _TokenKinds(line): the kind of each token of a LogicalLine, as a tuple of ints.
PyObject* TokenKinds(PyObject*, PyObject* object) {
  if (!IsLogicalLine(object)) {
    PyErr_SetString(PyExc_TypeError, "_TokenKinds() takes a LogicalLine");
    return nullptr;
  }
  const LogicalLine* line = AsLine(object);
  const int name = NameIndexOf(line);
  PyRef kinds = PyRef::Steal(PyTuple_New(line->fTokenCount));
  if (!kinds) return nullptr;
  for (int i = 0; i < line->fTokenCount; i++) {
    PyObject* kind = PyLong_FromLong(TokenKindOf(line, i, name));
    if (!kind) return nullptr;
    PyTuple_SET_ITEM(kinds.Get(), i, kind);
  }
  return kinds.Release();
}

}  // namespace

PyTypeObject* NewLineTablesType() { return PyStructSequence_NewType(&kLineTablesDesc); }

const PyMethodDef kGetLineTablesMethod = {
    "GetLineTables", GetLineTables, METH_O,
    "GetLineTables(lines): the tables of a list of LogicalLine, one entry per line in each: "
    "fFirstLines, fLineCounts, fIndents, fTypes, fBlockEnds and fDecoratorStarts."};
const PyMethodDef kTokenKindsMethod = {"_TokenKinds", TokenKinds, METH_O, nullptr};
