/*
 * Drives a recorder job from creation to release against simulated capture hardware and a test
 * clock, and checks the file's bytes, the job's counters and the messages its owner receives. A
 * test calls make(), then start(), and then either pumps periods itself or calls capture(), which
 * also waits for the encode loop. The frames pass from the hardware through the job's pending list
 * and encoder into the file, so results are read after a wait or after DeActiveRecorder(). The
 * sizes rest on 20 ms frames of 20 encoded bytes, placed after a 20-byte data offset.
 */
#include "media/session/MJAudioRecorderImp.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/support/media/session/VoiceMessageTestSupport.h"

namespace {

using voicetest::Bytes;
using voicetest::Owner;

class RecorderJobTest : public voicetest::VoiceTest {
 protected:
  void TearDown() override {
    // Runs before the base teardown, while the owner's anchor still exists. Releasing also
    // deactivates a job that a failed assertion left recording, and null is accepted for tests
    // that stop before making one.
    ReleaseMediaJob(job);
    job = nullptr;
    voicetest::VoiceTest::TearDown();
  }
  // A recorder job for the file with the header room the facade leaves.
  void make(uint32_t maxMs = 60000, const std::string& name = "voice.aud") {
    InstallAudioRecorderJobMaker();
    file = path(name);
    // The 1 is the codec hint, the one value creation accepts, and the 20 is the data offset where
    // the first frame goes.
    MediaJobRecorderRecord r{1, 100, 20, file.c_str(), maxMs};
    MediaLibrary::MediaJobBase* made = nullptr;
    ASSERT_EQ(CreateMediaJob(kMediaJobTypeAudioRecorder, owner.anchor, &r, &made), 0);
    job = static_cast<MJAudioRecorderImp*>(made);
  }
  // Activates and lets the clock reach the start of the encode loop.
  void start() {
    ASSERT_EQ(job->ActiveRecorder(), 0);
    runFor(0.02);
  }
  // Captures n periods and waits until the encode loop has written `frames` frames.
  void capture(int periods, uint32_t frames) {
    hardware().pumpPeriods(periods);
    // frameCount runs from the activation, so `frames` is the total so far and not the number
    // added by this call: after capture(10, 10) one more period is capture(1, 11).
    ASSERT_TRUE(runUntil([&] { return job->GetRecorderInfo().frameCount == frames && job->PendingCount() <= 1; }));
  }
  Owner owner;
  MJAudioRecorderImp* job = nullptr;
  std::string file;
};

TEST_F(RecorderJobTest, CreationChecksTheRecordAndCreatesTheFile) {
  InstallAudioRecorderJobMaker();
  const std::string good = path("a.aud");
  const std::string missingDir = path("none/a.aud");
  struct Case {
    const char* what;
    bool record;
    uint32_t hint;
    const char* file;
    int32_t result;
  } cases[] = {
      {"no record", false, 1, good.c_str(), -999},
      {"hint 2", true, 2, good.c_str(), -954},
      {"no path", true, 1, nullptr, -955},
      {"directory missing", true, 1, missingDir.c_str(), -955},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediaJobRecorderRecord r{c.hint, 100, 20, c.file, 5000};
    // Starts out non-null so that the null check below proves a failed creation overwrites the
    // caller's pointer.
    MediaLibrary::MediaJobBase* made = reinterpret_cast<MediaLibrary::MediaJobBase*>(1);
    // The null record gets as far as the recorder's own creation function, because CreateMediaJob
    // itself checks the record just for sessions and calls.
    EXPECT_EQ(CreateMediaJob(kMediaJobTypeAudioRecorder, owner.anchor, c.record ? &r : nullptr, &made), c.result);
    EXPECT_EQ(made, nullptr);
  }
  EXPECT_TRUE(mediatest::HasLine("mjar create err file err 2, " + missingDir + "\n"));

  // An existing file is emptied; a short maximum is raised to a second.
  voicetest::WriteFile(good, Bytes(100, 7));
  MediaJobRecorderRecord r{1, 100, 20, good.c_str(), 500};
  MediaLibrary::MediaJobBase* made = nullptr;
  ASSERT_EQ(CreateMediaJob(kMediaJobTypeAudioRecorder, owner.anchor, &r, &made), 0);
  // Kept in the fixture so that TearDown releases it.
  job = static_cast<MJAudioRecorderImp*>(made);
  EXPECT_EQ(job->MaxDurationMs(), 1000u);
  EXPECT_EQ(job->GetCodecType(), 21);
  EXPECT_EQ(job->GetFrameSize(), 20);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
  EXPECT_TRUE(voicetest::ReadFile(good).empty());
}

TEST_F(RecorderJobTest, CapturedPcmIsEncodedIntoTheFileAfterTheDataOffset) {
  make();
  const Bytes pcm = voicetest::Tone(1600);
  captureFrom(pcm);
  // The owner's header is in place before the recording starts and must survive it.
  const Bytes header = voicetest::VoiceHeader(0);
  // Has to follow make(), since creating the job empties the file and would wipe the header.
  voicetest::WriteFile(file, header);
  start();
  EXPECT_EQ(job->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_EQ(job->ActiveRecorder(), 0);  // already active: nothing changes
  capture(10, 10);
  EXPECT_EQ(job->DeActiveRecorder(), 0);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
  EXPECT_TRUE(MediaJobMgr::Instance().OwnershipQueue().empty());

  const MediaLibrary::MediaJobRecorderInfo info = job->GetRecorderInfo();
  EXPECT_EQ(info.frameCount, 10u);
  // 10 frames of 20 ms give 200 ms, and 10 frames of 20 bytes give 200 bytes; the two figures
  // agree by coincidence.
  EXPECT_EQ(info.duration, 200u);
  EXPECT_EQ(info.encodedBytes, 200u);
  EXPECT_GT(info.volume, 0.0f);
  // The frames are the codec's encoding of what the microphone gave, back to back after the header.
  const Bytes bytes = voicetest::ReadFile(file);
  ASSERT_EQ(bytes.size(), 220u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 20), header);
  Bytes expected;
  for (const Bytes& f : voicetest::EncodeFrames(pcm)) expected.insert(expected.end(), f.begin(), f.end());
  EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.end()), expected);
}

