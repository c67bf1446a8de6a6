/*
 * Runs tone frames encoded with Speex, H.264 pictures from the test encoder and one stub decoder
 * through SessionStreamProcessor, and checks result codes, output bytes and counters. Audio tests
 * build a run of cache records with chosen gaps, decode it in one ProcessAudioFrame call and
 * compare the rebuilt frames with their decoded neighbours. Video tests drive the same object
 * through ProcessVideoFrame commands, with the stream opened first under app id 4. The delay test
 * also shares a time table and a process-wide statistics entry with the processor.
 */
#include "media/session/SessionStreamProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/AudioProcessor.h"
#include "media/codec/SpeexCodec.h"
#include "media/session/SynTimeTable.h"
#include "media/startup/MediaStartup.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/codec/CodecTestSupport.h"
#include "testing/support/media/codec/VideoTestSupport.h"

namespace {

using MediaLibrary::AudioStreamFormat;
constexpr uint32_t kSpeexNb = 21;

// At 8000 samples a second, 20 ms is 160 mono samples of 2 bytes, which is where the 320-byte
// lengths in the tests come from.
AudioStreamFormat Pcm8k() { return AudioStreamFormat{32, 0, 8000, 1, 16, 1, 0, 0, 0, 0, 0}; }

// 20 ms Speex frames of a tone, encoded by the codec module.
std::vector<std::vector<uint8_t>> SpeexFrames(int count) {
  CSpeexEncoder encoder;
  EXPECT_TRUE(encoder.Open(GetNetCodecAudioFormat(kSpeexNb)->format));
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < count; ++f) {
    std::vector<int16_t> pcm(160);
    // The phase counts samples over the whole run (f * 160 + i), so the tone continues across
    // frame borders without a jump.
    for (int i = 0; i < 160; ++i) pcm[i] = int16_t(8000 * std::sin((f * 160 + i) * 0.2));
    std::vector<uint8_t> out(200);
    // Goes in as the room in out and comes back as the bytes written.
    int length = int(out.size());
    encoder.Process(reinterpret_cast<uint8_t*>(pcm.data()), 320, out.data(), &length);
    // A negative length would turn into a huge size_t; clamped to 0 it gives an empty frame
    // instead.
    out.resize(size_t(std::max(length, 0)));
    frames.push_back(out);
  }
  return frames;
}

class StreamProcessorTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::StartLibrary(DefaultMediaStartup());
    frames = SpeexFrames(8);
    ASSERT_EQ(frames.size(), 8u);
    // run() gives each record a fixed length of 20, so the encoded frames must really be that
    // long.
    ASSERT_EQ(frames[0].size(), 20u);
  }
  void TearDown() override {
    for (auto* f : held) delete f;
    KivoTest::TearDown();
  }
  // Audio frame records; an index in `lost` has no data.
  std::vector<StreamCache::CacheAudioFrame*> run(uint32_t first, uint32_t count, std::set<uint32_t> lost) {
    std::vector<StreamCache::CacheAudioFrame*> out;
    for (uint32_t i = first; i < first + count; ++i) {
      auto* f = new StreamCache::CacheAudioFrame;
      f->netCodec = kSpeexNb;
      f->duration = 20;
      f->index = i;
      if (!lost.count(i)) {
        // Indices wrap over the eight encoded frames (index 9 takes frame 1). The bytes stay owned
        // by frames, so the records must not outlive the fixture.
        f->data = frames[i % frames.size()].data();
        f->length = 20;
      }
      held.push_back(f);
      out.push_back(f);
    }
    return out;
  }
  struct Decoded {
    std::vector<uint8_t*> buffers;
    std::vector<uint32_t> lengths;
    // The processor hands its output buffers over to the caller; freeing them here also covers a
    // test that an ASSERT ends early.
    ~Decoded() {
      for (auto* b : buffers) FreeBuffer(b);
    }
  };
  // Needs a fresh Decoded for each call, because assign overwrites earlier pointers without
  // freeing them. A failing ASSERT leaves only this helper, and the calling test goes on.
  void decode(SessionStreamProcessor& p, std::vector<StreamCache::CacheAudioFrame*> f, Decoded* d) {
    d->buffers.assign(f.size(), nullptr);
    d->lengths.assign(f.size(), 0);
    ASSERT_EQ(p.ProcessAudioFrame(0, 0, f.data(), uint32_t(f.size()), d->buffers.data(), d->lengths.data()), 0);
  }
  void open(SessionStreamProcessor& p) { ASSERT_EQ(p.OpenStream(0, GetNetCodecAudioFormat(kSpeexNb)), 0); }

  std::vector<std::vector<uint8_t>> frames;
  std::vector<StreamCache::CacheAudioFrame*> held;
};

