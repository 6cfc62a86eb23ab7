// Keeping the text of a list's record.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lines/kept_text.h"

#include <cstring>

// Reuses the owner only when it is an exact bytes object whose buffer starts at `data` and has the
// same length, so its own trailing NUL serves; anything else, a subclass or a slice included, is
// copied.
int KeepText(PyObject* owner, const char* data, const char* end, KeptText* kept) {
  const auto length = static_cast<size_t>(end - data);
  if (owner && PyBytes_CheckExact(owner) && PyBytes_AS_STRING(owner) == data &&
      static_cast<size_t>(PyBytes_GET_SIZE(owner)) == length) {
    *kept = KeptText{.fObject = Py_NewRef(owner), .fCopy = nullptr, .fLength = length};
    return 0;
  }
  // One byte more than the text for the NUL, so an empty text still gets a one-byte block.
  char* copy = static_cast<char*>(PyMem_RawMalloc(length + 1));
  if (!copy) {
    PyErr_NoMemory();
    return -1;
  }
  if (length) memcpy(copy, data, length);
  copy[length] = '\0';
  *kept = KeptText{.fObject = nullptr, .fCopy = copy, .fLength = length};
  return 0;
}

int KeepCollectedText(RawBytes* bytes, KeptText* kept) {
  const size_t length = bytes->fLength;
  // The NUL is appended before taking the storage, so the taken block ends in it while fLength
  // keeps the text's length without it.
  char* copy = AppendRawBytes(bytes, "", 1) == 0 ? TakeRawBytes(bytes) : nullptr;
  if (!copy) {
    bytes->fLength = length;  // the NUL goes again
    PyErr_NoMemory();
    return -1;
  }
  *kept = KeptText{.fObject = nullptr, .fCopy = copy, .fLength = length};
  return 0;
}

void ReleaseKeptText(KeptText* kept) {
  Py_XDECREF(kept->fObject);  // a bytes object: its release runs no code of the host's
  // Null when the text is a bytes object, which PyMem_RawFree passes over.
  PyMem_RawFree(kept->fCopy);
  *kept = KeptText{.fObject = nullptr, .fCopy = nullptr, .fLength = 0};
}
