// The parser's reading methods: their arguments, and the source they read, the host's readline
// or a buffer that the call keeps locked while it reads.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/read_methods.h"

#include <climits>
#include <cstdint>

#include "core/errors.h"
#include "lists/list_read.h"
#include "module/line_arguments.h"
#include "module/parser.h"

namespace {

// Reads the source through readline, or from [data, dataEnd), the buffer of `owner`, when
// readline is null. Returns a new list, or nullptr with an exception set.
PyObject* ReadSource(PyObject* self, PyObject* readline, const char* data, const char* dataEnd,
                     PyObject* owner, int64_t firstLine, int64_t lineCount) {
  // All refused before the host's stream moves; -1 alone means no limit.
  const char* refusal = firstLine < 0        ? "first line must be >= 0"
                        : firstLine > INT_MAX ? "first line must be below 2**31"
                        : lineCount < -1      ? "line count must be >= 0, or -1 for no limit"
                        : lineCount > INT_MAX ? "line count must be below 2**31"
                                              : nullptr;
  if (refusal) {
    Refuse(refusal);
    return nullptr;
  }
  return ReadLineList(ParserShared(self), ParserOptions(self),
                      LineSource{.fReadline = readline,
                                 .fData = data,
                                 .fDataEnd = dataEnd,
                                 .fDataOwner = owner,
                                 .fFirstLine = static_cast<int>(firstLine),
                                 .fLineCount = static_cast<int>(lineCount)});
}

PyDoc_STRVAR(kGetLogicalLineListDoc,
             "Read logical lines from buffer.  Text is obtained through a readline function that "
             "is the first arguement to this method.  The 2nd & 3rd arguments optional; the 2nd "
             "arg is the line # of the first line read with readline and it defaults to 0.  The "
             "3rd arg is the number of lines to scan for logical lines -- note that if a logical "
             "line continues past the end of this range, more lines will be processed.  If the "
             "3rd arg is not specified, all lines until the end of the file are scanned.");
PyObject* GetLogicalLineList(PyObject* self, PyObject* args) {
  PyObject* readline = nullptr;
  int64_t firstLine = 0;
  int64_t lineCount = -1;
  if (!PyArg_ParseTuple(args, "O|O&O&:GetLogicalLineList", &readline, LineArgument, &firstLine,
                        LineArgument, &lineCount))
    return nullptr;
  if (!PyCallable_Check(readline)) {
    PyErr_SetString(PyExc_TypeError, "readline arg must be a callable");
    return nullptr;
  }
  return ReadSource(self, readline, nullptr, nullptr, nullptr, firstLine, lineCount);
}

PyDoc_STRVAR(kGetLogicalLineListFromBufferDoc,
             "Read logical lines from an object with a C-contiguous buffer (bytes, bytearray, "
             "memoryview, mmap) that holds the whole source, as GetLogicalLineList does with the "
             "readline of an io.BytesIO over it, without calling Python code for reading.  The "
             "2nd & 3rd arguments are the line # of the first line and the number of lines to "
             "scan, as for GetLogicalLineList.  A buffer that is not bytes is copied once, "
             "before anything is read, and read from the copy.  The buffer stays locked while "
             "the call runs.");
PyObject* GetLogicalLineListFromBuffer(PyObject* self, PyObject* args) {
  Py_buffer view;
  int64_t firstLine = 0;
  int64_t lineCount = -1;
  // "y*" takes any C-contiguous buffer, and refuses a str with TypeError and any other buffer
  // with BufferError.
  if (!PyArg_ParseTuple(args, "y*|O&O&:GetLogicalLineListFromBuffer", &view, LineArgument,
                        &firstLine, LineArgument, &lineCount))
    return nullptr;
  const char* data = static_cast<const char*>(view.buf);
  PyObject* list =
      ReadSource(self, nullptr, data, data + view.len, view.obj, firstLine, lineCount);
  PyBuffer_Release(&view);
  return list;
}

}  // namespace

const PyMethodDef kGetLogicalLineListMethod = {"GetLogicalLineList", GetLogicalLineList,
                                               METH_VARARGS, kGetLogicalLineListDoc};
const PyMethodDef kGetLogicalLineListFromBufferMethod = {
    "GetLogicalLineListFromBuffer", GetLogicalLineListFromBuffer, METH_VARARGS,
    kGetLogicalLineListFromBufferDoc};
