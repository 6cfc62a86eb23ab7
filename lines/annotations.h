// Annotating a LogicalLine: the host's names, pairs and scope name, shared by the Python methods
// and the direct table, and the views of the names. What a line accepts follows its type, as
// lines/held_names.h says.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lines/held_names.h"
#include "lines/logical_line.h"

// Returns 0 when the line holds the names that `use` needs, or -1 with ValueError set, the
// use's refusal.
int CheckHeldNames(const LogicalLine* line, const NamesUse& use);

// Each returns 0, or -1 with an exception set and the line unchanged.
int AppendAttrib(LogicalLine* line, PyObject* object);
int AppendArgName(LogicalLine* line, PyObject* object);
int AppendBaseClassName(LogicalLine* line, PyObject* object);
int AppendTypeEquiv(LogicalLine* line, PyObject* a, PyObject* b);
int AppendArgTypeEquiv(LogicalLine* line, PyObject* a, PyObject* b);

// Replaces fScopeName with a new reference to the object.
void SetScopeName(LogicalLine* line, PyObject* name);

// Returns a new tuple of fNames when the line holds `held`, else an empty tuple; nullptr with
// an exception set.
PyObject* HeldNamesTuple(LogicalLine* line, HeldNames held);

// Returns a new tuple of the names the line defines: a class or function definition's own
// name, or none; on any other line the first item of each name that is a tuple, and each other
// name whole. nullptr with an exception set.
PyObject* NamesDefined(LogicalLine* line);
