// The constants that the module publishes: the line types as bytes objects, the attribute
// kinds and infos, the two types (LogicalLine, also as LogicalLineType, and LogicalLineParser),
// COMMENT_TOKEN and __version__.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/line_type.h"
#include "module/module_state.h"

// Each line type by value: the module attribute naming it and the content of its constant.
struct LineTypeRow {
  const char* fName;         // the module attribute
  const char* fDescription;  // content of the bytes constant
};

inline constexpr LineTypeRow kLineTypeRows[kLineTypeCount] = {
    {"kUnknown", "unknown"},
    {"kClassDef", "class definition"},
    {"kFunctionDef", "function definition"},
    {"kStringExpression", "string expression"},
    {"kAssignment", "assignment"},
    {"kIfBeginning", "if statement start"},
    {"kElseBeginning", "else statement start"},
    {"kWhileBeginning", "while statement start"},
    {"kForBeginning", "for statement start"},
    {"kPass", "pass"},
    {"kRaise", "raise"},
    {"kTry", "try block start"},
    {"kExcept", "except block start"},
    {"kFinally", "finally block start"},
    {"kAssert", "assert"},
    {"kReturn", "return"},
    {"kImport", "import"},
    {"kFromImport", "from import"},
    {"kPrint", "print"},
    {"kDelete", "delete"},
    {"kElifBeginning", "elif block start"},
    {"kComment", "comment"},
    {"kBlankLine", "blank line"},
    {"kBreak", "break"},
    {"kContinue", "continue"},
    {"kWith", "with block start"},
};

// Fills the constants into the module's dictionary, keeping the line types in the state too.
// Returns 0, or -1 with an exception set.
int AddModuleConstants(PyObject* module, ModuleState* state);
