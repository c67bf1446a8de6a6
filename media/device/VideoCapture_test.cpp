/*
 * Runs VideoCapture on simulated camera hardware and checks what reaches its observer. The
 * hardware is in step mode, so frames come when Pump asks for them and the counts in Seen can be
 * compared exactly. The anchor's context is the fixture's Seen, and OnFrame records the deliveries
 * there. The cases cover camera choice and fallback, presets, switching, torch, frame rate, audio
 * and restarts.
 */
#include "media/device/VideoCapture.h"

#include "testing/support/media/device/DeviceTestSupport.h"

using MediaLibrary::ObserverAnchor;
using namespace platform::video;

namespace {

struct Seen {
  int frames = 0;
  int stops = 0;
  bool lastFront = false;
  int width = 0;
};

// A null payload is the report of a stopped session and is counted apart from the frames. The pin
// is not given up here, hence the false result.
bool OnFrame(ObserverAnchor* anchor, void*, int32_t code, void* payload) {
  auto* seen = static_cast<Seen*>(anchor->GetContext());
  EXPECT_EQ(code, 0);
  if (!payload) {
    ++seen->stops;
    return false;
  }
  auto* frame = static_cast<CameraFrame*>(payload);
  EXPECT_EQ(frame->type, 1);
  EXPECT_EQ(frame->length, 0u);
  seen->lastFront = frame->front;
  seen->width = static_cast<SampleBuffer*>(frame->data)->width();
  ++seen->frames;
  return false;
}

class VideoCaptureTest : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    VideoCapture::SetPlatformInfoForTesting(&info);
    CameraHardware::sharedObject().setStepMode(true);
    anchor = NewObserverAnchor(OnFrame);
    anchor->SetContext(&seen);
  }
  // The capture goes first because it holds the anchor's pointer. The override is cleared while
  // info, which it points to, still exists.
  void TearDown() override {
    capture.reset();
    DeleteObserverAnchor(&anchor);
    VideoCapture::SetPlatformInfoForTesting(nullptr);
    DeviceTest::TearDown();
  }
  void Pump(int n) { CameraHardware::sharedObject().pumpFrames(n); }

  // The default version takes the branch for 5.0 and later; the preset test lowers it to 4.
  PlatformInfo info{0, 6.0f, 1.0f, 0};
  Seen seen;
  ObserverAnchor* anchor = nullptr;
  std::unique_ptr<VideoCapture> capture = std::make_unique<VideoCapture>();
};

}  // namespace

TEST_F(VideoCaptureTest, BackCameraByDefaultFallingBackToTheFront) {
  ASSERT_EQ(capture->start(false, 15, 0, anchor), 0);
  EXPECT_EQ(capture->GetCameraType(), kCameraBack);
  EXPECT_EQ(capture->captureSession()->sessionPreset(), kSessionPreset352x288);
  Pump(2);
  EXPECT_EQ(seen.frames, 2);
  EXPECT_FALSE(seen.lastFront);
  EXPECT_EQ(seen.width, 352);
  capture->stop();
  Pump(1);
  EXPECT_EQ(seen.frames, 2);
  EXPECT_EQ(seen.stops, 0);  // a stop asked for is not reported

  CameraHardware::sharedObject().setCameras(true, false);
  capture = std::make_unique<VideoCapture>();
  // With no back camera the scan moves the type from kCameraBack to kCameraFront, and start still
  // succeeds.
  ASSERT_EQ(capture->start(false, 15, 1, anchor), 0);
  EXPECT_EQ(capture->GetCameraType(), kCameraFront);
  Pump(1);
  EXPECT_TRUE(seen.lastFront);
}

TEST_F(VideoCaptureTest, NoCameraNoFrames) {
  CameraHardware::sharedObject().setCameras(false, false);
  EXPECT_EQ(capture->start(false, 15, 0, anchor), -1);
  EXPECT_EQ(capture->captureSession(), nullptr);
  Pump(3);
  EXPECT_EQ(seen.frames, 0);
  // A camera that cannot be opened counts as missing.
  CameraHardware::sharedObject().setCameras(false, true);
  // The one listed device then yields no input, so the scan ends with neither camera, as with no
  // hardware at all.
  CameraHardware::sharedObject().setUnopenable(CaptureDevice::videoDevices()[0]->uniqueID());
  EXPECT_EQ(capture->start(false, 15, 0, anchor), -1);
}

