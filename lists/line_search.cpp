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
