// Source line reader: supplies the builder with one physical line per call, from the pending
// line, from the host's readline or from a buffer, and keeps the logical line's text. A line
// ends as the interpreter ends one (tokenizer/line_breaks.h), wherever readline cuts the text.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>

#include "assembly/reading_state.h"

// Sets up reading through readline.
void InitReadlineSource(SourceLines* source, PyObject* readline);

// Sets up reading a buffer [data, dataEnd), the source from byte `dataOffset` on, from `from`,
// the start of a physical line: offsets count from the source's start, and a byte-order mark is
// skipped only there. With `whole`, the rest of the buffer is searched for a NUL byte once,
// rather than line by line.
void InitBufferSource(SourceLines* source, const char* data, const char* from,
                      const char* dataEnd, bool whole, int64_t dataOffset);

// From now on, appends every piece that readline hands out to `kept` as well.
void KeepSourceText(SourceLines* source, RawBytes* kept);

// The length of the byte-order mark that opens [p, p + n): 3, or 0. Editors on some systems open
// a UTF-8 file with one; a read skips it at the source's start, where it is no part of the code.
size_t ByteOrderMarkLength(const char* p, size_t n);

// Frees the text and the pending line, and releases the piece being read.
void ReleaseSource(SourceLines* source);

// Empties the text for the next logical line, keeping its storage.
inline void StartText(SourceLines* source) { TruncateText(&source->fText, 0); }

// Appends bytes to the logical line's text, refusing a text that its 32-bit offsets cannot
// address. Returns 0, or -1 with an exception set.
int AcceptText(SourceLines* source, const char* bytes, size_t n);

// AcceptText, inline, for the bytes that fit the text's storage as it is, as most lines do.
inline int AppendLineBytes(SourceLines* source, const char* bytes, size_t n) {
  TextBuffer* text = &source->fText;
  const size_t length = text->fLength + n;
  if (length + kTextPadding > text->fCapacity || length >= static_cast<size_t>(INT_MAX))
    return AcceptText(source, bytes, n);  // grows the storage, or refuses the text
  memcpy(text->fData + text->fLength, bytes, n);
  text->fLength = length;
  Terminate(text);
  return 0;
}

// ReadSourceLine, every step: where the source is not a plain buffer (fPlainBuffer).
int ReadAnySourceLine(SourceLines* source, int64_t lineNumber);

// ReadSourceLine where the source is a plain buffer: the buffer's next line, up to and
// including its next line feed, when no CR comes first. Inline, with the fewest steps: most
// lines of a buffer are read here, and fit the text's storage as it is.
inline int ReadPlainBufferLine(SourceLines* source, int64_t lineNumber) {
  const char* start = source->fData;
  const auto left = static_cast<size_t>(source->fNextCr - start);
  const auto* feed = left ? static_cast<const char*>(memchr(start, '\n', left)) : nullptr;
  // A line that reaches the next CR ends at it, or at a LF after it: every step reads it.
  if (!feed && source->fNextCr != source->fDataEnd) return ReadAnySourceLine(source, lineNumber);
  const size_t size = feed ? static_cast<size_t>(feed + 1 - start) : left;
  source->fData = start + size;
  source->fLineOffset = source->fSourceOffset;
  source->fSourceOffset += static_cast<int64_t>(size);
  source->fAtEnd = size == 0;
  return AppendLineBytes(source, start, size);
}

// Appends the next physical line to the logical line's text, taking as many pieces from
// readline as it runs over. Sets fAtEnd when the source has no line left. lineNumber, the
// line's number, serves the message of a line holding a NUL byte. Returns 0, or -1 with an
// exception set.
inline int ReadSourceLine(SourceLines* source, int64_t lineNumber) {
  if (source->fPlainBuffer) return ReadPlainBufferLine(source, lineNumber);
  return ReadAnySourceLine(source, lineNumber);
}

// Moves the text from lineStart on, the physical line read last, back to the pending line,
// from which the next read takes it. Returns 0, or -1 with MemoryError set.
int HandBackLine(SourceLines* source, int lineStart);

// Where, in the source, the next physical line to read starts.
inline int64_t NextLineOffset(const SourceLines* source) {
  return source->fPending.fLength ? source->fPendingOffset : source->fSourceOffset;
}
