/*
 * Checks the receive factory's framing, its trace lines and its uri sets. Most tests pass a
 * hand-built byte vector through create, then compare the answered length, the built message and
 * the recorded lines. A standard packet's length includes its 10-byte header, so one with 8 body
 * bytes is expected to take 18. Recorded lines last until ClearLines, which matters where one test
 * traces two packets.
 */
#include "media/protocol/ProtocolFactory.h"

#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/VideoProxyNotices.h"
#include "media/protocol/VoiceText.h"
#include "testing/support/media/protocol/GoldenPackets.h"
#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;

namespace {

class ProtocolFactoryTest : public ProtocolTest {
 protected:
  // Runs the factory over bytes the caller has at hand.
  int32_t create(const Bytes& bytes, ProtocolPtr<>& out, size_t available = SIZE_MAX) {
    ProtocolBase* message = reinterpret_cast<ProtocolBase*>(0x1);  // the factory clears it first
    const int32_t n =
        CreateProtocolFromPacket(bytes.data(), int32_t(std::min(available, bytes.size())), &message);
    // out takes over whatever the factory left, so the null checks in the tests also catch a
    // pointer that was not cleared.
    out.reset(message);
    return n;
  }

  static Bytes stopVoicePacket(uint16_t code = 200) { return packetWithBody(MakeUri(66), Bytes(8, 0), code); }
};

const char kWaitLine[] = "[PROTOCOL] do not proto uri:";

// The length field takes four bytes, so with three the factory cannot frame anything yet and stays
// silent.
TEST_F(ProtocolFactoryTest, ThreeBytesWaitWithoutATrace) {
  ProtocolPtr<> m;
  EXPECT_EQ(create(Bytes{14, 0, 0}, m), 0);
  EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(Lines().empty());
  // Null data answers 0 even with 20 bytes claimed, and the null message pointer must not be
  // written through.
  EXPECT_EQ(CreateProtocolFromPacket(nullptr, 20, nullptr), 0);
}

TEST_F(ProtocolFactoryTest, PacketSplitOverReceptionsWaitsForItsLastByte) {
  Bytes packet = packetWithBody(MakeUri(66), Bytes(10, 0));  // a 20-byte packet
  ProtocolPtr<> m;
  EXPECT_EQ(create(packet, m, 14), 0);
  EXPECT_EQ(m, nullptr);
  // The uri lies in bytes 4 to 7, already among the 14 at hand, yet the line gives 0 while the
  // packet is incomplete.
  EXPECT_TRUE(HasLine("[PROTOCOL] do not proto uri:0 protolen:20 length:14\n"));
  EXPECT_EQ(create(packet, m), 20);
  EXPECT_NE(m, nullptr);
}

TEST_F(ProtocolFactoryTest, CoalescedPacketsAreTakenOneAtATime) {
  ProtocolPtr<> stop(NewProtocolStopVoice(5, 6));
  const Bytes first = serialize(stop.get());
  const Bytes stream = cat({first, packetWithBody(MakeUri(815), Bytes(12, 7))});
  ProtocolPtr<> m;
  const int32_t n = create(stream, m);
  ASSERT_EQ(n, int32_t(first.size()));
  EXPECT_NE(dynamic_cast<ProtocolStopVoice*>(m.get()), nullptr);
  EXPECT_EQ(m->GetProtocolLength(), first.size());
  ProtocolBase* second = nullptr;
  // n moves the start to the second packet, whose 12 body bytes and header make 22.
  EXPECT_EQ(CreateProtocolFromPacket(stream.data() + n, int32_t(stream.size()) - n, &second), 22);
  // Owned before the ASSERT, which returns from the test on failure and would otherwise leak the
  // message.
  ProtocolPtr<> hold(second);
  ASSERT_NE(dynamic_cast<ProtocolMediaProxyPingRes*>(second), nullptr);
  EXPECT_EQ(static_cast<ProtocolMediaProxyPingRes*>(second)->Stampc(), 0x07070707u);
}

TEST_F(ProtocolFactoryTest, BuiltMessageRecordsThePacketLength) {
  ProtocolPtr<> m = parse(packetWithBody(MakeUri(10037), cat({le(3, 4), le(0, 4), Bytes(7, 0)})));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetProtocolLength(), 25u);
}

TEST_F(ProtocolFactoryTest, IgnoredUriIsConsumedSilently) {
  ProtocolPtr<> m;
  EXPECT_EQ(create(packetWithBody(MakeUri(863), Bytes(5, 1)), m), 15);
  EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(ProtocolFactoryTest, UnhandledUrisAreConsumedAndTraced) {
  ProtocolPtr<> m;
  // Known but not received by the client: the first line only.
  EXPECT_EQ(create(packetWithBody(MakeUri(179), Bytes(4, 0)), m), 14);
  EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(HasLine("[PROTOCOL] do not proto uri:179 protolen:14 length:14\n"));
  EXPECT_EQ(CountLines("can't find"), 0);
  ClearLines();
  // Unknown: the second line as well.
  EXPECT_EQ(create(packetWithBody(MakeUri(12345), Bytes(4, 0)), m), 14);
  EXPECT_TRUE(HasLine("[PROTOCOL] do not proto uri:12345 protolen:14 length:14\n"));
  // The first number is the raw uri, 12345 * 256 + 2 = 3160322; the second is that value shifted
  // right by 8 bits.
  EXPECT_TRUE(HasLine("[PROTOCOL]parse protocol raw can't find 3160322 12345 14 14\n"));
}

TEST_F(ProtocolFactoryTest, FailureCodeBuildsNothingExceptWhereTheFailureIsTheNews) {
  ProtocolPtr<> m;
  EXPECT_EQ(create(stopVoicePacket(404), m), 18);
  EXPECT_EQ(m, nullptr);

  // The body carries 1, 1, but with code 404 both flags must read false. Assigning to m keeps the
  // message alive while sw points to it.
  auto* sw = dynamic_cast<ProtocolVoiceTextSwitch*>(
      (m = parse(packetWithBody(MakeUri(20001), Bytes{1, 1}, 404))).get());
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->GetResCode(), 404);
  EXPECT_FALSE(sw->VoiceEnabled());
  EXPECT_FALSE(sw->TextEnabled());
  EXPECT_EQ(sw->GetUri(), MakeUri(20001));
}

