// Chat lines through both text engines: a thousand lines with smileys, links and numbers cut and laid out
// by the first engine (measuring only, as a chat list sizes its rows) and by a chat bubble of the second,
// each beside pango laying out the same texts as plain text in the same width through PangoTextMetrics.
// Chat lists scroll on these sizes. Reports project_ns, raw_ns (per line) and their ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PairedBench.h"
#include "platform/ui/PangoTextMetrics.h"
#include "ui/widgets/richtext/BubbleTextView.h"
#include "ui/widgets/richtext/RichTextView.h"

namespace {

std::vector<std::string> chatLines() {
  static const char* pieces[] = {"hello ",       "频道",     "/{wx",  "see www.kivo.tv ",
                                 "room 123456 ", "晚上好",   "/{pz ", "kivo://pd-[777]/[lobby] ",
                                 "ok ",          "thanks! ", "哈哈",  "12:30 "};
  std::mt19937 random(53);
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i) {
    std::string line;
    const int parts = 2 + static_cast<int>(random() % 10);
    for (int p = 0; p < parts; ++p) line += pieces[random() % 12];
    lines.push_back(line);
  }
  return lines;
}

void BM_FirstEngineBesidePango(benchmark::State& state) {
  auto pango = std::make_shared<platform::PangoTextMetrics>();
  platform::TextMetrics::install(pango);
  const auto lines = chatLines();
  const auto font = platform::Font::systemFontOfSize(MarkupTextView::kDefaultFontSize);
  RichTextView view(10, 310);
  view.setParseUrl(true);
  view.setUrlParsingMask(7);
  view.setNoDefaultBackgroundImage(true);
  view.setOnlyCalcuateHeight(true);
  size_t next = 0;
  float sink = 0;
  kivobench::runPaired(
      state, static_cast<int64_t>(lines.size()),
      [&] {
        view.setText(lines[next++ % lines.size()]);
        sink += view.frame().height();
      },
      [&] {
        sink += pango
                    ->sizeOfTextInBox(lines[next++ % lines.size()], font, platform::Size{310, 0},
                                      platform::LineBreakMode::WordWrap)
                    .height;
      });
  benchmark::DoNotOptimize(sink);
  platform::TextMetrics::install(nullptr);
}
BENCHMARK(BM_FirstEngineBesidePango)->Iterations(10);

void BM_BubbleBesidePango(benchmark::State& state) {
  auto pango = std::make_shared<platform::PangoTextMetrics>();
  platform::TextMetrics::install(pango);
  const auto lines = chatLines();
  const auto font = platform::Font::systemFontOfSize(MarkupTextView::kDefaultFontSize);
  BubbleTextView bubble(55, 200, std::nullopt,
                        {KivoWebsiteURLParser::sharedObject(), KivoNumberURLParser::sharedObject(),
                         KivoAirTicketURLParser::sharedObject(), KivoSmileyParser::sharedObject()});
  const float textWidth = 200 - bubble.messageBubble().headPadding - BubbleTextView::kTextGap -
                          bubble.messageBubble().tailPadding;
  size_t next = 0;
  float sink = 0;
  kivobench::runPaired(
      state, static_cast<int64_t>(lines.size()),
      [&] {
        bubble.setMessageText(lines[next++ % lines.size()]);
        sink += bubble.preferredSize().height;
      },
      [&] {
        sink += pango
                    ->sizeOfTextInBox(lines[next++ % lines.size()], font, platform::Size{textWidth, 0},
                                      platform::LineBreakMode::WordWrap)
                    .height;
      });
  benchmark::DoNotOptimize(sink);
  platform::TextMetrics::install(nullptr);
}
BENCHMARK(BM_BubbleBesidePango)->Iterations(10);

}  // namespace
