#include "platform/ui/CairoGraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/TextLayout.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

constexpr float kPi = 3.14159265f;

// Colour channels of a pixel (alpha undone), for readable expectations.
struct Rgba {
  int r, g, b, a;
};
Rgba at(const Image& image, float x, float y) {
  uint32_t p = image.pixelAt(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
  return Rgba{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF),
              static_cast<int>(p >> 24)};
}
bool near(Rgba p, Rgba want, int tolerance = 3) {
  return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
         std::abs(p.b - want.b) <= tolerance && std::abs(p.a - want.a) <= tolerance;
}
#define EXPECT_PIXEL(image, x, y, ...)                                                               \
  do {                                                                                               \
    Rgba got_ = at(*(image), x, y);                                                                  \
    EXPECT_TRUE(near(got_, Rgba{__VA_ARGS__})) << "at (" << (x) << ", " << (y) << "): " << got_.r << "," \
                                               << got_.g << "," << got_.b << "," << got_.a;          \
  } while (0)

// The box (in pixels) of everything not transparent; empty when nothing is drawn.
struct Ink {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  bool empty() const { return maxX < 0; }
};
Ink inkOf(const Image& image) {
  Ink ink;
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if ((image.pixelAt(x, y) >> 24) > 16) {
        ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
        ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
      }
  return ink;
}

class CairoGraphicsContextTest : public kivotest::KivoTest {};

TEST_F(CairoGraphicsContextTest, FillsStrokesAndBlendsColoursWithAlpha) {
  CairoGraphicsContext c(Size{40, 40}, 2);
  c.setFillColor(Color::redColor());
  c.fillRect(Rect(0, 0, 20, 20));
  c.setFillColor(Color::blueColor().withAlpha(0.5f));
  c.fillRect(Rect(10, 10, 20, 20));  // over the red at (15, 15), alone at (25, 25)
  c.setStrokeColor(Color::greenColor());
  c.setLineWidth(4);
  c.strokeLine(Point{0, 36}, Point{40, 36});
  auto img = c.image();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelWidth(), 80);
  EXPECT_EQ(img->size(), (Size{40, 40}));
  EXPECT_PIXEL(img, 5, 5, 255, 0, 0, 255);
  EXPECT_PIXEL(img, 15, 15, 128, 0, 127, 255);
  EXPECT_PIXEL(img, 25, 25, 0, 0, 255, 128);
  EXPECT_PIXEL(img, 20, 35, 0, 255, 0, 255);
  EXPECT_PIXEL(img, 20, 33, 0, 0, 0, 0);  // the 4-point line covers 34..38 only
  EXPECT_PIXEL(img, 35, 5, 0, 0, 0, 0);
}

TEST_F(CairoGraphicsContextTest, ClipSaveRestoreAndTransforms) {
  CairoGraphicsContext c(Size{100, 100}, 1);
  c.saveState();
  c.clipToRect(Rect(0, 0, 50, 100));
  c.setFillColor(Color::redColor());
  c.fillRect(Rect(0, 0, 100, 10));  // only the left half is inside the clip
  c.restoreState();
  c.fillRect(Rect(0, 90, 100, 10));  // clip and colour restored: black everywhere
  c.saveState();
  c.concatTransform(AffineTransform::translation(50, 50));
  c.concatTransform(AffineTransform::rotation(kPi / 2));  // +x now points down the screen
  c.concatTransform(AffineTransform::scale(2, 2));
  c.setFillColor(Color::blueColor());
  c.fillRect(Rect(0, 0, 10, 5));  // lands on x 40..50, y 50..70
  c.restoreState();
  auto img = c.image();
  EXPECT_PIXEL(img, 25, 5, 255, 0, 0, 255);
  EXPECT_PIXEL(img, 75, 5, 0, 0, 0, 0);
  EXPECT_PIXEL(img, 75, 95, 0, 0, 0, 255);
  EXPECT_PIXEL(img, 45, 65, 0, 0, 255, 255);
  EXPECT_PIXEL(img, 55, 55, 0, 0, 0, 0);
}