TEST_F(RecorderJobTest, PartialCapturesAreJoinedIntoFramesAndATrailingPartIsDropped) {
  make();
  hardware().setPeriodMs(30);  // 480 bytes a period: one frame and a half
  start();
  hardware().pumpPeriods(3);  // 1440 bytes: four frames and half of a fifth
  // No wait is needed before this call, as deactivation itself encodes the complete frames still
  // pending. A frame is 320 bytes of PCM, so 1440 bytes hold four (1280) and the last 160 are
  // discarded.
  ASSERT_EQ(job->DeActiveRecorder(), 0);
  EXPECT_EQ(job->GetRecorderInfo().frameCount, 4u);
  EXPECT_EQ(job->PendingCount(), 0u);
  // No header was written here, yet the size still includes the 20 bytes of the offset, because
  // the frames start there regardless.
  EXPECT_EQ(voicetest::ReadFile(file).size(), 20u + 4 * 20);
}

TEST_F(RecorderJobTest, TheMaximumDurationEndsTheRecordingAfterItsLastFrame) {
  make(1000);
  start();
  // 60 periods offer 1200 ms of sound, 200 ms more than the limit, so the count of 50 below shows
  // that nothing past 1000 ms is recorded.
  hardware().pumpPeriods(60);
  ASSERT_TRUE(runUntil([&] { return owner.of(kMJRecorderMsgStopped).size() == 1; }));
  const auto stopped = owner.of(kMJRecorderMsgStopped);
  // A parameter of 0 marks the normal end at the limit; losing the device gives -991 instead.
  EXPECT_EQ(stopped[0].param, 0);
  EXPECT_EQ(stopped[0].thread, std::this_thread::get_id());
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
  EXPECT_EQ(job->GetRecorderInfo().frameCount, 50u);
  EXPECT_EQ(job->GetRecorderInfo().duration, 1000u);
  EXPECT_EQ(voicetest::ReadFile(file).size(), 20u + 50 * 20);
  EXPECT_TRUE(MediaJobMgr::Instance().OwnershipQueue().empty());
}

