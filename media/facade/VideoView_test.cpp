// The video view on the platform's views: where its two areas and their GL surfaces sit, how streams move
// between the areas, where each decoded picture is drawn, and the waiting indicator.
#include "media/facade/VideoView.h"

#include <cmath>

#include "media/base/PooledBuffer.h"
#include "media/device/RenderView.h"
#include "media/device/VideoOutputDevice.h"
#include "media/device/VideoRender.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/startup/MediaStartup.h"
#include "platform/ui/Animation.h"
#include "platform/video/GL.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/device/VideoTestSupport.h"

namespace {

using platform::Rect;

// Both streams share the user group and differ only in the stream id, so a match made on the group
// alone would mix them up and fail the tests below.
const VideoInfo kStreamA(uint64_t(7) << 32 | 1, uint64_t(5) << 32 | 3);
const VideoInfo kStreamB(uint64_t(8) << 32 | 1, uint64_t(5) << 32 | 3);

// Each test starts with a 320 by 480 container at angle 0 that has both areas but no streams. The
// media library is started before the view is built, since each area creates its output device as
// it is made.
class VideoViewTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
    platform::gl::GL::resetRecording();
    view = std::make_shared<VideoView>(Rect(0, 0, 320, 480), 0);
    view->createPrimaryVideoView();
    view->createAuxiliaryVideoView();
  }
  void TearDown() override {
    // The view goes first, so its areas give back their output devices before the GL recording is
    // reset and the base fixture is torn down.
    view.reset();
    // The refusal is a static switch, so it is cleared here to keep it from reaching the next
    // test.
    GL2View::SetDrawableRefused(false);
    platform::gl::GL::resetRecording();
    KivoTest::TearDown();
  }
  // A decoded picture of the stream; answers whether a device took it.
  bool draw(const VideoInfo& info) {
    MJSessionVideoRenderMsg record;
    record.streamId = info.streamId();
    record.userGroupId = info.userGroupId();
    record.picture = devicetest::MakeNV12(16, 16);
    view->render(&record);
    // An area that takes the picture sets the record's data to null. A picture nobody took still
    // belongs to this caller, which is why it is freed below.
    const bool taken = record.picture.data == nullptr;
    FreeBuffer(record.picture.data);
    return taken;
  }
  Rect wrapperFrame(VirtualVideoDevice* device) { return device->wrapperView()->frame(); }

  std::shared_ptr<VideoView> view;
};

TEST_F(VideoViewTest, UprightLayoutPutsTheSmallAreaAtTheBottomLeftAndHidesAreasWithoutAStream) {
  VirtualVideoDevice* primary = view->primaryVideoDevice();
  VirtualVideoDevice* auxiliary = view->auxiliaryVideoDevice();
  ASSERT_NE(primary, nullptr);
  ASSERT_NE(auxiliary, nullptr);
  EXPECT_EQ(wrapperFrame(primary), Rect(0, 0, 320, 480));
  // The margin is 12 points on the left and also below: 381 + 87 = 468, which is 12 short of 480.
  EXPECT_EQ(wrapperFrame(auxiliary), Rect(12, 381, 107, 87));
  // The surfaces are screen-sized and sit on the bottom edge of their area.
  EXPECT_EQ(primary->surfaceView()->frame(), Rect(0, 0, 320, 480));
  // The y is -393: the surface is 480 high in an area 87 high, so only its lowest 87 points fall
  // inside and the wrapper clips the rest.
  EXPECT_EQ(auxiliary->surfaceView()->frame(), Rect(0, 87 - 480, 320, 480));
  EXPECT_EQ(primary->surfaceView()->superview(), primary->wrapperView().get());
  EXPECT_EQ(primary->wrapperView()->superview(), view.get());
  EXPECT_TRUE(primary->wrapperView()->isHidden());
  EXPECT_TRUE(view->clipsToBounds());
  EXPECT_FALSE(view->supportRotate());

  view->connectVideo(VideoInfo(), true);  // an empty stream is ignored
  EXPECT_FALSE(view->hasPrimaryVideoViewConnectedVideoStream());
  view->connectVideo(kStreamA, true);
  EXPECT_TRUE(view->hasPrimaryVideoViewConnectedVideoStream());
  EXPECT_FALSE(primary->wrapperView()->isHidden());
  EXPECT_FALSE(view->hasAuxiliaryVideoViewConnectedVideoStream());
  EXPECT_EQ(*view->primaryVideoInfo(), kStreamA);
}

