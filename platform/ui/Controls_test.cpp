/*
 * Exercises the buttons, labels, switches, spinners, overlays and pickers of the UI library,
 * partly through a simulated finger and clock and partly by calling the controls directly. Tests
 * that need a screen put views in the fixture's window, act through the driver, and then read
 * events, frames or drawn pixels. Drawing tests render a view to an image or record its drawing
 * operations instead. Redraw checks share the ScreenDamage record, which has to be emptied with
 * take() just before the step under test so that earlier marks aren't counted. Timer checks
 * likewise depend on the shared main run loop, so a timer left running by a view shows up there.
 */
#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/foundation/TimeZone.h"
#include "platform/ui/CairoGraphicsContext.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/PangoTextMetrics.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

// Adds a shortcut for putting a titled button on screen; the window, the driver and the clock
// helpers come from the base class.
class ControlsTest : public kivotest::ScreenTest {
 protected:
  // The title doubles as the name by which driver.tap(title) finds the button, so give each button
  // in a test its own title.
  std::shared_ptr<Button> addButton(const std::string& title, const Rect& frame) {
    auto b = std::make_shared<Button>(frame);
    b->setTitle(title, ControlStateNormal);
    window->addSubview(b);
    return b;
  }
};

TEST_F(ControlsTest, TapFiresTouchDownAndTouchUpInside) {
  auto button = addButton("Send", Rect(10, 100, 100, 44));
  std::vector<std::string> events;
  button->addTarget(this, Selector("down", [&] { events.push_back("down"); }), ControlEventTouchDown);
  button->addTarget(this, Selector("up", [&] { events.push_back("up inside"); }), ControlEventTouchUpInside);
  // The tap is looked up by the visible title, and the driver's last error is printed if it can't
  // be carried out.
  ASSERT_TRUE(driver.tap("Send")) << driver.lastError();
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up inside"}));
  // The highlight set by the finger going down has to be gone once the tap is over.
  EXPECT_FALSE(button->isHighlighted());
}

// Each obstacle is removed before the next is added, so the reason in lastError() belongs to one
// cause alone. The counter must stay at 0 through all three refusals, and the closing successful
// tap shows that the refusals came from the obstacles and not from a badly placed button.
TEST_F(ControlsTest, HiddenCoveredOrDisabledButtonsCannotBeTapped) {
  auto button = addButton("Go", Rect(10, 100, 100, 44));
  int taps = 0;
  button->addTarget(this, Selector("go", [&] { ++taps; }), ControlEventTouchUpInside);
  button->setHidden(true);
  EXPECT_FALSE(driver.tap(button.get()));
  EXPECT_NE(driver.lastError().find("hidden"), std::string::npos);
  button->setHidden(false);
  // The cover spans y 80 to 180 and the whole window width, so it hides all of the button, which
  // spans y 100 to 144. It is a plain View, and that class name is what the error text reports.
  auto cover = std::make_shared<View>(Rect(0, 80, 320, 100));
  cover->setBackgroundColor(Color::whiteColor());
  window->addSubview(cover);
  EXPECT_FALSE(driver.tap(button.get()));
  EXPECT_NE(driver.lastError().find("covered by View"), std::string::npos) << driver.lastError();
  cover->removeFromSuperview();
  button->setEnabled(false);
  EXPECT_FALSE(driver.tap(button.get()));
  EXPECT_NE(driver.lastError().find("disabled"), std::string::npos);
  EXPECT_EQ(taps, 0);
  button->setEnabled(true);
  EXPECT_TRUE(driver.tap(button.get()));
  EXPECT_EQ(taps, 1);
}

// Three separate touches, each with its own id, end in three ways: lifted far off, lifted nearby,
// and cancelled. The expected list has one entry per touch, so a touch that sent two of the
// watched events would fail as well.
TEST_F(ControlsTest, ReleasingFarAwayIsTouchUpOutsideAndCancelIsTouchCancel) {
  auto button = addButton("X", Rect(10, 10, 60, 40));
  std::vector<std::string> events;
  // Records the tracking state at the moment the action runs: "done" means the button had already
  // stopped tracking before it told its targets. One registration serves two events because the
  // event values are combined as bit flags.
  button->addTarget(this, Selector("all", [&] { events.push_back(button->isTracking() ? "tracking" : "done"); }),
                    ControlEventTouchUpOutside | ControlEventTouchCancel);
  button->addTarget(this, Selector("inside", [&] { events.push_back("inside"); }), ControlEventTouchUpInside);
  window->touchDown(1, Point{40, 30});
  // The button's bottom edge is at y 50, so y 300 is 250 points below it, well beyond the slack.
  window->touchMove(1, Point{40, 300});
  window->touchUp(1, Point{40, 300});
  window->touchDown(2, Point{40, 30});
  // This point is 30 points right of the button's right edge (x 70) and 10 below its bottom edge
  // (y 50), and still counts as inside.
  window->touchMove(2, Point{100, 60});  // within the slack around the button: still inside
  window->touchUp(2, Point{100, 60});
  window->touchDown(3, Point{40, 30});
  window->touchCancel(3);
  EXPECT_EQ(events, (std::vector<std::string>{"done", "inside", "done"}));
}

