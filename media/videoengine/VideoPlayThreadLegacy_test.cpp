#include "media/videoengine/VideoPlayThreadLegacy.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "media/videoengine/IVideoDecoder.h"
#include "media/videoengine/PlayStat.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

// Hands out a scripted sequence of answers, then buffering answers (no frame, 1000 ms).
class ScriptedJitterBuffer : public IVideoJitterBuffer {
 public:
  void add(int32_t seq, uint8_t type, int32_t wait, bool decodable = true, uint32_t ts = 0) {
    auto d = std::make_unique<VideoData>();
    if (seq >= 0) {
      d->frame = std::make_unique<VideoFrame>(uint32_t(seq), type);
      d->frame->timestamp = ts;
      d->frame->data = "frame";
    }
    d->wait = wait;
    d->decodable = decodable;
    script.push_back(std::move(d));
  }
  std::unique_ptr<VideoData> poll() override {
    ++polls;
    if (!script.empty()) {
      auto d = std::move(script.front());
      script.pop_front();
      return d;
    }
    auto d = std::make_unique<VideoData>();
    d->wait = 1000;
    return d;
  }
  void pollTo(std::list<std::unique_ptr<VideoData>>& out) override { out.push_back(poll()); }
  bool push(std::unique_ptr<VideoFrame>) override { return false; }
  void resetPlaySeq() override {}
  int32_t curPlaySeq() override { return -1; }
  void setDataAvailableListener(OnDataAvailable*) override {}
  int32_t bufferedFrameCount() override { return 7; }
  int32_t targetDelay() override { return 350; }
  int32_t takeAvgStallTime() override { return 0; }
  void setPeerRtoProvider(IRTOProvider*) override {}
  uint32_t getDiscardFrameCount() override { return 3; }

  std::deque<std::unique_ptr<VideoData>> script;
  int polls = 0;
};

// Records what it is asked to decode; each decode takes `decodeMs` of the manual clock.
class RecordingDecoder : public IVideoDecoder {
 public:
  explicit RecordingDecoder(platform::ManualClock& clock) : clock_(clock) {}
  int32_t decode(int32_t frameType, const uint8_t*, int32_t length) override {
    decoded.push_back(frameType);
    clock_.advance(std::chrono::milliseconds(decodeMs));
    return length;
  }
  void setCallback(IVideoDecoderCallBack*) override {}
  std::vector<int32_t> decoded;
  int decodeMs = 0;

 private:
  platform::ManualClock& clock_;
};

class VideoPlayThreadTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    decoder = std::make_unique<RecordingDecoder>(clock());
    thread = std::make_unique<VideoPlayThreadLegacy>(nullptr, &buffer, nullptr);
    thread->setDecoder(decoder.get());
  }
  PlayStat stat() {
    PlayStat s;
    thread->getPlayStat(s);
    return s;
  }

  ScriptedJitterBuffer buffer;
  std::unique_ptr<RecordingDecoder> decoder;
  std::unique_ptr<VideoPlayThreadLegacy> thread;
};

TEST_F(VideoPlayThreadTest, BeforeTheFirstFrameEachPassWaitsTheBufferingTime) {
  EXPECT_EQ(thread->runOnce(), 1000);
  EXPECT_EQ(thread->lastPlaySeq(), -1);
  EXPECT_TRUE(decoder->decoded.empty());
}

TEST_F(VideoPlayThreadTest, FramesMissingBetweenDecodedFramesCountAsLost) {
  buffer.add(4, 2, 40);
  buffer.add(7, 2, 40);
  EXPECT_EQ(thread->runOnce(), 40);
  EXPECT_EQ(stat().frameLoss, 0);  // the first decoded frame adds nothing
  EXPECT_EQ(thread->runOnce(), 40);
  EXPECT_EQ(stat().frameLoss, 2);
  EXPECT_EQ(stat().framePlayed, 2);
  EXPECT_EQ(thread->lastPlaySeq(), 7);
}

