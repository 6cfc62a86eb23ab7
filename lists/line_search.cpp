// Finding lines in a numbered list: binary searches over the lines' own numbers, then a count
// of line ends over the few bytes between the nearest line and the place sought.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lists/line_search.h"

#include "lists/edit_proof.h"

Py_ssize_t FirstLineFrom(PyObject* lines, int64_t number) {
  Py_ssize_t low = 0;
  Py_ssize_t high = PyList_GET_SIZE(lines);
  while (low < high) {
    const Py_ssize_t middle = low + (high - low) / 2;
    if (FirstLineOf(LineAt(lines, middle)) < number) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

namespace {

// The start of the last line of `lines` that `table` numbers and whose key, its first line or its
// offset, is at most `key`; probes of anything else end the search with the best found so far.
template <int64_t (*Key)(const LogicalLine*)>
LineAnchor LastAnchorUpTo(PyObject* lines, const ShiftTable* table, int64_t key) {
  LineAnchor anchor{.fLine = 0, .fOffset = 0};
  Py_ssize_t low = 0;
  Py_ssize_t high = PyList_GET_SIZE(lines);
  while (low < high) {
    const Py_ssize_t middle = low + (high - low) / 2;
    PyObject* item = PyList_GET_ITEM(lines, middle);
    if (!IsLogicalLine(item) || AsLine(item)->fShiftTable != table) return anchor;
    const LogicalLine* line = AsLine(item);
    if (Key(line) <= key) {
      anchor = LineAnchor{.fLine = FirstLineOf(line), .fOffset = SourceOffsetOf(line)};
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return anchor;
}

}  // namespace

LineAnchor AnchorAtOrBefore(PyObject* lines, const ShiftTable* table, int64_t number) {
  return LastAnchorUpTo<FirstLineOf>(lines, table, number);
}

LineAnchor AnchorAtOrBeforeOffset(PyObject* lines, const ShiftTable* table, size_t offset) {
  return LastAnchorUpTo<SourceOffsetOf>(lines, table, static_cast<int64_t>(offset));
}

Py_ssize_t FirstLineAfter(PyObject* lines, int64_t offset) {
  Py_ssize_t low = 0;
  Py_ssize_t high = PyList_GET_SIZE(lines);
  while (low < high) {
    const Py_ssize_t middle = low + (high - low) / 2;
    if (SourceOffsetOf(LineAt(lines, middle)) <= offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

size_t PhysicalLineStart(PyObject* lines, std::string_view text, int64_t number, bool* whole) {
  const Py_ssize_t next = FirstLineFrom(lines, number + 1);
  const LogicalLine* known = next > 0 ? LineAt(lines, next - 1) : nullptr;
  const char* from = text.data() + (known ? SourceOffsetOf(known) : 0);
  const int64_t count = number - (known ? FirstLineOf(known) : 0);
  int64_t passed = 0;
  const char* at = SkipLines(from, text.data() + text.size(), count, &passed);
  if (whole) *whole = passed == count;
  return static_cast<size_t>(at - text.data());
}

int64_t PhysicalLineAt(PyObject* lines, std::string_view text, size_t offset) {
  const Py_ssize_t next = FirstLineAfter(lines, static_cast<int64_t>(offset));
  const LogicalLine* known = next > 0 ? LineAt(lines, next - 1) : nullptr;
  const size_t from = known ? static_cast<size_t>(SourceOffsetOf(known)) : 0;
  return (known ? FirstLineOf(known) : 0) + CountLines(text, from, offset);
}
