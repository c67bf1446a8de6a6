/*
 * Feeds hand-built voice and video packets to one SessionNetPacketParse and checks the four things
 * that come out: the result code, the frames pushed into the recording cache, the traces kept for
 * missing sequences, and the resend requests caught by the recorder. Each test gets a new parser,
 * and time moves only when a test advances the clock, so delays are checked to the millisecond.
 * Voice sequences step by two per packet throughout, which is why 104 after 100 means one packet
 * is missing. The last test drops exact expectations and checks limits under random input.
 */
#include "media/session/SessionNetPacketParse.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "media/base/MediaPlatform.h"
#include "media/protocol/ProtocolBase.h"
#include "media/session/SessionDataStore.h"
#include "media/startup/MediaStartup.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/session/SessionTestSupport.h"

namespace {

using namespace sessiontest;

class VoiceParseTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
    // The last argument, 99, is the uid that traces for frame-list voice must carry;
    // FrameListYieldsAllFramesOrNone checks it.
    parser = std::make_unique<SessionNetPacketParse>(recorder.anchor, 7, 5, 99);
    parser->SetStreamCache(&cache);
  }
  void TearDown() override {
    // The parser goes first, while the recorder's anchor and the cache it was given still exist.
    parser.reset();
    SessionDataStore::Release();
    KivoTest::TearDown();
  }
  // Takes ownership of the message and releases it on return, so a test must not touch the message
  // after feeding it.
  int32_t feed(ProtocolBase* message, uint32_t appId = 0) {
    ProtocolPtr<> hold(message);
    return parser->ParsePacket(appId, message);
  }
  // Makes 20 bytes per frame, the size of one kSpeexNb frame, each byte holding the low eight bits
  // of the sequence.
  int32_t voice(uint32_t seq, uint32_t codec = kSpeexNb, size_t frames = 1) {
    return feed(Voice(seq, codec, Bytes(20 * frames, uint8_t(seq))));
  }
  void advance(uint32_t ms) { clock().advance(std::chrono::milliseconds(ms)); }
  std::vector<uint32_t> traceSeqs() const {
    std::vector<uint32_t> out;
    for (const auto& t : parser->AudioTraces()) out.push_back(t.seq);
    return out;
  }

  ResendRecorder recorder;
  RecordingCache cache;
  std::unique_ptr<SessionNetPacketParse> parser;
};

// Both frames travel in one push, so the cache sees a single entry of 40 bytes. Its index is 1000
// / 2 = 500.
TEST_F(VoiceParseTest, PlainVoiceIsPushedWithHalfItsSequenceAsIndex) {
  EXPECT_EQ(feed(Voice(1000, kSpeexNb, Bytes(40, 1), 7, MakeUri(38), 777)), 0);  // two 20-byte frames: 40 ms
  ASSERT_EQ(cache.frames.size(), 1u);
  const auto& f = cache.frames[0];
  EXPECT_EQ(f.index, 500u);
  EXPECT_EQ(f.duration, 40u);
  EXPECT_EQ(f.netCodec, kSpeexNb);
  EXPECT_EQ(f.type, MakeUri(38));
  EXPECT_EQ(f.ts, 777u);
  EXPECT_EQ(f.data.size(), 40u);
  EXPECT_EQ(parser->LastAudioSequence(), 1000);
  EXPECT_EQ(parser->AudioTraceCount(), 0u);  // the first packet starts a run without traces
  EXPECT_TRUE(recorder.requests.empty());
}