// Removal with a name takes away one action of one target; removal without a name takes away all
// that target's actions. The name "one" is registered for both targets to show that names are
// matched per target.
TEST_F(ControlsTest, TargetsAreRemovedByTargetAndByName) {
  auto button = addButton("T", Rect(10, 10, 60, 40));
  int a = 0, b = 0;
  // Only the addresses of these two integers matter: they serve as target identities, and their
  // values are never read.
  int targetA = 0, targetB = 0;
  button->addTarget(&targetA, Selector("one", [&] { ++a; }), ControlEventTouchUpInside);
  button->addTarget(&targetA, Selector("two", [&] { ++a; }), ControlEventTouchUpInside);
  button->addTarget(&targetB, Selector("one", [&] { ++b; }), ControlEventTouchUpInside);
  EXPECT_EQ(button->actionsForTarget(&targetA, ControlEventTouchUpInside), (std::vector<std::string>{"one", "two"}));
  button->removeTarget(&targetA, "two");
  button->sendActionsForControlEvents(ControlEventTouchUpInside);
  // Only "one" of targetA is left, so a single send raises a by 1, not 2. The second send finds
  // nothing for targetA and raises b alone.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  button->removeTarget(&targetA);
  button->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

// A state without a title of its own falls back to another. Selected and highlighted together show
// "on" rather than "pressed" while no title exists for the pair, and disabled shows "normal". Both
// currentTitle() and the label's text are compared, so the two can't drift apart.
TEST_F(ControlsTest, ButtonStatesFallBackToNormal) {
  Button b;
  b.setTitle("normal", ControlStateNormal);
  b.setTitle("pressed", ControlStateHighlighted);
  b.setTitle("on", ControlStateSelected);
  struct Case {
    bool selected, highlighted, enabled;
    const char* title;
  } cases[] = {
      {false, false, true, "normal"},  {false, true, true, "pressed"}, {true, false, true, "on"},
      {true, true, true, "on"},        {false, false, false, "normal"},
  };
  for (auto& c : cases) {
    b.setSelected(c.selected);
    b.setHighlighted(c.highlighted);
    b.setEnabled(c.enabled);
    EXPECT_EQ(b.currentTitle(), c.title);
    EXPECT_EQ(b.titleLabel()->text(), c.title);
  }
  b.setTitle("both", ControlStateSelected | ControlStateHighlighted);
  // The last table row left the button disabled, so all three states are set again before the
  // combined one is checked.
  b.setEnabled(true);
  b.setSelected(true);
  b.setHighlighted(true);
  EXPECT_EQ(b.currentTitle(), "both");
}

// Each axis is treated by itself: a picture side longer than the button's 60 is cut down to 60,
// and a shorter one is centred. For 90 x 40 the width becomes 60 at x 0, while the height stays 40
// at y (60 - 40) / 2 = 10. The frame therefore doesn't keep the picture's proportions.
TEST_F(ControlsTest, AnImageLargerThanItsButtonIsLaidIntoTheButtonAndASmallerOneCentred) {
  struct Case {
    const char* what;
    int width, height;  // pixels at scale 1
    Rect image;
  } cases[] = {
      {"larger both ways", 120, 90, Rect(0, 0, 60, 60)},
      {"wider only", 90, 40, Rect(0, 10, 60, 40)},
      {"smaller", 20, 20, Rect(20, 20, 20, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto button = std::make_shared<Button>(Rect(0, 0, 60, 60));
    // The buffer holds 4 bytes per pixel with no row padding, and the final 1 is the scale, so
    // pixels equal points here.
    button->setImage(Image::imageWithPixels(Image::Format::Argb32, c.width, c.height,
                                            Bytes(size_t(c.width) * c.height * 4), 1),
                     ControlStateNormal);
    // The image view's frame is read only after layout has been run by hand, as this button is in
    // no window.
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame(), c.image);
  }
}

TEST_F(ControlsTest, AButtonsTitleGetsTheRoomItsButtonLeavesNotOnlyItsMeasuredWidth) {
  // The fixed metrics measure "Copy" narrower than pango sets it in bold; the title label must still have
  // room for the width it is drawn at, or it is drawn as "C..." inside a button that holds it easily.
  const Font bold = Font::boldSystemFontOfSize(18);
  const float drawn = PangoTextMetrics().sizeOfText("Copy", bold).width;
  // Guards the premise: if the fixed metrics were as wide as pango's, the width check further down
  // would prove nothing.
  ASSERT_GT(drawn, TextMetrics::current().sizeOfText("Copy", bold).width);
  auto icon = Image::imageWithPixels(Image::Format::Argb32, 20, 20, Bytes(20 * 20 * 4), 1);
  struct Case {
    const char* what;
    const char* title;
    EdgeInsets contentInsets;
    bool image;
    TextAlignment alignment;
    Rect label;  // "Copy" measures 36 x 22
  } cases[] = {
      {"title alone", "Copy", {}, false, TextAlignment::Center, Rect(0, 4, 80, 22)},
      {"content insets", "Copy", {0, 10, 0, 6}, false, TextAlignment::Center, Rect(10, 4, 64, 22)},
      {"image left of the title", "Copy", {}, true, TextAlignment::Center, Rect(20, 4, 60, 22)},
      {"left aligned", "Copy", {}, false, TextAlignment::Left, Rect(22, 4, 58, 22)},
      {"right aligned", "Copy", {}, false, TextAlignment::Right, Rect(0, 4, 58, 22)},
      {"wider than the button", "Copy all of it", {}, false, TextAlignment::Center, Rect(0, 4, 80, 22)},
  };
  // The label grows from the measured text to the button's edge without moving the text. Alone,
  // "Copy" would sit at (80 - 36) / 2 = 22, so left aligned it runs from 22 to 80 (58 wide) and
  // right aligned from 0 to 22 + 36 = 58. With the 20 wide icon the pair is 56 wide and starts at
  // 12, putting the title at 32 to 68 with its middle at 50; the centred label reaches 30 either
  // way, from 20 to 80. The height centres as (30 - 22) / 2 = 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Button b(Rect(0, 0, 80, 30));
    b.titleLabel()->setFont(bold);
    b.titleLabel()->setTextAlignment(c.alignment);
    b.contentEdgeInsets = c.contentInsets;
    if (c.image) b.setImage(icon, ControlStateNormal);
    b.setTitle(c.title, ControlStateNormal);
    EXPECT_EQ(b.titleLabel()->frame(), c.label);
    // The long title is left out because it is wider than the button and can't be given its full
    // width. The conversion to std::string makes this compare characters instead of pointers.
    if (std::string(c.title) == "Copy") {
      EXPECT_GE(b.titleLabel()->frame().width(), drawn);
    }
  }
}

// Fills an image with one colour given as 0xAARRGGBB. Each pixel is copied as a whole 32-bit
// value, so the bytes lie in the machine's own order.
std::shared_ptr<Image> solidImage(int w, int h, uint32_t argb) {
  Bytes px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) std::memcpy(&px[i], &argb, 4);
  return Image::imageWithPixels(Image::Format::Argb32, w, h, std::move(px), 1);
}

