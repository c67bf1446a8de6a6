// The display with a playing video, and the page's sound.
//
// BM_DisplayVideoFrameBesideCairo: one frame of a screen whose video area (the stage's 320 x 240 picture in
// a 240 x 180 point view) gets a new picture: the picture drawn into the surface's canvas as the drawing
// thread does, presented, and the whole screen drawn through the views and encoded as the display's PNG,
// beside cairo alone converting the same picture, painting it scaled onto a screen-sized surface and
// writing that as PNG (libpng's fast mode in both). Reports project_ns, raw_ns (per frame) and their ratio,
// and, for the choice of the drawing, the software canvas's time for one picture beside Mesa's offscreen GL
// drawing it and reading the pixels back (software_canvas_ns, gl_readback_ns; 0 without an EGL display).
//
// BM_PageSoundDelay: the added delay of the page's sound on the application's side, from a period the
// speaker plays to its samples arriving at a reader of the page's sound stream over loopback
// (stream_delay_ms, median of 50), with the page's own bounds beside it (page_queue_max_ms, the most the
// page keeps queued, and page_block_ms, its player's block).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "PairedBench.h"
#include "media/base/PooledBuffer.h"
#include "media/device/RenderView.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/Pcm.h"
#include "platform/display/DisplayMedia.h"
#include "platform/display/ScreenFrame.h"
#include "platform/display/WebDisplay.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/YuvCanvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/SurfaceView.h"
#include "testing/pagefollow/PageSound.h"
#include "testing/support/platform/video/EglGL.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr float kViewW = 240, kViewH = 180;

// Picture n of a moving gradient.
std::vector<uint8_t> picture(int n) {
  std::vector<uint8_t> p(size_t(kW) * kH * 3 / 2, 128);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) p[size_t(y * kW + x)] = uint8_t(16 + ((x + y + n * 3) % 220));
  return p;
}

// The raw twin: cairo alone with the same picture.
size_t rawFrame(const std::vector<uint8_t>& yuv, std::vector<unsigned char>& png) {
  cairo_surface_t* video = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_surface_flush(video);
  unsigned char* pixels = cairo_image_surface_get_data(video);
  const int stride = cairo_image_surface_get_stride(video);
  const uint8_t* u = yuv.data() + kW * kH;
  const uint8_t* v = u + (kW / 2) * (kH / 2);
  for (int y = 0; y < kH; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + y * stride);
    for (int x = 0; x < kW; ++x) {
      const int c = 298 * (yuv[size_t(y * kW + x)] - 16) + 128, d = u[(y / 2) * (kW / 2) + x / 2] - 128,
                e = v[(y / 2) * (kW / 2) + x / 2] - 128;
      auto clamp = [](int q) { return uint32_t(std::min(255, std::max(0, q >> 8))); };
      row[x] = clamp(c + 409 * e) << 16 | clamp(c - 100 * d - 208 * e) << 8 | clamp(c + 516 * d);
    }
  }
  cairo_surface_mark_dirty(video);
  cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 960);
  cairo_t* cr = cairo_create(screen);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_paint(cr);
  cairo_translate(cr, 80, 200);
  cairo_scale(cr, 2 * kViewW / kW, 2 * kViewH / kH);
  cairo_set_source_surface(cr, video, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto encoded = platform::imagecodecs::encodePng(
      platform::Image::Format::Rgb24, 640, 960,
      platform::Bytes(cairo_image_surface_get_data(screen),
                      cairo_image_surface_get_data(screen) + size_t(cairo_image_surface_get_stride(screen)) * 960),
      true);
  png.assign(encoded ? encoded->begin() : png.end(), encoded ? encoded->end() : png.end());
  cairo_surface_destroy(screen);
  cairo_surface_destroy(video);
  return png.size();
}

