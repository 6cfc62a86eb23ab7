// Which names a line holds in fNames, by its line type: a class definition its base class
// names, a function definition its argument names (and argument type equivalences), every other
// line attributes, which on an import are the references it imports. Every operation and view
// of the names asks this one table.
#pragma once

#include <cstdint>

#include "core/line_type.h"

enum HeldNames : uint8_t {
  kBaseClassNames = 1,
  kArgNames = 2,
  kAttributes = 4,
  kImportRefs = 8,  // with kAttributes
};

struct HeldNamesTable {
  uint8_t fByType[kLineTypeCount];
  constexpr HeldNamesTable() : fByType() {
    for (uint8_t& held : fByType) held = kAttributes;
    fByType[kClassDef] = kBaseClassNames;
    fByType[kFunctionDef] = kArgNames;
    fByType[kImport] = kAttributes | kImportRefs;
    fByType[kFromImport] = kAttributes | kImportRefs;
  }
};
inline constexpr HeldNamesTable kHeldNames;

// True when a line of type `type` holds the names `held` stands for.
inline bool Holds(unsigned type, HeldNames held) {
  return type < kLineTypeCount && (kHeldNames.fByType[type] & held) != 0;
}

// A use of the names: what it needs the line to hold, and the message that refuses a line that
// holds others.
struct NamesUse {
  HeldNames fNeeds;
  const char* fRefusal;
};

inline constexpr NamesUse kAppendAttribUse = {
    kAttributes, "Cannot append attrib name type to a class or function def line"};
inline constexpr NamesUse kAppendArgNameUse = {
    kArgNames, "Cannot append arg name to a non-function def line"};
inline constexpr NamesUse kAppendBaseClassNameUse = {
    kBaseClassNames, "Cannot append base class name to a non-class def line"};
inline constexpr NamesUse kAppendArgTypeEquivUse = {
    kArgNames, "Cannot append arg name type equiv to a non-function def line"};
inline constexpr NamesUse kGetArgNameUse = {
    kArgNames, "Tried to get argument name from a non-function def line"};
