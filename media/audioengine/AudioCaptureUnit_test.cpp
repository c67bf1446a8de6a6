/*
 * Checks the ring buffer on its own, then the capture unit running its real thread on a private
 * four-frame ring. The fixture feeds zeroed frames, the unit encodes them, and Packets copies what
 * the handlers receive so that the test thread can wait for it and look at it under a lock. The
 * encoder is chosen before start, because a switch on a running unit costs a frame and would upset
 * the packet counts.
 */
#include "media/audioengine/AudioCaptureUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/audioengine/AudioRingBuffer.h"
#include "testing/support/media/audioengine/AudioTestSupport.h"
#include "media/audioengine/SdkConfig.h"
#include "testing/fixture/LogCapture.h"

namespace audiosdk {
namespace {

TEST(AudioRingBufferTest, WrapsAndKeepsTheNewestBytesOnOverrun) {
  CAudioRingBuffer ring(8, 3);
  int n = 0;
  EXPECT_EQ(ring.Write("abcdef", 6, &n, false), 6);
  char out[8] = {};
  EXPECT_EQ(ring.Read(out, 4, &n, false), 4);
  EXPECT_EQ(std::string(out, 4), "abcd");
  EXPECT_EQ(ring.Write("ghijkl", 6, &n, false), 6);  // wraps
  EXPECT_EQ(ring.readable(), 8);                      // full
  // A completely full ring refuses the write instead of dropping old bytes; the read below finds
  // its content unchanged.
  EXPECT_EQ(ring.Write("x", 1, &n, false), 0);        // full: nothing stored
  EXPECT_EQ(ring.Read(out, 8, &n, false), 8);
  EXPECT_EQ(std::string(out, 8), "efghijkl");
  // Nine bytes go into eight places: the first write leaves three free, the second needs four, so
  // just the "1" is lost.
  ring.Write("12345", 5, &n, false);
  ring.Write("6789", 4, &n, false);  // 1 byte free: the oldest bytes give way
  EXPECT_EQ(ring.readable(), 8);
  EXPECT_EQ(ring.Read(out, 8, &n, false), 8);
  EXPECT_EQ(std::string(out, 8), "23456789");
}

TEST(AudioRingBufferTest, ShortReadZeroFillsAndOversizedRequestsAreRefused) {
  DebugLogScope debugLines;
  kivotest::LogCapture log;
  CAudioRingBuffer ring(8, 7);
  int n = 0;
  ring.Write("ab", 2, &n, false);
  // Filled with z so that the zeros found after the two bytes read must have been written by Read.
  // The expected string is given its length because it contains null bytes.
  char out[4] = {'z', 'z', 'z', 'z'};
  EXPECT_EQ(ring.Read(out, 4, &n, false), 2);
  EXPECT_EQ(std::string(out, 4), std::string("ab\0\0", 4));
  EXPECT_EQ(ring.Read(out, 4, &n, false), 0);  // empty
  char big[9] = {};
  EXPECT_EQ(ring.Write(big, 9, &n, false), 0);
  EXPECT_TRUE(log.contains("7-Write invalid argument: wantSize(9) > m_sizeTotal(8)"));
  EXPECT_EQ(ring.Read(big, 9, &n, false), 0);
  EXPECT_TRUE(log.contains("7-Read invalid argument: wantSize(9) > m_sizeTotal(8)"));
}

// The released reader is told it got a full 640 bytes although nothing was written. A short count
// therefore does not reveal the wake-up, which is why the capture loop checks started_ right after
// its read.
TEST(AudioRingBufferTest, WakeAllReleasesABlockedReaderWithHalfTheRing) {
  CAudioRingBuffer ring(2560, 0);
  int got = -1;
  std::thread reader([&] {
    char frame[640];
    ring.Read(frame, 640, &got, true);
  });
  ring.wakeAll();
  reader.join();
  EXPECT_EQ(got, 640);
}

// Collects the packets the capture thread hands on.
class Packets : public IEncodedDataHandler, public IEncodedDataExHandler {
 public:
  // The frames are copied into strings because the pointers lead into the unit's encoding buffer,
  // which the next packet overwrites. The field four records which of the two handlers was called.
  struct Packet {
    int type;
    std::string f1, f2;
    uint32_t seq;
    bool silent;
    bool four;
  };
  void onEncodedData(int type, const char* d, int len, uint32_t seq, bool silent) override {
    add({type, std::string(d, size_t(len)), "", seq, silent, true});
  }
  void onEncodedDataEx(int type, const char* f1, int l1, const char* f2, int l2, uint32_t seq,
                       bool silent) override {
    add({type, std::string(f1, size_t(l1)), f2 ? std::string(f2, size_t(l2)) : "", seq, silent, false});
  }
  // Gives up after ten seconds and returns false, so a missing packet fails the test instead of
  // hanging it.
  bool waitFor(size_t n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return list.size() >= n; });
  }
  std::vector<Packet> list;
  std::mutex m;
  std::condition_variable cv;

