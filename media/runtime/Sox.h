#pragma once
// The media library's marshalling: little-endian fields in 4096-byte-block buffers. A read past the end of
// the input never throws: integers read as 0 and consume nothing, strings and byte runs yield what is left. A
// failed write throws PackError ("push_varstr: varstr too big", "append buffer overflow").
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <utility>

#include "media/runtime/Marshal.h"

namespace sox {

class PacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UnpackError : public PacketError {
 public:
  using PacketError::PacketError;
};

class PackError : public PacketError {
 public:
  using PacketError::PacketError;
};

struct MarshalPolicy {
  static constexpr bool kLenient = true;
  static constexpr uint32_t kPackBlockSize = 4096;
  static void shortInput(const char* /*what*/) {}
  [[noreturn]] static void writeFailure(const char* what) { throw PackError(what); }
};

template <uint32_t BlockSize>
using default_block_allocator_malloc_free = sox_detail::default_block_allocator_malloc_free<BlockSize>;
template <class Allocator, uint32_t MaxBlocks>
using BlockBuffer = sox_detail::BlockBuffer<Allocator, MaxBlocks>;

using Varstr = sox_detail::Varstr;
using PackBuffer = sox_detail::BasicPackBuffer<MarshalPolicy>;
using Pack = sox_detail::BasicPack<MarshalPolicy>;
using Unpack = sox_detail::BasicUnpack<MarshalPolicy>;

// The base of every media library message.
class Marshallable {
 public:
  Marshallable() = default;
  Marshallable(const Marshallable&) = default;
  Marshallable& operator=(const Marshallable&) = default;
  virtual void marshal(Pack& p) const = 0;
  virtual void unmarshal(const Unpack& p) = 0;
  virtual ~Marshallable() = default;
  virtual std::ostream& trace(std::ostream& os) const {
    return os << "trace Marshallable [ not immplement ]";
  }
};

// A message without a body.
class Voidmable : public Marshallable {
 public:
  void marshal(Pack&) const override {}
  void unmarshal(const Unpack&) override {}
};

inline Pack& operator<<(Pack& p, const Marshallable& m) {
  m.marshal(p);
  return p;
}
inline const Unpack& operator>>(const Unpack& p, Marshallable& m) {
  m.unmarshal(p);
  return p;
}

// bool: one byte, the value's lowest bit; any non-zero byte reads as true.
inline Pack& operator<<(Pack& p, bool v) { return p.push_uint8(v ? 1 : 0); }
inline const Unpack& operator>>(const Unpack& p, bool& v) {
  v = p.pop_uint8() != 0;
  return p;
}
// A C string would otherwise be written as a bool.
Pack& operator<<(Pack& p, const char* s) = delete;

template <class K, class V>
Pack& operator<<(Pack& p, const std::pair<K, V>& kv) {
  p << kv.first;
  p << kv.second;
  return p;
}
template <class K, class V>
const Unpack& operator>>(const Unpack& p, std::pair<K, V>& kv) {
  p >> kv.first;
  p >> kv.second;
  return p;
}

using sox_detail::marshal_container;
using sox_detail::unmarshal_container;
using sox_detail::operator<<;
using sox_detail::operator>>;

}  // namespace sox