// Compares red, green and blue separately and lets each differ by up to 2, which absorbs rounding
// in blending. Bits above the lowest 24 are ignored, so alpha plays no part.
bool near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

// Only pictures are lightened: 40% red over white leaves green and blue at 0.6 x 255 = 153, or
// 0x99, giving FF9999. A picture supplied for the disabled state is drawn at full strength even
// with adjusting on, and the title takes its disabled colour in every disabled case.
TEST_F(ControlsTest, ADisabledButtonDrawsItsPicturesLighterUnlessToldNotToOrGivenDisabledOnes) {
  // On white: a button with a red picture, one with a blue background picture, one with a black title that
  // has a green title for the disabled state. Lighter is 40% of the picture over what is behind it.
  auto red = solidImage(20, 20, 0xFFFF0000), blue = solidImage(40, 40, 0xFF0000FF);
  struct Case {
    const char* what;
    bool enabled, adjusts, disabledPictures;
    uint32_t picture, background, title;
  } cases[] = {
      {"enabled", true, true, false, 0xFF0000, 0x0000FF, 0x000000},
      {"disabled", false, true, false, 0xFF9999, 0x9999FF, 0x00FF00},
      {"disabled, not adjusting", false, false, false, 0xFF0000, 0x0000FF, 0x00FF00},
      {"disabled with disabled pictures", false, true, true, 0xFFFF00, 0x00FFFF, 0x00FF00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    View canvas(Rect(0, 0, 200, 40));
    canvas.setBackgroundColor(Color::whiteColor());
    auto picture = std::make_shared<Button>(Rect(0, 0, 40, 40));
    picture->setImage(red, ControlStateNormal);
    auto background = std::make_shared<Button>(Rect(50, 0, 40, 40));
    background->setBackgroundImage(blue, ControlStateNormal);
    auto title = std::make_shared<Button>(Rect(100, 0, 100, 40));
    title->setTitle("W", ControlStateNormal);
    title->titleLabel()->setFont(Font::boldSystemFontOfSize(36));
    title->setTitleColor(Color::black(), ControlStateNormal);
    title->setTitleColor(Color::rgba(0, 1, 0), ControlStateDisabled);
    if (c.disabledPictures) {
      picture->setImage(solidImage(20, 20, 0xFFFFFF00), ControlStateDisabled);
      background->setBackgroundImage(solidImage(40, 40, 0xFF00FFFF), ControlStateDisabled);
    }
    // The same switches go to all three buttons, including the titled one, to show that adjusting
    // images leaves the title alone.
    for (const auto& b : {picture, background, title}) {
      b->adjustsImageWhenDisabled = c.adjusts;
      b->setEnabled(c.enabled);
      canvas.addSubview(b);
    }
    auto image = renderViewToImage(canvas, 1);
    ASSERT_NE(image, nullptr);
    // The 20 x 20 picture is centred in its 40 x 40 button and covers 10 to 30, so (20, 20) lies
    // in it and (3, 3) shows the canvas. The second button starts at x 50, which makes (70, 20)
    // its middle.
    EXPECT_PRED2(near, image->pixelAt(20, 20) & 0xFFFFFF, c.picture);
    EXPECT_PRED2(near, image->pixelAt(3, 3) & 0xFFFFFF, 0xFFFFFFu) << "around the picture";
    EXPECT_PRED2(near, image->pixelAt(70, 20) & 0xFFFFFF, c.background);
    // The title's ink is in its colour: the darkest pixel of the glyph is that colour, never dimmed.
    bool inked = false;
    for (int y = 0; y < 40 && !inked; ++y)
      for (int x = 100; x < 200 && !inked; ++x) inked = near(image->pixelAt(x, y) & 0xFFFFFF, c.title);
    // One matching pixel is enough, since the edges of a glyph are blended with the white behind
    // and match neither colour.
    EXPECT_TRUE(inked);
  }
}

// Darkening scales the colour itself and doesn't blend with the background: 0.7 x 255 is about
// 179, or 0xB3, while the zero channels stay 0. The state is set directly, so no touch or window
// is involved.
TEST_F(ControlsTest, AHeldButtonDrawsItsPicturesDarkerUnlessToldNotToOrGivenHighlightedOnes) {
  // On white: a button with a red picture and one with a blue background picture. Darker is 70% of their
  // colours; pictures given for the highlighted state (yellow, cyan) are drawn as they are.
  auto red = solidImage(20, 20, 0xFFFF0000), blue = solidImage(40, 40, 0xFF0000FF);
  struct Case {
    const char* what;
    bool held, adjusts, heldPictures;
    uint32_t picture, background;
  } cases[] = {
      {"not held", false, true, false, 0xFF0000, 0x0000FF},
      {"held", true, true, false, 0xB30000, 0x0000B3},
      {"held, not adjusting", true, false, false, 0xFF0000, 0x0000FF},
      {"held with highlighted pictures", true, true, true, 0xFFFF00, 0x00FFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    View canvas(Rect(0, 0, 100, 40));
    canvas.setBackgroundColor(Color::whiteColor());
    auto picture = std::make_shared<Button>(Rect(0, 0, 40, 40));
    picture->setImage(red, ControlStateNormal);
    auto background = std::make_shared<Button>(Rect(50, 0, 40, 40));
    background->setBackgroundImage(blue, ControlStateNormal);
    if (c.heldPictures) {
      picture->setImage(solidImage(20, 20, 0xFFFFFF00), ControlStateHighlighted);
      background->setBackgroundImage(solidImage(40, 40, 0xFF00FFFF), ControlStateHighlighted);
    }
    for (const auto& b : {picture, background}) {
      b->adjustsImageWhenHighlighted = c.adjusts;
      b->setHighlighted(c.held);
      canvas.addSubview(b);
    }
    auto image = renderViewToImage(canvas, 1);
    ASSERT_NE(image, nullptr);
    // The probes are the centre of the picture, a corner of its button outside the picture, and
    // the centre of the background. The corner must stay white, so darkening may not spill over
    // the button's whole area.
    EXPECT_PRED2(near, image->pixelAt(20, 20) & 0xFFFFFF, c.picture);
    EXPECT_PRED2(near, image->pixelAt(3, 3) & 0xFFFFFF, 0xFFFFFFu) << "around the picture";
    EXPECT_PRED2(near, image->pixelAt(70, 20) & 0xFFFFFF, c.background);
  }
}

// The screen shows a button held as soon as the finger is down, and plain again once it is lifted.
TEST_F(ControlsTest, AButtonLooksHeldOnTheScreenWhileAFingerIsOnIt) {
  auto button = std::make_shared<Button>(Rect(100, 100, 40, 40));
  button->setImage(solidImage(20, 20, 0xFFFF0000), ControlStateNormal);
  window->addSubview(button);
  window->setBackgroundColor(Color::whiteColor());
  driver.settle();
  // Where the picture lies on the screen, taken before the press so that both rounds are checked
  // against the same place.
  const Rect place = button->imageView()->reachOnScreen(false);
  // The order matters: the first round leaves the finger down, and the second lifts that same
  // finger.
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "lifted");
    // Throws away marks left from earlier, so the take() after the touch reports only what the
    // touch caused.
    ScreenDamage::take();
    ASSERT_TRUE(held ? driver.press(button.get()) : driver.lift()) << driver.lastError();
    EXPECT_EQ(button->isHighlighted(), held);
    EXPECT_TRUE(ScreenDamage::take().area.contains(place)) << "the picture marked for drawing";
    const auto drawn = driver.drawnArea(button->imageView(), 2);
    // Full red is 1.0 and the held picture is drawn at 70% of it. Green near 0 also shows that no
    // white background got into the area measured.
    EXPECT_NEAR(drawn.red, held ? 0.7 : 1.0, 0.01);
    EXPECT_NEAR(drawn.green, 0, 0.01);
  }
}

