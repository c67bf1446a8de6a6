#include "platform/core/Allocator.h"

#include <malloc.h>

// The sanitizers replace malloc; their mallopt takes nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIVO_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KIVO_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace platform {

bool setUpAllocator() {
#ifdef KIVO_SANITIZER_ALLOCATOR
  return false;
#else
  // Setting the threshold also stops glibc from moving it (and the trim threshold) on its own.
  return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes)) == 1;
#endif
}

}  // namespace platform
