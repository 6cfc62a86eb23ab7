// RecordCache: chains of released records by size class, bounded in bytes.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lines/record_cache.h"

// The class is bytes / 16, so 1280 bytes gives class 80, the last, and larger records are never
// kept. fBytes falls by the same bytes KeepRecord added, since all records of a class share one
// size.
void* TakeRecord(RecordCache* cache, size_t bytes) {
  const size_t index = bytes / kRecordClassWidth;
  if (index >= kRecordClasses) return nullptr;
  CachedRecord* record = cache->fClasses[index];
  if (!record) return nullptr;
  cache->fClasses[index] = record->fNext;
  cache->fBytes -= bytes;
  return record;
}

bool KeepRecord(RecordCache* cache, void* record, size_t bytes) {
  const size_t index = bytes / kRecordClassWidth;
  if (cache->fClosed || index >= kRecordClasses || cache->fBytes + bytes > kCachedBytes)
    return false;
  // The link is written over the record's first bytes, its object header, which the taker sets
  // again.
  auto* kept = static_cast<CachedRecord*>(record);
  kept->fNext = cache->fClasses[index];
  cache->fClasses[index] = kept;
  cache->fBytes += bytes;
  return true;
}

void EmptyRecordCache(RecordCache* cache) {
  for (CachedRecord*& chain : cache->fClasses) {
    while (chain) {
      CachedRecord* record = chain;
      chain = record->fNext;
      // Kept records are freed as collector-managed object memory.
      PyObject_GC_Del(record);
    }
  }
  cache->fBytes = 0;
}

void CloseRecordCache(RecordCache* cache) {
  cache->fClosed = true;
  EmptyRecordCache(cache);
}