TEST_F(ControlsTest, LabelSizesToItsTextWithTheInstalledMetrics) {
  auto metrics = std::make_shared<FixedTextMetrics>();
  // Sets a width for this one text at size 17. At 8.5 a letter it would come to 42.5, so the 41
  // expected below can come only from this entry.
  metrics->setWidth("Hello", 17, 41);
  TextMetrics::install(metrics);
  Label label;
  label.setText("Hello");
  EXPECT_EQ(label.sizeThatFits(Size{0, 0}), (Size{41, 20}));
  label.setText("abcd efgh");  // 8 letters at 8.5 and a space at 4.25
  // 8 x 8.5 + 4.25 = 72.25, which is rounded up to 73.
  EXPECT_EQ(label.sizeThatFits(Size{0, 0}), (Size{73, 20}));
  label.setNumberOfLines(0);
  // With 0 lines the label may wrap freely. The full text doesn't fit in 40, so each word gets its
  // own line: 4 x 8.5 = 34 wide and 2 x 20 = 40 high.
  EXPECT_EQ(label.sizeThatFits(Size{40, 0}), (Size{34, 40}));
  label.setNumberOfLines(1);
  label.setFrame(Rect(0, 0, 40, 20));
  label.setAdjustsFontSizeToFitWidth(true);
  label.setMinimumFontSize(12);
  // Fitting 72.25 into 40 would need a size of about 17 x 40 / 72.25 = 9.4, so the minimum of 12
  // wins.
  EXPECT_EQ(label.effectiveFontSize(), 12);
  label.sizeToFit();
  // sizeToFit measures at the label's full font size, not the shrunken one, and so returns to 73.
  EXPECT_EQ(label.frame().size, (Size{73, 20}));
}

