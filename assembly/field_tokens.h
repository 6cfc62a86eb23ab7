// What the start rule asks of the tokens inside the fields of formatted strings. Such a string
// is one token of the logical line, so the tokens of its fields are in no token list: the scan
// reports each as it steps over it, and this record keeps what the rule needs of them when a
// physical line begins inside a field.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

#include "tokenizer/token_text.h"
#include "tokenizer/word_table.h"

struct FieldTokens {
  int fString;     // offset of the string whose field tokens are noted; -1 before any
  uint8_t fWords;  // StartBit of each word in that string's fields so far
  const WordRow* fLastWord;  // the row of the last token noted there; null when it is no word
  // Of the physical line scanned last, when it began inside a field of a string running on:
  bool fLineBeganInField;
  int fNoted;            // its field tokens noted so far, counted up to 2
  TokenText fFirst;      // its first field token, and the next; borrowed from the line's text
  TokenText fNext;
  uint8_t fWordsBefore;  // fWords before fFirst
  const WordRow* fPreviousWord;  // fLastWord before fFirst
  bool fElseAfter;       // an "else" follows fFirst in the fields
};

constexpr uint8_t StartBit(LineStart start) {
  return static_cast<uint8_t>(1u << static_cast<unsigned>(start));
}

// Empties the record for a logical line.
void StartFieldTokens(FieldTokens* fields);

// Notes, before a physical line is scanned, whether it begins inside a field.
void BeginFieldLine(FieldTokens* fields, bool inField);

// Notes the token of a field from p to q, in the string that starts at offset `string`.
void NoteFieldToken(FieldTokens* fields, int string, const char* p, const char* q);
