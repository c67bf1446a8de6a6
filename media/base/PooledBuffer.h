#pragma once
// The media library's buffers: every block carries a head (magic, size, signature) and a tail signature, so a
// release recognises foreign pointers and overruns. Callers that allocate many buffers of one size register a
// per-size cache of released blocks: at most eight per size as one thread sees them (seven shared by all
// threads and one kept at hand by each thread), handed out again most recently released first. A second
// release of a cached block is reported and ignored.
#include <cstdint>

inline constexpr uint32_t kBufferMagic = 0xEAAEEAAE;
inline constexpr uint32_t kBufferSignature = 0xCDCEECDC;
inline constexpr uint32_t kBufferCacheLimit = 8;

// A new buffer of `size` bytes (zeroed on request), or null for size 0 or when memory runs out. The third
// argument is unused.
void* AllocBuffer(uint32_t size, bool zeroFill, int32_t reserved = 0);
// Releases a buffer (null is ignored): into its size's cache when one is registered and not full, else to
// the system allocator. Always returns null.
void* FreeBuffer(void* buffer);

// Registers one use of the cache of `size`; the handle names the size (0: no cache).
uint64_t RegisterBufferCache(uint32_t size, int32_t reserved = 0);
// Withdraws one registration; the last one releases the cached blocks.
void UnregisterBufferCache(uint64_t handle);
// A buffer of the handle's size, the most recently released one when the cache holds any (its old content
// kept), else a new one. Null for the handle 0.
void* AllocBufferFromCache(uint64_t handle, bool zeroFill);

// Blocks the cache of `size` holds now for the calling thread: the shared ones and its own (diagnostics and
// tests).
uint32_t BufferCacheCount(uint32_t size);
