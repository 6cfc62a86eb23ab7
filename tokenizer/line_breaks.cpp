// The search for line breaks in blocks of 32 bytes, for the machines that have AVX2, which most
// do: for a readline's lines, of some 40 bytes, it costs no more than a search for one byte.
#include "tokenizer/line_breaks.h"

#ifdef LOGICALLINE_WIDE_SEARCH
#include <immintrin.h>

namespace {

bool HasAvx2() {
  __builtin_cpu_init();  // the search may be chosen before the library's own constructors run
  return __builtin_cpu_supports("avx2");
}

// As LowByteBits, of an aligned 32-byte block.
__attribute__((target("avx2"))) inline uint32_t WideLowByteBits(const char* block) {
  const __m256i bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(block));
  const __m256i low =
      _mm256_cmpeq_epi8(_mm256_subs_epu8(bytes, _mm256_set1_epi8('\r')), _mm256_setzero_si256());
  return static_cast<uint32_t>(_mm256_movemask_epi8(low));
}

}  // namespace

const bool kWideSearch = HasAvx2();

// As FindBreakOrNul, over blocks that AVX2 reads whole.
__attribute__((target("avx2"))) const char* FindBreakOrNulWide(const char* p, const char* end) {
  return FindBreakOrNulIn<WideLowByteBits>(p, end);
}

#endif
