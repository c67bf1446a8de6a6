// A speaker's frame indexes jumping far ahead, through the receive path as the session runs it (packet
// parser, frame-list voice and video frame assembly, session stream cache): what the cache holds stays
// bounded, and the stream plays on from the new index.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "media/base/MediaPlatform.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/SessionStreamCache.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionNetPacketParse.h"
#include "testing/fixture/HeapUsage.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/cache/CacheTestSupport.h"
#include "testing/support/media/session/SessionTestSupport.h"

namespace {

using namespace sessiontest;

constexpr size_t kHeapBound = 64u << 20;
constexpr uint32_t kVideoApp = 3;

class ReceivePathBoundsTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    mediatest::SetBackground(false);
    clock().advance(std::chrono::seconds(10));
    processor = new cachetest::TestCacheProcessor;
    cache = std::make_unique<SessionStreamCache>(nullptr, processor, kCacheFlagDummyVideoInBackground);
    cache->SetManualWorker(true);
    parser = std::make_unique<SessionNetPacketParse>(recorder.anchor, 7, 5, 99);
    parser->SetStreamCache(cache.get());
  }
  void TearDown() override {
    parser.reset();
    cache.reset();
    QualityStatisticsMgr::Release();
    SessionDataStore::Release();
    KivoTest::TearDown();
  }

  // A received frame-list voice packet (280|2) of four 20-byte Speex frames, indexes first to first + 3.
  void Voice(uint32_t seq, uint32_t first, uint32_t ts) {
    const auto payload = FrameList({Bytes(20, 1), Bytes(20, 2), Bytes(20, 3), Bytes(20, 4)});
    VoiceFields f;
    f.uid = 7, f.sid = 5, f.seq = seq, f.timestamp = ts, f.frameIdx = first, f.numFrames = 4;
    f.payloadLength = uint32_t(payload.size()), f.codec = kSpeexNb;
    ProtocolPtr<ProtocolVoice> m(ProtocolVoice::Make(ProtocolVoice::kFramesResUri, uint32_t(payload.size()) + 48, f,
                                                     uint32_t(payload.size()), payload.data()));
    ASSERT_TRUE(m);
    parser->ParsePacket(0, m.get());
  }
  // A received one-packet video frame (10417|2).
  void Video(uint32_t seq, uint32_t index, uint32_t ts, bool key) {
    VideoPacketSpec s;
    s.seq = seq, s.frameIdx = index, s.frameType = key ? kKeyFrame : kPFrame, s.appId = kVideoApp;
    ProtocolPtr<ProtocolVideo> m(sessiontest::Video(s, key ? KeyFramePayload(ts, 60) : FrameData(ts, 40, false)));
    ASSERT_TRUE(m);
    parser->ParsePacket(kVideoApp, m.get());
  }
  // One millisecond of the session: the worker every 10 ms, a 20 ms play-out pull every 20 ms; what was
  // played is kept by the low byte of the frame index the test processor writes into PCM and pictures.
  void Tick() {
    const uint32_t now = PlatTickCountMs();
    if (now % 10 == 0) cache->RunWorkerPass(now);
    if (now % 20 == 0) {
      std::vector<uint8_t> pcm(640);
      StreamData data;
      data.Attach(pcm.data(), uint32_t(pcm.size()), false);
      cache->PullStreams(0.02f, &data);
      if (data.GetPulledSize() > 0) playedAudio.insert(pcm[0]);
      for (uint32_t i = 0; i < data.GetVideoCount(kVideoApp); ++i) {
        const MediaLibrary::PictureData* p = data.GetVideoBuffer(kVideoApp, i, nullptr);
        if (p != nullptr && p->data != nullptr) playedVideo.insert(p->data[0]);
      }
    }
    clock().advance(std::chrono::milliseconds(1));
  }
  uint32_t Restarts(uint32_t appId) {
    StreamCacheStats s;
    return cache->GetStreamStats(appId, &s, false) ? s.lifetime_restarts : 0;
  }

  ResendRecorder recorder;
  cachetest::TestCacheProcessor* processor = nullptr;
  std::unique_ptr<SessionStreamCache> cache;
  std::unique_ptr<SessionNetPacketParse> parser;
  std::set<uint8_t> playedAudio, playedVideo;
};

TEST_F(ReceivePathBoundsTest, VoiceIndexJumpStaysBoundedAndPlaysOn) {
  Voice(100, 0, 0);
  const size_t before = kivotest::heapBytesInUse();
  Voice(102, 0xFF0006, 80);
  const size_t after = kivotest::heapBytesInUse();
  EXPECT_LT(after > before ? after - before : 0, kHeapBound);
  EXPECT_LE(cache->FindOpenedStream(0)->inputCount, 8u);
  EXPECT_EQ(Restarts(0), 1u);
  // The speaker goes on from the new index: 2 s of voice, a packet every 80 ms.
  for (uint32_t n = 1; n <= 25; ++n) {
    Voice(102 + 2 * n, 0xFF0006 + 4 * n, 80 + 80 * n);
    for (int ms = 0; ms < 80; ++ms) Tick();
  }
  for (int ms = 0; ms < 1000; ++ms) Tick();
  // Frames 0xFF0006 onwards were played: their index bytes 0x06 to 0x6D show in the PCM.
  EXPECT_TRUE(playedAudio.count(0x06) != 0 || playedAudio.count(0x07) != 0);
  EXPECT_TRUE(playedAudio.count(0x60) != 0);
  EXPECT_EQ(Restarts(0), 1u);
}

TEST_F(ReceivePathBoundsTest, VideoIndexJumpStaysBoundedAndPlaysOn) {
  Video(100, 0, 0, true);
  const size_t before = kivotest::heapBytesInUse();
  Video(102, 0x19000002, 40, true);
  const size_t after = kivotest::heapBytesInUse();
  EXPECT_LT(after > before ? after - before : 0, kHeapBound);
  EXPECT_LE(cache->FindOpenedStream(kVideoApp)->inputCount, 2u);
  EXPECT_EQ(Restarts(kVideoApp), 1u);
  // The stream goes on from the new index: 25 frames a second, a key frame every 10 frames, for 4 s.
  for (uint32_t n = 1; n <= 100; ++n) {
    Video(102 + 2 * n, 0x19000002 + n, 40 + 40 * n, n % 10 == 0);
    for (int ms = 0; ms < 40; ++ms) Tick();
  }
  for (int ms = 0; ms < 1000; ++ms) Tick();
  // Pictures of frames 0x19000003 onwards were shown (their index bytes 0x03 to 0x66).
  EXPECT_NE(playedVideo.count(0x40), 0u);
  EXPECT_EQ(Restarts(kVideoApp), 1u);
}

}  // namespace
