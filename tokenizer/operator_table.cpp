// The operator table. The rows are written once, in search order; the rows by id are derived
// from them, so the two orders cannot disagree.
#include "tokenizer/operator_table.h"

#include <cstdint>

#include "core/token_ids.h"

namespace {

// Rows with the same first byte are contiguous, and every row stands after each row whose
// text is a proper prefix of its own, so the last row that matches is the longest operator.
// The first row of an id is its canonical text: "!=" stands before "<>".
constexpr OperatorEntry kOperatorsByText[] = {
    {29, "!="}, {24, "%"},   {41, "%="},  {19, "&"},  {42, "&="},  {7, "("},    {8, ")"},
    {16, "*"},  {36, "**"},  {47, "**="}, {39, "*="}, {14, "+"},   {37, "+="},  {12, ","},
    {15, "-"},  {38, "-="},  {51, "->"},  {23, "."},  {52, "..."}, {17, "/"},   {40, "/="},
    {48, "//"}, {49, "//="}, {11, ":"},   {53, ":="}, {13, ";"},   {20, "<"},   {34, "<<"},
    {45, "<<="}, {30, "<="}, {29, "<>"},  {22, "="},  {28, "=="},  {21, ">"},   {31, ">="},
    {35, ">>"}, {46, ">>="}, {50, "@"},   {9, "["},   {203, "\\"}, {10, "]"},   {33, "^"},
    {44, "^="}, {25, "`"},   {26, "{"},   {18, "|"},  {43, "|="},  {27, "}"},   {32, "~"},
};
constexpr int kByTextCount = sizeof(kOperatorsByText) / sizeof(kOperatorsByText[0]);

constexpr bool StartsWith(const char* text, const char* prefix) {
  for (; *prefix; prefix++, text++) {
    if (*text != *prefix) return false;
  }
  return true;
}

// The two properties that FindOperator relies on, checked row by row.
constexpr bool SearchOrderHolds() {
  for (int i = 0; i < kByTextCount; i++) {
    for (int j = i + 1; j < kByTextCount; j++) {
      const char* earlier = kOperatorsByText[i].fSpelling;
      const char* later = kOperatorsByText[j].fSpelling;
      if (StartsWith(earlier, later)) return false;  // a prefix must come first
      if (earlier[0] == later[0] && kOperatorsByText[j - 1].fSpelling[0] != later[0])
        return false;  // a group of one first byte is broken
    }
  }
  return true;
}
static_assert(SearchOrderHolds(), "operator rows out of search order");

// The scanner steps over an operator by its length, which it reads as 1, 2 or 3.
constexpr bool LengthsHold() {
  for (const OperatorEntry& row : kOperatorsByText) {
    if (row.fSpelling[0] == '\0' || (row.fSpelling[1] != '\0' && row.fSpelling[2] != '\0' &&
                                      row.fSpelling[3] != '\0'))
      return false;
  }
  return true;
}
static_assert(LengthsHold(), "an operator of no byte or of more than three");

constexpr bool IsCanonical(int row) {
  for (int i = 0; i < row; i++) {
    if (kOperatorsByText[i].fId == kOperatorsByText[row].fId) return false;
  }
  return true;
}

constexpr int CountCanonical() {
  int n = 0;
  for (int row = 0; row < kByTextCount; row++) n += IsCanonical(row);
  return n;
}
constexpr int kByIdCount = CountCanonical();
static_assert(kByIdCount == 48, "one canonical text per operator id");

// One row per operator id, in increasing id.
struct IdRows {
  OperatorEntry fRows[kByIdCount];
  constexpr IdRows() : fRows() {
    int n = 0;
    for (int id = 0; id < kTokenIdLimit; id++) {
      for (int row = 0; row < kByTextCount; row++) {
        if (kOperatorsByText[row].fId == id && IsCanonical(row)) fRows[n++] = kOperatorsByText[row];
      }
    }
  }
};
constexpr IdRows kOperatorsById;

// Where each first byte's group of rows begins, so a lookup skips straight to its group.
struct GroupIndex {
  signed char fStart[256];
  constexpr GroupIndex() : fStart() {
    for (signed char& start : fStart) start = -1;
    for (int row = kByTextCount - 1; row >= 0; row--)
      fStart[static_cast<unsigned char>(kOperatorsByText[row].fSpelling[0])] =
          static_cast<signed char>(row);
  }
};
constexpr GroupIndex kGroupIndex;

constexpr int LengthOf(const char* text) {
  int n = 0;
  while (text[n] != '\0') n++;
  return n;
}

// A token lists an operator by its canonical text ("<>" as "!="), and its end is found from the
// length of its text: every spelling of an id is as long as its canonical text.
constexpr bool SpellingsKeepLength() {
  for (const OperatorEntry& row : kOperatorsByText) {
    for (const OperatorEntry& other : kOperatorsByText) {
      if (row.fId == other.fId && LengthOf(row.fSpelling) != LengthOf(other.fSpelling))
        return false;
    }
  }
  return true;
}
static_assert(SpellingsKeepLength(), "an operator spelled with another length than its text");

// The operators by first byte: the one-byte operator, if there is one, and the longer ones,
// longest first, so that the first that matches is the longest. Most operators that occur are
// one byte that begins no longer one (brackets, commas): those match without a comparison.
struct OperatorCandidate {
  char fSecond = 0;  // the second byte
  char fThird = 0;   // the third byte, for a length of 3
  unsigned char fLength = 0;
  unsigned char fId = 0;  // every operator id is below 256
};

// The second bytes of the longer operators lie in [kFirstSecond, kFirstSecond + 32).
constexpr unsigned kFirstSecond = 0x20;

struct FirstByteRow {
  unsigned char fSingleId = 0;  // the id of the one-byte operator, or 0 when the byte is none
  unsigned char fFirst = 0;     // index of the first of the longer operators that begin with it
  unsigned char fCount = 0;     // how many there are
  // Bit b - kFirstSecond for each second byte b of the longer ones: a byte that follows an
  // operator without making it longer (a blank, a letter, a digit, a bracket) has none.
  uint32_t fSeconds = 0;
};

struct CandidateTable {
  OperatorCandidate fRows[kByTextCount];
  FirstByteRow fFirstBytes[256];
  constexpr CandidateTable() : fRows(), fFirstBytes() {
    int n = 0;
    for (int b = 0; b < 256; b++) {
      FirstByteRow& first = fFirstBytes[b];
      first.fFirst = static_cast<unsigned char>(n);
      for (int length = 3; length >= 1; length--) {
        for (const OperatorEntry& row : kOperatorsByText) {
          const char* text = row.fSpelling;
          if (static_cast<unsigned char>(text[0]) != b || LengthOf(text) != length) continue;
          if (length == 1) {
            first.fSingleId = static_cast<unsigned char>(row.fId);
          } else {
            first.fSeconds |= uint32_t{1} << (static_cast<unsigned char>(text[1]) - kFirstSecond);
            fRows[n++] = OperatorCandidate{.fSecond = text[1],
                                           .fThird = length == 3 ? text[2] : '\0',
                                           .fLength = static_cast<unsigned char>(length),
                                           .fId = static_cast<unsigned char>(row.fId)};
          }
        }
      }
      first.fCount = static_cast<unsigned char>(n - first.fFirst);
    }
  }

