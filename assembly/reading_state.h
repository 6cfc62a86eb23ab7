// ReadingState: everything one reading call keeps. Each part has one writer: the source line
// reader writes the source's part, the token list writes the tokens' part, and the builder
// writes the numbering, and sets the whole up and releases it through the others. The
// working state of the logical line being built is reused from one logical line to the next,
// so that a call allocates its arrays once.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>

#include "assembly/field_tokens.h"
#include "assembly/line_parts.h"
#include "core/raw_bytes.h"
#include "core/text_buffer.h"
#include "core/token_position.h"
#include "tokenizer/formatted_string.h"
#include "tokenizer/token_start.h"

// Where physical lines come from, and the text of the logical line read from them so far.
// Written by the source line reader (source_reader.cpp) alone. The source is read as the bytes
// it hands out joined, however they are cut: a buffer is one piece, and readline hands out
// pieces that may hold several lines or end inside one.
struct SourceLines {
  PyObject* fReadline;   // borrowed from the caller, or null: the buffer is read
  PyObject* fPiece;      // owned: the piece that readline handed out last, or null
  const char* fData;     // the next byte to read, in the buffer or in fPiece
  const char* fDataEnd;  // the end of the buffer, or of fPiece
  // In a buffer searched at once for NUL bytes (fMayHoldNul 0): the first CR at or after fData,
  // or fDataEnd when none is left. The plain step reads only the lines that end before it.
  const char* fNextCr;
  TextBuffer fPending;   // a physical line read but handed back: the next line to read
  int fDrained;          // 1 once no piece is left to take: readline returned b"", or a buffer
  int fAtEnd;            // 1 once a read found no line left
  int fAtStart;          // 1 until the first physical line is read: it may open with a mark
  int fMayHoldNul;       // 0 once the whole source is known to hold no NUL byte
  // 1 while the next line is the buffer's next line up to its next line feed, with nothing else
  // to do: nothing is pending, the first line (which may open with a mark) is read, the source
  // holds no NUL byte and nothing is kept of it. Most lines of a buffer are read so.
  int fPlainBuffer;
  int64_t fSourceOffset;   // bytes the source has handed out so far
  int64_t fPendingOffset;  // where the pending line starts in the source
  int64_t fLineOffset;     // where the physical line read last starts in the source
  TextBuffer fText;      // every physical line read for the logical line, line breaks included
  // A copy of the whole text that readline hands out, for a list that updates keep; null when
  // none is wanted, and never for a buffer, which is its own copy.
  RawBytes* fKept;
};

constexpr int kInlineLineStarts = 8;

// The tokens listed for the logical line, the scanner's state, and what was measured on the
// way. Written by the token list (token_list.cpp) alone.
struct LineTokens {
  ScanState fScan;            // carried from one physical line to the next
  FormattedStrings fStrings;  // the formatted strings open in fScan's string, when it is one
  FieldTokens fFields;        // what the start rule needs of the tokens in their fields
  // One block: fTokenCapacity references, of which fTokenCount are owned, then as many
  // positions, fTokenPositions pointing at the first.
  PyObject** fTokenArray;
  TokenPosition* fTokenPositions;
  int fTokenCount;
  size_t fTokenCapacity;
  int fIndent;            // of the first physical line; -1 until measured
  int fTabsInIndent;
  int fSpacesInIndent;
  int fNesting;           // open bracket depth of the listed tokens; may go negative
  int fSignificantCount;  // listed tokens that are not comments
  int* fLineStarts;       // offset in the text of each physical line 0..fLineIndex
  size_t fLineStartCapacity;
  int fInlineLineStarts[kInlineLineStarts];
};

struct ReadingState {
  ReadOptions fOptions;  // fixed for the call
  SourceLines fSource;
  LineTokens fTokens;
  // Written by the builder (line_builder.cpp).
  int64_t fLineNumber;   // number of the next physical line to read
  int fLineIndex;        // physical line within the logical line, from 0
};

// The length of the logical line's text, which its 32-bit offsets address.
inline int TextLength(const ReadingState* state) {
  return static_cast<int>(state->fSource.fText.fLength);
}
