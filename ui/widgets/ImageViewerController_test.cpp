#include "ui/widgets/ImageViewerController.h"

#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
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
