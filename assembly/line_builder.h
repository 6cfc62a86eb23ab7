// Logical line builder: reads and tokenizes physical lines until the logical line is complete,
// handing back a physical line that starts a new statement; and the reading state of a call,
// set up and released through the reader and the token list.
#pragma once

#include "assembly/line_parts.h"
#include "assembly/reading_state.h"

// Sets up a call's state for reading through readline, numbering from firstLine.
void InitReadlineReading(ReadingState* state, const ReadOptions& options, PyObject* readline,
                         int64_t firstLine);

// Sets up a call's state for reading a buffer [data, dataEnd), which is the source from byte
// `dataOffset` on, from `from`, the start of the physical line numbered firstLine: offsets count
// from the source's start, and a byte-order mark is skipped only there. With `whole`, the rest
// of the buffer is searched for a NUL byte once, rather than line by line.
void InitBufferReading(ReadingState* state, const ReadOptions& options, const char* data,
                       const char* from, const char* dataEnd, int64_t firstLine, bool whole,
                       int64_t dataOffset = 0);

// Releases every reference and block the state holds.
void ReleaseReadingState(ReadingState* state);

// Reads the next logical line. Returns 1 with its parts filled in (valid until the next call),
// 0 when it read only lines that give nothing (blank ones, or comments that are skipped), or -1
// with an exception set. fLineNumber advances by the physical lines consumed.
int BuildLogicalLine(ReadingState* state, LineParts* parts);

// What a read raises for a logical line that starts past line 2^31 - 1, and an update for a
// line it would move there: the numbers are handed out as 32-bit ints.
constexpr char kLineNumberTooBig[] = "Line number does not fit in 32 bits";