TEST_F(StreamProcessorTest, StreamFormatChecks) {
  SessionStreamProcessor p(Pcm8k());
  NetCodecFormat out{};
  uint8_t byte = 1;
  // The first row is valid. A zero duration gives -958 for Speex but passes for H.264, while a
  // zero length, missing data or codec number 77 gives -974.
  struct Case {
    uint32_t codec, duration, length;
    bool data;
    int32_t result;
  } cases[] = {{kSpeexNb, 20, 20, true, 0},       {kSpeexNb, 0, 20, true, -958}, {kSpeexNb, 20, 0, true, -974},
               {kSpeexNb, 20, 20, false, -974},   {77, 20, 20, true, -974},      {kNetCodecH264, 0, 20, true, 0}};
  for (const Case& c : cases) {
    CacheNetFrame f;
    f.netCodec = c.codec, f.duration = c.duration, f.length = c.length, f.data = c.data ? &byte : nullptr;
    EXPECT_EQ(p.GetStreamFormat(0, &f, &out), c.result) << c.codec << " " << c.duration;
  }
  open(p);
  // A second open without a close in between is refused with -963 and leaves the stream open; the
  // video id below behaves the same way.
  EXPECT_EQ(p.OpenStream(0, GetNetCodecAudioFormat(kSpeexNb)), -963);
  EXPECT_TRUE(p.IsStreamOpened(0));
  ASSERT_EQ(p.OpenStream(4, GetNetCodecAudioFormat(kNetCodecH264)), 0);
  EXPECT_EQ(p.OpenStream(4, GetNetCodecAudioFormat(kNetCodecH264)), -963);
  p.CloseStream(4);
  EXPECT_FALSE(p.IsStreamOpened(4));
  StreamCache::CacheAudioFrame* none = nullptr;
  p.CloseStream(0);
  // With the audio stream closed the call ends in -974, without using the null record or the null
  // output arrays.
  EXPECT_EQ(p.ProcessAudioFrame(0, 0, &none, 1, nullptr, nullptr), -974);
}

TEST_F(StreamProcessorTest, LostFrameBetweenTwoIsSplicedFromItsNeighbours) {
  SessionStreamProcessor p(Pcm8k());
  open(p);
  Decoded d;
  decode(p, run(0, 3, {1}), &d);
  ASSERT_EQ(d.lengths[0], 320u);
  ASSERT_EQ(d.lengths[2], 320u);
  ASSERT_EQ(d.lengths[1], 320u);
  // The last 80 sample frames of the previous frame, then the first 80 of the next.
  EXPECT_EQ(std::memcmp(d.buffers[1], d.buffers[0] + 160, 160), 0);
  // Half of a 320-byte frame is 160 bytes, so the two halves meet at byte 160 of the rebuilt
  // frame.
  EXPECT_EQ(std::memcmp(d.buffers[1] + 160, d.buffers[2], 160), 0);
  // Frame 2 is needed early for the splice and again for its own slot. Speex carries state from
  // frame to frame, so decoding it twice would also disturb what follows.
  EXPECT_EQ(p.GetAudioStats().decoded_frames, 2u);  // the next frame is decoded once
  EXPECT_EQ(p.GetAudioStats().spliced_frames, 1u);
  EXPECT_EQ(p.GetAudioStats().concealed_frames, 0u);
}

TEST_F(StreamProcessorTest, LostFirstFrameUsesThePreviousRunUntilTheStreamIsReopened) {
  SessionStreamProcessor p(Pcm8k());
  open(p);
  Decoded a, b;
  decode(p, run(0, 2, {}), &a);
  // The run starts with the lost frame 2, whose predecessor, frame 1, was decoded by the call
  // before; the processor has to keep that output between calls.
  decode(p, run(2, 2, {2}), &b);
  EXPECT_EQ(p.GetAudioStats().spliced_frames, 1u);
  EXPECT_EQ(std::memcmp(b.buffers[0], a.buffers[1] + 160, 160), 0);
  // Closing drops the kept output, so lost frame 4 has no predecessor to splice from and the
  // decoder conceals it, although its successor 5 is present.
  p.CloseStream(0);
  open(p);
  Decoded c;
  decode(p, run(4, 2, {4}), &c);
  EXPECT_EQ(p.GetAudioStats().spliced_frames, 1u);
  EXPECT_EQ(p.GetAudioStats().concealed_frames, 1u);
  EXPECT_EQ(c.lengths[0], 320u);
}

