// RecordCache: chains of released records by storage class, bounded in bytes.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lines/record_cache.h"

#include "lines/line_state.h"
#include "lines/logical_line.h"

RecordCache* RecordCacheOf(PyTypeObject* type) {
#ifdef Py_GIL_DISABLED
  (void)type;
  return nullptr;  // releases may run on any thread at once
#else
  PyObject* module = reinterpret_cast<PyHeapTypeObject*>(type)->ht_module;
  if (!module) return nullptr;  // the collector cleared the type
  LineState* shared = LineStateOfModuleState(PyModule_GetState(module));
  return shared ? &shared->fRecords : nullptr;
#endif
}

void* TakeRecord(RecordCache* cache, size_t capacity) {
  const size_t index = capacity / kStorageStep;
  if (index >= kStorageClasses) return nullptr;
  CachedRecord* record = cache->fClasses[index];
  if (!record) return nullptr;
  cache->fClasses[index] = record->fNext;
  cache->fBytes -= sizeof(LogicalLine) + capacity;
  return record;
}

bool KeepRecord(RecordCache* cache, void* record, size_t capacity) {
  const size_t bytes = sizeof(LogicalLine) + capacity;
  const size_t index = capacity / kStorageStep;
  if (cache->fClosed || index >= kStorageClasses || capacity % kStorageStep != 0 ||
      cache->fBytes + bytes > kCachedBytes)
    return false;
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
      PyObject_GC_Del(record);
    }
  }
  cache->fBytes = 0;
}

void CloseRecordCache(RecordCache* cache) {
  cache->fClosed = true;
  EmptyRecordCache(cache);
}
