/*
 * Checks which way the phone is taken to be held, and that points and pixels map correctly between
 * the screen and the upright picture. The cases set the status bar's orientation or add a turned
 * view to the fixture's window, then ask shownInterfaceOrientation(). The last test checks the
 * mapping with numbers first and then by drawing a turned screen.
 */
#include "platform/ui/ScreenOrientation.h"

#include <gtest/gtest.h>

#include "platform/device/Application.h"
#include "platform/ui/ScreenRenderer.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

constexpr double kPi = 3.14159265358979323846;

class ScreenOrientationTest : public kivotest::ScreenTest {
 protected:
  // A screen laid out in landscape over the whole screen, turned by `angle`, as the broadcast shell turns
  // its broadcast screen.
  std::shared_ptr<View> turnedScreen(double angle, Size size = {480, 320}) {
    // A view turns about its centre, placed here in the middle of the 320 × 480 screen. After a
    // quarter turn 480 × 320 therefore covers the screen exactly, while 300 × 40 covers only x 140
    // to 180 and y 90 to 390.
    auto v = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    v->setTransform(AffineTransform::rotation(angle));
    v->setCenter(Point{160, 240});
    window->addSubview(v);
    return v;
  }
};

TEST_F(ScreenOrientationTest, TheStatusBarOrAQuarterTurnOverTheWholeScreenTurnsWhatIsShown) {
  struct Case {
    const char* name;
    int statusBar;
    double angle;  // of a 480 × 320 screen over the whole screen; NAN for none
    InterfaceOrientation shown;
  };
  // 3π/2 and −π/2 give the same transform and so the same landscape. In the last row the view
  // alone would mean landscape right, but a landscape status bar is answered before any view is
  // looked at.
  const Case cases[] = {
      {"nothing turned", 1, NAN, InterfaceOrientation::Portrait},
      {"status bar landscape right", 3, NAN, InterfaceOrientation::LandscapeRight},
      {"status bar landscape left", 4, NAN, InterfaceOrientation::LandscapeLeft},
      {"status bar upside down", 2, NAN, InterfaceOrientation::Portrait},
      {"turned by +pi/2", 1, kPi / 2, InterfaceOrientation::LandscapeRight},
      {"turned by 3pi/2", 1, 3 * kPi / 2, InterfaceOrientation::LandscapeLeft},
      {"turned by -pi/2", 1, -kPi / 2, InterfaceOrientation::LandscapeLeft},
      {"half a turn is not a landscape", 1, kPi, InterfaceOrientation::Portrait},
      {"the status bar wins", 4, kPi / 2, InterfaceOrientation::LandscapeLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in each row, so that no row inherits the orientation of the one before.
    Application::sharedApplication().setStatusBarOrientation(c.statusBar);
    std::shared_ptr<View> turned;
    if (!std::isnan(c.angle)) turned = turnedScreen(c.angle);
    EXPECT_EQ(shownInterfaceOrientation(), c.shown);
    // A view left in the window would turn the following rows as well.
    if (turned) turned->removeFromSuperview();
  }
}

TEST_F(ScreenOrientationTest, SmallHiddenOrCoveredTurnedViewsLeaveThePhoneUpright) {
  // A turned banner over part of the screen.
  auto banner = turnedScreen(kPi / 2, Size{300, 40});
  EXPECT_EQ(shownInterfaceOrientation(), InterfaceOrientation::Portrait);
  banner->removeFromSuperview();

  auto turned = turnedScreen(kPi / 2);
  turned->setHidden(true);
  EXPECT_EQ(shownInterfaceOrientation(), InterfaceOrientation::Portrait);
  turned->setHidden(false);
  // The same view counts once it is shown, so the portrait answer before came from hiding it and
  // not from its shape.
  EXPECT_EQ(shownInterfaceOrientation(), InterfaceOrientation::LandscapeRight);

  // A window that passes touches through (the keyboard's) is looked through; a normal one above decides.
  auto keyboard = std::make_shared<Window>();
  keyboard->passesTouchesThrough = true;
  // Just below the status bar's level, so the level alone would not rule this window out; only
  // passesTouchesThrough does.
  keyboard->setWindowLevel(kWindowLevelStatusBar - 1);
  keyboard->makeKeyAndVisible();
  EXPECT_EQ(shownInterfaceOrientation(), InterfaceOrientation::LandscapeRight);
  auto above = std::make_shared<Window>();
  above->setWindowLevel(kWindowLevelNormal + 1);
  above->makeKeyAndVisible();
  // The frontmost ordinary window decides alone. It holds no turned view, so the answer is
  // portrait although the turned screen is still in the window beneath.
  EXPECT_EQ(shownInterfaceOrientation(), InterfaceOrientation::Portrait);
}

TEST_F(ScreenOrientationTest, ThePictureIsTheScreenTurnedUprightAndItsPointsMapBack) {
  EXPECT_EQ(shownScreenSize(InterfaceOrientation::Portrait), (Size{320, 480}));
  EXPECT_EQ(shownScreenSize(InterfaceOrientation::LandscapeRight), (Size{480, 320}));
  EXPECT_EQ(shownScreenSize(InterfaceOrientation::LandscapeLeft), (Size{480, 320}));
  struct Case {
    InterfaceOrientation o;
    Point shown, screen;
  };
  // For landscape right (x, y) goes to (y, 320 − x), so the shown point (440, 25) comes from y =
  // 440 and x = 320 − 25 = 295. Uneven numbers like these reveal swapped axes or a wrong sign,
  // which corners alone could hide.
  const Case cases[] = {
      // Landscape right: the screen's right side is up.
      {InterfaceOrientation::LandscapeRight, {0, 0}, {320, 0}},
      {InterfaceOrientation::LandscapeRight, {480, 0}, {320, 480}},
      {InterfaceOrientation::LandscapeRight, {440, 25}, {295, 440}},
      // Landscape left: the screen's left side is up.
      {InterfaceOrientation::LandscapeLeft, {0, 0}, {0, 480}},
      {InterfaceOrientation::LandscapeLeft, {480, 320}, {320, 0}},
      {InterfaceOrientation::Portrait, {10, 20}, {10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.shown));
    const Point p = screenPointFromShown(c.shown, c.o);
    EXPECT_NEAR(p.x, c.screen.x, 1e-3);
    EXPECT_NEAR(p.y, c.screen.y, 1e-3);
    const Point back = screenToShownTransform(c.o).apply(p);
    EXPECT_NEAR(back.x, c.shown.x, 1e-3);
    EXPECT_NEAR(back.y, c.shown.y, 1e-3);
  }

  // Drawn: a turned screen's corners land on the picture's corners, upright.
  Application::sharedApplication().setStatusBarHidden(true);
  auto turned = turnedScreen(kPi / 2);
  turned->setBackgroundColor(Color::whiteColor());
  // Blue marks the turned view's own origin and red its opposite corner; a picture turned the
  // wrong way would swap them.
  auto origin = std::make_shared<View>(Rect(0, 0, 10, 10));
  origin->setBackgroundColor(Color::rgba(0, 0, 1));
  turned->addSubview(origin);
  auto far = std::make_shared<View>(Rect(470, 310, 10, 10));
  far->setBackgroundColor(Color::rgba(1, 0, 0));
  turned->addSubview(far);
  auto image = renderShownScreen(shownInterfaceOrientation());
  ASSERT_TRUE(image);
  // The picture is 480 × 320 points at two pixels a point. Pixel (4, 4) is then point (2, 2),
  // inside the blue square, and (955, 635) is (477.5, 317.5), inside the red one. The mask leaves
  // only the colour to compare.
  EXPECT_EQ(image->pixelWidth(), 960);
  EXPECT_EQ(image->pixelHeight(), 640);
  EXPECT_EQ(image->pixelAt(4, 4) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image->pixelAt(955, 635) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image->pixelAt(480, 320) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
}  // namespace platform
