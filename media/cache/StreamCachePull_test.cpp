// Play-out pulls: PCM copied with the play position advanced, lateness and underruns measured, pictures
// handed over in step with audio or on their own clock, and queued audio dropped to cut latency.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/cache/CacheSessionState.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/StreamCache.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/cache/CacheTestSupport.h"

using namespace cachetest;

namespace {

// Drives a cache without a worker thread: the tests push frames, call RunWorkerPass where decoding
// should happen, and move the clock by hand. Lateness and the time limit on video sweeps therefore
// depend on advanceMs alone.
class StreamCachePullTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    // Tick 0 means "never" to the cache; start the tests later than that.
    clock().advance(std::chrono::seconds(10));
    processor = new TestCacheProcessor;
    // 1920 bytes for a 20 ms frame makes 96 bytes one millisecond, which the sizes and timestamps
    // in the tests build on.
    processor->pcmBytes = 1920;
    cache = std::make_unique<BareCache>(processor);
  }
  void TearDown() override {
    // The cache goes first, while the session answers and the statistics registry it may consult
    // are still in place.
    cache.reset();
    SetCacheSessionAnswers({});
    QualityStatisticsMgr::Release();
    KivoTest::TearDown();
  }
  void advanceMs(int ms) { clock().advance(std::chrono::milliseconds(ms)); }

  // Audio frames first..last (20 ms, ts index × 20) decoded and playing.
  void PlayingAudio(uint32_t first, uint32_t last) {
    ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 5000, false), 0);
    for (uint32_t i = first; i <= last; ++i) ASSERT_EQ(Push(cache.get(), 0, AudioFrame(i, i * 20)), 0);
    // The pass runs before the switch to playing, so the first pull finds frames decoded. One pass
    // takes at most six frames that carry data, so longer ranges need further passes.
    cache->RunWorkerPass(PlatTickCountMs());
    ASSERT_EQ(cache->SwitchStreamState(0, kStreamPlaying, 0), 0);
  }
  // Video frames with ts at the given values (first a key frame), decoded.
  void DecodedVideo(uint32_t appId, std::vector<uint32_t> ts, uint32_t firstIndex = 1) {
    // The stream is opened only once, so a second call adds frames to a running stream and its
    // play position carries on. firstIndex then has to follow the last index pushed before.
    if (!cache->IsStreamOpened(appId)) {
      ASSERT_EQ(cache->OpenStreamInternal(appId, 2000, 0, 100000, false), 0);
    }
    uint32_t index = firstIndex;
    for (uint32_t t : ts) {
      ASSERT_EQ(Push(cache.get(), appId, VideoFrame(index, t, PacketType(index == firstIndex ? 0 : 1))), 0);
      ++index;
    }
    // One pass can decode the whole list: video is swept again until nothing more is taken, and
    // the 20 ms limit is not reached while the test clock stands still.
    cache->RunWorkerPass(PlatTickCountMs());
  }
  // Pulls with no audio buffer attached, so it suits tests in which the audio stream is absent or
  // not playing.
  std::vector<uint32_t> PulledVideoTs(uint32_t appId, float interval) {
    StreamData data;
    cache->PullStreams(interval, &data);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < data.GetVideoCount(appId); ++i) {
      uint32_t ts = 0;
      const MediaLibrary::PictureData* p = data.GetVideoBuffer(appId, i, &ts);
      EXPECT_NE(p->data, nullptr);
      out.push_back(ts);
    }
    return out;
  }

  // Handed to BareCache in SetUp; the fixture does not delete it itself.
  TestCacheProcessor* processor = nullptr;
  std::unique_ptr<BareCache> cache;
};

// 3840 bytes are exactly two frames. The position ends at 20 + 20 = 40, the end of frame 1, and
// two of the four frames stay decoded.
TEST_F(StreamCachePullTest, WholeFramesFillTheBufferInOrder) {
  PlayingAudio(0, 3);
  std::vector<uint8_t> pcm(3840, 0);
  StreamData data;
  data.Attach(pcm.data(), 3840, false);
  cache->PullStreams(0.04f, &data);
  EXPECT_EQ(data.GetPulledSize(), 3840u);
  EXPECT_EQ(data.GetAudioTimestamp(), 40u);
  EXPECT_EQ(pcm[0], 0);
  EXPECT_EQ(pcm[1919], 0);
  EXPECT_EQ(pcm[1920], 1);
  EXPECT_EQ(pcm[3839], 1);
  EXPECT_EQ(cache->DecodedFrameCount(0), 2u);
}

