// The video upload with a recording owner: packets are read back with the proxy's own decoder. The upload
// thread reads the manual clock; each pass is started by queueing a frame or an acknowledgement and awaited
// in real time.
#include "media/link/VideoUpload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <mutex>

#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/codec/AudioCodec.h"
#include "media/codec/VideoCodec.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/startup/MediaStartup.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/UploadRelay.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/link/UploadTestSupport.h"

namespace {

using kivotest::UploadVideoPacket;
using uploadtest::RecordingUploadOwner;
namespace uri = kivotest::proxyuri;

constexpr uint32_t kUid = 4242;
constexpr uint32_t kSid = 77;
constexpr uint32_t kAppId = 15;

// Byte i is seed + 3 * i modulo 256. The run repeats only after 256 bytes, so chunks joined in the
// wrong order do not match: with seed 1 a chunk at offset 932 begins with 237.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 3);
  return b;
}

struct Unit {
  uint32_t type;
  std::vector<uint8_t> bytes;
  uint32_t pts = 1000, dts = 1000;
};

// Queues units the way the recorder reports them: a pooled array of records with pooled data.
void Queue(VideoUpload& upload, const std::vector<Unit>& units) {
  // The array and the data buffers are not freed here; they pass to the upload with InputVideo.
  // The frame around them lives on the stack, so its address is good for that call only.
  auto* array = static_cast<MediaLibrary::VideoEncodedData*>(
      AllocBuffer(uint32_t(units.size() * sizeof(MediaLibrary::VideoEncodedData)), true));
  for (size_t i = 0; i < units.size(); ++i) {
    auto* data = static_cast<uint8_t*>(AllocBuffer(uint32_t(units[i].bytes.size()), false));
    std::memcpy(data, units[i].bytes.data(), units[i].bytes.size());
    array[i] = {units[i].type, units[i].pts, units[i].dts, uint32_t(units[i].bytes.size()), data};
  }
  VideoEncodedFrame frame{int32_t(units.size()), array};
  upload.InputVideo(&frame);
}

std::vector<UploadVideoPacket> Videos(const RecordingUploadOwner& owner) {
  std::vector<UploadVideoPacket> out;
  for (const auto& d : owner.deliveries(uri::kVideoUpload)) {
    auto v = kivotest::decodeUploadVideo(d.packet);
    EXPECT_TRUE(v.has_value());
    if (v) out.push_back(*v);
  }
  return out;
}

// Builds the acknowledgement as wire bytes and parses them. Bytes that do not parse leave the
// result null; otherwise the caller has to release the message.
ProtocolBase* Ack(uint32_t seq, uint8_t bits) {
  const std::string packet = kivotest::proxyVideoAck(0, 0, seq, bits);
  ProtocolBase* message = nullptr;
  CreateProtocolFromPacket(packet.data(), int32_t(packet.size()), &message);
  return message;
}

class VideoUploadTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
  }
  void TearDown() override {
    upload.Stop();
    KivoTest::TearDown();
  }

  // Queues the units and waits for the pass they start.
  void Send(const std::vector<Unit>& units) {
    // Read before queueing: taken afterwards, the count could already include the pass these units
    // start, and the wait would run out.
    const uint32_t passes = upload.PassCount();
    Queue(upload, units);
    ASSERT_TRUE(runUntil([&] { return upload.PassCount() > passes; }));
  }
  // Doubles as a plain wake-up when seq matches no packet. The message is released right after
  // HandleAck, so the upload has to take what it needs during that call.
  void Acknowledge(uint32_t seq, uint8_t bits) {
    const uint32_t passes = upload.PassCount();
    ProtocolBase* ack = Ack(seq, bits);
    ASSERT_NE(ack, nullptr);
    upload.HandleAck(ack);
    ReleaseProtocol(ack);
    ASSERT_TRUE(runUntil([&] { return upload.PassCount() > passes; }));
  }
  void Advance(uint32_t ms) { clock().advance(std::chrono::milliseconds(ms)); }

  RecordingUploadOwner owner;
  VideoUpload upload{owner.anchor(), kUid};
};

