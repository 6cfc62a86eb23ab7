// RecordCache: released records kept for the next ones that an interpreter makes. A host that
// reads file after file drops each list of lines as it reads the next; reusing their records
// spares the allocator and the release a trip each, and the collector the count of an
// allocation, as the interpreter's own free lists do for its tuples. The cache knows records
// only by their size in bytes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

// Records are kept by their size, in classes 16 bytes wide, up to this size.
constexpr size_t kRecordClassWidth = 16;
constexpr size_t kLargestKeptRecord = 1280;
constexpr size_t kRecordClasses = kLargestKeptRecord / kRecordClassWidth + 1;
// What the kept records may take in all.
constexpr size_t kCachedBytes = 1024 * 1024;

struct CachedRecord {
  CachedRecord* fNext;
};

// Every record kept or taken has a size that is one fixed base plus a multiple of the class
// width, so that all records of a class have the same size.
struct RecordCache {
  CachedRecord* fClasses[kRecordClasses];  // chains of released records, by size class
  size_t fBytes;                           // what the chains hold
  bool fClosed;                            // set once emptied for good: nothing more is kept
};

// Takes a kept record of `bytes` bytes, or returns null. The record is raw memory: its header,
// type and reference count are to be set.
void* TakeRecord(RecordCache* cache, size_t bytes);

// Keeps a record of `bytes` bytes, released but not freed; false when it is not kept and must be
// freed.
bool KeepRecord(RecordCache* cache, void* record, size_t bytes);

// Frees every kept record; later releases are kept again.
void EmptyRecordCache(RecordCache* cache);

// Frees every kept record and keeps none from now on.
void CloseRecordCache(RecordCache* cache);
