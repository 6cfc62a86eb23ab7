// Formatted strings (f-strings, and t-strings where the reading knows them) as read since their
// fields nest: one token from the prefix to the closing quote, whose fields hold any expression,
// strings of the string's own quote, comments and line breaks included. The strings open inside
// one another, from the token's outermost, are a bounded stack that runs on from one physical
// line to the next, as an open string does in the ScanState.
#pragma once

#include <cstdint>

#include "core/token_ids.h"
#include "tokenizer/code_units.h"
#include "tokenizer/line_scanner.h"
#include "tokenizer/string_prefixes.h"

// The interpreter reads no more formatted strings than this inside one another; a deeper one
// ends the token as an error token.
constexpr int kFormattedDepthLimit = 149;

// One formatted string of those open inside one another.
struct FormattedLevel {
  char fQuote;
  uint8_t fTriple;
  uint8_t fRaw;
  uint8_t fInField;      // 1 in a field's expression; 0 in a literal part or a format spec
  uint8_t fInSpec;       // 1 from a field's ":" until that field, or one nested in it, closes
  uint8_t fNamedEscape;  // 1 after "\N{" in a literal part: the next "}" ends the name
  int fBrackets;         // brackets open in the fields, the fields' own braces included
  int fFieldDepth;       // fBrackets outside the innermost open field's brace; -1 outside fields
};

// Where the scan reports each token that it steps over in a field, from its first byte to one
// past its last: the string is one token of the line, and the tokens of its fields reach whoever
// reads the line only this way.
struct FieldTokenSink {
  void (*fNote)(void* reader, const char* p, const char* q);
  void* fReader;
};

struct FormattedStrings {
  StringRules fRules;
  int fDepth;           // strings open inside one another; 0 when none is
  char fPlainQuote;     // a plain string open in the innermost field, or 0
  uint8_t fPlainTriple;
  FieldTokenSink fSink;  // set before each physical line is scanned
  FormattedLevel fLevels[kFormattedDepthLimit];
};

// Empties the stack for a logical line read under the rules.
void ResetFormattedStrings(FormattedStrings* strings, StringRules rules);

// True when the string that the state leaves running on has a field open at the end of the
// physical line scanned last: the next line begins inside the field's expression.
bool RunsOnInField(const FormattedStrings* strings, const ScanState* state);

// Scans the next token as ScanNextToken does when it is a formatted string, or one that runs
// on from the line before, and returns where the cursor goes on; returns nullptr, with nothing
// changed, for every other token, which ScanNextToken scans as the classic reading does.
const char* ScanFormattedToken(ScanState* state, ScanCursor cursor, FormattedStrings* strings);
