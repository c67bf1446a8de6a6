/*
 * Runs the sender without a connector, on the fixture's clock and with a fake encoder. Frames go
 * in through onEncoded, packets are pulled with getNextPacket as the clock advances, and their
 * bytes are parsed again to check cutting, numbering and flags. Two further tests turn congestion
 * control on and follow the probing and its end.
 */
#include "media/videoengine/VideoSender.h"

#include <gtest/gtest.h>

#include <chrono>

#include "media/runtime/MachClock.h"
#include "media/videoengine/CongestionControlSettings.h"
#include "testing/support/media/videoengine/ControlTestSupport.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"
#include "media/videoengine/VideoId.h"
#include "media/videoengine/VideoProxyMessages.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

using namespace std::chrono_literals;

// Tests that need a congestion-control mode set it before make, because both the sender's
// constructor and createSendWindow read it.
class VideoSenderTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // The settings are shared by the whole process, so a mode left by another test would change
    // which window is made.
    CongestionControlSettings::resetSharedObject();
    clock().advance(1s);
    // 5 is our own uid; the ping tests compare against it.
    videoId.update(5, 7);
  }
  void TearDown() override {
    // The sender goes first, while the settings and the fixture's clock are still in place.
    sender.reset();
    CongestionControlSettings::resetSharedObject();
    KivoTest::TearDown();
  }
  void make() {
    sender = std::make_unique<VideoSender>(nullptr, &videoId);
    sender->setEncoder(&encoder);
    sender->createSendWindow();
  }
  // Everything the sender releases within the next 200 ms of the clock, each packet as its own string.
  std::vector<std::string> drain() {
    std::vector<std::string> out;
    // Twenty steps of 10 ms. The inner loop runs until the sender declines, because at 4 ms a
    // packet one step can release several.
    for (int step = 0; step < 20; ++step) {
      clock().advance(10ms);
      for (;;) {
        kivomobile::sox::PackBuffer buffer;
        kivomobile::sox::Pack pack(buffer);
        if (!sender->getNextPacket(pack)) break;
        out.emplace_back(pack.data(), pack.size());
      }
    }
    return out;
  }
  static PPackVideoStreamData parse(const std::string& bytes) {
    PPackVideoStreamData p;
    p.unmarshal(kivomobile::sox::Unpack(bytes.data(), uint32_t(bytes.size())));
    return p;
  }
  // The timestamp has four different bytes, so a wrong byte order shows in the payload.
  void encode(const std::string& frame, int32_t codec = 0, int32_t type = 2, uint32_t frameSeq = 3) {
    sender->onEncoded(true, reinterpret_cast<const uint8_t*>(frame.data()), int32_t(frame.size()), codec, type,
                      0x11223344, 0x11223344, frameSeq);
  }

  VideoId videoId;
  videotest::FakeEncoder encoder;
  std::unique_ptr<VideoSender> sender;
};

TEST_F(VideoSenderTest, PacketSizeFollowsTheCodeRate) {
  // Both sides of each bound are listed, because a rate equal to the bound still gets the smaller
  // packet.
  const std::vector<std::pair<int32_t, int32_t>> table = {{5000, 64},    {5001, 128},   {10000, 128}, {10001, 256},
                                                          {50000, 256},  {50001, 512},  {100000, 512},
                                                          {100001, 1024}};
  for (const auto& [rate, size] : table) EXPECT_EQ(VideoSender::packetSizeFor(rate), size) << rate;
}

TEST_F(VideoSenderTest, AThousandByteFrameAtTwentyKilobitsBecomesFourSegments) {
  encoder.rate = 20000;
  make();
  std::string frame(1000, '\0');
  // The bytes vary along the frame, so a piece lost, repeated or out of place spoils the
  // comparison with the rebuilt frame.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = char(i * 7);
  encode(frame);
  const auto packets = drain();
  ASSERT_EQ(packets.size(), 4u);
  std::string rebuilt;
  // Each size includes payload only; the first 252 hold the 4 timestamp bytes and 248 bytes of the
  // frame, and the last packet takes the remaining 248.
  const std::vector<size_t> sizes = {252, 252, 252, 248};
  for (size_t i = 0; i < 4; ++i) {
    const PPackVideoStreamData p = parse(packets[i]);
    // Sequence numbers run 2, 4, 6, 8.
    EXPECT_EQ(p.seq, 2 * (i + 1));
    EXPECT_EQ(p.byte2, 1);
    EXPECT_EQ(p.getFrameType(), 2);
    EXPECT_EQ(p.frameSeq, 3u);
    EXPECT_TRUE(p.isSubFrame());
    EXPECT_EQ(p.getSegmentIndex(), i);
    EXPECT_EQ(p.isSegmentEnd(), i == 3);
    EXPECT_FALSE(p.isResendPack());
    EXPECT_EQ(p.payload.size(), sizes[i]);
    rebuilt += p.payload;
  }
  EXPECT_EQ(rebuilt.substr(0, 4), std::string("\x44\x33\x22\x11"));
  EXPECT_EQ(rebuilt.substr(4), frame);
  EXPECT_EQ(sender->pktsVideoWriteAll(), 4u);
  EXPECT_EQ(sender->pktsVideoWriteNoDup(), 4u);
}

