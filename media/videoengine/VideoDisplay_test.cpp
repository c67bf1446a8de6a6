// The GL view, the draw controller and the camera capture controller on the platform's recording GL backend
// and simulated camera.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "media/videoengine/CaptureController.h"
#include "media/videoengine/DrawController.h"
#include "media/videoengine/GLView.h"
#include "media/videoengine/IVideoEncoder.h"
#include "platform/device/DeviceInfo.h"
#include "platform/video/Camera.h"
#include "platform/video/GL.h"
#include "testing/fixture/KivoTest.h"

namespace {

using namespace std::chrono_literals;
using platform::gl::GL;

// A YV12 picture: luma rows y * 10 + x, then the V plane filled with v, then the U plane with u.
std::string yv12(int w, int h, uint8_t v, uint8_t u) {
  // For 4 x 4 this is 24 bytes: luma at 0, V at 16, U at 20. The tests below index the planes by
  // these offsets.
  std::string p(size_t(w * h * 3 / 2), '\0');
  // Values wrap at 256 in large pictures; in a 4 x 4 one they run from 0 to 33, so each row can be
  // told by its first byte, 0, 10, 20 or 30.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y * w + x)] = char(y * 10 + x);
  std::memset(p.data() + w * h, v, size_t(w * h / 4));
  std::memset(p.data() + w * h * 5 / 4, u, size_t(w * h / 4));
  return p;
}

class VideoDisplayTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // The draw and present counts below are exact, so each test has to begin with an empty
    // recording.
    GL::resetRecording();
  }
  // Returns a reference to the live recording, not a copy. The tests hold GL::api().mutex() while
  // they read it.
  GL::Recording& rec() { return GL::api().recording(); }
};

TEST_F(VideoDisplayTest, ViewportKeepsThePictureAspectTurnedInsideTheFrame) {
  // 320 x 240 shown at its own size in a 320 x 480 frame: e = 0.75 > f, so 240 / f = 360 wide, 480 high.
  EXPECT_EQ(GLView::viewportFor(320, 480, 320, 240, 320, 240), (std::array<int, 4>{-20, 0, 360, 480}));
  // The result is an index into the view's programs: a view in mode 10 is expected to draw with
  // program(2) further down.
  EXPECT_EQ(GLView::getProgram(7), 0);
  EXPECT_EQ(GLView::getProgram(5), 1);
  EXPECT_EQ(GLView::getProgram(10), 2);
}

TEST_F(VideoDisplayTest, SoftwareConversionOfGreyLevels) {
  // With neutral chroma, 128 becomes 149, a gain of about 1.164 with no black offset taken off
  // first. So 0 stays 0, and 255 would pass the top of the range and is held at 255.
  for (const auto& [y, expected] : std::vector<std::pair<uint8_t, uint8_t>>{{255, 255}, {128, 149}, {0, 0}}) {
    // A 2 x 2 picture is four luma bytes and one byte for each chroma plane; its RGB form takes 2
    // * 2 * 3 = 12 bytes.
    std::string picture(6, char(128));
    std::memset(picture.data(), y, 4);
    uint8_t rgb[12];
    GLView::decodeYV12(rgb, reinterpret_cast<const uint8_t*>(picture.data()), 2, 2);
    for (uint8_t c : rgb) EXPECT_EQ(c, expected) << int(y);
  }
}

