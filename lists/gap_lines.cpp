// Cutting a gap text into physical lines by the edit proof's rule, a side of the gap at a time.
#include "lists/gap_lines.h"

#include <string_view>

#include "lists/edit_proof.h"
#include "tokenizer/line_breaks.h"

void KeepBreaksWhole(GapText* text) {
  const size_t at = text->fGapStart;
  if (at > 0 && at < TextLength(*text) && ByteAt(*text, at - 1) == '\r' &&
      ByteAt(*text, at) == '\n')
    MoveGap(text, at + 1);
}

size_t SkipGapLines(const GapText& text, size_t from, int64_t count, int64_t* passed) {
  *passed = 0;
  const std::string_view before = BeforeGap(text);
  const std::string_view after = AfterGap(text);
  if (from < before.size()) {
    const char* end = before.data() + before.size();
    const char* p = SkipLines(before.data() + from, end, count, passed);
    if (p < end) return static_cast<size_t>(p - before.data());
    // At the gap: a line that no break ended there goes on after it, and is counted there.
    if (!after.empty() && !EndsLine(before, before.size())) --*passed;
    if (*passed == count) return before.size();
    from = before.size();
  }
  int64_t more = 0;
  const char* p = SkipLines(after.data() + (from - before.size()), after.data() + after.size(),
                            count - *passed, &more);
  *passed += more;
  return before.size() + static_cast<size_t>(p - after.data());
}

int64_t CountGapLines(const GapText& text, size_t from, size_t to) {
  const std::string_view before = BeforeGap(text);
  const std::string_view after = AfterGap(text);
  const size_t split = before.size();
  if (to <= split) return CountLines(before, from, to);
  if (from >= split) return CountLines(after, from - split, to - split);
  // A line that runs over the gap is counted on both sides.
  const int64_t lines = CountLines(before, from, split) + CountLines(after, 0, to - split);
  return EndsLine(before, split) ? lines : lines - 1;
}

bool EndsGapLine(const GapText& text, size_t at) {
  const char pair[2] = {ByteAt(text, at - 1), at < TextLength(text) ? ByteAt(text, at) : '\0'};
  return EndsLine(std::string_view(pair, at < TextLength(text) ? 2 : 1), 1);
}

int64_t CountLineBreaks(const GapText& text) {
  const size_t length = TextLength(text);
  int64_t lines = 0;
  SkipGapLines(text, 0, INT64_MAX, &lines);
  return length > 0 && !EndsGapLine(text, length) ? lines - 1 : lines;
}