void BM_DisplayVideoFrameBesideCairo(benchmark::State& state) {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  window->setBackgroundColor(platform::Color::rgba(0.1f, 0.1f, 0.1f));
  window->makeKeyAndVisible();
  auto surface = std::make_shared<platform::PictureSurface>();
  window->addSubview(std::make_shared<platform::SurfaceView>(platform::Rect(40, 100, kViewW, kViewH), surface));
  std::vector<std::vector<uint8_t>> pictures;
  for (int i = 0; i < 8; ++i) pictures.push_back(picture(i));
  const float scale = platform::Screen::mainScreen().scale();
  platform::YuvCanvas canvas(int(kViewW * scale), int(kViewH * scale));
  int n = 0, m = 0;
  size_t projectBytes = 0, rawBytes = 0;
  std::vector<unsigned char> rawPng;
  kivobench::runPaired(
      state, 3,
      [&] {
        const auto& p = pictures[size_t(n++ % 8)];
        canvas.drawPicture(platform::YuvPicture::i420(p.data(), kW, kH), 0, 0, canvas.width(), canvas.height());
        surface->present(canvas.snapshot(scale));
        auto frame = platform::encodeScreenFrame();
        projectBytes = frame ? frame->size() : 0;
      },
      [&] { rawBytes = rawFrame(pictures[size_t(m++ % 8)], rawPng); });
  state.counters["project_bytes_per_frame"] = double(projectBytes);
  state.counters["raw_bytes_per_frame"] = double(rawBytes);

  // The two ways of getting a picture's pixels: the software canvas, or GL drawing and a read-back.
  std::vector<double> softwareNs, glNs;
  for (int i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto& p = pictures[size_t(i % 8)];
    canvas.drawPicture(platform::YuvPicture::i420(p.data(), kW, kH), 0, 0, canvas.width(), canvas.height());
    benchmark::DoNotOptimize(canvas.snapshot(scale));
    softwareNs.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
  }
  if (auto egl = platform::gl::EglGL::create()) {
    platform::gl::GL::install(egl);
    {
      RenderView view;
      const int8_t black[3] = {0, 0, 0};
      const int w = canvas.width(), h = canvas.height();
      if (view.CreateWindow(0, 0, w, h, black) && view.AddView(0, 0, 2, 0, 0, w, h, 0)) {
        for (int i = 0; i < 20; ++i) {
          MediaLibrary::PictureData d{};
          d.format = MediaLibrary::kPictureFormatI420;
          d.width = kW;
          d.height = kH;
          d.pitch[0] = kW;
          d.pitch[1] = d.pitch[2] = kW / 2;
          d.offset[1] = kW * kH;
          d.offset[2] = kW * kH * 5 / 4;
          d.size = kW * kH * 3 / 2;
          const auto& p = pictures[size_t(i % 8)];
          // The render frees what it draws: a buffer of its own kind.
          d.data = static_cast<uint8_t*>(AllocBuffer(uint32_t(d.size), false));
          std::copy(p.begin(), p.end(), d.data);
          const auto start = std::chrono::steady_clock::now();
          view.PushPicture(2, d);
          view.Render();
          benchmark::DoNotOptimize(platform::gl::GL::api().readPixels(0, 0, w, h));
          glNs.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
        }
      }
      view.Teardown();
    }
    platform::gl::GL::install(nullptr);
  }
  state.counters["software_canvas_ns"] = kivobench::medianOf(softwareNs);
  state.counters["gl_readback_ns"] = kivobench::medianOf(glNs);
  window.reset();
  platform::TextMetrics::install(nullptr);
}
BENCHMARK(BM_DisplayVideoFrameBesideCairo)->Iterations(20);

void BM_PageSoundDelay(benchmark::State& state) {
  platform::WebDisplay display;
  if (!display.start(0)) {
    state.SkipWithError("the display cannot listen");
    return;
  }
  std::atomic<int64_t> heardAt{0};
  std::atomic<bool> stop{false};
  // The reader is a page that hears what it reads at once, and says what it took as the page does.
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", display.port());
    httplib::Client says("127.0.0.1", display.port());
    kivotest::PageSound sound;
    std::vector<kivotest::PageSound::Frame> frames;
    std::string stream;
    auto ms = [] {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    client.Get(
        "/sound?token=" + display.token(),
        [&](const httplib::Response& head) {
          stream = head.get_header_value("X-Sound-Stream");
          sound.begin(ms());
          return true;
        },
        [&](const char* data, size_t n) {
          frames.clear();
          if (!sound.take(data, n, ms(), &frames)) return false;
          for (const auto& frame : frames)
            for (int16_t v : frame.heard)
              if (v != 0) {
                heardAt = std::chrono::steady_clock::now().time_since_epoch().count();
                break;
              }
          says.Post(kivotest::soundTakenPath(display.token(), stream, sound.taken()));
          return !stop.load();
        });
  });
  auto& hardware = platform::audio::AudioHardware::sharedObject();
  const auto format = platform::audio::pcmDescription(44100, 2, 16);
  std::vector<int16_t> loud(882 * 2, 8000);
  int unit = 0;
  std::vector<double> delays;
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) {
      heardAt = 0;
      const auto sent = std::chrono::steady_clock::now();
      hardware.deliverPlayout(format, loud.data(), loud.size() * 2, &unit);
      while (heardAt == 0 && std::chrono::steady_clock::now() - sent < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (heardAt) delays.push_back(double(heardAt - sent.time_since_epoch().count()) / 1e6);
      std::this_thread::sleep_for(std::chrono::milliseconds(7));  // periods land anywhere in the stream's beat
    }
  }
  stop = true;
  hardware.deliverPlayout(format, loud.data(), loud.size() * 2, &unit);
  reader.join();
  display.stop();
  state.counters["stream_delay_ms"] = kivobench::medianOf(delays);
  state.counters["page_queue_max_ms"] = platform::DisplaySpeaker::kMaxQueuedSeconds * 1000;
  state.counters["page_block_ms"] = 1024 * 1000.0 / platform::DisplaySpeaker::kRate;
}
BENCHMARK(BM_PageSoundDelay)->Iterations(1)->UseRealTime();

}  // namespace
