/*
 * Exercises the view tree through the fixture's window and run loop: frames under transforms,
 * autoresizing, coordinate conversion, hit testing, subview order, layout, first responders,
 * touches, windows and recorded drawing. Most tests build a small tree, change one thing and
 * compare exact rectangles or pointers worked out from the numbers in the test. Frames are read
 * straight after a change, while layout is deferred, so the tests that count layouts call
 * runUntilIdle before they read the counters. The shared application and screen objects are
 * changed too, which makes the order of steps within a test matter.
 */
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/device/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextInput.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

using kivotest::ScreenTest;
// Rotations are given in radians, so kPi / 2 is a quarter turn.
constexpr double kPi = 3.14159265358979323846;

class ViewTest : public ScreenTest {};

TEST_F(ViewTest, TurnedViewsFrameIsTheBoundingBoxOfItsBounds) {
  // The centre is (60, 40) and stays put under a transform. The quarter turn makes the box 40 wide
  // and 100 high, so its origin is 60 - 20 = 40 and 40 - 50 = -10.
  View v(Rect(10, 20, 100, 40));
  v.setTransform(AffineTransform::rotation(kPi / 2));
  EXPECT_EQ(v.frame(), Rect(40, -10, 40, 100));
  EXPECT_EQ(v.bounds(), Rect(0, 0, 100, 40));
  // A new transform replaces the turn and does not add to it: 100 * 0.5 = 50 wide and 40 * 2 = 80
  // high around (60, 40) gives the origin (35, 0).
  v.setTransform(AffineTransform::scale(0.5, 2));
  EXPECT_EQ(v.frame(), Rect(35, 0, 50, 80));
  // Coming back to the first frame shows that the transforms left the centre and the bounds alone.
  v.setTransform(AffineTransform::identity());
  EXPECT_EQ(v.frame(), Rect(10, 20, 100, 40));
}

TEST_F(ViewTest, AutoresizingSpreadsTheChangeOverTheFlexibleParts) {
  // The parent grows by 100 across and 60 down, and the flexible parts of an axis share that in
  // proportion to their old sizes. With height and top margin flexible, 50 and 30 share 60 as 37.5
  // and 22.5, so the child ends at y 52.5 with height 87.5. With both side margins flexible, 20
  // and 80 share 100, so x becomes 40.
  struct Case {
    uint32_t mask;
    Rect expected;  // child at (20, 30, 100, 50) in a 200 x 200 view grown to 300 x 260
  } cases[] = {
      {AutoresizingNone, Rect(20, 30, 100, 50)},
      {FlexibleWidth, Rect(20, 30, 200, 50)},
      {FlexibleLeftMargin, Rect(120, 30, 100, 50)},
      {FlexibleHeight | FlexibleTopMargin, Rect(20, 30 + 60 * 30.0f / 80, 100, 50 + 60 * 50.0f / 80)},
      {FlexibleLeftMargin | FlexibleRightMargin, Rect(20 + 100 * 20.0f / 100, 30, 100, 50)},
      {FlexibleWidth | FlexibleHeight, Rect(20, 30, 200, 110)},
  };
  for (const auto& c : cases) {
    // Each case needs a new pair, because the resize changes the frames the next case would start
    // from.
    auto parent = std::make_shared<View>(Rect(0, 0, 200, 200));
    auto child = std::make_shared<View>(Rect(20, 30, 100, 50));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrame(Rect(0, 0, 300, 260));
    EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask << " got " << describe(child->frame());
  }
  auto parent = std::make_shared<View>(Rect(0, 0, 200, 200));
  auto child = std::make_shared<View>(Rect(20, 30, 100, 50));
  child->setAutoresizingMask(FlexibleWidth);
  // The parent's switch overrides the child's mask: the flexible width would otherwise have grown
  // to 200.
  parent->setAutoresizesSubviews(false);
  parent->addSubview(child);
  parent->setFrame(Rect(0, 0, 300, 260));
  EXPECT_EQ(child->frame(), Rect(20, 30, 100, 50));
}

