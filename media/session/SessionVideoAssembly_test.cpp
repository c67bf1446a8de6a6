// Frame assembly and resend requests of the session packet parser's video stream header.
#include <gtest/gtest.h>

#include <memory>

#include "media/base/MediaPlatform.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionNetPacketParse.h"
#include "media/startup/MediaStartup.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/session/SessionTestSupport.h"

namespace {

using namespace sessiontest;
using Header = SessionNetPacketParse::VideoStreamHeader;

// Stream the fixture's header lookups use; a packet given another appId, as at the end of
// ResentPacketFeedsItsRoundTripBack, does not match a request recorded for this stream.
constexpr uint32_t kApp = 3;

class VideoAssemblyTest : public kivotest::KivoTest {
 protected:
  // The library must be started before the parser is built. The parser is given the cache's
  // address, so the cache has to outlive it.
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
    parser = std::make_unique<SessionNetPacketParse>(recorder.anchor, 7, 5, 99);
    parser->SetStreamCache(&cache);
  }
  // The parser is destroyed first, while the data store, cache and recorder still exist. Releasing
  // the data store then keeps bit rates and fast push marks set by one test from reaching the
  // next.
  void TearDown() override {
    parser.reset();
    SessionDataStore::Release();
    KivoTest::TearDown();
  }
  // Sends one packet through the full ParsePacket path and returns its result. Tests that need the
  // result of chain linking itself call LinkPacketIntoChain on the header instead.
  int32_t feed(const VideoPacketSpec& s, const std::vector<uint8_t>& data) {
    ProtocolPtr<ProtocolVideo> message(Video(s, data));
    return parser->ParsePacket(kApp, message.get());
  }
  // One single-packet frame.
  int32_t frame(uint32_t seq, uint32_t index, uint8_t type, uint32_t ts = 0, uint16_t playTime = 0,
                uint32_t ext = 0) {
    // Neighbouring packets of a stream are 2 apart in sequence, so callers raise seq by 2 for each
    // frame; a larger step leaves traced gaps. A key frame gets a payload with codec data, while
    // other types get plain frame data, which cannot set the codec.
    VideoPacketSpec s;
    s.seq = seq, s.frameIdx = index, s.frameType = type, s.playTime = playTime, s.ext = ext;
    return feed(s, type == kKeyFrame ? KeyFramePayload(ts, 40) : FrameData(ts, 40, false));
  }
  // Looks the header up afresh on each call. The helpers below dereference the result unchecked,
  // so a packet must have been fed for kApp first.
  Header* header() { return parser->FindVideoHeader(kApp); }
  VideoAssemblyStats stats() {
    VideoAssemblyStats s;
    parser->GetVideoStats(kApp, &s);
    return s;
  }
  // Sequences the header currently regards as missing, in list order.
  std::vector<uint32_t> traceSeqs() {
    std::vector<uint32_t> out;
    for (const auto& t : header()->traces()) out.push_back(t.seq);
    return out;
  }
  // Indexes of the frames held in the chain, whether complete or not and whether pushed or not.
  std::vector<uint32_t> chainIndexes() {
    std::vector<uint32_t> out;
    for (const auto& n : header()->chain()) out.push_back(n.index);
    return out;
  }
  uint32_t now() { return PlatTickCountMs(); }
  // Moves the test clock that now() reads, so intervals can be checked to the exact millisecond
  // without sleeping.
  void advance(uint32_t ms) { clock().advance(std::chrono::milliseconds(ms)); }

  // The recorder and cache are declared before the parser so that they are destroyed after it,
  // even if TearDown has not reset it.
  ResendRecorder recorder;
  RecordingCache cache;
  std::unique_ptr<SessionNetPacketParse> parser;
};

