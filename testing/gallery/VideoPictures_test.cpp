#include "testing/gallery/VideoPictures.h"

#include <gtest/gtest.h>

#include "platform/graphics/Image.h"
#include "platform/ui/SurfaceView.h"
#include "testing/screen/ScreenTest.h"

namespace kivotest {
namespace {

using namespace platform;

class VideoPicturesTest : public ScreenTest {};

// Video is shown once every visible surface has a picture: none while a surface has shown nothing (it draws
// black), nor without a surface; a hidden surface does not count.
TEST_F(VideoPicturesTest, ShownOnceEveryVisibleSurfaceHasAPicture) {
  EXPECT_FALSE(showsVideoPictures(driver));
  auto first = std::make_shared<PictureSurface>(), second = std::make_shared<PictureSurface>();
  auto main = std::make_shared<SurfaceView>(Rect(0, 0, 320, 240), first);
  auto small = std::make_shared<SurfaceView>(Rect(220, 160, 90, 70), second);
  window->addSubview(main);
  window->addSubview(small);
  auto picture = Image::imageWithPixels(Image::Format::Rgb24, 2, 2, Bytes(16, 0x80));
  ASSERT_TRUE(picture);
  first->present(picture);
  EXPECT_FALSE(showsVideoPictures(driver));
  small->setHidden(true);
  EXPECT_TRUE(showsVideoPictures(driver));
  small->setHidden(false);
  second->present(picture);
  EXPECT_TRUE(showsVideoPictures(driver));
  first->clear();
  EXPECT_FALSE(showsVideoPictures(driver));
}

// A picture left on a surface from before (the last upright frame of a screen that turned) does not count:
// each visible surface needs two pictures given since the counts were taken, the second drawn wholly after;
// a surface that came since needs two of its own.
TEST_F(VideoPicturesTest, ShownSinceOnceEveryVisibleSurfaceWasGivenTwoPicturesSince) {
  auto first = std::make_shared<PictureSurface>(), second = std::make_shared<PictureSurface>();
  auto main = std::make_shared<SurfaceView>(Rect(0, 0, 320, 240), first);
  window->addSubview(main);
  auto picture = Image::imageWithPixels(Image::Format::Rgb24, 2, 2, Bytes(16, 0x80));
  ASSERT_TRUE(picture);
  first->present(picture);
  const VideoPictureCounts before = videoPictureCounts(driver);
  EXPECT_TRUE(showsVideoPictures(driver));
  EXPECT_FALSE(showsVideoPicturesSince(driver, before));
  first->present(picture);
  EXPECT_FALSE(showsVideoPicturesSince(driver, before));
  first->present(picture);
  EXPECT_TRUE(showsVideoPicturesSince(driver, before));
  auto small = std::make_shared<SurfaceView>(Rect(220, 160, 90, 70), second);
  window->addSubview(small);
  second->present(picture);
  EXPECT_FALSE(showsVideoPicturesSince(driver, before));
  second->present(picture);
  EXPECT_TRUE(showsVideoPicturesSince(driver, before));
  // Cleared since: nothing shown.
  first->clear();
  EXPECT_FALSE(showsVideoPicturesSince(driver, before));
}

}  // namespace
}  // namespace kivotest
