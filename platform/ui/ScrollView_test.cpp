/*
 * Drives a 320 by 200 scroll view inside a test window with simulated drags and page flicks, then
 * checks the resting offsets and the delegate calls recorded by a log. It also covers named images
 * loaded from bundle folders and the frame animation of an image view. The image tests write their
 * own PNG files under the test's home folder and point the main bundle at them.
 */
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Controls.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

// Records the calls that end a movement, so tests can check both that they came and when. Only the
// x offset is logged, cut to a whole number.
struct ScrollLog : ScrollViewDelegate {
  std::vector<std::string> calls;
  // Handed back as the view to zoom and not owned here; while null, zooming changes no view.
  View* zoomed = nullptr;
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("animation ended"); }
  void scrollViewDidEndDecelerating(ScrollView& s) override {
    calls.push_back("stopped at " + std::to_string(static_cast<int>(s.contentOffset().x)));
  }
  View* viewForZoomingInScrollView(ScrollView&) override { return zoomed; }
  void scrollViewDidEndZooming(ScrollView&, View*, float scale) override {
    calls.push_back("zoomed " + std::to_string(scale));
  }
};

class ScrollViewTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the window used below belongs to it.
    ScreenTest::SetUp();
    scroll = std::make_shared<ScrollView>(Rect(0, 20, 320, 200));
    scroll->setDelegate(&log);
    window->addSubview(scroll);
  }
  // A square transparent PNG `w` pixels wide written into the bundle folder `root`.
  static void writePng(const std::string& root, const std::string& name, int w) {
    Paths::ensureDirectory(root);
    // Argb32 takes four bytes a pixel, so w * w * 4 zero bytes make every pixel fully transparent.
    auto image = Image::imageWithPixels(Image::Format::Argb32, w, w, Bytes(static_cast<size_t>(w * w * 4), 0));
    auto png = image->pngRepresentation();
    std::ofstream(Paths::join(root, name), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  }
  std::shared_ptr<ScrollView> scroll;
  ScrollLog log;
};

TEST_F(ScrollViewTest, PagingSettlesOnTheNextPageAfterAFlick) {
  // Four pages of 320 put the last resting offset at 1280 - 320 = 960.
  scroll->setContentSize(Size{320 * 4, 200});
  scroll->pagingEnabled = true;
  ASSERT_TRUE(driver.page(scroll.get(), 1)) << driver.lastError();
  EXPECT_EQ(scroll->contentOffset(), (Point{320, 0}));
  EXPECT_EQ(log.calls.back(), "stopped at 320");
  ASSERT_TRUE(driver.page(scroll.get(), 2));
  EXPECT_EQ(scroll->contentOffset(), (Point{960, 0}));
  ASSERT_TRUE(driver.page(scroll.get(), 1));  // the last page: stays
  EXPECT_EQ(scroll->contentOffset(), (Point{960, 0}));
  ASSERT_TRUE(driver.page(scroll.get(), -1));
  EXPECT_EQ(scroll->contentOffset(), (Point{640, 0}));
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesTheLeastAndAnimatedScrollsEndLater) {
  scroll->setContentSize(Size{320, 1000});
  // The rect ends at 550, so a 200 high view needs y = 350 to show its bottom edge.
  scroll->scrollRectToVisible(Rect(0, 500, 10, 50), true);
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 350}));
  // The offset has already arrived while the end call is still waiting on the timer.
  EXPECT_TRUE(log.calls.empty());
  runFor(ScrollView::kScrollAnimationDuration);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"animation ended"}));
  // The view shows 350 to 550, which holds 360 to 410, so the offset is unchanged and no timer is
  // posted.
  scroll->scrollRectToVisible(Rect(0, 360, 10, 50), true);  // already visible: no move, no animation
  runFor(1);
  EXPECT_EQ(log.calls.size(), 1u);
  // The rect's bottom at 2050 asks for 1850, but the content ends at 1000 - 200 = 800.
  scroll->scrollRectToVisible(Rect(0, 2000, 10, 50), false);  // clamped to the end
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 800}));
  scroll->setContentInset(EdgeInsets{64, 0, 0, 0});
  EXPECT_EQ(scroll->minimumContentOffset(), (Point{0, -64}));
}

TEST_F(ScrollViewTest, ContentRestsWithinEdgesTheDelegateMovesAsTheDragEnds) {
  // A delegate that holds 60 points open above the content once it is pulled down far enough.
  struct HoldsInset : ScrollViewDelegate {
    void scrollViewDidEndDragging(ScrollView& s, bool) override {
      // The inset changes inside the did-end-dragging call, between the two computations of the
      // resting target. That makes the second one matter.
      if (s.contentOffset().y <= -40) s.setContentInset(EdgeInsets{60, 0, 0, 0});
    }
  } holds;
  scroll->setDelegate(&holds);
  scroll->setContentSize(Size{320, 1000});
  // At -30 the threshold of -40 isn't reached, so no inset is set and the content returns to 0.
  ASSERT_TRUE(driver.drag(scroll.get(), 0, 60));  // the content follows by half past the top: -30
  driver.settle();
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
  ASSERT_TRUE(driver.drag(scroll.get(), 0, 200));  // -100: back to the new edge
  driver.settle();
  EXPECT_EQ(scroll->contentOffset(), (Point{0, -60}));
}

