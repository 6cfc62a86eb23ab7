// The module's private functions for the dump tool: a window of lines formatted as its text or
// JSON Lines, and lines counted by type.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

extern const PyMethodDef kFormatLinesMethod;
extern const PyMethodDef kCountLineTypesMethod;
