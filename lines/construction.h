// Construction of LogicalLine objects from the parts of a logical line, or by the create hook of
// the interpreter, when one is installed.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "assembly/line_parts.h"
#include "lines/line_state.h"

// Returns a new LogicalLine of the interpreter that `shared` serves, or whatever its create hook
// returned when one is installed; nullptr with an exception set on failure. With `take`, the
// call takes over the references to the parts' tokens, whatever its outcome, so that a line
// keeps them without taking its own.
PyObject* CreateLogicalLine(LineState* shared, const LineParts& parts, bool take = false);

// Returns a new native LogicalLine of the interpreter that `shared` serves, built from the parts,
// never consulting the hook; `take` as for CreateLogicalLine.
PyObject* CreateNativeLogicalLine(LineState* shared, const LineParts& parts, bool take = false);
