/*
 * Pumps audio periods into a recorder and checks both the bytes in the file and the calls its
 * delegate gets. The fixture's helpers go in the order make(), start(), record(), because the
 * later ones use the recorder that make() creates. One pumped period becomes one frame of 20 ms
 * and 20 encoded bytes, so n frames give a duration of 20n ms and a file of 20 + 20n bytes.
 */
#include "media/session/AudioRecorder.h"

#include <gtest/gtest.h>

#include <thread>

#include "media/session/MJAudioRecorderImp.h"
#include "testing/support/media/session/VoiceMessageTestSupport.h"

namespace {

using voicetest::Bytes;

// Keeps progress and stops in one list, so a test can check their order as well as the thread they
// came on.
class RecordingDelegate : public AudioRecorderDelegate {
 public:
  struct Call {
    bool stopped;
    int32_t reason;
    uint32_t duration;
    float volume;
    std::thread::id thread;
  };
  void onAudioRecorderProgressRecorded(uint32_t duration, float volume) override {
    calls.push_back({false, 0, duration, volume, std::this_thread::get_id()});
  }
  void onAudioRecorderStoppedWithReason(int32_t reason, uint32_t duration) override {
    calls.push_back({true, reason, duration, 0.0f, std::this_thread::get_id()});
  }
  std::vector<Call> stops() const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.stopped) out.push_back(c);
    return out;
  }
  std::vector<Call> calls;
};

class AudioRecorderTest : public voicetest::VoiceTest {
 protected:
  void TearDown() override {
    // The recorder goes before the base fixture is torn down, and while the delegate it points to
    // still exists.
    recorder.reset();
    voicetest::VoiceTest::TearDown();
  }
  void make(uint32_t maxMs = 60000) {
    file = path("message.aud");
    recorder = AudioRecorder::initWithFullFileNameRecordMaxDuration(file, maxMs);
    ASSERT_NE(recorder, nullptr);
    recorder->setDelegate(&delegate);
  }
  void start() {
    ASSERT_TRUE(recorder->start());
    runFor(0.02);  // the encode loop starts 20 ms later
  }
  // The wait is for an exact count, and frames is the total of the current recording only: a
  // restarted recorder counts from 0 again.
  void record(int periods, uint32_t frames) {
    hardware().pumpPeriods(periods);
    ASSERT_TRUE(runUntil([&] { return recorder->job()->GetRecorderInfo().frameCount == frames; }));
  }
  // A file shorter than 20 bytes gives what it has, so a comparison fails instead of reading past
  // the end.
  Bytes header() const {
    const Bytes b = voicetest::ReadFile(file);
    return Bytes(b.begin(), b.begin() + long(std::min<size_t>(20, b.size())));
  }

  std::shared_ptr<AudioRecorder> recorder;
  RecordingDelegate delegate;
  std::string file;
};

TEST_F(AudioRecorderTest, TheHeaderIsInTheFileFromTheStartAndCompletedWhenTheRecordingStops) {
  make();
  // Read through a stream of its own while the writer still holds the file open.
  EXPECT_EQ(voicetest::ReadFile(file), voicetest::VoiceHeader(0));
  start();
  record(10, 10);
  EXPECT_EQ(header(), voicetest::VoiceHeader(0));
  EXPECT_TRUE(recorder->stop());
  ASSERT_EQ(delegate.stops().size(), 1u);
  EXPECT_EQ(delegate.stops()[0].reason, 0);
  // Ten frames of 20 ms make 200 ms.
  EXPECT_EQ(delegate.stops()[0].duration, 200u);
  EXPECT_EQ(recorder->getRecordedDuration(), 200u);
  const Bytes bytes = voicetest::ReadFile(file);
  ASSERT_EQ(bytes.size(), 20u + 10 * 20);
  EXPECT_EQ(header(), voicetest::VoiceHeader(200));

  // A later stop tells the delegate again and writes nothing more.
  EXPECT_TRUE(recorder->stop());
  EXPECT_EQ(delegate.stops().size(), 2u);
  EXPECT_EQ(voicetest::ReadFile(file), bytes);
}

TEST_F(AudioRecorderTest, ARecorderStartedAgainWritesACompleteHeaderForItsNewRecording) {
  make();
  start();
  record(10, 10);
  ASSERT_TRUE(recorder->stop());
  start();
  EXPECT_EQ(header(), voicetest::VoiceHeader(0));
  record(5, 5);
  ASSERT_TRUE(recorder->stop());
  const Bytes bytes = voicetest::ReadFile(file);
  // 120 bytes and not 320: the second start truncated the file, so nothing of the first ten frames
  // is left.
  ASSERT_EQ(bytes.size(), 20u + 5 * 20);
  EXPECT_EQ(header(), voicetest::VoiceHeader(100));
  EXPECT_EQ(delegate.stops().back().duration, 100u);
}

TEST_F(AudioRecorderTest, RecordingsTheJobEndsReachTheDelegateOnTheMainThreadWithTheHeaderDone) {
  make(1000);
  clock().advanceSeconds(1);
  start();
  // Sixty periods would be 1200 ms, more than the 1000 ms limit. The job ends the recording itself
  // after 50 frames, without a call of stop().
  hardware().pumpPeriods(60);
  ASSERT_TRUE(runUntil([&] { return delegate.stops().size() == 1; }));
  EXPECT_EQ(delegate.stops()[0].reason, 0);
  EXPECT_EQ(delegate.stops()[0].duration, 1000u);
  EXPECT_EQ(header(), voicetest::VoiceHeader(1000));
  EXPECT_EQ(voicetest::ReadFile(file).size(), 20u + 50 * 20);
  ASSERT_FALSE(delegate.calls.empty());
  EXPECT_FALSE(delegate.calls[0].stopped);  // progress came first
  EXPECT_GT(delegate.calls[0].volume, 0.0f);
  for (const auto& c : delegate.calls) EXPECT_EQ(c.thread, std::this_thread::get_id());

  // Started again and the microphone lost: reason 2, the header still completed.
  start();
  record(3, 3);
  // With playout as the only device left, the running recording loses its input.
  int32_t playoutOnly = kAudioDevicePlayout;
  MediaJobMgr::Instance().OnAudioDeviceAvailableChanged(nullptr, &playoutOnly);
  ASSERT_TRUE(runUntil([&] { return delegate.stops().size() == 2; }));
  EXPECT_EQ(delegate.stops()[1].reason, 2);
  // Three frames of 20 ms; the 1000 ms of the first recording are not carried over.
  EXPECT_EQ(delegate.stops()[1].duration, 60u);
  EXPECT_EQ(header(), voicetest::VoiceHeader(60));
}

TEST_F(AudioRecorderTest, NoRecorderForAPathThatCannotBeCreated) {
  // The directory does not exist, so the job cannot be made and the factory returns null before
  // any header is written.
  EXPECT_EQ(AudioRecorder::initWithFullFileNameRecordMaxDuration(path("missing/message.aud"), 5000), nullptr);
}

}  // namespace
