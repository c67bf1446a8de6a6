// The session's buffering controllers: opening for pushed frames, the buffering, skip and discard decisions,
// audio waiting for video, stalls, background dummy decoding, and scripted arrivals played out end to end.
#include "media/cache/SessionStreamCache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/cache/CacheSessionState.h"
#include "media/cache/PlayStatistics.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/cache/CacheTestSupport.h"

using namespace cachetest;

namespace {

class SessionStreamCacheTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    mediatest::SetBackground(false);
    clock().advance(std::chrono::seconds(10));
    Make(kCacheFlagDummyVideoInBackground);
  }
  void TearDown() override {
    cache.reset();
    SetCacheSessionAnswers({});
    QualityStatisticsMgr::Release();
    mediatest::SetBackground(false);
    KivoTest::TearDown();
  }
  void Make(uint32_t flags) {
    cache.reset();
    processor = new TestCacheProcessor;
    cache = std::make_unique<SessionStreamCache>(nullptr, processor, flags);
    cache->SetManualWorker(true);
  }
  void Pass() { cache->RunWorkerPass(PlatTickCountMs()); }
  void AdvanceMs(int ms) { clock().advance(std::chrono::milliseconds(ms)); }
  SessionStreamCache::StreamController Controller(uint32_t appId) {
    SessionStreamCache::StreamController c;
    c.appid = -2;
    cache->GetControllerCopy(appId, &c);
    return c;
  }
  // Audio frames first..last, 20 ms each, ts index × 20.
  void PushAudio(uint32_t first, uint32_t last) {
    for (uint32_t i = first; i <= last; ++i) ASSERT_EQ(Push(cache.get(), 0, AudioFrame(i, i * 20)), 0) << i;
  }
  void PullAudio(uint32_t bytes) {
    StreamData data;
    data.Attach(nullptr, bytes, false);
    cache->PullStreams(bytes / 32000.0f, &data);
  }

  TestCacheProcessor* processor = nullptr;
  std::unique_ptr<SessionStreamCache> cache;
};

TEST_F(SessionStreamCacheTest, PushRefusalsComeFromTheProcessorBeforeAnythingOpens) {
  CacheNetFrame f = AudioFrame(1, 20);
  f.netCodec = 4;
  EXPECT_EQ(Push(cache.get(), 0, f), kCacheUnsupportedCodec);
  EXPECT_EQ(Push(cache.get(), 0, AudioFrame(1, 20, 0)), kCacheZeroDuration);
  EXPECT_EQ(Push(cache.get(), 3, AudioFrame(1, 20)), kCacheUnsupportedCodec);
  EXPECT_EQ(cache->getOpenedStreamCnt(), 0u);
  processor->openResult = -7;
  EXPECT_EQ(Push(cache.get(), 0, AudioFrame(1, 20)), -7);
  EXPECT_EQ(Controller(0).state, kStreamIdle);
}

TEST_F(SessionStreamCacheTest, FirstCheckChoosesBufferingTargetOrPlaying) {
  struct Case {
    uint32_t frames;  // 20 ms each, so cached ms = 20 × frames
    uint32_t state;
    uint32_t target;
  };
  const Case cases[] = {{15, kStreamBuffering, 300 + 500}, {39, kStreamBuffering, 780 + 100}, {40, kStreamPlaying, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    Make(kCacheFlagDummyVideoInBackground);
    PushAudio(0, c.frames - 1);
    EXPECT_EQ(Controller(0).state, kStreamOpened);
    EXPECT_EQ(cache->FindOpenedStream(0)->threshold, 300u);
    Pass();
    EXPECT_EQ(Controller(0).state, c.state);
    EXPECT_EQ(cache->FindOpenedStream(0)->state, c.state);
    if (c.state == kStreamBuffering) {
      EXPECT_EQ(Controller(0).bufferTarget, c.target);
      EXPECT_EQ(Controller(0).bufferReason, 1u);
    }
  }
}

TEST_F(SessionStreamCacheTest, AudioThresholdsFollowTheCacheFlags) {
  struct Case {
    uint32_t flags, low, high;
  };
  for (const Case& c : {Case{kCacheFlagLowLatencyAudio, 120, 500}, Case{kCacheFlagDummyVideoInBackground, 200, 800}}) {
    Make(c.flags);
    PushAudio(0, 0);
    EXPECT_EQ(Controller(0).lowThreshold, c.low);
    EXPECT_EQ(Controller(0).highThreshold, c.high);
  }
}

TEST_F(SessionStreamCacheTest, CodecOrFrameDurationChangeReopensTheStream) {
  PushAudio(0, 4);
  EXPECT_EQ(processor->openCalls, 1);
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(5, 100, 20, 0)), 0);  // Speex now
  EXPECT_EQ(processor->openCalls, 2);
  EXPECT_EQ(cache->FindOpenedStream(0)->netCodec, 0u);
  EXPECT_EQ(cache->FindOpenedStream(0)->inputCount, 1u);
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(6, 120, 40, 0)), 0);  // longer frames
  EXPECT_EQ(processor->openCalls, 3);
  EXPECT_EQ(cache->FindOpenedStream(0)->frameDuration, 40u);
}