TEST_F(StreamProcessorTest, TwoLostInARowAreBothConcealed) {
  SessionStreamProcessor p(Pcm8k());
  open(p);
  Decoded d;
  // Frame 1 lacks a successor and frame 2 a predecessor, so neither has the two decoded neighbours
  // a splice needs.
  decode(p, run(0, 4, {1, 2}), &d);
  EXPECT_EQ(p.GetAudioStats().concealed_frames, 2u);
  EXPECT_EQ(p.GetAudioStats().spliced_frames, 0u);
  for (uint32_t len : d.lengths) EXPECT_EQ(len, 320u);
}

// A decoder whose decoding and concealment both fail after announcing their lengths.
class FailingDecoder : public MediaLibrary::AudioProcessor {
 public:
  int32_t GetParameter(int32_t, void*) override { return -1000; }
  int32_t SetParameter(int32_t, const void*) override { return -1000; }
  int32_t ResetConverter() override { return 0; }
  int32_t ProcessData(const uint8_t*, int32_t* in, uint8_t* out, int32_t* outLength, int32_t mode) override {
    // In recover mode the input length counts frames instead of bytes: 2 frames announce 2 * 320 =
    // 640 bytes.
    const int32_t needed = 320 * (mode == kAudioProcessorModeRecover ? *in : 1);
    // A null output buffer asks for the size only. The length is set in both modes, but decoding
    // reports it with -969 and recovery with 0.
    if (out == nullptr) {
      *outLength = needed;
      return mode == kAudioProcessorModeRecover ? 0 : -969;
    }
    *outLength = 0;
    // The second call, now with a buffer, writes nothing and reports zero bytes, so whatever the
    // buffer held before stays in it.
    return kCodecRecoveryFailed;
  }
};

TEST_F(StreamProcessorTest, ConcealmentThatFailsLeavesSilenceNotStaleMemory) {
  // Leave non-zero bytes in freed memory of the concealment buffer's size.
  for (int i = 0; i < 8; ++i) {
    void* b = AllocBuffer(640, false);
    std::memset(b, 0xAB, 640);
    FreeBuffer(b);
  }
  SessionStreamProcessor p(Pcm8k());
  p.SetAudioDecoderForTesting(new FailingDecoder);
  Decoded d;
  auto f = run(0, 1, {});
  // 40 ms is two 20 ms units, or 640 bytes, the size of the blocks filled with 0xAB above.
  f[0]->duration = 40;
  decode(p, f, &d);
  ASSERT_EQ(d.lengths[0], 640u);
  EXPECT_EQ(p.GetAudioStats().concealed_frames, 1u);
  for (uint32_t i = 0; i < 640; ++i) ASSERT_EQ(d.buffers[0][i], 0) << i;
}

TEST_F(StreamProcessorTest, RecoveryModes) {
  AudioStreamFormat f = Pcm8k();
  f.sampleRate = 400;  // 10 ms is 4 sample frames
  std::vector<int16_t> prev(10), next(10);
  for (int i = 0; i < 10; ++i) prev[i] = int16_t(100 + i), next[i] = int16_t(200 + i);
  auto recover = [&](int mode) {
    uint8_t* b = SessionStreamProcessor::RecoverAudioFrame(f, reinterpret_cast<uint8_t*>(prev.data()),
                                                           reinterpret_cast<uint8_t*>(next.data()), 20, mode);
    std::vector<int16_t> out;
    // Copied out before the buffer is freed. A null result leaves the vector empty, which tells a
    // refused mode from mode 0's ten zeros.
    if (b) out.assign(reinterpret_cast<int16_t*>(b), reinterpret_cast<int16_t*>(b) + 10);
    FreeBuffer(b);
    return out;
  };
  EXPECT_EQ(recover(0), std::vector<int16_t>(10, 0));
  // Mode 2 keeps three samples of each neighbour around four silent ones (3 + 4 + 3); mode 3 has
  // three silent ones and takes four from the next frame (3 + 3 + 4).
  EXPECT_EQ(recover(2), (std::vector<int16_t>{107, 108, 109, 0, 0, 0, 0, 200, 201, 202}));
  EXPECT_EQ(recover(3), (std::vector<int16_t>{107, 108, 109, 0, 0, 0, 200, 201, 202, 203}));
  EXPECT_EQ(recover(4), (std::vector<int16_t>{105, 106, 107, 108, 109, 200, 201, 202, 203, 204}));
  EXPECT_TRUE(recover(1).empty());
}