// 2880 bytes take frame 0 whole and 960 bytes of frame 1, so the position is 20 + 10 = 30. The
// worker pass before each check is needed because decodedDuration on the insert side is refreshed
// there.
TEST_F(StreamCachePullTest, PartlyPlayedFrameKeepsTheDurationLeft) {
  PlayingAudio(0, 2);
  std::vector<uint8_t> pcm(2880, 0);
  StreamData data;
  data.Attach(pcm.data(), 2880, false);
  cache->PullStreams(0.03f, &data);
  EXPECT_EQ(data.GetPulledSize(), 2880u);
  EXPECT_EQ(data.GetAudioTimestamp(), 30u);  // half of frame 1 played
  cache->RunWorkerPass(PlatTickCountMs());
  const StreamCache::StreamDetail* d = cache->FindOpenedStream(0);
  EXPECT_EQ(d->decodedCount, 2u);
  EXPECT_EQ(d->decodedFirstTs, 30u);
  EXPECT_EQ(d->decodedDuration, 30u);  // 10 ms left of frame 1 and frame 2 whole
  // The next pull continues inside frame 1 and then frame 2.
  StreamData next;
  next.Attach(pcm.data(), 1920, false);
  cache->PullStreams(0.02f, &next);
  EXPECT_EQ(pcm[0], 1);
  EXPECT_EQ(pcm[959], 1);
  EXPECT_EQ(pcm[960], 2);
  EXPECT_EQ(next.GetAudioTimestamp(), 50u);
  cache->RunWorkerPass(PlatTickCountMs());
  EXPECT_EQ(cache->FindOpenedStream(0)->decodedDuration, 10u);
}

// 2000 bytes take frame 0 and 80 bytes of frame 1. 80 / 1920 of 20 ms truncates to 0, so neither
// the position nor the duration left changes, though the bytes are used up.
TEST_F(StreamCachePullTest, SliverPulledFromAFrameLeavesItsWholeDuration) {
  PlayingAudio(0, 1);
  std::vector<uint8_t> pcm(2000, 0);
  StreamData data;
  data.Attach(pcm.data(), 2000, false);
  cache->PullStreams(0.02f, &data);
  EXPECT_EQ(data.GetAudioTimestamp(), 20u);  // 0.83 ms truncates away
  cache->RunWorkerPass(PlatTickCountMs());
  EXPECT_EQ(cache->FindOpenedStream(0)->decodedDuration, 20u);
}

TEST_F(StreamCachePullTest, LatePullsAddToThePullDelay) {
  PlayingAudio(0, 20);
  std::vector<uint8_t> pcm(640, 0);
  StreamData data;
  data.Attach(pcm.data(), 640, false);
  struct Step {
    int afterMs;
    uint32_t delay;
  };
  // The interval is 20 ms, so a gap counts from 71 ms on. 100 adds 80, 70 sits exactly on the
  // limit and adds nothing, and 200 adds 180 to make 260.
  const Step steps[] = {{0, 0}, {100, 80}, {70, 80}, {20, 80}, {200, 260}};
  for (const Step& s : steps) {
    advanceMs(s.afterMs);
    cache->PullStreams(0.02f, &data);
    cache->RunWorkerPass(PlatTickCountMs());
    EXPECT_EQ(cache->FindOpenedStream(0)->pullDelay, s.delay) << s.afterMs;
  }
}

// Both kinds of underrun count once each: a buffer only partly filled, and a pull with nothing
// decoded.
TEST_F(StreamCachePullTest, EmptyOrShortStageCountsAnUnderrun) {
  PlayingAudio(0, 0);
  std::vector<uint8_t> pcm(3840, 0x55);
  StreamData data;
  data.Attach(pcm.data(), 3840, false);
  cache->PullStreams(0.02f, &data);  // one frame for a two-frame buffer
  EXPECT_EQ(data.GetPulledSize(), 1920u);
  EXPECT_EQ(pcm[1920], 0x55);  // the rest is left untouched
  // A marker value: the pull from an empty stage returns before writing the size, so 123 has to
  // survive it.
  data.SetPulledSize(123);
  cache->PullStreams(0.02f, &data);  // nothing decoded
  EXPECT_EQ(data.GetPulledSize(), 123u);
  StreamCacheStats s;
  ASSERT_TRUE(cache->GetStreamStats(0, &s, false));
  EXPECT_EQ(s.lifetime_underruns, 2u);
  EXPECT_EQ(s.interval_underruns, 2u);
}

TEST_F(StreamCachePullTest, NullBufferConsumesWithoutCopying) {
  PlayingAudio(0, 2);
  StreamData data;
  data.Attach(nullptr, 1920, false);
  cache->PullStreams(0.02f, &data);
  EXPECT_EQ(data.GetPulledSize(), 1920u);
  EXPECT_EQ(cache->DecodedFrameCount(0), 2u);
}