  // The operator that a text begins with, read as MatchOperator reads it.
  constexpr OperatorMatch Match(const char* text) const {
    const FirstByteRow& first = fFirstBytes[static_cast<unsigned char>(text[0])];
    const unsigned second = static_cast<unsigned char>(text[1]) - kFirstSecond;  // may wrap
    if (second < 32 && (first.fSeconds >> second & 1)) {
      for (int i = first.fFirst; i < first.fFirst + first.fCount; i++) {
        const OperatorCandidate& row = fRows[i];
        if (text[1] == row.fSecond && (row.fLength == 2 || text[2] == row.fThird))
          return {row.fId, row.fLength};
      }
    }
    if (first.fSingleId) return {first.fSingleId, 1};
    return {ERROR_TOKEN, 0};
  }
};
constexpr CandidateTable kCandidates;

constexpr bool IdsFitBytes() {
  for (const OperatorEntry& row : kOperatorsByText) {
    if (row.fId <= 0 || row.fId > 255) return false;
  }
  return true;
}
static_assert(IdsFitBytes(), "an operator id of more than a byte");

constexpr bool SecondsFitMask() {
  for (const OperatorEntry& row : kOperatorsByText) {
    const auto second = static_cast<unsigned char>(row.fSpelling[1]);
    if (second != 0 && (second < kFirstSecond || second >= kFirstSecond + 32)) return false;
  }
  return true;
}
static_assert(SecondsFitMask(), "a second byte of an operator beyond the mask of second bytes");

// Each operator, followed by nothing, is matched as itself and not as a shorter one.
constexpr bool CandidatesHold() {
  for (const OperatorEntry& row : kOperatorsByText) {
    char text[4] = {};
    for (int i = 0; i < LengthOf(row.fSpelling); i++) text[i] = row.fSpelling[i];
    const OperatorMatch found = kCandidates.Match(text);
    if (found.fId != row.fId || found.fLength != LengthOf(row.fSpelling)) return false;
  }
  return true;
}
static_assert(CandidatesHold(), "an operator is matched as a shorter one");

// True when the whole spelling lies within [p, end) and equals its bytes.
bool SpellingMatches(const char* spelling, const char* p, const char* end) {
  for (; *spelling; spelling++, p++) {
    if (p == end || *p != *spelling) return false;
  }
  return true;
}

}  // namespace

const OperatorTable kOperatorTable = {
    .fByText = kOperatorsByText,
    .fByTextCount = kByTextCount,
    .fById = kOperatorsById.fRows,
    .fByIdCount = kByIdCount,
    .fGroupStart = kGroupIndex.fStart,
};

const OperatorEntry* FindOperator(const OperatorTable* table, const char* p, const char* end) {
  if (p >= end) return nullptr;
  const char first = *p;
  const int start = table->fGroupStart[static_cast<unsigned char>(first)];
  if (start < 0) return nullptr;
  const OperatorEntry* last = table->fByText + table->fByTextCount;
  const OperatorEntry* row = table->fByText + start;
  // Brackets and commas, the most common operators, are one byte that no other operator starts
  // with: their group is that one row.
  if (row->fSpelling[1] == '\0' && (row + 1 == last || row[1].fSpelling[0] != first)) return row;
  const OperatorEntry* found = nullptr;
  for (; row < last && row->fSpelling[0] == first; row++) {
    if (SpellingMatches(row->fSpelling, p, end)) found = row;
  }
  return found;
}

const char* OperatorText(const OperatorTable* table, int id) {
  for (int i = 0; i < table->fByIdCount; i++) {
    if (table->fById[i].fId == id) return table->fById[i].fSpelling;
  }
  return nullptr;
}

OperatorMatch MatchOperator(const char* p) { return kCandidates.Match(p); }