TEST_F(VideoPlayThreadTest, AFrameThatCannotBeDecodedIsNotPlayed) {
  buffer.add(5, 2, 60, false);
  EXPECT_EQ(thread->runOnce(), 60);  // its wait still counts
  EXPECT_TRUE(decoder->decoded.empty());
  EXPECT_EQ(thread->lastPlaySeq(), -1);
}

TEST_F(VideoPlayThreadTest, FramesDueAtOnceArePlayedOnePerPassAndAnIFrameDiscardsThoseBeforeIt) {
  buffer.add(1, 2, 0);
  buffer.add(2, 2, 0);
  buffer.add(3, 1, 0);
  buffer.add(4, 2, 50);
  EXPECT_EQ(thread->runOnce(), 0);  // the I-frame dropped 1 and 2; it is played first
  EXPECT_EQ(thread->lastPlaySeq(), 3);
  EXPECT_EQ(stat().frameDiscard, 2 + 3);  // with the jitter buffer's own discards
  EXPECT_EQ(thread->runOnce(), 50);
  EXPECT_EQ(thread->lastPlaySeq(), 4);
  EXPECT_EQ(decoder->decoded, (std::vector<int32_t>{1, 2}));
}

TEST_F(VideoPlayThreadTest, AnEmptyAnswerAfterCachedFramesIsDropped) {
  buffer.add(1, 2, 0);
  buffer.add(-1, 0, 500);  // dropped: frame 1 is played with its own wait
  buffer.add(2, 2, 70);
  EXPECT_EQ(thread->runOnce(), 0);
  EXPECT_EQ(thread->runOnce(), 70);
  EXPECT_EQ(thread->lastPlaySeq(), 2);
}

TEST_F(VideoPlayThreadTest, DecodeTimeIsTakenFromTheWait) {
  decoder->decodeMs = 30;
  buffer.add(1, 1, 40);
  buffer.add(2, 2, 40);
  EXPECT_EQ(thread->runOnce(), 10);
  decoder->decodeMs = 55;
  EXPECT_LE(thread->runOnce(), 0);  // decoding outlasted the wait: the next pass follows at once
  EXPECT_EQ(stat().decodeTimeTotalMs, 85u);
}

TEST_F(VideoPlayThreadTest, LatenessIsMeasuredAgainstTheFirstFrameAndResetByAnEarlyOne) {
  buffer.add(1, 1, 40, true, 1000);
  buffer.add(2, 2, 40, true, 1066);
  buffer.add(3, 2, 40, true, 1200);
  buffer.add(4, 2, 40, true, 1250);
  thread->runOnce();  // reference: time stamp 1000 at clock c
  clock().advance(std::chrono::milliseconds(100));
  thread->runOnce();  // 100 ms after the reference for 66 ms of stream: 34 late
  clock().advance(std::chrono::milliseconds(50));
  thread->runOnce();  // 150 ms for 200 ms of stream: early, the new reference
  clock().advance(std::chrono::milliseconds(60));
  thread->runOnce();  // 60 ms for 50 ms: 10 late
  EXPECT_EQ(thread->takeAvgLateness(), (34u + 10u) / 4u);  // over every frame played
  EXPECT_EQ(thread->takeAvgLateness(), 0u);                // the interval was cleared
}

TEST_F(VideoPlayThreadTest, PlayStatisticsReadTheJitterBuffer) {
  const PlayStat s = stat();
  EXPECT_EQ(s.framePlayed, 0);
  EXPECT_EQ(s.frameDiscard, 3);
  EXPECT_EQ(s.jitterLen, 7);
  EXPECT_EQ(s.jitterTimeLen, 350);
  EXPECT_EQ(s.asmQueueLen, 0);
}

TEST_F(VideoPlayThreadTest, TheThreadRunsUntilStoppedAndStopWithoutStartOnlyFlags) {
  VideoPlayThreadLegacy neverStarted(nullptr, &buffer, nullptr);
  neverStarted.stopNow();

  buffer.add(1, 1, 1000);
  ASSERT_TRUE(thread->start());
  EXPECT_TRUE(runUntil([&] { return thread->lastPlaySeq() == 1; }));
  thread->onDataAvailable();  // wakes the waiting pass early
  thread->stopNow();
  EXPECT_EQ(decoder->decoded, (std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace videosdk