TEST_F(ViewTest, ConvertsPointsThroughOffsetsTransformsAndWindows) {
  auto outer = std::make_shared<View>(Rect(10, 100, 200, 200));
  auto inner = std::make_shared<View>(Rect(50, 50, 100, 100));
  window->addSubview(outer);
  outer->addSubview(inner);
  // A null view stands for the window. The offsets add up: 10 + 50 = 60 and 100 + 50 = 150.
  EXPECT_EQ(inner->convertPointToView(Point{0, 0}, nullptr), (Point{60, 150}));
  EXPECT_EQ(inner->convertPointFromView(Point{60, 150}, nullptr), (Point{0, 0}));
  // Moving the bounds' origin moves the content the other way, so y goes from 150 to 120.
  outer->setBounds(Rect(0, 30, 200, 200));  // scrolled by 30
  EXPECT_EQ(inner->convertPointToView(Point{0, 0}, window.get()), (Point{60, 120}));
  inner->setTransform(AffineTransform::rotation(kPi / 2));
  // The turned view's top-left corner is now at its top-right, around the centre (100, 100) in outer.
  Point p = inner->convertPointToView(Point{0, 0}, outer.get());
  // The cosine of kPi / 2 is not exactly zero in floating point, so the corner is compared with a
  // tolerance.
  EXPECT_NEAR(p.x, 150, 1e-3);
  EXPECT_NEAR(p.y, 50, 1e-3);
  // A converted rectangle is the bounding box of its turned corners, which for the whole bounds is
  // the frame.
  Rect r = inner->convertRectToView(inner->bounds(), outer.get());
  EXPECT_EQ(r, inner->frame());

  // Another window lower down the screen: conversion goes through the screen.
  auto other = std::make_shared<Window>(Rect(0, 200, 320, 100));
  auto v = std::make_shared<View>(Rect(5, 5, 10, 10));
  other->addSubview(v);
  // The other window starts 200 down the screen, so the view's 5 becomes 205 in the first window.
  EXPECT_EQ(v->convertPointToView(Point{0, 0}, window.get()), (Point{5, 205}));
}

TEST_F(ViewTest, HitTestingSkipsHiddenTransparentAndUntouchableViews) {
  auto back = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto front = std::make_shared<View>(Rect(0, 0, 100, 100));
  window->addSubview(back);
  window->addSubview(front);
  // Both views cover the point; the one added later lies in front and wins.
  EXPECT_EQ(window->hitTest(Point{50, 50}, nullptr), front.get());
  front->setHidden(true);
  EXPECT_EQ(window->hitTest(Point{50, 50}, nullptr), back.get());
  front->setHidden(false);
  // Not quite zero: a view this faint is already passed over.
  front->setAlpha(0.005f);
  EXPECT_EQ(window->hitTest(Point{50, 50}, nullptr), back.get());
  // Each obstacle is undone before the next is set, so that a miss has one cause.
  front->setAlpha(1);
  front->setUserInteractionEnabled(false);
  EXPECT_EQ(window->hitTest(Point{50, 50}, nullptr), back.get());
  EXPECT_EQ(window->hitTest(Point{150, 50}, nullptr), window.get());
  // A child outside its parent's bounds is not hit there.
  auto child = std::make_shared<View>(Rect(90, 0, 50, 50));
  // The child spans x 90 to 140 while its parent ends at 100. x 95 lies in both; 120 lies in the
  // child alone and falls through to the window. The front view still refuses touches, or it would
  // take the first point.
  back->addSubview(child);
  EXPECT_EQ(window->hitTest(Point{95, 10}, nullptr), child.get());
  EXPECT_EQ(window->hitTest(Point{120, 10}, nullptr), window.get());
}