TEST_F(VideoDisplayTest, DrawUploadsThreePlanesAndASkinToneSwitchChangesProgramAndViewport) {
  auto view = GLView::initWithFrame({0, 0, 320, 480});
  ASSERT_TRUE(view);
  const std::string picture = yv12(320, 240, 100, 200);
  view->drawYV12(reinterpret_cast<const uint8_t*>(picture.data()), 320, 240, 320, 240);
  {
    // The lock is confined to this block because the next drawYV12 call works on the same GL
    // backend.
    platform::MutexLock lock(GL::api().mutex());
    ASSERT_EQ(rec().draws.size(), 1u);
    EXPECT_EQ(rec().draws.back().program, view->program(0));
    EXPECT_EQ(rec().draws.back().viewport, (std::array<int, 4>{-20, 0, 360, 480}));
    EXPECT_EQ(rec().textures[view->textures()[0]].width, 320);
    EXPECT_EQ(rec().textures[view->textures()[1]].width, 160);
    // V comes first in the buffer but U goes to unit 1, so the upload has to cross the two planes.
    // The different fills, 100 and 200, would show a mix-up.
    EXPECT_EQ(rec().textures[view->textures()[1]].firstRow[0], 200);  // unit 1: the U plane
    EXPECT_EQ(rec().textures[view->textures()[2]].firstRow[0], 100);  // unit 2: the V plane
  }
  view->setAutoFleshMode(10);
  // The picture is the same, but the display size is halved to 160 x 120, which alone has to move
  // the viewport; the mode set above accounts for the change of program.
  view->drawYV12(reinterpret_cast<const uint8_t*>(picture.data()), 320, 240, 160, 120);
  platform::MutexLock lock(GL::api().mutex());
  EXPECT_EQ(rec().draws.back().program, view->program(2));
  EXPECT_NE(rec().draws.back().viewport, (std::array<int, 4>{-20, 0, 360, 480}));
}

TEST_F(VideoDisplayTest, SoftwarePathGrowsItsBufferOnlyForLargerPictures) {
  // The second argument, 1, puts the view on the software path, as the check of openGLES2Supported
  // shows.
  auto view = GLView::initWithFrame({0, 0, 100, 100}, 1);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->openGLES2Supported());
  const std::string big = yv12(8, 8, 128, 128), small = yv12(4, 4, 128, 128);
  view->drawYV12(reinterpret_cast<const uint8_t*>(big.data()), 8, 8, 8, 8);
  EXPECT_EQ(view->rgbBufferSize(), 8 * 8 * 3);
  view->drawYV12(reinterpret_cast<const uint8_t*>(small.data()), 4, 4, 4, 4);
  // The 4 x 4 picture needs 48 bytes, yet the buffer stays at the 192 bytes made for 8 x 8.
  EXPECT_EQ(view->rgbBufferSize(), 8 * 8 * 3);
}

TEST_F(VideoDisplayTest, ViewsAreClearedBeforeAnyPictureAndThePreviewIsInsetByTheBorder) {
  VideoHostView remote({0, 0, 320, 480}), preview({0, 0, 120, 160});  // they outlive the controller
  DrawController draw;
  // Set before initRemoteView, which makes the preview's GL view and fits its frame: 120 wide less
  // 10 on both sides leaves 100.
  draw.setFrontBorderWidth(10);
  draw.initRemoteView(&remote, &preview);
  ASSERT_NE(draw.previewGlView(), nullptr);
  EXPECT_EQ(draw.previewGlView()->frame().x, 10);
  EXPECT_EQ(draw.previewGlView()->frame().width, 100);
  EXPECT_EQ(remote.subviews().front(), draw.remoteGlView());
  platform::MutexLock lock(GL::api().mutex());
  // One present for each of the two views, both from the clearing, as no picture has been drawn
  // yet.
  EXPECT_EQ(rec().presents, 2);
  EXPECT_EQ(rec().clearColor, (std::array<float, 4>{0, 0, 0, 1}));
}

TEST_F(VideoDisplayTest, ABorderThatWouldLeaveThePreviewNothingIsNotApplied) {
  VideoHostView remote({0, 0, 320, 480}), preview({0, 0, 320, 480});
  DrawController draw;
  // 320 - 2 * 240 is -160, so no width would be left and the view has to fill the host instead.
  draw.setFrontBorderWidth(240);  // two borders are wider than the host
  draw.initRemoteView(&remote, &preview);
  ASSERT_NE(draw.previewGlView(), nullptr);
  EXPECT_EQ(draw.previewGlView()->frame().x, 0);
  EXPECT_EQ(draw.previewGlView()->frame().width, 320);
  EXPECT_EQ(draw.previewGlView()->frame().height, 480);
}

