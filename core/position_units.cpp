// Column conversion: the ASCII prefix of a line by its length alone, the rest a character at a
// time.
#include "core/position_units.h"

#include "core/ascii.h"

namespace {

// The well-formed UTF-8 sequences that do not start with an ASCII byte: the bytes that lead
// them, the range of the byte after the lead, and their length. Every later byte is a
// continuation byte, 0x80 to 0xBF. A lead that is in no row starts no sequence.
struct SequenceRow {
  unsigned char fLeadLow;
  unsigned char fLeadHigh;
  unsigned char fSecondLow;
  unsigned char fSecondHigh;
  unsigned char fLength;
};
constexpr SequenceRow kSequences[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2},  // U+0080 to U+07FF
    {0xE0, 0xE0, 0xA0, 0xBF, 3},  // U+0800 to U+0FFF: no overlong form
    {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3},  // up to U+D7FF: no surrogate
    {0xEE, 0xEF, 0x80, 0xBF, 3},
    {0xF0, 0xF0, 0x90, 0xBF, 4},  // U+10000 to U+3FFFF: no overlong form
    {0xF1, 0xF3, 0x80, 0xBF, 4},
    {0xF4, 0xF4, 0x80, 0x8F, 4},  // up to U+10FFFF
};

struct Char {
  size_t fBytes;  // >= 1
  bool fAstral;   // a well-formed character beyond U+FFFF: two UTF-16 units
};

// The character at p, p < end: a well-formed sequence, or else the longest start of one that
// is there (at least the byte at p), which decodes as one U+FFFD.
Char CharAt(const char* p, const char* end) {
  const auto lead = static_cast<unsigned char>(*p);
  if (lead < 0x80) return {1, false};
  for (const SequenceRow& row : kSequences) {
    if (lead < row.fLeadLow || lead > row.fLeadHigh) continue;
    size_t n = 1;
    for (; n < row.fLength && p + n < end; n++) {
      const auto next = static_cast<unsigned char>(p[n]);
      const bool fits = n == 1 ? next >= row.fSecondLow && next <= row.fSecondHigh
                               : next >= 0x80 && next <= 0xBF;
      if (!fits) break;
    }
    return {n, n == row.fLength && row.fLength == 4};
  }
  return {1, false};
}

int64_t UnitsOf(const Char& c, PositionUnit unit) {
  switch (unit) {
    case PositionUnit::kUtf8:
      return static_cast<int64_t>(c.fBytes);
    case PositionUnit::kUtf16:
      return c.fAstral ? 2 : 1;
    case PositionUnit::kUtf32:
      break;
  }
  return 1;
}

// The protocol's names of the units.
constexpr struct {
  std::string_view fName;
  PositionUnit fUnit;
} kUnitNames[] = {
    {"utf-8", PositionUnit::kUtf8},
    {"utf-16", PositionUnit::kUtf16},
    {"utf-32", PositionUnit::kUtf32},
};

}  // namespace

bool PositionUnitNamed(std::string_view name, PositionUnit* unit) {
  for (const auto& row : kUnitNames) {
    if (row.fName == name) {
      *unit = row.fUnit;
      return true;
    }
  }
  return false;
}

bool ByteColumn(std::string_view line, int64_t column, PositionUnit unit, size_t* byte) {
  const size_t size = line.size();
  const size_t prefix = static_cast<uint64_t>(column) < size ? static_cast<size_t>(column) : size;
  if (IsAscii(line.data(), prefix)) {  // every column up to here is a byte
    *byte = prefix;
    return true;
  }
  const char* end = line.data() + size;
  size_t at = 0;
  int64_t units = 0;
  while (at < size && units < column) {
    const Char c = CharAt(line.data() + at, end);
    units += UnitsOf(c, unit);
    at += c.fBytes;
  }
  *byte = at;
  return units <= column;  // past it: the column fell inside the last character
}

int64_t UnitColumn(std::string_view line, size_t byte, PositionUnit unit) {
  if (unit == PositionUnit::kUtf8 || IsAscii(line.data(), byte))
    return static_cast<int64_t>(byte);
  const char* end = line.data() + line.size();
  size_t at = 0;
  int64_t units = 0;
  while (at < byte) {
    const Char c = CharAt(line.data() + at, end);
    units += UnitsOf(c, unit);
    at += c.fBytes;
  }
  return units;
}

ColumnWalk StartColumnWalk(std::string_view line, PositionUnit unit) {
  return ColumnWalk{.fLine = line, .fUnit = unit,
                    .fBytes = unit == PositionUnit::kUtf8 || IsAscii(line.data(), line.size()),
                    .fByte = 0, .fUnits = 0};
}

int64_t WalkTo(ColumnWalk* walk, size_t byte) {
  const size_t size = walk->fLine.size();
  if (byte > size) byte = size;
  if (walk->fBytes) return static_cast<int64_t>(byte);
  if (byte < walk->fByte) *walk = StartColumnWalk(walk->fLine, walk->fUnit);
  const char* end = walk->fLine.data() + size;
  while (walk->fByte < byte) {
    const Char c = CharAt(walk->fLine.data() + walk->fByte, end);
    walk->fUnits += UnitsOf(c, walk->fUnit);
    walk->fByte += c.fBytes;
  }
  return walk->fUnits;
}
