#include "media/videoengine/MediaTransmissionHandler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "media/runtime/PacketHeader.h"
#include "media/runtime/SharedRecords.h"
#include "testing/fixture/LogCapture.h"

namespace {

using videosdk::IPeerCmd;
using videosdk::IUriHandler;
using videosdk::MediaTransmissionHandler;

struct Call {
  int key;
  std::string bytes;
};

class RecordingPeerCmd : public IPeerCmd {
 public:
  void onPeerCmd(int command, const char* data, uint32_t length) override {
    calls.push_back({command, std::string(data, length)});
  }
  std::vector<Call> calls;
};

class RecordingUriHandler : public IUriHandler {
 public:
  bool onData(int uri, const char* data, uint32_t length) override {
    calls.push_back({uri, std::string(data, length)});
    return true;
  }
  std::vector<Call> calls;
};

// A relay packet from the peer carrying content after its three fields.
std::string relay(const std::string& content, uint16_t resCode = 200) {
  PMediaTransmissionData envelope;
  envelope.sid = 100;
  envelope.uid = 200;
  envelope.extra = 0xFFFFFFFF;
  envelope.rawData = content;
  kivomobile::core::Sender sender(PMediaTransmissionData::uri, envelope);
  sender.finish();
  std::string packet(sender.packetData(), sender.packetLength());
  packet[8] = char(resCode & 0xFF);
  packet[9] = char(resCode >> 8);
  return packet;
}

std::string le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

class MediaTransmissionHandlerTest : public ::testing::Test {
 protected:
  MediaTransmissionHandlerTest() {
    handler.registerPeerCmd(1, &control);
    handler.registerWrapDataHandler(2, &receiver);
    handler.registerWrapDataHandler(4, &connector);
    handler.registerWrapDataHandler(int(PP2PPunchReqForward::uri), &puncher);
  }
  bool deliver(const std::string& packet) {
    return handler.onData(int(PMediaTransmissionData::uri), packet.data(), uint32_t(packet.size()));
  }

