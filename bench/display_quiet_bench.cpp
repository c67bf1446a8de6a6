// A screen on the display where nothing moves but what moves by itself, with a page following it over
// loopback and the main loop running in real time.
//
// BM_QuietScreenWithACaretOrASpinner: the sign-in screen's kind of screen (a few texts, two fields, a
// button) for three seconds as it is, with the caret blinking in a field that has the focus (the keyboard
// up), and with a spinner turning on it. Reports for each the CPU the application spends a second (the
// process's CPU less the page's own threads; idle_cpu_ms_per_s, caret_cpu_ms_per_s, spinner_cpu_ms_per_s)
// and what the page gets a second (frames and bytes of the event stream and the frames: *_page_fps,
// *_page_bytes_per_s). The screen as it is, with nothing moving, is the raw twin of the other two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "BenchPage.h"
#include "platform/core/RunLoop.h"
#include "platform/display/WebDisplay.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/TextInput.h"

namespace {

using kivobench::cpuSeconds;
using kivobench::Page;

struct QuietRun {
  double cpuMsPerSecond = 0, pageFps = 0, pageBytesPerSecond = 0;
};

// The screen with `moving` added, for `seconds` after the page has its first frame and the screen has
// settled.
QuietRun runQuietScreen(const std::function<void(platform::Window&)>& moving, double seconds) {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  window->setBackgroundColor(platform::Color::white(0.95f));
  window->makeKeyAndVisible();
  auto title = std::make_shared<platform::Label>(platform::Rect(20, 40, 280, 30));
  title->setText("登录");
  window->addSubview(title);
  for (int i = 0; i < 2; ++i) {
    auto field = std::make_shared<platform::TextField>(platform::Rect(20, 90 + 44.0f * float(i), 280, 36));
    field->setPlaceholder(i == 0 ? "用户名" : "密码");
    field->setBackgroundColor(platform::Color::whiteColor());
    field->font = platform::Font::systemFontOfSize(16);
    field->secureTextEntry = i == 1;
    field->setTag(i + 1);
    window->addSubview(field);
  }
  auto button = std::make_shared<platform::Button>(platform::Rect(20, 190, 280, 44));
  button->setTitle("登录", platform::ControlStateNormal);
  window->addSubview(button);
  if (moving) moving(*window);

  auto& loop = platform::RunLoop::main();
  platform::WebDisplay display;
  QuietRun run;
  if (!display.start(0)) return run;
  {
    Page page(display.port(), display.token(), true);
    loop.runUntil([&] { return page.shown() > 0; }, std::chrono::seconds(10));
    // The keyboard's rise and the first frames over.
    loop.runFor(std::chrono::milliseconds(800));
    const uint64_t framesBefore = page.fetched(), bytesBefore = page.bytes();
    const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double pageBefore = page.fetcherCpuSeconds() + page.eventsCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    loop.runFor(std::chrono::microseconds(int64_t(seconds * 1e6)));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore -
                       (page.fetcherCpuSeconds() + page.eventsCpuSeconds() - pageBefore);
    run.cpuMsPerSecond = cpu * 1000 / elapsed;
    run.pageFps = double(page.fetched() - framesBefore) / elapsed;
    run.pageBytesPerSecond = double(page.bytes() - bytesBefore) / elapsed;
  }
  display.stop();
  platform::View* focused = window->firstResponder();
  if (focused) focused->resignFirstResponder();
  window->setHidden(true);
  window.reset();
  loop.runFor(std::chrono::milliseconds(300));
  platform::TextMetrics::install(nullptr);
  return run;
}

void BM_QuietScreenWithACaretOrASpinner(benchmark::State& state) {
  QuietRun idle, caret, spinner;
  for (auto _ : state) {
    idle = runQuietScreen(nullptr, 3);
    caret = runQuietScreen([](platform::Window& w) { w.viewWithTag(2)->becomeFirstResponder(); }, 3);
    spinner = runQuietScreen(
        [](platform::Window& w) {
          auto s = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
          s->setCenter(platform::Point{160, 300});
          w.addSubview(s);
          s->startAnimating();
        },
        3);
  }
  const std::pair<const char*, const QuietRun*> runs[] = {{"idle", &idle}, {"caret", &caret}, {"spinner", &spinner}};
  for (const auto& [name, run] : runs) {
    state.counters[std::string(name) + "_cpu_ms_per_s"] = run->cpuMsPerSecond;
    state.counters[std::string(name) + "_page_fps"] = run->pageFps;
    state.counters[std::string(name) + "_page_bytes_per_s"] = run->pageBytesPerSecond;
  }
}
BENCHMARK(BM_QuietScreenWithACaretOrASpinner)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
