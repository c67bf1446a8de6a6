// The audio-video recorder job on the simulated microphone (step mode: captured periods are pumped by the
// test) and the simulated camera, with a recording owner anchor standing for the job that uses it.
#include "media/session/MJAVRecorderImp.h"

#include <mutex>
#include <string>
#include <vector>

#include "media/base/MediaLibrary.h"
#include "media/base/ObserverAnchor.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/device/AudioDevice.h"
#include "media/device/AudioSession.h"
#include "media/session/MediaJobMgr.h"
#include "platform/audio/AudioHardware.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/session/RecorderTestSupport.h"

namespace {

using MediaLibrary::MediaJobBase;

// A flat copy of a payload that need not outlive the callback. For the creator's stopped message,
// result holds its code.
struct Message {
  int32_t id = 0;
  uint8_t video = 0;
  int32_t result = 0;
  uint32_t length = 0;
};

// An anchor that records the messages it receives; for 401 it writes its answer back when one is set.
class RecordingAnchor {
 public:
  RecordingAnchor() {
    anchor = NewObserverAnchor(&RecordingAnchor::Callback);
    anchor->SetContext(this);
  }
  ~RecordingAnchor() { DeleteObserverAnchor(&anchor); }
  // Returns a copy made under the mutex, because chunks are recorded on a device thread while the
  // test thread reads.
  std::vector<Message> of(int32_t id) {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<Message> out;
    for (const Message& m : messages)
      if (m.id == id) out.push_back(m);
    return out;
  }
  // Captured chunks are left out, since their number and timing vary; what remains is an order
  // that a test can compare exactly.
  std::vector<int32_t> ids() {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<int32_t> out;
    for (const Message& m : messages)
      if (m.id != kAVRecorderMsgCapturedData) out.push_back(m.id);
    return out;
  }

  MediaLibrary::ObserverAnchor* anchor = nullptr;
  // While this is false the 401 record goes back untouched, so the recorder's own preset decides:
  // -1000 for audio, 0 for video.
  bool answerMayCapture = false;
  int32_t mayCaptureAnswer = 0;

 private:
  static bool Callback(MediaLibrary::ObserverAnchor* a, void*, int32_t id, void* payload) {
    auto* self = static_cast<RecordingAnchor*>(a->GetContext());
    Message m;
    m.id = id;
    // The stopped message carries a different struct from the owner messages, so the id has to be
    // checked before the payload is cast.
    if (id == kMJAVRecorderMsgStopped) {
      auto* p = static_cast<MJAVRecorderStoppedMsg*>(payload);
      m.video = p->video;
      m.result = p->code;
    } else if (payload) {
      auto* p = static_cast<AVRecorderEventRecord*>(payload);
      // The answer is written before the result is copied. A recorded 401 therefore shows the
      // answer if one was given and the recorder's preset otherwise.
      if (id == kAVRecorderMsgMayCapture && self->answerMayCapture) p->result = self->mayCaptureAnswer;
      m.video = p->video;
      m.result = p->result;
      m.length = p->length;
    }
    std::lock_guard<std::mutex> hold(self->mutex);
    self->messages.push_back(m);
    // False because the callback did not unpin the anchor itself.
    return false;
  }
  std::mutex mutex;
  std::vector<Message> messages;
};

// Another job that may hold the audio device.
class OtherJob : public MediaJobBase {
 public:
  OtherJob() : MediaJobBase(kMediaJobTypeAudioPlayer, nullptr) { SetState(kMediaJobStateActived); }
  // Leaves the ownership queue before the object goes away, so the manager singleton does not keep
  // a pointer to a dead job.
  ~OtherJob() override { MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this); }
  int32_t OnAudioDeviceOwnershipChanged(bool toLost, MediaJobBase*) override {
    // Adds 1 for a loss and 0 for a gain, so getting the device back does not change the count.
    lost += toLost;
    return 0;
  }
  int32_t OnAudioDeviceAvailableChanged(int32_t) override { return 0; }
  int32_t OnApplicationEvent(int32_t, void*) override { return 0; }
  int lost = 0;
};

class AVRecorderTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(mediatest::StartLibraryForRecorder());
  }
  void TearDown() override {
    // The recorder sends 405 from its destructor, so it has to go while the owner and creator
    // anchors, which are fixture members, still exist.
    delete recorder;
    recorder = nullptr;
    // Undoes a background state that a test may have left when one of its assertions ended it
    // early.
    mediatest::SetBackground(false);
    ResetAudioSessionForTesting();
    KivoTest::TearDown();
  }
  // Overwrites the recorder pointer, so a test that calls this twice deletes the first recorder
  // itself.
  void make(const MJAVRecorderRecord* record = nullptr) {
    MediaJobBase* job = nullptr;
    ASSERT_EQ(CreateMediaJob(kMediaJobTypeAVRecorder, creator.anchor, record, &job), 0);
    recorder = static_cast<MJAVRecorderImp*>(job);
    // Attached after creation, so the owner hears nothing about the construction.
    recorder->SetSessionAnchor(owner.anchor);
  }

  RecordingAnchor creator, owner;
  MJAVRecorderImp* recorder = nullptr;
};

TEST_F(AVRecorderTest, StreamsFollowTheCreationRecordAndTheQuality) {
  make();
  EXPECT_EQ(recorder->GetState(), kMediaJobStateActived);
  MediaLibrary::AudioStreamFormat audio = recorder->GetAudioStream();
  EXPECT_EQ(audio.formatCode, MediaLibrary::kFormatCodePCM);
  // reserved3 shows which network codec the format came from; without a record that is codec 0, at
  // 8000 Hz.
  EXPECT_EQ(audio.reserved3, 0u);
  EXPECT_EQ(audio.sampleRate, 8000u);
  const VideoStreamFormat video = recorder->GetVideoStream();
  EXPECT_EQ(video.width, 320u);
  EXPECT_EQ(video.height, 240u);
  EXPECT_EQ(video.frameRate, 10u);
  EXPECT_EQ(video.setting3, 150u);
  EXPECT_EQ(video.setting4, kNetCodecH264);
  delete recorder;

  // Codec 3 differs from the default in both number and sample rate, so the record must really
  // have been used.
  MJAVRecorderRecord record{3};
  make(&record);
  EXPECT_EQ(recorder->GetAudioStream().reserved3, 3u);
  EXPECT_EQ(recorder->GetAudioStream().sampleRate, 16000u);

  struct Case {
    int32_t quality;
    uint32_t codec, width, height, bitRate;
  };
  // Quality 7 is not listed in the table and has to give the same row as quality 0.
  for (const Case& c : {Case{0, 21, 320, 240, 150}, Case{1, 0, 480, 360, 250}, Case{2, 2, 640, 480, 350},
                        Case{7, 21, 320, 240, 150}}) {
    SCOPED_TRACE(c.quality);
    ASSERT_EQ(recorder->StartCapture(false, c.quality, 0), 0);
    ASSERT_EQ(recorder->StartCapture(true, c.quality, 0), 0);
    EXPECT_EQ(recorder->GetAudioStream().reserved3, c.codec);
    EXPECT_EQ(recorder->GetAudioStream().formatCode, MediaLibrary::kFormatCodePCM);
    EXPECT_EQ(recorder->GetVideoStream().width, c.width);
    EXPECT_EQ(recorder->GetVideoStream().height, c.height);
    EXPECT_EQ(recorder->GetVideoStream().setting3, c.bitRate);
    // Without these stops the next round's starts would return kSessionAlreadyStarted and keep the
    // old formats.
    recorder->StopCapture(false);
    recorder->StopCapture(true);
  }
}