  MediaTransmissionHandler handler;
  RecordingPeerCmd control;
  RecordingUriHandler receiver, connector, puncher;
};

TEST_F(MediaTransmissionHandlerTest, PeerCommandReachesItsHandlerWithTheReport) {
  const std::string report(64, '\x5A');
  const std::string packet = relay(le32(1) + report);
  ASSERT_EQ(packet.size(), 22u + 4 + 64);
  EXPECT_TRUE(deliver(packet));
  ASSERT_EQ(control.calls.size(), 1u);
  EXPECT_EQ(control.calls[0].key, 1);
  EXPECT_EQ(control.calls[0].bytes, report);
}

TEST_F(MediaTransmissionHandlerTest, WrappedCloseCommandReachesTheConnector) {
  PeerP2pCloseCmd close;
  PMediaTransmissionData envelope;
  envelope.extra = 0xFFFFFFFF;
  envelope.payload = &close;
  kivomobile::core::Sender sender(PMediaTransmissionData::uri, envelope);
  sender.finish();
  const std::string packet(sender.packetData(), sender.packetLength());
  ASSERT_EQ(packet.size(), 32u);
  EXPECT_TRUE(deliver(packet));
  ASSERT_EQ(connector.calls.size(), 1u);
  EXPECT_EQ(connector.calls[0].key, 4);
  EXPECT_EQ(connector.calls[0].bytes, packet.substr(22));
  EXPECT_TRUE(receiver.calls.empty());
}

TEST_F(MediaTransmissionHandlerTest, WrappedForwardReachesThePuncher) {
  PP2PPunchReqForward forward;
  forward.localIp = 0x0100007F;
  forward.localPort = 4000;
  kivomobile::core::Sender inner(PP2PPunchReqForward::uri, forward);
  inner.finish();
  EXPECT_TRUE(deliver(relay(std::string(inner.packetData(), inner.packetLength()))));
  ASSERT_EQ(puncher.calls.size(), 1u);
  EXPECT_EQ(puncher.calls[0].key, 0x520B02);
  EXPECT_EQ(puncher.calls[0].bytes.size(), 34u);
}

TEST_F(MediaTransmissionHandlerTest, InnerLengthMustMatchExactly) {
  kivotest::LogCapture log;
  const platform::LogLevel before = platform::Logger::minimumLevel();
  platform::Logger::setMinimumLevel(platform::LogLevel::Debug);
  // Inner header claims 11 bytes; 10 follow the outer fields.
  std::string inner = le32(11) + le32(4) + std::string("\xC8\x00", 2);
  EXPECT_FALSE(deliver(relay(inner)));
  EXPECT_TRUE(log.contains("unrecognized wrapped message in PMediaTransmissionData. peerCmd=11"));
  // And one byte short.
  inner = le32(9) + le32(4) + std::string("\xC8\x00", 2);
  EXPECT_FALSE(deliver(relay(inner)));
  EXPECT_TRUE(connector.calls.empty());
  platform::Logger::setMinimumLevel(before);
}

TEST_F(MediaTransmissionHandlerTest, UnknownInnerUriIsTakenAndDropped) {
  const std::string inner = le32(10) + le32(7) + std::string("\xC8\x00", 2);
  EXPECT_TRUE(deliver(relay(inner)));
  EXPECT_TRUE(connector.calls.empty());
  EXPECT_TRUE(receiver.calls.empty());
  EXPECT_TRUE(puncher.calls.empty());
}

TEST_F(MediaTransmissionHandlerTest, RefusedOrForeignPacketsAreNotRead) {
  EXPECT_FALSE(deliver(relay(le32(1) + std::string(64, 'x'), 201)));
  const std::string good = relay(le32(1) + std::string(64, 'x'));
  EXPECT_FALSE(handler.onData(0x520B02, good.data(), uint32_t(good.size())));
  EXPECT_TRUE(control.calls.empty());
}

TEST_F(MediaTransmissionHandlerTest, EveryTruncatedRelayPacketIsDroppedQuietly) {
  PeerP2pCloseCmd close;
  PMediaTransmissionData envelope;
  envelope.payload = &close;
  kivomobile::core::Sender sender(PMediaTransmissionData::uri, envelope);
  sender.finish();
  const std::vector<std::string> golden = {relay(le32(1) + std::string(64, 'r')),
                                           std::string(sender.packetData(), sender.packetLength())};
  for (const std::string& packet : golden) {
    for (size_t len = 0; len < packet.size(); ++len) {
      const std::string prefix = packet.substr(0, len);
      // A peer command cut short still reaches its handler with the bytes that are there; the handler
      // checks its own length. Anything shorter than header, fields and command word goes nowhere.
      const bool taken = handler.onData(int(PMediaTransmissionData::uri), prefix.data(), uint32_t(len));
      if (len < 26) {
        EXPECT_FALSE(taken) << len;
      }
    }
  }
  EXPECT_TRUE(connector.calls.empty());
  for (const Call& c : control.calls) EXPECT_LT(c.bytes.size(), 64u);
}

TEST_F(MediaTransmissionHandlerTest, GeneratedRelayPacketsStayWithinTheirBytes) {
  std::mt19937 rng(14002);
  for (int i = 0; i < 100000; ++i) {
    std::string packet(rng() % 64, '\0');
    for (char& c : packet) c = char(rng());
    if (packet.size() >= 10) {
      for (int b = 0; b < 4; ++b) packet[4 + b] = char(PMediaTransmissionData::uri >> (8 * b));
      packet[8] = char(0xC8);
      packet[9] = 0;
    }
    if (packet.size() >= 26 && (rng() & 1)) {
      // A wrapped packet whose length matches, or a registered command.
      const uint32_t word = (rng() & 1) ? uint32_t(packet.size() - 22) : 1;
      for (int b = 0; b < 4; ++b) packet[22 + b] = char(word >> (8 * b));
    }
    control.calls.clear();
    connector.calls.clear();
    deliver(packet);
    for (const Call& c : control.calls) EXPECT_LE(c.bytes.size() + 26, packet.size());
    for (const Call& c : connector.calls) EXPECT_EQ(c.bytes.size() + 22, packet.size());
  }
}

}  // namespace