 private:
  void add(Packet p) {
    std::lock_guard<std::mutex> lock(m);
    list.push_back(std::move(p));
    cv.notify_all();
  }
};

class AudioCaptureUnitTest : public ::testing::Test {
 protected:
  void SetUp() override { SdkConfig::createInstance(); }
  void TearDown() override {
    // Stopped before the configuration is released, since the thread reads it for each frame, and
    // before the members go: packets is destroyed ahead of the unit that calls it. Where the unit
    // never started, this just returns false.
    unit.stop();
    SdkConfig::releaseInstance();
  }
  // Feeds n frames of silence, waiting for room.
  void feed(int frames) {
    // The ring holds four frames, so feeding more than that blocks until a started unit reads some
    // of them.
    std::vector<char> frame(640, 0);
    int n = 0;
    for (int i = 0; i < frames; ++i) ring.Write(frame.data(), 640, &n, true);
  }
  CAudioRingBuffer ring{2560, 0};
  // Declared after the ring it points to, so it is destroyed first.
  AudioCaptureUnit unit{&ring};
  Packets packets;
};

TEST_F(AudioCaptureUnitTest, TwoFramePacketsCarrySequenceFromTwentyThousandAndSilenceMark) {
  unit.switchEncoder(1, 2);  // Speex wideband, 38-byte frames
  unit.setEncodedDataHandlers(&packets, &packets);
  ASSERT_TRUE(unit.start());
  EXPECT_FALSE(unit.start());
  // Four frames at two a packet give exactly two packets. Had the encoder been switched after
  // start, one frame would be dropped and the second packet would never fill.
  feed(4);
  ASSERT_TRUE(packets.waitFor(2));
  // The capture thread may still be adding packets. The lock is released when the test body ends,
  // before TearDown joins that thread, which could otherwise be stuck waiting in add().
  std::lock_guard<std::mutex> lock(packets.m);
  EXPECT_EQ(packets.list[0].seq, 20000u);
  EXPECT_EQ(packets.list[1].seq, 20002u);
  for (const auto& p : packets.list) {
    EXPECT_FALSE(p.four);
    EXPECT_EQ(p.type, 1);
    EXPECT_EQ(p.f1.size(), 38u);
    EXPECT_EQ(p.f2.size(), 38u);
    EXPECT_TRUE(p.silent);
  }
}

TEST_F(AudioCaptureUnitTest, FourFramePacketsGoToTheFourFrameHandler) {
  unit.switchEncoder(0, 4);  // Speex narrowband, 15-byte frames
  unit.setEncodedDataHandlers(&packets, &packets);
  ASSERT_TRUE(unit.start());
  feed(4);
  ASSERT_TRUE(packets.waitFor(1));
  std::lock_guard<std::mutex> lock(packets.m);
  EXPECT_TRUE(packets.list[0].four);
  // Four frames of 15 bytes, joined in one block.
  EXPECT_EQ(packets.list[0].f1.size(), 60u);
  EXPECT_EQ(packets.list[0].type, 0);
}

