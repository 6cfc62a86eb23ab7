// Operator table: maps operator texts to token ids and token ids back to canonical texts.
// Kept as data: the scanner, the token list, the token queries and the classifier read the
// same rows.
#pragma once

struct OperatorEntry {
  int fId;
  const char* fSpelling;  // 1 to 3 ASCII characters
};

struct OperatorTable {
  const OperatorEntry* fByText;  // search order: see FindOperator
  int fByTextCount;
  const OperatorEntry* fById;  // increasing id; each text is its id's canonical text
  int fByIdCount;
  const signed char* fGroupStart;  // by first byte: index of the first fByText row, or -1
};

// The module's one operator table.
extern const OperatorTable kOperatorTable;

// Returns the row of the longest operator that is a prefix of [p, end), or nullptr.
const OperatorEntry* FindOperator(const OperatorTable* table, const char* p, const char* end);

// An operator found in a text: its id and its length, 1 to 3; length 0 when none begins there.
struct OperatorMatch {
  int fId;
  int fLength;
};

// Returns the longest operator at p, as FindOperator does, for a p after which two more bytes
// may be read: in a TextBuffer's text, whose zero padding follows its last line. No operator
// holds a zero byte or a line break, so none is matched past the end of p's line.
OperatorMatch MatchOperator(const char* p);

// Returns the canonical text of an operator id, or nullptr when the id has no row.
const char* OperatorText(const OperatorTable* table, int id);
