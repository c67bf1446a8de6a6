#include "platform/display/ScreenFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/core/LargeBuffers.h"
#include "testing/fixture/HeapUsage.h"

namespace {

using platform::BandedPicture;
using platform::Bytes;
using platform::FrameRegion;
using platform::Image;

// Pixels that tell every place apart.
std::shared_ptr<Image> numbered(int width, int height, uint8_t seed) {
  Bytes pixels(size_t(width) * size_t(height) * 4);
  for (size_t at = 0; at < pixels.size(); ++at) pixels[at] = uint8_t(at * 31 + seed);
  return Image::imageWithPixels(Image::Format::Argb32, width, height, std::move(pixels));
}

uint32_t pixelAt(const uint8_t* row, int x) {
  uint32_t p = 0;
  std::memcpy(&p, row + size_t(x) * 4, 4);
  return p;
}

// Over a picture whose last band is short, parts that start, end and lie inside bands, at its edges: the
// picture drawn over holds the part inside the region and the picture under it everywhere else, shares the
// rows of the bands it left alone, and leaves the picture under it as it was.
TEST(BandedPictureTest, ADrawingOverCopiesOnlyTheBandsItTouches) {
  const int w = 40, h = 2 * BandedPicture::kBandRows + 5;
  auto under = BandedPicture::of(numbered(w, h, 1));
  ASSERT_TRUE(under);
  const auto before = under->pixelsOf({0, 0, w, h});
  for (const FrameRegion r : {FrameRegion{5, 14, 10, 20}, FrameRegion{0, 0, w, 1}, FrameRegion{39, h - 1, 1, 1},
                              FrameRegion{0, BandedPicture::kBandRows, w, BandedPicture::kBandRows}}) {
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                 std::to_string(r.height));
    auto part = numbered(r.width, r.height, 7);
    auto over = under->drawnOver(part, r);
    ASSERT_TRUE(over);
    for (int y = 0; y < h; ++y) {
      const bool touched = y / BandedPicture::kBandRows >= r.y / BandedPicture::kBandRows &&
                           y / BandedPicture::kBandRows <= (r.y + r.height - 1) / BandedPicture::kBandRows;
      EXPECT_EQ(over->sharesRow(*under, y), !touched) << y;
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        const uint32_t want = inside ? pixelAt(part->pixels().data() + size_t(part->bytesPerRow()) * size_t(y - r.y), x - r.x)
                                     : pixelAt(under->row(y), x);
        ASSERT_EQ(pixelAt(over->row(y), x), want) << x << "," << y;
      }
    }
    EXPECT_EQ(platform::changedRegion(*under, *over), r);
    EXPECT_EQ(platform::changedRegion(*under, *over, r), r);
    EXPECT_EQ(under->pixelsOf({0, 0, w, h}), before);
  }
  // A part that does not fit its region, or a region outside the picture.
  auto part = numbered(4, 4, 3);
  EXPECT_FALSE(under->drawnOver(part, {0, 0, 4, 5}));
  EXPECT_FALSE(under->drawnOver(part, {w - 3, 0, 4, 4}));
  EXPECT_FALSE(under->drawnOver(part, {0, h - 3, 4, 4}));
  EXPECT_FALSE(under->pixelsOf({-1, 0, 4, 4}));
}

// A part as wide as the picture lends its rows to the bands it covers whole; the picture holds the part's
// pixels, and keeps no more than kKeptParts parts alive for the rows they still show.
TEST(BandedPictureTest, APartAsWideAsThePictureLendsItsRowsToTheBandsItCovers) {
  constexpr int kRows = BandedPicture::kBandRows;
  const int w = 24, h = 12 * kRows;
  auto picture = BandedPicture::of(numbered(w, h, 1));
  ASSERT_TRUE(picture);
  // From a band's middle over two bands whole to the next band's middle.
  auto part = numbered(w, 3 * kRows, 5);
  const FrameRegion region{0, kRows / 2, w, 3 * kRows};
  auto over = picture->drawnOver(part, region);
  ASSERT_TRUE(over);
  for (int y = 0; y < h; ++y) {
    const bool inside = y >= region.y && y < region.y + region.height;
    const uint8_t* want = inside ? part->pixels().data() + size_t(part->bytesPerRow()) * size_t(y - region.y) : picture->row(y);
    EXPECT_EQ(std::memcmp(over->row(y), want, size_t(w) * 4), 0) << y;
    const bool lent = y >= kRows && y < 3 * kRows;
    if (inside) EXPECT_EQ(over->row(y) == want, lent) << y;
  }
  // Parts one under another, each over bands of its own: past kKeptParts kept, a part is copied instead.
  std::vector<std::weak_ptr<Image>> parts;
  for (int i = 0; i < 2 * BandedPicture::kKeptParts; ++i) {
    auto next = numbered(w, kRows, uint8_t(10 + i));
    parts.push_back(next);
    const FrameRegion r{0, (i % 12) * kRows, w, kRows};
    over = over->drawnOver(next, r);
    ASSERT_TRUE(over);
    EXPECT_EQ(std::memcmp(over->row(r.y), next->pixels().data(), size_t(w) * 4), 0);
  }
  part.reset();
  int alive = 0;
  for (const auto& p : parts) alive += p.expired() ? 0 : 1;
  EXPECT_LE(alive, BandedPicture::kKeptParts);
  EXPECT_GE(alive, 1);
}