TEST_F(SessionStreamCacheTest, VideoAloneBuffersUntilKeyFramesOrDurationAndPictures) {
  struct Case {
    uint32_t width, height;
    uint32_t high;
  };
  for (const Case& c : {Case{320, 240, 2000}, Case{480, 320, 4000}}) {
    SCOPED_TRACE(c.width);
    Make(kCacheFlagDummyVideoInBackground);
    processor->size[0] = c.width;
    processor->size[1] = c.height;
    ASSERT_EQ(Push(cache.get(), 3, VideoFrame(1, 0, PacketType(0))), 0);
    ASSERT_EQ(Push(cache.get(), 3, VideoFrame(2, 40, PacketType(1))), 0);
    ASSERT_EQ(Push(cache.get(), 3, VideoFrame(3, 80, PacketType(0))), 0);
    Pass();
    EXPECT_EQ(Controller(3).state, kStreamBuffering);
    EXPECT_EQ(Controller(3).highThreshold, c.high);
    Pass();  // pictures decoded, two key frames: still buffering
    EXPECT_EQ(Controller(3).state, kStreamBuffering);
    ASSERT_EQ(Push(cache.get(), 3, VideoFrame(4, 120, PacketType(0))), 0);
    Pass();
    EXPECT_EQ(Controller(3).state, kStreamPlaying);
    EXPECT_EQ(Controller(3).keyFrameCount, 0u);
  }
}

TEST_F(SessionStreamCacheTest, VideoAloneRebuffersAtItsLowThreshold) {
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(1, 0, PacketType(0))), 0);
  for (uint32_t i = 2; i <= 4; ++i) ASSERT_EQ(Push(cache.get(), 3, VideoFrame(i, (i - 1) * 300, PacketType(0))), 0);
  Pass();
  Pass();
  ASSERT_EQ(Controller(3).state, kStreamPlaying);
  SetCacheSessionAnswers({[](uint64_t) { return true; }, nullptr, nullptr});
  StreamData data;
  cache->PullStreams(1.0f, &data);  // plays up to 1000: only frame 900 is left
  EXPECT_EQ(data.GetVideoCount(3), 3u);
  Pass();
  EXPECT_EQ(Controller(3).state, kStreamBuffering);
}

TEST_F(SessionStreamCacheTest, AudioWaitsForVideoUntilItCancels) {
  PushAudio(0, 49);  // 1000 ms
  Pass();
  ASSERT_EQ(Controller(0).state, kStreamPlaying);
  PullAudio(640);  // the audio now has a play position (20)
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(1, 100, PacketType(0))), 0);
  Pass();
  // 80 ms of video beyond the audio position: the audio waits for 2000 - 80 more.
  EXPECT_EQ(Controller(3).state, kStreamPlaying);
  EXPECT_TRUE(Controller(3).flags & kControllerVideoWaits);
  EXPECT_EQ(Controller(0).state, kStreamBuffering);
  EXPECT_EQ(Controller(0).bufferReason, 2u);
  EXPECT_EQ(Controller(0).bufferTarget, 1000u + 1920u);
  EXPECT_EQ(Controller(0).videoRequestCount, 1u);
  Pass();  // nothing cancels yet
  EXPECT_EQ(Controller(0).state, kStreamBuffering);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(2, 140, PacketType(0))), 0);  // second key frame: cancel code 4
  Pass();
  EXPECT_EQ(Controller(0).state, kStreamPlaying);
  EXPECT_FALSE(Controller(3).flags & kControllerVideoWaits);
  uint32_t cancelled = Controller(3).lastCancelTick;
  EXPECT_NE(cancelled, 0u);
  // No new request within 20 s of the cancellation, even with little video ahead.
  PullAudio(640);
  Pass();
  EXPECT_EQ(Controller(0).state, kStreamPlaying);
  AdvanceMs(20000);
  PushAudio(50, 99);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(3, 180, PacketType(1))), 0);
  PullAudio(640);
  Pass();
  EXPECT_TRUE(Controller(3).flags & kControllerVideoWaits);
  EXPECT_EQ(Controller(0).bufferReason, 2u);
  // Closing the waiting video ends the wait at once.
  cache->CloseStream(3);
  EXPECT_EQ(Controller(0).state, kStreamPlaying);
  EXPECT_EQ(Controller(0).videoRequestCount, 0u);
}

