// Where a token ends: its start moved over its source, the bytes that it stands for in the
// line's text. That is its text for most tokens (an operator's canonical text is as long as
// every spelling of it); an error token's text less its prefix; and, for a string read with
// copy_strings off, whose text is the placeholder, the string that the line text holds.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>

#include "core/token_position.h"
#include "lines/logical_line.h"

// Stores in *end where token `index` ends, exclusive, in the terms of its start: the physical
// line within the logical line and the byte column in it. Each line break in the source (LF,
// CR LF counted once, a lone CR) ends a physical line, so a comment, which keeps its line break,
// ends at column 0 of the next. Returns 0, or -1 with IndexError "Invalid token index" for an
// index out of range, or ValueError for a string read with copy_strings off on a line without
// its text.
int TokenEnd(const LogicalLine* line, int index, TokenPosition* end);

// Where token `index` ends before the line breaks that end its source, as an editor shows it: a
// comment's, or those of an error token that runs to the end of the text. `source` is what
// fLineText would hold, for a line that keeps none: a string read with copy_strings off is
// measured there.
int TokenEndBeforeBreaks(const LogicalLine* line, int index, std::string_view source,
                         TokenPosition* end);
