#include "ui/widgets/ImageViewerController.h"

#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenRenderer.h"
#include "testing/screen/ScreenTest.h"

namespace {

class ImageViewerTest : public kivotest::ScreenTest {
 protected:
  std::shared_ptr<platform::Image> picture() {
    platform::Bytes pixels(64 * 48 * 4, 0xff);
    return platform::Image::imageWithPixels(platform::Image::Format::Argb32, 64, 48, pixels);
  }
};

TEST_F(ImageViewerTest, TwoFingersZoomWithinThreeTimes) {
  auto viewer = ImageViewerController::initWithImage(picture());
  show(viewer);
  EXPECT_EQ(viewer->imageView()->image()->pixelWidth(), 64);
  EXPECT_EQ(viewer->imageView()->contentMode(), platform::ContentMode::ScaleAspectFit);
  EXPECT_EQ(viewer->zoomScale(), 1);
  ASSERT_TRUE(driver.pinch(viewer->scrollView(), 2)) << driver.lastError();
  EXPECT_NEAR(viewer->zoomScale(), 2, 0.01);
  EXPECT_NEAR(viewer->scrollView()->contentSize().width, 2 * viewer->scrollView()->bounds().width(), 1);
  // The next pinch goes on from there, held at three times.
  ASSERT_TRUE(driver.pinch(viewer->scrollView(), 2));
  EXPECT_EQ(viewer->zoomScale(), ImageViewerController::kMaximumZoomScale);
  ASSERT_TRUE(driver.pinch(viewer->scrollView(), 0.25, 200));
  EXPECT_EQ(viewer->zoomScale(), 1);
}

TEST_F(ImageViewerTest, ATapClosesThePushedViewer) {
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  show(nav);
  auto viewer = ImageViewerController::initWithImage(picture());
  nav->pushViewController(viewer, false);
  driver.settle();
  ASSERT_TRUE(driver.tap(viewer->scrollView()));
  driver.settle();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// Pushed under a navigation bar, the viewer has less than the screen: the white picture is drawn on
// the black in the middle of what the viewer shows, as many rows above it as below.
TEST_F(ImageViewerTest, UnderANavigationBarThePictureIsDrawnInTheMiddleOfTheViewer) {
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  show(nav);
  auto viewer = ImageViewerController::initWithImage(picture());
  nav->pushViewController(viewer, false);
  driver.settle();
  const platform::Rect area = viewer->scrollView()->convertRectToView(viewer->scrollView()->bounds(), nullptr);
  ASSERT_LT(area.height(), platform::Screen::mainScreen().bounds().height());
  auto drawn = platform::renderScreen(1);
  ASSERT_NE(drawn, nullptr);
  const int x = drawn->pixelWidth() / 2;
  int first = -1, last = -1;
  for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
    if ((drawn->pixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF) continue;
    if (first < 0) first = y;
    last = y;
  }
  ASSERT_GE(first, 0) << "no picture drawn";
  EXPECT_NEAR(last - first + 1, 240, 1) << "64 by 48 fitted to the 320 points' width";
  EXPECT_NEAR(first - area.minY(), area.maxY() - (last + 1), 1);
}

TEST_F(ImageViewerTest, AnimatedPictureDataShowsItsPicture) {
  auto png = picture()->pngRepresentation();
  auto viewer = ImageViewerController::initWithGif(*png);
  show(viewer);
  ASSERT_NE(viewer->imageView()->image(), nullptr);
  EXPECT_EQ(viewer->imageView()->image()->pixelWidth(), 64);
  auto empty = ImageViewerController::initWithGif(platform::Bytes{'G', 'I', 'F'});
  show(empty);
  EXPECT_EQ(empty->imageView()->image(), nullptr);
}

}  // namespace