TEST_F(VideoDisplayTest, RemotePicturesAreStoredWithTheirChromaPlanesExchangedWhenAsked) {
  DrawController draw;
  const std::string picture = yv12(4, 4, 1, 2);
  draw.drawRemote(reinterpret_cast<const uint8_t*>(picture.data()), 4, 4);
  // Swapping is on without being asked for: V filled with 1 and U with 2 are stored as V 2 and U
  // 1.
  EXPECT_EQ(draw.remoteData(), yv12(4, 4, 2, 1));
  EXPECT_EQ(picture, yv12(4, 4, 1, 2));  // the decoder's buffer is left alone
  draw.setSwapUVPlane(false);
  draw.drawRemote(reinterpret_cast<const uint8_t*>(picture.data()), 4, 4);
  EXPECT_EQ(draw.remoteData(), picture);
  int w = 0, h = 0;
  draw.getRemoteDisplaySize(&w, &h);
  // Packs both sides into one number, so 4004 means 4 wide and 4 high.
  EXPECT_EQ(w * 1000 + h, 4004);
}

TEST_F(VideoDisplayTest, AMirroredPreviewIsTurnedUpsideDown) {
  DrawController draw;
  // The fill of 0 is replaced below, as the rows of a chroma plane must differ for a turn to show.
  // Each 4 x 4 chroma plane has two rows of two bytes.
  std::string picture = yv12(4, 4, 0, 0);
  for (int i = 0; i < 2; ++i) {
    picture[size_t(16 + 2 * i)] = picture[size_t(16 + 2 * i + 1)] = char(50 + i);  // V rows 0 and 1
    picture[size_t(20 + 2 * i)] = picture[size_t(20 + 2 * i + 1)] = char(60 + i);  // U rows 0 and 1
  }
  draw.onPreviewData(&picture, 4, 4, 4, 4, true);
  const std::string stored = draw.previewData();
  // The first byte of source row r is r * 10, so the stored rows must begin with 30, 20, 10 and 0.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(uint8_t(stored[size_t(row * 4)]), (3 - row) * 10);
  // Each chroma plane is turned within itself: V row 1 (51) moves to offset 16 and row 0 (50) to
  // 18, while U still begins at 20.
  EXPECT_EQ(stored[16], char(51));
  EXPECT_EQ(stored[18], char(50));
  EXPECT_EQ(stored[20], char(61));
}

TEST_F(VideoDisplayTest, PausedDrawingStillStoresAndSwitchingMovesTheRemotePictureToTheFrontView) {
  VideoHostView remote({0, 0, 320, 480}), preview({0, 0, 120, 160});  // they outlive the controller
  DrawController draw;
  draw.initRemoteView(&remote, &preview);
  // The mode is given to the remote picture, which the remote view shows until switchView.
  draw.setDisplayAutoFleshMode(1, 10);
  EXPECT_EQ(draw.remoteGlView()->fleshMode(), 10);
  draw.setDraw(false);
  const std::string picture = yv12(4, 4, 128, 128);
  draw.drawRemote(reinterpret_cast<const uint8_t*>(picture.data()), 4, 4);
  // The switch happens while drawing is paused, so it must not draw the stored picture either; the
  // recording is checked for that next.
  draw.switchView();
  {
    platform::MutexLock lock(GL::api().mutex());
    EXPECT_TRUE(rec().draws.empty());
  }
  EXPECT_FALSE(draw.isPreviewInFront());
  EXPECT_EQ(draw.previewGlView()->fleshMode(), 10);  // the skin-tone mode follows the remote picture
  draw.setDraw(true);
  draw.drawRemote(reinterpret_cast<const uint8_t*>(picture.data()), 4, 4);
  platform::MutexLock lock(GL::api().mutex());
  ASSERT_EQ(rec().draws.size(), 1u);
  // Texture names tell the two views apart: the remote picture now has to be drawn with the front
  // view's textures.
  EXPECT_EQ(rec().draws[0].textures[0], draw.previewGlView()->textures()[0]);
}

