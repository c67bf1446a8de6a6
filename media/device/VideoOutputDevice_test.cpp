/*
 * Tests the render's registry, thread and pause handshake directly, then the same behaviour
 * through the output device. Drawing goes to a GL backend that records calls, and the fixture
 * clears that record around each test. Once a render thread runs, it shares the record with the
 * test, which therefore reads it under the backend's mutex. A device's view gets a superview
 * before release, since the device's destructor asserts one.
 */
#include "media/device/VideoOutputDevice.h"

#include <condition_variable>
#include <mutex>
#include <tuple>

#include "media/device/VideoRender.h"
#include "testing/support/media/device/VideoTestSupport.h"
#include "testing/support/media/device/DeviceTestSupport.h"

using MediaLibrary::PictureData;
using MediaLibrary::VideoOutputDevice;
using namespace platform::gl;

namespace {

class VideoOutputTest : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    GL::resetRecording();
  }
  void TearDown() override {
    // The refusal switch is static and would outlive a test that an ASSERT ended early.
    GL2View::SetDrawableRefused(false);
    GL::resetRecording();
    DeviceTest::TearDown();
  }
  size_t Draws() {
    platform::MutexLock lock(GL::api().mutex());
    return GL::api().recording().draws.size();
  }
};

}  // namespace

TEST_F(VideoOutputTest, RegistryIdsAndRefusals) {
  VideoRender render;
  EXPECT_FALSE(render.StopRenderThread());
  const int8_t black[3] = {0, 0, 0};
  GL2View* window = render.CreateRenderWindow(0, 0, 64, 64, black);
  ASSERT_NE(window, nullptr);
  // Layer ids are never handed out again: 2 here, 3 lost to the failed link, then 4.
  EXPECT_EQ(render.AddRenderView(0, 0, window, 0, 0, 64, 64, 0), 2);
  GL::api().recording().failLink = true;
  EXPECT_EQ(render.AddRenderView(0, 0, window, 0, 0, 64, 64, 0), 0);  // refused, id 3 used up
  GL::api().recording().failLink = false;
  EXPECT_EQ(render.AddRenderView(0, 0, window, 0, 0, 64, 64, 0), 4);
  EXPECT_EQ(render.AddRenderView(0, 0, nullptr, 0, 0, 64, 64, 0), 0);

  PictureData p = devicetest::MakeNV12(16, 16);
  // Id 3 was never registered. A refused push leaves the buffer with the caller, so the same
  // picture can be tried again until layer 2 takes it.
  EXPECT_FALSE(render.PushFrame(3, p));
  EXPECT_TRUE(render.PauseRender());  // no thread: nothing to wait for
  EXPECT_FALSE(render.PushFrame(2, p));
  render.ResumeRender();
  EXPECT_TRUE(render.PushFrame(2, p));
  // No thread was started, so the pass is run by hand and the record can be read without a lock.
  // Layer 4 has no picture, hence a single draw.
  render.RenderPass();
  EXPECT_EQ(GL::api().recording().draws.size(), 1u);

  EXPECT_TRUE(render.RemoveRenderView(4));
  EXPECT_FALSE(render.RemoveRenderView(4));
  EXPECT_TRUE(render.RemoveRenderWindow(window));
  EXPECT_FALSE(render.RemoveRenderWindow(window));
  EXPECT_FALSE(render.RemoveRenderView(2));  // went with its window
}

TEST_F(VideoOutputTest, RenderThreadStartsOnceAndConfirmsAPause) {
  VideoRender render;
  render.SetFrameInterval(50000);  // ten intervals leave a loaded machine half a second
  EXPECT_TRUE(render.StartRenderThread());
  EXPECT_FALSE(render.StartRenderThread());
  EXPECT_TRUE(render.PauseRender());  // the thread reached its next pass and finished its GL work
  EXPECT_TRUE(render.IsRenderPaused());
  // True because a thread was running; the test above gets false from a render that never started
  // one.
  EXPECT_TRUE(render.StopRenderThread());
}

TEST_F(VideoOutputTest, CreationClampsAndRefuses) {
  // A bogus non-null pointer, never followed, that shows creation clears *device even when it
  // refuses the size.
  VideoOutputDevice* device = reinterpret_cast<VideoOutputDevice*>(1);
  EXPECT_EQ(CreateVideoOutputDevice(0, 100, 1, 0, nullptr, &device), kBaseBadArgument);
  EXPECT_EQ(device, nullptr);
  ASSERT_EQ(CreateVideoOutputDevice(4000, 3000, 1, 3, nullptr, &device), 0);
  // x and y start at 9 to prove that GetBound writes the zeros itself.
  int32_t x = 9, y = 9, w = 0, h = 0;
  device->GetBound(0, &x, &y, &w, &h);
  EXPECT_EQ(std::make_tuple(x, y, w, h), std::make_tuple(0, 0, 2048, 2048));
  device->GetBound(1, &x, &y, &w, &h);
  EXPECT_EQ(std::make_tuple(x, y, w, h), std::make_tuple(0, 0, 0, 0));
  EXPECT_EQ(device->GetScalingMode(), 1);
  EXPECT_EQ(device->GetRotation(), 3);
  EXPECT_EQ(device->Unsupported4(), kDeviceUnsupported);
  int32_t v = 0;
  // Code 7, the frame interval, can be set but not read.
  EXPECT_EQ(device->GetParameter(7, &v), kDeviceUnsupported);
  EXPECT_EQ(device->SetParameter(9, &v), kDeviceUnsupported);
  EXPECT_EQ(device->GetParameter(6, nullptr), kBaseBadArgument);
  device->GetView()->setSuperview(this);
  ReleaseVideoOutputDevice(device);
  EXPECT_FALSE(devicetest::LogContains("viewparent"));

  GL2View::SetDrawableRefused(true);
  // At this point device still holds the released pointer, so the null below shows that the late
  // failure path clears it too.
  EXPECT_EQ(CreateVideoOutputDevice(320, 240, 1, 0, nullptr, &device), kDeviceCreateFailed);
  EXPECT_EQ(device, nullptr);
}

