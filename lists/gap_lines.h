// The physical lines of a gap text, cut as the reader cuts them. The gap never stands inside a
// CR LF, which is one line break: each side of it is then cut on its own, and a line that runs
// over the gap only goes on after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/gap_text.h"

// Keeps the gap out of a CR LF: moves it one byte on when it stands between the two.
void KeepBreaksWhole(GapText* text);

// Moves over `count` physical lines from `from`, the start of a line or a place in one, which
// counts as a line then; stores in *passed how many there were before the text's end, and
// returns where it stopped.
size_t SkipGapLines(const GapText& text, size_t from, int64_t count, int64_t* passed);

// The physical lines of [from, to), as CountLines counts them: a last line cut off counts.
int64_t CountGapLines(const GapText& text, size_t from, size_t to);

// True when a physical line ends just before byte `at`, 0 < at <= TextLength(text).
bool EndsGapLine(const GapText& text, size_t at);

// The line breaks of the whole text: one fewer than its lines as an editor counts them.
int64_t CountLineBreaks(const GapText& text);