TEST_F(VideoSenderTest, ASmallFrameTravelsWholeWithoutSegmentIndex) {
  encoder.rate = 4000;
  make();
  // 60 bytes and the 4 of the timestamp fill a 64-byte packet exactly, the largest frame that
  // needs no second one at this rate.
  encode(std::string(60, 'x'));
  const auto packets = drain();
  ASSERT_EQ(packets.size(), 1u);
  const PPackVideoStreamData p = parse(packets[0]);
  EXPECT_EQ(p.payload.size(), 64u);
  EXPECT_FALSE(p.isSubFrame());
  EXPECT_FALSE(p.isSegmentEnd());
  EXPECT_EQ(p.getFlag(), PPackVideoStreamData::kHasTimestamp);
}

TEST_F(VideoSenderTest, InterleavedPredictedH264FramesAreMarkedAndOtherCodecsAreNot) {
  make();
  // The length 5 is given because the literal starts with zero bytes, at which a plain C string
  // would end. With the timestamp the frame has 13 bytes and fits in one packet at the smallest
  // size.
  const std::string interleaved = std::string("\x00\x00\x00\x01\x21", 5) + "rest";
  encode(interleaved, 0);
  // Same bytes and frame type, so the mark can differ only through the codec.
  encode(interleaved, 1, 2, 4);
  const auto packets = drain();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_TRUE(parse(packets[0]).getInterleaveMode());
  EXPECT_FALSE(parse(packets[1]).getInterleaveMode());
}

TEST_F(VideoSenderTest, ProbesFortyNineTimesTwoHundredMillisecondsApartThenStartsTheEncoder) {
  CongestionControlSettings::instance().setMode(1);
  make();
  clock().advance(1s);  // the engine clock is past 0, the mark of "never probed"
  EXPECT_FALSE(sender->encoderEnabled());
  EXPECT_EQ(sender->emptyFrameSize(), 0);
  std::vector<uint32_t> times;
  // 49 probes and the closing turn, 210 ms apart, take about 10.3 s; 1200 steps of 10 ms leave
  // room for that.
  for (int step = 0; step < 1200 && !sender->encoderEnabled(); ++step) {
    kivomobile::sox::PackBuffer buffer;
    kivomobile::sox::Pack pack(buffer);
    if (sender->getNextPacket(pack)) {
      kivomobile::kivop::P2pPing3 ping;
      ASSERT_TRUE(kivomobile::kivop::unpackP2pPing3(pack.data(), pack.size(), ping));
      EXPECT_EQ(pack.size(), 39u);
      EXPECT_EQ(ping.serial, times.size() + 1);
      EXPECT_EQ(ping.uid, 5u);
      times.push_back(kivomobile::MachClock::instance()->tick());
    }
    clock().advance(10ms);
  }
  ASSERT_EQ(times.size(), 49u);
  // The interval must be exceeded, not just met: at 200 ms the test 200 < 200 fails, and the next
  // 10 ms step sends the probe.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 210u);
  EXPECT_TRUE(sender->encoderEnabled());
}

TEST_F(VideoSenderTest, TheOtherSidesPingOrAnyAcknowledgementMeansThePeerIsReached) {
  CongestionControlSettings::instance().setMode(1);
  make();
  kivomobile::kivop::P2pPing3 ping;
  ping.uid = 5;  // our own ping, reflected
  std::string own;
  kivomobile::kivop::packP2pPing3(ping, own);
  // The uri is 161 << 8 | 2, the one the sender compares with. Our own uid inside must leave the
  // peer unreached.
  sender->onData(0xA102, own.data(), uint32_t(own.size()));
  EXPECT_FALSE(sender->peerReached());
  // A sound acknowledgement (10 bytes, flags 0x88) starts the encoder.
  const std::string ack = {char(0xA6), 0x00, 0x00, char(0x88), 0x02, 0x00, 0, 0, 0, 0};
  sender->onData(PPackVideoStreamDataAck::kCompactType, ack.data(), uint32_t(ack.size()));
  EXPECT_TRUE(sender->peerReached());
  EXPECT_TRUE(sender->encoderEnabled());
  // No packet was pulled in this test, and reaching the peer sets the count to 0 as well.
  EXPECT_EQ(sender->probeCount(), 0);
}

}  // namespace
}  // namespace videosdk
