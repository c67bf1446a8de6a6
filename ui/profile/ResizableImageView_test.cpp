// The portrait crop surface: its geometry as pure functions (the worked cases of the crop rules), and
// one- and two-finger touch sequences injected into a window that move and scale the picture within its
// limits, ignore jumps, and spring back on release in one animation, or none when nothing needs to change.
#include "ui/profile/ResizableImageView.h"

#include <gtest/gtest.h>

#include "platform/ui/Animation.h"
#include "testing/screen/ScreenTest.h"

namespace {

using platform::Point;
using platform::Rect;
using platform::Size;

constexpr Size kCrop{320, 320};

TEST(ResizableImageViewGeometry, AReleasedPictureIsRescaledToTheDisplayWidthAndSnappedOverTheCrop) {
  struct Case {
    Rect released;
    Rect expected;
  };
  // Display width 320, minimum height 320, last scaling 1, scaled about the centre (160, 181) of the
  // superview: 200 x 400 grows by 1.6 to 320 x 640; 100 x 100 by 3.2 to 320 x 320.
  const Case cases[] = {
      {Rect(60, -19, 200, 400), Rect(0, -139, 320, 640)},  // taller than the crop: it already covers it
      {Rect(110, 131, 100, 100), Rect(0, 0, 320, 320)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.released.size.width);
    const auto limits = ResizableImageView::releaseLimits(c.released.size, 320, ResizableImageView::kPortraitMinHeight);
    EXPECT_GT(limits.lower, 1.0f);
    const Rect grown = ResizableImageView::scaleImageFromFrame(c.released, limits.lower, Point{160, 181});
    EXPECT_FLOAT_EQ(grown.size.width, 320);
    EXPECT_EQ(ResizableImageView::adjustScaledImageFrame(grown, kCrop), c.expected);
  }
  EXPECT_FLOAT_EQ(ResizableImageView::releaseLimits({200, 400}, 320, 320).lower, 1.6f);
  EXPECT_FLOAT_EQ(ResizableImageView::releaseLimits({200, 400}, 320, 320).upper, 6.4f);
  EXPECT_FLOAT_EQ(ResizableImageView::releaseLimits({100, 100}, 320, 320).lower, 3.2f);
  // A wide, low picture: the minimum height decides both limits.
  EXPECT_FLOAT_EQ(ResizableImageView::releaseLimits({1000, 50}, 320, 320).lower, 6.4f);
  EXPECT_FLOAT_EQ(ResizableImageView::releaseLimits({1000, 50}, 320, 320).upper, 6.4f);
}

TEST(ResizableImageViewGeometry, PinchStepsDragsAndSnapsKeepTheirBounds) {
  struct Scaling {
    float step;
    Size picture;
    float expected;
  };
  const Scaling scalings[] = {
      {1.1f, {320, 320}, 1.1f},     // inside every bound
      {0.4f, {320, 320}, 0.5f},     // half the crop width at least
      {9.0f, {320, 320}, 8.0f},     // eight crop widths at most
      {0.5f, {320, 100}, 1.6f},     // half the crop height at least
      {1.0f, {3000, 100}, 1.6f},    // too wide and too low: the height rule wins
  };
  for (const auto& s : scalings)
    EXPECT_FLOAT_EQ(ResizableImageView::adjustScaling(s.step, kCrop, s.picture), s.expected) << s.step;

  struct Move {
    Rect in;
    Rect out;
  };
  const Move drags[] = {
      {Rect(100, 50, 320, 320), Rect(100, 50, 320, 320)},
      {Rect(300, 250, 320, 320), Rect(240, 240, 320, 320)},    // at most three quarters off to the right
      {Rect(-400, -500, 320, 320), Rect(-240, -240, 320, 320)},  // a quarter still covered on the left
  };
  for (const auto& d : drags) EXPECT_EQ(ResizableImageView::adjustDragToFrame(d.in, kCrop), d.out);
  const Move snaps[] = {
      {Rect(10, 10, 400, 400), Rect(0, 0, 400, 400)},        // covers from the origin
      {Rect(-200, -300, 400, 400), Rect(-80, -80, 400, 400)},  // its far edge on the crop's
      {Rect(50, 50, 200, 200), Rect(60, 60, 200, 200)},      // smaller: centred
  };
  for (const auto& s : snaps) EXPECT_EQ(ResizableImageView::adjustScaledImageFrame(s.in, kCrop), s.out);
  EXPECT_FLOAT_EQ(ResizableImageView::distanceFrom({1, 2}, {4, 6}), 5);
  EXPECT_EQ(ResizableImageView::scaleImageFromFrame(Rect(100, 100, 20, 10), 2, Point{110, 100}), Rect(90, 100, 40, 20));
}

// The editor's arrangement in a window: a host view, the surface over the area above the bar, the crop
// frame in it and the picture (320 x 480) in the frame.
class ResizableImageViewTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host = std::make_shared<platform::View>(Rect(0, 0, 320, 416));
    window->addSubview(host);
    surface = std::make_shared<ResizableImageView>(Rect(0, 0, 320, 362));
    host->addSubview(surface);
    clip = std::make_shared<platform::View>(Rect(0, 21, 320, 320));
    clip->setUserInteractionEnabled(false);
    surface->addSubview(clip);
    picture = std::make_shared<platform::ImageView>(Rect(0, 0, 320, 480));
    picture->setImage(platform::Image::imageWithPixels(platform::Image::Format::Rgb24, 32, 48,
                                                       platform::Bytes(32 * 48 * 4, 0x80)));
    clip->addSubview(picture);
    surface->scaleImageView = picture;
    surface->clipView = clip;
    surface->setImageDisplayAreaSize(Size{320, 362});
    platform::Animations::clearRecords();
  }
  size_t springBacks() const {
    size_t n = 0;
    for (const auto& r : platform::Animations::records()) n += r.name == ResizableImageView::kSpringBackAnimation;
    return n;
  }
  void down(int finger, Point p) { window->touchDown(finger, p); }
  void move(int finger, Point p) { window->touchMove(finger, p); }
  void up(int finger, Point p) { window->touchUp(finger, p); }

  std::shared_ptr<platform::View> host, clip;
  std::shared_ptr<ResizableImageView> surface;
  std::shared_ptr<platform::ImageView> picture;
};

