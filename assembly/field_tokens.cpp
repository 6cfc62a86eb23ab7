// Field tokens: the words in a formatted string's fields, as the start rule weighs them.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "assembly/field_tokens.h"

void StartFieldTokens(FieldTokens* fields) {
  fields->fString = -1;
  fields->fWords = 0;
  fields->fLastWord = nullptr;
  BeginFieldLine(fields, false);
}

void BeginFieldLine(FieldTokens* fields, bool inField) {
  fields->fLineBeganInField = inField;
  fields->fNoted = 0;
  fields->fFirst = TokenText();
  fields->fNext = TokenText();
  fields->fWordsBefore = 0;
  fields->fPreviousWord = nullptr;
  fields->fElseAfter = false;
}

void NoteFieldToken(FieldTokens* fields, int string, const char* p, const char* q) {
  if (string != fields->fString) {  // another string: the words of the last one's fields are past
    fields->fString = string;
    fields->fWords = 0;
    fields->fLastWord = nullptr;
  }
  const TokenText text(p, q - p);
  const WordRow* word = FindWord(text);
  if (fields->fLineBeganInField) {
    if (fields->fNoted == 0) {
      fields->fFirst = text;
      fields->fWordsBefore = fields->fWords;
      fields->fPreviousWord = fields->fLastWord;
    } else {
      if (fields->fNoted == 1) fields->fNext = text;
      if (word && word->fStart == LineStart::kElse) fields->fElseAfter = true;
    }
    if (fields->fNoted < 2) fields->fNoted++;
  }
  if (word) fields->fWords |= StartBit(word->fStart);
  if (!text.Is("\\")) fields->fLastWord = word;  // a backslash only continues the line
}
