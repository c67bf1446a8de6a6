#pragma once
// A contiguous byte buffer that grows in whole blocks, the storage under every marshalled packet and under
// the TCP socket buffers. Shared by both marshalling namespaces (kivomobile::sox and sox).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace sox_detail {

// Hands out storage in whole blocks of BlockSize bytes from the C allocator.
template <uint32_t BlockSize>
struct default_block_allocator_malloc_free {
  static constexpr uint32_t requested_size = BlockSize;
  static char* ordered_malloc(uint32_t n) { return static_cast<char*>(std::malloc(size_t(n) * BlockSize)); }
  static void ordered_free(char* p, uint32_t /*n*/) { std::free(p); }
};

// Growable byte array of at most MaxBlocks blocks. Every operation that can fail answers false and leaves
// the bytes held as they were.
template <class Allocator, uint32_t MaxBlocks>
class BlockBuffer {
 public:
  static constexpr uint32_t kBlockSize = Allocator::requested_size;
  static constexpr uint32_t kMaxBlocks = MaxBlocks;
  static constexpr uint64_t kMaxBytes = uint64_t(kBlockSize) * MaxBlocks;

  BlockBuffer() = default;
  virtual ~BlockBuffer() { free(); }
  BlockBuffer(const BlockBuffer&) = delete;
  BlockBuffer& operator=(const BlockBuffer&) = delete;

  char* data() const { return data_; }
  uint32_t size() const { return size_; }
  char* tail() const { return data_ ? data_ + size_ : nullptr; }
  uint32_t capacity() const { return blocks_ * kBlockSize; }
  uint32_t freespace() const { return capacity() - size_; }
  uint32_t block() const { return blocks_; }
  static constexpr uint32_t blocksize() { return kBlockSize; }
  bool empty() const { return size_ == 0; }

  // Sets the size after bytes were written straight into the free space; never beyond the capacity.
  void size(uint32_t n) { size_ = std::min(n, capacity()); }

  // Makes room for n more bytes, growing to exactly the blocks needed.
  bool increase_capacity(uint32_t n) {
    if (n == 0 || freespace() >= n) return true;
    const uint64_t needed = uint64_t(size_) + n;
    const uint64_t blocks = (needed + kBlockSize - 1) / kBlockSize;
    if (blocks > MaxBlocks) return false;
    char* fresh = Allocator::ordered_malloc(uint32_t(blocks));
    if (!fresh) return false;
    if (data_) {
      if (size_) std::memcpy(fresh, data_, size_);
      Allocator::ordered_free(data_, blocks_);
    }
    data_ = fresh;
    blocks_ = uint32_t(blocks);
    return true;
  }

  bool append(const void* p, uint32_t n) {
    if (n == 0) return true;
    const char* src = static_cast<const char*>(p);
    if (freespace() < n && inside(src)) {
      // The source lies in the storage about to be replaced: copy it out first.
      std::vector<char> copy(src, src + n);
      return append(copy.data(), n);
    }
    if (!increase_capacity(n)) return false;
    std::memmove(data_ + size_, src, n);
    size_ += n;
    return true;
  }

  bool resize(uint32_t n, char fill = 0) {
    if (n > size_) {
      if (!increase_capacity(n - size_)) return false;
      std::memset(data_ + size_, fill, n - size_);
    }
    size_ = n;
    return true;
  }

  // Overwrites n bytes at pos; a write that reaches the end cuts the buffer at pos and appends.
  bool replace(uint32_t pos, const void* p, uint32_t n) {
    if (pos >= size_) return append(p, n);
    if (uint64_t(pos) + n >= size_) {
      const char* src = static_cast<const char*>(p);
      if (inside(src)) {
        std::vector<char> copy(src, src + n);
        size_ = pos;
        return append(copy.data(), n);
      }
      size_ = pos;
      return append(p, n);
    }
    if (n) std::memmove(data_ + pos, p, n);
    return true;
  }

  // Removes n bytes at pos (or everything from pos on); an emptied buffer gives its blocks back unless
  // keep is set.
  void erase(uint32_t pos, uint32_t n, bool keep = false) {
    if (pos > size_) return;
    if (size_ - pos > n) {
      std::memmove(data_ + pos, data_ + pos + n, size_ - pos - n);
      size_ -= n;
    } else {
      size_ = pos;
    }
    if (size_ == 0 && !keep) free();
  }

  // Releases the storage.
  void free() {
    if (data_) Allocator::ordered_free(data_, blocks_);
    data_ = nullptr;
    blocks_ = 0;
    size_ = 0;
  }

 private:
  bool inside(const char* p) const {
    if (!data_) return false;
    std::less<const char*> before;
    return !before(p, data_) && before(p, data_ + capacity());
  }

  char* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t blocks_ = 0;
};

}  // namespace sox_detail