TEST_F(ViewTest, SubviewOrderOperations) {
  auto parent = std::make_shared<View>();
  auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
  a->setTag(1);
  b->setTag(2);
  c->setTag(3);
  parent->addSubview(a);
  parent->addSubview(b);
  parent->insertSubviewBelowSubview(c, a.get());
  // Reads the order afresh at each call; the list runs from the back to the front.
  auto tags = [&] {
    std::vector<int> t;
    for (auto& s : parent->subviews()) t.push_back(s->tag());
    return t;
  };
  EXPECT_EQ(tags(), (std::vector<int>{3, 1, 2}));
  parent->bringSubviewToFront(c.get());
  EXPECT_EQ(tags(), (std::vector<int>{1, 2, 3}));
  parent->sendSubviewToBack(b.get());
  EXPECT_EQ(tags(), (std::vector<int>{2, 1, 3}));
  // The view is already a subview here, so inserting it moves it and must not list it twice.
  parent->insertSubviewAboveSubview(b, c.get());
  EXPECT_EQ(tags(), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(parent->viewWithTag(3), c.get());
  auto grand = std::make_shared<View>();
  grand->setTag(9);
  // A tag is searched for below the direct subviews too.
  c->addSubview(grand);
  EXPECT_EQ(parent->viewWithTag(9), grand.get());
  // Adding to another parent moves the view.
  auto other = std::make_shared<View>();
  other->addSubview(c);
  EXPECT_EQ(tags(), (std::vector<int>{1, 2}));
  EXPECT_EQ(c->superview(), other.get());
  // Taking a view out leaves its own subtree attached. The local shared pointers keep the views
  // alive meanwhile.
  c->removeFromSuperview();
  EXPECT_EQ(c->superview(), nullptr);
  EXPECT_EQ(grand->superview(), c.get());
}

// Counts its layout passes; the override does not call the base method, so nothing is laid out.
struct CountingView : View {
  int layouts = 0;
  void layoutSubviews() override { ++layouts; }
};

TEST_F(ViewTest, LayoutRunsOnTheNextTurnOnceAndAtOnceWhenAsked) {
  auto v = std::make_shared<CountingView>();
  window->addSubview(v);
  // Two requests before the next turn merge into one pass, and neither runs it on the spot.
  v->setNeedsLayout();
  v->setNeedsLayout();
  EXPECT_EQ(v->layouts, 0);
  runUntilIdle();
  EXPECT_EQ(v->layouts, 1);
  v->setNeedsLayout();
  // Runs the pending pass now and uses up the request, so the idle turn that follows adds none.
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 2);
  runUntilIdle();
  EXPECT_EQ(v->layouts, 2);
  v->setFrame(Rect(0, 0, 50, 50));  // a size change lays out again
  runUntilIdle();
  EXPECT_EQ(v->layouts, 3);
}

// A screen hears of its view's layout before the view lays out its subviews: with the size its view has
// then, once per pass.
TEST_F(ViewTest, AControllerHearsOfItsViewsLayoutBeforeTheViewLaysOutItsSubviews) {
  struct Screen : ViewController {
    void loadView() override { setView(std::make_shared<CountingView>()); }
    // Notes what the screen can see at the moment of the call: the view's size, and how many
    // layouts the view has already done.
    void viewWillLayoutSubviews() override {
      sizes.push_back(view()->bounds().size);
      // The cast holds because loadView sets a CountingView.
      laidOutBefore.push_back(static_cast<CountingView&>(*view()).layouts);
    }
    std::vector<Size> sizes;
    std::vector<int> laidOutBefore;
  };
  auto screen = std::make_shared<Screen>();
  show(screen);
  runUntilIdle();
  ASSERT_EQ(screen->sizes.size(), 1u);
  // The height is 480 less the 20 of the status bar.
  EXPECT_EQ(screen->sizes.back(), (Size{320, 460}));
  // A new size and an explicit request together still make one pass.
  screen->view()->setFrame(Rect(0, 64, 320, 416));
  screen->view()->setNeedsLayout();
  EXPECT_EQ(screen->sizes.size(), 1u) << "in the layout pass, not at the change";
  runUntilIdle();
  ASSERT_EQ(screen->sizes.size(), 2u);
  EXPECT_EQ(screen->sizes.back(), (Size{320, 416}));
  // The counts are 0 and 1 because the screen is called first in each pass; called after the
  // view's layout, it would have seen 1 and 2.
  EXPECT_EQ(screen->laidOutBefore, (std::vector<int>{0, 1}));
}