TEST_F(VideoAssemblyTest, SinglePacketKeyFrameIsRecognisedAndPushedAtOnce) {
  EXPECT_EQ(frame(10, 1, kKeyFrame, 0x01020304), 0);
  ASSERT_EQ(cache.frames.size(), 1u);
  const auto& f = cache.frames[0];
  EXPECT_EQ(f.netCodec, kNetCodecH264);
  EXPECT_EQ(f.index, 1u);
  EXPECT_EQ(f.ts, 0x01020304u);
  EXPECT_EQ(f.refIndex, 0xFFFFFFFFu);
  EXPECT_EQ(f.data, KeyFramePayload(0x01020304, 40));
  EXPECT_EQ(stats().key_frames_pushed, 1u);
  // With playTime left at 0, the first pushed key frame ends fast push.
  // DuringFastPushRepeatsComeEvery50Ms passes a nonzero playTime to keep it running.
  EXPECT_TRUE(header()->fastPushDone());
  EXPECT_TRUE(SessionDataStore::Instance()->IsFastPushDone((uint64_t(7) << 32) | 1));
}

TEST_F(VideoAssemblyTest, FramesOfAnUnrecognisedCodecWait) {
  VideoPacketSpec s;
  s.seq = 10, s.frameIdx = 1, s.frameType = kKeyFrame;
  auto payload = KeyFramePayload(5, 40);
  payload[7 + 11] = 0x15;  // not H.264
  feed(s, payload);
  EXPECT_EQ(stats().codec, 0u);
  EXPECT_TRUE(cache.frames.empty());
  // Sequence 12 directly follows 10, so no gap is involved: both frames are whole and stay in the
  // chain only because the codec is still 0.
  s.seq = 12, s.frameIdx = 2, s.frameType = kPFrame;
  auto data = FrameData(6, 40, false, 0x05);
  feed(s, data);
  EXPECT_EQ(chainIndexes(), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(cache.frames.empty());
}

TEST_F(VideoAssemblyTest, PredictedFrameBeforeAnyKeyFrameWaits) {
  frame(10, 1, kPFrame);
  EXPECT_TRUE(cache.frames.empty());
  EXPECT_EQ(chainIndexes(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(mediatest::CountLines("skip push"), 0);  // the line carries its values
  bool logged = false;
  // The text is searched as a substring because the log line also holds values that this test does
  // not fix.
  for (const auto& line : mediatest::Lines()) logged |= line.text.find("skip push idx 1 type 1") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(VideoAssemblyTest, PartsAreCombinedInSequenceOrder) {
  const auto whole = KeyFramePayload(77, 90);
  const size_t third = whole.size() / 3;
  // The last slice runs to end() so that it takes the remainder when the size is not a multiple of
  // three.
  std::vector<uint8_t> parts[3] = {{whole.begin(), whole.begin() + long(third)},
                                   {whole.begin() + long(third), whole.begin() + long(2 * third)},
                                   {whole.begin() + long(2 * third), whole.end()}};
  VideoPacketSpec s;
  s.frameIdx = 2, s.frameNum = 3, s.frameType = kKeyFrame;
  Header::Node node;
  // The parts arrive as 14, 10, 12. The frame is chained from its first part, its firstSeq drops
  // from 14 to 10 when the lower part comes, and it is pushed only when the third part completes
  // the count.
  s.seq = 14;
  EXPECT_EQ(feed(s, parts[2]), 0);
  EXPECT_EQ(chainIndexes(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(header()->chain().front().flags, SessionNetPacketParse::VideoFrameNode::kFragmented);
  s.seq = 10;
  feed(s, parts[0]);
  EXPECT_EQ(header()->chain().front().firstSeq, 10u);
  EXPECT_TRUE(cache.frames.empty());
  s.seq = 12;
  feed(s, parts[1]);
  ASSERT_EQ(cache.frames.size(), 1u);
  EXPECT_EQ(cache.frames[0].data, whole);
  EXPECT_EQ(cache.frames[0].ts, 77u);
  // A repeated part of the pushed frame is a duplicate.
  feed(s, parts[1]);
  EXPECT_EQ(stats().duplicate_packets, 1u);
  // The same part goes straight to LinkPacketIntoChain, since the counter alone does not show the
  // refusal code.
  ProtocolPtr<ProtocolVideo> again(Video(s, parts[1]));
  EXPECT_EQ(header()->LinkPacketIntoChain(again.get(), &node), -1);
}

// Having frameNum parts is not enough: their sequences must also be consecutive. Parts 10, 12 and
// 16 reach the count of 3 but lack 14, so combining fails when the last one is linked and the
// whole frame leaves the chain.
TEST_F(VideoAssemblyTest, PartsWithAHoleInTheirSequenceAreDropped) {
  VideoPacketSpec s;
  s.frameIdx = 4, s.frameNum = 3, s.frameType = kPFrame;
  for (uint32_t seq : {10u, 12u}) {
    s.seq = seq;
    feed(s, Bytes(30, 1));
  }
  ProtocolPtr<ProtocolVideo> last(Video(VideoPacketSpec{16, 4, 3, kPFrame}, Bytes(30, 1)));
  Header::Node node;
  EXPECT_EQ(header()->LinkPacketIntoChain(last.get(), &node), -1);
  EXPECT_TRUE(header()->chain().empty());
  bool logged = false;
  for (const auto& line : mediatest::Lines()) logged |= line.text.find("combine packets err -964") != std::string::npos;
  EXPECT_TRUE(logged);
  // A part whose packet count disagrees with its frame's is refused.
  s.seq = 20, s.frameIdx = 6, s.frameNum = 2;
  feed(s, Bytes(30, 1));
  // Frame 6 was opened by a part that said 2 packets; this one says 3.
  s.seq = 22, s.frameNum = 3;
  ProtocolPtr<ProtocolVideo> disagreeing(Video(s, Bytes(30, 1)));
  EXPECT_EQ(header()->LinkPacketIntoChain(disagreeing.get(), &node), -1);
}

// Frames 5 and 7 are whole but have no key frame yet, and frame 6 has one of its two parts. When
// key frame 4 arrives, the walk along the chain pushes 4, 5 and 7, passing over 6 instead of
// stopping at it. Frame 6 stays chained, and the sequence gaps between the frames do not hold the
// push back.
TEST_F(VideoAssemblyTest, FirstKeyFramePushesTheWholeFramesWaitingBehindIt) {
  frame(50, 5, kPFrame);
  frame(70, 7, kPFrame);
  VideoPacketSpec s;
  s.seq = 60, s.frameIdx = 6, s.frameNum = 2;
  feed(s, Bytes(30, 6));
  EXPECT_TRUE(cache.frames.empty());
  frame(40, 4, kKeyFrame);
  EXPECT_EQ(cache.Indexes(kApp), (std::vector<uint32_t>{4, 5, 7}));
  EXPECT_EQ(chainIndexes(), (std::vector<uint32_t>{4, 5, 6, 7}));
  EXPECT_EQ(stats().frames_pushed, 3u);
}

TEST_F(VideoAssemblyTest, BigJumpBackResetsTheHeader) {
  frame(6000, 3000, kKeyFrame);
  EXPECT_EQ(stats().last_key_frame_index, 3000);
  frame(6004, 3002, kPFrame);  // leaves a trace for 6002
  EXPECT_EQ(header()->traces().size(), 1u);
  // Both sequence (6004 to 1000) and index (3002 to 500) fall far back. The old chain, traces and
  // key frame index are dropped, and this packet becomes the new starting point instead of being
  // discarded as late.
  frame(1000, 500, kPFrame);
  EXPECT_EQ(stats().last_key_frame_index, -1);
  EXPECT_EQ(chainIndexes(), (std::vector<uint32_t>{500}));
  EXPECT_TRUE(header()->traces().empty());
  EXPECT_EQ(header()->firstSeq(), 1000);
  EXPECT_EQ(stats().key_frames_pushed, 1u);  // counters are kept
}

TEST_F(VideoAssemblyTest, LongChainIsCutBackToItsNewestKeyFrame) {
  // Frames 1 and 300 are key frames. Once the chain passes its limit it is cut to start at 300,
  // the newest key frame, leaving 300 to 502, which is 203 frames. All 502 frames were pushed
  // before or despite the cut, so trimming loses no output.
  for (uint32_t i = 1; i <= 502; ++i) frame(2 * i, i, i == 1 || i == 300 ? kKeyFrame : kPFrame);
  EXPECT_EQ(header()->chain().front().index, 300u);
  EXPECT_EQ(stats().last_frame_index, 299);
  EXPECT_EQ(stats().chain_count, 203u);
  EXPECT_EQ(stats().frames_pushed, 502u);
  EXPECT_EQ(header()->resendFloor(), 600 + 2);  // the key frame's first sequence and its one packet
}

TEST_F(VideoAssemblyTest, ChainWithoutKeyFramesDropsItsOldestFrames) {
  // With no key frame to cut back to, the chain keeps its newest 500 of 600 frames, 101 to 600,
  // although none of the dropped ones was ever pushed.
  for (uint32_t i = 1; i <= 600; ++i) frame(2 * i, i, kPFrame);
  EXPECT_EQ(stats().chain_count, 500u);
  EXPECT_EQ(header()->chain().front().index, 101u);
  EXPECT_TRUE(cache.frames.empty());
  frame(2 * 50, 50, kPFrame);  // older than the chain now holds
  EXPECT_EQ(stats().chain_count, 500u);
  EXPECT_EQ(stats().discarded_packets, 1u);
}

TEST_F(VideoAssemblyTest, BFramesAreNotPushedAtHighFrameRates) {
  frame(10, 1, kKeyFrame, 1000);
  header()->setFrameRate(30);  // minimum gap between counted drops: 1000 / 14 = 71 ms
  // The B frames are 33 ms apart. After a counted drop at 1033, those at 1066 and 1099 are only 33
  // and 66 ms later, under the 71 ms gap, so the next one counted is at 1132. The uncounted ones
  // are withheld from the cache too, yet frames_pushed includes all ten plus the key frame, giving
  // 11.
  for (uint32_t i = 0; i < 10; ++i) frame(12 + 2 * i, 2 + i, kBFrame, 1033 + 33 * i);
  EXPECT_EQ(cache.Indexes(kApp), (std::vector<uint32_t>{1}));
  EXPECT_EQ(stats().b_frames_dropped, 4u);  // at 1033, 1132, 1231, 1330
  EXPECT_EQ(stats().frames_pushed, 11u);
}

// The rate comes from the time between two key frames divided by their index distance: 990 ms over
// 30 frames is 33, plus 1 is 34, and 1000 / 34 gives 29.
TEST_F(VideoAssemblyTest, KeyFrameRateEstimate) {
  frame(10, 1, kKeyFrame, 1000);
  for (uint32_t i = 2; i < 31; ++i) frame(2 * i + 8, i, kPFrame, 1000 + 33 * (i - 1));
  frame(2 * 31 + 8, 31, kKeyFrame, 1990);
  EXPECT_EQ(stats().frame_rate, 1000u / (990 / 30 + 1));
  // A key frame stamped just before the previous one: the estimate may not divide by zero.
  frame(2 * 32 + 8, 32, kKeyFrame, 1989);
  EXPECT_EQ(stats().frame_rate, 0u);
}

TEST_F(VideoAssemblyTest, TrailerOfAPredictedFrameAsksForItsKeyFrame) {
  VideoPacketSpec s;
  s.seq = 1020, s.frameIdx = 5, s.frameType = kRefFrame;
  auto payload = FrameData(3, 40, false);
  // The trailer names the key frame's index, its packet count and its first sequence. Index 2 with
  // 4 packets from 1000 gives requests for 1000, 1002, 1004 and 1006, sent at once without waiting
  // for a server bitmap. The header's first sequence also moves down from 1020 to 1000.
  AppendTrailer(&payload, "2:4:1000");
  feed(s, payload);
  EXPECT_EQ(stats().last_key_frame_index, 2);
  EXPECT_EQ(recorder.Seqs(), (std::vector<uint32_t>{1000, 1002, 1004, 1006}));
  EXPECT_EQ(recorder.requests[0].uri, ProtocolVideoResend::kUri3);
  EXPECT_EQ(recorder.requests[0].appId, kApp);
  EXPECT_EQ(traceSeqs(), (std::vector<uint32_t>{1000, 1002, 1004, 1006, 1008}));
  EXPECT_EQ(header()->firstSeq(), 1000);
  EXPECT_TRUE(cache.frames.empty());
}

TEST_F(VideoAssemblyTest, TrailerReadingIsBounded) {
  int32_t k = 0, n = 0, q = 0;
  auto payload = FrameData(3, 40, false);
  // Only the first three numbers are read; the fourth is accepted and ignored.
  AppendTrailer(&payload, "12:3:456:7");
  EXPECT_TRUE(Header::ParseSei(payload.data(), uint32_t(payload.size()), &k, &n, &q));
  EXPECT_EQ(k, 12);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(q, 456);
  struct Case {
    std::string text;
    uint8_t lengthByte;
  } bad[] = {{"1:2", 3}, {"1::3", 4}, {"1:2:3", 0x7F}, {"1:2:3", 0x80}, {"1:2:3", 0}, {":2:3", 4}};
  for (const Case& c : bad) {
    auto p = FrameData(3, 40, false);
    AppendTrailer(&p, c.text);
    // Overwrites the trailer's length byte, which sits 8 bytes into the last 44 bytes of the
    // payload.
    p[p.size() - 44 + 8] = c.lengthByte;
    EXPECT_FALSE(Header::ParseSei(p.data(), uint32_t(p.size()), &k, &n, &q)) << c.text << int(c.lengthByte);
  }
  // Gives the parser each possible cut of a valid payload, including length 0. The results are not
  // checked, as the loop is about the reads made on the way.
  for (size_t len = 0; len <= payload.size(); ++len) Header::ParseSei(payload.data(), uint32_t(len), &k, &n, &q);
}

TEST_F(VideoAssemblyTest, KeyFrameBlocksRunningPastThePayloadAreRefused) {
  auto payload = KeyFramePayload(9, 40);
  EXPECT_EQ(Header::GetFrameTimestamp(payload.data(), 0, uint32_t(payload.size())), 9u);
  payload[0] = 0xF0;  // the block claims more than the payload holds
  EXPECT_EQ(Header::GetFrameTimestamp(payload.data(), 0, uint32_t(payload.size())), 0u);
  // All ones is the largest 32-bit length, where adding an offset in 32 bits would wrap to a small
  // value and could pass a plain bounds comparison.
  payload[0] = payload[1] = payload[2] = payload[3] = 0xFF;
  EXPECT_EQ(Header::GetFrameTimestamp(payload.data(), 0, uint32_t(payload.size())), 0u);
  VideoPacketSpec s;
  s.frameType = kKeyFrame;
  ProtocolPtr<ProtocolVideo> packet(Video(s, payload));
  EXPECT_EQ(Header::DetectVideoCodec(packet.get()), 0u);
  EXPECT_EQ(Header::GetFrameTimestamp(payload.data(), 1, 7), 0u);  // frame data shorter than its timestamp
  for (size_t len = 0; len <= 30; ++len) Header::GetFrameTimestamp(payload.data(), 0, uint32_t(len));
}

// --- resend requests

TEST_F(VideoAssemblyTest, GapsAreAskedForOnlyOnceTheProxyHoldsThem) {
  frame(100, 50, kPFrame);
  frame(110, 55, kPFrame);
  EXPECT_EQ(traceSeqs(), (std::vector<uint32_t>{102, 104, 106, 108}));
  // The limit is the number of times one gap may be asked for; the two spacing tests below see
  // exactly four requests before the trace goes.
  for (const auto& t : header()->traces()) EXPECT_EQ(t.limit, 4u);
  // One millisecond past the default interval of 240, so time is no longer what holds the requests
  // back. Frame 112 still sends none because it carries no bitmap.
  advance(241);
  frame(112, 56, kPFrame);
  EXPECT_TRUE(recorder.requests.empty());
  // Bit n stands for the sequence 2 x (n + 1) below the packet's own: bit 2 is 114 - 6 = 108 and
  // bit 5 is 114 - 12 = 102. Requests follow bit order, newest gap first.
  frame(114, 57, kPFrame, 0, 0, 0x3C);  // bits 2 to 5: 108, 106, 104, 102
  EXPECT_EQ(recorder.Seqs(), (std::vector<uint32_t>{108, 106, 104, 102}));
  EXPECT_EQ(recorder.requests[0].sendTime, now());
  EXPECT_EQ(header()->ResendRequestCount(), 4u);
}

TEST_F(VideoAssemblyTest, ServerBitmapWithAStep) {
  frame(182, 1, kPFrame);
  // These playTime bits give a step of 3, so bit n names 200 - 6 x (n + 1): bit 0 is 194 and bit 2
  // is 182. The packet's own sequence is recorded as well.
  frame(200, 2, kPFrame, 0, 0x0503, 0x5);
  EXPECT_EQ(header()->serverRecvSeqs(), (std::set<uint32_t>{182, 194, 200}));
  // With step 1, bit 0 names 200, which the set already holds, so only 202 is added and the size
  // becomes 4.
  frame(202, 3, kPFrame, 0, 0x7F03, 0x1);  // marker all ones: step 1
  EXPECT_EQ(header()->serverRecvSeqs().count(200), 1u);
  EXPECT_EQ(header()->serverRecvSeqs().size(), 4u);
}

TEST_F(VideoAssemblyTest, RepeatsAreSpacedByIntervalTimesRetriesAfterFastPush) {
  frame(10, 1, kKeyFrame);
  frame(12, 2, kPFrame);
  frame(16, 4, kPFrame, 0, 0, 0x1);  // gap 14, reported held
  uint32_t seq = 18, index = 5;
  std::vector<uint32_t> at;
  // Requests go out while packets are being parsed, so time moves 1 ms per packet and each packet
  // continues the sequence without opening a new gap. The loop ends when the trace is given up,
  // with the step count as a backstop.
  for (int step = 0; step < 2000 && header()->traces().size() > 0; ++step) {
    advance(1);
    size_t before = recorder.requests.size();
    frame(seq, index, kPFrame);
    seq += 2, index += 1;
    if (recorder.requests.size() > before) at.push_back(now());
  }
  ASSERT_EQ(at.size(), 4u);
  EXPECT_EQ(recorder.requests[3].retries, 4u);
  // A repeat needs strictly more than interval x retries so far: 240 x 1, 240 x 2 and 240 x 3,
  // each plus the 1 ms that passes the limit.
  EXPECT_EQ(at[1] - at[0], 241u);
  EXPECT_EQ(at[2] - at[1], 481u);
  EXPECT_EQ(at[3] - at[2], 721u);
}

TEST_F(VideoAssemblyTest, DuringFastPushRepeatsComeEvery50Ms) {
  // The nonzero playTime keeps fast push from ending with this key frame, and the later packets
  // carry the same value.
  frame(10, 1, kKeyFrame, 0, 0x0201);
  EXPECT_FALSE(header()->fastPushDone());
  frame(12, 2, kPFrame, 0, 0x0201);
  frame(16, 4, kPFrame, 0, 0x0201, 0x1);
  uint32_t seq = 18, index = 5;
  std::vector<uint32_t> at;
  for (int step = 0; step < 1000 && header()->traces().size() > 0; ++step) {
    advance(1);
    size_t before = recorder.requests.size();
    frame(seq, index, kPFrame, 0, 0x0201);
    seq += 2, index += 1;
    if (recorder.requests.size() > before) at.push_back(now());
  }
  ASSERT_EQ(at.size(), 4u);
  // The wait must exceed 50 ms, and it does not grow with the retry count: the last gap is as
  // short as the first.
  EXPECT_EQ(at[1] - at[0], 51u);
  EXPECT_EQ(at[3] - at[2], 51u);
}

TEST_F(VideoAssemblyTest, ResentPacketFeedsItsRoundTripBack) {
  frame(10, 1, kPFrame);
  parser->UpdateServerDelay(kApp, 30);
  advance(1000);
  const uint32_t sent = now();
  // Records a request for sequence 40 at this moment. The resent packet below carries the same
  // time as its timestamp, so the 90 ms advance becomes the round trip.
  header()->AddResendRequestInfo(7, 40, sent);
  advance(90);
  VideoPacketSpec s;
  s.seq = 40, s.frameIdx = 3, s.timestamp = sent;
  ProtocolPtr<ProtocolVideo> resent(Video(s, FrameData(1, 30, false)));
  EXPECT_TRUE(parser->CheckResentVideo(resent.get()));
  NetPacketStatis statis;
  parser->CopyNetworkStatis(&statis, kApp);
  EXPECT_EQ(statis.serverDelay, 50u);  // (2 x 30 + 90) / 3
  // The first match uses the request up, so a second copy of the packet is not counted as another
  // round trip.
  EXPECT_FALSE(parser->CheckResentVideo(resent.get()));
  s.appId = 9;
  ProtocolPtr<ProtocolVideo> other(Video(s, FrameData(1, 30, false)));
  EXPECT_FALSE(parser->CheckResentVideo(other.get()));
}

// The steps build on each other through the shared data store and the header's server delay. The
// last one changes both bit rate and delay, so 110 is their combined effect.
TEST_F(VideoAssemblyTest, ResendInterval) {
  frame(10, 1, kPFrame);
  EXPECT_EQ(header()->GetVideoResendInterval(), 240u);
  SessionDataStore::Instance()->SetTotalBitRate(450000);
  EXPECT_EQ(header()->GetVideoResendInterval(), 740u);
  SessionDataStore::Instance()->SetTotalBitRate(150000);
  parser->UpdateServerDelay(kApp, 300);
  EXPECT_EQ(header()->GetVideoResendInterval(), 110u);
}

// The jump from 10 to 810 misses 399 sequences, 12 to 808. Only the lowest 300 are traced, ending
// at 12 + 2 x 299 = 610, which bounds the list however large the jump.
TEST_F(VideoAssemblyTest, HugeGapTracksItsLowest300Sequences) {
  frame(10, 1, kPFrame);
  frame(10 + 2 * 400, 2, kPFrame);
  ASSERT_EQ(header()->traces().size(), 300u);
  EXPECT_EQ(header()->traces().front().seq, 12u);
  EXPECT_EQ(header()->traces().back().seq, 610u);
  // Traced sequences arriving late leave the list.
  frame(12, 3, kPFrame);
  EXPECT_EQ(header()->traces().front().seq, 14u);
}

TEST_F(VideoAssemblyTest, KeyFrameResendAsksForTheStartOfTheFirstKeyFrame) {
  // The key frame's last two parts arrive first: its first parts came before this client's first packet.
  VideoPacketSpec s;
  s.frameIdx = 1, s.frameNum = 4, s.frameType = kKeyFrame;
  s.seq = 14;
  feed(s, Bytes(30, 1));
  s.seq = 16;
  feed(s, Bytes(30, 1));
  // The frame type alone sets the key frame index; the frame does not have to be complete or
  // pushed.
  EXPECT_EQ(stats().last_key_frame_index, 1);
  advance(100);
  for (uint32_t i = 2; i <= 6; ++i) frame(14 + 2 * i, i, kPFrame);  // frame 6 is 5 after the key frame
  // Up to its packet count below its newest part, all before the first packet seen.
  EXPECT_EQ(recorder.Seqs(), (std::vector<uint32_t>{12, 10, 8}));
  // The retries value of 1001 sets these requests apart from gap requests, whose count runs from 1
  // to 4.
  for (const auto& r : recorder.requests) EXPECT_EQ(r.retries, 1001u);
}

}  // namespace
