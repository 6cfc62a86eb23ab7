// ModuleState: what one import of the module owns, in the interpreter that imported it: the
// state its lines share, the parser type and the line tables' type. Everything in it is
// released with the module object, and none of it is reachable from another interpreter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

#include "lines/line_state.h"

struct ModuleState {
  LineStateHolder fLines;     // first: the line type finds its LineState here
  PyTypeObject* fParserType;  // owned
  PyTypeObject* fDocumentType;  // owned
  PyTypeObject* fLineTablesType;  // owned: the struct sequence that GetLineTables returns
  int fClosed;  // 1 once the closing interpreter let the module go: no hook may be installed
};
static_assert(offsetof(ModuleState, fLines) == 0, "the state opens with its LineStateHolder");

inline ModuleState* StateOf(PyObject* module) {
  return static_cast<ModuleState*>(PyModule_GetState(module));
}

// Adds `module` to the modules of the calling interpreter: CurrentModule finds it, and the
// interpreter lets it go as it closes. Returns 0, or -1 with an exception set.
int RegisterModule(PyObject* module);

// Returns a new reference to the newest module of the calling interpreter that is still alive,
// for native callers, which name no module; nullptr with RuntimeError set when there is none.
PyObject* CurrentModule();

// Has the interpreter drop the module's create hook when it shuts down, among its exit
// functions. Returns 0, or -1 with an exception set.
int DropCreateHookAtExit(PyObject* module);

// Visits, releases and frees what a state holds, for the module's slots.
int VisitState(ModuleState* state, visitproc visit, void* arg);
void ClearState(ModuleState* state);
void FreeState(ModuleState* state);
