#include "media/device/RenderView.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "testing/support/media/device/DeviceTestSupport.h"
#include "testing/support/media/device/VideoTestSupport.h"
#include "testing/support/platform/video/EglGL.h"

using MediaLibrary::PictureData;
using namespace platform::gl;

namespace {

class RenderViewTest : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    GL::resetRecording();
    const int8_t black[3] = {0, 0, 0};
    ASSERT_NE(view.CreateWindow(0, 0, 1000, 1000, black), nullptr);
  }
  void TearDown() override {
    view.Teardown();
    GL::resetRecording();
    DeviceTest::TearDown();
  }
  GL::Recording& rec() { return GL::api().recording(); }

  RenderView view;
};

}  // namespace

TEST_F(RenderViewTest, FitTable) {
  struct Case {
    int32_t w, h, mode, rotation;     // layer 100,200 .. 100+w,200+h; picture 640 x 480
    std::array<int32_t, 4> expected;  // left, bottom, right, top
  };
  const Case cases[] = {
      {320, 480, 1, 0, {100, 320, 420, 560}},  // bars above and below
      {320, 480, 2, 0, {-60, 200, 580, 680}},  // cropped at the sides
      {320, 480, 0, 0, {100, 200, 420, 680}},  // stretched
      {480, 640, 1, 1, {100, 200, 580, 840}},  // a quarter turn fills exactly
      {480, 640, 1, 3, {100, 200, 580, 840}},
      {640, 480, 1, 1, {240, 200, 600, 680}},  // turned picture is taller: bars at the sides
      {640, 480, 2, 1, {100, 14, 740, 866}},   // and cropped above and below
      {640, 480, 1, 2, {100, 200, 740, 680}},  // same aspect: unchanged
      {321, 480, 1, 0, {100, 320, 421, 560}},  // odd difference: truncated halves
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitPicture(100, 200, 100 + c.w, 200 + c.h, 640, 480, c.mode, c.rotation), c.expected)
        << c.w << "x" << c.h << " mode " << c.mode << " rotation " << c.rotation;
}

TEST_F(RenderViewTest, RenderPassDrawsWithFittedViewportAndRotatedCorners) {
  struct Case {
    int32_t mode, rotation;
    std::array<GLint, 4> viewport;  // x, y, width, height
    std::array<float, 8> corners;   // (x, y) x 4 in texture-coordinate order
  };
  const Case cases[] = {
      {1, 0, {10, 140, 320, 240}, {10, 20, 330, 20, 10, 500, 330, 500}},
      {2, 0, {-150, 20, 640, 480}, {10, 20, 330, 20, 10, 500, 330, 500}},
      {0, 1, {10, 20, 320, 480}, {330, 20, 330, 500, 10, 20, 10, 500}},
      {0, 2, {10, 20, 320, 480}, {330, 500, 10, 500, 330, 20, 10, 20}},
      {0, 3, {10, 20, 320, 480}, {10, 500, 10, 20, 330, 500, 330, 20}},
  };
  int32_t id = 2;
  for (const Case& c : cases) {
    ASSERT_TRUE(view.AddView(c.mode, c.rotation, id, 10, 20, 320, 480, 0));
    ASSERT_TRUE(view.PushPicture(id, devicetest::MakeNV12(640, 480)));
    size_t before = rec().draws.size();
    view.Render();
    ASSERT_EQ(rec().draws.size(), before + 1);
    const DrawRecord& d = rec().draws.back();
    EXPECT_EQ(d.viewport, c.viewport) << c.mode << "/" << c.rotation;
    ASSERT_EQ(d.positions.size(), 12u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(d.positions[size_t(i) * 3], c.corners[size_t(i) * 2]) << i;
      EXPECT_EQ(d.positions[size_t(i) * 3 + 1], c.corners[size_t(i) * 2 + 1]) << i;
      EXPECT_FLOAT_EQ(d.positions[size_t(i) * 3 + 2], 0.05f);
    }
    EXPECT_EQ(d.mode, GL_TRIANGLE_STRIP);
    EXPECT_EQ(d.count, 4);
    EXPECT_EQ(d.uniforms.at("panels"), std::vector<float>{2});
    // The projection spans the layer: x 10..330, y 20..500.
    const auto& m = d.uniforms.at("matrix");
    EXPECT_FLOAT_EQ(m[0], 2.0f / 320);
    EXPECT_FLOAT_EQ(m[12], -340.0f / 320);
    view.RemoveView(id++);
  }
}