// What changed is looked for only where the caller says it lies; alike pictures change nowhere.
TEST(BandedPictureTest, ChangedRegionLooksOnlyWhereItIsTold) {
  auto under = BandedPicture::of(numbered(32, 32, 1));
  auto over = under->drawnOver(numbered(2, 2, 9), {20, 20, 2, 2});
  ASSERT_TRUE(over);
  EXPECT_EQ(platform::changedRegion(*under, *over, {0, 0, 16, 16}), FrameRegion{});
  EXPECT_EQ(platform::changedRegion(*under, *over, {21, 0, 11, 32}), (FrameRegion{21, 20, 1, 2}));
  EXPECT_EQ(platform::changedRegion(*under, *under), FrameRegion{});
  EXPECT_EQ(platform::changedRegion(*under, *over, {-5, -5, 100, 100}), (FrameRegion{20, 20, 2, 2}));
}

// What changed around a hole: changes inside it are left out, those around it found on each side, and the
// region found may reach into the hole between them.
TEST(BandedPictureTest, ChangedRegionAroundAHoleLeavesOutWhatChangedInIt) {
  auto under = BandedPicture::of(numbered(64, 64, 1));
  auto changedAt = [&](std::initializer_list<FrameRegion> parts) {
    auto picture = under;
    for (const FrameRegion& r : parts) picture = picture->drawnOver(numbered(r.width, r.height, 7), r);
    return picture;
  };
  const FrameRegion whole{0, 0, 64, 64}, hole{20, 20, 20, 20};
  const struct {
    const char* name;
    std::shared_ptr<const BandedPicture> after;
    FrameRegion within, hole, expected;
  } cases[] = {
      {"inside only", changedAt({{22, 24, 10, 10}}), whole, hole, {}},
      {"above", changedAt({{22, 24, 10, 10}, {30, 4, 4, 3}}), whole, hole, {30, 4, 4, 3}},
      {"left and right", changedAt({{10, 25, 3, 3}, {50, 30, 2, 2}, {25, 25, 5, 5}}), whole, hole, {10, 25, 42, 7}},
      {"below, cut by within", changedAt({{5, 50, 40, 4}}), {0, 0, 64, 52}, hole, {5, 50, 40, 2}},
      {"a hole outside within", changedAt({{22, 24, 10, 10}}), {0, 0, 64, 18}, hole, {}},
      {"no hole", changedAt({{22, 24, 10, 10}}), whole, {}, {22, 24, 10, 10}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.after) << c.name;
    EXPECT_EQ(platform::changedRegionAround(*under, *c.after, c.within, c.hole), c.expected) << c.name;
  }
  EXPECT_TRUE(platform::holds(hole, {20, 20, 20, 20}));
  EXPECT_FALSE(platform::holds(hole, {19, 20, 5, 5}));
  EXPECT_FALSE(platform::holds(hole, {}));
}

// What frames are written with is kept by the piece workers, made whole as they are made, and by no other
// thread: however the pieces of many frames fall, and however often a thread writes a frame alone, the heap
// stays as it was once the workers stood ready.
TEST(FramePieceWorkersTest, WhatWritersKeepIsMadeWithTheWorkersAndNowhereElse) {
  if (!kivotest::heapHandsBackFreedChunks()) GTEST_SKIP() << "the sanitizer's heap holds freed memory back";
  // On a thread of its own: one that never wrote a frame before.
  std::thread([] {
    auto picture = BandedPicture::of(numbered(640, 960, 5));
    ASSERT_TRUE(picture);
    const FrameRegion whole{0, 0, picture->pixelWidth(), picture->pixelHeight()};
    platform::FramePieceWorkers workers(3);
    platform::LargeBuffers::clear();
    const size_t before = kivotest::heapBytesInUse();
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(platform::encodeFrameRegion(*picture, whole, &workers));
      ASSERT_TRUE(platform::encodeFrameRegionCover(*picture, whole, &workers));
      ASSERT_TRUE(platform::encodeFrameRegion(*picture, {0, 0, 64, 64}));
    }
    platform::LargeBuffers::clear();
    const size_t after = kivotest::heapBytesInUse();
    EXPECT_LT(after, before + 256 * 1024) << before << " -> " << after;
  }).join();
}

}  // namespace
