// The channel room's chat table: 2,000 rich-text lines (chat lines with smileys, numbers and channel links
// under their senders' names, and notices) in ChannelTextCell rows, each row's height measured by a cell
// that only calculates its height and kept by the line's text, as the room does; beside a plain TableView
// of labels with the same texts. Scroll: each table scrolled from its first line to its last. Append: a
// line appended at the end, the table reloaded and moved to its newest line, as the room does when a line
// arrives. Reports project_ns, raw_ns (per scroll, per appended line) and their ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchTables.h"
#include "PairedBench.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/TableView.h"
#include "service/types/channel/ChannelText.h"
#include "ui/channel/ChannelTextCell.h"

namespace {

constexpr int kLines = 2000;
constexpr int kTag = 100;
constexpr float kScrollStep = 40;
constexpr float kPlainRowHeight = 44;

std::shared_ptr<ChannelText> lineNumber(std::mt19937& random, uint32_t i) {
  static const char* pieces[] = {"hello ", "频道", "/{wx", "room 123456 ", "晚上好", "/{pz ", "kivo://pd-[777]/[lobby] ",
                                 "ok ",    "thanks! ", "哈哈", "12:30 ", "see you on the stage tonight "};
  static const char* names[] = {"alice", "bob", "Kivo singer", "听众", "night owl"};
  auto line = std::make_shared<ChannelText>();
  if (i % 25 == 24) {
    line->category = ChannelText::kCategoryWarning;
    line->content = "The speaker queue is closed for a while";
    return line;
  }
  const int parts = 1 + static_cast<int>(random() % 10);
  for (int p = 0; p < parts; ++p) line->content += pieces[random() % 12];
  line->content += " #" + std::to_string(i);  // every text its own, as the room's height cache sees them
  line->name = names[random() % 5];
  return line;
}

std::vector<std::shared_ptr<ChannelText>> lines(uint32_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::shared_ptr<ChannelText>> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(lineNumber(random, i));
  return out;
}

// The room's rows: ChannelTextCell in each, heights measured once per text.
class ChatRows : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  explicit ChatRows(std::vector<std::shared_ptr<ChannelText>> lines) : lines_(std::move(lines)) {}
  void append(std::shared_ptr<ChannelText> line) { lines_.push_back(std::move(line)); }
  int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(lines_.size()); }
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& path) override {
    const auto& line = *lines_[static_cast<size_t>(path.row)];
    if (auto it = heights_.find(line.content); it != heights_.end()) return it->second;
    ChannelTextCell cell;
    cell.text->setOnlyCalcuateHeight(true);
    cell.setupForMsg(line);
    const float height = cell.frame().size.height;
    if (cell.text->isRealHeight()) heights_[line.content] = std::floor(height);
    return height;
  }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) override {
    auto row = table.dequeueReusableCellWithIdentifier("channelText");
    if (!row) {
      row = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "channelText");
      auto cell = std::make_shared<ChannelTextCell>();
      cell->setTag(kTag);
      row->contentView()->addSubview(cell);
    }
    if (auto* cell = dynamic_cast<ChannelTextCell*>(row->contentView()->viewWithTag(kTag)))
      cell->setupForMsg(*lines_[static_cast<size_t>(path.row)]);
    return row;
  }

 private:
  std::vector<std::shared_ptr<ChannelText>> lines_;
  std::map<std::string, float> heights_;
};

// The same texts without the room.
std::vector<std::string> texts(const std::vector<std::shared_ptr<ChannelText>>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l->content);
  return out;
}

void scrollToEnd(platform::TableView& table) {
  for (float y = 0; y + table.frame().height() <= table.contentSize().height; y += kScrollStep) {
    table.setContentOffset(platform::Point{0, y});
    table.layoutIfNeeded();
  }
  platform::RunLoop::main().runUntilIdle();
}

void toNewestLine(platform::TableView& table) {
  table.reloadData();
  const int rows = table.numberOfRowsInSection(0);
  if (rows > 0)
    table.scrollToRowAtIndexPath(platform::IndexPath{0, rows - 1}, platform::TableViewScrollPosition::Bottom, false);
  table.layoutIfNeeded();
}

struct Tables {
  Tables() : chat(lines(kLines, 72)), plain(texts(lines(kLines, 72))) {
    platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
    window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    chatTable = std::make_shared<platform::TableView>(platform::Rect(0, 0, 320, 300));
    chatTable->setDataSource(&chat);
    chatTable->setDelegate(&chat);
    plainTable = std::make_shared<platform::TableView>(platform::Rect(0, 0, 320, 300));
    plainTable->rowHeight = kPlainRowHeight;
    plainTable->setDataSource(&plain);
    window->addSubview(chatTable);
    window->addSubview(plainTable);
    chatTable->reloadData();
    plainTable->reloadData();
  }
  ~Tables() {
    chatTable->removeFromSuperview();
    plainTable->removeFromSuperview();
    chatTable->setDataSource(nullptr);
    chatTable->setDelegate(nullptr);
    plainTable->setDataSource(nullptr);
    platform::TextMetrics::install(nullptr);
  }
  ChatRows chat;
  kivobench::PlainRows plain;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::TableView> chatTable, plainTable;
};

void BM_ChatTableScrollBesidePlainTable(benchmark::State& state) {
  Tables t;
  kivobench::runPaired(state, 1, [&] { scrollToEnd(*t.chatTable); }, [&] { scrollToEnd(*t.plainTable); });
  state.counters["rows"] = kLines;
}
BENCHMARK(BM_ChatTableScrollBesidePlainTable)->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_ChatTableAppendBesidePlainTable(benchmark::State& state) {
  Tables t;
  std::mt19937 chatRandom(27), plainRandom(27);
  uint32_t chatNext = kLines, plainNext = kLines;
  kivobench::runPaired(
      state, 20,
      [&] {
        t.chat.append(lineNumber(chatRandom, chatNext++));
        toNewestLine(*t.chatTable);
      },
      [&] {
        t.plain.texts().push_back(lineNumber(plainRandom, plainNext++)->content);
        toNewestLine(*t.plainTable);
      });
}
BENCHMARK(BM_ChatTableAppendBesidePlainTable)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
