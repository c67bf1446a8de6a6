// Row sizing: safeSizeWithFont over a thousand chat-length texts beside pango measuring the same texts
// through PangoTextMetrics directly. Lists size their rows with it, so its own layer (the optional text,
// the width check) should cost nothing next to the measurement. Reports project_ns, raw_ns (per text)
// and their ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PairedBench.h"
#include "platform/ui/PangoTextMetrics.h"
#include "ui/widgets/StringSize.h"

namespace {

// Texts of 5 to 60 characters: Latin words, digits and Chinese characters mixed as in chat.
std::vector<std::string> chatTexts() {
  static const char* pieces[] = {"hello ",   "ok ",  "频道",     "晚上好", "12:30 ",
                                 "see you ", "哈哈", "thanks! ", "在吗",   "room 7 "};
  std::mt19937 random(52);
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) {
    std::string text;
    const int parts = 2 + static_cast<int>(random() % 10);
    for (int p = 0; p < parts; ++p) text += pieces[random() % 10];
    texts.push_back(text);
  }
  return texts;
}

void BM_SafeSizeWithFontBesidePango(benchmark::State& state) {
  auto pango = std::make_shared<platform::PangoTextMetrics>();
  platform::TextMetrics::install(pango);
  const auto texts = chatTexts();
  const auto font = platform::Font::systemFontOfSize(15);
  size_t next = 0;
  float sink = 0;
  kivobench::runPaired(
      state, static_cast<int64_t>(texts.size()),
      [&] { sink += safeSizeWithFont(texts[next++ % texts.size()], font).width; },
      [&] { sink += pango->sizeOfText(texts[next++ % texts.size()], font).width; });
  benchmark::DoNotOptimize(sink);
  platform::TextMetrics::install(nullptr);
}
BENCHMARK(BM_SafeSizeWithFontBesidePango)->Iterations(20);

}  // namespace