TEST_F(VoiceParseTest, EntryResults) {
  EXPECT_EQ(parser->ParsePacket(0, nullptr), -999);
  ProtocolPtr<> packed(NewProtocolResendVoice(MakeUri(73), 1, 2, 3, 1));
  EXPECT_EQ(parser->ParsePacket(0, packed.get()), -1000);  // not a voice uri
  // The answer is 0 as for good voice, so the checks that follow tell the cases apart: no frame
  // was pushed and no run was started.
  EXPECT_EQ(voice(10, 77), 0);                             // unknown codec: ignored
  EXPECT_TRUE(cache.frames.empty());
  EXPECT_EQ(parser->LastAudioSequence(), -1);
  EXPECT_EQ(feed(Voice(10, kSpeexNb, Bytes(20, 1), 7, 2)), 0);
  EXPECT_TRUE(mediatest::HasLine("snpp " + [&] {
    char b[16];
    // The log names the parser by its address in hex, so the expected line has to be built at run
    // time.
    snprintf(b, sizeof b, "%X", unsigned(reinterpret_cast<uintptr_t>(parser.get())));
    return std::string(b);
  }() + " ignored packed voicepacket appid 0\n"));
  // A video packet claiming no packets in its frame.
  VideoPacketSpec s;
  s.frameNum = 0;
  EXPECT_EQ(feed(Video(s, FrameData(1, 32, false)), 3), -1000);
  EXPECT_EQ(feed(Voice(12, kSpeexNb, Bytes(20, 1)), 3), -1000);  // voice on a video app id
}

// From 100 to 106 the sequences 102 and 104 are missing. When 102 arrives late it only removes its
// own trace; the last sequence stays at 106, so the run does not move backwards.
TEST_F(VoiceParseTest, GapsBecomeTracesAndLatePacketsRemoveThem) {
  voice(100);
  voice(106);
  EXPECT_EQ(traceSeqs(), (std::vector<uint32_t>{102, 104}));
  for (const auto& t : parser->AudioTraces()) {
    EXPECT_EQ(t.limit, 2u);
    EXPECT_EQ(t.uid, 7u);  // plain voice asks for the speaker's packet
    EXPECT_EQ(t.uri, MakeUri(73));
  }
  voice(102);
  EXPECT_EQ(traceSeqs(), (std::vector<uint32_t>{104}));
  EXPECT_EQ(parser->LastAudioSequence(), 106);
}

// Each restart is shown by a gap that leaves no trace. The jump from 106 to 136 drops the old
// traces, 140 then leaves one for 138, and 144 leaves none for 142 because 801 ms went by. After
// ResetAppId, 154 leaves none for 152.
TEST_F(VoiceParseTest, RunRestartsOnBigJumpOrLongPause) {
  voice(100);
  voice(106);
  voice(136);  // 30 ahead of the run
  EXPECT_EQ(parser->AudioTraceCount(), 0u);
  EXPECT_EQ(parser->LastAudioSequence(), 136);
  voice(140);
  EXPECT_EQ(parser->AudioTraceCount(), 1u);
  advance(801);
  voice(144);
  EXPECT_EQ(parser->AudioTraceCount(), 0u);
  // After a reset a close sequence starts a new run too.
  voice(150);
  parser->ResetAppId(0);
  EXPECT_EQ(parser->LastAudioSequence(), -1);
  voice(154);
  EXPECT_EQ(parser->AudioTraceCount(), 0u);
}

// Follows one trace, 102, through its life; the later packets step by two so that no other gap
// opens. It is requested at 15 ms and again at 15 + 55 = 70 ms. The check at 69 ms pins the lower
// edge of the second wait.
TEST_F(VoiceParseTest, RequestTimingWithTheDefaultServerDelay) {
  voice(100);
  voice(104);  // trace 102, first request due 15 ms later
  EXPECT_TRUE(recorder.requests.empty());
  advance(15);
  voice(106);
  ASSERT_EQ(recorder.requests.size(), 1u);
  EXPECT_EQ(recorder.requests[0].seq, 102u);
  EXPECT_EQ(recorder.requests[0].uri, MakeUri(73));
  EXPECT_EQ(recorder.requests[0].retries, 1u);
  advance(54);
  voice(108);
  EXPECT_EQ(recorder.requests.size(), 1u);  // the retry waits 55 ms
  advance(1);
  voice(110);
  ASSERT_EQ(recorder.requests.size(), 2u);
  EXPECT_EQ(recorder.requests[1].retries, 2u);
  EXPECT_EQ(traceSeqs(), (std::vector<uint32_t>{102}));
  voice(112);  // two requests made: the next packet drops it
  EXPECT_EQ(parser->AudioTraceCount(), 0u);
  // Two requests reached the recorder, but the retry for the same sequence is not counted here.
  EXPECT_EQ(parser->VoiceRequestsSent(), 1u);
}

