// Message cells of a conversation: a thousand mixed one-to-one messages (both sides, smileys, links,
// numbers) measured by the cell factory without its cache and laid out in their cells, as a conversation
// sizes and shows its rows, beside pango laying out the same texts alone in the bubble's text width through
// PangoTextMetrics. Reports project_ns, raw_ns (per message) and their ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PairedBench.h"
#include "platform/ui/PangoTextMetrics.h"
#include "service/types/im/ImMessage.h"
#include "ui/im/ImMessageCellFactory.h"
#include "ui/widgets/richtext/RichTextParser.h"

namespace {

std::vector<std::shared_ptr<ImMessage>> messages() {
  static const char* pieces[] = {"hello ",       "频道",     "/{wx",  "see www.kivo.tv ",
                                 "room 123456 ", "晚上好",   "/{pz ", "kivo://pd-[777]/[lobby] ",
                                 "ok ",          "thanks! ", "哈哈",  "12:30 "};
  std::mt19937 random(66);
  std::vector<std::shared_ptr<ImMessage>> out;
  for (uint32_t i = 0; i < 1000; ++i) {
    std::string text;
    const int parts = 1 + static_cast<int>(random() % 12);
    for (int p = 0; p < parts; ++p) text += pieces[random() % 12];
    auto m = std::make_shared<ImMessage>();
    m->setMsgId(i + 1);
    m->setPeerId(10002);
    m->setMsgDirection(random() % 2 ? 1 : -1);
    m->setMsgText(text);
    m->setBubbleData(std::string("0"));
    m->setMsgStateDirectly(201);
    out.push_back(std::move(m));
  }
  return out;
}

void BM_MessageCellsBesidePango(benchmark::State& state) {
  auto pango = std::make_shared<platform::PangoTextMetrics>();
  platform::TextMetrics::install(pango);
  const auto list = messages();
  const auto font = platform::Font::systemFontOfSize(15);
  ImMessageCellFactory factory(55, 200,
                               {KivoWebsiteURLParser::sharedObject(), KivoNumberURLParser::sharedObject(),
                                KivoAirTicketURLParser::sharedObject(), KivoSmileyParser::sharedObject()},
                               std::nullopt);
  const MessageBubble style;
  const float textWidth = 200 - style.headPadding - BubbleTextView::kTextGap - style.tailPadding;
  size_t next = 0;
  float sink = 0;
  kivobench::runPaired(
      state, static_cast<int64_t>(list.size()),
      [&] {
        const auto& m = list[next++ % list.size()];
        platform::Value info;
        info.set("Message", platform::Value(std::static_pointer_cast<platform::Object>(m)));
        factory.setMessageHeightCache({});
        const float height = factory.heightForCellWithImMessage(m, info, true, next % 5 == 0);
        auto cell = factory.cellForImMessage(m, info, true, next % 5 == 0, nullptr);
        cell->setFrame(platform::Rect(0, 0, 320, height));
        cell->layoutIfNeeded();
        sink += height + cell->messageBodyFrame().height();
      },
      [&] {
        sink += pango
                    ->sizeOfTextInBox(list[next++ % list.size()]->msgText().value_or(""), font,
                                      platform::Size{textWidth, 0}, platform::LineBreakMode::WordWrap)
                    .height;
      });
  benchmark::DoNotOptimize(sink);
  platform::TextMetrics::install(nullptr);
}
BENCHMARK(BM_MessageCellsBesidePango)->Iterations(10);

}  // namespace
