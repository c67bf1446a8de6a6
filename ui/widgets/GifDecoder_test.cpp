#include "ui/widgets/GifDecoder.h"

#include <gtest/gtest.h>

#include "testing/screen/ScreenTest.h"
#include "ui/widgets/ImageViewerController.h"

namespace {

// Where a frame lies in its picture: the whole picture unless given.
struct FrameBox {
  int left = 0, top = 0, width = -1, height = -1;
};

// A GIF writer for examples: a 4-colour palette (red, green, blue, white) and frames of indices, coded
// with 3-bit LZW codes that never grow (a clear code before every pair of indices).
class GifWriter {
 public:
  GifWriter(int width, int height) : width_(width), height_(height) {
    append("GIF89a");
    u16(width);
    u16(height);
    bytes_.insert(bytes_.end(), {0x81, 0, 0});  // global palette of 4 entries
    bytes_.insert(bytes_.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
  }
  // disposal 0..3, delay in 1/100 s, transparent index or -1.
  void frame(const std::vector<uint8_t>& indices, int delay, int transparent = -1, int disposal = 0,
             bool interlaced = false, FrameBox box = {}) {
    bytes_.insert(bytes_.end(), {0x21, 0xF9, 4, static_cast<uint8_t>((disposal << 2) | (transparent >= 0))});
    u16(delay);
    bytes_.insert(bytes_.end(), {static_cast<uint8_t>(transparent >= 0 ? transparent : 0), 0});
    bytes_.push_back(0x2C);
    u16(box.left);
    u16(box.top);
    u16(box.width < 0 ? width_ : box.width);
    u16(box.height < 0 ? height_ : box.height);
    bytes_.push_back(interlaced ? 0x40 : 0);
    bytes_.push_back(2);  // minimum code size
    std::vector<int> codes;
    for (size_t i = 0; i < indices.size(); ++i) {
      if (i % 2 == 0) codes.push_back(4);
      codes.push_back(indices[i]);
    }
    codes.push_back(5);
    std::vector<uint8_t> packed;
    uint32_t bits = 0;
    int count = 0;
    for (int c : codes) {
      bits |= static_cast<uint32_t>(c) << count;
      count += 3;
      while (count >= 8) {
        packed.push_back(static_cast<uint8_t>(bits));
        bits >>= 8;
        count -= 8;
      }
    }
    if (count > 0) packed.push_back(static_cast<uint8_t>(bits));
    bytes_.push_back(static_cast<uint8_t>(packed.size()));
    bytes_.insert(bytes_.end(), packed.begin(), packed.end());
    bytes_.push_back(0);
  }
  platform::Bytes finish() {
    platform::Bytes out = bytes_;
    out.push_back(0x3B);
    return out;
  }

 private:
  void append(const char* text) { bytes_.insert(bytes_.end(), text, text + strlen(text)); }
  void u16(int v) { bytes_.insert(bytes_.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
  int width_, height_;
  platform::Bytes bytes_;
};

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kClear = 0x00000000;

std::vector<uint32_t> pixelsOf(const platform::Image& image) {
  std::vector<uint32_t> out;
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x) out.push_back(image.pixelAt(x, y));
  return out;
}

TEST(GifDecoderTest, FramesComposeOverEarlierOnesAsTheirDisposalSays) {
  GifWriter gif(2, 2);
  gif.frame({0, 0, 0, 0}, 20);
  gif.frame({3, 1, 3, 1}, 30, 3);                 // white is transparent: the red shows through
  gif.frame({2, 3, 3, 3}, 0, 3, /*disposal=*/2);  // then cleared to transparent
  gif.frame({3, 3, 3, 2}, 10, 3);
  auto animation = decodeGif(gif.finish());
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->frames.size(), 4u);
  EXPECT_EQ(pixelsOf(*animation->frames[0]), (std::vector<uint32_t>{kRed, kRed, kRed, kRed}));
  EXPECT_EQ(pixelsOf(*animation->frames[1]), (std::vector<uint32_t>{kRed, kGreen, kRed, kGreen}));
  EXPECT_EQ(pixelsOf(*animation->frames[2]), (std::vector<uint32_t>{kBlue, kGreen, kRed, kGreen}));
  EXPECT_EQ(pixelsOf(*animation->frames[3]), (std::vector<uint32_t>{kClear, kClear, kClear, kBlue}));
  EXPECT_DOUBLE_EQ(animation->duration, 0.2 + 0.3 + 0.1 + 0.1);  // no delay counts 0.1 s
}

TEST(GifDecoderTest, InterlacedRowsArriveInFourPasses) {
  // Rows 0..4 arrive as 0, 4, 2, 1, 3.
  GifWriter gif(1, 5);
  gif.frame({0, 1, 2, 0, 1}, 10, -1, 0, true);
  auto animation = decodeGif(gif.finish());
  ASSERT_TRUE(animation);
  EXPECT_EQ(pixelsOf(*animation->frames[0]), (std::vector<uint32_t>{kRed, kRed, kBlue, kGreen, kGreen}));
}

TEST(GifDecoderTest, DamagedOrForeignDataGivesNothing) {
  GifWriter gif(2, 2);
  gif.frame({0, 1, 2, 3}, 10);
  const platform::Bytes whole = gif.finish();
  ASSERT_TRUE(decodeGif(whole));
  for (size_t n = 0; n + 1 < whole.size(); ++n) {
    platform::Bytes prefix(whole.begin(), whole.begin() + static_cast<long>(n));
    EXPECT_FALSE(decodeGif(prefix)) << n;
  }
  EXPECT_FALSE(decodeGif(platform::Bytes{'P', 'N', 'G'}));
  platform::Bytes huge = whole;
  huge[6] = huge[7] = 0xFF;  // 65535 points wide
  EXPECT_FALSE(decodeGif(huge));
  platform::Bytes badCode = whole;
  // The first code after the clear names an entry that does not exist yet.
  const size_t lzwStart = 13 + 12 + 8 + 10 + 2;
  badCode[lzwStart] = static_cast<uint8_t>(4 | (7 << 3));
  EXPECT_FALSE(decodeGif(badCode));
}

TEST(GifDecoderTest, AFrameReachingPastThePictureIsClippedToIt) {
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  struct Case {
    FrameBox box;
    bool interlaced;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> shown;
  };
  const Case cases[] = {
      // 3x3 from column 1: its first column lands on the picture's second.
      {{1, 0, 3, 3}, false, {0, 1, 2, 2, 1, 0, 1, 1, 1}, {kClear, kRed, kClear, kBlue}},
      // 1x5 interlaced: rows arrive as 0, 4, 2, 1, 3; rows 0 and 1 land on the picture.
      {{0, 0, 1, 5}, true, {0, 1, 2, 3, 1}, {kRed, kClear, kWhite, kClear}},
  };
  for (const Case& c : cases) {
    GifWriter gif(2, 2);
    gif.frame(c.indices, 10, -1, 0, c.interlaced, c.box);
    auto animation = decodeGif(gif.finish());
    ASSERT_TRUE(animation) << c.interlaced;
    EXPECT_EQ(pixelsOf(*animation->frames[0]), c.shown) << c.interlaced;
  }
}

TEST(GifDecoderTest, AFrameBeyondTheSideLimitOrTheDecodingBudgetIsRefused) {
  struct Case {
    int width, height;
    FrameBox box;
    int frames;
    bool decodes;
  };
  const Case cases[] = {
      {2, 2, {0, 0, 65534, 65535}, 1, false},  // would take a 4 GB buffer
      {2, 2, {0, 0, kGifMaxSide + 1, 1}, 1, false},
      {2, 2, {0, 0, kGifMaxSide, kGifMaxSide}, 1, true},  // only its first two rows are decoded
      // Each frame's rows reach the bottom of a one-pixel-wide picture: the second passes the budget.
      {1, kGifMaxSide, {0, 0, kGifMaxSide, kGifMaxSide}, 1, true},
      {1, kGifMaxSide, {0, 0, kGifMaxSide, kGifMaxSide}, 2, false},
  };
  for (const Case& c : cases) {
    GifWriter gif(c.width, c.height);
    for (int i = 0; i < c.frames; ++i) gif.frame({0, 1, 2, 3}, 10, -1, 0, false, c.box);
    auto animation = decodeGif(gif.finish());
    EXPECT_EQ(animation.has_value(), c.decodes) << c.width << "x" << c.height << ", frame " << c.box.width
                                                << "x" << c.box.height << " times " << c.frames;
    if (animation) EXPECT_EQ(animation->frames[0]->pixelAt(0, 0), kRed);
  }
}

using GifViewerTest = kivotest::ScreenTest;

TEST_F(GifViewerTest, ViewerPlaysTheFramesOfAnAnimatedPicture) {
  GifWriter gif(2, 2);
  gif.frame({0, 0, 0, 0}, 50);
  gif.frame({1, 1, 1, 1}, 50);
  auto viewer = ImageViewerController::initWithGif(gif.finish());
  show(viewer);
  platform::ImageView* image = viewer->imageView();
  ASSERT_EQ(image->animationImages().size(), 2u);
  EXPECT_TRUE(image->isAnimating());
  EXPECT_DOUBLE_EQ(image->animationDuration, 1.0);
  EXPECT_EQ(image->displayedImage()->pixelAt(0, 0), kRed);
  runFor(0.5);
  EXPECT_EQ(image->displayedImage()->pixelAt(0, 0), kGreen);
}

}  // namespace