TEST_F(ViewTest, FirstResponderMovesBetweenInputsAndEndsWithEndEditing) {
  auto container = std::make_shared<View>(Rect(0, 0, 320, 200));
  auto a = std::make_shared<TextField>(Rect(10, 10, 100, 30));
  auto b = std::make_shared<TextField>(Rect(10, 50, 100, 30));
  window->addSubview(container);
  container->addSubview(a);
  container->addSubview(b);
  auto plain = std::make_shared<View>();
  window->addSubview(plain);
  // A plain view refuses the role, unlike the text fields.
  EXPECT_FALSE(plain->becomeFirstResponder());
  EXPECT_TRUE(a->becomeFirstResponder());
  EXPECT_EQ(window->firstResponder(), a.get());
  EXPECT_TRUE(b->becomeFirstResponder());
  EXPECT_FALSE(a->isFirstResponder());
  EXPECT_TRUE(b->isFirstResponder());
  // Asked of the container, not of the field: it finds the responder below it and reports that
  // editing ended.
  EXPECT_TRUE(container->endEditing(false));
  EXPECT_EQ(window->firstResponder(), nullptr);
  // A view outside a window cannot become first responder; removing the responder resigns it.
  auto loose = std::make_shared<TextField>();
  EXPECT_FALSE(loose->becomeFirstResponder());
  EXPECT_TRUE(a->becomeFirstResponder());
  a->removeFromSuperview();
  EXPECT_EQ(window->firstResponder(), nullptr);
}

TEST_F(ViewTest, ExclusiveTouchViewTakesNoSecondFinger) {
  struct Recorder : View {
    using View::View;
    int began = 0;
    void touchesBegan(const TouchSet&, const Event&) override { ++began; }
  };
  auto a = std::make_shared<Recorder>(Rect(0, 0, 100, 100));
  auto b = std::make_shared<Recorder>(Rect(200, 0, 100, 100));
  a->setExclusiveTouch(true);
  window->addSubview(a);
  window->addSubview(b);
  // The first argument identifies the finger. While finger 1 holds the exclusive view, finger 2 on
  // the other view is not delivered.
  window->touchDown(1, Point{50, 50});
  window->touchDown(2, Point{250, 50});
  EXPECT_EQ(a->began, 1);
  EXPECT_EQ(b->began, 0);
  window->touchUp(1, Point{50, 50});
  window->touchUp(2, Point{250, 50});
  // With both fingers lifted the block is gone, so the same place now gets its touch.
  window->touchDown(3, Point{250, 50});
  EXPECT_EQ(b->began, 1);
  window->touchUp(3, Point{250, 50});
}

TEST_F(ViewTest, ScreenSizesAndTheStatusBar) {
  auto& screen = Screen::mainScreen();
  EXPECT_EQ(screen.bounds(), Rect(0, 0, 320, 480));
  EXPECT_EQ(screen.applicationFrame(), Rect(0, 20, 320, 460));
  Application::sharedApplication().setStatusBarHidden(true);
  EXPECT_EQ(screen.applicationFrame(), Rect(0, 0, 320, 480));
  EXPECT_EQ(screen.statusBarFrame().height(), 0);
  screen.setTallScreen(true);
  EXPECT_EQ(screen.bounds(), Rect(0, 0, 320, 568));
  EXPECT_EQ(screen.scale(), 2);
  auto v = std::make_shared<View>(Rect(0, 0, 30, 20));
  // At scale 2 the image has 30 * 2 = 60 pixels across, while its size stays in points.
  auto image = v->snapshotImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 60);
  EXPECT_EQ(image->size(), (Size{30, 20}));
}