TEST_F(CairoGraphicsContextTest, PathsArcsRoundedRectsAndPathClips) {
  CairoGraphicsContext c(Size{100, 100}, 1);
  // A pie slice: the quarter from +x to +y (the lower right of the circle).
  c.setFillColor(Color::redColor());
  c.beginPath();
  c.moveToPoint(Point{50, 50});
  c.addArc(Point{50, 50}, 40, 0, kPi / 2, true);
  c.closePath();
  c.fillPath();
  // A rounded rectangle outline with round caps.
  c.setStrokeColor(Color::blueColor());
  c.setLineWidth(2);
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.addRoundedRect(Rect(2, 2, 40, 40), 10);
  c.strokePath();
  auto img = c.image();
  EXPECT_PIXEL(img, 70, 70, 255, 0, 0, 255);  // inside the slice
  EXPECT_PIXEL(img, 30, 70, 0, 0, 0, 0);      // the lower left quarter is empty
  EXPECT_PIXEL(img, 70, 30, 0, 0, 0, 0);
  EXPECT_PIXEL(img, 20, 2, 0, 0, 255, 255);  // the straight top edge
  EXPECT_PIXEL(img, 3, 3, 0, 0, 0, 0);       // the corner is rounded away
  EXPECT_PIXEL(img, 20, 20, 0, 0, 0, 0);     // stroked, not filled

  CairoGraphicsContext clipped(Size{40, 40}, 1);
  clipped.beginPath();
  clipped.addEllipseInRect(Rect(0, 0, 40, 40));
  clipped.clipToPath();
  clipped.setFillColor(Color::greenColor());
  clipped.fillRect(Rect(0, 0, 40, 40));
  auto round = clipped.image();
  EXPECT_PIXEL(round, 20, 20, 0, 255, 0, 255);
  EXPECT_PIXEL(round, 1, 1, 0, 0, 0, 0);
}

TEST_F(CairoGraphicsContextTest, ImagesDrawScaledAndStretchBetweenTheirCaps) {
  // A 3 × 3 point image at scale 2: a red left column, a green middle column, a blue right column.
  Bytes px(6 * 6 * 4);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      uint32_t argb = x < 2 ? 0xFFFF0000u : x < 4 ? 0xFF00FF00u : 0xFF0000FFu;
      std::memcpy(&px[(y * 6 + x) * 4], &argb, 4);
    }
  auto image = Image::imageWithPixels(Image::Format::Argb32, 6, 6, px, 2);
  CairoGraphicsContext c(Size{60, 40}, 1);
  c.drawImage(image, Rect(0, 0, 30, 10));                           // scaled whole: thirds of 10 points
  c.drawImage(image->stretchableImage(1, 0), Rect(0, 20, 60, 10));  // caps keep 1 point each
  auto img = c.image();
  EXPECT_PIXEL(img, 5, 5, 255, 0, 0, 255);
  EXPECT_PIXEL(img, 15, 5, 0, 255, 0, 255);
  EXPECT_PIXEL(img, 25, 5, 0, 0, 255, 255);
  EXPECT_PIXEL(img, 0.5f, 25, 255, 0, 0, 255);
  EXPECT_PIXEL(img, 3, 25, 0, 255, 0, 255);  // the stretched middle reaches almost to the edges
  EXPECT_PIXEL(img, 56, 25, 0, 255, 0, 255);
  EXPECT_PIXEL(img, 59.5f, 25, 0, 0, 255, 255);
}