// No pass runs before the first discard, so all six frames are still queued. Discarding 60 ms
// takes frames 0 to 2 and cuts the delay from 100 to 40. The pass then decodes frame 3 alone,
// which leaves 40 ms for the last call.
TEST_F(StreamCachePullTest, DiscardDropsQueuedInputAndLowersThePullDelay) {
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 0, false), 0);
  EXPECT_EQ(cache->DiscardAudioForPull(0), 0u);
  for (uint32_t i = 0; i < 6; ++i) ASSERT_EQ(Push(cache.get(), 0, AudioFrame(i, i * 20)), 0);
  ASSERT_EQ(cache->SwitchStreamState(0, kStreamPlaying, 0), 0);
  StreamData data;
  data.Attach(nullptr, 640, false);
  // Nothing is decoded yet, but this pull sets the tick that the next one is measured against: 120
  // ms later, less the 20 ms interval, gives a delay of 100.
  cache->PullStreams(0.02f, &data);
  advanceMs(120);
  cache->PullStreams(0.02f, &data);  // 100 ms late
  EXPECT_EQ(cache->DiscardAudioForPull(60), 60u);
  cache->RunWorkerPass(PlatTickCountMs());
  const StreamCache::StreamDetail* d = cache->FindOpenedStream(0);
  EXPECT_EQ(d->pullDelay, 40u);
  EXPECT_EQ(d->beginIndex, 4u);  // 0..2 dropped, 3 went to the decoder
  EXPECT_EQ(cache->DiscardAudioForPull(1000), 40u);
}

// The first position is 0 + 40, so two frames go at once and then one per pull. The pull from an
// empty stage returns before the clock moves, so it still stands at 120 when the frame at 3000
// arrives, more than 2000 ms ahead.
TEST_F(StreamCachePullTest, VideoWithoutAudioRunsOnItsOwnClockAndJumpsAfterAPause) {
  SetCacheSessionAnswers({[](uint64_t) { return true; }, nullptr, nullptr});
  DecodedVideo(3, {0, 40, 80, 120});
  ASSERT_EQ(cache->SwitchStreamState(3, kStreamPlaying, 0), 0);
  EXPECT_EQ(PulledVideoTs(3, 0.04f), (std::vector<uint32_t>{0, 40}));
  EXPECT_EQ(PulledVideoTs(3, 0.04f), (std::vector<uint32_t>{80}));
  EXPECT_EQ(PulledVideoTs(3, 0.04f), (std::vector<uint32_t>{120}));
  EXPECT_TRUE(PulledVideoTs(3, 0.04f).empty());
  DecodedVideo(3, {3000, 3040}, 5);
  EXPECT_EQ(PulledVideoTs(3, 0.04f), (std::vector<uint32_t>{3000, 3040}));
}

// No session answers are set, so the fast push does not count as completed. The held pull has
// already put the position at 40; the next one moves it to 80, and three frames come out together.
TEST_F(StreamCachePullTest, FastPushPhaseHoldsVideoUntilFiveFramesAreDecoded) {
  DecodedVideo(3, {0, 40, 80, 120});
  ASSERT_EQ(cache->SwitchStreamState(3, kStreamPlaying, 0), 0);
  EXPECT_TRUE(PulledVideoTs(3, 0.04f).empty());
  DecodedVideo(3, {160}, 5);
  EXPECT_EQ(PulledVideoTs(3, 0.04f), (std::vector<uint32_t>{0, 40, 80}));
}

TEST_F(StreamCachePullTest, VideoFollowsAudioPlayingAndCreepsWhileAudioBuffers) {
  SetCacheSessionAnswers({[](uint64_t) { return true; }, nullptr, nullptr});
  auto stats = std::make_shared<PlayStatics>();
  QualityStatisticsMgr::Instance()->AddPlayStatics(3, 0x100000002ull, stats);
  // The eleven frames need two passes; the second is the one run by DecodedVideo, and without it
  // ten frames could not be pulled below.
  PlayingAudio(50, 60);  // ts 1000 .. 1200
  DecodedVideo(3, {0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440, 480, 520, 560});
  ASSERT_EQ(cache->SwitchStreamState(3, kStreamPlaying, 0), 0);
  StreamData data;
  data.Attach(nullptr, 1920 * 10, false);
  // Ten frames end at 1180 + 20 = 1200. Video takes that position in the same call, so all fifteen
  // pictures up to 560 are due and the sync difference is 0.
  cache->PullStreams(0.2f, &data);  // audio position 1200; video follows it
  EXPECT_EQ(data.GetVideoCount(3), 15u);
  EXPECT_EQ(stats->GetSyncDelta(), 0u);
  DecodedVideo(3, {600, 640, 680, 720, 760}, 16);
  ASSERT_EQ(cache->SwitchStreamState(0, kStreamBuffering, 0), 0);
  // Audio buffers at 1200: a video frame goes only while its ts + 40 + 500 lies below that.
  struct Step {
    std::vector<uint32_t> ts;
  };
  // The frame at 600 passes, since 600 + 540 = 1140 is below 1200, and moves the position to 640,
  // so 640 goes too. The frame at 680 gives 1220 and holds, and since audio stands still it holds
  // again on the next pull.
  const Step steps[] = {{{600, 640}}, {{}}, {{}}};
  for (const Step& s : steps) EXPECT_EQ(PulledVideoTs(3, 0.04f), s.ts);
}

}  // namespace
