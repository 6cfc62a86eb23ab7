// LineState: what the lines of one interpreter share. The module keeps one for each interpreter
// that imports it; reading and the line operations are handed it and find nothing on their own,
// so nothing that one interpreter makes is reachable from another. It owns the create hook that
// may take construction over, and the order in which all of it is let go.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/line_type.h"
#include "lines/record_cache.h"

struct TokenTexts;   // assembly/token_cache.h
struct EntryTables;  // lines/tokens_tuple.h

struct LineState {
  PyTypeObject* fLineType;  // owned: this interpreter's LogicalLine type
  PyObject* fCreateHook;    // owned, or null until a host installs one
  TokenTexts* fTokenTexts;  // owned tables: the token texts that reads share
  EntryTables* fEntries;    // owned tables: the parts of fTokens that lines share
  RecordCache fRecords;     // released records of fLineType, for its next lines
  PyObject* fLineTypes[kLineTypeCount];  // owned bytes constants that fType hands out, or null
};

// What every import's module state is, first of all: the line type is made for a module whose
// state derives from it, and so finds the LineState of its interpreter from itself.
struct LineStateHolder {
  LineState* fShared;  // a block of its own, made at import; null before that and once freed
};

// The LineState of the interpreter whose module made `lineType`, a LogicalLine type; null once
// the collector has cleared the type, as it may while it frees the last of its lines.
inline LineState* LineStateOf(PyTypeObject* lineType) {
  PyObject* module = reinterpret_cast<PyHeapTypeObject*>(lineType)->ht_module;
  return module ? static_cast<LineStateHolder*>(PyModule_GetState(module))->fShared : nullptr;
}

// Returns a new reference to the constant of line type `type`, or nullptr with RuntimeError set
// once the module has let the constants go.
PyObject* LineTypeConstant(const LineState* shared, unsigned type);

// Returns a new state, empty but for its tables, or nullptr with MemoryError set. The line type
// and the constants are set by the module that makes them.
LineState* NewLineState();

// True once a create hook is installed: lines are then the host's own objects.
inline bool HasCreateHook(const LineState* shared) { return shared->fCreateHook != nullptr; }

// Installs the create hook (any object; a new reference is kept), releasing the previous one.
void SetCreateHook(LineState* shared, PyObject* hook);

// Removes the create hook, if one is installed: lines are the module's own again.
void DropCreateHook(LineState* shared);

// Visits every object the state holds, for the collector.
int VisitLineState(LineState* shared, visitproc visit, void* arg);

// Empties the tables that reads share and frees the released records kept for reuse, keeping
// the rest.
void ReleaseSharedTables(LineState* shared);

// Lets go of what reading holds, as the interpreter closes: the hook, the tables, and the kept
// records, of which none are kept from then on. The type and the constants stay, for the lines
// still alive.
void CloseLineState(LineState* shared);

// Releases every object the state holds: what CloseLineState lets go, then the constants and
// the type.
void ClearLineState(LineState* shared);

// Releases the state and its block.
void FreeLineState(LineState* shared);
