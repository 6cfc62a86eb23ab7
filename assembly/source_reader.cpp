// Reading physical lines through readline or from a buffer. The source stays bytes: nothing is
// decoded here.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "assembly/source_reader.h"

#include <climits>
#include <cstring>

#include "core/errors.h"
#include "tokenizer/line_breaks.h"

namespace {

// Appends bytes to the logical line's text, refusing a text that its 32-bit offsets cannot
// address. Returns 0, or -1 with an exception set.
int AppendText(SourceLines* source, const char* bytes, size_t n) {
  if (n >= static_cast<size_t>(INT_MAX) - source->fText.fLength)
    return Refuse("Logical line too long");
  if (AppendBytes(&source->fText, bytes, n) != 0) {
    PyErr_NoMemory();
    return -1;
  }
  return 0;
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkLength = sizeof(kByteOrderMark) - 1;

// Takes the next piece that readline hands out as the bytes to read, keeping a copy if the
// text is kept. Returns 1, 0 when no piece is left (readline returned b"", or the source is a
// buffer, which is one piece), or -1 with an exception set.
[[gnu::always_inline]] inline int TakePiece(SourceLines* source) {
  if (source->fDrained) return 0;
  PyObject* piece = PyObject_CallNoArgs(source->fReadline);
  if (!piece) return -1;
  if (!PyBytes_Check(piece)) {  // anything else, a str included, gets the accessor's TypeError
    char* bytes = nullptr;
    Py_ssize_t size = 0;
    PyBytes_AsStringAndSize(piece, &bytes, &size);
    Py_DECREF(piece);
    return -1;
  }
  // The last piece is read to its end: nothing points into it any more.
  Py_XSETREF(source->fPiece, piece);
  const auto size = static_cast<size_t>(PyBytes_GET_SIZE(piece));
  source->fData = PyBytes_AS_STRING(piece);
  source->fDataEnd = source->fData + size;
  if (size == 0) {
    source->fDrained = 1;
    return 0;
  }
  if (source->fKept && AppendRawBytes(source->fKept, source->fData, size) != 0) {
    PyErr_NoMemory();
    return -1;
  }
  return 1;
}

// Appends the bytes from fData to `end` to the line, as read.
[[gnu::always_inline]] inline int TakeBytes(SourceLines* source, const char* end) {
  const char* start = source->fData;
  source->fData = end;
  source->fSourceOffset += end - start;
  return AppendLineBytes(source, start, static_cast<size_t>(end - start));
}

int RefuseNulByte(int64_t lineNumber) {
  PyErr_Format(PyExc_ValueError, "Binary data encountered at lineno %lld while tokenizing",
               static_cast<long long>(lineNumber));
  return -1;
}

// Appends the physical line that starts at fData to the text: up to its line break, through as
// many pieces as it runs over. A CR that ends a piece may be half of a CR LF: the next piece
// tells. Returns 1, 0 when the source had no byte left, or -1 with an exception set.
int AppendPhysicalLine(SourceLines* source, int64_t lineNumber) {
  for (int appended = 0;; appended = 1) {
    if (source->fData == source->fDataEnd) {
      const int taken = TakePiece(source);
      if (taken <= 0) return taken < 0 ? -1 : appended;
    }
    const char* pieceEnd = source->fDataEnd;
    const char* at = FindBreakOrNul(source->fData, pieceEnd);
    if (at == pieceEnd) {  // the line runs on into the next piece
      if (TakeBytes(source, pieceEnd) != 0) return -1;
      continue;
    }
    if (*at == '\n') return TakeBytes(source, at + 1) != 0 ? -1 : 1;  // most lines
    if (*at == '\0') return RefuseNulByte(lineNumber);
    if (TakeBytes(source, AfterLineBreak(at, pieceEnd)) != 0) return -1;
    if (at + 1 != pieceEnd) return 1;
    const int taken = TakePiece(source);  // the CR ends the piece
    if (taken < 0) return -1;
    if (taken > 0 && *source->fData == '\n' && TakeBytes(source, source->fData + 1) != 0)
      return -1;
    return 1;
  }
}

// Drops a byte-order mark that opens the first line, the text's first bytes.
void SkipByteOrderMark(TextBuffer* text) {
  const size_t mark = ByteOrderMarkLength(text->fData, text->fLength);
  if (!mark) return;
  const size_t length = text->fLength - mark;
  memmove(text->fData, text->fData + mark, length);
  TruncateText(text, length);
}

// Whether the next line may be read by ReadPlainBufferLine.
bool IsPlainBuffer(const SourceLines* source) {
  return !source->fReadline && source->fPending.fLength == 0 && !source->fAtStart &&
         !source->fMayHoldNul && !source->fKept && source->fNextCr >= source->fData;
}

// Finds the buffer's next CR when the read has passed the last one found, so that the plain
// step may take over again.
void FindNextCr(SourceLines* source) {
  if (source->fMayHoldNul || source->fNextCr >= source->fData) return;
  const auto* cr = static_cast<const char*>(
      memchr(source->fData, '\r', static_cast<size_t>(source->fDataEnd - source->fData)));
  source->fNextCr = cr ? cr : source->fDataEnd;
}

}  // namespace

void InitReadlineSource(SourceLines* source, PyObject* readline) {
  source->fReadline = readline;
  source->fPiece = nullptr;
  source->fData = nullptr;
  source->fDataEnd = nullptr;
  source->fNextCr = nullptr;
  InitTextBuffer(&source->fPending);
  source->fDrained = readline == nullptr;
  source->fAtEnd = 0;
  source->fAtStart = 1;
  source->fMayHoldNul = 1;
  source->fPlainBuffer = 0;
  source->fSourceOffset = 0;
  source->fPendingOffset = 0;
  source->fLineOffset = 0;
  InitTextBuffer(&source->fText);
  source->fKept = nullptr;
}

void KeepSourceText(SourceLines* source, RawBytes* kept) {
  source->fKept = kept;
  source->fPlainBuffer = 0;
}

void InitBufferSource(SourceLines* source, const char* data, const char* from,
                      const char* dataEnd, bool whole, int64_t dataOffset) {
  InitReadlineSource(source, nullptr);
  source->fData = from;
  source->fDataEnd = dataEnd;
  source->fSourceOffset = dataOffset + (from - data);
  source->fAtStart = source->fSourceOffset == 0;
  // A buffer without a NUL byte, the usual case, needs no search of every line for one, and one
  // without a CR, as usual, is cut at its line feeds alone; a read that searches line by line
  // never searches past where it stops.
  if (whole) {
    const auto size = static_cast<size_t>(dataEnd - from);
    source->fMayHoldNul = memchr(from, '\0', size) != nullptr;
    const auto* cr = source->fMayHoldNul ? nullptr : memchr(from, '\r', size);
    source->fNextCr = cr ? static_cast<const char*>(cr) : dataEnd;
  }
  source->fPlainBuffer = IsPlainBuffer(source);
}

size_t ByteOrderMarkLength(const char* p, size_t n) {
  return n >= kByteOrderMarkLength && memcmp(p, kByteOrderMark, kByteOrderMarkLength) == 0
             ? kByteOrderMarkLength
             : 0;
}

void ReleaseSource(SourceLines* source) {
  ResetTextBuffer(&source->fText);
  ResetTextBuffer(&source->fPending);
  Py_CLEAR(source->fPiece);
}

int HandBackLine(SourceLines* source, int lineStart) {
  TextBuffer* text = &source->fText;
  // The pending line is empty here: the read of the line just took from it.
  if (AppendBytes(&source->fPending, text->fData + lineStart,
                  text->fLength - static_cast<size_t>(lineStart)) != 0) {
    PyErr_NoMemory();
    return -1;
  }
  TruncateText(text, static_cast<size_t>(lineStart));
  source->fPendingOffset = source->fLineOffset;
  source->fPlainBuffer = 0;
  return 0;
}

int AcceptText(SourceLines* source, const char* bytes, size_t n) {
  return AppendText(source, bytes, n);
}

int ReadAnySourceLine(SourceLines* source, int64_t lineNumber) {
  TextBuffer* pending = &source->fPending;
  if (pending->fLength > 0) {
    source->fLineOffset = source->fPendingOffset;
    if (AppendText(source, pending->fData, pending->fLength) != 0) return -1;
    ResetTextBuffer(pending);
    source->fPlainBuffer = IsPlainBuffer(source);
    return 0;
  }
  source->fLineOffset = source->fSourceOffset;
  int appended = AppendPhysicalLine(source, lineNumber);
  if (appended < 0) return -1;
  if (source->fAtStart) {
    source->fAtStart = 0;
    SkipByteOrderMark(&source->fText);  // the first line is the text's first
    appended = source->fText.fLength > 0;  // a mark alone is no line: the source ended after it
  }
  source->fAtEnd = !appended;
  if (!source->fReadline) {
    FindNextCr(source);
    source->fPlainBuffer = IsPlainBuffer(source);
  }
  return 0;
}