// A stretched picture of one colour comes out of that colour everywhere inside it: its parts meet on whole
// pixels, so no row or column where two of them meet shows the background through (a lighter line across a
// button), drawn smaller than its caps or larger, at whole or fractional places, upright or turned. The
// pictures are the sizes of the screens' own: a full-width button's (44 points, caps of 20, in a 40-point
// row), a friend request's button (30 points, caps 12 and 15, 28 high), a chat bubble (40 points, caps 21 and
// 20, 38 high).
TEST_F(CairoGraphicsContextTest, AStretchedPictureShowsNoSeamAtAnySize) {
  struct Case {
    const char* name;
    int width, height, leftCap, topCap;  // the picture, in points at scale 2
    Rect to;
    bool turned = false;  // a quarter turn about the canvas's centre
  };
  const Case cases[] = {
      {"a button smaller than its caps", 44, 44, 20, 20, Rect(10, 10, 300, 40)},
      {"smaller than its caps both ways", 44, 44, 20, 20, Rect(4, 60, 31, 37)},
      {"smaller at a fractional place", 44, 44, 20, 20, Rect(40.3f, 60.7f, 250.4f, 40.2f)},
      {"larger", 44, 44, 20, 20, Rect(10, 110, 300, 60)},
      {"larger at a fractional place", 44, 44, 20, 20, Rect(10.25f, 180.6f, 299.3f, 61.3f)},
      {"smaller, turned a quarter", 44, 44, 20, 20, Rect(80.3f, 100.6f, 160, 40), true},
      {"a friend request's button", 36, 30, 12, 15, Rect(60, 137, 90, 28)},
      {"a chat bubble", 40, 40, 21, 20, Rect(65.5f, 120.25f, 118, 38)},
  };
  constexpr uint32_t kGrey = 0xFF606060u;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes px(size_t(c.width) * c.height * 4 * 4);
    for (size_t i = 0; i < px.size(); i += 4) std::memcpy(&px[i], &kGrey, 4);
    auto picture = Image::imageWithPixels(Image::Format::Argb32, c.width * 2, c.height * 2, px, 2)
                       ->stretchableImage(c.leftCap, c.topCap);
    CairoGraphicsContext context(Size{320, 260}, 2);
    context.setFillColor(Color::whiteColor());
    context.fillRect(Rect(0, 0, 320, 260));
    if (c.turned) {
      context.concatTransform(AffineTransform::translation(160, 130));
      context.concatTransform(AffineTransform::rotation(std::acos(-1.0) / 2));  // a quarter exactly
      context.concatTransform(AffineTransform::translation(-160, -130));
    }
    context.drawImage(picture, c.to);
    auto img = context.image();
    ASSERT_TRUE(img);
    // The pixels wholly inside the drawn box.
    double x0 = c.to.x() * 2, y0 = c.to.y() * 2, x1 = c.to.maxX() * 2, y1 = c.to.maxY() * 2;
    if (c.turned) {  // (x, y) lands on (290 - y, x - 30) points
      std::tie(x0, y0, x1, y1) = std::make_tuple(580 - y1, x0 - 60, 580 - y0, x1 - 60);
    }
    int off = 0;
    std::string first;
    for (int y = int(std::ceil(y0)); y < int(std::floor(y1)); ++y)
      for (int x = int(std::ceil(x0)); x < int(std::floor(x1)); ++x) {
        const uint32_t p = img->pixelAt(x, y);
        const bool grey = (p >> 24) == 0xFF && std::abs(int((p >> 16) & 0xFF) - 0x60) <= 1 &&
                          std::abs(int((p >> 8) & 0xFF) - 0x60) <= 1 && std::abs(int(p & 0xFF) - 0x60) <= 1;
        if (!grey && off++ == 0) first = std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(p & 0xFF);
      }
    EXPECT_EQ(off, 0) << "the first pixel off the picture's grey, at " << first;
  }
}

