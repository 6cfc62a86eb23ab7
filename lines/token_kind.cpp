// Token kinds, derived again from a token's text as its id is, and never stored.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lines/token_kind.h"

#include "core/line_type.h"
#include "core/token_ids.h"
#include "lines/classifier.h"
#include "tokenizer/operator_table.h"
#include "tokenizer/token_queries.h"
#include "tokenizer/token_text.h"
#include "tokenizer/word_table.h"

// The defined name is checked first, so that token is kTokenDefinedName even if its text is a
// keyword. Error-prefixed text is kTokenOther before any id is looked up, and ids not listed here
// are operators only when the operator table has a text for them.
TokenKind TokenKindOf(const LogicalLine* line, int index, int nameIndex) {
  if (index == nameIndex) return kTokenDefinedName;
  const TokenText text(line->fTokenArray[index]);
  if (text.HasErrorPrefix()) return kTokenOther;
  const int id = LineTokenIdForStart(text.fBytes, text.fBytes + text.fLength);
  switch (id) {
    case NAME_TOKEN:
      return IsHardKeyword(text) ? kTokenKeyword : kTokenName;
    case NUMBER_TOKEN:
      return kTokenNumber;
    case STRING_TOKEN:
      return kTokenString;
    case COMMENT_TOKEN:
      return kTokenComment;
    case BACKSLASH_TOKEN:  // a row of the operator table, for the scanner's sake
    case ERROR_TOKEN:
      return kTokenOther;
    default:
      return OperatorText(&kOperatorTable, id) ? kTokenOperator : kTokenOther;
  }
}

// Each call searches for the defined name again, so a walk over every token should use the
// three-argument form.
TokenKind TokenKindOf(const LogicalLine* line, int index) {
  return TokenKindOf(line, index, NameIndexOf(line));
}

// The stored fType byte is read as a LineType.
int NameIndexOf(const LogicalLine* line) {
  return DefinedNameIndex(line->fTokenArray, line->fTokenCount,
                          static_cast<LineType>(line->fType));
}
