// GapText storage and its moves.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/gap_text.h"

#include <cstdint>
#include <cstring>

#include "core/growth.h"

namespace {

// The gap a new text gets, and the least a growth leaves: room for a run of typing.
constexpr size_t kLeastGap = 256;

}  // namespace

int InitGapText(GapText* text, const char* data, size_t n) {
  if (n > SIZE_MAX - kLeastGap) {
    PyErr_NoMemory();
    return -1;
  }
  char* block = static_cast<char*>(PyMem_RawMalloc(n + kLeastGap + 1));
  if (!block) {
    PyErr_NoMemory();
    return -1;
  }
  if (n) memcpy(block, data, n);
  block[n + kLeastGap] = '\0';
  *text = GapText{.fData = block, .fCapacity = n + kLeastGap, .fGapStart = n,
                  .fGapEnd = n + kLeastGap};
  return 0;
}

void ReleaseGapText(GapText* text) {
  PyMem_RawFree(text->fData);
  *text = GapText{.fData = nullptr, .fCapacity = 0, .fGapStart = 0, .fGapEnd = 0};
}

// Growing moves the text after the gap to the block's new end: the text stays the same.
int ReserveGap(GapText* text, size_t size) {
  const size_t gap = text->fGapEnd - text->fGapStart;
  if (gap >= size) return 0;
  const size_t length = TextLength(*text);
  // Bounding `size` here keeps length + size + kLeastGap + 1 far from SIZE_MAX, so neither the
  // needed size nor the block size with its NUL can wrap.
  if (size > SIZE_MAX / 2 - length - kLeastGap - 1) {
    PyErr_NoMemory();
    return -1;
  }
  // For example, capacity 300 holding 290 bytes (gap 10), asked for 50: needed 340, minimum 546,
  // doubled 600, so the capacity becomes 600.
  const size_t capacity = GrownCapacity(text->fCapacity, length + size, length + kLeastGap);
  char* block = static_cast<char*>(PyMem_RawRealloc(text->fData, capacity + 1));
  if (!block) {
    PyErr_NoMemory();
    return -1;
  }
  block[capacity] = '\0';
  const size_t after = text->fCapacity - text->fGapEnd;
  // The realloc keeps the old layout at the block's front; the `after` bytes move to the new end,
  // and the gap widens in place. Example: 10 bytes at [290, 300) move to [590, 600).
  memmove(block + capacity - after, block + text->fGapEnd, after);
  text->fData = block;
  text->fGapEnd = capacity - after;
  text->fCapacity = capacity;
  return 0;
}

void MoveGap(GapText* text, size_t at) {
  char* data = text->fData;
  if (at < text->fGapStart) {
    const size_t moved = text->fGapStart - at;
    // The bytes just before the gap slide to just before its end. The two ranges overlap when the
    // gap is narrower than `moved`, hence memmove.
    memmove(data + text->fGapEnd - moved, data + at, moved);
    text->fGapStart = at;
    text->fGapEnd -= moved;
  } else if (at > text->fGapStart) {
    const size_t moved = at - text->fGapStart;
    memmove(data + text->fGapStart, data + text->fGapEnd, moved);
    text->fGapStart = at;
    text->fGapEnd += moved;
  }
}

void ReplaceBytes(GapText* text, size_t start, size_t end, const char* bytes, size_t n) {
  MoveGap(text, start);
  // Requires start <= end <= TextLength. After MoveGap, the bytes [start, end) sit right at
  // fGapEnd, so moving fGapEnd past them drops them.
  text->fGapEnd += end - start;  // the removed bytes join the gap
  if (n) memcpy(text->fData + text->fGapStart, bytes, n);
  text->fGapStart += n;
}

void CopyBytes(const GapText& text, size_t start, size_t end, char* out) {
  const size_t split = text.fGapStart;
  if (start < split) {
    // The part before the gap is copied as it lies; the rest is read shifted by the gap's width.
    // Example: gap [5, 105), bytes 3 to 8 come from 3, 4, then 105 to 107.
    const size_t before = (end < split ? end : split) - start;
    memcpy(out, text.fData + start, before);
    out += before;
    start += before;
  }
  if (start < end) memcpy(out, text.fData + start + (text.fGapEnd - split), end - start);
}

std::string_view ContiguousBytes(GapText* text, size_t start, size_t end) {
  if (start < text->fGapStart && text->fGapStart < end)
    MoveGap(text, text->fGapStart - start < end - text->fGapStart ? start : end);
  const size_t shift = start < text->fGapStart ? 0 : text->fGapEnd - text->fGapStart;
  return {text->fData + start + shift, end - start};
}