TEST_F(RenderViewTest, TexturesFollowPitchAndAreReallocatedOnlyForANewSize) {
  ASSERT_TRUE(view.AddView(0, 0, 2, 0, 0, 320, 240, 0));
  view.PushPicture(2, devicetest::MakeNV12(640, 480, 704));
  view.Render();
  const ViewDes* layer = view.Layer(2);
  ASSERT_NE(layer, nullptr);
  auto& luma = rec().textures[layer->textures[0]];
  auto& chroma = rec().textures[layer->textures[1]];
  EXPECT_EQ(luma.width, 704);
  EXPECT_EQ(luma.height, 480);
  EXPECT_EQ(luma.format, GL_LUMINANCE);
  EXPECT_EQ(chroma.width, 352);
  EXPECT_EQ(chroma.height, 240);
  EXPECT_EQ(chroma.format, GL_LUMINANCE_ALPHA);
  // Pitch padding stays outside the view: the projection's right edge is 640/704 of the width.
  const auto& m = rec().draws.back().uniforms.at("matrix");
  EXPECT_FLOAT_EQ(m[0], 2.0f / (320.0f * 640 / 704));
  int clears = rec().clears;

  view.PushPicture(2, devicetest::MakeNV12(640, 480, 704));
  view.Render();
  EXPECT_EQ(luma.allocations, 1);
  EXPECT_EQ(luma.updates, 1);
  EXPECT_EQ(rec().clears, clears);  // same size: no clear

  view.PushPicture(2, devicetest::MakeNV12(320, 240));
  view.Render();
  EXPECT_EQ(luma.allocations, 2);
  EXPECT_EQ(luma.width, 320);
  EXPECT_EQ(rec().clears, clears + 1);  // new size: the surface is cleared once before drawing
  EXPECT_EQ(rec().draws.size(), 3u);
}

TEST_F(RenderViewTest, QueueIsCutToTheNewestPictures) {
  ASSERT_TRUE(view.AddView(0, 0, 2, 0, 0, 64, 64, 0));
  for (uint8_t i = 0; i < 8; ++i) ASSERT_TRUE(view.PushPicture(2, devicetest::MakeNV12(16, 16, 0, uint8_t(10 + i))));
  view.Render();
  EXPECT_EQ(view.QueuedPictures(2), 5u);
  EXPECT_EQ(view.Layer(2)->current.data[0], 12);  // the third picture
  EXPECT_EQ(rec().textures[view.Layer(2)->textures[0]].firstRow[0], 12);
}

TEST_F(RenderViewTest, RefusedPicturesAndLayers) {
  ASSERT_TRUE(view.AddView(0, 0, 2, 0, 0, 64, 64, 0));
  PictureData bad = devicetest::MakeNV12(16, 16);
  bad.format = 3;
  EXPECT_FALSE(view.PushPicture(2, bad));  // refused: the caller keeps it
  FreeBuffer(bad.data);
  PictureData stray = devicetest::MakeNV12(16, 16);
  EXPECT_FALSE(view.PushPicture(9, stray));  // no such layer: the caller keeps it
  FreeBuffer(stray.data);
  PictureData empty{};
  empty.format = 2;
  EXPECT_TRUE(view.PushPicture(2, empty));  // no data: only a redraw request
  EXPECT_EQ(view.QueuedPictures(2), 0u);
  rec().failCompile = true;
  EXPECT_FALSE(view.AddView(0, 0, 3, 0, 0, 64, 64, 0));
  EXPECT_EQ(view.Layer(3), nullptr);
  rec().failCompile = false;
  rec().failDepthTest = true;
  EXPECT_FALSE(view.AddView(0, 0, 4, 0, 0, 64, 64, 0));
  rec().failDepthTest = false;
  EXPECT_EQ(rec().liveShaders, 2u);  // only layer 2's
}