TEST_F(VideoCaptureTest, PresetsBySizeClassAndSystemVersion) {
  struct Case {
    float version;
    int32_t sizeClass;
    const char* preset;
  };
  // Class 5 matches no case in demision, so the session's own default preset is expected.
  const Case cases[] = {
      {6, 0, kSessionPreset352x288}, {6, 1, kSessionPresetMedium}, {6, 2, kSessionPreset640x480},
      {4, 0, kSessionPresetLow},     {4, 2, kSessionPresetMedium},  {6, 5, kSessionPresetHigh},
  };
  for (const Case& c : cases) {
    // start copies the override afresh, so a version changed here counts from the next start on.
    info.iVersion = c.version;
    ASSERT_EQ(capture->start(false, 15, c.sizeClass, anchor), 0);
    EXPECT_EQ(capture->captureSession()->sessionPreset(), c.preset) << c.version << " " << c.sizeClass;
    capture->stop();
  }
}

TEST_F(VideoCaptureTest, SwitchTorchAndFrameRate) {
  ASSERT_EQ(capture->start(false, 15, 0, anchor), 0);
  auto video = std::static_pointer_cast<VideoDataOutput>(capture->captureSession()->outputs()[0]);
  EXPECT_EQ(video->frameRate(), 15);
  EXPECT_TRUE(video->alwaysDiscardsLateVideoFrames());
  // kCameraBack is already current; -1 and 2 are out of range.
  for (int32_t ignored : {kCameraBack, -1, 2}) capture->switchCamera(ignored);
  EXPECT_EQ(capture->GetCameraType(), kCameraBack);
  capture->switchCamera(kCameraFront);
  EXPECT_EQ(capture->GetCameraType(), kCameraFront);
  Pump(1);
  EXPECT_TRUE(seen.lastFront);
  capture->switchCamera(kCameraBack);
  EXPECT_EQ(capture->GetCameraType(), kCameraBack);

  // Torch on the back camera; out-of-range modes and the current mode change nothing.
  auto back = CaptureDevice::videoDevices()[0];
  capture->setTorchMode(3);
  capture->setTorchMode(-1);
  capture->setTorchMode(kTorchOff);
  EXPECT_EQ(back->torchChanges(), 0);
  capture->setTorchMode(kTorchOn);
  EXPECT_EQ(capture->GetTorchMode(), kTorchOn);
  EXPECT_EQ(back->torchChanges(), 1);
  capture->stop();

  // Only a back camera: switching to the front keeps the back one but applies the rate again.
  CameraHardware::sharedObject().setCameras(false, true);
  capture = std::make_unique<VideoCapture>();
  ASSERT_EQ(capture->start(false, 10, 0, anchor), 0);
  video = std::static_pointer_cast<VideoDataOutput>(capture->captureSession()->outputs()[0]);
  // A different rate is set past the capture. Reading 10 afterwards shows that switchCamera
  // applied the stored rate although no camera changed.
  video->setMinFrameDuration(1, 99);
  capture->switchCamera(kCameraFront);
  EXPECT_EQ(capture->GetCameraType(), kCameraBack);
  EXPECT_EQ(video->frameRate(), 10);
}

TEST_F(VideoCaptureTest, AudioSamplesAreDroppedAndSessionStopIsReported) {
  ASSERT_EQ(capture->start(true, 15, 0, anchor), 0);
  ASSERT_EQ(capture->captureSession()->outputs().size(), 2u);
  Pump(3);
  EXPECT_EQ(seen.frames, 3);  // the audio blocks never reached the observer
  // The interruption adds nothing to stops. Stopping the session directly, not through
  // capture->stop, leaves the notification observers registered, so the stop is reported once.
  capture->captureSession()->simulateInterruption(true);
  capture->captureSession()->stopRunning();  // the system stopped the session
  EXPECT_EQ(seen.stops, 1);
}

TEST_F(VideoCaptureTest, StartAfterStopKeepsTheChosenCamera) {
  ASSERT_EQ(capture->start(false, 15, 0, anchor), 0);
  capture->switchCamera(kCameraFront);
  // Holding the first session keeps its address from being reused, so the inequality below really
  // shows a new one.
  auto first = capture->captureSession();
  capture->stop();
  ASSERT_EQ(capture->start(false, 15, 0, anchor), 0);
  EXPECT_NE(capture->captureSession(), first);
  EXPECT_EQ(capture->GetCameraType(), kCameraFront);
  EXPECT_EQ(capture->videoFrameRate(), 15);
}
