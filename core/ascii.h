// Whether a text is all ASCII: most source is, and an ASCII text becomes a str by a copy and
// is written as it stands, with no decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The `Word` at p, unaligned; the order of its bytes does not matter to the callers.
template <typename Word>
inline Word LoadWord(const char* p) {
  Word word;
  memcpy(&word, p, sizeof(word));
  return word;
}

// Whether the n bytes at p are all ASCII. No byte past them is read. A text of four bytes or
// more is read in words, the last of which may overlap the one before.
inline bool IsAscii(const char* p, size_t n) {
  uint64_t seen = 0;  // the bits of every byte, in no particular order
  if (n >= 8) {
    for (size_t i = 0; i < n - 8; i += 8) seen |= LoadWord<uint64_t>(p + i);
    seen |= LoadWord<uint64_t>(p + n - 8);
  } else if (n >= 4) {
    seen = LoadWord<uint32_t>(p) | LoadWord<uint32_t>(p + n - 4);
  } else {
    for (size_t i = 0; i < n; i++) seen |= static_cast<unsigned char>(p[i]);
  }
  return (seen & 0x8080808080808080ull) == 0;
}
