// Annotating lines, and the views of what the host appended.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lines/annotations.h"

#include "core/errors.h"

namespace {

// Every object the host stores goes through here, so that the line is watched for cycles.
int Store(LogicalLine* line, ObjectList* list, PyObject* const* objects, Py_ssize_t n) {
  if (AppendObjects(list, objects, n) != 0) return -1;
  TrackLine(line);
  return 0;
}

// Appends one name for `use`, on a line that holds what it needs.
int AppendName(LogicalLine* line, const NamesUse& use, PyObject* object) {
  if (CheckHeldNames(line, use) != 0) return -1;
  return Store(line, &line->fNames, &object, 1);
}

int AppendPair(LogicalLine* line, ObjectList* pairs, PyObject* a, PyObject* b) {
  PyObject* const pair[] = {a, b};
  return Store(line, pairs, pair, 2);
}

}  // namespace

int CheckHeldNames(const LogicalLine* line, const NamesUse& use) {
  return Holds(line->fType, use.fNeeds) ? 0 : Refuse(use.fRefusal);
}

int AppendAttrib(LogicalLine* line, PyObject* object) {
  return AppendName(line, kAppendAttribUse, object);
}

int AppendArgName(LogicalLine* line, PyObject* object) {
  return AppendName(line, kAppendArgNameUse, object);
}

int AppendBaseClassName(LogicalLine* line, PyObject* object) {
  return AppendName(line, kAppendBaseClassNameUse, object);
}

int AppendTypeEquiv(LogicalLine* line, PyObject* a, PyObject* b) {
  return AppendPair(line, &line->fTypeEquivs, a, b);
}

int AppendArgTypeEquiv(LogicalLine* line, PyObject* a, PyObject* b) {
  if (CheckHeldNames(line, kAppendArgTypeEquivUse) != 0) return -1;
  return AppendPair(line, &line->fArgTypeEquivs, a, b);
}

void SetScopeName(LogicalLine* line, PyObject* name) {
  Py_INCREF(name);
  Py_XSETREF(line->fScopeName, name);
  TrackLine(line);
}

PyObject* HeldNamesTuple(LogicalLine* line, HeldNames held) {
  return Holds(line->fType, held) ? ObjectListTuple(&line->fNames) : PyTuple_New(0);
}

PyObject* NamesDefined(LogicalLine* line) {
  if (!Holds(line->fType, kAttributes)) {  // a definition: its own name
    PyObject* name = line->fLocalScopeName;
    return name != Py_None ? PyTuple_Pack(1, name) : PyTuple_New(0);
  }
  PyObject* tuple = PyTuple_New(line->fNames.fCount);
  if (!tuple) return nullptr;
  for (Py_ssize_t i = 0; i < line->fNames.fCount; i++) {
    PyObject* item = line->fNames.fItems[i];
    if (PyTuple_Check(item) && PyTuple_GET_SIZE(item) > 0) item = PyTuple_GET_ITEM(item, 0);
    Py_INCREF(item);
    PyTuple_SET_ITEM(tuple, i, item);
  }
  return tuple;
}
