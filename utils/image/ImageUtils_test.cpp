#include "utils/image/ImageUtils.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"

namespace {

using platform::Image;
using platform::Size;

// An opaque colour image of the given stored pixel size with a gradient, so encoders have work to do.
std::shared_ptr<Image> makeImage(int w, int h,
                                 platform::ImageOrientation orientation = platform::ImageOrientation::Up,
                                 double scale = 1.0) {
  platform::Bytes pixels(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 7);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>((x ^ y) * 3);
      p[3] = 0xFF;
    }
  return Image::imageWithPixels(Image::Format::Rgb24, w, h, std::move(pixels), scale, orientation);
}

platform::Bytes png(int w, int h) { return *makeImage(w, h)->pngRepresentation(); }

class ImageUtilsTest : public kivotest::KivoTest {
 protected:
  void TearDown() override {
    ImageUtils::setPhotoUidKey({});
    KivoTest::TearDown();
  }
  std::string write(const std::string& name, const platform::Bytes& data) {
    const std::string path = home() + "/" + name;
    EXPECT_TRUE(platform::writeFileAtomically(path, std::string(data.begin(), data.end())));
    return path;
  }
};

TEST(ImageUtilsFit, SizesAreScaledDownNeverUp) {
  const struct {
    Size size, max, fitted;
  } rows[] = {
      {{400, 300}, {800, 800}, {400, 300}},   {{1600, 1200}, {800, 800}, {800, 600}},
      {{1200, 1600}, {640, 640}, {480, 640}}, {{800, 800}, {800, 800}, {800, 800}},
      {{0, 0}, {800, 800}, {0, 0}},           {{0, 100}, {800, 50}, {0, 50}},
      {{100, 100}, {0, 0}, {0, 0}},           {{0, 0}, {0, 0}, {0, 0}},
  };
  for (const auto& r : rows) {
    const Size got = ImageUtils::sizeForImageRestrictSize(r.size, r.max);
    EXPECT_EQ(got, r.fitted) << r.size.width << "x" << r.size.height << " in " << r.max.width << "x"
                             << r.max.height << " gave " << got.width << "x" << got.height;
  }
}

TEST_F(ImageUtilsTest, ResizingRedrawsAtTheFittedSize) {
  auto big = ImageUtils::resizeImage(makeImage(1600, 1200), 800, 800);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->pixelWidth(), 800);
  EXPECT_EQ(big->pixelHeight(), 600);
  const auto small = makeImage(400, 300);
  auto same = ImageUtils::resizeImage(small, 800, 800);
  ASSERT_TRUE(same);
  EXPECT_NE(same, small);  // redrawn even when it fits
  EXPECT_EQ(same->size(), (Size{400, 300}));
  // A portrait stored sideways: its size in points is the turned one.
  auto turned = ImageUtils::resizeImage(makeImage(200, 100, platform::ImageOrientation::Left), 50, 50);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->pixelWidth(), 25);
  EXPECT_EQ(turned->pixelHeight(), 50);
  EXPECT_EQ(ImageUtils::resizeImage(nullptr, 800, 800), nullptr);
}

TEST_F(ImageUtilsTest, JpegAtHalfQuality) {
  const auto image = makeImage(64, 48);
  const auto jpeg = ImageUtils::getJPEGRepresentation(image);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(*jpeg, *image->jpegRepresentation(0.5));
  EXPECT_NE(*jpeg, *image->jpegRepresentation(0.9));
  const auto back = Image::imageWithData(*jpeg);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), (Size{64, 48}));
  EXPECT_FALSE(ImageUtils::getJPEGRepresentation(nullptr));
}

TEST(ImageUtilsTag, WrapsTheAddress) {
  EXPECT_EQ(ImageUtils::formatImageTag("http://h/a.jpg"), "[zqimg]http://h/a.jpg[/zqimg]");
  EXPECT_EQ(ImageUtils::formatImageTag(""), "[zqimg][/zqimg]");
}

TEST_F(ImageUtilsTest, GreyCopies) {
  const auto grey = ImageUtils::grayImage(makeImage(3, 2));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->format(), Image::Format::Gray8);
  EXPECT_EQ(grey->pixelWidth(), 3);
  EXPECT_EQ(grey->pixelHeight(), 2);
  EXPECT_FALSE(grey->hasAlpha());
  EXPECT_EQ(ImageUtils::grayImage(nullptr), nullptr);
  EXPECT_EQ(ImageUtils::grayImage(makeImage(1, 1, platform::ImageOrientation::Up, 2.0)),
            nullptr);  // half a point
}

