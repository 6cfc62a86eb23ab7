// LineState: made with the module, released with it, in one order.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lines/line_state.h"

#include <cstdlib>

#include "assembly/token_cache.h"
#include "lines/tokens_tuple.h"

LineState* NewLineState() {
  auto* shared = static_cast<LineState*>(calloc(1, sizeof(LineState)));
  if (!shared) {
    PyErr_NoMemory();
    return nullptr;
  }
  shared->fTokenTexts = NewTokenTexts();
  shared->fEntries = shared->fTokenTexts ? NewEntryTables() : nullptr;
  if (!shared->fEntries) {
    FreeLineState(shared);
    return nullptr;
  }
  return shared;
}

PyObject* LineTypeConstant(const LineState* shared, unsigned type) {
  PyObject* constant = type < kLineTypeCount ? shared->fLineTypes[type] : nullptr;
  if (!constant) PyErr_SetString(PyExc_RuntimeError, "the logicalline module's constants are gone");
  return Py_XNewRef(constant);
}

void SetCreateHook(LineState* shared, PyObject* hook) {
  // Install before releasing the old hook: its release may run code that installs another.
  Py_INCREF(hook);
  PyObject* old = shared->fCreateHook;
  shared->fCreateHook = hook;
  Py_XDECREF(old);
}

void DropCreateHook(LineState* shared) { Py_CLEAR(shared->fCreateHook); }

int VisitLineState(LineState* shared, visitproc visit, void* arg) {
  Py_VISIT(shared->fLineType);
  Py_VISIT(shared->fCreateHook);  // may well hold the module, through a host's globals
  for (PyObject* constant : shared->fLineTypes) Py_VISIT(constant);
  return 0;
}

void ReleaseSharedTables(LineState* shared) {
  EmptyRecordCache(&shared->fRecords);
  if (shared->fEntries) ReleaseEntryTables(shared->fEntries);
  if (shared->fTokenTexts) ReleaseTokenTexts(shared->fTokenTexts);
}

// The hook goes first: releasing it may run host code, which may still read. The kept records
// go after whatever that code released.
void CloseLineState(LineState* shared) {
  DropCreateHook(shared);
  ReleaseSharedTables(shared);
  CloseRecordCache(&shared->fRecords);
}

// The type goes after the records: freeing a record reads its type, which the records no
// longer hold.
void ClearLineState(LineState* shared) {
  CloseLineState(shared);
  for (PyObject*& constant : shared->fLineTypes) Py_CLEAR(constant);
  Py_CLEAR(shared->fLineType);
}

void FreeLineState(LineState* shared) {
  ClearLineState(shared);
  FreeEntryTables(shared->fEntries);
  FreeTokenTexts(shared->fTokenTexts);
  free(shared);
}