TEST_F(AVRecorderTest, AnAudioCaptureTheOwnerLeavesAloneTakesTheDeviceAndReportsItsChunks) {
  make();
  OtherJob other;
  // The other job owns the device first, so the recorder has to take it away and later has someone
  // to hand it back to.
  ASSERT_EQ(MediaJobMgr::Instance().RequestAudioDeviceOwnership(&other), 0);
  ASSERT_EQ(recorder->StartCapture(false, 1, 0), 0);
  EXPECT_EQ(recorder->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_EQ(other.lost, 1);
  EXPECT_TRUE(recorder->IsCaptureStarted(false));
  EXPECT_FALSE(recorder->IsCaptureStarted(true));
  ASSERT_EQ(owner.of(kAVRecorderMsgMayCapture).size(), 1u);
  // -1000 is the recorder's preset, unchanged because this owner gives no answer. It is what makes
  // the recorder request the device itself.
  EXPECT_EQ(owner.of(kAVRecorderMsgMayCapture)[0].result, -1000);
  ASSERT_EQ(owner.of(kAVRecorderMsgCaptureStarted).size(), 1u);
  EXPECT_EQ(owner.of(kAVRecorderMsgCaptureStarted)[0].result, 0);

  // A second start sends nothing.
  EXPECT_EQ(recorder->StartCapture(false, 1, 0), kSessionAlreadyStarted);
  EXPECT_EQ(owner.of(kAVRecorderMsgMayCapture).size(), 1u);

  // Chunks arrive on the device's thread, so the test pumps ten periods and then waits for a first
  // chunk instead of expecting an exact number.
  platform::audio::AudioHardware::sharedObject().pumpPeriods(10);
  ASSERT_TRUE(runUntil([&] { return !owner.of(kAVRecorderMsgCapturedData).empty(); }));
  for (const Message& m : owner.of(kAVRecorderMsgCapturedData)) {
    EXPECT_EQ(m.video, 0);
    EXPECT_GT(m.length, 0u);
  }

  // The stop hands the device back to the job below.
  recorder->StopCapture(false);
  EXPECT_FALSE(recorder->IsCaptureStarted(false));
  EXPECT_EQ(recorder->GetState(), kMediaJobStateActived);
  EXPECT_EQ(other.GetState(), kMediaJobStateOwnsAudioDevice);
  // The count is taken after the stop. Five more periods must not raise it, because the stop
  // deleted the capture's anchor.
  const size_t chunks = owner.of(kAVRecorderMsgCapturedData).size();
  platform::audio::AudioHardware::sharedObject().pumpPeriods(5);
  EXPECT_EQ(owner.of(kAVRecorderMsgCapturedData).size(), chunks);

  delete recorder;
  // Cleared so that TearDown does not delete the recorder a second time.
  recorder = nullptr;
  // The whole life in order: one question, one start, one stop, then the end. The refused second
  // start adds nothing, and neither does the destructor's own stop.
  EXPECT_EQ(owner.ids(), (std::vector<int32_t>{kAVRecorderMsgMayCapture, kAVRecorderMsgCaptureStarted,
                                               kAVRecorderMsgCaptureStopped, kAVRecorderMsgRecordingEnded}));
}

TEST_F(AVRecorderTest, TheOwnersAnswerDecidesAnAudioStart) {
  make();
  // The owner holds the device for the recorder: the capture runs without the recorder asking for it.
  owner.answerMayCapture = true;
  owner.mayCaptureAnswer = 0;
  ASSERT_EQ(recorder->StartCapture(false, 0, 0), 0);
  // An answer of 0 means that the owner vouches for the device, so the recorder's state does not
  // move to owning it.
  EXPECT_EQ(recorder->GetState(), kMediaJobStateActived);
  recorder->StopCapture(false);

  owner.mayCaptureAnswer = kSessionDeviceLost;
  EXPECT_EQ(recorder->StartCapture(false, 0, 0), kSessionDeviceLost);
  EXPECT_FALSE(recorder->IsCaptureStarted(false));
  // A refused start is still reported with 400, carrying the owner's own code.
  EXPECT_EQ(owner.of(kAVRecorderMsgCaptureStarted).back().result, kSessionDeviceLost);

  // In the background the microphone cannot be had: nothing is asked.
  mediatest::SetBackground(true);
  // Counted beforehand because the two earlier starts have already asked; the background start
  // must not add a third question.
  const size_t asked = owner.of(kAVRecorderMsgMayCapture).size();
  EXPECT_EQ(recorder->StartCapture(false, 0, 0), kSessionDeviceLost);
  EXPECT_EQ(owner.of(kAVRecorderMsgMayCapture).size(), asked);
}

TEST_F(AVRecorderTest, LosingTheCaptureDeviceEndsTheMicrophoneAndTellsTheCreator) {
  make();
  // Also while the microphone is closed.
  recorder->OnAudioDeviceAvailableChanged(kAudioUsePlayout);
  // The report is a task on the main queue, so the queue needs a moment to run before the message
  // can be seen.
  runFor(0.01);
  ASSERT_EQ(creator.of(kMJAVRecorderMsgStopped).size(), 1u);
  EXPECT_EQ(creator.of(kMJAVRecorderMsgStopped)[0].result, kSessionDeviceLost);

  ASSERT_EQ(recorder->StartCapture(false, 0, 0), 0);
  // Playout without the capture bit is how the loss of the microphone is expressed.
  recorder->OnAudioDeviceAvailableChanged(kAudioUsePlayout);
  EXPECT_FALSE(recorder->IsCaptureStarted(false));
  EXPECT_EQ(recorder->GetState(), kMediaJobStateActived);
  runFor(0.01);
  EXPECT_EQ(creator.of(kMJAVRecorderMsgStopped).size(), 2u);
  // A change that keeps capture changes nothing.
  ASSERT_EQ(recorder->StartCapture(false, 0, 0), 0);
  // The capture bit is still set here, so the recorder returns before it stops anything.
  recorder->OnAudioDeviceAvailableChanged(kAudioUseBoth);
  EXPECT_TRUE(recorder->IsCaptureStarted(false));
}

TEST_F(AVRecorderTest, AnOwnerJobThatTookTheDeviceLeavesTheCaptureRunningAndGivesTheDeviceBack) {
  make();
  OtherJob owning;
  ASSERT_EQ(recorder->StartCapture(false, 0, 0), 0);
  ASSERT_EQ(recorder->GetState(), kMediaJobStateOwnsAudioDevice);
  // The owner is registered before it requests the device. In the other order the recorder would
  // see a stranger taking the device and stop its capture.
  recorder->SetOwnerJob(&owning, true);
  EXPECT_TRUE(recorder->IsOwnerTaken());
  ASSERT_EQ(MediaJobMgr::Instance().RequestAudioDeviceOwnership(&owning), 0);
  EXPECT_TRUE(recorder->IsCaptureStarted(false));
  EXPECT_EQ(recorder->GetState(), kMediaJobStateActived);
  // Still capturing, yet out of the queue: from here the owner job alone stands for both.
  EXPECT_FALSE(recorder->IsInOwnershipQueue());
  EXPECT_TRUE(creator.of(kMJAVRecorderMsgStopped).empty());

  // Detached with its capture running, the recorder asks for the device again.
  recorder->SetOwnerJob(nullptr, true);
  EXPECT_FALSE(recorder->IsOwnerTaken());
  EXPECT_EQ(recorder->GetState(), kMediaJobStateOwnsAudioDevice);
  // The one loss comes from the recorder's new request, which takes the device from the former
  // owner.
  EXPECT_EQ(owning.lost, 1);
}

TEST_F(AVRecorderTest, TheCameraNeedsAVideoCaptureAndTheForeground) {
  make();
  const int32_t position = 0;
  // Without a camera the parameter call gives the unavailable code, while preview and encoder give
  // the no-camera code.
  EXPECT_EQ(recorder->SetCameraParameter(1, &position), kSessionCameraUnavailable);
  EXPECT_EQ(recorder->OpenPreview(), kSessionNoCamera);
  EXPECT_EQ(recorder->StartVideoEncoder(true), kSessionNoCamera);

  mediatest::SetBackground(true);
  EXPECT_EQ(recorder->StartCapture(true, 0, 0), kSessionCameraUnavailable);
  // The background check comes before the question, so the owner is not asked.
  EXPECT_TRUE(owner.of(kAVRecorderMsgMayCapture).empty());
  mediatest::SetBackground(false);

  // An owner that refuses the video capture keeps the camera off.
  owner.answerMayCapture = true;
  // An arbitrary code, to show that the owner's refusal reaches the caller unchanged.
  owner.mayCaptureAnswer = -5;
  EXPECT_EQ(recorder->StartCapture(true, 0, 0), -5);
  EXPECT_FALSE(recorder->IsCaptureStarted(true));
  // Without an answer the video record keeps its initial 0, which lets the camera start.
  owner.answerMayCapture = false;

  ASSERT_EQ(recorder->StartCapture(true, 0, 0), 0);
  EXPECT_TRUE(recorder->IsCaptureStarted(true));
  EXPECT_EQ(recorder->SetCameraParameter(1, &position), 0);
  // With show false the preview is refused even though the camera is running.
  EXPECT_EQ(recorder->OpenPreview(false, 320, 240, 0, nullptr), kSessionNoCamera);
  EXPECT_EQ(recorder->StartVideoEncoder(true), 0);
  // The second start finds the encoder's anchor in place and returns 0 without starting the
  // encoder again.
  EXPECT_EQ(recorder->StartVideoEncoder(true), 0);
  EXPECT_EQ(recorder->StartVideoEncoder(false), 0);
  EXPECT_EQ(recorder->StopCapture(true), 0);
  EXPECT_FALSE(recorder->IsCaptureStarted(true));
  // The refused start opened no camera, so a single stop message is expected, marked as video.
  EXPECT_EQ(owner.of(kAVRecorderMsgCaptureStopped).size(), 1u);
  EXPECT_EQ(owner.of(kAVRecorderMsgCaptureStopped)[0].video, 1);
}

}  // namespace