TEST_F(ImageUtilsTest, ImageSizeIsHalvedUntilItFits) {
  const auto data = png(1000, 300);
  EXPECT_EQ(ImageUtils::getImageSize(data, 400), (Size{250, 75}));
  EXPECT_EQ(ImageUtils::getImageSize(data, 1000), (Size{1000, 300}));
  EXPECT_EQ(ImageUtils::getImageSize(data, 0), (Size{0, 0}));
  EXPECT_EQ(ImageUtils::getImageSize(data, -5), (Size{0, 0}));
  EXPECT_EQ(ImageUtils::getImageSize({'n', 'o'}, 400), (Size{0, 0}));
  EXPECT_EQ(ImageUtils::getImageSize({}, 400), (Size{0, 0}));
  const std::string path = write("wide.png", data);
  EXPECT_EQ(ImageUtils::getImageSizeFromFile(path, 400), (Size{250, 75}));
  EXPECT_EQ(ImageUtils::getImageSizeFromFile(home() + "/absent.png", 400), (Size{0, 0}));
}

TEST_F(ImageUtilsTest, EveryPrefixOfAnImageIsHandled) {
  const auto data = png(20, 10);
  for (size_t n = 0; n < data.size(); ++n) {
    const Size s =
        ImageUtils::getImageSize(platform::Bytes(data.begin(), data.begin() + static_cast<long>(n)), 400);
    EXPECT_TRUE(s == (Size{0, 0}) || s == (Size{20, 10})) << n;
  }
}

TEST_F(ImageUtilsTest, PixelDimensionsFromTheFileHeaders) {
  EXPECT_EQ(ImageUtils::pixelDimensionsForImageAtPath(write("a.png", png(33, 17))), (Size{33, 17}));
  EXPECT_EQ(
      ImageUtils::pixelDimensionsForImageAtPath(write("b.jpg", *makeImage(40, 30)->jpegRepresentation(0.8))),
      (Size{40, 30}));
  EXPECT_EQ(ImageUtils::pixelDimensionsForImageAtPath(write("c.txt", {'h', 'i'})), (Size{0, 0}));
  EXPECT_EQ(ImageUtils::pixelDimensionsForImageAtPath(home() + "/absent"), (Size{0, 0}));
  EXPECT_EQ(ImageUtils::pixelDimensionsForImageAtPath(home()), (Size{0, 0}));
}

TEST_F(ImageUtilsTest, PhotoUidListIsEncipheredAfreshEachTime) {
  EXPECT_EQ(ImageUtils::getDownloadPhotoEncodedUids({5}), "Sg==");
  EXPECT_EQ(ImageUtils::getDownloadPhotoEncodedUids({1001, 2002}), "Th7Vt5b3yhgm+Q==");
  EXPECT_EQ(ImageUtils::getDownloadPhotoEncodedUids({1001, 2002}), "Th7Vt5b3yhgm+Q==");
  EXPECT_EQ(ImageUtils::getDownloadPhotoEncodedUids({5}), "Sg==");
  // Signed 32-bit decimals: 4294967295 is written -1.
  EXPECT_EQ(ImageUtils::getDownloadPhotoEncodedUids({-1, 0, 2147483647}), "Uh/Ju4rmxRon/0cnXBM2J4w=");
  EXPECT_EQ(ImageUtils::getDownloadPhotoEncodedUids({4294967295LL, 0, 2147483647}),
            "Uh/Ju4rmxRon/0cnXBM2J4w=");
  EXPECT_EQ(ImageUtils::getDownloadPhotoEncodedUids({}), std::nullopt);
}

TEST_F(ImageUtilsTest, PhotoUidKeyIsASetting) {
  EXPECT_EQ(ImageUtils::photoUidKey(), ImageUtils::defaultPhotoUidKey());
  ImageUtils::setPhotoUidKey({1, 2, 3});
  EXPECT_NE(ImageUtils::getDownloadPhotoEncodedUids({5}), "Sg==");
  ImageUtils::setPhotoUidKey({});
  EXPECT_EQ(ImageUtils::getDownloadPhotoEncodedUids({5}), "Sg==");
}

TEST_F(ImageUtilsTest, PhotoUidListFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (ImageUtils::getDownloadPhotoEncodedUids({1001, 2002}) != "Th7Vt5b3yhgm+Q==") ++wrong;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