TEST_F(RenderViewTest, RemovedLayersFreeTheirGLObjectsAndPictures) {
  ASSERT_TRUE(view.AddView(0, 0, 2, 0, 0, 64, 64, 0));
  ASSERT_TRUE(view.AddView(0, 0, 3, 0, 0, 64, 64, 0));
  view.PushPicture(2, devicetest::MakeNV12(16, 16));
  view.Render();  // layer 2 has GL objects now
  view.PushPicture(2, devicetest::MakeNV12(16, 16));
  view.PushPicture(3, devicetest::MakeNV12(16, 16));
  view.PushPicture(3, devicetest::MakeNV12(16, 16));
  view.RemoveView(2);
  view.RemoveView(3);
  view.CleanupRemovedViews();
  EXPECT_EQ(rec().liveTextures, 0u);
  EXPECT_EQ(rec().liveBuffers, 0u);
  EXPECT_EQ(rec().liveVertexArrays, 0u);
  EXPECT_EQ(rec().livePrograms, 0u);
  // Pooled buffers are checked by the sanitizer build: nothing queued is left behind.
}

TEST_F(RenderViewTest, EachDrawnPictureIsPresentedToTheScreensSurfaceAndTheBackgroundAroundIt) {
  RenderView v;
  const int8_t white[3] = {1, 1, 1};
  GL2View* window = v.CreateWindow(0, 0, 40, 40, white);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(v.AddView(1, 0, 2, 0, 0, 40, 40, 0));  // fitted: a 40 x 20 picture leaves bars above and below
  PictureData padded = devicetest::MakeNV12(40, 20, 48, 16);
  for (int y = 0; y < 20; ++y) memset(padded.data + y * 48 + 40, 235, 8);  // the rows' padding is white
  ASSERT_TRUE(v.PushPicture(2, padded));
  v.Render();
  auto shown = window->surface()->picture();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixelAt(20, 20) & 0xFFFFFF, 0x000000u);  // video-range black
  EXPECT_EQ(shown->pixelAt(39, 20) & 0xFFFFFF, 0x000000u);  // the padding is not shown
  EXPECT_EQ(shown->pixelAt(20, 2) & 0xFFFFFF, 0xFFFFFFu);  // the bar: the window's background
  const uint64_t presented = window->surface()->version();
  ASSERT_TRUE(v.PushPicture(2, devicetest::MakeNV12(40, 20, 0, 235)));
  v.Render();
  EXPECT_EQ(window->surface()->version(), presented + 1);
  EXPECT_EQ(window->surface()->picture()->pixelAt(20, 20) & 0xFFFFFF, 0xFFFFFFu);
  v.Teardown();
}

namespace {

// Real drawing through Mesa's offscreen EGL, where the machine has it.
class EglRenderTest : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    egl = platform::gl::EglGL::create();
    if (!egl) GTEST_SKIP() << "no offscreen EGL display";
    GL::install(egl);
  }
  void TearDown() override {
    GL::resetRecording();
    egl.reset();
    DeviceTest::TearDown();
  }
  // RGB at (x, y), y counted from the bottom.
  std::array<int, 3> Pixel(int x, int y) {
    auto p = GL::api().readPixels(x, y, 1, 1);
    return {p[0], p[1], p[2]};
  }
  std::shared_ptr<platform::gl::EglGL> egl;
};

PictureData TwoBands(uint8_t top, uint8_t bottom, uint8_t cb = 128, uint8_t cr = 128) {
  PictureData p = devicetest::MakeNV12(64, 64, 0, top);
  memset(p.data + 64 * 32, bottom, 64 * 32);
  for (int i = 0; i < 64 * 32; i += 2) {
    p.data[p.offset[1] + i] = cb;
    p.data[p.offset[1] + i + 1] = cr;
  }
  return p;
}

}  // namespace

TEST_F(EglRenderTest, ShaderColoursAndRotationOnARealSurface) {
  struct Case {
    int32_t rotation;
    bool whiteOnTop;
  };
  for (Case c : {Case{0, true}, Case{2, false}}) {
    RenderView view;
    const int8_t black[3] = {0, 0, 0};
    ASSERT_NE(view.CreateWindow(0, 0, 64, 64, black), nullptr);
    ASSERT_TRUE(view.AddView(0, c.rotation, 2, 0, 0, 64, 64, 0));
    ASSERT_TRUE(view.PushPicture(2, TwoBands(235, 16)));
    view.Render();
    auto top = Pixel(32, 56), bottom = Pixel(32, 8);
    auto white = std::array<int, 3>{255, 255, 255}, dark = std::array<int, 3>{0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(top[size_t(k)], (c.whiteOnTop ? white : dark)[size_t(k)], 2) << c.rotation;
      EXPECT_NEAR(bottom[size_t(k)], (c.whiteOnTop ? dark : white)[size_t(k)], 2) << c.rotation;
    }
    view.Teardown();
  }
}

