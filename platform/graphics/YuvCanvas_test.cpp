#include "platform/graphics/YuvCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace platform {
namespace {

// A 4 x 4 I420 picture whose quadrants have the lumas 16 (top left), 81, 146 and 235 (bottom right), grey.
std::vector<uint8_t> quadrants() {
  std::vector<uint8_t> p(4 * 4 + 2 * 2 * 2, 128);
  const uint8_t lumas[2][2] = {{16, 81}, {146, 235}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) p[size_t(y * 4 + x)] = lumas[y / 2][x / 2];
  return p;
}

uint32_t grey(int luma) {
  const int v = std::clamp((298 * (luma - 16) + 128) >> 8, 0, 255);
  return uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
}

// RGB to I420 and back: the worked values of video-range BT.601, and a picture drawn again close to itself.
TEST(YuvCanvasTest, AnImageBecomesI420ThatDrawsBackAsItself) {
  // Red, white, black and blue in the top row, a grey below them; an odd column and row are left out.
  const uint32_t colours[2][5] = {{0xFF0000, 0xFFFFFF, 0x000000, 0x0000FF, 0x123456},
                                  {0x808080, 0x808080, 0x808080, 0x808080, 0x123456}};
  Bytes pixels(5 * 3 * 4, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint32_t c = colours[std::min(y, 1)][x];
      std::memcpy(&pixels[size_t(y * 5 + x) * 4], &c, 4);
    }
  auto image = Image::imageWithPixels(Image::Format::Rgb24, 5, 3, pixels);
  ASSERT_TRUE(image);
  const auto i420 = i420FromImage(*image, 5, 3);
  ASSERT_EQ(i420.size(), 4u * 2 * 3 / 2);
  EXPECT_EQ(std::vector<uint8_t>(i420.begin(), i420.begin() + 8),
            (std::vector<uint8_t>{82, 235, 16, 41, 126, 126, 126, 126}));
  EXPECT_EQ(i420[8], 90);    // u and v of the top left pixel of each two by two: red, black
  EXPECT_EQ(i420[9], 128);
  EXPECT_EQ(i420[10], 240);
  EXPECT_EQ(i420[11], 128);
  YuvCanvas canvas(4, 2);
  canvas.drawPicture(YuvPicture::i420(i420.data(), 4, 2), 0, 0, 4, 2);
  for (int x : {0, 2}) {
    const uint32_t back = canvas.pixelAt(x, 0), was = colours[0][x];
    for (int shift : {16, 8, 0}) EXPECT_NEAR(int(back >> shift & 0xFF), int(was >> shift & 0xFF), 3) << x;
  }
}

TEST(YuvCanvasTest, RotationCodesTurnThePictureAsTheGlCornersDo) {
  const auto data = quadrants();
  const YuvPicture picture = YuvPicture::i420(data.data(), 4, 4);
  struct Case {
    int rotation;
    int topLeft, topRight, bottomLeft, bottomRight;
  };
  for (const Case& c : std::vector<Case>{{0, 16, 81, 146, 235},
                                         {1, 81, 235, 16, 146},
                                         {2, 235, 146, 81, 16},
                                         {3, 146, 16, 235, 81}}) {
    YuvCanvas canvas(4, 4);
    canvas.drawPicture(picture, 0, 0, 4, 4, PictureMapping::turnedAsDrawn(c.rotation));
    EXPECT_EQ(canvas.pixelAt(0, 0), grey(c.topLeft)) << c.rotation;
    EXPECT_EQ(canvas.pixelAt(3, 0), grey(c.topRight)) << c.rotation;
    EXPECT_EQ(canvas.pixelAt(0, 3), grey(c.bottomLeft)) << c.rotation;
    EXPECT_EQ(canvas.pixelAt(3, 3), grey(c.bottomRight)) << c.rotation;
  }
}

TEST(YuvCanvasTest, TheRectangleCountsFromTheBottomAndIsClippedToTheCanvas) {
  const auto data = quadrants();
  YuvCanvas canvas(8, 8);
  canvas.fill(0, 0, 255);
  // 8 x 4 at the bottom, half of it left of the canvas: the canvas shows the picture's right half.
  canvas.drawPicture(YuvPicture::i420(data.data(), 4, 4), -4, 0, 8, 4);
  EXPECT_EQ(canvas.pixelAt(0, 0), 0x0000FFu);  // the top half keeps the fill
  EXPECT_EQ(canvas.pixelAt(7, 3), 0x0000FFu);
  EXPECT_EQ(canvas.pixelAt(0, 4), grey(81));
  EXPECT_EQ(canvas.pixelAt(3, 7), grey(235));
  EXPECT_EQ(canvas.pixelAt(4, 7), 0x0000FFu);  // right of the rectangle
  // Wholly outside, or an empty rectangle: nothing changes.
  canvas.drawPicture(YuvPicture::i420(data.data(), 4, 4), 20, 20, 4, 4);
  canvas.drawPicture(YuvPicture::i420(data.data(), 4, 4), 0, 0, 0, 4);
  EXPECT_EQ(canvas.pixelAt(3, 7), grey(235));
  EXPECT_EQ(canvas.pixelAt(7, 7), 0x0000FFu);
}

// Drawn larger, smaller, mirrored or cut by the canvas, each canvas pixel shows the picture's pixel under
// its centre: rows and columns read again are the picture's, not their neighbours'.
TEST(YuvCanvasTest, EachPixelShowsThePicturePixelUnderItsCentreAtAnySize) {
  // 8 x 4, every luma its own, each two by two its own chroma.
  std::vector<uint8_t> data(8 * 4 + 2 * 4 * 2);
  for (size_t i = 0; i < 32; ++i) data[i] = uint8_t(20 + 6 * i);
  for (size_t i = 0; i < 8; ++i) data[32 + i] = uint8_t(100 + 7 * i), data[40 + i] = uint8_t(160 - 5 * i);
  const YuvPicture picture = YuvPicture::i420(data.data(), 8, 4);
  const struct {
    const char* name;
    int x, y, w, h;
    PictureMapping mapping;
  } cases[] = {
      {"three times as wide, twice as high", 0, 0, 24, 8, {}},
      {"half as wide", 0, 0, 4, 4, {}},
      {"mirrored", 0, 0, 24, 8, {-1, 0, 1, 0, 1, 0}},
      {"upside down", 0, 0, 16, 12, {1, 0, 0, 0, -1, 1}},
      {"cut on the left and at the top", -6, 2, 24, 8, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    YuvCanvas canvas(20, 8);
    YuvCanvas one(1, 1);
    canvas.drawPicture(picture, c.x, c.y, c.w, c.h, c.mapping);
    const int top = 8 - (c.y + c.h);
    for (int row = std::max(0, top); row < std::min(8, top + c.h); ++row)
      for (int col = std::max(0, c.x); col < std::min(20, c.x + c.w); ++col) {
        const double rx = (col - c.x + 0.5) / c.w, ry = (row - top + 0.5) / c.h;
        const int s = std::clamp(int((c.mapping.a * rx + c.mapping.b * ry + c.mapping.c) * 8), 0, 7);
        const int t = std::clamp(int((c.mapping.d * rx + c.mapping.e * ry + c.mapping.f) * 4), 0, 3);
        // The one pixel of the picture, drawn alone.
        std::vector<uint8_t> single = {data[size_t(t * 8 + s)], data[size_t(t * 8 + s)], data[size_t(t * 8 + s)],
                                       data[size_t(t * 8 + s)], data[size_t(32 + (t / 2) * 4 + s / 2)],
                                       data[size_t(40 + (t / 2) * 4 + s / 2)]};
        one.drawPicture(YuvPicture::i420(single.data(), 2, 2), 0, 0, 1, 1);
        ASSERT_EQ(canvas.pixelAt(col, row), one.pixelAt(0, 0)) << col << "," << row;
      }
  }
}

TEST(YuvCanvasTest, ChromaOfPlanarAndInterleavedPicturesGivesTheSameColours) {
  // Pure red in video range: Y 81, U 90, V 240.
  std::vector<uint8_t> planar = {81, 81, 81, 81, 90, 240};
  std::vector<uint8_t> nv12 = {81, 81, 81, 81, 90, 240};
  YuvPicture a = YuvPicture::i420(planar.data(), 2, 2);
  YuvPicture b;
  b.width = b.height = 2;
  b.y = nv12.data();
  b.yPitch = 2;
  b.u = nv12.data() + 4;
  b.v = nv12.data() + 5;
  b.uvPitch = 2;
  b.uvStep = 2;
  YuvCanvas one(2, 2), two(2, 2);
  one.drawPicture(a, 0, 0, 2, 2);
  two.drawPicture(b, 0, 0, 2, 2);
  const uint32_t red = one.pixelAt(1, 1);
  EXPECT_GE(red >> 16, 250u);
  EXPECT_LE((red >> 8) & 0xFF, 4u);
  EXPECT_LE(red & 0xFF, 4u);
  EXPECT_EQ(two.pixelAt(1, 1), red);
}

TEST(YuvCanvasTest, AnInvalidPictureDrawsNothing) {
  std::vector<uint8_t> data(64, 200);
  YuvCanvas canvas(4, 4);
  YuvPicture narrow = YuvPicture::i420(data.data(), 4, 4);
  narrow.yPitch = 2;  // rows shorter than the picture
  canvas.drawPicture(narrow, 0, 0, 4, 4);
  YuvPicture missing = YuvPicture::i420(data.data(), 4, 4);
  missing.v = nullptr;
  canvas.drawPicture(missing, 0, 0, 4, 4);
  EXPECT_EQ(canvas.pixelAt(2, 2), 0u);
}

TEST(PictureSurfaceTest, EveryPresentIsANewVersionSeenFromAnotherThread) {
  PictureSurface surface;
  YuvCanvas canvas(2, 2);
  canvas.fill(1, 2, 3);
  EXPECT_EQ(surface.version(), 0u);
  EXPECT_FALSE(surface.picture());
  std::thread([&] { surface.present(canvas.snapshot(2)); }).join();
  EXPECT_EQ(surface.version(), 1u);
  ASSERT_TRUE(surface.picture());
  EXPECT_EQ(surface.picture()->pixelAt(1, 1), 0xFF010203u);
  EXPECT_EQ(surface.picture()->size().width, 1.0f);
  surface.clear();
  EXPECT_EQ(surface.version(), 2u);
  EXPECT_FALSE(surface.picture());
}

}  // namespace
}  // namespace platform