// An image drawn again at one size is drawn from its copy scaled once: pixel for pixel as the first drawing,
// up or down, opaque or see-through, over what lies under it, wherever it lands on whole pixels, small or as
// large as a screen.
TEST_F(CairoGraphicsContextTest, AnImageDrawnAgainAtOneSizeLooksAsTheFirstTime) {
  struct Case {
    const char* name;
    int width, height;
    Image::Format format;
    Rect to;
    Size canvas = Size{60, 40};
  };
  const Case cases[] = {
      {"twice as large", 20, 12, Image::Format::Argb32, Rect(3, 5, 40, 24)},
      {"half", 40, 24, Image::Format::Rgb24, Rect(0.5f, 1, 20, 12)},
      {"a third larger", 30, 18, Image::Format::Argb32, Rect(2, 2, 40, 24)},
      {"stretched one way", 16, 16, Image::Format::Rgb24, Rect(1, 1, 50, 8)},
      {"large", 100, 100, Image::Format::Rgb24, Rect(10, 20, 300, 400), Size{320, 480}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes px(size_t(c.width) * c.height * 4);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const uint32_t alpha = c.format == Image::Format::Argb32 ? uint32_t(80 + 7 * x) & 0xFF : 0xFF;
        // Premultiplied: no channel above the alpha.
        const uint32_t argb = (alpha << 24) | ((x * 13 * alpha / 255) % (alpha + 1)) << 16 |
                              ((y * 29 * alpha / 255) % (alpha + 1)) << 8 | ((x * y * alpha / 255) % (alpha + 1));
        std::memcpy(&px[(size_t(y) * c.width + x) * 4], &argb, 4);
      }
    auto image = Image::imageWithPixels(c.format, c.width, c.height, px);
    auto draw = [&] {
      CairoGraphicsContext context(c.canvas, 2);
      context.setFillColor(Color::rgba(0.1f, 0.5f, 0.3f));
      context.fillRect(Rect(0, 0, 30, 40));
      context.drawImage(image, c.to);
      return context.image();
    };
    auto first = draw();
    draw();  // the second time makes the copy
    auto again = draw();
    ASSERT_TRUE(first && again);
    int differing = 0;
    for (int y = 0; y < first->pixelHeight(); ++y)
      for (int x = 0; x < first->pixelWidth(); ++x) differing += first->pixelAt(x, y) != again->pixelAt(x, y);
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(CairoGraphicsContextTest, PatternColoursAndShadowsAndTransparencyLayers) {
  CairoGraphicsContext c(Size{60, 60}, 1);
  // A 2 × 1 pattern of red and blue repeats across the fill.
  Bytes px(2 * 4);
  uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
  std::memcpy(&px[0], &red, 4);
  std::memcpy(&px[4], &blue, 4);
  c.setFillColor(Color::withPatternImage(Image::imageWithPixels(Image::Format::Argb32, 2, 1, px)));
  c.fillRect(Rect(0, 0, 10, 10));
  c.setShadow(Size{5, 5}, 0, Color::black().withAlpha(0.5f));
  c.setFillColor(Color::whiteColor());
  c.fillRect(Rect(20, 20, 10, 10));
  c.setShadow(Size{}, 0, Color::clear());
  c.beginTransparencyLayer(0.5f);
  c.setFillColor(Color::greenColor());
  c.fillRect(Rect(40, 0, 10, 10));
  c.fillRect(Rect(45, 0, 10, 10));  // overlapping fills within one layer do not add up
  c.endTransparencyLayer();
  auto img = c.image();
  EXPECT_PIXEL(img, 4, 4, 255, 0, 0, 255);
  EXPECT_PIXEL(img, 5, 4, 0, 0, 255, 255);
  EXPECT_PIXEL(img, 25, 25, 255, 255, 255, 255);
  EXPECT_PIXEL(img, 33, 33, 0, 0, 0, 128);  // the shadow below and right of it
  EXPECT_PIXEL(img, 22, 33, 0, 0, 0, 0);
  EXPECT_PIXEL(img, 47, 5, 0, 255, 0, 128);
}

TEST_F(CairoGraphicsContextTest, AShadowBlurSoftensTheEdgeSmoothlyAtTheDrawingsScale) {
  // Blur 6 points: a deviation of 3 points, 6 pixels at this scale.
  CairoGraphicsContext c(Size{80, 50}, 2);
  c.setShadow(Size{0, 2}, 6, Color::black());
  c.setFillColor(Color::whiteColor());
  c.fillRect(Rect(20, 10, 40, 20));
  auto img = c.image();
  auto alphaAt = [&](float x, float y) { return at(*img, x, y).a; };
  // Left of the rectangle only the shadow shows: half its strength at the edge, fading as a Gaussian
  // does (under a fifth about one deviation out, almost nothing at three), with no steps on the way.
  EXPECT_NEAR(alphaAt(19.75f, 20), 128, 20);
  EXPECT_NEAR(alphaAt(17, 20), 46, 12);
  EXPECT_LT(alphaAt(11, 20), 4);
  for (float x = 12; x < 19.5f; x += 0.5f) EXPECT_LT(alphaAt(x, 20), alphaAt(x + 0.5f, 20)) << "at x " << x;
  // The offset moves it down: below the rectangle it is darker than at its top.
  EXPECT_GT(alphaAt(40, 31), alphaAt(40, 9));
  EXPECT_PIXEL(img, 40, 20, 255, 255, 255, 255);
}

TEST_F(CairoGraphicsContextTest, ImageContextsNestAndYieldTheirPictures) {
  EXPECT_EQ(currentGraphicsContext(), nullptr);
  EXPECT_EQ(imageFromCurrentImageContext(), nullptr);
  beginImageContext(Size{10, 10}, false, 0);  // at the screen's scale
  currentGraphicsContext()->setFillColor(Color::redColor());
  currentGraphicsContext()->fillRect(Rect(0, 0, 10, 10));
  beginImageContext(Size{4, 4}, true, 1);
  auto inner = imageFromCurrentImageContext();
  endImageContext();
  auto outer = imageFromCurrentImageContext();
  endImageContext();
  endImageContext();  // one end too many changes nothing
  EXPECT_EQ(currentGraphicsContext(), nullptr);
  ASSERT_TRUE(inner && outer);
  EXPECT_EQ(inner->pixelWidth(), 4);
  EXPECT_PIXEL(inner, 1, 1, 255, 255, 255, 255);  // opaque contexts start white
  EXPECT_EQ(outer->pixelWidth(), 20);
  EXPECT_PIXEL(outer, 5, 5, 255, 0, 0, 255);
}

// ---- text ----

class TextDrawingTest : public CairoGraphicsContextTest {
 protected:
  void SetUp() override {
    CairoGraphicsContextTest::SetUp();
    TextMetrics::install(std::make_shared<PangoTextMetrics>());
  }
};

// Kept measures answer what a fresh measure would: each thing that changes a measure (text, size, weight,
// face, box, mode) has a measure of its own, and what is kept is emptied when full without losing answers.
TEST_F(TextDrawingTest, KeptMeasuresAnswerAsFreshOnes) {
  struct Case {
    std::string text;
    Font font;
    Size box;
    LineBreakMode mode;
  };
  const std::string longText = "A sentence long enough to wrap in a narrow box, twice over at least";
  const std::vector<Case> cases = {
      {"Kivo", Font::systemFontOfSize(12), {0, 0}, LineBreakMode::WordWrap},
      {"Kivo", Font::systemFontOfSize(24), {0, 0}, LineBreakMode::WordWrap},
      {"Kivo", Font::boldSystemFontOfSize(24), {0, 0}, LineBreakMode::WordWrap},
      {"Kivo", Font::fontWithName("Arial", 24), {0, 0}, LineBreakMode::WordWrap},
      {"Kivo!", Font::systemFontOfSize(24), {0, 0}, LineBreakMode::WordWrap},
      {longText, Font::systemFontOfSize(14), {80, 0}, LineBreakMode::WordWrap},
      {longText, Font::systemFontOfSize(14), {160, 0}, LineBreakMode::WordWrap},
      {longText, Font::systemFontOfSize(14), {80, 40}, LineBreakMode::WordWrap},
      {longText, Font::systemFontOfSize(14), {80, 0}, LineBreakMode::CharacterWrap},
  };
  auto measure = [](PangoTextMetrics& metrics, const Case& c) {
    return std::tuple{metrics.sizeOfText(c.text, c.font), metrics.sizeOfTextInBox(c.text, c.font, c.box, c.mode),
                      metrics.lineHeight(c.font)};
  };
  PangoTextMetrics kept;
  for (const Case& c : cases) measure(kept, c);
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      PangoTextMetrics fresh;
      const auto [a, b, l] = measure(kept, c);
      const auto [fa, fb, fl] = measure(fresh, c);
      EXPECT_EQ(a, fa) << c.text << " " << c.font.pointSize;
      EXPECT_EQ(b, fb) << c.text << " " << c.box.width << "x" << c.box.height;
      EXPECT_EQ(l, fl) << c.font.name;
    }
    // Past what is kept: emptied, then measured again.
    for (size_t i = 0; i <= PangoTextMetrics::kKeptSizes; ++i) kept.sizeOfText(std::to_string(i), Font::systemFontOfSize(9));
  }
}