TEST_F(EglRenderTest, ChromaTurnsIntoColour) {
  RenderView view;
  const int8_t black[3] = {0, 0, 0};
  ASSERT_NE(view.CreateWindow(0, 0, 64, 64, black), nullptr);
  ASSERT_TRUE(view.AddView(0, 0, 2, 0, 0, 64, 64, 0));
  // Video-range red: Y 81, Cb 90, Cr 240.
  ASSERT_TRUE(view.PushPicture(2, TwoBands(81, 81, 90, 240)));
  view.Render();
  auto px = Pixel(32, 32);
  double y = 1.1643 * (81 / 255.0 - 0.0625), u = 90 / 255.0 - 0.5, v = 240 / 255.0 - 0.5;
  auto clamp = [](double x) { return std::max(0.0, std::min(1.0, x)) * 255; };
  EXPECT_NEAR(px[0], clamp(y + 1.5958 * v), 3);
  EXPECT_NEAR(px[1], clamp(y - 0.39173 * u - 0.81290 * v), 3);
  EXPECT_NEAR(px[2], clamp(y + 2.017 * u), 3);
  EXPECT_GT(px[0], 230);
  EXPECT_LT(px[1], 20);
  view.Teardown();
}

namespace {

// A 64 x 48 NV12 picture with a different luma in each quadrant and chroma that changes across it.
PictureData Quadrants() {
  PictureData p = devicetest::MakeNV12(64, 48, 0, 0);
  const uint8_t lumas[2][2] = {{40, 110}, {170, 230}};
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) p.data[y * 64 + x] = lumas[y / 24][x / 32];
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      p.data[p.offset[1] + y * 64 + x * 2] = uint8_t(100 + x);
      p.data[p.offset[1] + y * 64 + x * 2 + 1] = uint8_t(160 - y);
    }
  return p;
}

}  // namespace

TEST_F(EglRenderTest, TheScreensCopyMatchesWhatGlDrewForEveryRotationAndFit) {
  struct Case {
    int32_t mode, rotation;
  };
  for (Case c : {Case{1, 0}, Case{2, 0}, Case{1, 1}, Case{2, 2}, Case{1, 3}, Case{0, 1}}) {
    // The same picture drawn once through the stand-in's own GL, whose copy the screen shows, and once
    // through Mesa.
    auto render = [&](const std::function<void(RenderView&, GL2View*)>& look) {
      RenderView view;
      const int8_t black[3] = {0, 0, 0};
      GL2View* window = view.CreateWindow(0, 0, 80, 96, black);
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(view.AddView(c.mode, c.rotation, 2, 0, 0, 80, 96, 0));
      ASSERT_TRUE(view.PushPicture(2, Quadrants()));
      view.Render();
      look(view, window);
      view.Teardown();
    };
    GL::resetRecording();
    std::shared_ptr<platform::Image> shown;
    render([&](RenderView&, GL2View* window) {
      EXPECT_GT(window->surface()->version(), 0u);
      shown = window->surface()->picture();
    });
    GL::install(egl);
    std::vector<uint8_t> drawn;
    render([&](RenderView&, GL2View*) { drawn = GL::api().readPixels(0, 0, 80, 96); });  // rows from the bottom
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->pixelWidth(), 80);
    ASSERT_EQ(shown->pixelHeight(), 96);
    ASSERT_EQ(drawn.size(), size_t(80 * 96 * 4));
    // Sampling differs at the edges of the quadrants (GL filters, the copy picks the nearest texel), so
    // the pictures are compared by their mean difference and by the pixels away from any edge.
    double total = 0;
    int far = 0;
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 80; ++x) {
        const uint32_t mine = shown->pixelAt(x, y);
        const uint8_t* gl = &drawn[(size_t(95 - y) * 80 + size_t(x)) * 4];
        int worst = 0;
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int((mine >> (16 - 8 * k)) & 0xFF) - gl[k]));
        total += worst;
        far += worst > 40;
      }
    EXPECT_LT(total / (80 * 96), 3.0) << "mode " << c.mode << " rotation " << c.rotation;
    EXPECT_LT(far, 80 * 96 / 20) << "mode " << c.mode << " rotation " << c.rotation;
  }
}
