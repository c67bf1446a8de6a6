/*
 * Drives a video input device with simulated camera frames and checks what reaches the preview
 * texture, the owner's callback and the log. The camera is in step mode, so tests deliver pictures
 * with Pump. Encoded units arrive through OnOwner, which copies them into the fixture's Owner, and
 * tests read them straight after the pump. Preview pictures are drawn by a render thread instead,
 * so tests wait for them with PreviewFirstRow. A preview's view needs a superview before the
 * preview is stopped, and users are stopped before the device is released.
 */
#include "media/device/VideoInputDevice.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "media/base/PooledBuffer.h"
#include "media/device/RenderView.h"
#include "media/device/VideoCapture.h"
#include "media/device/VideoOutputDevice.h"
#include "media/device/VideoRender.h"
#include "platform/video/Camera.h"
#include "platform/video/GL.h"
#include "testing/support/media/device/DeviceTestSupport.h"

using MediaLibrary::ObserverAnchor;
using MediaLibrary::VideoInputDevice;
using namespace platform::video;
using platform::gl::GL;

namespace {

struct Owner {
  std::vector<std::vector<uint8_t>> coded;  // luma planes of the encoded pictures
  int stopped = 0;
};

// The Owner is reached through the anchor's context, which SetUp sets before a device can exist.
// Anything but the two known codes is ignored.
bool OnOwner(ObserverAnchor* anchor, void*, int32_t code, void* payload) {
  auto* owner = static_cast<Owner*>(anchor->GetContext());
  if (code == kVideoInputStopped) ++owner->stopped;
  if (code == kVideoInputEncoded) {
    auto* list = static_cast<VideoEncodedList*>(payload);
    for (int32_t i = 0; i < list->count; ++i) {
      auto* b = static_cast<uint8_t*>(list->units[i].buffer);
      // The luma starts 4 bytes into the buffer and ends at offset info[0], so info[0] includes
      // those 4 bytes: a 352x288 picture has 101376 luma bytes and info[0] is 101380. The bytes
      // are copied because the device frees the buffers afterwards.
      owner->coded.emplace_back(b + 4, b + list->units[i].info[0]);
    }
  }
  return false;
}

class VideoInputTest : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    GL::resetRecording();
    VideoCapture::SetPlatformInfoForTesting(&info);
    CameraHardware::sharedObject().setStepMode(true);
    anchor = NewObserverAnchor(OnOwner);
    anchor->SetContext(&owner);
  }
  // The device goes first, because it was created with the anchor and may call it until it is
  // released. The platform info is taken back because it points into this fixture.
  void TearDown() override {
    Release();
    DeleteObserverAnchor(&anchor);
    VideoCapture::SetPlatformInfoForTesting(nullptr);
    GL::resetRecording();
    DeviceTest::TearDown();
  }
  void Create(uint32_t width, uint32_t height, uint32_t rate = 25, uint32_t codec = 2) {
    VideoStreamFormat f{codec, 0, 0, width, height, rate, 0, nullptr, 0, 0};
    ASSERT_EQ(CreateVideoInputDevice(f, anchor, &device), 0);
  }
  // Stops what runs and releases the device.
  void Release() {
    // A test may release early; TearDown then finds null here and does nothing.
    if (!device) return;
    if (device->IsPreviewing()) {
      // The output device's destructor asserts that its view has a superview, so the view is
      // attached before the preview stops.
      device->GetPreviewView()->setSuperview(this);
      device->StopPreview();
    }
    // The fixture's own flag is used, not IsEncoding(): that stays false until a first frame has
    // made the encoder, so it would miss an encoder that was started but never fed.
    if (encoding) device->StopEncode();
    encoding = false;
    ReleaseVideoInputDevice(device);
    device = nullptr;
  }
  // Starts the preview at width x height and the encoder.
  void PreviewAndEncode(int32_t width, int32_t height) {
    GL2View* view = nullptr;
    ASSERT_EQ(device->StartPreview(width, height, 1, 0, 0, &view), 0);
    ASSERT_EQ(device->StartEncode(anchor), 0);
    encoding = true;
  }
  void Pump(int n) { CameraHardware::sharedObject().pumpFrames(n); }
  // The luma texture's first row of the preview once a picture was drawn.
  std::vector<uint8_t> PreviewFirstRow(size_t width) {
    // Polls the recorded textures until one has a luma row of exactly this width, so textures of
    // other frame sizes are passed over. The mutex is needed because the render thread writes the
    // recording meanwhile. If nothing matches in time the result is empty, which callers must
    // check before indexing.
    std::vector<uint8_t> row;
    runUntil([&] {
      platform::MutexLock lock(GL::api().mutex());
      for (auto& [id, t] : GL::api().recording().textures)
        if (t.format == platform::gl::GL_LUMINANCE && t.firstRow.size() == width && t.allocations > 0)
          row = t.firstRow;
      return !row.empty();
    });
    return row;
  }

  PlatformInfo info{0, 6.0f, 1.0f, 0};
  Owner owner;
  ObserverAnchor* anchor = nullptr;
  VideoInputDevice* device = nullptr;
  // Set after each successful StartEncode, also by tests that call it directly, so that Release
  // knows to call StopEncode.
  bool encoding = false;
};

}  // namespace

