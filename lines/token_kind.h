// Token kinds: what an editor shows a token as (a keyword, a name, the name a definition
// defines, a number, a string, a comment, an operator, or something else), decided from its
// text and, for the defined name, its place in the line.
#pragma once

#include <cstdint>

#include "lines/logical_line.h"

enum TokenKind : uint8_t {
  kTokenKeyword = 0,      // a keyword of the language (not a soft keyword)
  kTokenName = 1,         // any other name
  kTokenDefinedName = 2,  // the token at fNameIndex
  kTokenNumber = 3,
  kTokenString = 4,       // strings, f-strings and t-strings, or the placeholder of one
  kTokenComment = 5,
  kTokenOperator = 6,     // operators and delimiters
  kTokenOther = 7,        // error tokens, a line continuation, anything else
};

constexpr int kTokenKindCount = 8;

// The module attribute that publishes each kind, by value.
inline constexpr const char* kTokenKindNames[] = {
    "kTokenKeyword", "kTokenName",     "kTokenDefinedName", "kTokenNumber",
    "kTokenString",  "kTokenComment",  "kTokenOperator",    "kTokenOther",
};
static_assert(sizeof(kTokenKindNames) / sizeof(kTokenKindNames[0]) == kTokenKindCount,
              "a name for each kind");

// Returns the kind of token `index`, 0 <= index < fTokenCount, of a line whose defined name is
// token `nameIndex`, as DefinedNameIndex gives it (-1 for none): for a walk over the tokens,
// which finds the name once.
TokenKind TokenKindOf(const LogicalLine* line, int index, int nameIndex);

// The same, finding the defined name on the way: for one token.
TokenKind TokenKindOf(const LogicalLine* line, int index);

// Returns the token of the line's defined name, or -1: DefinedNameIndex over its tokens.
int NameIndexOf(const LogicalLine* line);