TEST_F(SessionStreamCacheTest, SilentInputDuringBufferingStallsOrClosesTheAudio) {
  struct Case {
    uint32_t frames;
    bool stillOpen;
  };
  for (const Case& c : {Case{15, true}, Case{5, false}}) {
    SCOPED_TRACE(c.frames);
    Make(kCacheFlagDummyVideoInBackground);
    PushAudio(0, c.frames - 1);
    Pass();
    ASSERT_EQ(Controller(0).state, kStreamBuffering);
    AdvanceMs(1000);
    Pass();
    EXPECT_EQ(Controller(0).state, kStreamBuffering);  // 1000 ms is still within the time-out
    AdvanceMs(1);
    Pass();
    EXPECT_EQ(cache->IsStreamOpened(0), c.stillOpen);
    if (c.stillOpen) {
      EXPECT_EQ(Controller(0).state, kStreamPlaying);
      EXPECT_TRUE(Controller(0).flags & kControllerStalled);
      ASSERT_EQ(Push(cache.get(), 0, AudioFrame(c.frames, c.frames * 20)), 0);
      EXPECT_FALSE(Controller(0).flags & kControllerStalled);
    } else {
      EXPECT_EQ(Controller(0).state, kStreamIdle);
    }
  }
}

TEST_F(SessionStreamCacheTest, AFrameNewerThanTheChecksTickIsNotSilence) {
  // The worker's check may run with a tick read before a frame came in while it waited for the lock.
  PushAudio(0, 4);
  Pass();
  ASSERT_EQ(Controller(0).state, kStreamBuffering);
  const uint32_t checkTick = PlatTickCountMs();
  AdvanceMs(500);
  PushAudio(5, 5);
  cache->RunWorkerPass(checkTick);
  EXPECT_TRUE(cache->IsStreamOpened(0));
  EXPECT_EQ(Controller(0).state, kStreamBuffering);
  EXPECT_FALSE(Controller(0).flags & kControllerStalled);
}

TEST_F(SessionStreamCacheTest, MissingAudioIsSkippedOnlyWhenAloneAndWellBuffered) {
  struct Case {
    uint32_t frames;
    bool withVideo;
    bool skip;
  };
  const Case cases[] = {{45, false, true}, {45, true, false}, {35, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames * 10 + c.withVideo);
    Make(kCacheFlagDummyVideoInBackground);
    PushAudio(0, c.frames - 1);
    if (c.withVideo) {
      ASSERT_EQ(Push(cache.get(), 3, VideoFrame(1, 0, PacketType(0))), 0);
    }
    CacheNetFrame gap;
    gap.index = 99;
    EXPECT_EQ(cache->CheckSkipFrameForDecoding(cache->FindOpenedStream(0), &gap), c.skip);
  }
}