// Only the frame's own bytes count towards the 932, not the 16 in front or the 4 behind. After one
// cut 1900 leaves 968; a second cut would leave 36, too few for a packet, so the last one takes
// all 968. 2000 ends in 136, which does go alone, while the 50 left over from 982 are still joined
// on.
TEST_F(VideoUploadTest, FramesAreCutIntoPacketsOfNineHundredThirtyTwoBytesWithTheTailOnTheLastButOne) {
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  struct Case {
    uint32_t length;
    std::vector<size_t> chunks;
  };
  for (const Case& c : std::vector<Case>{{2000, {932, 932, 136}}, {1900, {932, 968}}, {30, {30}}, {982, {982}}}) {
    owner.clear();
    // The counters run on from earlier tests in the process, so expectations are relative and are
    // read before Send uses up numbers.
    const uint32_t firstSeq = PeekVideoSequence();
    const uint32_t frameIdx = PeekVideoFrameIndex();
    const std::vector<uint8_t> frame = Pattern(c.length, uint8_t(c.length));
    Send({{kVideoUnitP, frame, 0x01020304, 0x01020300}});
    const auto packets = Videos(owner);
    ASSERT_EQ(packets.size(), c.chunks.size()) << c.length;
    std::string joined;
    for (size_t i = 0; i < packets.size(); ++i) {
      const UploadVideoPacket& p = packets[i];
      EXPECT_EQ(p.seq, firstSeq + 2 * i);
      EXPECT_EQ(p.frameIdx, frameIdx);
      EXPECT_EQ(p.frameNum, c.chunks.size());
      EXPECT_EQ(p.uid, kUid);
      EXPECT_EQ(p.userGroupId, uint64_t(kSid) << 32 | kAppId);
      EXPECT_EQ(p.streamId, upload.GetStartedStreamId());
      EXPECT_EQ(p.playTime, 0);
      EXPECT_EQ(p.timestamp, 0x01020304u);
      const size_t head = i == 0 ? 16 : 0, tail = i + 1 == packets.size() ? 4 : 0;
      ASSERT_EQ(p.data.size(), head + c.chunks[i] + tail);
      joined += p.data;
    }
    // Tag head, the frame, the previous tag size.
    // Decode time 0x01020300: its low 24 bits, then its top byte; composition time 4.
    const std::string head("\x09\x00\x00\x00\x02\x03\x00\x01\x00\x00\x00\x27\x01\x00\x00\x04", 16);
    std::string expectedHead = head;
    // The 24-bit length covers the frame and the 5 bytes just before it, high byte first: 2000
    // gives 2005, or 00 07 D5.
    expectedHead[1] = char((c.length + 5) >> 16);
    expectedHead[2] = char((c.length + 5) >> 8);
    expectedHead[3] = char(c.length + 5);
    EXPECT_EQ(joined.substr(0, 16), expectedHead);
    EXPECT_EQ(joined.substr(16, c.length), std::string(frame.begin(), frame.end()));
    // The closing size also counts the 11-byte tag head, so it is length + 11 + 5: 2016 for a
    // frame of 2000 bytes.
    const uint32_t prev = c.length + 16;
    EXPECT_EQ(joined.substr(16 + c.length), std::string({char(prev >> 24), char(prev >> 16), char(prev >> 8), char(prev)}));
    for (const auto& d : owner.deliveries(uri::kVideoUpload)) {
      EXPECT_EQ(d.appId, kAppId);
      EXPECT_FALSE(d.sendNow);
      EXPECT_EQ(d.socketKind, kUploadSocketUdp);
    }
  }
}

