// RecordCache: released LogicalLine records kept for the next lines that an interpreter makes.
// A host that reads file after file drops each list of lines as it reads the next; reusing
// their records spares the allocator and the release a trip each, and the collector the count
// of an allocation, as the interpreter's own free lists do for its tuples.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

// Records are kept by the bytes of storage after them, in steps of 16, up to this many.
constexpr size_t kStorageStep = 16;
constexpr size_t kCachedStorage = 1024;
constexpr size_t kStorageClasses = kCachedStorage / kStorageStep + 1;
// What the kept records may hold in all, records and storage.
constexpr size_t kCachedBytes = 1024 * 1024;

struct CachedRecord {
  CachedRecord* fNext;
};

struct RecordCache {
  CachedRecord* fClasses[kStorageClasses];  // chains of released records, by storage class
  size_t fBytes;                            // what the chains hold, records and storage
  bool fClosed;                             // set once emptied for good: nothing more is kept
};

// The storage a record gets for `storage` bytes: the step above, which the allocators round to
// anyway, so that every record of a class serves every request of that class.
inline size_t StorageCapacity(size_t storage) {
  return (storage + kStorageStep - 1) / kStorageStep * kStorageStep;
}

// The cache of the interpreter whose module made the LogicalLine type `type`, or null when the
// type no longer knows its module or records are never kept.
RecordCache* RecordCacheOf(PyTypeObject* type);

// Takes a kept record of `capacity` bytes of storage (a StorageCapacity), or returns null. The
// record is raw memory: its header, type and reference count are to be set.
void* TakeRecord(RecordCache* cache, size_t capacity);

// Keeps a record, released but not freed, with `capacity` bytes of storage; false when it is
// not kept and must be freed.
bool KeepRecord(RecordCache* cache, void* record, size_t capacity);

// Frees every kept record; later releases are kept again.
void EmptyRecordCache(RecordCache* cache);

// Frees every kept record and keeps none from now on.
void CloseRecordCache(RecordCache* cache);