TEST_F(TextDrawingTest, FontNamesMapToTheConfiguredFamilies) {
  struct Case {
    const char* name;
    bool bold;
    const char* family;
    bool wantBold;
  } cases[] = {
      {"Helvetica", false, "WenQuanYi Micro Hei", false}, {"Helvetica-Bold", false, "WenQuanYi Micro Hei", true},
      {"Helvetica", true, "WenQuanYi Micro Hei", true},   {"Arial", false, "Liberation Sans", false},
      {"Arial-BoldMT", false, "Liberation Sans", true},   {"NoSuchFace", false, "WenQuanYi Micro Hei", false},
  };
  for (const auto& k : cases) {
    auto face = textlayout::faceForName(k.name, k.bold);
    EXPECT_EQ(face.family, k.family) << k.name;
    EXPECT_EQ(face.bold, k.wantBold) << k.name;
  }
}

TEST_F(TextDrawingTest, TheGlyphsStopAtTheirRectangleButTheirShadowFallsBeyondIt) {
  CairoGraphicsContext c(Size{120, 60}, 2);
  const Font font = Font::systemFontOfSize(17);
  const Size text = PangoTextMetrics().sizeOfText("gypsy", font);
  const Rect box(10, 10, text.width + 2, text.height);
  c.setShadow(Size{0, 2}, 5, Color::black().withAlpha(0.75f));
  c.setFillColor(Color::whiteColor());
  c.drawText("gypsy", box, font, LineBreakMode::TruncateTail, TextAlignment::Left);
  auto img = c.image();
  // Shadow ink below and left of the rectangle: the blur spreads it past the text's box.
  int below = 0, left = 0;
  for (float x = box.x(); x < box.maxX(); x += 0.5f) below += at(*img, x, box.maxY() + 1.5f).a > 8;
  for (float y = box.y(); y < box.maxY(); y += 0.5f) left += at(*img, box.x() - 1.5f, y).a > 8;
  EXPECT_GT(below, 10);
  EXPECT_GT(left, 2);
}