TEST_F(VideoInputTest, SizeClassAndPreviewInterval) {
  struct Case {
    uint32_t w, h, rate;
    const char* preset;
    int32_t interval;
  };
  // A request for 320x240 lands on the 352x288 preset, which is why later tests create a 320x240
  // device and then expect rows of 352 bytes.
  const Case cases[] = {
      {640, 480, 25, kSessionPreset640x480, 30000},
      {480, 360, 0, kSessionPresetMedium, 40000},
      {320, 240, 200, kSessionPreset352x288, 0},  // a rate above 100 keeps the interval at 0
  };
  for (const Case& c : cases) {
    Create(c.w, c.h, c.rate);
    GL2View* view = nullptr;
    ASSERT_EQ(device->StartPreview(320, 240, 1, 0, 0, &view), 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(CaptureOfVideoInput(device)->captureSession()->sessionPreset(), c.preset);
    EXPECT_EQ(RenderOfVideoOutput(PreviewOfVideoInput(device))->FrameInterval(), c.interval);
    view->setSuperview(this);
    device->StopPreview();
    ReleaseVideoInputDevice(device);
    // The fixture tracks one device; clearing the pointer keeps TearDown from releasing this one
    // again.
    device = nullptr;
  }
}

TEST_F(VideoInputTest, PreviewAndEncoderShareOneCapture) {
  Create(640, 480);
  GL2View* first = nullptr;
  GL2View* second = nullptr;
  ASSERT_EQ(device->StartPreview(320, 240, 1, 0, 0, &first), 0);
  VideoCapture* capture = CaptureOfVideoInput(device);
  ASSERT_EQ(device->StartPreview(320, 240, 1, 0, 0, &second), 0);
  // A second StartPreview succeeds and hands back the running view instead of making another.
  EXPECT_EQ(first, second);
  ASSERT_EQ(device->StartEncode(anchor), 0);
  encoding = true;
  EXPECT_EQ(CaptureOfVideoInput(device), capture);
  // Starting only registers the wish to encode; the first camera frame turns it into a running
  // encoder.
  EXPECT_FALSE(device->IsEncoding());
  Pump(1);
  EXPECT_TRUE(device->IsEncoding());
  first->setSuperview(this);
  device->StopPreview();
  EXPECT_FALSE(device->IsPreviewing());
  EXPECT_EQ(CaptureOfVideoInput(device), capture);  // still encoding
  Pump(2);
  // One frame before the preview stopped plus two after it: stopping the preview cost the encoder
  // nothing.
  EXPECT_EQ(owner.coded.size(), 3u);
  device->StopEncode();
  encoding = false;
  // The capture lives as long as the preview or the encoder uses it and goes with the last of
  // them.
  EXPECT_EQ(CaptureOfVideoInput(device), nullptr);
}

TEST_F(VideoInputTest, PaddedCameraRowsGiveAPackedPreview) {
  CameraHardware::sharedObject().setRowPadding(64);
  Create(320, 240);
  GL2View* view = nullptr;
  ASSERT_EQ(device->StartPreview(352, 288, 1, 0, 0, &view), 0);
  Pump(2);
  // The stride is 352 + 64 = 416. Each of the two pumped frames logs one line for luma and one for
  // chroma.
  EXPECT_EQ(mediatest::CountLines("PreViewFrame - Frame width[352] y stride[416] is different.\n"), 2);
  EXPECT_EQ(mediatest::CountLines("PreViewFrame - Frame width[352] uv stride[416] is different.\n"), 2);
  auto row = PreviewFirstRow(352);  // pitch = width: no padding reached the texture
  ASSERT_EQ(row.size(), 352u);
  // Either picture may be on screen by now.
  EXPECT_TRUE(row[351] == patternLuma(0, 351, 0) || row[351] == patternLuma(1, 351, 0)) << int(row[351]);
}

TEST_F(VideoInputTest, FrontCameraPicturesAreFlipped) {
  // The arguments are front and back. With only a front camera present the device must pick it
  // unasked.
  CameraHardware::sharedObject().setCameras(true, false);
  Create(320, 240);
  GL2View* view = nullptr;
  ASSERT_EQ(device->StartPreview(352, 288, 1, 0, 0, &view), 0);
  int32_t type = -1;
  device->GetParameter(kVideoInputParamCamera, &type);
  EXPECT_EQ(type, kCameraFront);
  Pump(1);
  auto row = PreviewFirstRow(352);
  ASSERT_EQ(row.size(), 352u);
  EXPECT_EQ(row[0], patternLuma(0, 0, 287));  // the last row came first
}

TEST_F(VideoInputTest, TheSceneIsUprightInThePreviewAndTheEncodedPicturesOfBothCameras) {
  // The page's camera sees a picture bright at the top, the phone held in the camera's landscape.
  std::vector<uint8_t> scene(4 * 4, 50);
  // Luma is 4x4: the first 8 bytes are the two top rows at 200, the two rows below stay at 50.
  std::fill(scene.begin(), scene.begin() + 8, uint8_t(200));
  // Chroma for 4x4 takes 4 * 4 / 2 = 8 bytes, and 128 is neutral, so the scene is grey.
  scene.insert(scene.end(), 8, uint8_t(128));
  for (bool front : {false, true}) {
    SCOPED_TRACE(front ? "front" : "back");
    CameraHardware::sharedObject().setCameras(front, !front);
    ASSERT_TRUE(CameraHardware::sharedObject().setFeedPicture(scene, 4, 4));
    Create(320, 240);
    PreviewAndEncode(352, 288);
    Pump(1);
    ASSERT_EQ(owner.coded.size(), 1u);
    ASSERT_EQ(owner.coded[0].size(), 352u * 288);
    // The first byte is the top left pixel and the last the bottom right one, so 200 and 50 in
    // this order mean upright for either camera.
    EXPECT_EQ(owner.coded[0].front(), 200);
    EXPECT_EQ(owner.coded[0].back(), 50);
    auto row = PreviewFirstRow(352);
    ASSERT_EQ(row.size(), 352u);
    EXPECT_EQ(row[0], 200);
    // The second pass needs a clean start: a new camera choice needs a new device, the count of
    // coded pictures must begin at 0, and an old texture of the same width would satisfy
    // PreviewFirstRow at once.
    Release();
    owner.coded.clear();
    GL::resetRecording();
  }
}

TEST_F(VideoInputTest, YuvFileBecomesPreviewPicturesAndCodedUnits) {
  // Three 64x48 I420 frames of flat luma 30, 60 and 90.
  std::string path = home() + "/clip.yuv";
  {
    // The inner scope closes the stream, so the whole file is on disk before the camera opens it.
    std::ofstream out(path, std::ios::binary);
    for (int f = 0; f < 3; ++f) {
      // One frame is 3072 luma bytes followed by 1536 chroma bytes. The luma differs per frame so
      // that the order of the coded units can be checked.
      out << std::string(64 * 48, char(30 * (f + 1)));
      out << std::string(64 * 48 / 2, char(128));
    }
  }
  ASSERT_TRUE(CameraHardware::sharedObject().setYuvFile(path, 64, 48));
  Create(64, 48);
  PreviewAndEncode(64, 48);
  Pump(3);
  ASSERT_EQ(owner.coded.size(), 3u);
  for (int f = 0; f < 3; ++f) {
    ASSERT_EQ(owner.coded[size_t(f)].size(), 64u * 48);
    EXPECT_EQ(owner.coded[size_t(f)][100], 30 * (f + 1));
  }
  auto row = PreviewFirstRow(64);
  ASSERT_FALSE(row.empty());
  // The render thread may have drawn any of the three pictures by now.
  EXPECT_TRUE(row[0] == 30 || row[0] == 60 || row[0] == 90);
}

TEST_F(VideoInputTest, WatermarkIsBlendedIntoTheEncodedPictureOnly) {
  Create(640, 480);
  // 100 x 50 at the bottom right with margins 10: opaque white, but fully transparent in its first column.
  std::vector<uint8_t> rgba(100 * 50 * 4, 255);
  // A row is 100 * 4 = 400 bytes, and byte 3 of a pixel is its alpha.
  for (int r = 0; r < 50; ++r) rgba[size_t(r) * 400 + 3] = 0;
  VideoWatermark mark{rgba.data(), 100, 50, 0, 3, 10, 10};
  EXPECT_EQ(device->SetParameter(kVideoInputParamWatermark, &mark), 0);
  // Null pixels and a null value are both refused, and neither call may drop the mark set before:
  // the picture encoded below still has to show it.
  VideoWatermark empty{nullptr, 100, 50, 0, 3, 10, 10};
  EXPECT_EQ(device->SetParameter(kVideoInputParamWatermark, &empty), kBaseBadArgument);
  EXPECT_EQ(device->SetParameter(kVideoInputParamWatermark, nullptr), kBaseBadArgument);
  EXPECT_EQ(device->SetParameter(99, &mark), -1000);
  PreviewAndEncode(640, 480);
  Pump(1);
  ASSERT_EQ(owner.coded.size(), 1u);
  const auto& y = owner.coded[0];
  // Takes row then column, while patternLuma takes column then row after the frame number.
  auto at = [&](int r, int c) { return y[size_t(r) * 640 + size_t(c)]; };
  // The mark covers columns 640 - 10 - 100 = 530 to 629 and rows 480 - 10 - 50 = 420 to 469. The
  // checks sit on its edges and one pixel outside; 235 is white in video range luma.
  EXPECT_EQ(at(420, 531), 235);  // opaque white
  EXPECT_EQ(at(469, 629), 235);
  EXPECT_EQ(at(420, 530), patternLuma(0, 530, 420));  // transparent column
  EXPECT_EQ(at(419, 600), patternLuma(0, 600, 419));  // above the mark
  EXPECT_EQ(at(470, 600), patternLuma(0, 600, 470));  // below
  EXPECT_EQ(at(450, 630), patternLuma(0, 630, 450));  // right of it
}

TEST_F(VideoInputTest, WatermarkLargerThanThePictureIsCut) {
  Create(320, 240);
  std::vector<uint8_t> rgba(400 * 300 * 4, 255);
  VideoWatermark mark{rgba.data(), 400, 300, 0, 0, 0, 0};
  // A 400x300 mark is accepted although the pictures are 352x288. Placed at the top left without
  // margins, it covers them completely, so both end corners turn white.
  ASSERT_EQ(device->SetParameter(kVideoInputParamWatermark, &mark), 0);
  PreviewAndEncode(352, 288);
  Pump(1);
  ASSERT_EQ(owner.coded.size(), 1u);
  EXPECT_EQ(owner.coded[0].front(), 235);
  EXPECT_EQ(owner.coded[0].back(), 235);
  // The preview was taken before the blend.
  auto row = PreviewFirstRow(352);
  ASSERT_EQ(row.size(), 352u);
  EXPECT_EQ(row[5], patternLuma(0, 5, 0));
}

TEST_F(VideoInputTest, PreviewCacheFollowsTheFrameSize) {
  // A preview registered for small frames never hands a small buffer to a larger frame.
  std::string path = home() + "/small.yuv";
  {
    std::ofstream out(path, std::ios::binary);
    // One 32x16 frame is 768 bytes; luma and chroma are both 50.
    out << std::string(32 * 16 * 3 / 2, char(50));
  }
  ASSERT_TRUE(CameraHardware::sharedObject().setYuvFile(path, 32, 16));
  Create(320, 240);
  GL2View* view = nullptr;
  ASSERT_EQ(device->StartPreview(64, 64, 1, 0, 0, &view), 0);
  Pump(1);
  ASSERT_TRUE(CameraHardware::sharedObject().setYuvFile("", 0, 0));  // back to 352x288 pattern frames
  Pump(2);
  // Asking for 352 skips the texture of the 32-wide frame. The frame counter runs on from the
  // file's frame 0, so the pattern frames are 1 and 2.
  auto row = PreviewFirstRow(352);
  ASSERT_EQ(row.size(), 352u);
  EXPECT_TRUE(row[10] == patternLuma(1, 10, 0) || row[10] == patternLuma(2, 10, 0)) << int(row[10]);
}

TEST_F(VideoInputTest, EncoderFailureAndStoppedCapture) {
  Create(320, 240, 25, 7);  // no encoder for codec 7
  // This succeeds even without an encoder for the codec, because the encoder is made when the
  // first frame arrives.
  ASSERT_EQ(device->StartEncode(anchor), 0);
  encoding = true;
  Pump(2);
  EXPECT_FALSE(device->IsEncoding());
  // Two frames were pumped, yet the failure is logged once.
  EXPECT_EQ(mediatest::CountLines("Create video encoder error:-974 \n"), 1);
  EXPECT_TRUE(owner.coded.empty());
  // The system stops the camera: the owner hears of it.
  CaptureOfVideoInput(device)->captureSession()->stopRunning();
  EXPECT_EQ(owner.stopped, 1);
  // A sample that cannot be copied is dropped with a log line.
  CaptureOfVideoInput(device)->captureSession()->startRunning();
  // The fault switch is shared by the whole process, so it is reset right after the one frame it
  // is meant for.
  SampleBuffer::faults().copyStatus = -12;
  Pump(1);
  SampleBuffer::faults() = SampleBuffer::Faults();
  EXPECT_TRUE(devicetest::LogContains("Clone buffer failed"));
}

TEST_F(VideoInputTest, CameraAndTorchParameters) {
  Create(320, 240);
  // An arbitrary start value that shows whether GetParameter wrote anything: without a capture it
  // returns 0 and leaves the value alone.
  int32_t v = 5;
  EXPECT_EQ(device->GetParameter(kVideoInputParamCamera, &v), 0);
  EXPECT_EQ(v, 5);  // no capture: untouched
  EXPECT_EQ(device->GetParameter(kVideoInputParamCamera, nullptr), kBaseBadArgument);
  // Encoding is started just to bring a capture into being; the camera and torch settings below
  // act on it.
  ASSERT_EQ(device->StartEncode(anchor), 0);
  encoding = true;
  device->GetParameter(kVideoInputParamCamera, &v);
  EXPECT_EQ(v, kCameraBack);
  v = kCameraFront;
  ASSERT_EQ(device->SetParameter(kVideoInputParamCamera, &v), 0);
  device->GetParameter(kVideoInputParamCamera, &v);
  EXPECT_EQ(v, kCameraFront);
  v = kCameraBack;
  device->SetParameter(kVideoInputParamCamera, &v);
  v = kTorchOn;
  device->SetParameter(kVideoInputParamTorch, &v);
  // Overwritten first, so that reading kTorchOn proves the value came from the device.
  v = -1;
  device->GetParameter(kVideoInputParamTorch, &v);
  EXPECT_EQ(v, kTorchOn);
}
