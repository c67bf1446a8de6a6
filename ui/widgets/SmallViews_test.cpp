/*
 * Checks the small widgets, some by the operations their drawRect records and some on a window
 * with simulated taps, typing and pixel reads. The recording tests call drawRect themselves, so
 * their views need no window, while the interactive ones add the view to the fixture's window
 * first. Two tests change shared state, the installed text metrics and the main screen's size, and
 * set it again before they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextMetrics.h"
#include "testing/screen/ScreenTest.h"
#include "ui/widgets/ButtonBackground.h"
#include "ui/widgets/CircleAnimationView.h"
#include "ui/widgets/KivoPageControl.h"
#include "ui/widgets/KvTextView.h"
#include "ui/widgets/SegmentColorLabel.h"
#include "ui/widgets/SplashView.h"
#include "ui/widgets/StringSize.h"

namespace {

constexpr float kPi = 3.14159265f;

// Records the arcs of the paths drawn, beside the operations the recording context keeps.
class ArcRecorder : public platform::RecordingGraphicsContext {
 public:
  struct Arc {
    float start, end;
    bool clockwise;
  };
  // Keeps only the angles, in radians, and the direction; centre and radius are dropped, and the
  // arc is not passed on to the base class.
  void addArc(platform::Point, float, float start, float end, bool clockwise) override {
    arcs.push_back(Arc{start, end, clockwise});
  }
  size_t images() const {
    size_t n = 0;
    for (auto& op : operations()) n += op.kind == Kind::Image;
    return n;
  }
  std::vector<Arc> arcs;
};

using SmallViewsTest = kivotest::ScreenTest;

TEST_F(SmallViewsTest, CircleSliceStartsAtTwelveAndRunsClockwise) {
  CircleAnimationView circle(platform::Rect(0, 0, 80, 60));
  circle.setBackgroundImageName("circle_progress_bg.png");
  circle.setForegroundImageName("circle_progress_fg.png");
  // The circle is the largest square that fits, centred: 60 wide in a width of 80 leaves 10 on
  // each side.
  EXPECT_EQ(circle.circleRect(), platform::Rect(10, 0, 60, 60));
  struct Case {
    int percent;
    float end;
    size_t arcs;
    size_t images;  // background, then the foreground unless nothing of it shows
  };
  // The end angle is -pi/2 plus the percentage of a full turn: 25 gives -pi/2 + pi/2 = 0. At 100
  // the foreground is drawn whole, so there is a second image but no arc, and 130 is held to 100.
  const Case cases[] = {
      {0, -kPi / 2, 0, 1}, {25, 0, 1, 2}, {100, 3 * kPi / 2, 0, 2}, {130, 3 * kPi / 2, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    circle.setMPercent(c.percent);
    EXPECT_FLOAT_EQ(CircleAnimationView::sliceStartAngle(), -kPi / 2);
    EXPECT_NEAR(circle.sliceEndAngle(), c.end, 1e-5);
    ArcRecorder context;
    circle.drawRect(context, circle.bounds());
    EXPECT_EQ(context.images(), c.images);
    ASSERT_EQ(context.arcs.size(), c.arcs);
    // At 0 and at 100 or more no arc is recorded, so there is no first element to look at.
    if (c.arcs) {
      EXPECT_NEAR(context.arcs[0].start, -kPi / 2, 1e-5);
      EXPECT_NEAR(context.arcs[0].end, c.end, 1e-5);
      EXPECT_TRUE(context.arcs[0].clockwise);
    }
  }
}

TEST_F(SmallViewsTest, CircleAtAQuarterShowsTheForegroundInTheTopRightOnly) {
  auto circle = std::make_shared<CircleAnimationView>(platform::Rect(20, 60, 60, 60));
  circle->setBackgroundImageName("circle_progress_bg.png");
  circle->setForegroundImageName("circle_progress_fg.png");
  circle->setMPercent(25);
  window->addSubview(circle);
  auto image = circle->snapshotImage();
  ASSERT_NE(image, nullptr);
  // Pixels are addressed in device units, so the point coordinates below are multiplied by the
  // image's scale.
  const int s = static_cast<int>(image->scale());
  auto blue = [&](int x, int y) {
    uint32_t p = image->pixelAt(x * s, y * s);
    // Compares the lowest byte with the one at bits 16 to 23. A grey has the two about equal, so
    // the margin of 60 rejects it.
    return (p & 0xff) > ((p >> 16) & 0xff) + 60;  // the foreground is blue, the background grey
  };
  // In a 60-point square, 15 and 45 are the middles of the halves, so each probe sits well inside
  // one quadrant and away from the slice's edges.
  EXPECT_TRUE(blue(45, 15));   // top right
  EXPECT_FALSE(blue(15, 15));  // top left
  EXPECT_FALSE(blue(45, 45));  // bottom right
  EXPECT_FALSE(blue(15, 45));  // bottom left
  screenshot("circle-25");
}

TEST_F(SmallViewsTest, PageControlDotsShowTheCurrentAndOtherImages) {
  auto current = platform::imageNamed("page_dot_current.png");
  auto other = platform::imageNamed("page_dot_other.png");
  ASSERT_TRUE(current && other);
  auto pages = std::make_shared<KivoPageControl>(platform::Rect(60, 300, 200, 36));
  // The picture set for the normal state is the one the current page's dot shows; the highlighted
  // one goes to the other dots.
  pages->setImagePageStateNormal(current);
  pages->setImagePageStateHighlighted(other);
  pages->setNumberOfPages(3);
  pages->setCurrentPage(1);
  window->addSubview(pages);
  auto dots = [&] {
    std::vector<std::string> out;
    // Compares the image pointers themselves, so a dot with no image would also read as "other".
    for (int i = 0; i < pages->numberOfPages(); ++i)
      out.push_back(pages->dotAt(i)->image() == current ? "current" : "other");
    return out;
  };
  EXPECT_EQ(dots(), (std::vector<std::string>{"other", "current", "other"}));
  // A tap right of the current dot goes a page on.
  ASSERT_TRUE(driver.tapAt(platform::Point{240, 318}));
  EXPECT_EQ(pages->currentPage(), 2);
  EXPECT_EQ(dots(), (std::vector<std::string>{"other", "other", "current"}));
  // Page 2 is current when the count drops to 2, leaving only pages 0 and 1. The last remaining
  // dot has to become the current one.
  pages->setNumberOfPages(2);
  EXPECT_EQ(pages->dotAt(2), nullptr);
  EXPECT_EQ(dots(), (std::vector<std::string>{"other", "current"}));
}

TEST_F(SmallViewsTest, SegmentColorLabelSplitsItsColoursAtStartPos) {
  SegmentColorLabel label(platform::Rect(0, 0, 300, 40));
  EXPECT_EQ(label.startPos(), 0);
  EXPECT_EQ(label.startColor(), SegmentColorLabel::darkTextColor());
  EXPECT_EQ(label.endColor(), SegmentColorLabel::darkTextColor());
  label.setText("频道 channel");
  label.setStartColor(platform::Color::redColor());
  label.setEndColor(platform::Color::blueColor());
  struct Case {
    int startPos;
    std::vector<std::string> texts;
  };
  // Position 0 leaves the first part empty and 40 lies past the 10 characters, so each of these
  // draws a single run. Only position 2 draws two.
  const Case cases[] = {{0, {"频道 channel"}}, {2, {"频道", " channel"}}, {40, {"频道 channel"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startPos);
    label.setStartPos(c.startPos);
    platform::RecordingGraphicsContext context;
    label.drawRect(context, label.bounds());
    ASSERT_EQ(context.texts(), c.texts);
    auto& ops = context.operations();
    // With an empty first part the only operation is the second run, in the end colour.
    const platform::Color first = c.startPos > 0 ? platform::Color::redColor() : platform::Color::blueColor();
    EXPECT_EQ(ops[0].color, first);
    if (ops.size() == 2) {
      EXPECT_EQ(ops[1].color, platform::Color::blueColor());
      // The second run must begin exactly where the first ends, without a gap or overlap.
      EXPECT_EQ(ops[1].rect.x(), ops[0].rect.maxX());
    }
    for (auto& op : ops) EXPECT_FLOAT_EQ(op.rect.midY(), 20);  // vertically centred
  }
}

// Metrics that answer a width of their choosing.
class OddMetrics : public platform::FixedTextMetrics {
 public:
  explicit OddMetrics(float width) : width_(width) {}
  // The height is an ordinary 20, so a test can see that only the width is replaced.
  platform::Size sizeOfText(const std::string&, const platform::Font&) override { return {width_, 20}; }

 private:
  float width_;
};

TEST_F(SmallViewsTest, SafeSizeOfNothingIsZeroAndOddWidthsBecomeZero) {
  const auto font = platform::Font::systemFontOfSize(14);
  // No string at all measures 0 by 0, without asking the metrics.
  EXPECT_EQ(safeSizeWithFont(std::nullopt, font), (platform::Size{0, 0}));
  platform::Size plain = safeSizeWithFont("hello", font);
  EXPECT_EQ(plain, platform::TextMetrics::current().sizeOfText("hello", font));
  EXPECT_GT(plain.width, 0);
  // None of these three counts as a normal number: not-a-number, infinity, and the smallest
  // subnormal, which is finite but still rejected.
  for (float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::denorm_min()}) {
    platform::TextMetrics::install(std::make_shared<OddMetrics>(odd));
    EXPECT_EQ(safeSizeWithFont("x", font), (platform::Size{0, 20})) << odd;
  }
  // The metrics are reached through a shared current object, so the odd ones must not stay
  // installed after this test.
  platform::TextMetrics::install(nullptr);
}

TEST_F(SmallViewsTest, ResolutionSuffixOnlyOnTheTallScreen) {
  // The suffix depends on the screen measuring exactly 320 by 568 points, which this switch brings
  // about.
  platform::Screen::mainScreen().setTallScreen(true);
  EXPECT_EQ(stringByAppendingResolution("splash"), "splash_320_568");
  platform::Screen::mainScreen().setTallScreen(false);
  EXPECT_EQ(stringByAppendingResolution("splash"), "splash");
}

TEST_F(SmallViewsTest, StrengthenedBackgroundsStretchBetweenCaps18And15) {
  auto normal = platform::imageNamed("topbar_button_bg.png");
  auto pressed = platform::imageNamed("topbar_button_bg_pressed.png");
  // The button needs its pictures before the call, because strengthening works on the backgrounds
  // already set.
  platform::Button both;
  both.setBackgroundImage(normal, platform::ControlStateNormal);
  both.setBackgroundImage(pressed, platform::ControlStateHighlighted);
  strengthBackgroundImage(both);
  for (uint32_t state : {platform::ControlStateNormal, platform::ControlStateHighlighted}) {
    auto image = both.backgroundImageForState(state);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->leftCapWidth(), 18);
    EXPECT_EQ(image->topCapHeight(), 15);
    // The caps change how the picture stretches, not its pixels. The pressed picture is compared
    // with the normal one too, so this relies on both having the same width.
    EXPECT_EQ(image->pixelWidth(), normal->pixelWidth());
  }
  // Only a normal picture: the highlighted state keeps falling back to it.
  platform::Button single;
  single.setBackgroundImage(normal, platform::ControlStateNormal);
  strengthBackgroundImage(single);
  // Equality here means the very same image, so strengthening must not give the highlighted state
  // a picture of its own.
  EXPECT_EQ(single.backgroundImageForState(platform::ControlStateHighlighted),
            single.backgroundImageForState(platform::ControlStateNormal));
  EXPECT_EQ(single.backgroundImageForState(platform::ControlStateNormal)->leftCapWidth(), 18);
}

TEST_F(SmallViewsTest, TextViewShowsItsPlaceholderUntilThereIsText) {
  auto feedback = std::make_shared<KvTextView>(platform::Rect(10, 60, 300, 120));
  feedback->setPlaceholder("Tell us what went wrong");
  window->addSubview(feedback);
  EXPECT_EQ(driver.screenText(feedback.get()), (std::vector<std::string>{"Tell us what went wrong"}));
  // The typed text must replace the placeholder rather than appear beside it, and clearing it
  // below must bring the placeholder back.
  ASSERT_TRUE(driver.type(feedback.get(), "Crash")) << driver.lastError();
  EXPECT_EQ(driver.screenText(feedback.get()), (std::vector<std::string>{"Crash"}));
  driver.clear(feedback.get());
  EXPECT_EQ(driver.screenText(feedback.get()), (std::vector<std::string>{"Tell us what went wrong"}));
}

TEST_F(SmallViewsTest, SplashPanelForTheSocialLoginPage) {
  SplashView splash(platform::Rect(0, 0, 320, 460), "Loading");
  EXPECT_TRUE(splash.indicator()->isAnimating());
  splash.setWeiboShareFrame();
  // The view's middle is (160, 230), so a panel of 100 by 80 starts at 160 - 50 = 110 and 230 - 40
  // = 190.
  EXPECT_EQ(splash.panel()->frame(), platform::Rect(110, 190, 100, 80));
  EXPECT_EQ(splash.textLabel()->font(), platform::Font::systemFontOfSize(16));
  // The smaller panel must still hold both parts, which works as long as the text line is no
  // taller than the 43 points left by the 37-point indicator.
  EXPECT_TRUE(splash.panel()->bounds().contains(splash.indicator()->frame()));
  EXPECT_TRUE(splash.panel()->bounds().contains(splash.textLabel()->frame()));
}

TEST_F(SmallViewsTest, FullWindowSplashCoversTheRootScreenUntilHidden) {
  auto root = std::make_shared<platform::ViewController>();
  show(root);
  int taps = 0;
  auto button = std::make_shared<platform::Button>(platform::Rect(10, 100, 100, 40));
  button->setTitle("Go", platform::ControlStateNormal);
  button->addTarget(this, platform::Selector("go", [&] { ++taps; }), platform::ControlEventTouchUpInside);
  root->view()->addSubview(button);
  SplashView2 splash("Signing in");
  splash.show();
  EXPECT_EQ(splash.overlay()->frame(), window->bounds());
  EXPECT_NE(driver.findByText("Signing in"), nullptr);
  driver.tapAt(platform::Point{60, 140});
  // The overlay lies above the button and takes the touch, so the count must not move.
  EXPECT_EQ(taps, 0);
  screenshot("splash");
  splash.hide();
  EXPECT_EQ(driver.findByText("Signing in"), nullptr);
  // The same button responds once the overlay is gone, which shows that the overlay alone had been
  // holding the touches back.
  ASSERT_TRUE(driver.tap("Go"));
  EXPECT_EQ(taps, 1);
}

}  // namespace
