// The one growth rule for every array the module keeps: token arrays, line starts, text
// buffers, the kept source text and annotation lists (which start at 2 entries, most lines
// never getting one).
#pragma once

#include <cstddef>
#include <cstdint>

// The capacity that makes room for `needed` items when `capacity` no longer does: at least
// double it, and never below `minimum`. Saturates at SIZE_MAX; the caller checks what fits.
constexpr size_t GrownCapacity(size_t capacity, size_t needed, size_t minimum) {
  size_t grown = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
  if (grown < minimum) grown = minimum;
  return grown < needed ? needed : grown;
}

// Makes room for `needed` items of `size` bytes in a malloc'd block, by GrownCapacity; a block
// that is still the owner's inline storage (`inlineItems`) moves to the heap with its contents.
// Returns 0, or -1 when the memory cannot be had, with nothing changed and no exception set.
int GrowItems(void** items, size_t* capacity, size_t needed, size_t size, size_t minimum,
              const void* inlineItems);

template <typename T>
int Grow(T** items, size_t* capacity, size_t needed, size_t minimum,
         const T* inlineItems = nullptr) {
  if (needed <= *capacity) return 0;
  void* block = *items;
  if (GrowItems(&block, capacity, needed, sizeof(T), minimum, inlineItems) != 0) return -1;
  *items = static_cast<T*>(block);
  return 0;
}
