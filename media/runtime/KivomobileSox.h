#pragma once
// The call engines' marshalling: little-endian fields in 2048-byte-block buffers. A read past the end of the
// input throws UnpackError with the failing read's text ("pop_uint32: not enough data"); a failed write
// throws PacketError ("push_varstr: varstr too big", "append buffer overflow"). Receive paths catch
// PacketError around each packet and drop the packet.
#include <ostream>
#include <stdexcept>

#include "media/runtime/Marshal.h"

namespace kivomobile::sox {

class PacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UnpackError : public PacketError {
 public:
  using PacketError::PacketError;
};

struct MarshalPolicy {
  static constexpr bool kLenient = false;
  static constexpr uint32_t kPackBlockSize = 2048;
  [[noreturn]] static void shortInput(const char* what) { throw UnpackError(what); }
  [[noreturn]] static void writeFailure(const char* what) { throw PacketError(what); }
};

template <uint32_t BlockSize>
using default_block_allocator_malloc_free = sox_detail::default_block_allocator_malloc_free<BlockSize>;
template <class Allocator, uint32_t MaxBlocks>
using BlockBuffer = sox_detail::BlockBuffer<Allocator, MaxBlocks>;

using Varstr = sox_detail::Varstr;
using PackBuffer = sox_detail::BasicPackBuffer<MarshalPolicy>;
using Pack = sox_detail::BasicPack<MarshalPolicy>;
using Unpack = sox_detail::BasicUnpack<MarshalPolicy>;

// The base of every record of the call engines: it writes and reads its own fields, with no length or tag.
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

inline Pack& operator<<(Pack& p, const Marshallable& m) {
  m.marshal(p);
  return p;
}
inline const Unpack& operator>>(const Unpack& p, Marshallable& m) {
  m.unmarshal(p);
  return p;
}

using sox_detail::marshal_container;
using sox_detail::unmarshal_container;
using sox_detail::operator<<;
using sox_detail::operator>>;

}  // namespace kivomobile::sox