TEST_F(VideoViewTest, SizeChangesActOnlyWhenRotationIsSupportedAndSplitTheTurnedLayout) {
  view->connectVideo(kStreamA, true);
  view->connectVideo(kStreamB, false);
  // Rotation is not supported yet, so both the new size and the angle must be ignored.
  view->changeSize(platform::Size{480, 320}, 1);
  EXPECT_EQ(view->currentAngle(), 0);
  EXPECT_EQ(view->frame(), Rect(0, 0, 320, 480));

  view->setSupportRotate(true);
  // The large area has to draw its own stream before the turn, because the black background
  // checked at the end depends on that.
  ASSERT_TRUE(draw(kStreamA));
  view->changeSize(platform::Size{480, 320}, 1);
  EXPECT_EQ(view->frame(), Rect(0, 0, 480, 320));
  // With two streams the turned container is shared in halves of 320 / 2 = 160 points, the large
  // area above the small one.
  EXPECT_EQ(wrapperFrame(view->primaryVideoDevice()), Rect(0, 0, 480, 160));
  EXPECT_EQ(wrapperFrame(view->auxiliaryVideoDevice()), Rect(0, 160, 480, 160));
  const auto& turn = view->primaryVideoDevice()->surfaceView()->transform();
  // The first matrix entry is the cosine of the angle, and a turn by pi gives -1.
  EXPECT_NEAR(turn.a, -1, 1e-6);
  // Turned surfaces are centred vertically in their area.
  EXPECT_NEAR(view->primaryVideoDevice()->surfaceView()->frame().y(), (160 - 480) / 2.0, 1e-3);
  EXPECT_TRUE(view->backgroundColor().isClear());
  runFor(0.6);  // the animation ends: the large area has drawn, so the background turns black
  EXPECT_EQ(view->backgroundColor(), platform::Color::black());
}

TEST_F(VideoViewTest, ClosingTheLargeAreasStreamMovesTheSmallAreasStreamUp) {
  view->setSupportRotate(true);
  view->changeSize(platform::Size{480, 320}, 3);
  view->connectVideo(kStreamA, true);
  view->connectVideo(kStreamB, false);
  // The container was sized before the streams were connected, and with both connected each area
  // has half its height.
  EXPECT_EQ(wrapperFrame(view->primaryVideoDevice()), Rect(0, 0, 480, 160));
  view->disconnectVideoViewFromVideoInfo(kStreamA);
  EXPECT_EQ(*view->primaryVideoInfo(), kStreamB);
  EXPECT_FALSE(view->hasAuxiliaryVideoViewConnectedVideoStream());
  EXPECT_TRUE(view->auxiliaryVideoDevice()->wrapperView()->isHidden());
  // The stream that moved up is now alone, so its area takes the full 320 points instead of 160.
  EXPECT_EQ(wrapperFrame(view->primaryVideoDevice()), Rect(0, 0, 480, 320));

  // Closing the last stream leaves both areas empty and the background clear.
  view->setBackgroundColor(platform::Color::black());
  view->disconnectVideoViewFromVideoInfo(kStreamB);
  EXPECT_FALSE(view->hasPrimaryVideoViewConnectedVideoStream());
  EXPECT_TRUE(view->backgroundColor().isClear());
}

TEST_F(VideoViewTest, TheSmallAreasStreamIsDrawnLargeUntilTheLargeAreaDrawsItsOwn) {
  view->connectVideo(kStreamA, true);
  view->connectVideo(kStreamB, false);
  // Neither area has drawn yet. The picture goes to the large area, whose connected stream is A,
  // so the ids do not match and no started flag is set.
  EXPECT_TRUE(draw(kStreamB));
  EXPECT_FALSE(view->primaryVideoStarted());  // drawn in the large area, which shows another stream
  EXPECT_FALSE(view->auxiliaryVideoStarted());
  EXPECT_TRUE(draw(kStreamA));
  EXPECT_TRUE(view->primaryVideoStarted());
  // The large area has drawn A by now, so B's picture goes to its own small area and starts it.
  EXPECT_TRUE(draw(kStreamB));
  EXPECT_TRUE(view->auxiliaryVideoStarted());
  EXPECT_FALSE(draw(VideoInfo(uint64_t(9) << 32 | 1, kStreamA.userGroupId())));  // shown nowhere

  view->switchVideoView();
  EXPECT_EQ(*view->primaryVideoInfo(), kStreamB);
  EXPECT_EQ(*view->auxiliaryVideoInfo(), kStreamA);
  // The large area did draw A, but that does not count for B: a started flag holds only for the
  // stream connected now.
  EXPECT_FALSE(view->primaryVideoStarted());

  // After the switch A is in the small area, so that area is destroyed. Disconnecting, by
  // contrast, keeps the area and only empties it.
  view->releaseVideoView(kStreamA);
  EXPECT_EQ(view->auxiliaryVideoDevice(), nullptr);
  EXPECT_FALSE(view->auxiliaryVideoInfo().has_value());
  EXPECT_NE(view->primaryVideoDevice(), nullptr);
}