TEST_F(SessionStreamCacheTest, LatencyTrimDiscardsAudioBeyondTheNetworkLimit) {
  struct Case {
    const char* name;
    uint32_t videoFrames;  // video frames 100 ms apart; 0: no video stream
    int64_t expectDiscard;  // -1: the video's excess over its high threshold
  };
  const Case cases[] = {{"no video", 0, 2000}, {"video within its high threshold", 10, 0},
                        {"video beyond its high threshold", 30, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(kCacheFlagDummyVideoInBackground);
    for (uint32_t i = 0; i < c.videoFrames; ++i) {
      ASSERT_EQ(Push(cache.get(), 3, VideoFrame(i + 1, i * 100, PacketType(i == 0 ? 0 : 1))), 0);
    }
    PushAudio(0, 349);  // 7000 ms
    Pass();
    ASSERT_EQ(Controller(0).state, kStreamPlaying);
    uint32_t inputBefore = cache->FindOpenedStream(0)->inputDuration;
    int64_t expect = c.expectDiscard;
    if (expect < 0) expect = cache->FindOpenedStream(3)->totalDuration - Controller(3).highThreshold;
    Pass();
    const StreamCache::StreamDetail* d = cache->FindOpenedStream(0);
    uint32_t decodedNow = d->decodedDuration + d->decodingDuration;
    EXPECT_EQ(inputBefore - d->inputDuration - (decodedNow - 120), expect);
  }
}

TEST_F(SessionStreamCacheTest, LatePullsBeyondTheLimitDropQueuedAudio) {
  PushAudio(0, 99);  // 2000 ms
  Pass();
  ASSERT_EQ(Controller(0).state, kStreamPlaying);
  uint32_t inputBefore = cache->FindOpenedStream(0)->inputDuration;
  PullAudio(640);
  AdvanceMs(620);
  PullAudio(640);  // 600 ms late: beyond the 500 ms limit
  Pass();
  // 600 ms dropped from the input (and at most 120 more taken by the decoder); the delay is paid back.
  EXPECT_LE(cache->FindOpenedStream(0)->inputDuration, inputBefore - 600);
  EXPECT_GE(cache->FindOpenedStream(0)->inputDuration, inputBefore - 600 - 120);
  EXPECT_EQ(cache->FindOpenedStream(0)->pullDelay, 0u);
}

TEST_F(SessionStreamCacheTest, RepeatedUnderrunsRaiseTheAudioThreshold) {
  PushAudio(0, 199);
  Pass();
  ASSERT_EQ(Controller(0).state, kStreamPlaying);
  for (uint32_t round = 0; round < 3; ++round) {
    for (int i = 0; i < 51; ++i) PullAudio(640 * 100);
    Pass();
  }
  StreamCacheStats s;
  ASSERT_TRUE(cache->GetStreamStats(0, &s, false));
  EXPECT_EQ(s.target_decoded_ahead_ms, 500u);  // 300 + 100 + 100, then capped
  EXPECT_GE(s.lifetime_underruns, 153u);
}

TEST_F(SessionStreamCacheTest, ReturnToTheForegroundRebuildsVideoFromTheNextKeyFrame) {
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(9, 0, PacketType(0))), 0);
  Pass();
  cache->HandleApplicationBackground(true);
  EXPECT_TRUE(Controller(3).flags & kControllerDummy);
  EXPECT_EQ(processor->dummy.count(3), 1u);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(10, 40, PacketType(1))), 0);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(11, 80, PacketType(0))), 0);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(12, 120, PacketType(1))), 0);
  mediatest::ClearLines();
  cache->HandleApplicationBackground(false);
  EXPECT_EQ(processor->dummy.count(3), 0u);
  EXPECT_EQ(Controller(3).state, kStreamOpened);
  EXPECT_FALSE(Controller(3).flags & kControllerDummy);
  const StreamCache::StreamDetail* d = cache->FindOpenedStream(3);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->inputCount, 2u);
  EXPECT_EQ(d->beginIndex, 11u);
  EXPECT_EQ(d->endIndex, 12u);
  bool logged = false;
  for (const auto& line : mediatest::Lines()) {
    logged |= line.text.find("disabledummy appid 3 iframeidx 11 pushcnt 2 frames 3") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(SessionStreamCacheTest, VideoOpenedInTheBackgroundStartsInDummyDecoding) {
  mediatest::SetBackground(true);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(1, 0, PacketType(0))), 0);
  EXPECT_TRUE(Controller(3).flags & kControllerDummy);
  Make(kCacheFlagLowLatencyAudio);  // a call's cache never decodes dummy pictures
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(1, 0, PacketType(0))), 0);
  EXPECT_FALSE(Controller(3).flags & kControllerDummy);
  cache->HandleApplicationBackground(true);
  EXPECT_EQ(processor->dummy.count(3), 0u);
}