TEST_F(RecorderJobTest, ProgressComesAtMostEveryHundredMilliseconds) {
  make();
  clock().advanceSeconds(1);
  start();
  capture(10, 10);
  // Delivers whatever is already posted, so that a surplus progress message would be counted by
  // the next check.
  runUntilIdle();
  EXPECT_EQ(owner.of(kMJRecorderMsgProgress).size(), 1u);
  // 99 ms after the first report a new frame must stay silent; the further 1 ms below makes
  // exactly 100, which is already enough for the next report.
  clock().advance(std::chrono::milliseconds(99));
  capture(1, 11);
  runUntilIdle();
  EXPECT_EQ(owner.of(kMJRecorderMsgProgress).size(), 1u);
  clock().advance(std::chrono::milliseconds(1));
  capture(1, 12);
  ASSERT_TRUE(runUntil([&] { return owner.of(kMJRecorderMsgProgress).size() == 2; }));
  EXPECT_EQ(owner.of(kMJRecorderMsgProgress)[1].thread, std::this_thread::get_id());
}

// A job that takes the device from the recorder.
class Taker : public MediaLibrary::MediaJobBase {
 public:
  // The base constructor registers the job with the manager and the destructor removes it, so a
  // local Taker is known there just for its scope.
  Taker() : MediaJobBase(kMediaJobTypeAVRecorder, nullptr) { SetState(kMediaJobStateActived); }
  int32_t OnAudioDeviceOwnershipChanged(bool, MediaJobBase*) override { return 0; }
  int32_t OnAudioDeviceAvailableChanged(int32_t) override { return 0; }
  int32_t OnApplicationEvent(int32_t, void*) override { return 0; }
};

TEST_F(RecorderJobTest, LosingTheMicrophoneOrTheDeviceEndsTheRecordingWithMinus991) {
  make();
  start();
  capture(5, 5);
  // The device remains usable for playout but not for capture, which is enough to end a recording.
  int32_t playoutOnly = kAudioDevicePlayout;
  MediaJobMgr::Instance().OnAudioDeviceAvailableChanged(nullptr, &playoutOnly);
  ASSERT_TRUE(runUntil([&] { return owner.of(kMJRecorderMsgStopped).size() == 1; }));
  EXPECT_EQ(owner.of(kMJRecorderMsgStopped)[0].param, -991);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
  EXPECT_EQ(voicetest::ReadFile(file).size(), 20u + 5 * 20);

  // Started again, the file is cut back to the data offset; another job taking the device stops it.
  start();
  // The counters are cleared by the new activation, not by the stop, which is why other tests can
  // read them after DeActiveRecorder().
  EXPECT_EQ(job->GetRecorderInfo().frameCount, 0u);
  EXPECT_EQ(voicetest::ReadFile(file).size(), 20u);
  capture(2, 2);
  Taker taker;
  ASSERT_EQ(MediaJobMgr::Instance().RequestAudioDeviceOwnership(&taker), 0);
  // The owner keeps the messages of both recordings, so the second stop is the entry at index 1.
  ASSERT_TRUE(runUntil([&] { return owner.of(kMJRecorderMsgStopped).size() == 2; }));
  EXPECT_EQ(owner.of(kMJRecorderMsgStopped)[1].param, -991);
  EXPECT_FALSE(job->IsInOwnershipQueue());
  EXPECT_EQ(MediaJobMgr::Instance().OwnershipQueue(), std::vector<MediaLibrary::MediaJobBase*>{&taker});
  // The ownership queue holds plain pointers, so the local job leaves it before going out of
  // scope.
  MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(&taker);
}

TEST_F(RecorderJobTest, ActivationFailsWithoutTheMicrophoneAndLeavesNothingBehind) {
  make();
  mediatest::SetBackground(true);
  EXPECT_EQ(job->ActiveRecorder(), -991);
  // Back in the foreground, the next failure can come from the file alone.
  mediatest::SetBackground(false);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
  // A refused activation must not leave the job queued for the device.
  EXPECT_TRUE(MediaJobMgr::Instance().OwnershipQueue().empty());
  // A file that cannot be opened any more.
  kivotest::removeTree(dir);
  EXPECT_EQ(job->ActiveRecorder(), -955);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
}

}  // namespace
