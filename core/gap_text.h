// GapText: an editable text in one block with a gap in it, where the last change was. A change
// moves the gap to its place, by the distance from the last one, and writes into it: editing a
// text where an editor edits it, near the last change, never copies the whole text.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <string_view>

struct GapText {
  // An owned raw heap block (PyMem_RawMalloc) of fCapacity bytes and a NUL byte after them, or
  // null while empty: a search for a line break that runs past a piece's end stops there at the
  // latest, inside the block.
  char* fData;
  size_t fCapacity;
  // The text is fData[0, fGapStart) followed by fData[fGapEnd, fCapacity); between them, the
  // gap, which holds nothing.
  size_t fGapStart;
  size_t fGapEnd;
};

inline size_t TextLength(const GapText& text) {
  return text.fCapacity - (text.fGapEnd - text.fGapStart);
}

// The text before the gap and the text after it.
inline std::string_view BeforeGap(const GapText& text) { return {text.fData, text.fGapStart}; }
inline std::string_view AfterGap(const GapText& text) {
  return {text.fData + text.fGapEnd, text.fCapacity - text.fGapEnd};
}

// The byte at `at`, at < TextLength.
inline char ByteAt(const GapText& text, size_t at) {
  return text.fData[at < text.fGapStart ? at : at + (text.fGapEnd - text.fGapStart)];
}

// Makes `text` hold a copy of [data, data + n), its gap at the end. Returns 0, or -1 with
// MemoryError set and `text` untouched.
int InitGapText(GapText* text, const char* data, size_t n);

// Frees the block and leaves the text empty.
void ReleaseGapText(GapText* text);

// Makes the gap at least `size` bytes, so that a change that writes that many cannot fail.
// Returns 0, or -1 with MemoryError set; the text is the same either way.
int ReserveGap(GapText* text, size_t size);

// Moves the gap to `at`, at <= TextLength: the bytes between move across it.
void MoveGap(GapText* text, size_t at);

// Replaces the bytes [start, end) by the n bytes at `bytes`, which must not lie in the text's
// own block. The gap must hold n bytes (ReserveGap); it ends after the bytes written.
void ReplaceBytes(GapText* text, size_t start, size_t end, const char* bytes, size_t n);

// Copies the bytes [start, end) to `out`.
void CopyBytes(const GapText& text, size_t start, size_t end, char* out);

// The bytes [start, end) in one piece: where the gap lies between them, it is moved to the
// nearer of the two ends first. Valid until the next change or move.
std::string_view ContiguousBytes(GapText* text, size_t start, size_t end);