// Stands in for both receivers of a CaptureController, the encoder and the preview. It keeps what
// it is given, and one object can serve both roles because the two interfaces arrive through
// separate setters.
class PictureSink : public IVideoEncoder, public IPreviewCallback {
 public:
  bool open(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return true; }
  void stop() override {}
  void setCallback(IVideoEncoderCallBack*) override {}
  // Copies the picture and leaves the caller's buffer as it was, whereas VideoEncoder::putPicture
  // takes the contents and hands back zeros.
  void putPicture(std::string& picture) override { encoded.push_back(picture); }
  void updateParams(int32_t, int32_t, int32_t, bool, int32_t) override {}
  // Encode size first, then camera size, the same order as the columns compared at the end of each
  // table row.
  void setResolution(int32_t ew, int32_t eh, int32_t cw, int32_t ch) override { sizes = {ew, eh, cw, ch}; }
  void requestKeyFrame(bool) override {}
  void getParams(int32_t&, int32_t&, int32_t&, int32_t&, int32_t&, int32_t&) override {}
  uint32_t encodedFrameCount() override { return 0; }
  void wake() override {}
  void onPreviewData(std::string* data, int, int, int, int, bool) override { previews.push_back(*data); }
  std::vector<std::string> encoded, previews;
  std::array<int32_t, 4> sizes{};
};

TEST_F(VideoDisplayTest, PresetSelectionTable) {
  struct Row {
    int mode, pw, ph, lw, lh, cw, ch, ew, eh;
  };
  // Columns are mode, preferred size, capture limit, expected camera size and expected encode
  // size. Both sides of each expected encode size are multiples of 16. The last row's limit, 200 x
  // 200, is below the smallest camera size in the table, and 352 x 288 is still chosen.
  const std::vector<Row> rows = {
      {0, 320, 240, 640, 480, 352, 288, 320, 240}, {0, 240, 320, 640, 480, 640, 480, 320, 432},
      {0, 1136, 640, 640, 480, 480, 360, 432, 240}, {0, 640, 1136, 640, 480, 352, 288, 144, 240},
      {1, 320, 240, 400, 300, 352, 288, 352, 272}, {1, 240, 320, 400, 300, 352, 288, 224, 288},
      {1, 320, 240, 640, 480, 640, 480, 640, 480}, {1, 320, 240, 200, 200, 352, 288, 352, 272}};
  platform::video::CaptureSession session;
  for (const Row& r : rows) {
    // A new controller and sink for each row keep one row's choice from leaking into the next; the
    // capture session is shared.
    CaptureController c;
    PictureSink sink;
    c.setIVideoEncoder(&sink);
    c.setPreviewEncodeSelectionMode(r.mode);
    c.setPreferEncodeSize(r.pw, r.ph);
    c.setCaptureMaxResolution(r.lw, r.lh);
    c.selectPreviewSize(&session);
    int cw, ch, ew, eh;
    c.getCameraOpenSize(&cw, &ch);
    c.getEncodeSize(&ew, &eh);
    EXPECT_EQ((std::array<int, 4>{cw, ch, ew, eh}), (std::array<int, 4>{r.cw, r.ch, r.ew, r.eh}))
        << r.mode << " " << r.pw << "x" << r.ph;
    // The controller must also pass its choice on to the encoder, or camera and encoder would
    // disagree about the picture size.
    EXPECT_EQ(sink.sizes, (std::array<int32_t, 4>{r.ew, r.eh, r.cw, r.ch}));
  }
  // An old system on an unlisted device has 640 x 480 only.
  platform::DeviceInfo::currentDevice().setSystemVersion("4.3");
  platform::DeviceInfo::currentDevice().setMachine("iPod4,1");
  CaptureController c;
  c.setPreferEncodeSize(320, 240);
  c.selectPreviewSize(&session);
  int cw, ch;
  c.getCameraOpenSize(&cw, &ch);
  EXPECT_EQ(cw * 1000 + ch, 640480);
}

