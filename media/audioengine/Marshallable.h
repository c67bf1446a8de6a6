#pragma once
// The audio engine's message base and its packet helpers. Every message writes a complete packet (10-byte
// header: u32 total length, u32 uri, u16 result code 200; little-endian fields) and reads one. A read past
// the end of the input, or a field the format cannot hold, throws kivomobile::sox::UnpackError; receive
// paths catch it (parsePacket) and drop the packet.
#include <cstdint>
#include <string>

#include "media/runtime/KivomobileSox.h"

namespace audiosdk {

class Marshallable {
 public:
  // Writes the whole packet into out, replacing its contents.
  virtual void marshal(std::string& out) const = 0;
  // Parses a whole packet, header included.
  virtual void unmarshal(const char* data, int len) = 0;

 protected:
  ~Marshallable() = default;
};

// Builds one packet: the header is written first and its length patched by finish().
class PacketWriter {
 public:
  explicit PacketWriter(uint32_t uri, uint16_t resCode = 200);
  kivomobile::sox::Pack& pack() { return pack_; }
  // Patches the total length and answers the packet.
  std::string finish();

 private:
  kivomobile::sox::PackBuffer buffer_;
  kivomobile::sox::Pack pack_;
};

// Reads the header of a received packet; the reader is then positioned on the body.
class PacketReader {
 public:
  PacketReader(const char* data, int len);
  uint32_t length() const { return length_; }
  uint32_t uri() const { return uri_; }
  uint16_t resCode() const { return resCode_; }
  const kivomobile::sox::Unpack& body() const { return unpack_; }

 private:
  kivomobile::sox::Unpack unpack_;
  uint32_t length_;
  uint32_t uri_;
  uint16_t resCode_;
};

// Parses a packet into msg; false (nothing thrown) when the packet is too short or malformed.
template <class M>
bool parsePacket(M& msg, const char* data, int len) {
  try {
    msg.unmarshal(data, len);
    return true;
  } catch (const kivomobile::sox::PacketError&) {
    return false;
  }
}

}  // namespace audiosdk
