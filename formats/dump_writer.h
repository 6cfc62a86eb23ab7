// The output of a dump as it is made: UTF-8 in one growing block, with the two ways a dump
// writes a text, as repr shows a str and as JSON encodes one (ASCII only).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct DumpWriter {
  char* fBytes = nullptr;  // malloc'd
  size_t fLength = 0;
  size_t fCapacity = 0;

  DumpWriter() = default;
  DumpWriter(const DumpWriter&) = delete;
  DumpWriter& operator=(const DumpWriter&) = delete;
  ~DumpWriter() { free(fBytes); }

  // Makes room for `more` bytes; returns 0, or -1 with MemoryError set.
  int Reserve(size_t more) { return fLength + more <= fCapacity ? 0 : GrowBy(more); }
  int GrowBy(size_t more);

  // Appends, where room was reserved.
  void Put(char c) { fBytes[fLength++] = c; }
  void Put(const char* bytes, size_t length) {
    memcpy(fBytes + fLength, bytes, length);
    fLength += length;
  }
  void Put(std::string_view text) { Put(text.data(), text.size()); }
  void PutInt(int64_t value);

  // Each returns 0, or -1 with an exception set.
  int Append(const char* bytes, size_t length) {
    if (Reserve(length) != 0) return -1;
    Put(bytes, length);
    return 0;
  }
  int Append(std::string_view text) { return Append(text.data(), text.size()); }
  int AppendInt(int64_t value) {
    if (Reserve(20) != 0) return -1;
    PutInt(value);
    return 0;
  }
  // The int right-aligned in `width` columns, or left-aligned in them, as format() pads it.
  int AppendPadded(int64_t value, int width, bool left);
  // The UTF-8 of a str.
  int AppendStr(PyObject* text);
  // The UTF-8 bytes of a token as repr shows the str they decode to (bad bytes as U+FFFD).
  int AppendRepr(const char* bytes, size_t length);
  // The same as JSON, in double quotes, every byte past ASCII escaped as \uXXXX.
  int AppendJson(const char* bytes, size_t length);
  // A str as JSON.
  int AppendJsonStr(PyObject* text);

  // Returns a new str of what was written, or nullptr with an exception set.
  PyObject* Text() const;
};