TEST_F(VideoUploadTest, KeyFramesCarryTheDecoderConfigurationOfTheNewestParameterSets) {
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  const std::vector<uint8_t> sps = {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02};
  const std::vector<uint8_t> pps = {0x68, 0xCE, 0x3C, 0x80};
  const std::vector<uint8_t> idr = Pattern(40, 9);
  // Without parameter sets a key frame carries a configuration length of 0.
  Send({{kVideoUnitIdr, idr}});
  auto packets = Videos(owner);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].data.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(uint8_t(packets[0].data[4 + 11]), 0x17);

  owner.clear();
  Send({{kVideoUnitSps, {0x67, 0x00}}, {kVideoUnitSps, sps}, {kVideoUnitPps, pps}, {kVideoUnitI, idr}, {kVideoUnitIdr, idr}});
  packets = Videos(owner);
  ASSERT_EQ(packets.size(), 2u);
  // Profile, compatibility and level bytes are copied from the SPS, and each set follows its
  // 16-bit length, high byte first. Pieces holding a zero byte need the explicit string length, or
  // they would end there. The sum is 6 + 2 + 6 + 3 + 4 = 21, which the packet states low byte
  // first in front of the record.
  const std::string record = "\x01\x42\xC0\x1E\xFF\xE1" + std::string("\x00\x06", 2) +
                             std::string(sps.begin(), sps.end()) + std::string("\x01\x00\x04", 3) +
                             std::string(pps.begin(), pps.end());
  ASSERT_EQ(record.size(), 21u);
  for (const UploadVideoPacket& p : packets) {
    // Type 0 goes out as a key frame too; the second key frame repeats the record.
    ASSERT_EQ(p.data.size(), 4 + 21 + 16 + 40 + 4u);
    EXPECT_EQ(p.data.substr(0, 4), std::string("\x15\x00\x00\x00", 4));
    EXPECT_EQ(p.data.substr(4, 21), record);
    EXPECT_EQ(uint8_t(p.data[25 + 11]), 0x17);
    EXPECT_EQ(p.frameType, 0);
  }
}

// Each frame adds two bits: key 0, P 1, B 2, SEI 3. P, B, key, SEI give 01 10 00 11, which is
// 0x63; the next P pushes the oldest pair out of the byte and leaves 10 00 11 01, or 0x8D.
TEST_F(VideoUploadTest, TheFrameTypeHistoryKeepsTheLastFourFramesNewestLowest) {
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  Send({{kVideoUnitP, Pattern(10, 1)}, {kVideoUnitB, Pattern(10, 2)}, {kVideoUnitIdr, Pattern(10, 3)},
        {kVideoUnitSei, Pattern(10, 4)}, {kVideoUnitP, Pattern(10, 5)}});
  std::vector<uint8_t> types;
  for (const auto& p : Videos(owner)) types.push_back(p.frameType);
  EXPECT_EQ(types, (std::vector<uint8_t>{0x01, 0x06, 0x18, 0x63, 0x8D}));
}

// Bit n of the receive bits names the packet 2 * (n + 1) below the acknowledged number, as
// sequence numbers advance by 2. The ten one-packet frames take base to base + 18.
TEST_F(VideoUploadTest, AnAcknowledgementRemovesItsPacketAndThoseItsReceiveBitsName) {
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  const uint32_t base = PeekVideoSequence();
  std::vector<Unit> frames;
  for (int i = 0; i < 10; ++i) frames.push_back({kVideoUnitP, Pattern(20, uint8_t(i))});
  Send(frames);
  ASSERT_EQ(upload.SendListLength(), 10u);
  // Packet base + 18 with bits 0b101: it, base + 16 and base + 12.
  Acknowledge(base + 18, 0x05);
  EXPECT_EQ(upload.SendListLength(), 7u);
  // Acknowledging them again changes nothing; base + 14 with every bit takes the rest up to it.
  Acknowledge(base + 18, 0x05);
  EXPECT_EQ(upload.SendListLength(), 7u);
  Acknowledge(base + 14, 0xFF);
  EXPECT_EQ(upload.SendListLength(), 0u);
}

TEST_F(VideoUploadTest, TheRoundTripIsMeasuredFromTheSendingAndKeptWithinItsBounds) {
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  EXPECT_EQ(upload.RoundTripEstimate(), 500u);
  // 30 ms is raised to 100 and 900 is lowered to 500. The 240 that follows comes out as exactly
  // 240, so a measurement replaces the estimate instead of being averaged in.
  for (const auto& [waitMs, expected] : std::vector<std::pair<uint32_t, uint32_t>>{{30, 100}, {900, 500}, {240, 240}}) {
    const uint32_t seq = PeekVideoSequence();
    Send({{kVideoUnitP, Pattern(20, 1), 5, 5}});
    Advance(waitMs);
    Acknowledge(seq, 0);
    EXPECT_EQ(upload.RoundTripEstimate(), expected) << waitMs;
  }
}

