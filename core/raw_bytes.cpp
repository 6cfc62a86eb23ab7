// RawBytes storage.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/raw_bytes.h"

#include <cstdint>
#include <cstring>

#include "core/growth.h"

namespace {

// The text of a whole source file, collected a line at a time: most fit in the first block, so
// that most reads allocate it once and trim it once (TakeRawBytes) rather than move it on every
// doubling. What a block holds beyond its text is never touched, and is gone once trimmed.
constexpr size_t kFirstCapacity = 64 * 1024;

}  // namespace

int GrowAndAppendRawBytes(RawBytes* bytes, const char* data, size_t n) {
  if (n > SIZE_MAX / 2 - bytes->fLength) return -1;
  const size_t needed = bytes->fLength + n;
  if (needed > bytes->fCapacity) {
    const size_t capacity = GrownCapacity(bytes->fCapacity, needed, kFirstCapacity);
    char* grown = static_cast<char*>(PyMem_RawRealloc(bytes->fData, capacity));
    if (!grown) return -1;
    bytes->fData = grown;
    bytes->fCapacity = capacity;
  }
  memcpy(bytes->fData + bytes->fLength, data, n);
  bytes->fLength = needed;
  return 0;
}

char* TakeRawBytes(RawBytes* bytes) {
  char* block = static_cast<char*>(
      PyMem_RawRealloc(bytes->fData, bytes->fLength ? bytes->fLength : 1));
  if (!block) return nullptr;
  InitRawBytes(bytes);
  return block;
}

void ReleaseRawBytes(RawBytes* bytes) {
  PyMem_RawFree(bytes->fData);
  InitRawBytes(bytes);
}
