// ReadingState set-up and release, through the parts' own writers.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "assembly/reading_state.h"

#include "assembly/source_reader.h"
#include "assembly/token_list.h"

namespace {

// Copies the options, so they stay fixed for the whole call, sets up the token list with their
// string rules, and starts numbering at firstLine with the physical-line index at 0.
void InitReadingState(ReadingState* state, const ReadOptions& options, int64_t firstLine) {
  state->fOptions = options;
  InitLineTokens(&state->fTokens, options.fStringRules);
  state->fLineNumber = firstLine;
  state->fLineIndex = 0;
}

}  // namespace

void InitReadlineReading(ReadingState* state, const ReadOptions& options, PyObject* readline,
                         int64_t firstLine) {
  InitReadingState(state, options, firstLine);
  InitReadlineSource(&state->fSource, readline);
}

// Offsets count from the source's start as dataOffset plus (from - data), so a byte-order mark is
// skipped only when that sum is 0.
void InitBufferReading(ReadingState* state, const ReadOptions& options, const char* data,
                       const char* from, const char* dataEnd, int64_t firstLine, bool whole,
                       int64_t dataOffset) {
  InitReadingState(state, options, firstLine);
  InitBufferSource(&state->fSource, data, from, dataEnd, whole, dataOffset);
}

// Frees the token list, then the source's text buffers and its last readline piece.
void ReleaseReadingState(ReadingState* state) {
  ReleaseLineTokens(&state->fTokens);
  ReleaseSource(&state->fSource);
}