TEST_F(VideoUploadTest, UnacknowledgedPacketsAreResentAfterTwiceTheRoundTripAtMostFourTimes) {
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  // Estimate 200 ms.
  uint32_t seq = PeekVideoSequence();
  Send({{kVideoUnitP, Pattern(20, 1)}});
  Advance(200);
  Acknowledge(seq, 0);
  ASSERT_EQ(upload.RoundTripEstimate(), 200u);

  owner.clear();
  seq = PeekVideoSequence();
  Send({{kVideoUnitP, Pattern(20, 2)}});
  auto resentOf = [&] {
    size_t n = 0;
    for (const auto& p : Videos(owner))
      if (p.seq == seq && p.playTime == 255) ++n;
    return n;
  };
  // 400 ms is not more than twice the estimate; each pass needs a wake-up (an acknowledgement of nothing).
  Advance(400);
  // Sequence 1 matches no packet, since video packets have even numbers from 4 on, so the frame
  // stays in the list.
  Acknowledge(1, 0);
  EXPECT_EQ(resentOf(), 0u);
  // 401 ms after the previous resend is enough each time, exceeding 2 * 200 by 1, so the wait does
  // not grow. The fourth resend also takes the packet off the list without any acknowledgement.
  for (size_t resend = 1; resend <= 4; ++resend) {
    Advance(401);
    Acknowledge(1, 0);
    EXPECT_EQ(resentOf(), resend);
    EXPECT_EQ(upload.SendListLength(), resend < 4 ? 1u : 0u);
  }
  Advance(1000);
  Acknowledge(1, 0);
  EXPECT_EQ(resentOf(), 4u);
}

TEST_F(VideoUploadTest, TheStreamIsAnnouncedAtStartAndEveryFiveSecondsOverTcp) {
  // Set before Start, because the first announcement leaves during Start: the test finds it
  // without waiting for a pass.
  upload.SetStreamMeta(0, 3, 300000);
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  auto notifies = owner.deliveries(uri::kStreamNotify);
  ASSERT_EQ(notifies.size(), 1u);
  EXPECT_EQ(notifies[0].socketKind, kUploadSocketTcp);
  EXPECT_EQ(notifies[0].appId, kAppId);
  auto n = kivotest::decodeStreamNotify(notifies[0].packet);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->uid, kUid);
  EXPECT_EQ(n->userGroupId, uint64_t(kSid) << 32 | kAppId);
  EXPECT_EQ(n->streams, std::set<uint64_t>{upload.GetStartedStreamId()});
  EXPECT_EQ(n->meta[upload.GetStartedStreamId()], (std::map<uint8_t, uint32_t>{{100, 0}, {101, 3}, {10, 300000}}));

  // The frame is there to start a pass in which the interval is checked: 4999 ms is too early,
  // 5000 is due.
  Advance(4999);
  Send({{kVideoUnitP, Pattern(20, 1)}});
  EXPECT_EQ(owner.count(uri::kStreamNotify), 1u);
  Advance(1);
  Send({{kVideoUnitP, Pattern(20, 1)}});
  EXPECT_EQ(owner.count(uri::kStreamNotify), 2u);
}

TEST_F(VideoUploadTest, TheStreamIdSurvivesARestartUntilItIsReset) {
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  EXPECT_FALSE(upload.Start(kSid, kAppId));
  const uint64_t id = upload.GetStartedStreamId();
  EXPECT_EQ(id >> 32, kUid);
  upload.Stop();
  EXPECT_FALSE(upload.IsStarted());
  Advance(10);
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  EXPECT_EQ(upload.GetStartedStreamId(), id);
  upload.Stop();
  ResetVideoStreamId();
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  // The low half of the id follows the clock in milliseconds: made anew 10 ms after the first, it
  // is larger by 10.
  EXPECT_EQ(upload.GetStartedStreamId(), id + 10);
  EXPECT_FALSE(upload.Start(kSid, kVideoUploadAppIdNone));
}

