// Finding line breaks, as the interpreter reads them (AfterLineBreak, in code_units.h): in the
// texts that the reader cuts into physical lines, and that the update's proof of an edit and
// its line counts cut the same way, a block of bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tokenizer/code_units.h"

// The address sanitizer checks every load against the bytes of its object, and a block may
// reach past them; under it the search goes a byte at a time.
#if defined(__SANITIZE_ADDRESS__)
#define LOGICALLINE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOGICALLINE_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SSE2__) && defined(__GNUC__) && !defined(LOGICALLINE_ADDRESS_SANITIZER)
#define LOGICALLINE_BLOCK_SEARCH 1
#include <emmintrin.h>
#if defined(__x86_64__) && !defined(__AVX2__)
// Most machines that run SSE2 code have AVX2, whose blocks are twice as wide: the search takes
// them there, in a function compiled for them (line_breaks.cpp), chosen once at load.
#define LOGICALLINE_WIDE_SEARCH 1
extern const bool kWideSearch;
const char* FindBreakOrNulWide(const char* p, const char* end);
#endif
#endif

// Of the bytes up to CR, those that the search for line breaks stops at: NUL, LF and CR.
inline bool IsBreakOrNul(unsigned char b) { return b == '\n' || b == '\r' || b == '\0'; }

#ifdef LOGICALLINE_BLOCK_SEARCH

// A bit for each byte of the aligned 16-byte block that is CR or below, the first byte's the
// lowest: the line breaks and NUL, and the few other control characters (a tab, a form feed),
// which the search then passes over one by one.
inline uint32_t LowByteBits(const char* block) {
  const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i low =
      _mm_cmpeq_epi8(_mm_subs_epu8(bytes, _mm_set1_epi8('\r')), _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_movemask_epi8(low));
}

// The same of the aligned 32-byte block, two 16-byte blocks.
inline uint32_t LowByteBits32(const char* block) {
  return LowByteBits(block) | LowByteBits(block + 16) << 16;
}

// Returns the first LF, CR or NUL byte in [p, end), or end, over the aligned 32-byte blocks
// whose low bytes `Bits` marks. The text must go on with a NUL byte at or after end, where the
// search stops at the latest: every text read is a bytes object or a copy that ends with one.
// Reads whole aligned blocks up to the one that holds the byte it stops at: a block that holds
// a byte of the text lies on that byte's page, so a read of it cannot fault; the bits of the
// bytes before p are shifted out unread.
template <uint32_t (*Bits)(const char*)>
[[gnu::always_inline]] inline const char* FindBreakOrNulIn(const char* p, const char* end) {
  constexpr uintptr_t kBlock = 32;
  const auto address = reinterpret_cast<uintptr_t>(p);
  const char* block = p - address % kBlock;
  uint32_t bits = Bits(block) >> (address % kBlock);  // bit 0 stands for p
  const char* base = p;
  for (;;) {
    for (; bits; bits &= bits - 1) {
      const char* at = base + __builtin_ctz(bits);
      if (IsBreakOrNul(static_cast<unsigned char>(*at))) return at < end ? at : end;
    }
    block += kBlock;
    base = block;
    bits = Bits(block);
  }
}

// Returns the first LF, CR or NUL byte in [p, end), or end, as FindBreakOrNulIn does.
inline const char* FindBreakOrNul(const char* p, const char* end) {
#ifdef LOGICALLINE_WIDE_SEARCH
  if (kWideSearch) return FindBreakOrNulWide(p, end);
#endif
  return FindBreakOrNulIn<LowByteBits32>(p, end);
}

#else

// Returns the first LF, CR or NUL byte in [p, end), or end. The text must go on with a NUL byte
// at or after end, where the search stops at the latest.
inline const char* FindBreakOrNul(const char* p, const char* end) {
  while (!IsBreakOrNul(static_cast<unsigned char>(*p))) p++;
  return p < end ? p : end;
}

#endif

// PhysicalLineEnd, in a text followed by a NUL byte at or after end, as FindBreakOrNul needs:
// the end of the physical line that starts at p in [p, end). A NUL byte breaks no line.
inline const char* LineEnd(const char* p, const char* end) {
  for (;;) {
    const char* at = FindBreakOrNul(p, end);
    if (at == end) return end;
    if (*at != '\0') return AfterLineBreak(at, end);
    p = at + 1;
  }
}

// True when a physical line of `text` ends just before text[at], 0 < at <= text.size(): after
// a LF, or after a CR that no LF follows.
inline bool EndsLine(std::string_view text, size_t at) {
  const char before = text[at - 1];
  return before == '\n' || (before == '\r' && (at == text.size() || text[at] != '\n'));
}
