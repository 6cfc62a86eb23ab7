// Measuring a string token again from its source. A line read with copy_strings off lists the
// placeholder for every string, but its line text still holds the string: the scanner that read
// it finds its end again there.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

#include "tokenizer/string_prefixes.h"

// Returns the length of the string token that begins at text + from, as a read by `rules` scans
// it: the physical lines of [text, end) are scanned one after another, from the one that starts
// at text + lineStart and holds `from`. Returns -1 when no string token begins there or it ends
// unterminated (a read lists an error token for it), or -2 with MemoryError set.
Py_ssize_t MeasureString(const char* text, const char* end, size_t lineStart, size_t from,
                         StringRules rules);