TEST_F(VideoUploadTest, FramesQueuedWhileThePassRunsAreSentWithoutAnotherWakeUp) {
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  // The first delivery of a pass queues one more frame from inside the pass; nothing wakes the thread later.
  std::atomic<bool> queued{false};
  owner.setHook([&](const UploadSendRequest& request) {
    // The exchange lets only the first video delivery queue a frame; otherwise each delivery would
    // queue another without end.
    if (request.packet->GetUri() == uri::kVideoUpload && !queued.exchange(true))
      Queue(upload, {{kVideoUnitP, Pattern(25, 7)}});
  });
  Queue(upload, {{kVideoUnitP, Pattern(20, 1)}});
  EXPECT_TRUE(runUntil([&] { return owner.count(uri::kVideoUpload) == 2; }));
  owner.setHook(nullptr);
}

TEST_F(VideoUploadTest, TheOwnerIsCalledWithoutTheUploadsLocksSoItMayHoldItsOwnLockWhileCallingIn) {
  // The owner's handler takes the owner's lock; the owner calls into the upload while holding that lock.
  // With the upload's send lock held across the delivery the two would wait for each other for ever.
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  std::mutex ownerLock;
  std::atomic<bool> entered{false}, left{false};
  owner.setHook([&](const UploadSendRequest& request) {
    if (request.packet->GetUri() != uri::kVideoUpload || entered.exchange(true)) return;
    { std::lock_guard<std::mutex> hold(ownerLock); }
    left = true;
  });
  std::unique_lock<std::mutex> hold(ownerLock);
  Queue(upload, {{kVideoUnitP, Pattern(20, 1)}});
  ASSERT_TRUE(runUntil([&] { return entered.load(); }));
  // Asked from another thread, so that a deadlock shows as a timeout here. The launch policy
  // matters: a deferred call would not run during wait_for.
  auto length = std::async(std::launch::async, [&] { return upload.SendListLength(); });
  const bool answered = length.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Released before the result is checked: even if the call was stuck, the hook can now finish and
  // length.get() can return.
  hold.unlock();
  EXPECT_TRUE(answered);
  EXPECT_EQ(length.get(), 1u);
  // The delivery ends before the lock it waited for goes.
  EXPECT_TRUE(runUntil([&] { return left.load(); }));
  owner.setHook(nullptr);
}

TEST_F(VideoUploadTest, StopDropsWhatIsQueuedAndUnacknowledgedAndIgnoresLaterInput) {
  ASSERT_TRUE(upload.Start(kSid, kAppId));
  Send({{kVideoUnitP, Pattern(2000, 1)}});
  EXPECT_EQ(upload.SendListLength(), 3u);
  upload.Stop();
  EXPECT_EQ(upload.SendListLength(), 0u);
  owner.clear();
  Queue(upload, {{kVideoUnitP, Pattern(20, 1)}});
  upload.HandleAck(nullptr);
  EXPECT_EQ(owner.count(), 0u);
}

// ---- frame dropping ----

TEST_F(VideoUploadTest, TheFirstSixtyFramesAreNeverDropped) {
  // The arguments are the backlog, the frame size and the type, where 4 is a key frame. Each call
  // counts as one frame. The key frame at the start is needed for the 61st to be dropped, as the
  // next test shows.
  for (int i = 0; i < 60; ++i) EXPECT_FALSE(upload.ShouldDropFrameWithBacklog(100000, 3000, i == 0 ? 4 : 1));
  EXPECT_TRUE(upload.ShouldDropFrameWithBacklog(100000, 3000, 1));
}

TEST_F(VideoUploadTest, WithoutAKeyFrameInTheWarmUpNothingIsDroppedLater) {
  for (int i = 0; i < 60; ++i) upload.ShouldDropFrameWithBacklog(0, 3000, 1);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(upload.ShouldDropFrameWithBacklog(100000, 3000, i % 2 ? 1 : 4));
}