TEST_F(VideoViewTest, PauseAndResumeReachTheRenders) {
  // The flag is read from the render behind the output device, so the check covers the whole way
  // down from the container's call.
  VideoRender* render = RenderOfVideoOutput(view->primaryVideoDevice()->outputDevice());
  view->pauseVideo();
  EXPECT_TRUE(render->IsRenderPaused());
  EXPECT_TRUE(RenderOfVideoOutput(view->auxiliaryVideoDevice()->outputDevice())->IsRenderPaused());
  view->resumeVideo();
  EXPECT_FALSE(render->IsRenderPaused());
}

TEST_F(VideoViewTest, WaitingKeepsTheFirstTextAndStoppingWithoutASpinnerChangesNothing) {
  // No waiting was started, so this stop must leave opacity and background as they were.
  view->stopWaiting();
  EXPECT_EQ(view->alpha(), 1.0f);
  EXPECT_TRUE(view->backgroundColor().isClear());
  view->startWaitingWithText("Connecting");
  // A second start while waiting must not replace the text already shown.
  view->startWaitingWithText("Later");
  EXPECT_EQ(view->waitingTextLabel()->text(), "Connecting");
  EXPECT_FALSE(view->waitingTextLabel()->isHidden());
  EXPECT_TRUE(view->indicator()->isAnimating());
  EXPECT_FLOAT_EQ(view->alpha(), 0.7f);
  EXPECT_EQ(view->backgroundColor(), platform::Color::black());
  // The spinner sits centred, 35 points above the middle; the text 8 points below it.
  EXPECT_EQ(view->indicator()->frame(), Rect((320 - 37) / 2.0f, (480 - 37) / 2.0f - 35, 37, 37));
  EXPECT_EQ(view->waitingTextLabel()->frame().y(), view->indicator()->frame().y() + 37 + 8);
  view->stopWaiting();
  EXPECT_TRUE(view->indicator()->isHidden());
  EXPECT_TRUE(view->waitingTextLabel()->isHidden());
  EXPECT_EQ(view->alpha(), 1.0f);
}

TEST_F(VideoViewTest, AnAreaWithoutAnOutputDeviceDrawsNothingAndRefusesToRotate) {
  GL2View::SetDrawableRefused(true);
  // This replaces the large area made in SetUp. With the drawable refused no output device can be
  // created, yet the area object itself still exists.
  view->createPrimaryVideoView();
  GL2View::SetDrawableRefused(false);
  VirtualVideoDevice* primary = view->primaryVideoDevice();
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->outputDevice(), nullptr);
  EXPECT_EQ(primary->wrapperView(), nullptr);
  // Connecting must cope with an area that has no wrapper view to show.
  view->connectVideo(kStreamA, true);
  EXPECT_FALSE(draw(kStreamA));
  EXPECT_FALSE(view->primaryVideoStarted());
  // Emptying the log first means the line found below was written by this rotate call.
  mediatest::ClearLines();
  primary->rotateWithAngle(1, Rect(0, 0, 10, 10));
  EXPECT_TRUE(mediatest::HasLine("[VirtualVideoDevice] Rotate angle failed, output device is not found!"));
}

// The conversions are static, so no view, library or fixture is needed. The angles 7 and -1 lie
// outside 0 to 3 and must fall back to no rotation.
TEST(VirtualVideoDeviceAngles, MapToRotationCodesAndRadians) {
  const struct {
    int32_t angle, code;
    float radians;
  } cases[] = {{0, 0, 0}, {1, 3, float(M_PI)}, {2, 2, 0}, {3, 1, -float(M_PI)}, {7, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(VirtualVideoDevice::convertToVideoOutputRotationFromVideoViewRotationAngle(c.angle), c.code) << c.angle;
    EXPECT_FLOAT_EQ(VirtualVideoDevice::getAngleValueFromVideoViewRotationAngle(c.angle), c.radians) << c.angle;
  }
}

}  // namespace
