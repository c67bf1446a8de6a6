#pragma once
// The standard media packet: a 10-byte little-endian header (total length including the header, uri =
// command << 8 | service, result code) followed by the marshalled body. Header, Request and Sender of the
// call engines (kivomobile::sox), and the raw-byte helpers that frame and route packets before they are
// parsed.
#include <cstdint>
#include <type_traits>

#include "media/runtime/KivomobileSox.h"

namespace kivomobile {

inline constexpr uint32_t kPacketHeaderLength = 10;
inline constexpr uint16_t kResCodeSuccess = 200;

class Header {
 public:
  Header() = default;
  uint32_t getUri() const { return uri_; }
  void setUri(int32_t uri) { uri_ = uint32_t(uri); }
  uint16_t getResCode() const { return resCode_; }
  uint32_t getLength() const { return length_; }

 protected:
  uint32_t length_ = 0;
  uint32_t uri_ = 0;
  uint16_t resCode_ = kResCodeSuccess;
};

namespace detail {

// A received packet: the reader covers every byte given, starting at the header.
template <class Unpack>
class BasicRequest : public Header {
 public:
  BasicRequest(const void* data, uint32_t len) : reader_(data, len) {}
  virtual ~BasicRequest() = default;

  // Reads length, uri and result code; the reader is left at the body.
  void popHeader() {
    length_ = reader_.pop_uint32();
    uri_ = reader_.pop_uint32();
    resCode_ = reader_.pop_uint16();
  }
  const Unpack& getPackData() const { return reader_; }

 private:
  Unpack reader_;
};

// One outgoing packet built in a single buffer: 10 reserved header bytes, then the body's fields.
template <class PackBuffer, class Pack, class Marshallable>
class BasicSender {
 public:
  BasicSender(uint32_t uri, const Marshallable& body)
      : headerWriter_(buffer_, 0), bodyWriter_(buffer_, kPacketHeaderLength) {
    header_.setUri(int32_t(uri));
    body.marshal(bodyWriter_);
  }
  BasicSender(const BasicSender&) = delete;
  BasicSender& operator=(const BasicSender&) = delete;

  // Writes the header: total length, uri, result code 200.
  void finish() {
    put(0, 10 + bodyLength(), 4);
    put(4, header_.getUri(), 4);
    put(8, header_.getResCode(), 2);
  }
  const char* packetData() const { return headerWriter_.data(); }
  uint32_t headerLength() const { return kPacketHeaderLength; }
  uint32_t bodyLength() const { return bodyWriter_.size(); }
  uint32_t packetLength() const { return headerLength() + bodyLength(); }

 private:
  void put(uint32_t pos, uint32_t v, int width) {
    char bytes[4];
    sox_detail::storeLe(bytes, v, width);
    buffer_.replace(pos, bytes, uint32_t(width));
  }

  Header header_;
  PackBuffer buffer_;
  Pack headerWriter_;
  Pack bodyWriter_;
};

}  // namespace detail

namespace core {
using Request = detail::BasicRequest<sox::Unpack>;
using Sender = detail::BasicSender<sox::PackBuffer, sox::Pack, sox::Marshallable>;
}  // namespace core

// Raw header fields of a packet starting at p (no alignment needed; the caller guarantees the bytes).
uint32_t peekLen(const void* p);
uint32_t peekUri(const void* p);
bool peekCompactHeader(const void* p);
uint32_t peekCompactLen(const void* p);
uint32_t peekCompactUri(const void* p);
uint32_t readUint32Unaligned(const void* p);

// Length of the packet at the head of a received byte stream (standard or compact header): the length when a
// whole packet is at hand, 0 when more bytes are needed, -1 when the length word cannot be a packet's
// (shorter than its own header), which the stream's owner treats as a broken connection.
int peekFrameLength(const void* p, uint32_t available);

// Writes value into buf, least significant byte first when littleEndian; answers the bytes written.
template <class T>
int MarshalNumber(void* buf, T value, bool littleEndian) {
  static_assert(std::is_unsigned_v<T> && sizeof(T) <= 4, "MarshalNumber takes uint8, uint16 or uint32");
  auto* out = static_cast<uint8_t*>(buf);
  for (size_t i = 0; i < sizeof(T); ++i) {
    const uint8_t byte = uint8_t(uint32_t(value) >> (8 * i));
    out[littleEndian ? i : sizeof(T) - 1 - i] = byte;
  }
  return int(sizeof(T));
}

}  // namespace kivomobile
