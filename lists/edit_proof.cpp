// Edits in physical lines: the proof that a description is true, and the search for one. Both
// compare bytes only; the cost is one pass over the text outside the edit.
#include "lists/edit_proof.h"

#include <algorithm>
#include <cstring>

#include "core/text_slice.h"
#include "tokenizer/line_breaks.h"

namespace {

// Compared a block at a time with memcmp, which is many times faster than a loop over bytes;
// only the block that differs is searched byte by byte.
constexpr size_t kBlock = 1024;

// The length of the longest common prefix of a[0, n) and b[0, n).
size_t CommonPrefix(const char* a, const char* b, size_t n) {
  size_t i = 0;
  while (n - i >= kBlock && memcmp(a + i, b + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) i++;
  return i;
}

// The length of the longest common suffix of the n bytes before a and the n before b.
size_t CommonSuffix(const char* a, const char* b, size_t n) {
  size_t i = 0;
  while (n - i >= kBlock && memcmp(a - i - kBlock, b - i - kBlock, kBlock) == 0) i += kBlock;
  while (i < n && a[-1 - static_cast<ptrdiff_t>(i)] == b[-1 - static_cast<ptrdiff_t>(i)]) i++;
  return i;
}

// Whether a physical line starts at text[at], at < text.size(), or ends the text there.
bool IsLineStart(std::string_view text, size_t at) { return at == 0 || EndsLine(text, at); }

// Where the physical line that holds text[at] starts (at itself when at is a line start).
size_t LineStartOf(std::string_view text, size_t at) {
  while (!IsLineStart(text, at)) at--;
  return at;
}

// Where the physical line that holds text[at] ends, or the end: the first line start past at.
size_t LineEndAfter(std::string_view text, size_t at) {
  return static_cast<size_t>(LineEnd(text.data() + at, text.data() + text.size()) - text.data());
}

}  // namespace

const char* SkipLines(const char* p, const char* end, int64_t count, int64_t* passed) {
  for (*passed = 0; *passed < count && p < end; ++*passed) p = LineEnd(p, end);
  return p;
}

size_t BreakLength(std::string_view line) {
  const char* end = line.data() + line.size();
  if (line.empty() || !IsLineBreak(Byte(end - 1))) return 0;
  return line.size() >= 2 && IsLineBreak(Byte(end - 2)) && AfterLineBreak(end - 2, end) == end
             ? 2
             : 1;  // a CR LF is one break, two LFs are two
}

int64_t CountLines(std::string_view text, size_t from, size_t to) {
  int64_t count = 0;
  SkipLines(text.data() + from, text.data() + to, INT64_MAX, &count);
  return count;
}

bool KeepsAllBut(std::string_view old, std::string_view next, size_t start, size_t end,
                 int64_t newCount) {
  const size_t tail = old.size() - end;
  if (start > next.size() || tail > next.size() - start) return false;  // no room for them
  const size_t middleEnd = next.size() - tail;
  // The kept lines before the edit must end where they ended in the old text: a last line
  // without a line break must stay the last, and a lone CR must stay one, with no LF after it.
  // The kept tail must start a line of the new text as it started one of the old.
  if (start > 0 && start < next.size() && !EndsLine(next, start)) return false;
  if (tail > 0 && !IsLineStart(next, middleEnd)) return false;
  // The cheap test first: most wrong counts are refused before any text is compared.
  if (CountLines(next, start, middleEnd) != newCount) return false;
  return memcmp(old.data(), next.data(), start) == 0 &&
         memcmp(old.data() + end, next.data() + middleEnd, tail) == 0;
}

ChangedBytes FindChange(std::string_view old, std::string_view next) {
  const size_t shorter = std::min(old.size(), next.size());
  const size_t same = CommonPrefix(old.data(), next.data(), shorter);
  if (same == old.size() && same == next.size())
    return ChangedBytes{.fStart = same, .fOldEnd = same, .fNewEnd = same};
  // The line that holds the first difference is changed, and so is a last line without a line
  // break that the new text extends. So is the line before, when the first difference is an LF
  // that the new text puts after its lone CR: the two are one line end there.
  size_t start = LineStartOf(old, same);
  if (start > 0 && start < next.size() && !EndsLine(next, start))
    start = LineStartOf(old, start - 1);
  const size_t kept = CommonSuffix(old.data() + old.size(), next.data() + next.size(),
                                   shorter - start);
  size_t oldEnd = old.size() - kept;
  const size_t shift = next.size() - old.size();  // modulo 2**64, as is every sum with it
  // The kept tail is whole lines: it starts where a line starts in both texts. Past its first
  // byte, every line start is one in both, as the bytes on either side of it are the same.
  if (kept > 0 && !(IsLineStart(old, oldEnd) && IsLineStart(next, oldEnd + shift)))
    oldEnd = LineEndAfter(old, oldEnd);
  return ChangedBytes{.fStart = start, .fOldEnd = oldEnd, .fNewEnd = oldEnd + shift};
}

namespace {

// The byte at `at` of a split text, at < fSize.
char ByteOf(const SplitText& text, size_t at) {
  size_t i = 0;
  while (at >= text.fPieces[i].size()) at -= text.fPieces[i++].size();
  return text.fPieces[i][at];
}

void Append(SplitText* text, std::string_view piece) {
  if (piece.empty()) return;
  text->fPieces[text->fCount++] = piece;
  text->fSize += piece.size();
}

// The pieces of text[from, to).
SplitText SliceOf(const SplitText& text, size_t from, size_t to) {
  SplitText slice{};
  size_t offset = 0;
  for (size_t i = 0; i < text.fCount; i++) {
    const std::string_view piece = text.fPieces[i];
    const size_t low = std::max(from, offset);
    const size_t high = std::min(to, offset + piece.size());
    if (low < high) Append(&slice, Slice(piece, low - offset, high - low));
    offset += piece.size();
  }
  return slice;
}

// EndsLine of the split text: whether a physical line ends just before text[at], 0 < at.
bool EndsLineIn(const SplitText& text, size_t at) {
  const bool last = at == text.fSize;
  const char pair[2] = {ByteOf(text, at - 1), last ? '\0' : ByteOf(text, at)};
  return EndsLine(std::string_view(pair, last ? 1 : 2), 1);
}

bool IsLineStartIn(const SplitText& text, size_t at) { return at == 0 || EndsLineIn(text, at); }

size_t LineStartIn(const SplitText& text, size_t at) {
  while (!IsLineStartIn(text, at)) at--;
  return at;
}

// A cursor on a split text: the piece it is in, and its offset there.
struct Cursor {
  size_t fPiece;
  size_t fOffset;
};

// The bytes left in the cursor's piece, once it has moved past the pieces it has used up.
std::string_view RestOf(const SplitText& text, Cursor* at) {
  while (at->fOffset == text.fPieces[at->fPiece].size()) *at = Cursor{at->fPiece + 1, 0};
  return SliceFrom(text.fPieces[at->fPiece], at->fOffset);
}

// The length of the longest common prefix of a and b, at most `limit` <= both sizes.
size_t CommonPrefixOf(const SplitText& a, const SplitText& b, size_t limit) {
  Cursor i{0, 0};
  Cursor j{0, 0};
  size_t same = 0;
  while (same < limit) {
    const std::string_view x = RestOf(a, &i);
    const std::string_view y = RestOf(b, &j);
    const size_t n = std::min({x.size(), y.size(), limit - same});
    const size_t k = CommonPrefix(x.data(), y.data(), n);
    same += k;
    if (k < n) break;
    i.fOffset += n;
    j.fOffset += n;
  }
  return same;
}

// The bytes before the cursor in its piece, once it has moved before the pieces it has used up;
// here a cursor's offset counts from its piece's end.
std::string_view RestBefore(const SplitText& text, Cursor* at) {
  while (at->fOffset == text.fPieces[at->fPiece].size()) *at = Cursor{at->fPiece - 1, 0};
  const std::string_view piece = text.fPieces[at->fPiece];
  return Slice(piece, 0, piece.size() - at->fOffset);
}

// The length of the longest common suffix of a and b, at most `limit` <= both sizes.
size_t CommonSuffixOf(const SplitText& a, const SplitText& b, size_t limit) {
  if (limit == 0) return 0;
  Cursor i{a.fCount - 1, 0};
  Cursor j{b.fCount - 1, 0};
  size_t same = 0;
  while (same < limit) {
    const std::string_view x = RestBefore(a, &i);
    const std::string_view y = RestBefore(b, &j);
    const size_t n = std::min({x.size(), y.size(), limit - same});
    const size_t k = CommonSuffix(x.data() + x.size(), y.data() + y.size(), n);
    same += k;
    if (k < n) break;
    i.fOffset += n;
    j.fOffset += n;
  }
  return same;
}

}  // namespace

SplitText JoinedText(std::string_view before, std::string_view after) {
  SplitText text{};
  Append(&text, before);
  Append(&text, after);
  return text;
}

SplitText ReplacedText(const SplitText& text, size_t start, size_t end,
                       std::string_view inserted) {
  SplitText replaced = SliceOf(text, 0, start);
  Append(&replaced, inserted);
  const SplitText after = SliceOf(text, end, text.fSize);
  for (size_t i = 0; i < after.fCount; i++) Append(&replaced, after.fPieces[i]);
  return replaced;
}

void CopyText(const SplitText& text, size_t from, size_t to, char* out) {
  const SplitText slice = SliceOf(text, from, to);
  for (size_t i = 0; i < slice.fCount; i++) {
    memcpy(out, slice.fPieces[i].data(), slice.fPieces[i].size());
    out += slice.fPieces[i].size();
  }
}

size_t LineEndAfter(const SplitText& text, size_t at) {
  for (size_t i = at + 1; i < text.fSize; i++) {
    if (IsLineBreak(static_cast<unsigned char>(ByteOf(text, i - 1))) && EndsLineIn(text, i))
      return i;
  }
  return text.fSize;
}

// FindChange's steps, each over the bytes it needs: the common prefix from the replacement on,
// the common suffix from it back, no farther than the line where the change starts.
ChangedBytes FindReplacementChange(const SplitText& old, const SplitText& next, size_t start,
                                   size_t end) {
  const size_t shorter = std::min(old.fSize, next.fSize);
  const size_t same = start + CommonPrefixOf(SliceOf(old, start, old.fSize),
                                             SliceOf(next, start, next.fSize), shorter - start);
  if (same == old.fSize && same == next.fSize)
    return ChangedBytes{.fStart = same, .fOldEnd = same, .fNewEnd = same};
  // The line that holds the first difference is changed, and the line before when its break
  // ended in a CR that the new text follows with an LF.
  size_t lineStart = LineStartIn(old, same);
  if (lineStart > 0 && lineStart < next.fSize && !EndsLineIn(next, lineStart))
    lineStart = LineStartIn(old, lineStart - 1);
  const size_t limit = shorter - lineStart;
  const size_t known = old.fSize - end;  // the text after the replacement is the same in both
  const size_t kept =
      known >= limit ? limit
                     : known + CommonSuffixOf(SliceOf(old, lineStart, end),
                                              SliceOf(next, lineStart, next.fSize - known),
                                              limit - known);
  size_t oldEnd = old.fSize - kept;
  const size_t shift = next.fSize - old.fSize;  // modulo 2**64, as is every sum with it
  if (kept > 0 && !(IsLineStartIn(old, oldEnd) && IsLineStartIn(next, oldEnd + shift)))
    oldEnd = LineEndAfter(old, oldEnd);
  return ChangedBytes{.fStart = lineStart, .fOldEnd = oldEnd, .fNewEnd = oldEnd + shift};
}