TEST_F(VideoOutputTest, PicturesReachTheScreenAndPauseRefusesThem) {
  VideoOutputDevice* device = nullptr;
  ASSERT_EQ(CreateVideoOutputDevice(320, 240, 1, 0, nullptr, &device), 0);
  // A pause waits up to ten intervals for the render thread; a long interval keeps a slow machine
  // from failing the pause below.
  int32_t interval = 50000;
  ASSERT_EQ(device->SetParameter(kVideoOutputParamFrameInterval, &interval), 0);
  PictureData p = devicetest::MakeNV12(640, 480);
  EXPECT_EQ(device->RenderFrame(1, &p), kBaseBadArgument);  // the caller keeps it
  ASSERT_EQ(device->RenderFrame(0, &p), 0);
  EXPECT_TRUE(runUntil([&] { return Draws() > 0; }));
  {
    // The scope gives the mutex back before the pause, which has to wait for the render thread.
    platform::MutexLock lock(GL::api().mutex());
    // The viewport follows the 320x240 view, not the 640x480 picture.
    EXPECT_EQ(GL::api().recording().draws.back().viewport, (std::array<GLint, 4>{0, 0, 320, 240}));
  }

  int32_t pause = 1;
  mediatest::ClearLines();
  ASSERT_EQ(device->SetParameter(kVideoOutputParamPause, &pause), 0);
  ASSERT_EQ(device->SetParameter(kVideoOutputParamPause, &pause), 0);
  EXPECT_EQ(mediatest::Lines().size(), 1u);  // the second pause changed nothing
  int32_t paused = 0;
  device->GetParameter(kVideoOutputParamPause, &paused);
  EXPECT_EQ(paused, 1);
  PictureData q = devicetest::MakeNV12(640, 480);
  EXPECT_EQ(device->RenderFrame(0, &q), kDeviceCreateFailed);
  // The paused device refused the picture, so its buffer is still the test's to free.
  FreeBuffer(q.data);
  pause = 0;
  device->SetParameter(kVideoOutputParamPause, &pause);

  // A new scaling mode without new geometry.
  device->SetSubViewProperty(0, 2, -1, -1, 0, 0, 0);
  const ViewDes* layer = RenderOfVideoOutput(device)->ViewOfLayer(LayerOfVideoOutput(device))->Layer(LayerOfVideoOutput(device));
  EXPECT_EQ(layer->scalingMode, 2);
  // The x of -1 made the whole geometry count as unchanged, so the right edge stays at 320
  // although width was passed as 0.
  EXPECT_EQ(layer->x1, 320);
  device->GetView()->setSuperview(this);
  ReleaseVideoOutputDevice(device);
}

namespace {
// A backend whose glFinish waits until released, as a driver busy with earlier work would.
class StuckFinishGL : public GL {
 public:
  // Waiting gives up the mutex, so release() and calls() can get in while the render thread is
  // held here. Once released_ is set, later calls pass straight through.
  void finish() override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++calls_;
    cv_.wait(lock, [&] { return released_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
  int calls_ = 0;
};
}  // namespace

TEST_F(VideoOutputTest, PauseNotConfirmedInTimeIsReported) {
  // The test keeps its own reference so that it can let the render thread go after installing the
  // backend.
  auto stuck = std::make_shared<StuckFinishGL>();
  GL::install(stuck);
  VideoOutputDevice* device = nullptr;
  ASSERT_EQ(CreateVideoOutputDevice(64, 64, 0, 0, nullptr, &device), 0);
  // Ten intervals of 1000 keep the wait for the failing pause short.
  int32_t interval = 1000;
  device->SetParameter(kVideoOutputParamFrameInterval, &interval);
  int32_t pause = 1;
  // The render thread cannot finish its GL work: after ten intervals the pause says so.
  EXPECT_EQ(device->SetParameter(kVideoOutputParamPause, &pause), kDeviceCreateFailed);
  int32_t paused = 0;
  device->GetParameter(kVideoOutputParamPause, &paused);
  EXPECT_EQ(paused, 1);  // paused all the same: pictures are refused
  // Must come before the device is released: its destructor stops the render thread, which is
  // still held in finish().
  stuck->release();
  device->GetView()->setSuperview(this);
  ReleaseVideoOutputDevice(device);
  // Shows that the thread really reached finish(), so the pause failed for the intended reason.
  EXPECT_GE(stuck->calls(), 1);
}