TEST_F(ControlsTest, SwitchAndPageControlChangeTheirValueOnTap) {
  // The frame is given no size, yet the tap lands, so the switch doesn't depend on the size passed
  // in.
  auto sw = std::make_shared<Switch>(Rect(10, 10, 0, 0));
  window->addSubview(sw);
  int changes = 0;
  sw->addTarget(this, Selector("changed", [&] { ++changes; }), ControlEventValueChanged);
  ASSERT_TRUE(driver.tap(sw.get()));
  EXPECT_TRUE(sw->isOn());
  EXPECT_EQ(changes, 1);
  sw->setOn(false);
  // Setting the value from code sends no event; only the finger does.
  EXPECT_EQ(changes, 1);

  auto pages = std::make_shared<PageControl>(Rect(0, 200, 320, 36));
  pages->setNumberOfPages(3);
  window->addSubview(pages);
  int pageChanges = 0;
  pages->addTarget(this, Selector("page", [&] { ++pageChanges; }), ControlEventValueChanged);
  // The control's middle is at x 160: a tap to its right goes one page forward and one to its left
  // goes one page back. Of the three taps the last can't go below page 0, which leaves two
  // changes.
  ASSERT_TRUE(driver.tapAt(Point{300, 210}));
  EXPECT_EQ(pages->currentPage(), 1);
  ASSERT_TRUE(driver.tapAt(Point{10, 210}));
  EXPECT_EQ(pages->currentPage(), 0);
  ASSERT_TRUE(driver.tapAt(Point{10, 210}));  // already on the first page: no change
  EXPECT_EQ(pageChanges, 2);
}