TEST_F(TextDrawingTest, MeasuredSizesBoundWhatIsDrawn) {
  PangoTextMetrics metrics;
  struct Case {
    const char* text;
    Font font;
  } cases[] = {
      {"Hello, world", Font::systemFontOfSize(17)},
      {"WWWW gjpq", Font::boldSystemFontOfSize(15)},
      {"频道 Channel 42", Font::fontWithName("Arial", 14)},
      {"你好，世界", Font::systemFontOfSize(20)},
  };
  for (const auto& k : cases) {
    Size s = metrics.sizeOfText(k.text, k.font);
    ASSERT_GT(s.width, 0) << k.text;
    EXPECT_GE(s.height, metrics.lineHeight(k.font)) << k.text;
    // Drawn at (10, 10) on a canvas with room all round: the ink stays inside the measured box.
    CairoGraphicsContext c(Size{s.width + 20, s.height + 20}, 2);
    c.drawTextAtPoint(k.text, Point{10, 10}, k.font);
    auto img = c.image();
    Ink ink = inkOf(*img);
    ASSERT_FALSE(ink.empty()) << k.text;
    EXPECT_GE(ink.minX, 10 * 2 - 1) << k.text;
    EXPECT_GE(ink.minY, 10 * 2) << k.text;
    EXPECT_LE(ink.maxX, static_cast<int>((10 + s.width) * 2) + 1) << k.text;
    EXPECT_LE(ink.maxY, static_cast<int>((10 + s.height) * 2)) << k.text;
    EXPECT_GT(ink.maxX - ink.minX, s.width * 2 * 0.8) << k.text;  // and fills most of it
  }
}

TEST_F(TextDrawingTest, ChineseIsSetWithRealGlyphs) {
  platform::MutexLock guard(textlayout::lock());
  for (const char* name : {"Helvetica", "Arial"}) {
    textlayout::Spec spec;
    spec.text = "消息中心 设置 频道";
    spec.font = Font::fontWithName(name, 16);
    auto layout = textlayout::makeLayout(nullptr, spec);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout.get()), 0) << name;
  }
}

TEST_F(TextDrawingTest, WrappedSizesCutAtTheBoxAndLineHeightIsTheLineStep) {
  PangoTextMetrics metrics;
  Font font = Font::systemFontOfSize(15);
  float lh = metrics.lineHeight(font);
  EXPECT_GT(lh, 15);
  EXPECT_LT(lh, 15 * 1.6);
  const std::string text = "one two three four five six seven eight nine ten eleven twelve";
  Size one = metrics.sizeOfText(text, font);
  Size wrapped = metrics.sizeOfTextInBox(text, font, Size{100, 0}, LineBreakMode::WordWrap);
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GE(wrapped.height, std::floor(lh * 4));  // at least four lines of it
  Size cut = metrics.sizeOfTextInBox(text, font, Size{100, lh * 2}, LineBreakMode::WordWrap);
  EXPECT_EQ(cut.height, std::ceil(lh * 2));
  Size tooLow = metrics.sizeOfTextInBox(text, font, Size{100, 1}, LineBreakMode::TruncateTail);
  EXPECT_EQ(tooLow.height, std::ceil(lh));  // always one line
  EXPECT_EQ(metrics.sizeOfTextInBox(text, font, Size{1000, 0}, LineBreakMode::WordWrap), one);
  EXPECT_EQ(metrics.sizeOfText("", font), (Size{0, 0}));
  EXPECT_EQ(metrics.sizeOfText("a\nb", font), metrics.sizeOfText("ab", font));
  // One long word breaks between characters in word wrap and character wrap alike.
  Size word = metrics.sizeOfTextInBox("abcdefghijklmnopqrstuvwxyz", font, Size{40, 0}, LineBreakMode::CharacterWrap);
  EXPECT_LE(word.width, 40);
  EXPECT_GT(word.height, lh * 2);
}