TEST_F(VideoUploadTest, DroppingFollowsTheBacklogAgainstTheAverageFrameSizes) {
  // Averages: frames of 3,000 bytes (p 3: high 180, very high 270), key frames 10,000 (q 10: low 60).
  auto warmUp = [&] {
    upload.ResetRateStats();
    EXPECT_FALSE(upload.ShouldDropFrameWithBacklog(0, 10000, 4));
    // 59 * 2881 + 10000 is 179979 over 60 frames, or 2999.65 on average.
    for (int i = 0; i < 59; ++i) upload.ShouldDropFrameWithBacklog(0, 2881, 1);
  };
  struct Step {
    uint64_t backlog;
    uint32_t type;
    bool dropped;
  };
  // Dropping starts above 180 and ends only below 60, so a backlog of 100 gives either answer,
  // depending on what came before. In the last case the key frame at 250 is under 270 and is sent,
  // which ends the wait for a key frame, but other frames stay dropped until 59.
  const std::vector<std::vector<Step>> cases = {
      // Above high: deltas dropped, key frames sent.
      {{200, 1, true}, {200, 4, false}, {200, 1, true}},
      // Above very high: a key frame is dropped, then every frame until a key frame goes out.
      {{300, 4, true}, {200, 1, true}, {100, 1, true}, {59, 1, true}, {59, 4, false}, {59, 1, false}},
      // Between low and high the flags keep their values.
      {{200, 1, true}, {100, 1, true}, {60, 1, true}, {59, 1, false}, {100, 1, false}},
      {{300, 4, true}, {250, 4, false}, {250, 1, true}, {100, 1, true}, {59, 1, false}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    warmUp();
    for (size_t s = 0; s < cases[c].size(); ++s) {
      const Step& step = cases[c][s];
      EXPECT_EQ(upload.ShouldDropFrameWithBacklog(step.backlog, step.type == 4 ? 10000 : 3000, step.type), step.dropped)
          << "case " << c << " step " << s;
    }
  }
}

TEST_F(VideoUploadTest, ParameterSetsThatCannotMakeARecordMakeNone) {
  const uint8_t sps[] = {0x67, 0x42, 0xC0, 0x1E};
  const uint8_t pps[] = {0x68};
  // 6 + 2 + 4 + 3 + 1 = 16. The record copies SPS bytes 1 to 3, so an SPS of 3 bytes is too short;
  // 40000 is refused although a 16-bit length could hold it.
  EXPECT_EQ(MakeAvcDecoderConfig(sps, 4, pps, 1).size(), 16u);
  EXPECT_TRUE(MakeAvcDecoderConfig(nullptr, 4, pps, 1).empty());
  EXPECT_TRUE(MakeAvcDecoderConfig(sps, 3, pps, 1).empty());
  EXPECT_TRUE(MakeAvcDecoderConfig(sps, 40000, pps, 1).empty());
  EXPECT_TRUE(MakeAvcDecoderConfig(sps, 4, nullptr, 1).empty());
}

TEST(VideoUploadFreshProcess, TheFirstPacketsOfTheProcessAreNumberedFromFourAndFiftyOne) {
  // The counters belong to the process, so their first values show only in a new one. 1000 bytes
  // leave 68 after the first 932, enough for a second packet. The loop waits in real time, for
  // about 5 seconds at most.
  EXPECT_IN_FRESH_PROCESS("", {
    mediatest::StartLibrary(DefaultMediaStartup());
    RecordingUploadOwner owner;
    VideoUpload upload(owner.anchor(), kUid);
    EXPECT_TRUE(upload.Start(kSid, kAppId));
    Queue(upload, {{kVideoUnitP, Pattern(1000, 1)}});
    for (int i = 0; i < 500 && owner.count(uri::kVideoUpload) < 2; ++i) PlatSleepMs(10);
    const auto packets = Videos(owner);
    EXPECT_EQ(packets.size(), 2u);
    if (packets.size() == 2) {
      EXPECT_EQ(packets[0].seq, 4u);
      EXPECT_EQ(packets[1].seq, 6u);
      EXPECT_EQ(packets[0].frameIdx, 51u);
      EXPECT_EQ(packets[1].frameIdx, 51u);
    }
    upload.Stop();
  });
}

}  // namespace