// Scripted arrival: one audio frame per 20 ms tick, with losses, a duplicate, a frame late past its
// decoding and a reordered one that still arrives in time; every tick the worker runs once and play-out
// pulls 20 ms. The play-out timeline shows the index each pulled frame came from.
TEST_F(SessionStreamCacheTest, ScriptedAudioArrivalPlaysOutInOrderWithConcealment) {
  std::map<uint32_t, std::vector<uint32_t>> arrivals;  // tick -> indexes
  for (uint32_t i = 0; i < 100; ++i) arrivals[i].push_back(i);
  arrivals[7].clear();                // lost
  arrivals[12].clear();               // late: after its placeholder was concealed
  arrivals[15].push_back(12);
  arrivals[20].push_back(20);         // duplicate
  arrivals[60].clear();               // reordered: arrives after 62, before it is decoded
  arrivals[62].push_back(60);
  std::vector<int32_t> results;
  std::string timeline;
  std::vector<uint8_t> pcm(640);
  for (uint32_t tick = 0; tick < 120; ++tick) {
    AdvanceMs(20);
    for (uint32_t i : arrivals[tick]) results.push_back(Push(cache.get(), 0, AudioFrame(i, i * 20)));
    Pass();
    StreamData data;
    data.Attach(pcm.data(), 640, false);
    cache->PullStreams(0.02f, &data);
    if (data.GetPulledSize() == 0) {
      timeline += ".";
    } else if (pcm[0] == kConcealedByte) {
      timeline += "C ";
    } else {
      timeline += std::to_string(pcm[0]) + " ";
    }
  }
  EXPECT_EQ(std::count(results.begin(), results.end(), kCacheLateFrame), 1);
  EXPECT_EQ(std::count(results.begin(), results.end(), kCacheDuplicateFrame), 1);
  // Buffering ends once 800 ms are held (frame 39 in); then one frame per tick.
  std::string expected(39, '.');
  for (uint32_t i = 0; i < 81; ++i) {
    expected += (i == 7 || i == 12) ? std::string("C ") : std::to_string(i) + " ";
  }
  EXPECT_EQ(timeline, expected);
  StreamCacheStats s;
  ASSERT_TRUE(cache->GetStreamStats(0, &s, false));
  EXPECT_EQ(s.lifetime_late_frames, 1u);
  EXPECT_EQ(s.lifetime_duplicate_frames, 1u);
  EXPECT_EQ(s.lifetime_buffering_events, 1u);
}

// Scripted video without audio: a lost frame nothing refers to is skipped at once, a lost predicted frame
// holds decoding until the next key frame lies more than 2000 ms behind the newest arrival.
TEST_F(SessionStreamCacheTest, ScriptedVideoArrivalGivesThePictureTimeline) {
  SetCacheSessionAnswers({[](uint64_t) { return true; }, nullptr, nullptr});
  std::vector<uint32_t> shown;
  uint32_t ts = 0;
  for (uint32_t index = 1; index <= 150; ++index, ts += 40) {
    AdvanceMs(40);
    uint32_t own = (index % 25 == 1) ? 0 : 1;
    uint32_t type = PacketType(own, index == 11 ? 2 : 1, 1, 1);
    if (index == 10) continue;  // lost, nothing refers to it (type 2 as frame 11 says)
    if (index == 40) continue;  // lost predicted frame: wait for key frame 51 and 2000 ms beyond it
    if (index == 45) Push(cache.get(), 3, VideoFrame(44, (44 - 1) * 40, PacketType(1)));  // duplicate
    Push(cache.get(), 3, VideoFrame(index, ts, type));
    Pass();
    StreamData data;
    cache->PullStreams(0.04f, &data);
    for (uint32_t i = 0; i < data.GetVideoCount(3); ++i) {
      const MediaLibrary::PictureData* p = data.GetVideoBuffer(3, i, nullptr);
      shown.push_back(p->data[0]);
    }
  }
  std::vector<uint32_t> expected;
  for (uint32_t i = 1; i <= 150; ++i) {
    if (i == 10 || (i >= 40 && i < 51)) continue;
    expected.push_back(i);
  }
  ASSERT_FALSE(shown.empty());
  // Play-out starts after buffering and may still be behind at the end: compare the shown run.
  std::vector<uint32_t> head(expected.begin(), expected.begin() + static_cast<long>(shown.size()));
  EXPECT_EQ(shown, head);
  EXPECT_GE(shown.back(), 60u);
}

}  // namespace
