// Code units and character classes of UTF-8 text. Malformed bytes are classified, never
// rejected: they are no part of a name.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "tokenizer/code_units.h"

#include <iterator>

namespace {

constexpr bool IsContinuation(unsigned b) { return (b & 0xC0) == 0x80; }

// One block of the name table: a bit per code point of the block, lowest first.
struct NameBlock {
  uint64_t fStarts[4];     // may begin a name
  uint64_t fContinues[4];  // may go on with one
};

// kNameBlockBits, kNameBlockOf and kNameBlocks, written at build time by the interpreter that
// the module is built for: from its own str.isidentifier, over every code point.
#include "tokenizer/name_table.inc"

// Which characters make a name changes with each version's Unicode data. Only a table from the
// version whose headers we compile against reads names as the interpreter that loads us.
static_assert(LOGICALLINE_NAME_TABLE_VERSION == (PY_VERSION_HEX >> 16),
              "the name table was written by another version of Python than the one built for");
static_assert(std::size(kNameBlockOf) << kNameBlockBits == 0x110000);
static_assert(sizeof(NameBlock::fStarts) * 8 == 1u << kNameBlockBits);

// The block that holds code point c (at most U+10FFFF), and c's place in it.
const NameBlock& BlockOf(uint32_t c) { return kNameBlocks[kNameBlockOf[c >> kNameBlockBits]]; }
constexpr uint32_t kPlaceInBlock = (1u << kNameBlockBits) - 1;

bool HasBit(const uint64_t* bits, uint32_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }

// The value that the UTF-8 sequence at p spells, and its length in bytes; length 0 when the first
// byte begins no sequence or a byte that should continue it is missing. The value is not checked
// to be in range or in its shortest form.
struct Sequence {
  uint32_t fValue;
  int fLength;
};

Sequence ReadSequence(const char* p, const char* end) {
  if (p >= end) return {0, 0};
  const unsigned b0 = Byte(p);
  if (b0 < 0x80) return {b0, 1};
  const int length = b0 < 0xC0 ? 0 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : b0 < 0xF8 ? 4 : 0;
  if (length == 0 || end - p < length) return {0, 0};
  uint32_t value = b0 & (0x7Fu >> length);  // the lead byte's payload
  for (int i = 1; i < length; i++) {
    if (!IsContinuation(Byte(p + i))) return {0, 0};
    value = (value << 6) | (Byte(p + i) & 0x3F);
  }
  return {value, length};
}

// The smallest value that needs a sequence of each length: a smaller one is overlong.
constexpr uint32_t kShortestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
constexpr uint32_t kNoCodePoint = 0xFFFFFFFF;

// Returns the code point of the first character of [p, end), or kNoCodePoint when its bytes
// are not well-formed UTF-8: truncated, overlong, a surrogate or beyond U+10FFFF.
uint32_t FirstCodePoint(const char* p, const char* end) {
  const Sequence s = ReadSequence(p, end);
  if (s.fLength == 0 || s.fValue < kShortestOfLength[s.fLength] || s.fValue > 0x10FFFF ||
      (s.fValue >= 0xD800 && s.fValue <= 0xDFFF))
    return kNoCodePoint;
  return s.fValue;
}

}  // namespace

uint16_t FirstCodeUnit(const char* p, const char* end) {
  // Four-byte forms lose the lead byte's payload and the top bits of the second byte.
  return static_cast<uint16_t>(ReadSequence(p, end).fValue);
}

int CharLength(unsigned char first) {
  if (first < 0x80) return 1;
  if (first < 0xE0) return 2;  // continuation bytes included
  if (first < 0xF0) return 3;
  if (first < 0xF8) return 4;
  return 3;
}

int StepOverChar(const char* p, const char* end) {
  const int length = CharLength(static_cast<unsigned char>(*p));
  int step = 1;
  while (step < length && p + step < end && IsContinuation(Byte(p + step))) step++;
  return step;
}

// Beyond ASCII a name holds exactly what Python accepts in an identifier, in every script and
// beyond the first 65,536 code points; malformed UTF-8 is no part of one.
bool IsIdentifierStart(const char* p, const char* end) {
  const unsigned b = Byte(p);
  if (b == '_') return true;
  if (b < 0x80) return HasClass(b, kAsciiLetter);
  const uint32_t c = FirstCodePoint(p, end);
  return c != kNoCodePoint && HasBit(BlockOf(c).fStarts, c & kPlaceInBlock);
}

bool IsIdentifierChar(const char* p, const char* end) {
  const unsigned b = Byte(p);
  if (b < 0x80) return HasClass(b, kNameChar);
  const uint32_t c = FirstCodePoint(p, end);
  return c != kNoCodePoint && HasBit(BlockOf(c).fContinues, c & kPlaceInBlock);
}
