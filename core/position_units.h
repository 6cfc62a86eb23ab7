// Columns in the three units that editors count positions in: UTF-8 bytes, UTF-16 code units
// and UTF-32 code units (characters), over the bytes of one physical line. A line that is all
// ASCII, as most are, needs no decoding: its columns are the same in every unit. Bytes that are
// not UTF-8 count as Python's "replace" decodes them: each maximal part of a sequence that
// cannot be completed is one character, U+FFFD, and in UTF-8 still its own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class PositionUnit : uint8_t { kUtf8, kUtf16, kUtf32 };

// Returns the unit that `name` ("utf-8", "utf-16" or "utf-32") stands for in *unit, or false
// for any other name.
bool PositionUnitNamed(std::string_view name, PositionUnit* unit);

// Stores in *byte where column `column` (>= 0) of `line` lies in bytes; a column past the line's
// end stands for the end. Returns false when the column falls inside a character.
bool ByteColumn(std::string_view line, int64_t column, PositionUnit unit, size_t* byte);

// The column of byte `byte` (<= line.size()) of `line` in `unit`: the units of the characters
// that start before it.
int64_t UnitColumn(std::string_view line, size_t byte, PositionUnit unit);

// A walk along one line, for the columns of places met in order, as a line's tokens are: each
// goes on from the last, so that the walk decodes the line once.
struct ColumnWalk {
  std::string_view fLine;
  PositionUnit fUnit;
  bool fBytes;      // the line is ASCII, or the unit is UTF-8: columns are bytes
  size_t fByte;     // where the walk stands, at the start of a character
  int64_t fUnits;   // the column there
};

ColumnWalk StartColumnWalk(std::string_view line, PositionUnit unit);

// The column of byte `byte`, clamped to the line's length, in the walk's unit. A place before
// the last one met starts the walk over.
int64_t WalkTo(ColumnWalk* walk, size_t byte);