TEST_F(ControlsTest, ASwitchShowsNoWordsButItsKnobRightOnATintedTrackOrLeftOnALightGreyOne) {
  struct Case {
    bool on;
    int knobX, trackX;
    uint32_t track;
  } cases[] = {{true, 65, 13, 0x007FFF}, {false, 13, 65, 0xE5E5E5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.on ? "on" : "off");
    Switch sw(Rect(0, 0, 79, 27));
    sw.setOn(c.on);
    RecordingGraphicsContext recorded;
    sw.drawRect(recorded, sw.bounds());
    // Words are ruled out twice, first in the recorded drawing operations and then in the rendered
    // pixels below.
    EXPECT_EQ(recorded.texts(), std::vector<std::string>{});
    auto image = renderViewToImage(sw, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_PRED2(near, image->pixelAt(c.knobX, 13) & 0xFFFFFF, 0xFAFAFAu) << "the knob";
    EXPECT_PRED2(near, image->pixelAt(c.trackX, 13) & 0xFFFFFF, c.track) << "the track beside it";
    // Nothing but the knob and the track's edge on the track's middle line: no word's ink.
    for (int x = 3; x < 76; ++x) {
      const uint32_t p = image->pixelAt(x, 13) & 0xFFFFFF;
      // Skips the 12 points either side of the knob's centre, where the knob and its edge are
      // drawn. With the knob at 65 this checks x 3 to 52, and with it at 13 it checks x 26 to 75.
      if (std::abs(x - c.knobX) > 12) EXPECT_PRED2(near, p, c.track) << "at x " << x;
    }
  }
}

// The brightness of each spoke as the spinner draws it now, the top one first and on clockwise.
std::vector<float> spokeAlphas(ActivityIndicatorView& spinner) {
  // The recorder keeps the operations in drawing order, so an index in the result is the position
  // of a spoke. Other kinds of drawing are passed over.
  RecordingGraphicsContext recorded;
  spinner.drawRect(recorded, spinner.bounds());
  std::vector<float> alphas;
  for (const auto& op : recorded.operations())
    if (op.kind == RecordingGraphicsContext::Kind::Line) alphas.push_back(op.color.alpha);
  return alphas;
}

// Gives the index of the brightest spoke, or the first of them if several are equally bright.
int brightestSpoke(ActivityIndicatorView& spinner) {
  const auto alphas = spokeAlphas(spinner);
  return static_cast<int>(std::max_element(alphas.begin(), alphas.end()) - alphas.begin());
}

TEST_F(ControlsTest, AnAnimatingSpinnerStepsRoundOnceASecondOfTheClockMarkingOnlyItself) {
  auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  spinner->setCenter(Point{100, 200});
  window->addSubview(spinner);
  spinner->startAnimating();
  driver.settle();
  // Into the first step of a whole second of the clock.
  runFor(static_cast<double>(1000000 - clock().monotonicMicros() % 1000000 + 40000) / 1e6);
  // The clock now stands 40 ms past a whole second; from 2.30 s, for instance, the run above lasts
  // 0.74 s and ends at 3.04 s. A step lasts about 83 ms, so each later run of a twelfth of a
  // second ends near the middle of a step, where a small rounding error can't change the result.
  ASSERT_EQ(spokeAlphas(*spinner).size(), 12u);
  ScreenDamage::take();
  std::vector<int> leads{brightestSpoke(*spinner)};
  for (int step = 1; step <= 12; ++step) {
    runFor(1.0 / 12);
    leads.push_back(brightestSpoke(*spinner));
    // Each step marks the spinner's own place on the screen and nothing else.
    const auto marked = ScreenDamage::take();
    EXPECT_FALSE(marked.whole);
    EXPECT_EQ(marked.area, spinner->reachOnScreen(false)) << "step " << step;
  }
  // Clockwise, one spoke a step, round in a second.
  EXPECT_EQ(leads, (std::vector<int>{11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

  // Stopped where it stays shown, it keeps one look and marks nothing as the clock runs.
  spinner->setHidesWhenStopped(false);
  spinner->stopAnimating();
  // Stopping may itself mark the spinner for drawing, so that is discarded before the quiet half
  // second is measured.
  ScreenDamage::take();
  const auto still = spokeAlphas(*spinner);
  runFor(0.5);
  EXPECT_EQ(spokeAlphas(*spinner), still);
  EXPECT_TRUE(ScreenDamage::isEmpty());
  // Stopped and hidden, or turning off any window, it marks nothing either.
  spinner->setHidesWhenStopped(true);
  // The spinner was already stopped, so changing the setting has to hide it at once, without
  // another stop.
  EXPECT_TRUE(spinner->isHidden());
  spinner->startAnimating();
  // Taken out while still animating, to show that leaving the window is enough to end the timer.
  spinner->removeFromSuperview();
  ScreenDamage::take();
  runFor(0.5);
  EXPECT_TRUE(ScreenDamage::isEmpty());
  int64_t due = 0;
  EXPECT_FALSE(RunLoop::main().nextTimerDue(&due)) << "no timer left turning it";
}

// Whether the main loop has a timer due at any time from now.
bool anyTimerDue() {
  int64_t due = 0;
  return RunLoop::main().nextTimerDue(&due);
}

// A spinner that nobody can see (it, a view holding it or its window hidden or wholly transparent) runs
// no timer and marks nothing; seen again, it turns again.
TEST_F(ControlsTest, ASpinnerTurnsOnlyWhileItAndAllThatHoldItCanBeSeen) {
  auto holder = std::make_shared<View>(Rect(0, 100, 320, 100));
  window->addSubview(holder);
  auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  spinner->setCenter(Point{100, 50});
  holder->addSubview(spinner);
  spinner->startAnimating();
  struct Case {
    const char* what;
    std::function<void(bool)> conceal;
  } cases[] = {
      {"the spinner hidden", [&](bool c) { spinner->setHidden(c); }},
      {"its holder hidden", [&](bool c) { holder->setHidden(c); }},
      {"its holder transparent", [&](bool c) { holder->setAlpha(c ? 0 : 1); }},
      {"its window hidden", [&](bool c) { window->setHidden(c); }},
  };
  // Over more than a step (a twelfth of a second), whether the spinner marked its place on the screen.
  const auto turns = [&] {
    ScreenDamage::take();
    // A tenth of a second is longer than a step, so a turning spinner must change at least once in
    // it.
    runFor(0.1);
    const Rect place = spinner->reachOnScreen(false);
    // An empty place is refused first, because a spinner with no place on the screen mustn't count
    // as turning.
    return !place.isEmpty() && ScreenDamage::take().area.contains(place);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    driver.settle();
    // Shows that the spinner was turning before it is concealed, and that the previous case
    // restored it fully.
    ASSERT_TRUE(turns());
    c.conceal(true);
    driver.settle();
    EXPECT_FALSE(anyTimerDue()) << "nothing turns it";
    // Being concealed only pauses the spinner: it still counts as animating, which is why it turns
    // again below without another startAnimating().
    EXPECT_TRUE(spinner->isAnimating());
    ScreenDamage::take();
    runFor(1);
    EXPECT_TRUE(ScreenDamage::isEmpty());
    c.conceal(false);
    driver.settle();
    EXPECT_TRUE(turns()) << "seen again";
  }
}

// As the application's waiting view: an overlay of its own window, hidden but kept there.
TEST_F(ControlsTest, AWaitingOverlayShownAndHiddenInItsOwnWindowLeavesTheMainLoopIdle) {
  auto waiting = std::make_shared<Window>(window->frame());
  waiting->setWindowLevel(kWindowLevelStatusBar - 0.5f);
  auto hud = std::make_shared<ProgressHud>(waiting->bounds());
  // Keeps the overlay in its window after hiding, so the second round can show the same one again.
  hud->removeFromSuperViewOnHide = false;
  waiting->addSubview(hud);
  waiting->makeKeyAndVisible();
  // Hands the key role back to the main window after the overlay's window took it on being shown.
  window->makeKeyWindow();
  auto* spinner = driver.find<ActivityIndicatorView>(hud.get());
  ASSERT_NE(spinner, nullptr);
  // The second round catches a timer that survives the first hide, and a spinner that fails to
  // start again once hidden.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "shown again" : "shown");
    hud->setLabelText("Loading");
    hud->show(true);
    driver.settle();
    ScreenDamage::take();
    runFor(0.1);
    EXPECT_TRUE(ScreenDamage::take().area.contains(spinner->reachOnScreen(false))) << "it turns";
    hud->hide(true);
    driver.settle();
    EXPECT_EQ(hud->superview(), waiting.get());
    EXPECT_FALSE(anyTimerDue()) << "the main loop is idle";
  }
}

TEST_F(ControlsTest, ATapRecogniserAroundAButtonLeavesItsTapsToIt) {
  auto panel = std::make_shared<View>(Rect(0, 0, 320, 300));
  window->addSubview(panel);
  auto tap = std::make_shared<TapGestureRecognizer>();
  int panelTaps = 0, buttonTaps = 0;
  tap->addTarget(this, [&](GestureRecognizer&) { ++panelTaps; });
  panel->addGestureRecognizer(tap);
  auto button = std::make_shared<Button>(Rect(10, 10, 80, 40));
  button->setTitle("B", ControlStateNormal);
  button->addTarget(this, Selector("b", [&] { ++buttonTaps; }), ControlEventTouchUpInside);
  panel->addSubview(button);
  ASSERT_TRUE(driver.tap(button.get()));
  // This point is on the panel but outside the button, which ends at x 90 and y 50. Each counter
  // ending at 1 shows that the button's tap never reached the recogniser, and that the recogniser
  // still works elsewhere.
  ASSERT_TRUE(driver.tapAt(Point{200, 200}));
  EXPECT_EQ(buttonTaps, 1);
  EXPECT_EQ(panelTaps, 1);
}

TEST_F(ControlsTest, ProgressHudCoversItsViewAndHidesAfterDelay) {
  auto host = std::make_shared<View>(Rect(0, 0, 320, 480));
  window->addSubview(host);
  auto hud = ProgressHud::showHudAddedTo(host.get(), false);
  hud->setLabelText("Loading");
  hud->setYOffset(-40);
  // The host is 480 high, so its middle is 240, and a negative offset moves the panel up to 200.
  EXPECT_EQ(hud->panelFrame().midY(), 240 - 40);
  EXPECT_EQ(driver.screenText(), (std::vector<std::string>{"Loading"}));
  hud->hideAfterDelay(false, 2);
  // Looks just before and just after the 2 second delay, at 1.9 s and 2.1 s. Hiding here also
  // takes the overlay out of its host.
  runFor(1.9);
  EXPECT_TRUE(hud->superview());
  runFor(0.2);
  EXPECT_FALSE(hud->superview());
}

TEST_F(ControlsTest, PickerTellsItsDelegateOfAPickedRow) {
  // One object plays both roles and gives the two wheels different lengths, 3 rows and 2. It is
  // declared before the picker and so outlives it, which matters because the picker is handed its
  // bare address.
  struct Source : PickerViewDataSource, PickerViewDelegate {
    int numberOfComponentsInPickerView(PickerView&) override { return 2; }
    int numberOfRowsInComponent(PickerView&, int c) override { return c == 0 ? 3 : 2; }
    std::string titleForRow(PickerView&, int row, int c) override { return std::to_string(c) + ":" + std::to_string(row); }
    void didSelectRow(PickerView&, int row, int c) override { picked.push_back({c, row}); }
    std::vector<std::pair<int, int>> picked;
  } source;
  auto picker = std::make_shared<PickerView>();
  picker->setDataSource(&source);
  picker->setDelegate(&source);
  picker->reloadAllComponents();
  EXPECT_TRUE(picker->pickRow(2, 0));
  // Row 2 doesn't exist in the second wheel, whose rows are 0 and 1. The pick is refused, the
  // delegate hears nothing and that wheel stays on row 0.
  EXPECT_FALSE(picker->pickRow(2, 1));
  EXPECT_EQ(picker->selectedRowInComponent(0), 2);
  EXPECT_EQ(source.picked, (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(picker->visibleTexts(), (std::vector<std::string>{"0:2", "1:0"}));

  DatePicker dates;
  dates.minimumDate = Date::fromMicros(1000000);
  int changed = 0;
  dates.addTarget(this, Selector("d", [&] { ++changed; }), ControlEventValueChanged);
  dates.pickDate(Date::fromMicros(5));
  // The picked date is earlier than the minimum and is raised to it; the change is still
  // announced, once.
  EXPECT_EQ(dates.date(), Date::fromMicros(1000000));
  EXPECT_EQ(changed, 1);
  // The wheels show the date as the mode has it.
  TimeZone::setDefaultTimeZone(TimeZone::utc());
  dates.setDate(Date::dateWithTimeIntervalSince1970(946730700));  // 2000-01-01 12:45 UTC
  EXPECT_EQ(dates.visibleTexts(), (std::vector<std::string>{"2000-01-01 12:45"}));
  // Only the mode changes between these checks, so the texts must follow it without the date being
  // set again.
  dates.datePickerMode = DatePickerMode::Date;
  EXPECT_EQ(dates.visibleTexts(), (std::vector<std::string>{"2000-01-01"}));
  dates.datePickerMode = DatePickerMode::Time;
  EXPECT_EQ(dates.visibleTexts(), (std::vector<std::string>{"12:45"}));
}

}  // namespace
}  // namespace platform
