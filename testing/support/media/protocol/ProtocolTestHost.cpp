// The host and helpers shared by the protocol tests and the fuzz seed maker.
#include "testing/support/media/protocol/ProtocolTestHost.h"

#include "media/base/MediaLibrary.h"

namespace protocoltest {

void StartLibrary() {
  if (!IsLibraryInitialized()) {
    mediatest::SetVersionText(kClientVersion);
    mediatest::StartLibrary();
  }
  // Runs on repeat calls too, so lines left by an earlier test or by the start itself are not
  // counted.
  mediatest::ClearLines();
}

int CountLines(const std::string& part) {
  int n = 0;
  // A line counts once however often it contains part; an empty part matches every line.
  for (const LogLine& line : mediatest::Lines())
    if (line.text.find(part) != std::string::npos) ++n;
  return n;
}

Bytes packetWithBody(ProtocolUri uri, const Bytes& body, uint16_t resCode) {
  // The length field counts the header as well as the body. The result code lands at offsets 8 and
  // 9, the bytes packetOf overwrites.
  Bytes packet = cat({le(body.size() + kProtocolHeaderSize, 4), le(uri, 4), le(resCode, 2)});
  packet.insert(packet.end(), body.begin(), body.end());
  return packet;
}

Bytes serialize(ProtocolBase* message) {
  if (!message) {
    ADD_FAILURE() << "no message to serialize";
    return {};
  }
  // The 0xEE fill makes a byte that Serialize skips stand out from a written zero.
  Bytes out(message->GetBufferSize(), 0xEE);
  const uint32_t written = message->Serialize(out.data(), uint32_t(out.size()));
  EXPECT_EQ(written, message->GetBufferSize()) << "uri " << (message->GetUri() >> 8);
  out.resize(written);
  return out;
}

ProtocolPtr<> parse(const Bytes& packet) {
  ProtocolBase* message = nullptr;
  const int32_t consumed = CreateProtocolFromPacket(packet.data(), int32_t(packet.size()), &message);
  EXPECT_EQ(consumed, int32_t(packet.size()));
  // The returned pointer takes ownership, and is null if the factory set no message; parseAs
  // reports that case.
  return ProtocolPtr<>(message);
}

Bytes le(uint64_t value, int width) {
  Bytes out;
  // Lowest byte first, so le(0x1234, 2) gives 34 12. Bytes beyond width are dropped; width must
  // not exceed 8, since a 64-bit shift is undefined.
  for (int i = 0; i < width; ++i) out.push_back(uint8_t(value >> (8 * i)));
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace protocoltest