TEST_F(StreamProcessorTest, PictureSizeFromTheKeyFramesParameterSet) {
  auto stream = videotest::EncodeStream(64, 48, 0, 1);
  ASSERT_FALSE(stream.frames.empty());
  const auto& key = stream.frames[0].data;
  uint32_t w = 0, h = 0, fps = 0;
  EXPECT_EQ(SessionStreamProcessor::ParseVideoPictureSize(key.data(), uint32_t(key.size()), &w, &h, &fps), 0);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 48u);
  // Records too short, an SPS longer than its record, and a record longer than the frame.
  std::vector<uint8_t> shortRecord = {6, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
  EXPECT_EQ(SessionStreamProcessor::ParseVideoPictureSize(shortRecord.data(), 12, &w, &h, &fps), -999);
  // A record of 8 bytes cannot hold an SPS of any length.
  std::vector<uint8_t> tiny = {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 100};
  // 12 + 100 bytes now fit into the 120 of the buffer, so in the second call below only the
  // record's own length of 8 can reject the SPS.
  tiny.resize(120, 0x67);
  EXPECT_EQ(SessionStreamProcessor::ParseVideoPictureSize(tiny.data(), 12, &w, &h, &fps), -999);
  EXPECT_EQ(SessionStreamProcessor::ParseVideoPictureSize(tiny.data(), uint32_t(tiny.size()), &w, &h, &fps), -999);
  std::vector<uint8_t> longSps(key.begin(), key.end());
  // Byte 10 is the high byte of the SPS length, which becomes at least 0xFF00 = 65280.
  longSps[10] = 0xFF;
  EXPECT_EQ(SessionStreamProcessor::ParseVideoPictureSize(longSps.data(), uint32_t(longSps.size()), &w, &h, &fps),
            -999);
  // A key frame cut off at any of these lengths must be refused, including the empty one.
  for (size_t n = 0; n < 40 && n < key.size(); ++n) {
    w = h = fps = 0;
    EXPECT_EQ(SessionStreamProcessor::ParseVideoPictureSize(key.data(), uint32_t(n), &w, &h, &fps), -999) << n;
  }
  // Through the command: a frame record of net codec 2000.
  SessionStreamProcessor p(Pcm8k());
  ASSERT_EQ(p.OpenStream(4, GetNetCodecAudioFormat(kNetCodecH264)), 0);
  StreamCache::CacheVideoFrame frame;
  frame.netCodec = kNetCodecH264;
  frame.data = const_cast<uint8_t*>(key.data());
  frame.length = uint32_t(key.size());
  StreamCache::CacheVideoFrame* one = &frame;
  // The 9s make a slot the command did not write stand out from 64 and 48.
  uint32_t size[3] = {9, 9, 9};
  EXPECT_EQ(p.ProcessVideoFrame(4, kVideoCommandPictureSize, size, &one, 1, nullptr), 0);
  EXPECT_EQ(size[0], 64u);
  EXPECT_EQ(size[1], 48u);
}