TEST_F(ResizableImageViewTest, OneFingerDragsWithinBoundsIgnoresJumpsAndSpringsBackOnce) {
  down(1, {100, 100});
  EXPECT_TRUE(surface->hasSourceImage());
  EXPECT_FLOAT_EQ(surface->lastScaling(), 1);  // crop width over picture width: a tall picture
  move(1, {161, 100});                          // 61 points: ignored, the start stays
  EXPECT_EQ(picture->frame(), Rect(0, 0, 320, 480));
  move(1, {150, 130});  // 58 points from the old start
  EXPECT_EQ(picture->frame(), Rect(50, 30, 320, 480));
  for (int x = 200; x <= 450; x += 50) move(1, {static_cast<float>(x), 130});
  EXPECT_EQ(picture->frame(), Rect(240, 30, 320, 480)) << "three quarters of the crop at most";
  EXPECT_EQ(springBacks(), 0u) << "moves are set without animation";
  EXPECT_TRUE(platform::Animations::records().empty());
  up(1, {450, 130});
  EXPECT_EQ(picture->frame(), Rect(0, 0, 320, 480));
  ASSERT_EQ(springBacks(), 1u);
  EXPECT_DOUBLE_EQ(platform::Animations::records().back().duration, ResizableImageView::kSpringBackDuration);
  EXPECT_TRUE(platform::Animations::records().back().changed(picture.get(), "frame"));

  // A touch that leaves the picture where it belongs starts no animation.
  driver.settle();
  ASSERT_TRUE(driver.tap(surface.get()));
  EXPECT_EQ(springBacks(), 1u);
}

TEST_F(ResizableImageViewTest, TwoFingersPinchWithinTheStepLimitsAndTheReleaseRestoresTheWidth) {
  // Apart: the picture doubles about the superview's centre (160, 208) without animation.
  ASSERT_TRUE(driver.twoFingers(surface.get(), {{{-50, 0}, {50, 0}}, {{-75, 0}, {75, 0}}, {{-100, 0}, {100, 0}}}))
      << driver.lastError();
  driver.settle();
  EXPECT_GT(picture->frame().size.width, 400);
  EXPECT_FLOAT_EQ(picture->frame().size.height / picture->frame().size.width, 1.5f);
  EXPECT_LE(picture->frame().origin.x, 0);
  EXPECT_LE(picture->frame().origin.y, 0) << "snapped to cover the crop";
  EXPECT_FLOAT_EQ(surface->pinchBase(), 0);

  // Together far past the limit: no step takes it below half the crop, and the release grows it back to
  // the display width, centred on the crop, in one animation.
  picture->setFrame(Rect(0, 0, 320, 480));
  platform::Animations::clearRecords();
  down(7, {10, 200});
  down(8, {310, 200});
  float smallest = 1e9;
  for (float half = 140; half >= 10; half -= 10) {
    move(7, {160 - half, 200});
    move(8, {160 + half, 200});
    smallest = std::min(smallest, picture->frame().size.width);
  }
  EXPECT_GE(smallest, 160 - 0.01f);
  EXPECT_FLOAT_EQ(picture->frame().size.height / picture->frame().size.width, 1.5f);
  up(7, {150, 200});
  EXPECT_EQ(springBacks(), 1u);
  EXPECT_NEAR(picture->frame().size.width, 320, 0.01);
  EXPECT_NEAR(picture->frame().origin.x, 0, 0.01);
  EXPECT_NEAR(picture->frame().origin.y, 0, 0.01);

  // The finger left of the pinch is far from the drag start (the first finger's): its moves change nothing.
  const Rect after = picture->frame();
  move(8, {200, 210});
  move(8, {210, 220});
  EXPECT_EQ(picture->frame(), after);
  up(8, {210, 220});
  EXPECT_EQ(springBacks(), 1u);
}

TEST_F(ResizableImageViewTest, LiftingOneFingerEndsThePinchAndTheOtherOnlyDragsNearTheOldStart) {
  down(1, {150, 200});
  down(2, {250, 200});
  move(1, {140, 200});  // the pinch starts
  EXPECT_FLOAT_EQ(surface->pinchBase(), 110);
  move(2, {260, 200});
  EXPECT_FLOAT_EQ(surface->pinchBase(), 120);
  up(2, {260, 200});
  EXPECT_FLOAT_EQ(surface->pinchBase(), 0);
  const Rect released = picture->frame();
  move(1, {170, 210});  // 22 points from the first finger's own start: a drag
  EXPECT_FLOAT_EQ(picture->frame().origin.x, released.origin.x + 20);
  up(1, {170, 210});
}

TEST_F(ResizableImageViewTest, WithoutASuperviewATouchOnlyLogs) {
  surface->removeFromSuperview();
  auto touch = std::make_shared<platform::Touch>();
  platform::Event event;
  event.allTouches = {touch};
  surface->touchesBegan({touch}, event);
  surface->initialize();
  EXPECT_TRUE(logged("Resizable image view's superview is not found!"));
  EXPECT_TRUE(logged("ScalableImageView initialized failed, as superview is not found!"));
  EXPECT_FALSE(surface->hasSourceImage());
}

}  // namespace
