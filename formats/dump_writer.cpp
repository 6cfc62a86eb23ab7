// Writing a dump's texts: repr's quotes and escapes for a token, JSON's for a token, a name or
// a line text, numbers as format() pads them. ASCII, nearly every token, is escaped here byte
// by byte; a text past ASCII goes through the str it decodes to.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "formats/dump_writer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/ascii.h"
#include "core/growth.h"
#include "core/py_ref.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";  // both repr and JSON write lowercase

// What repr writes for an ASCII byte other than the quote: the byte itself (0), a two-character
// escape (its second character), or \xNN ('x').
struct ReprEscapes {
  char fRows[128];
  constexpr ReprEscapes() : fRows() {
    for (int c = 0; c < 0x20; c++) fRows[c] = 'x';
    fRows[0x7F] = 'x';
    fRows[int{'\t'}] = 't';
    fRows[int{'\n'}] = 'n';
    fRows[int{'\r'}] = 'r';
    fRows[int{'\\'}] = '\\';
  }
};
constexpr ReprEscapes kReprEscapes;

// What JSON writes for an ASCII byte: the byte (0), a two-character escape, or \u00NN ('u').
struct JsonEscapes {
  char fRows[128];
  constexpr JsonEscapes() : fRows() {
    for (int c = 0; c < 0x20; c++) fRows[c] = 'u';
    fRows[0x7F] = 'u';
    fRows[int{'\b'}] = 'b';
    fRows[int{'\f'}] = 'f';
    fRows[int{'\t'}] = 't';
    fRows[int{'\n'}] = 'n';
    fRows[int{'\r'}] = 'r';
    fRows[int{'"'}] = '"';
    fRows[int{'\\'}] = '\\';
  }
};
constexpr JsonEscapes kJsonEscapes;

// Writes \uXXXX for a code unit below 0x10000.
void PutUnit(DumpWriter* out, Py_UCS4 unit) {
  const char escape[6] = {'\\', 'u', kHexDigits[unit >> 12 & 15], kHexDigits[unit >> 8 & 15],
                          kHexDigits[unit >> 4 & 15], kHexDigits[unit & 15]};
  out->Put(escape, sizeof(escape));
}

void PutJsonCharacter(DumpWriter* out, Py_UCS4 c) {
  if (c < 0x80) {
    const char escape = kJsonEscapes.fRows[c];
    if (escape == 0) {
      out->Put(static_cast<char>(c));
    } else if (escape == 'u') {
      PutUnit(out, c);
    } else {
      out->Put('\\');
      out->Put(escape);
    }
  } else if (c < 0x10000) {
    PutUnit(out, c);
  } else {  // a surrogate pair
    c -= 0x10000;
    PutUnit(out, 0xD800 | (c >> 10));
    PutUnit(out, 0xDC00 | (c & 0x3FF));
  }
}

}  // namespace

int DumpWriter::GrowBy(size_t more) {
  if (more > PY_SSIZE_T_MAX - fLength) {
    PyErr_NoMemory();
    return -1;
  }
  if (Grow(&fBytes, &fCapacity, fLength + more, 1 << 16) != 0) {
    PyErr_NoMemory();
    return -1;
  }
  return 0;
}

void DumpWriter::PutInt(int64_t value) {
  char digits[20];
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int count = 0;
  do {
    digits[sizeof(digits) - 1 - count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) Put('-');
  Put(digits + sizeof(digits) - count, static_cast<size_t>(count));
}

int DumpWriter::AppendPadded(int64_t value, int width, bool left) {
  if (Reserve(21 + static_cast<size_t>(width)) != 0) return -1;
  const size_t start = fLength;
  PutInt(value);
  const size_t length = fLength - start;
  if (length >= static_cast<size_t>(width)) return 0;
  const size_t pad = static_cast<size_t>(width) - length;
  if (left) {
    memset(fBytes + fLength, ' ', pad);
  } else {
    memmove(fBytes + start + pad, fBytes + start, length);
    memset(fBytes + start, ' ', pad);
  }
  fLength += pad;
  return 0;
}

int DumpWriter::AppendStr(PyObject* text) {
  Py_ssize_t length = 0;
  const char* bytes = PyUnicode_AsUTF8AndSize(text, &length);
  if (!bytes) return -1;
  return Append(bytes, static_cast<size_t>(length));
}

int DumpWriter::AppendRepr(const char* bytes, size_t length) {
  if (!IsAscii(bytes, length)) {
    PyRef text = PyRef::Steal(PyUnicode_DecodeUTF8(bytes, static_cast<Py_ssize_t>(length),
                                                   "replace"));
    if (!text) return -1;
    PyRef shown = PyRef::Steal(PyObject_Repr(text.Get()));
    return shown ? AppendStr(shown.Get()) : -1;
  }
  // repr quotes with ' unless the text holds ' and no ".
  const bool apostrophe = memchr(bytes, '\'', length) != nullptr;
  const char quote = apostrophe && !memchr(bytes, '"', length) ? '"' : '\'';
  if (length > (PY_SSIZE_T_MAX - 2) / 4 || Reserve(4 * length + 2) != 0) return -1;
  Put(quote);
  for (size_t i = 0; i < length; i++) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const char escape = c == static_cast<unsigned char>(quote) ? quote : kReprEscapes.fRows[c];
    if (escape == 0) {
      Put(static_cast<char>(c));
    } else if (escape == 'x') {
      const char hex[4] = {'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 15]};
      Put(hex, sizeof(hex));
    } else {
      Put('\\');
      Put(escape);
    }
  }
  Put(quote);
  return 0;
}

int DumpWriter::AppendJson(const char* bytes, size_t length) {
  if (!IsAscii(bytes, length)) {
    PyRef text = PyRef::Steal(PyUnicode_DecodeUTF8(bytes, static_cast<Py_ssize_t>(length),
                                                   "replace"));
    return text ? AppendJsonStr(text.Get()) : -1;
  }
  if (length > (PY_SSIZE_T_MAX - 2) / 6 || Reserve(6 * length + 2) != 0) return -1;
  Put('"');
  for (size_t i = 0; i < length; i++) PutJsonCharacter(this, static_cast<unsigned char>(bytes[i]));
  Put('"');
  return 0;
}

int DumpWriter::AppendJsonStr(PyObject* text) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  // At most 12 bytes per character: a surrogate pair.
  if (length > (PY_SSIZE_T_MAX - 2) / 12 || Reserve(12 * static_cast<size_t>(length) + 2) != 0)
    return -1;
  const int kind = PyUnicode_KIND(text);
  const void* data = PyUnicode_DATA(text);
  Put('"');
  for (Py_ssize_t i = 0; i < length; i++) PutJsonCharacter(this, PyUnicode_READ(kind, data, i));
  Put('"');
  return 0;
}

PyObject* DumpWriter::Text() const {
  return PyUnicode_DecodeUTF8(fBytes ? fBytes : "", static_cast<Py_ssize_t>(fLength), nullptr);
}