TEST_F(StreamProcessorTest, DecodesPicturesAndDummyModeGivesEmptyOnes) {
  auto stream = videotest::EncodeStream(64, 48, 0, 3);
  SessionStreamProcessor p(Pcm8k());
  EXPECT_EQ(p.ProcessVideoFrame(4, kVideoCommandDecode, nullptr, nullptr, 0, nullptr), -974);
  ASSERT_EQ(p.OpenStream(4, GetNetCodecAudioFormat(kNetCodecH264)), 0);
  std::vector<StreamCache::CacheVideoFrame> records(stream.frames.size());
  std::vector<StreamCache::CacheVideoFrame*> pointers;
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].netCodec = kNetCodecH264;
    records[i].type = stream.frames[i].info.kind == 0 ? 0 : 1;
    records[i].ts = 1000 + 40 * uint32_t(i);
    records[i].index = uint32_t(i);
    records[i].data = const_cast<uint8_t*>(stream.frames[i].data.data());
    records[i].length = uint32_t(stream.frames[i].data.size());
    pointers.push_back(&records[i]);
  }
  uint32_t pictures = 0;
  // Each record gets its own StreamData, so the count is that call's alone. A call may yield no
  // picture, hence the loose lower bound after the loop.
  for (auto* one : pointers) {
    StreamData data;
    p.ProcessVideoFrame(4, kVideoCommandDecode, nullptr, &one, 1, &data);
    pictures += data.GetVideoCount(4);
    if (data.GetVideoCount(4) != 0) {
      uint32_t ts = 0;
      EXPECT_EQ(data.GetVideoBuffer(4, 0, &ts)->width, 64);
    }
  }
  EXPECT_GE(pictures, 1u);
  bool on = true;
  p.ProcessVideoFrame(4, kVideoCommandDummy, &on, nullptr, 0, nullptr);
  StreamData dummy;
  // In dummy mode each of the three records still gives a picture, but one with null data and time
  // stamp 0; ts starts at 9 to show that it is written.
  p.ProcessVideoFrame(4, kVideoCommandDecode, nullptr, pointers.data(), 3, &dummy);
  ASSERT_EQ(dummy.GetVideoCount(4), 3u);
  uint32_t ts = 9;
  EXPECT_EQ(dummy.GetVideoBuffer(4, 2, &ts)->data, nullptr);
  EXPECT_EQ(ts, 0u);
}

TEST_F(StreamProcessorTest, PlayDelayThroughTheSpeakersTimeSync) {
  SynTimeTable sync;
  SessionStreamProcessor p(Pcm8k());
  p.SetJob(&sync);
  p.SetOwnUid(1);
  p.SetSpeakerUid(2);
  ASSERT_EQ(p.OpenStream(4, GetNetCodecAudioFormat(kNetCodecH264)), 0);
  // The upper half of a stream id is the speaker's uid, here 2 as in SetSpeakerUid.
  const uint64_t streamId = uint64_t(2) << 32 | 9;
  auto stats = std::make_shared<PlayStatics>();
  QualityStatisticsMgr::Instance()->AddPlayStatics(4, streamId, stats);
  StreamCache::CacheVideoFrame frame;
  frame.netCodec = kNetCodecH264;
  frame.streamId = streamId;
  frame.ts = 5100;  // speaker tick
  StreamCache::CacheVideoFrame* one = &frame;
  StreamData data;
  p.ProcessVideoFrame(4, kVideoCommandDecode, nullptr, &one, 1, &data);  // no sync points yet: kept
  EXPECT_EQ(stats->DecodeTimeCount(), 1u);
  // The expected delays take both decodes to happen at this tick.
  const uint32_t now = PlatTickCountMs();
  sync.SetSyncTime(2, 100000, 5000);        // speaker tick 5000 is proxy time 100000
  sync.SetSyncTime(1, 100000 + 250, now);  // this client's tick now is proxy time 100250
  frame.ts = 5200;
  // With both points set, this call works out the kept frame too: 5100 is proxy time 100100, so
  // 150 ms, and 5200 is 100200, so 50 ms.
  p.ProcessVideoFrame(4, kVideoCommandDecode, nullptr, &one, 1, &data);
  EXPECT_EQ(stats->DecodeTimeCount(), 0u);
  // Captured at proxy times 100100 and 100200, both decoded at 100250.
  EXPECT_EQ(p.GetLastVideoDelay(), 50u);
  EXPECT_EQ(stats->GetPlayDelay(), (150u + 50u) / 2);
  // A capture stamp after the decode wraps to a huge delay and is dropped.
  frame.ts = 5400;
  // 5400 is proxy time 100400, and 100250 - 100400 wraps to 4294967146, far above
  // kMaxVideoPlayDelayMs.
  p.ProcessVideoFrame(4, kVideoCommandDecode, nullptr, &one, 1, &data);
  EXPECT_EQ(p.GetLastVideoDelay(), 50u);
  // The statistics manager is process-wide; releasing it keeps this entry from later tests.
  QualityStatisticsMgr::Release();
}

}  // namespace