// The caret stands after what is set before it, on the line the text wrapped it to, as the text is drawn.
TEST_F(TextDrawingTest, TheCaretStandsAfterTheTextBeforeItOnItsLine) {
  PangoTextMetrics metrics;
  const Font font = Font::systemFontOfSize(15);
  const float lh = metrics.lineHeight(font);
  const std::string text = "one two three four \xE4\xB8\xAD\xE6\x96\x87 five";
  EXPECT_EQ(metrics.caretPoint(text, font, 0, LineBreakMode::Clip, TextAlignment::Left, 0), (Point{0, 0}));
  // On one line: as wide as the text before it (within a point: the caret stands between glyphs).
  const std::pair<uint32_t, std::string> before[] = {
      {3, "one"}, {8, "one two "}, {19, "one two three four "}, {21, "one two three four \xE4\xB8\xAD\xE6\x96\x87"}};
  for (const auto& [at, set] : before) {
    SCOPED_TRACE(at);
    const Point p = metrics.caretPoint(text, font, 0, LineBreakMode::Clip, TextAlignment::Left, at);
    EXPECT_NEAR(p.x, metrics.sizeOfText(set, font).width, 1.0);
    EXPECT_EQ(p.y, 0);
  }
  // Past the end it stands at the end; line feeds of a one-line text are not set.
  EXPECT_EQ(metrics.caretPoint(text, font, 0, LineBreakMode::Clip, TextAlignment::Left, 999),
            metrics.caretPoint(text, font, 0, LineBreakMode::Clip, TextAlignment::Left, 26));
  EXPECT_EQ(metrics.caretPoint("a\nb", font, 0, LineBreakMode::Clip, TextAlignment::Left, 3),
            metrics.caretPoint("ab", font, 0, LineBreakMode::Clip, TextAlignment::Left, 2));
  // Wrapped into 100 points, the end is on the last line, inside the box; after a line feed, at the start
  // of the next line.
  const Size wrapped = metrics.sizeOfTextInBox(text, font, Size{100, 0}, LineBreakMode::WordWrap);
  const Point end = metrics.caretPoint(text, font, 100, LineBreakMode::WordWrap, TextAlignment::Left, 26);
  EXPECT_NEAR(end.y, wrapped.height - lh, 1.0);
  EXPECT_GT(end.x, 0);
  EXPECT_LE(end.x, 100);
  const Point next = metrics.caretPoint("one\ntwo", font, 100, LineBreakMode::WordWrap, TextAlignment::Left, 4);
  EXPECT_EQ(next.x, 0);
  EXPECT_NEAR(next.y, lh, 1.0);
  // Centred, an empty line's caret is in the middle of the box.
  EXPECT_NEAR(metrics.caretPoint("", font, 100, LineBreakMode::WordWrap, TextAlignment::Center, 0).x, 50, 1.0);
}

// A point is answered with the caret position nearest to it, as the text is set: a caret's own place gives
// its position back; a point between two goes to the nearer; above, below or beside the lines, the nearest
// line and its nearest end. No caret stands between the two units of a pair.
TEST_F(TextDrawingTest, TheCaretNearestToAPointIsTheOneThatStandsThere) {
  PangoTextMetrics metrics;
  const Font font = Font::systemFontOfSize(15);
  const float lh = metrics.lineHeight(font);
  const std::string text = "one two \xE4\xB8\xAD\xE6\x96\x87 fi\xF0\x9F\x98\x80ve";  // the pair: units 13 and 14
  std::vector<uint32_t> places;
  for (uint32_t i = 0; i <= 17; ++i)
    if (i != 14) places.push_back(i);
  for (float width : {0.0f, 60.0f}) {
    SCOPED_TRACE(width);
    const auto point = [&](uint32_t index) {
      return metrics.caretPoint(text, font, width, LineBreakMode::WordWrap, TextAlignment::Left, index);
    };
    const auto index = [&](float x, float y) {
      return metrics.caretIndex(text, font, width, LineBreakMode::WordWrap, TextAlignment::Left, Point{x, y});
    };
    for (size_t k = 0; k < places.size(); ++k) {
      const uint32_t i = places[k];
      SCOPED_TRACE(i);
      const Point at = point(i);
      EXPECT_EQ(index(at.x + 0.5f, at.y + lh / 2), i);
      if (k + 1 == places.size()) continue;
      const Point next = point(places[k + 1]);
      if (next.y != at.y) continue;  // the next one starts a line
      // A third of the way to the next place is nearer this one; two thirds, the next.
      EXPECT_EQ(index(at.x + (next.x - at.x) / 3, at.y + lh / 2), i);
      EXPECT_EQ(index(at.x + (next.x - at.x) * 2 / 3, at.y + lh / 2), places[k + 1]);
    }
    EXPECT_EQ(index(-20, -20), 0u);
    EXPECT_EQ(index(1000, point(17).y + 5 * lh), 17u);
  }
  // Wrapped, a point left of the second line is at that line's start.
  const Point second = metrics.caretPoint("one two", font, 40, LineBreakMode::WordWrap, TextAlignment::Left, 4);
  ASSERT_GT(second.y, 0);
  EXPECT_EQ(metrics.caretIndex("one two", font, 40, LineBreakMode::WordWrap, TextAlignment::Left,
                               Point{-5, second.y + lh / 2}),
            4u);
}

