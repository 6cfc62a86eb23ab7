// An edit of a text in physical lines, as the reader cuts them (tokenizer/line_breaks.h): proving
// that a host's description of one is true of the old and the new text, and finding one when it
// tells none.
// An update that trusted a wrong description would keep lines that no longer fit the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The edit, in physical lines, each count >= 0: [fFirst, fFirst + fOldCount) of the old text
// became [fFirst, fFirst + fNewCount) of the new one, and every other line stayed as it was.
struct Edit {
  int64_t fFirst;
  int64_t fOldCount;
  int64_t fNewCount;
  int64_t Delta() const { return fNewCount - fOldCount; }
};

// Where an edit lies in bytes: [fStart, fOldEnd) of the old text became [fStart, fNewEnd) of the
// new one. Each bound is the start of a physical line, or the end of its text.
struct ChangedBytes {
  size_t fStart;
  size_t fOldEnd;
  size_t fNewEnd;
};

// Moves p over `count` physical lines of [p, end); stores in *passed how many there were
// before the end.
const char* SkipLines(const char* p, const char* end, int64_t count, int64_t* passed);

// The length of the line break that ends `line`, a physical line as SkipLines cuts them (a CR
// LF is one break): 0 for a last line without one.
size_t BreakLength(std::string_view line);

// The physical lines of text[from, to), from <= to <= text.size(), each where a line starts or
// the text ends: a last line without a line break counts, and a final line break starts no new
// one.
int64_t CountLines(std::string_view text, size_t from, size_t to);
inline int64_t CountLines(std::string_view text) { return CountLines(text, 0, text.size()); }

// True when `next` is `old` with the whole lines old[start, end) replaced by exactly `newCount`
// whole lines, and every line before and after them kept byte for byte. `start` and `end` must
// be where physical lines of `old` start, or its end.
bool KeepsAllBut(std::string_view old, std::string_view next, size_t start, size_t end,
                 int64_t newCount);

// The narrowest change in whole lines that takes `old` to `next`: every line before fStart and
// from the ends on is kept, byte for byte.
ChangedBytes FindChange(std::string_view old, std::string_view next);

// A text in pieces, read as one: the two sides of a gap text, or a text with a replacement in
// it.
struct SplitText {
  std::string_view fPieces[5];
  size_t fCount;
  size_t fSize;
};

// The text `before` followed by `after`.
SplitText JoinedText(std::string_view before, std::string_view after);

// `text` with its bytes [start, end) replaced by `inserted`. At most three pieces in: the pieces
// stay views of the same bytes.
SplitText ReplacedText(const SplitText& text, size_t start, size_t end,
                       std::string_view inserted);

// Copies the bytes [from, to) of `text` to `out`.
void CopyText(const SplitText& text, size_t from, size_t to, char* out);

// Where the physical line that holds text[at] ends, after its line break, or the text's end.
size_t LineEndAfter(const SplitText& text, size_t at);

// What FindChange(old, next) finds, where `next` is ReplacedText(old, start, end, inserted): the
// bytes are compared only from the replacement outwards, as far as the two texts agree there.
ChangedBytes FindReplacementChange(const SplitText& old, const SplitText& next, size_t start,
                                   size_t end);
