#pragma once
// The little-endian marshalling shared by the two marshalling namespaces. Everything here is a template over
// a policy that says how short input is reported (the call engines' reader throws, the media library's reader
// yields zeros), the write buffer's block size and which error a failed write throws.
// kivomobile/sox (KivoSox.h) and sox (Sox.h) expose it under their own names.
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "media/runtime/BlockBuffer.h"

namespace sox_detail {

inline void storeLe(char* out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out[i] = char(uint8_t(v >> (8 * i)));
}

inline uint64_t loadLe(const char* in, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= uint64_t(uint8_t(in[i])) << (8 * i);
  return v;
}

// A view of a byte string inside a reader's input; valid while that input stays in place.
class Varstr {
 public:
  Varstr() = default;
  Varstr(const char* data, uint32_t size) : data_(data), size_(size) {}
  const char* data() const { return data_; }
  uint32_t size() const { return size_; }
  void set(const char* data, uint32_t size) {
    data_ = data;
    size_ = size;
  }
  std::string str() const { return data_ ? std::string(data_, size_) : std::string(); }

 private:
  const char* data_ = nullptr;
  uint32_t size_ = 0;
};

// The write side's buffer: a failed growth is thrown as the policy's write error.
template <class Policy>
class BasicPackBuffer
    : public BlockBuffer<default_block_allocator_malloc_free<Policy::kPackBlockSize>, 65536> {
  using Base = BlockBuffer<default_block_allocator_malloc_free<Policy::kPackBlockSize>, 65536>;

 public:
  using Base::data;
  using Base::size;
  void append(const void* p, uint32_t n) {
    if (!Base::append(p, n)) Policy::writeFailure("append buffer overflow");
  }
  void resize(uint32_t n) {
    if (!Base::resize(n, 0)) Policy::writeFailure("resize buffer overflow");
  }
  void replace(uint32_t pos, const void* p, uint32_t n) {
    if (!Base::replace(pos, p, n)) Policy::writeFailure("replace buffer overflow");
  }
};

// Appends little-endian fields to a pack buffer. Several writers may share one buffer; every push goes to the
// buffer's end.
template <class Policy>
class BasicPack {
 public:
  using Buffer = BasicPackBuffer<Policy>;

  // Reserves `offset` zero bytes in front of this writer's data.
  explicit BasicPack(Buffer& buffer, uint32_t offset = 0) : buffer_(buffer), origin_(buffer.size() + offset) {
    if (uint64_t(buffer.size()) + offset > 0xFFFFFFFFu) Policy::writeFailure("resize buffer overflow");
    buffer_.resize(origin_);
  }
  virtual ~BasicPack() = default;
  BasicPack(const BasicPack&) = delete;
  BasicPack& operator=(const BasicPack&) = delete;

  char* data() const { return buffer_.data() ? buffer_.data() + origin_ : nullptr; }
  uint32_t size() const { return buffer_.size() - origin_; }

  BasicPack& push(const void* p, uint32_t n) {
    buffer_.append(p, n);
    return *this;
  }
  BasicPack& push_uint8(uint8_t v) { return pushLe(v, 1); }
  BasicPack& push_uint16(uint16_t v) { return pushLe(v, 2); }
  BasicPack& push_uint32(uint32_t v) { return pushLe(v, 4); }
  BasicPack& push_uint64(uint64_t v) { return pushLe(v, 8); }

  BasicPack& push_varstr(const void* p, size_t n) {
    if (n > 0xFFFF) Policy::writeFailure("push_varstr: varstr too big");
    push_uint16(uint16_t(n));
    return push(p, uint32_t(n));
  }
  BasicPack& push_varstr(const std::string& s) { return push_varstr(s.data(), s.size()); }

  BasicPack& push_varstr32(const void* p, uint32_t n) requires Policy::kLenient {
    push_uint32(n);
    return push(p, n);
  }
  BasicPack& push_varstr32(const std::string& s) requires Policy::kLenient {
    return push_varstr32(s.data(), uint32_t(s.size()));
  }

  // Overwrites bytes at a buffer offset (counted from the buffer's start, not this writer's origin).
  uint32_t replace(uint32_t pos, const void* p, uint32_t n) requires(!Policy::kLenient) {
    buffer_.replace(pos, p, n);
    return pos + n;
  }
  uint32_t replace_uint8(uint32_t pos, uint8_t v) requires(!Policy::kLenient) { return replaceLe(pos, v, 1); }
  uint32_t replace_uint16(uint32_t pos, uint16_t v) requires(!Policy::kLenient) {
    return replaceLe(pos, v, 2);
  }
  uint32_t replace_uint32(uint32_t pos, uint32_t v) requires(!Policy::kLenient) {
    return replaceLe(pos, v, 4);
  }

 private:
  BasicPack& pushLe(uint64_t v, int width) {
    char bytes[8];
    storeLe(bytes, v, width);
    return push(bytes, uint32_t(width));
  }
  uint32_t replaceLe(uint32_t pos, uint64_t v, int width) {
    char bytes[8];
    storeLe(bytes, v, width);
    buffer_.replace(pos, bytes, uint32_t(width));
    return pos + uint32_t(width);
  }

  Buffer& buffer_;
  uint32_t origin_;
};

// Reads little-endian fields from a byte range it does not own. Reads are const: the position is mutable.
template <class Policy>
class BasicUnpack {
 public:
  BasicUnpack(const void* data, uint32_t size) : data_(static_cast<const char*>(data)), size_(size) {}
  virtual ~BasicUnpack() { data_ = nullptr; }
  BasicUnpack(const BasicUnpack&) = default;
  BasicUnpack& operator=(const BasicUnpack&) = default;

