// The display page as a person's browser sees it, over loopback with the main loop running in real time.
//
// BM_PageVideoBesideSourceRate: the stage's video (320 x 240 pictures in a 240 x 180 point view, at the
// scripted speaker's source rate) playing on a screen while a page follows the event stream and fetches
// each ready frame as it is told, drawing it over the one before. Reports the frames a second the page got
// beside the source rate (page_fps, source_fps, fps_ratio) and the client's CPU per frame shown
// (cpu_ms_per_frame: the process's CPU less the page's own threads), the same for a page that fetches
// whole frames (whole_fps, whole_cpu_ms_per_frame), and the CPU of a frame drawn and encoded whole on the
// main loop for each picture (drawn_whole_cpu_ms_per_frame: how the display made every frame before).
//
// BM_TapToFrameBesideReadyFrame: a tap (its down and up posted as the page posts them) on a button that
// changes a label, until the page has the changed frame (told by the stream, then fetched), beside a raw
// cpp-httplib server answering the same posts with a frame it has ready (the same bytes). Reports
// project_ns, raw_ns (medians per tap) and their ratio, and the size of the frame both send (frame_bytes).
//
// BM_FirstScreenBesideOnePng: `kivo --display 0` started until a page that connects as soon as the address
// is printed has the application's first screen (a frame that is not of one colour), beside a program
// linked with the same libraries that draws one screen-sized PNG with cairo and pango (started until it
// says it has the bytes). Reports project_ms, raw_ms (medians) and their ratio.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchPage.h"
#include "PairedBench.h"
#include "platform/core/RunLoop.h"
#include "platform/display/ScreenFrame.h"
#include "platform/display/WebDisplay.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/YuvCanvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/SurfaceView.h"
#include "testing/driver/DriverProcess.h"
#include "testing/peers/mediaproxy/ScriptedPublisher.h"