// In the table a retry waits the round trip plus the first delay: 100 + 30 = 130 and 400 + 55 =
// 455. A round trip of 0 is the exception, with 50 instead of 15.
TEST_F(VoiceParseTest, ResendDelays) {
  struct Case {
    int32_t rtt;
    bool retry;
    int32_t delay;
  } cases[] = {{40, false, 15}, {40, true, 55}, {100, false, 30}, {100, true, 130}, {400, false, 55},
               {400, true, 455}, {0, false, 15}, {0, true, 50}};
  for (const Case& c : cases)
    EXPECT_EQ(SessionNetPacketParse::GetAudioResendDelay(c.rtt, c.retry), c.delay) << c.rtt << c.retry;
}

TEST_F(VoiceParseTest, FrameListYieldsAllFramesOrNone) {
  const auto two = FrameList({Bytes(20, 1), Bytes(20, 2)});
  EXPECT_EQ(feed(VoiceFrames(200, kSpeexNb, 40, 3, two)), 0);  // announces three, holds two
  EXPECT_TRUE(cache.frames.empty());
  EXPECT_EQ(parser->LastAudioSequence(), -1);

  // The same sequence is accepted now because the refused packet left no state behind. Each frame
  // is pushed on its own, and the indexes 40 and 41 come from the packet, not from half the
  // sequence, which would be 100.
  EXPECT_EQ(feed(VoiceFrames(200, kSpeexNb, 40, 2, two)), 0);
  EXPECT_EQ(cache.Indexes(0), (std::vector<uint32_t>{40, 41}));
  EXPECT_EQ(cache.frames[1].data, Bytes(20, 2));
  // Gaps of frame-list voice are asked for by this client's uid in the run form.
  feed(VoiceFrames(206, kSpeexNb, 46, 2, two));
  ASSERT_EQ(parser->AudioTraceCount(), 2u);
  EXPECT_EQ(parser->AudioTraces()[0].uid, 99u);
  EXPECT_EQ(parser->AudioTraces()[0].uri, MakeUri(88));
}

TEST_F(VoiceParseTest, EveryPrefixOfAFrameListIsSafe) {
  const auto payload = FrameList({Bytes(20, 1), Bytes(15, 2), Bytes(20, 3)});
  // Sequence 300 is used in every round and still yields frames, so the parser itself does not
  // filter out a repeated sequence.
  for (size_t n = 0; n <= payload.size(); ++n) {
    std::vector<uint8_t> prefix(payload.begin(), payload.begin() + long(n));
    cache.frames.clear();
    EXPECT_EQ(feed(VoiceFrames(300, kSpeexNb, 1, 2, prefix)), 0);
    // Speex frames of this codec are 20 bytes: two entries need 42 bytes, a shorter prefix yields nothing.
    EXPECT_EQ(cache.frames.size(), n >= 42 ? 2u : 0u) << n;
  }
  for (size_t n = 0; n <= 60; ++n) {  // plain voice: only whole frames count
    cache.frames.clear();
    // The sequence grows with n to keep the run free of gaps. Lengths 20, 40 and 60 give one push
    // each; 0 has to be excluded by hand because 0 % 20 is also 0.
    feed(Voice(400 + 2 * uint32_t(n), kSpeexNb, Bytes(n, 9)));
    EXPECT_EQ(cache.frames.size(), (n != 0 && n % 20 == 0) ? 1u : 0u) << n;
  }
}

TEST_F(VoiceParseTest, CodecChangeRecreatesTheProcessor) {
  voice(10, kSpeexNb);
  EXPECT_EQ(parser->AudioProcessorCodec(), int32_t(kSpeexNb));
  feed(Voice(12, kSpeexLow, Bytes(30, 4)));
  EXPECT_EQ(parser->AudioProcessorCodec(), int32_t(kSpeexLow));
  ASSERT_EQ(cache.frames.size(), 2u);
  // 30 bytes make 40 ms here, where kSpeexNb needs 40 bytes, so the duration shows that the new
  // codec's frame size is in use.
  EXPECT_EQ(cache.frames[1].duration, 40u);
}