TEST_F(ProtocolFactoryTest, StreamThatCannotHoldAPacketIsBrokenNotStalled) {
  ProtocolPtr<> m;
  // A standard length below the header's own ten bytes.
  EXPECT_EQ(create(cat({le(9, 4), le(MakeUri(66), 4), le(200, 2)}), m), kProtocolBroken);
  // Twelve zero bytes are enough for a header but claim length 0, which no further bytes could
  // mend.
  EXPECT_EQ(create(Bytes(12, 0), m), kProtocolBroken);
  EXPECT_EQ(m, nullptr);
  // A compact word of type 2 with length 0.
  EXPECT_EQ(create(le(0x80000002u, 4), m), kProtocolBroken);
  EXPECT_TRUE(HasLine("[PROTOCOL] do not proto uri:0 protolen:0 length:4\n"));
}

TEST_F(ProtocolFactoryTest, CompactVoicePacketsAreConsumedAndDropped) {
  ProtocolPtr<> m;
  // Type 2, 8 bytes long.
  Bytes compact = cat({le(0x80000000u | (8 << 4) | 2, 4), Bytes(4, 0x55)});
  EXPECT_EQ(create(compact, m), 8);
  EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(HasLine("packed voice packet recieved, but ignored\n"));
  EXPECT_TRUE(HasLine("[PROTOCOL] do not proto uri:0 protolen:8 length:8\n"));
  EXPECT_EQ(CountLines("can't find"), 0);
  // Another type is consumed without a look; its type is no known uri.
  ClearLines();
  // Only byte 0 changes, from 0x82 to 0x85. Its high nibble holds the low length bits, so the
  // length stays 8, and bit 31 lies in byte 3.
  compact[0] = uint8_t((8 << 4) | 5);
  EXPECT_EQ(create(compact, m), 8);
  EXPECT_FALSE(HasLine("packed voice packet recieved, but ignored\n"));
  EXPECT_TRUE(HasLine("[PROTOCOL]parse protocol raw can't find 5 0 8 8\n"));
  // Longer than the bytes at hand: wait.
  EXPECT_EQ(create(compact, m, 7), 0);
}

TEST_F(ProtocolFactoryTest, UriGroups) {
  EXPECT_EQ(VideoProxyProtocolUris().size(), 25u);
  EXPECT_EQ(P2PProtocolUris().size(), 21u);
  EXPECT_EQ(KnownProtocolUris().size(), 100u);
  EXPECT_TRUE(KnownProtocolUris().count(MakeUri(17, 4)));
  // A bare 2, not a MakeUri value: a compact packet's type is looked up as a raw uri, so type 2
  // leaves no "can't find" line.
  EXPECT_TRUE(KnownProtocolUris().count(2));
  EXPECT_TRUE(P2PProtocolUris().count(MakeUri(10000, kPeerService)));
  EXPECT_TRUE(VideoProxyProtocolUris().count(MakeUri(10490)));
  // Built by the factory, yet not among the known uris: traced when built.
  EXPECT_FALSE(KnownProtocolUris().count(MakeUri(10490)));
  ProtocolPtr<> m = parse(packetWithBody(MakeUri(10490), Bytes(17, 0)));
  ASSERT_NE(dynamic_cast<ProtocolForceConnectVideoProxy3*>(m.get()), nullptr);
  EXPECT_EQ(CountLines("not in known uris"), 1);
}

TEST_F(ProtocolFactoryTest, EveryOtherBuiltMessageHasAKnownUri) {
  // The factory traces only 10490|2 as built yet unknown, without looking the others up: each golden packet
  // that builds a message must therefore carry a known uri.
  for (const GoldenPacket& golden : GoldenPackets()) {
    if (!golden.received) continue;
    SCOPED_TRACE(golden.name);
    ProtocolPtr<> m = parse(golden.packet);
    ASSERT_NE(m, nullptr);
    // A uri must be missing from the set exactly when it is 10490, so a message with another
    // unlisted uri fails here once it has a golden packet.
    EXPECT_EQ(KnownProtocolUris().count(m->GetUri()) == 0, m->GetUri() == MakeUri(10490));
  }
}

TEST_F(ProtocolFactoryTest, EveryPrefixOfAPacketWaits) {
  const Bytes packet = packetWithBody(MakeUri(20001), Bytes{1, 0});
  // The 12-byte packet is cut at 0 to 11 bytes, so the cuts fall in the length, the uri, the code
  // and the body.
  for (size_t n = 0; n < packet.size(); ++n) {
    ProtocolPtr<> m;
    EXPECT_EQ(create(packet, m, n), 0) << n;
    EXPECT_EQ(m, nullptr);
  }
}

}  // namespace