  void reset(const void* data, uint32_t size) const {
    data_ = static_cast<const char*>(data);
    size_ = size;
  }

  const char* data() const requires(!Policy::kLenient) { return data_; }
  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  uint8_t pop_uint8() const { return uint8_t(popLe(1, "pop_uint8: not enough data")); }
  uint16_t pop_uint16() const { return uint16_t(popLe(2, "pop_uint16: not enough data")); }
  uint32_t pop_uint32() const { return uint32_t(popLe(4, "pop_uint32: not enough data")); }
  uint64_t pop_uint64() const { return popLe(8, "pop_uint64: not enough data"); }

  uint32_t peek_uint32() const requires(!Policy::kLenient) {
    if (size_ < 4) Policy::shortInput("peek_uint32: not enough data");
    return uint32_t(loadLe(data_, 4));
  }

  // Strict form: the next n bytes, or the short-input error.
  const char* pop_fetch_ptr(uint32_t n) const requires(!Policy::kLenient) {
    if (size_ < n) Policy::shortInput("pop_fetch_ptr: not enough data");
    return take(n);
  }
  // Lenient form: n is lowered to the bytes that are left.
  const char* pop_fetch_ptr(uint32_t& n) const requires Policy::kLenient {
    if (n > size_) n = size_;
    return take(n);
  }

  Varstr pop_varstr_ptr() const {
    uint32_t n = pop_uint16();
    const char* p = pop_fetch_ptr(n);
    return Varstr(p, n);
  }
  std::string pop_varstr() const { return pop_varstr_ptr().str(); }

  Varstr pop_varstr32_ptr() const requires Policy::kLenient {
    uint32_t n = pop_uint32();
    const char* p = pop_fetch_ptr(n);
    return Varstr(p, n);
  }
  std::string pop_varstr32() const requires Policy::kLenient { return pop_varstr32_ptr().str(); }

 private:
  uint64_t popLe(uint32_t width, const char* shortText) const {
    if (size_ < width) {
      Policy::shortInput(shortText);
      return 0;
    }
    return loadLe(take(width), int(width));
  }
  const char* take(uint32_t n) const {
    const char* p = data_;
    data_ += n;
    size_ -= n;
    return p;
  }

  mutable const char* data_;
  mutable uint32_t size_;
};

// Stream operators for the integer fields and strings (varstr). Records (Marshallable) and the namespace's
// own extra types have their operators in their namespaces.
template <class P>
BasicPack<P>& operator<<(BasicPack<P>& p, uint8_t v) {
  return p.push_uint8(v);
}
template <class P>
BasicPack<P>& operator<<(BasicPack<P>& p, uint16_t v) {
  return p.push_uint16(v);
}
template <class P>
BasicPack<P>& operator<<(BasicPack<P>& p, uint32_t v) {
  return p.push_uint32(v);
}
template <class P>
BasicPack<P>& operator<<(BasicPack<P>& p, uint64_t v) {
  return p.push_uint64(v);
}
template <class P>
BasicPack<P>& operator<<(BasicPack<P>& p, const std::string& s) {
  return p.push_varstr(s);
}

template <class P>
const BasicUnpack<P>& operator>>(const BasicUnpack<P>& p, uint8_t& v) {
  v = p.pop_uint8();
  return p;
}
template <class P>
const BasicUnpack<P>& operator>>(const BasicUnpack<P>& p, uint16_t& v) {
  v = p.pop_uint16();
  return p;
}
template <class P>
const BasicUnpack<P>& operator>>(const BasicUnpack<P>& p, uint32_t& v) {
  v = p.pop_uint32();
  return p;
}
template <class P>
const BasicUnpack<P>& operator>>(const BasicUnpack<P>& p, uint64_t& v) {
  v = p.pop_uint64();
  return p;
}
template <class P>
const BasicUnpack<P>& operator>>(const BasicUnpack<P>& p, std::string& s) {
  s = p.pop_varstr();
  return p;
}

// The element a container read produces: map entries are read as a plain (key, value) pair.
template <class T>
struct ReadElement {
  using type = T;
};
template <class K, class V>
struct ReadElement<std::pair<const K, V>> {
  using type = std::pair<K, V>;
};

template <class Iterator>
struct ContainerOf {
  using type = typename Iterator::container_type;
};

// A uint32 count, then every element in container order.
template <class P, class Container>
BasicPack<P>& marshal_container(BasicPack<P>& p, const Container& c) {
  p.push_uint32(uint32_t(c.size()));
  for (const auto& e : c) p << e;
  return p;
}

// Reads a uint32 count and that many elements through `out` (a back inserter or an inserter). The count
// comes from the network, so reading stops at what the bytes can hold: when the input is used up in the
// lenient form, and whenever an element consumed nothing (a larger count could only repeat it).
template <class P, class OutputIterator>
const BasicUnpack<P>& unmarshal_container(const BasicUnpack<P>& p, OutputIterator out) {
  using Element = typename ReadElement<typename ContainerOf<OutputIterator>::type::value_type>::type;
  for (uint32_t count = p.pop_uint32(); count > 0; --count) {
    if (P::kLenient && p.empty()) break;
    const uint32_t before = p.size();
    Element e{};
    p >> e;
    if (p.size() == before) break;
    *out = std::move(e);
    ++out;
  }
  return p;
}

}  // namespace sox_detail