TEST_F(ScrollViewTest, ZoomScalesTheDelegatesViewWithinTheLimits) {
  auto image = std::make_shared<View>(Rect(0, 0, 320, 200));
  scroll->addSubview(image);
  log.zoomed = image.get();
  scroll->minimumZoomScale = 1;
  scroll->maximumZoomScale = 3;
  // Above the maximum of 3, so 3 is applied: 320 by 200 becomes 960 by 600.
  scroll->setZoomScale(5);
  EXPECT_EQ(scroll->zoomScale(), 3);
  EXPECT_EQ(image->frame(), Rect(0, 0, 960, 600));
  EXPECT_EQ(scroll->contentSize(), (Size{960, 600}));
  // Both ratios, 320 / 160 and 200 / 100, give scale 2. The rect's origin then lands at (320,
  // 200), which is also the furthest offset for 640 by 400 content.
  scroll->zoomToRect(Rect(160, 100, 160, 100), false);
  EXPECT_EQ(scroll->zoomScale(), 2);
  EXPECT_EQ(scroll->contentOffset(), (Point{320, 200}));
}

TEST_F(ScrollViewTest, ANamedImageIsDecodedOnceAndSharedByEveryCallerAndThread) {
  const std::string root = Paths::join(home(), "bundle");
  writePng(root, "plain.png", 8);
  Bundle::setMainBundlePath(root);
  auto first = imageNamed("plain");
  ASSERT_TRUE(first);
  // The file is not read again: a changed file still gives the image decoded first.
  writePng(root, "plain.png", 12);
  // Compares pointers, so this checks for the very same image object, not just an equal one.
  EXPECT_EQ(imageNamed("plain"), first);
  std::vector<std::shared_ptr<Image>> seen(8);
  {
    std::vector<std::thread> threads;
    // Each thread writes only its own slot of a vector that is already full size, and all are
    // joined before the slots are read, so no lock is needed.
    for (auto& s : seen) threads.emplace_back([&s] { s = imageNamed("plain"); });
    for (auto& t : threads) t.join();
  }
  for (const auto& s : seen) EXPECT_EQ(s, first);

  // A miss is not remembered: an image added later is found.
  EXPECT_EQ(imageNamed("late"), nullptr);
  writePng(root, "late.png", 4);
  ASSERT_TRUE(imageNamed("late"));
  EXPECT_EQ(imageNamed("late")->size(), (Size{4, 4}));

  // Another bundle's image of the same name is its own.
  const std::string other = Paths::join(home(), "other");
  writePng(other, "plain.png", 6);
  Bundle::setMainBundlePath(other);
  EXPECT_EQ(imageNamed("plain")->size(), (Size{6, 6}));
}

TEST_F(ScrollViewTest, ImagesComeFromTheBundleAtTheScreensScaleAndAnimateFrames) {
  std::string root = Paths::join(home(), "bundle");
  writePng(root, "dot.png", 10);
  writePng(root, "dot@2x.png", 20);
  writePng(root, "plain.png", 8);
  Bundle::setMainBundlePath(root);
  auto dot = imageNamed("dot");
  ASSERT_TRUE(dot);
  // The 20 pixel @2x file is chosen, and at scale 2 it measures 10 points.
  EXPECT_EQ(dot->size(), (Size{10, 10}));
  EXPECT_EQ(dot->scale(), 2);
  // A name with its extension works too, and without an @2x file the 8 pixels count as 8 points.
  EXPECT_EQ(imageNamed("plain.png")->size(), (Size{8, 8}));
  EXPECT_EQ(imageNamed("missing"), nullptr);

  auto view = std::make_shared<ImageView>(dot);
  EXPECT_EQ(view->frame().size, (Size{10, 10}));
  view->setAnimationImages({dot, imageNamed("plain")});
  // Two frames share one second, so the second frame is due at 0.5 and the single run ends at 1.
  view->animationDuration = 1;
  view->animationRepeatCount = 1;
  view->startAnimating();
  EXPECT_EQ(view->displayedImage(), dot);
  runFor(0.5);
  EXPECT_EQ(view->currentAnimationFrame(), 1u);
  runFor(0.5);
  EXPECT_FALSE(view->isAnimating());
  EXPECT_EQ(view->displayedImage(), dot);
}

}  // namespace
}  // namespace platform
