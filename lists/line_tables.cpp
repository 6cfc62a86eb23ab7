// The line tables. The records are read once, in list order, and every other table is found in
// the ints: a host that walks 50,000 lines gets them without a call per line.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lists/line_tables.h"

#include <cstdint>
#include <cstdlib>

#include "core/line_type.h"
#include "lines/line_state.h"
#include "lines/logical_line.h"
#include "tokenizer/token_text.h"

namespace {

bool IsDecoratorLine(const LogicalLine* line) {
  return line->fTokenCount > 0 && TokenText(line->fTokenArray[0]).Is("@");
}

bool IsDefinition(uint8_t type) { return type == kClassDef || type == kFunctionDef; }

// A line that holds no code: a comment, or a blank line, whose tokens are only line
// continuations (a backslash at a line's start and the blank line it joins). The interpreter
// reads neither as a statement, so neither ends a block nor parts a decorator from its
// definition, whatever its indentation.
bool IsCodeless(uint8_t type) { return type == kComment || type == kBlankLine; }

// The decorator rule, line by line in list order.
struct DecoratorRun {
  int32_t fFirst = -1;  // the first decorator line of the run just read, or -1

  // Returns the decorator start of line i, and takes the line into the run.
  int32_t Take(int32_t i, uint8_t type, bool decorator, const int32_t* indents) {
    if (IsCodeless(type)) return i;  // passed over: the run goes on past it
    const bool joins = fFirst >= 0 && indents[fFirst] == indents[i];
    if (decorator) {
      if (!joins) fFirst = i;
      return i;
    }
    const int32_t start = joins && IsDefinition(type) ? fFirst : i;
    fFirst = -1;
    return start;
  }
};

// The constant of a line's type, from the state of the line's own interpreter, which the
// lines of a list share: looked up again only when the line's type object changes.
struct TypeConstants {
  PyTypeObject* fLineType = nullptr;
  LineState* fShared = nullptr;

  PyObject* Of(PyObject* item) {  // a new reference, or nullptr with RuntimeError set
    if (Py_TYPE(item) != fLineType) {
      fShared = StateOfLine(item);
      if (!fShared) return nullptr;
      fLineType = Py_TYPE(item);
    }
    return LineTypeConstant(fShared, AsLine(item)->fType);
  }
};

// Reads every record into the columns it gives and `types`, and their line types into
// `lineTypes`; finds the decorators on the way. Returns 0, or -1 with an exception set.
int ReadRecords(PyObject* lines, Py_ssize_t count, int32_t* const columns[kLineColumnCount],
                PyObject* types, uint8_t* lineTypes) {
  TypeConstants constants;
  DecoratorRun run;
  for (Py_ssize_t i = 0; i < count; i++) {
    PyObject* item = PyList_GET_ITEM(lines, i);
    if (!IsLogicalLine(item)) {
      PyErr_Format(PyExc_TypeError, "lines[%zd] is not a LogicalLine", i);
      return -1;
    }
    const LogicalLine* line = AsLine(item);
    const int64_t first = FirstLineOf(line);
    if (first < INT32_MIN || first > INT32_MAX) {
      PyErr_Format(PyExc_OverflowError, "the first line of lines[%zd] does not fit in 32 bits",
                   i);
      return -1;
    }
    PyObject* constant = constants.Of(item);
    if (!constant) return -1;
    PyList_SET_ITEM(types, i, constant);
    const auto at = static_cast<int32_t>(i);
    columns[kFirstLineColumn][i] = static_cast<int32_t>(first);
    columns[kLineCountColumn][i] = line->fLineCount;
    columns[kIndentColumn][i] = line->fIndentLevel;
    lineTypes[i] = line->fType;
    columns[kDecoratorStartColumn][i] =
        run.Take(at, line->fType, IsDecoratorLine(line), columns[kIndentColumn]);
  }
  return 0;
}

// Returns the position, in a stack of lines whose indents do not fall from its bottom to its
// top, of the topmost line indented no deeper than `indent`, or -1 for none.
Py_ssize_t TopmostNotDeeper(const int32_t* stack, Py_ssize_t depth, const int32_t* indents,
                            int32_t indent) {
  Py_ssize_t low = 0;  // the first position indented deeper lies in [low, depth]
  Py_ssize_t high = depth;
  while (low < high) {
    const Py_ssize_t middle = low + (high - low) / 2;
    if (indents[stack[middle]] <= indent) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low - 1;
}

// Finds each line's block end, from the last line to the first. A block of line i ends before
// the first code line after it (see IsCodeless) indented no deeper than i, on the last code
// line before that one. The stack holds the code lines after i that may still be that first
// line for a line before: each is indented less than those above it were, or as much, so that
// a code line pops what it ends, and a codeless line, which ends nothing, finds its own by
// halving the stack. `previous` (count + 1 entries) and `stack` (count) are scratch.
void FindBlockEnds(Py_ssize_t count, const int32_t* indents, const uint8_t* lineTypes,
                   int32_t* previous, int32_t* stack, int32_t* ends) {
  int32_t code = -1;  // the last code line before k
  for (Py_ssize_t k = 0; k <= count; k++) {
    previous[k] = code;
    if (k < count && !IsCodeless(lineTypes[k])) code = static_cast<int32_t>(k);
  }
  Py_ssize_t depth = 0;
  for (Py_ssize_t i = count - 1; i >= 0; i--) {
    const int32_t indent = indents[i];
    Py_ssize_t at = -1;  // the stack position of the code line that ends i's block, if any
    if (!IsCodeless(lineTypes[i])) {
      while (depth > 0 && indents[stack[depth - 1]] > indent) depth--;
      at = depth - 1;
      stack[depth++] = static_cast<int32_t>(i);
    } else {
      at = TopmostNotDeeper(stack, depth, indents, indent);
    }
    const int32_t last = previous[at >= 0 ? stack[at] : count];
    ends[i] = last > i ? last : static_cast<int32_t>(i);
  }
}

}  // namespace

int FillLineTables(PyObject* lines, Py_ssize_t count, int32_t* const columns[kLineColumnCount],
                   PyObject* types) {
  if (count > INT32_MAX) {  // the tables hold line indexes as ints
    PyErr_SetString(PyExc_OverflowError, "a list of more than 2**31 - 1 lines has no tables");
    return -1;
  }
  // Scratch: two arrays of ints for the block ends, then the line types.
  const size_t ints = 2 * static_cast<size_t>(count) + 1;
  void* scratch = malloc(ints * sizeof(int32_t) + static_cast<size_t>(count));
  if (!scratch) {
    PyErr_NoMemory();
    return -1;
  }
  auto* previous = static_cast<int32_t*>(scratch);
  int32_t* stack = previous + count + 1;
  auto* lineTypes = reinterpret_cast<uint8_t*>(previous + ints);
  const int status = ReadRecords(lines, count, columns, types, lineTypes);
  if (status == 0) {
    FindBlockEnds(count, columns[kIndentColumn], lineTypes, previous, stack,
                  columns[kBlockEndColumn]);
  }
  free(scratch);
  return status;
}
