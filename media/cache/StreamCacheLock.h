#pragma once
// Scope guard over one of a stream cache's two locks (the derived cache supplies them).
#include "media/cache/StreamCache.h"

class CacheLockScope {
 public:
  CacheLockScope(StreamCache* cache, bool pullSide, int32_t tag) : iCache(cache), iPullSide(pullSide) {
    iCache->LockCache(true, iPullSide, tag);
  }
  ~CacheLockScope() { iCache->LockCache(false, iPullSide, 0); }
  CacheLockScope(const CacheLockScope&) = delete;
  CacheLockScope& operator=(const CacheLockScope&) = delete;

 private:
  StreamCache* iCache;
  bool iPullSide;
};