TEST_F(AudioCaptureUnitTest, SilkChoicesThatCannotBeOpenedEncodeSpeexWidebandAndSaySoOnce) {
  DebugLogScope debugLines;
  kivotest::LogCapture log;
  // Never started, so it takes no frames from the ring it shares with the fixture's unit.
  AudioCaptureUnit fresh{&ring};
  EXPECT_EQ(fresh.encoderType(), AudioCaptureUnit::kFallbackEncoderType);  // the default type 2 already
  for (int type : {2, 3, 4}) {
    fresh.switchEncoder(type, 2);
    EXPECT_EQ(fresh.encoderType(), AudioCaptureUnit::kFallbackEncoderType) << type;
  }
  fresh.switchEncoder(0, 2);
  EXPECT_EQ(fresh.encoderType(), 0);  // a codec that opens is used as chosen
  fresh.switchEncoder(3, 2);
  EXPECT_EQ(fresh.encoderType(), AudioCaptureUnit::kFallbackEncoderType);
  const std::string why =
      "[cap-unit]encoder type 2 cannot be opened (no codec library here), using Speex wideband (type 1)";
  // The single line comes from the constructor of fresh, which already asked for type 2. The later
  // switches to 2, 3 and 4 find the message logged, and the fixture's unit was built before the
  // log capture began.
  const auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.find(why) != std::string::npos; }),
            1);
  EXPECT_FALSE(log.contains("encoder type 3 cannot be opened"));

  // The fixture's unit, left at its default: Speex wideband packets, tagged as such.
  unit.setEncodedDataHandlers(&packets, &packets);
  ASSERT_TRUE(unit.start());
  feed(4);
  ASSERT_TRUE(packets.waitFor(2));
  std::lock_guard<std::mutex> lock(packets.m);
  for (const auto& p : packets.list) {
    EXPECT_EQ(p.type, 1);
    EXPECT_EQ(p.f1.size(), 38u);
    EXPECT_EQ(p.f2.size(), 38u);
  }
}

TEST_F(AudioCaptureUnitTest, MutedOnTheFallbackSendsNoSilkKeepAlive) {
  // Muted before start, so that the very first frame is already dropped.
  SdkConfig::getInstance()->setMuted(true);
  unit.setEncodedDataHandlers(&packets, &packets);  // the default type 2, two frames
  ASSERT_TRUE(unit.start());
  // Enough frames to reach the keep-alive count for types 2 to 4; with type 1 in use the count
  // does not move.
  feed(51);
  // Up to four frames may still be in the ring here and come out as voice, so the number of
  // packets can vary, but not the content of the first.
  SdkConfig::getInstance()->setMuted(false);
  feed(4);
  // The thread takes frames in order: the first packet after 51 muted frames is voice, not a keep-alive.
  ASSERT_TRUE(packets.waitFor(1));
  std::lock_guard<std::mutex> lock(packets.m);
  EXPECT_EQ(packets.list[0].type, 1);
  EXPECT_EQ(packets.list[0].f1.size(), 38u);
  // A keep-alive would have used up this number.
  EXPECT_EQ(packets.list[0].seq, 20000u);
}

TEST_F(AudioCaptureUnitTest, StopWithoutStartIsRefusedAndUnknownEncoderKeepsTheCurrent) {
  DebugLogScope debugLines;
  kivotest::LogCapture log;
  EXPECT_FALSE(unit.stop());
  EXPECT_TRUE(log.contains("[cap-unit]stop() but not started."));
  unit.switchEncoder(7, 2);
  EXPECT_TRUE(log.contains("[cap-unit]unknown encoder type:7"));
  // The unit never ran, so these calls are the first to draw numbers.
  EXPECT_EQ(unit.getSeqId(), 20000u);
  EXPECT_EQ(unit.getSeqId(), 20002u);
}

}  // namespace
}  // namespace audiosdk