namespace {

using Clock = std::chrono::steady_clock;

using kivobench::cpuSeconds;
using kivobench::Page;

// The stage's screen: a dark background, a few texts, and the video view.
struct StageScreen {
  static constexpr int kW = 320, kH = 240;
  StageScreen() {
    platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->setBackgroundColor(platform::Color::rgba(0.1f, 0.1f, 0.1f));
    window->makeKeyAndVisible();
    for (int i = 0; i < 6; ++i) {
      auto label = std::make_shared<platform::Label>(platform::Rect(20, 300 + 24 * i, 280, 20));
      label->setText("Kivo singer: line " + std::to_string(i + 1) + " of the stage's chat");
      label->setTextColor(platform::Color::whiteColor());
      window->addSubview(label);
    }
    surface = std::make_shared<platform::PictureSurface>();
    window->addSubview(std::make_shared<platform::SurfaceView>(platform::Rect(40, 100, 240, 180), surface));
    const float scale = platform::Screen::mainScreen().scale();
    canvas = std::make_unique<platform::YuvCanvas>(int(240 * scale), int(180 * scale));
    for (int n = 0; n < 8; ++n) {
      const std::string p = kivotest::ScriptedVideoPublisher::patternPicture(kW, kH, n);
      pictures.emplace_back(p.begin(), p.end());
    }
  }
  ~StageScreen() {
    window.reset();
    platform::TextMetrics::install(nullptr);
  }
  // The next picture, drawn and presented as the video's drawing does.
  void present() {
    const auto& p = pictures[size_t(n++ % int(pictures.size()))];
    canvas->drawPicture(platform::YuvPicture::i420(p.data(), kW, kH), 0, 0, canvas->width(), canvas->height());
    surface->present(canvas->snapshot(platform::Screen::mainScreen().scale()));
  }
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::PictureSurface> surface;
  std::unique_ptr<platform::YuvCanvas> canvas;
  std::vector<std::vector<uint8_t>> pictures;
  int n = 0;
};

struct VideoRun {
  double fps = 0, cpuMsPerFrame = 0;
};

// Plays the video for `seconds` at the source rate with a page on the display.
VideoRun playVideo(StageScreen& stage, bool updates, double seconds, int sourceFps) {
  platform::WebDisplay display;
  if (!display.start(0)) return {};
  auto& loop = platform::RunLoop::main();
  VideoRun run;
  {
    Page page(display.port(), display.token(), updates);
    loop.runUntil([&] { return page.shown() > 0; }, std::chrono::seconds(10));
    const uint64_t shownBefore = page.fetched();
    const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double pageBefore = page.fetcherCpuSeconds() + page.eventsCpuSeconds();
    const auto start = Clock::now();
    const auto period = std::chrono::microseconds(1000000 / sourceFps);
    auto next = start;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
      stage.present();
      next += period;
      loop.runUntil([&] { return Clock::now() >= next; }, std::chrono::milliseconds(1000));
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore -
                       (page.fetcherCpuSeconds() + page.eventsCpuSeconds() - pageBefore);
    const uint64_t shown = page.fetched() - shownBefore;
    run.fps = double(shown) / elapsed;
    run.cpuMsPerFrame = shown ? cpu * 1000 / double(shown) : 0;
  }
  display.stop();
  loop.runUntilIdle();
  return run;
}

// The frame as the display made it before it kept what it drew: each picture drawn whole on the main loop
// and encoded whole as PNG when the page asked; CPU milliseconds per frame.
double wholeFrameCpuMs(StageScreen& stage) {
  constexpr int kFrames = 20;
  const double before = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  for (int i = 0; i < kFrames; ++i) {
    stage.present();
    benchmark::DoNotOptimize(platform::encodeScreenFrame());
  }
  return (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before) * 1000 / kFrames;
}

void BM_PageVideoBesideSourceRate(benchmark::State& state) {
  StageScreen stage;
  const int sourceFps = kivotest::VideoPublisherConfig{}.frameRate;
  VideoRun updates, whole;
  double drawnWholeMs = 0;
  for (auto _ : state) {
    updates = playVideo(stage, true, 3, sourceFps);
    whole = playVideo(stage, false, 3, sourceFps);
    drawnWholeMs = wholeFrameCpuMs(stage);
  }
  state.counters["drawn_whole_cpu_ms_per_frame"] = drawnWholeMs;
  state.counters["source_fps"] = sourceFps;
  state.counters["page_fps"] = updates.fps;
  state.counters["fps_ratio"] = updates.fps / sourceFps;
  state.counters["cpu_ms_per_frame"] = updates.cpuMsPerFrame;
  state.counters["whole_fps"] = whole.fps;
  state.counters["whole_cpu_ms_per_frame"] = whole.cpuMsPerFrame;
}
BENCHMARK(BM_PageVideoBesideSourceRate)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The raw twin of a tap: a cpp-httplib server that answers the tap's posts, the last with a ready frame.
class ReadyFrameServer {
 public:
  explicit ReadyFrameServer(std::string frame) : frame_(std::move(frame)) {
    server_.Post("/input", [this](const httplib::Request& request, httplib::Response& response) {
      if (request.body.find("\"up\"") != std::string::npos) {
        response.set_content(frame_, "image/png");
      } else {
        response.status = 204;
      }
    });
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ReadyFrameServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  std::string frame_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

void BM_TapToFrameBesideReadyFrame(benchmark::State& state) {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  window->setBackgroundColor(platform::Color::rgba(0.2f, 0.4f, 0.6f));
  window->makeKeyAndVisible();
  auto label = std::make_shared<platform::Label>(platform::Rect(20, 40, 280, 30));
  label->setText("Not tapped");
  label->setTextColor(platform::Color::whiteColor());
  window->addSubview(label);
  int taps = 0;
  platform::WebDisplay display;
  uint64_t changedFrom = 0;  // the first generation that holds the label's newest change
  auto button = std::make_shared<platform::Button>(platform::Rect(20, 100, 120, 44));
  button->setTitle("Tap me", platform::ControlStateNormal);
  button->setBackgroundColor(platform::Color::whiteColor());
  button->setTitleColor(platform::Color::black(), platform::ControlStateNormal);
  button->addTarget(&taps, platform::Selector("tap", [&] {
    label->setText("Tapped " + std::to_string(++taps));
    changedFrom = display.generation() + 1;
  }),
                    platform::ControlEventTouchUpInside);
  window->addSubview(button);

  if (!display.start(0)) {
    state.SkipWithError("the display cannot listen");
    return;
  }
  auto& loop = platform::RunLoop::main();
  const std::string down = R"({"type":"touch","phase":"down","pointer":1,"x":80,"y":122})";
  const std::string up = R"({"type":"touch","phase":"up","pointer":1,"x":80,"y":122})";
  std::string frameBytes;
  {
    Page page(display.port(), display.token(), true);
    loop.runUntil([&] { return page.shown() > 0; }, std::chrono::seconds(10));
    httplib::Client input("127.0.0.1", display.port());
    input.set_keep_alive(true);
    input.set_tcp_nodelay(true);
    // One tap, posted by a thread that spins while it waits (as the raw side's client runs at once, not
    // after a thread is started or woken), while the main loop runs: until the page has the first
    // generation that holds the label's change (noted by the page's thread as the frame came).
    std::atomic<int> tapsAsked{0}, tapsPosted{0};
    std::atomic<bool> tapping{true};
    std::thread tapper([&] {
      for (int done = 0; tapping.load();) {
        if (tapsAsked.load() == done) continue;
        input.Post("/input?token=" + display.token(), down, "application/json");
        input.Post("/input?token=" + display.token(), up, "application/json");
        tapsPosted = ++done;
      }
    });
    auto projectTap = [&] {
      changedFrom = 0;
      const int asked = ++tapsAsked;
      const auto start = Clock::now();
      loop.runUntil([&] { return tapsPosted.load() == asked && changedFrom && page.shownAt(changedFrom) != 0; },
                    std::chrono::seconds(5));
      const int64_t at = changedFrom ? page.shownAt(changedFrom) : 0;
      return at ? double(at - start.time_since_epoch().count()) : 5e9;
    };
    // The raw server answers with a frame as large as the one a tap brings the page: what changed.
    projectTap();
    loop.runUntil([&] { return page.shown() >= display.generation(); }, std::chrono::seconds(5));
    frameBytes = page.lastBody();
    ReadyFrameServer raw(frameBytes);
    httplib::Client rawClient("127.0.0.1", raw.port());
    rawClient.set_keep_alive(true);
    rawClient.set_tcp_nodelay(true);
    auto rawTap = [&] {
      const auto start = Clock::now();
      rawClient.Post("/input", down, "application/json");
      auto r = rawClient.Post("/input", up, "application/json");
      benchmark::DoNotOptimize(r);
      return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    std::vector<double> projectNs, rawNs;
    for (auto _ : state) {
      projectNs.push_back(projectTap());
      rawNs.push_back(rawTap());
      // A person's taps are apart: the page has the settled screen before the next.
      loop.runUntil([&] { return page.shown() >= display.generation(); }, std::chrono::seconds(5));
    }
    tapping = false;
    tapper.join();
    const double p = kivobench::medianOf(projectNs), r = kivobench::medianOf(rawNs);
    state.counters["project_ns"] = p;
    state.counters["raw_ns"] = r;
    state.counters["ratio"] = r > 0 ? p / r : 0;
    state.counters["taps"] = taps;
    state.counters["frame_bytes"] = double(frameBytes.size());
  }
  display.stop();
  loop.runUntilIdle();
  window.reset();
  platform::TextMetrics::install(nullptr);
}
BENCHMARK(BM_TapToFrameBesideReadyFrame)->Iterations(40)->UseRealTime();

// Whether a frame's picture shows something: not every pixel of one colour.
bool showsSomething(const std::string& body) {
  const platform::Bytes bytes(body.begin(), body.end());
  auto decoded = platform::imagecodecs::isJpeg(bytes.data(), bytes.size()) ? platform::imagecodecs::decodeJpeg(bytes)
                                                                            : platform::imagecodecs::decodePng(bytes);
  if (!decoded || decoded->width <= 0 || decoded->height <= 0) return false;
  const size_t pixels = size_t(decoded->width) * size_t(decoded->height);
  const size_t bpp = decoded->pixels.size() / pixels;
  if (bpp == 0) return false;
  const size_t compared = std::min<size_t>(bpp, 3);
  for (size_t at = bpp; at + bpp <= decoded->pixels.size(); at += bpp)
    if (std::memcmp(&decoded->pixels[at], &decoded->pixels[0], compared) != 0) return true;
  return false;
}

// Milliseconds from starting `kivo --display 0` until the page has its first screen; negative on failure.
double kivoFirstScreenMs() {
  const auto start = Clock::now();
  kivotest::DriverProcess kivo({KIVO_EXECUTABLE, "--display", "0", "--run-for", "60"});
  const std::string line = kivo.waitLine("display: ", 30000);
  std::smatch match;
  if (!std::regex_search(line, match, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))"))) return -1;
  Page page(std::stoi(match[1].str()), match[2].str(), true, showsSomething);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // The page's own threads note the moment; this one only waits for it.
  while (!page.watchedAt() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kivo.kill();
  return page.watchedAt() ? double(page.watchedAt() - start.time_since_epoch().count()) / 1e6 : -1;
}

// Milliseconds from starting the raw program until it has its PNG; negative on failure.
double onePngMs(int width, int height) {
  const auto start = Clock::now();
  kivotest::DriverProcess raw({KIVO_FIRST_PNG, std::to_string(width), std::to_string(height)});
  const bool drawn = !raw.waitLine("png: ", 30000).empty();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  raw.quit();
  return drawn ? ms : -1;
}

void BM_FirstScreenBesideOnePng(benchmark::State& state) {
  const platform::Rect screen = platform::Screen::mainScreen().bounds();
  const float scale = platform::Screen::mainScreen().scale();
  const int width = int(screen.width() * scale), height = int(screen.height() * scale);
  // Once each first: the files they read are then in the page cache, and kivo's home holds its stores.
  if (kivoFirstScreenMs() < 0 || onePngMs(width, height) < 0) {
    state.SkipWithError("kivo or the raw program did not start");
    return;
  }
  std::vector<double> project, raw;
  bool projectFirst = true;
  for (auto _ : state) {
    if (projectFirst) project.push_back(kivoFirstScreenMs());
    raw.push_back(onePngMs(width, height));
    if (!projectFirst) project.push_back(kivoFirstScreenMs());
    projectFirst = !projectFirst;
  }
  const double p = kivobench::medianOf(project), r = kivobench::medianOf(raw);
  state.counters["project_ms"] = p;
  state.counters["raw_ms"] = r;
  state.counters["ratio"] = r > 0 ? p / r : 0;
}
BENCHMARK(BM_FirstScreenBesideOnePng)->Iterations(7)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
