#pragma once
// The protocol tests' start of the media library (with the shared test host, which the library keeps for the
// process), the log lines it records, and helpers that build and read packets for the byte-exact tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/runtime/SoxPacket.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace protocoltest {

using Bytes = std::vector<uint8_t>;

// The characters of s as bytes.
inline Bytes str(std::string_view s) { return kivotest::bytesOf(s); }

// The client version text the host gives the library.
inline constexpr const char* kClientVersion = "1.0";

using LogLine = mediatest::HostLine;

// Starts the library with the test host (client version kClientVersion) unless it is started, and clears the
// recorded lines.
void StartLibrary();
using mediatest::ClearLines;
using mediatest::HasLine;
using mediatest::Lines;
// Whether log lines are kept (the generated-input loop turns it off).
using mediatest::SetRecording;
// Lines that contain part.
int CountLines(const std::string& part);

// The fixture of the protocol tests.
class ProtocolTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    StartLibrary();
    SetRecording(true);
  }
};

// The packet of uri with record as its body, as a peer would write it, with the given result code.
template <class Record>
Bytes packetOf(ProtocolUri uri, const Record& record, uint16_t resCode = kProtocolResOk) {
  core::Sender sender(uri, record);
  sender.finish();
  Bytes packet(sender.packetData(), sender.packetData() + sender.packetLength());
  packet[8] = uint8_t(resCode);
  packet[9] = uint8_t(resCode >> 8);
  return packet;
}

// A packet of uri around the given body bytes.
Bytes packetWithBody(ProtocolUri uri, const Bytes& body, uint16_t resCode = kProtocolResOk);

// Serializes into a buffer of exactly GetBufferSize bytes (expecting every byte written) and answers the
// bytes.
Bytes serialize(ProtocolBase* message);
// The body of a packet.
inline Bytes bodyOf(const Bytes& packet) {
  return packet.size() > kProtocolHeaderSize ? Bytes(packet.begin() + kProtocolHeaderSize, packet.end())
                                             : Bytes();
}

// Runs the factory over a whole packet; expects it to take all of it.
ProtocolPtr<> parse(const Bytes& packet);
// The same, expecting a message of class T.
template <class T>
ProtocolPtr<T> parseAs(const Bytes& packet) {
  ProtocolPtr<> message = parse(packet);
  T* typed = dynamic_cast<T*>(message.get());
  EXPECT_NE(typed, nullptr) << "no message of the expected class";
  if (!typed) return ProtocolPtr<T>();
  message.release();
  return ProtocolPtr<T>(typed);
}

// Serialize and factory: the message rebuilt from its own bytes.
template <class T>
ProtocolPtr<T> roundTrip(ProtocolBase* message) {
  return parseAs<T>(serialize(message));
}

// Little-endian integers, for building expected bytes.
Bytes le(uint64_t value, int width);
Bytes cat(std::initializer_list<Bytes> parts);

}  // namespace protocoltest