// Where the ink of a text drawn into a 120 × 20 rectangle with the mode starts and ends, in points.
std::pair<float, float> inkSpan(const std::string& text, LineBreakMode mode, TextAlignment alignment) {
  CairoGraphicsContext c(Size{120, 20}, 1);
  c.drawText(text, Rect(0, 0, 120, 20), Font::systemFontOfSize(14), mode, alignment);
  Ink ink = inkOf(*c.image());
  return {static_cast<float>(ink.minX), static_cast<float>(ink.maxX)};
}

TEST_F(TextDrawingTest, TruncationAndAlignmentInARectangle) {
  const std::string longText = "The quick brown fox jumps over the lazy dog again and again";
  // Every truncation keeps to the rectangle; clipping runs past its edge and is cut by it.
  for (auto mode : {LineBreakMode::TruncateTail, LineBreakMode::TruncateHead, LineBreakMode::TruncateMiddle}) {
    auto [from, to] = inkSpan(longText, mode, TextAlignment::Left);
    EXPECT_LE(to, 119) << static_cast<int>(mode);
    EXPECT_GT(to, 90) << static_cast<int>(mode);
  }
  // The tail truncation ends in an ellipsis: the same start as the head of the text, a different end.
  CairoGraphicsContext tail(Size{120, 20}, 1), plain(Size{120, 20}, 1);
  tail.drawText(longText, Rect(0, 0, 120, 20), Font::systemFontOfSize(14), LineBreakMode::TruncateTail,
                TextAlignment::Left);
  plain.drawText(longText, Rect(0, 0, 120, 20), Font::systemFontOfSize(14), LineBreakMode::Clip,
                 TextAlignment::Left);
  auto a = tail.image(), b = plain.image();
  int sameStart = 0, differentEnd = 0;
  for (int y = 0; y < 16; ++y) {  // below, clipping shows the top of the next line
    for (int x = 0; x < 20; ++x) sameStart += a->pixelAt(x, y) == b->pixelAt(x, y);
    for (int x = 100; x < 120; ++x) differentEnd += a->pixelAt(x, y) != b->pixelAt(x, y);
  }
  EXPECT_EQ(sameStart, 320);
  EXPECT_GT(differentEnd, 10);
  // A short text sits left, centred or right.
  auto left = inkSpan("Hi", LineBreakMode::TruncateTail, TextAlignment::Left);
  auto centre = inkSpan("Hi", LineBreakMode::TruncateTail, TextAlignment::Center);
  auto right = inkSpan("Hi", LineBreakMode::TruncateTail, TextAlignment::Right);
  EXPECT_LT(left.first, 4);
  EXPECT_NEAR((centre.first + centre.second) / 2, 60, 3);
  EXPECT_GT(right.second, 114);
}

TEST_F(TextDrawingTest, ALabelFittedWithTheseMetricsShowsAllItsText) {
  auto label = std::make_shared<Label>(Rect(0, 0, 10, 10));
  label->setText("频道 Channel 频道");
  label->setFont(Font::systemFontOfSize(16));
  label->sizeToFit();
  Size fitted = label->bounds().size;
  // Drawn in a wider rectangle with clipping, it shows exactly what the fitted label shows.
  auto inLabel = label->snapshotImage();
  CairoGraphicsContext wide(Size{fitted.width + 40, fitted.height}, 2);
  wide.drawText(label->text(), Rect(0, 0, fitted.width + 40, fitted.height), label->font(), LineBreakMode::Clip,
                TextAlignment::Left);
  Ink fittedInk = inkOf(*inLabel), wideInk = inkOf(*wide.image());
  ASSERT_FALSE(fittedInk.empty());
  EXPECT_EQ(fittedInk.maxX, wideInk.maxX);
  EXPECT_EQ(fittedInk.maxY, wideInk.maxY);
}

}  // namespace
}  // namespace platform