TEST_F(VideoDisplayTest, CameraPicturesGoToThePreviewInYv12AndToTheEncoderWithChromaExchanged) {
  // In step mode pumpFrames delivers the pictures, so exactly one can be expected in each list.
  platform::video::CameraHardware::sharedObject().setStepMode(true);
  CaptureController c;
  PictureSink sink;
  EXPECT_EQ(c.getVideoDuration(), 0);
  int cw, ch;
  // Before a capture starts the controller reports 320 x 240; the size is asked for again after
  // the start because the plane offsets below depend on it.
  c.getCameraOpenSize(&cw, &ch);
  EXPECT_EQ(cw * 1000 + ch, 320240);
  c.setIVideoEncoder(&sink);
  c.setIPreviewCallback(&sink);
  c.setPreviewEncodeSelectionMode(0);
  c.startCapture();
  platform::video::CameraHardware::sharedObject().pumpFrames(1);
  c.getCameraOpenSize(&cw, &ch);
  ASSERT_EQ(sink.previews.size(), 1u);
  ASSERT_EQ(sink.encoded.size(), 1u);
  const std::string& preview = sink.previews[0];
  const std::string& encoded = sink.encoded[0];
  // Luma takes y bytes and a chroma plane y / 4, so the second chroma plane begins at y * 5 / 4.
  const size_t y = size_t(cw * ch);
  EXPECT_EQ(uint8_t(preview[1]), platform::video::patternLuma(0, 1, 0));
  EXPECT_EQ(uint8_t(preview[y]), platform::video::patternCr(0, 0));           // Cr first for the preview
  EXPECT_EQ(uint8_t(encoded[y]), platform::video::patternCb(0, 0));           // Cb first for the encoder
  EXPECT_EQ(uint8_t(encoded[y * 5 / 4]), platform::video::patternCr(0, 0));
  clock().advance(1500ms);
  EXPECT_EQ(c.getVideoDuration(), 1500);
  c.stopCapture();
  clock().advance(1s);
  // The clock has moved on by another second, but the duration must stay at its value from
  // stopCapture.
  EXPECT_EQ(c.getVideoDuration(), 1500);
}

