// Line types: the 26 kinds of logical line, with the names and descriptions under which the
// module publishes them and the dump tool writes them.
#pragma once

#include <cstdint>

enum LineType : uint8_t {
  kUnknown = 0,
  kClassDef = 1,
  kFunctionDef = 2,
  kStringExpression = 3,
  kAssignment = 4,
  kIfBeginning = 5,
  kElseBeginning = 6,
  kWhileBeginning = 7,
  kForBeginning = 8,
  kPass = 9,
  kRaise = 10,
  kTry = 11,
  kExcept = 12,
  kFinally = 13,
  kAssert = 14,
  kReturn = 15,
  kImport = 16,
  kFromImport = 17,
  kPrint = 18,
  kDelete = 19,
  kElifBeginning = 20,
  kComment = 21,
  kBlankLine = 22,
  kBreak = 23,
  kContinue = 24,
  kWith = 25,
};

constexpr int kLineTypeCount = 26;

// Each line type by value: the module attribute naming it and the content of its constant.
struct LineTypeRow {
  const char* fName;         // the module attribute
  const char* fDescription;  // content of the bytes constant
};

inline constexpr LineTypeRow kLineTypeRows[] = {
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
static_assert(sizeof(kLineTypeRows) / sizeof(kLineTypeRows[0]) == kLineTypeCount,
              "a row for each line type");