TEST_F(ViewTest, TheRootScreensViewFollowsTheApplicationFrameAsTheStatusBarHidesAndShows) {
  auto controller = std::make_shared<ViewController>();
  show(controller);
  auto& app = Application::sharedApplication();
  EXPECT_EQ(controller->view()->frame(), Rect(0, 20, 320, 460));
  app.setStatusBarHidden(true);
  // No idle turn is needed: the frame follows within the call that hides the bar.
  EXPECT_EQ(controller->view()->frame(), Rect(0, 0, 320, 480));
  app.setStatusBarHidden(false);
  EXPECT_EQ(controller->view()->frame(), Rect(0, 20, 320, 460));
  // A screen no longer at the root is left where it is.
  window->setRootViewController(nullptr);
  app.setStatusBarHidden(true);
  // The bar is hidden now, yet the frame keeps the origin it had when the screen left the root.
  EXPECT_EQ(controller->view()->frame(), Rect(0, 20, 320, 460));
}

TEST_F(ViewTest, WindowsAreOrderedByLevel) {
  auto above = std::make_shared<Window>(Rect(0, 0, 320, 20));
  above->setWindowLevel(kWindowLevelStatusBar + 1);
  above->makeKeyAndVisible();
  auto normal = std::make_shared<Window>();
  normal->makeKeyAndVisible();
  auto list = Window::windows();
  // The fixture's window and the two made here.
  ASSERT_EQ(list.size(), 3u);
  // The last window is the topmost. The level decides, so showing the normal window later does not
  // put it above.
  EXPECT_EQ(list.back(), above.get());
  // The key window is the last one made key, whatever its level.
  EXPECT_EQ(Window::keyWindow(), normal.get());
}

TEST_F(ViewTest, UseFromAnotherThreadIsALoggedAssertionAndChangesNothing) {
  auto parent = std::make_shared<View>();
  auto child = std::make_shared<View>();
  // Joining first means the tree is read here only after the other thread has finished with it.
  std::thread([&] { parent->addSubview(child); }).join();
  // The log has to be flushed before it is searched for the message.
  Logger::flush();
  EXPECT_TRUE(logged("view tree used off the main thread"));
  EXPECT_TRUE(parent->subviews().empty());
}

TEST_F(ViewTest, DrawingATreeRecordsBackgroundsTextsAndOffsets) {
  auto panel = std::make_shared<View>(Rect(10, 20, 100, 50));
  panel->setBackgroundColor(Color::redColor());
  auto label = std::make_shared<Label>(Rect(5, 5, 80, 20));
  label->setText("Hi");
  panel->addSubview(label);
  auto hidden = std::make_shared<Label>(Rect(5, 30, 80, 20));
  hidden->setText("gone");
  hidden->setHidden(true);
  panel->addSubview(hidden);
  RecordingGraphicsContext context;
  panel->drawHierarchy(context);
  EXPECT_EQ(context.texts(), (std::vector<std::string>{"Hi"}));
  const RecordingGraphicsContext::Operation* fill = nullptr;
  const RecordingGraphicsContext::Operation* text = nullptr;
  for (auto& op : context.operations()) {
    // Keeps the first fill, which is the panel's background, and the last text.
    if (op.kind == RecordingGraphicsContext::Kind::FillRect && !fill) fill = &op;
    if (op.kind == RecordingGraphicsContext::Kind::Text) text = &op;
  }
  // Stops the test before a null pointer is read below.
  ASSERT_TRUE(fill && text);
  EXPECT_EQ(fill->color, Color::redColor());
  // Rectangles are recorded in the view's own coordinates, and the panel's offset (10, 20) does
  // not appear since the drawing starts at the panel.
  EXPECT_EQ(fill->rect, Rect(0, 0, 100, 50));
  EXPECT_EQ(text->rect, Rect(0, 0, 80, 20));
  EXPECT_EQ(text->transform.apply(Point{0, 0}), (Point{5, 5}));  // drawn at its place in the panel
}

}  // namespace
}  // namespace platform