TEST_F(VideoDisplayTest, HeldUprightBothCamerasShowTheSceneUprightAndTheFrontPreviewMirroredAgainstWhatIsSent) {
  auto& hw = platform::video::CameraHardware::sharedObject();
  hw.setStepMode(true);
  hw.setFeedTurn(1);  // the phone held upright
  // The page's camera sees a scene bright in its top-left quarter only.
  std::vector<uint8_t> scene(4 * 4, 50);
  // Indices 0, 1, 4 and 5 are the top-left 2 x 2 block of a picture 4 wide. One bright quarter
  // shows turning and mirroring at once, which a bright half could not.
  for (size_t at : {0, 1, 4, 5}) scene[at] = 200;
  scene.insert(scene.end(), 8, uint8_t(128));
  struct Case {
    bool front;
    bool previewBrightLeft, sentBrightLeft;  // the bright quarter is at the top, on the left or the right
  };
  // Back camera: preview and sent picture both bright on the left. Front camera: the preview is
  // bright on the left and the sent picture on the right, so one is the mirror image of the other.
  for (const Case& c : {Case{false, true, true}, Case{true, true, false}}) {
    SCOPED_TRACE(c.front ? "front" : "back");
    // Leaves exactly one camera in place, so the controller has to take the one this case is
    // about.
    hw.setCameras(c.front, !c.front);
    ASSERT_TRUE(hw.setFeedPicture(scene, 4, 4));
    VideoHostView remote({0, 0, 320, 480}), preview({0, 0, 320, 480});
    DrawController draw;
    draw.initRemoteView(&remote, &preview);
    PictureSink sink;
    CaptureController capture;
    capture.setIVideoEncoder(&sink);
    capture.setIPreviewCallback(&draw);
    capture.setPreviewEncodeSelectionMode(0);
    capture.startCapture();
    hw.pumpFrames(1);
    capture.stopCapture();
    ASSERT_EQ(sink.encoded.size(), 1u);
    int cw, ch;
    capture.getCameraOpenSize(&cw, &ch);
    // What is sent, drawn as the other phone draws it.
    draw.drawRemote(reinterpret_cast<const uint8_t*>(sink.encoded[0].data()), cw, ch);
    auto bright = [](const VideoHostView& host, int x, int y) {
      // The low byte of a pixel is one colour channel; with neutral chroma it follows the luma,
      // and 128 lies between the dark 50 and the bright 200.
      return (host.surface()->picture()->pixelAt(x, y) & 0xFF) > 128;
    };
    for (const auto& [host, left] : {std::pair{&preview, c.previewBrightLeft}, std::pair{&remote, c.sentBrightLeft}}) {
      SCOPED_TRACE(host == &preview ? "preview" : "sent");
      ASSERT_TRUE(host->surface()->picture());
      // The host's centre is at (160, 240), so x 100 and 220 lie on its left and right, and y 160
      // and 320 in its upper and lower half.
      EXPECT_EQ(bright(*host, 100, 160), left);
      EXPECT_EQ(bright(*host, 220, 160), !left);
      EXPECT_FALSE(bright(*host, 100, 320));  // nothing bright at the bottom
      EXPECT_FALSE(bright(*host, 220, 320));
    }
  }
}

}  // namespace

namespace {

TEST_F(VideoDisplayTest, ADrawnPictureIsPresentedToTheHostsSurfaceTurnedAsTheQuadReadsIt) {
  VideoHostView host({0, 0, 320, 480});
  auto view = GLView::initWithFrame(host.bounds());
  ASSERT_TRUE(view);
  // Being a subview connects the view to the host's surface; the end of the test takes it out
  // again and checks that the link is gone.
  host.addSubview(view.get());
  // 320 x 240, its upper half white and its lower half black, grey chroma.
  std::string picture(size_t(320 * 240 * 3 / 2), char(128));
  // Luma 235 and 16 are the white and black levels of video-range YUV, which the view has to show
  // as full white and full black.
  std::memset(picture.data(), 235, 320 * 120);
  std::memset(picture.data() + 320 * 120, 16, 320 * 120);
  view->drawYV12(reinterpret_cast<const uint8_t*>(picture.data()), 320, 240, 320, 240);
  // The version counts what has been presented to the surface: 1 after the draw, 2 after
  // clearColor.
  ASSERT_EQ(host.surface()->version(), 1u);
  auto shown = host.surface()->picture();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixelWidth(), 320);
  EXPECT_EQ(shown->pixelHeight(), 480);
  // The mask drops the alpha byte. The landscape picture is turned to fill the upright host, so
  // its white upper half is at large x and its black half at small x.
  EXPECT_EQ(shown->pixelAt(300, 240) & 0xFFFFFF, 0xFFFFFFu);  // the picture's top runs along the right
  EXPECT_EQ(shown->pixelAt(20, 240) & 0xFFFFFF, 0x000000u);
  view->clearColor();
  EXPECT_EQ(host.surface()->version(), 2u);
  EXPECT_EQ(host.surface()->picture()->pixelAt(300, 240) & 0xFFFFFF, 0x000000u);
  host.removeSubview(view.get());
  view->drawYV12(reinterpret_cast<const uint8_t*>(picture.data()), 320, 240, 320, 240);
  EXPECT_EQ(host.surface()->version(), 2u);  // out of the host, nothing reaches its surface

}

}  // namespace
