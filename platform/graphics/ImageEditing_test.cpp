#include "platform/graphics/ImageEditing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

// A width × height image whose pixel (x, y) is 0xFF0000xy-like: red = 16·x, green = 16·y.
std::shared_ptr<Image> grid(int w, int h, double scale = 1) {
  Bytes px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = 0xFF000000u | static_cast<uint32_t>(16 * x) << 16 | static_cast<uint32_t>(16 * y) << 8;
      std::memcpy(&px[(static_cast<size_t>(y) * w + x) * 4], &c, 4);
    }
  return Image::imageWithPixels(Image::Format::Argb32, w, h, std::move(px), scale);
}

TEST(ImageEditingTest, CropKeepsThePixelsInsideAndCutsToTheImage) {
  auto img = grid(8, 6, 2);
  auto part = croppedImage(*img, PixelRect{2, 1, 3, 2});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->pixelWidth(), 3);
  EXPECT_EQ(part->pixelHeight(), 2);
  EXPECT_EQ(part->scale(), 2);
  EXPECT_EQ(part->pixelAt(0, 0), img->pixelAt(2, 1));
  EXPECT_EQ(part->pixelAt(2, 1), img->pixelAt(4, 2));
  auto edge = croppedImage(*img, PixelRect{6, 4, 10, 10});
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->pixelWidth(), 2);
  EXPECT_EQ(edge->pixelHeight(), 2);
  for (PixelRect outside : {PixelRect{8, 0, 2, 2}, PixelRect{0, 0, 0, 3}, PixelRect{-5, -5, 3, 3}})
    EXPECT_EQ(croppedImage(*img, outside), nullptr);
}

TEST(ImageEditingTest, AMaskShowsWhereBlackAndHidesWhereWhite) {
  auto img = grid(4, 2);
  // A 2 × 1 grey mask stretched over the image: black on the left half, white on the right.
  auto mask = Image::imageWithPixels(Image::Format::Gray8, 2, 1, Bytes{0, 255});
  auto out = maskedImage(*img, *mask);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->hasAlpha());
  EXPECT_EQ(out->pixelAt(1, 1), img->pixelAt(1, 1));
  EXPECT_EQ(out->pixelAt(3, 0) >> 24, 0u);
  auto half = maskedImage(*img, *Image::imageWithPixels(Image::Format::Gray8, 1, 1, Bytes{128}));
  EXPECT_NEAR(static_cast<int>(half->pixelAt(0, 0) >> 24), 127, 1);
}

TEST(ImageEditingTest, DrawingToFillCoversTheSizeCentredAtTheScale) {
  // 8 × 4 drawn to fill 2 × 2 points at scale 2: scaled to 4 pixels high, the middle 4 columns kept.
  auto img = grid(8, 4);
  auto out = imageDrawnToFill(*img, Size{2, 2}, 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->pixelWidth(), 4);
  EXPECT_EQ(out->pixelHeight(), 4);
  EXPECT_EQ(out->scale(), 2);
  EXPECT_NEAR(static_cast<int>((out->pixelAt(0, 0) >> 16) & 0xFF), 16 * 2, 8);
  EXPECT_NEAR(static_cast<int>((out->pixelAt(3, 3) >> 16) & 0xFF), 16 * 5, 8);
  EXPECT_EQ(imageDrawnToFill(*img, Size{0, 2}, 2), nullptr);
}

}  // namespace
}  // namespace platform