TEST_F(VoiceParseTest, RefusedFramesAreFreedAndStillTracked) {
  cache.refuse = true;
  voice(10);
  voice(14);
  EXPECT_TRUE(cache.frames.empty());
  // The gap from 10 to 14 is traced although neither frame was taken: sequence tracking does not
  // depend on the cache's answer.
  EXPECT_EQ(parser->AudioTraceCount(), 1u);
}

}  // namespace

namespace {

using namespace sessiontest;

class GeneratedPacketsTest : public VoiceParseTest {};

// Random voice and video packets: fields near each other (so frames, gaps and bitmaps meet), payloads of
// random length with key frame blocks and trailers of random claimed length. Nothing may crash, read past a
// payload or grow without bound.
TEST_F(GeneratedPacketsTest, HundredThousandPacketsStayBounded) {
  mediatest::SetRecording(false);
  // The seed is fixed and the numbers are reduced with a plain remainder, so a failing round can
  // be repeated.
  std::mt19937 rng(20261217);
  auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
  uint32_t seq = 1000, index = 100;
  for (int i = 0; i < 100000; ++i) {
    // The step lies between -3 and 5, so packets also repeat or come late. Unsigned wrap makes the
    // negative steps work.
    seq += pick(9) - 3;
    index += pick(5) - 1;
    if (pick(1000) == 0) seq += pick(4000), index += pick(3000);
    std::vector<uint8_t> payload(pick(3) == 0 ? pick(8) : pick(160));
    for (auto& b : payload) b = uint8_t(rng());
    // Read as a little-endian length, these bytes give 0 to 199, which can exceed a payload of at
    // most 159 bytes.
    if (payload.size() > 4 && pick(2)) payload[0] = uint8_t(pick(200)), payload[1] = payload[2] = payload[3] = 0;
    if (payload.size() > 60 && pick(3) == 0) {
      const size_t t = payload.size() - 44;
      payload[t + 3] = '$', payload[t + 6] = 0xF9, payload[t + 7] = 0xF3, payload[t + 8] = uint8_t(rng());
    }
    if (payload.size() > 20 && pick(2)) payload[11] |= 0x07;
    switch (pick(4)) {
      case 0:
        feed(Voice(seq, pick(2) ? kSpeexNb : kSpeexLow, payload));
        break;
      case 1:
        feed(VoiceFrames(seq, kSpeexNb, index, pick(16), payload));
        break;
      default: {
        if (payload.empty()) break;
        VideoPacketSpec s;
        s.seq = seq, s.frameIdx = index, s.frameNum = uint16_t(pick(4)), s.frameType = uint8_t(rng());
        s.playTime = uint16_t(rng()), s.ext = rng(), s.timestamp = pick(2) ? PlatTickCountMs() : rng();
        ProtocolPtr<ProtocolVideo> v(Video(s, payload));
        // The resend check runs before the parse, so a packet it recognises reaches ParsePacket
        // with its time stamp already cleared.
        if (parser->CheckResentVideo(v.get())) v->resetTimeStamp(0);
        parser->ParsePacket(s.appId, v.get());
        break;
      }
    }
    if (pick(50) == 0) clock().advance(std::chrono::milliseconds(pick(400)));
    if (i % 1000 == 0) {
      VideoAssemblyStats stats;
      if (parser->GetVideoStats(3, &stats)) {
        ASSERT_LE(stats.resend_traces, kMaxVideoResendTraces);
        ASSERT_LE(stats.chain_count, kMaxVideoChain);
      }
      ASSERT_LE(parser->AudioTraceCount(), 15u);
      // Emptied regularly so that the test's own recording does not grow over the whole run.
      cache.frames.clear();
    }
  }
  mediatest::SetRecording(true);
}

}  // namespace
