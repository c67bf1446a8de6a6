// The buddy list's search and rows. Search: 2,000 buddies with Chinese names indexed through SearchUtils,
// searched a key at a time as the search bar types a full pinyin spelling (each answer turned back into
// buddies, as the screen does), beside the contact matcher alone over the same names and keys. Rows: the
// 2,000 buddies as FriendListViewCell rows scrolled end to end, beside a plain TableView of labels.
// Reports project_ns, raw_ns (per key, per scroll) and their ratio.
#include <benchmark/benchmark.h>

#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PairedBench.h"
#include "platform/core/RunLoop.h"
#include "platform/text/Utf16.h"
#include "platform/ui/TableView.h"
#include "service/types/account/UserInfo.h"
#include "service/types/account/UserStatus.h"
#include "service/types/im/ImUserInfo.h"
#include "ui/im/FriendListViewCell.h"
#include "ui/im/SearchUtils.h"
#include "utils/pinyin/CT9SearchEngine.h"

namespace {

constexpr int kBuddies = 2000;

// The two lists run in parallel: spellings[i] belongs to list[i], and i is also the buddy's uid
// less 20000.
struct Buddies {
  std::vector<std::shared_ptr<ImUserInfo>> list;
  std::vector<std::string> spellings;  // the full pinyin of each name, as a user would type it
};

// Built at the first call and shared by both benchmarks afterwards. The fixed seed, with plain
// remainders in place of a library distribution, gives the same names on every run, so figures
// from different runs compare the same work.
const Buddies& buddies() {
  static const Buddies all = [] {
    static const std::pair<const char*, const char*> family[] = {
        {"张", "zhang"}, {"王", "wang"}, {"李", "li"}, {"赵", "zhao"}, {"陈", "chen"}, {"刘", "liu"}, {"杨", "yang"}};
    static const std::pair<const char*, const char*> given[] = {
        {"伟", "wei"}, {"芳", "fang"}, {"娜", "na"},   {"敏", "min"}, {"静", "jing"},
        {"强", "qiang"}, {"磊", "lei"}, {"洋", "yang"}, {"艳", "yan"}, {"勇", "yong"}};
    std::mt19937 random(74);
    Buddies out;
    for (int i = 0; i < kBuddies; ++i) {
      // 7 family names and 10 x 10 given pairs make at most 700 different names, so the 2,000
      // buddies repeat names and one key can find several of them.
      const auto& f = family[random() % 7];
      const auto& g1 = given[random() % 10];
      const auto& g2 = given[random() % 10];
      auto info = std::make_shared<UserInfo>();
      info->setUid(static_cast<uint32_t>(20000 + i));
      info->setNickName(std::string(f.first) + g1.first + g2.first);
      // A third of the buddies carry a remark as well, which gives them a second text to index
      // under the same uid.
      if (i % 3 == 0) info->setRemark(std::string("友") + g1.first);
      info->setSignature("signature " + std::to_string(i));
      auto status = std::make_shared<UserStatus>();
      status->setState(i % 4 == 0 ? 2 : 0);
      info->setStatus(status);
      auto user = std::make_shared<ImUserInfo>();
      user->setBaseInfo(info);
      out.list.push_back(user);
      out.spellings.push_back(std::string(f.second) + g1.second + g2.second);
    }
    return out;
  }();
  return all;
}

// Every prefix of some names' spellings: what typing them a key at a time asks for.
std::vector<std::string> typedKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    // Steps of 97 take buddies 0, 97, 194 and so on up to 1843, spread over the whole list. A
    // spelling such as "zhangweina" adds ten keys, from "z" to the full word.
    const std::string& s = buddies().spellings[static_cast<size_t>(i * 97 % kBuddies)];
    for (size_t n = 1; n <= s.size(); ++n) keys.push_back(s.substr(0, n));
  }
  return keys;
}

// Both sides index the same texts under the same flag and tokens and are asked the same keys in
// the same mode, so the difference between them is what SearchUtils and the lookup of buddies add
// to the matcher.
void BM_BuddySearchKeyByKeyBesideTheMatcher(benchmark::State& state) {
  const auto& all = buddies();
  // The index behind SearchUtils is static and outlives this function. It is emptied here so that
  // earlier sentences cannot add to the answers, and again at the end so that these buddies are
  // not left in it.
  SearchUtils::removeAllSentences();
  CT9SearchEngine raw;
  std::map<int32_t, std::shared_ptr<ImUserInfo>> byUid;
  for (const auto& user : all.list) {
    auto info = user->baseInfo();
    const auto token = static_cast<int32_t>(*info->uid());
    byUid.emplace(token, user);
    // The remark is empty for two buddies in three. SearchUtils is handed the optional as it is,
    // while the matcher takes UTF-16 text and is called only when there is some.
    for (const auto& text : {info->nickName(), info->remark()}) {
      SearchUtils::addSentence(text, SearchUtils::kNameSentenceFlag, token);
      if (text) raw.addSentence(utf16FromUtf8(*text).c_str(), SearchUtils::kNameSentenceFlag, token);
    }
  }
  const auto keys = typedKeys();
  // Each side keeps its own position in the keys, so both walk the same sequence however their
  // calls are interleaved; the remainder starts again at the first key after the last.
  size_t nextProject = 0, nextRaw = 0, sink = 0;
  kivobench::runPaired(
      state, static_cast<int64_t>(keys.size()),
      [&] {
        std::vector<std::shared_ptr<ImUserInfo>> found;
        for (int32_t token : SearchUtils::search(keys[nextProject++ % keys.size()], SearchUtils::kNameSearchMode)) {
          auto it = byUid.find(token);
          if (it != byUid.end()) found.push_back(it->second);
        }
        sink += found.size();
      },
      [&] {
        std::deque<int32_t> out;
        // The conversion to UTF-16 is part of the measured call, since a typed key arrives as
        // UTF-8 on this side too.
        raw.search(utf16FromUtf8(keys[nextRaw++ % keys.size()]).c_str(), SearchUtils::kNameSearchMode, out);
        sink += out.size();
      });
  // Uses the summed result counts, so that the compiler cannot drop the searches as dead work.
  benchmark::DoNotOptimize(sink);
  SearchUtils::removeAllSentences();
}
BENCHMARK(BM_BuddySearchKeyByKeyBesideTheMatcher)->Iterations(20)->Unit(benchmark::kMicrosecond);

class BuddyRows : public platform::TableViewDataSource {
 public:
  int numberOfRowsInSection(platform::TableView&, int) override { return kBuddies; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) override {
    // The cast gives null both when the table has no cell to reuse and when the cell is of another
    // type; either way a new one is loaded. A reused cell still shows its former buddy until
    // reloadUserInfo fills it again.
    auto cell = std::dynamic_pointer_cast<FriendListViewCell>(
        table.dequeueReusableCellWithIdentifier(FriendListViewCell::kReuseIdentifier));
    if (!cell) cell = FriendListViewCell::loadFromLayout();
    cell->reloadUserInfo(buddies().list[static_cast<size_t>(path.row)], false);
    return cell;
  }
};

// The baseline: the same buddies and the same reuse of cells, but only two labels to fill, the
// nickname and the signature.
class PlainRows : public platform::TableViewDataSource {
 public:
  int numberOfRowsInSection(platform::TableView&, int) override { return kBuddies; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("plain");
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Subtitle, "plain");
    auto info = buddies().list[static_cast<size_t>(path.row)]->baseInfo();
    cell->textLabel()->setText(info->nickName().value_or(""));
    cell->detailTextLabel()->setText(info->signature().value_or(""));
    return cell;
  }
};

// Starts from the top on each call, so every pass covers the same distance. The loop ends before
// an offset that would show space below the last row, and does not run at all when the content is
// shorter than the table.
void scrollToEnd(platform::TableView& table) {
  for (float y = 0; y + table.frame().height() <= table.contentSize().height; y += FriendListViewCell::kRowHeight) {
    table.setContentOffset(platform::Point{0, y});
    // Laying out at each step makes the table fetch the rows that came into view; without it the
    // offsets could pass with no cells built.
    table.layoutIfNeeded();
  }
  // Work the rows queued on the run loop is finished here, so it counts towards the scroll that
  // caused it.
  platform::RunLoop::main().runUntilIdle();
}

void BM_BuddyRowsScrollBesidePlainTable(benchmark::State& state) {
  auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  BuddyRows rows;
  PlainRows plainRows;
  auto list = std::make_shared<platform::TableView>(window->bounds());
  // Both tables get the same bounds, row height and number of rows, so scrollToEnd takes the same
  // steps through each.
  list->rowHeight = FriendListViewCell::kRowHeight;
  list->setDataSource(&rows);
  auto plain = std::make_shared<platform::TableView>(window->bounds());
  plain->rowHeight = FriendListViewCell::kRowHeight;
  plain->setDataSource(&plainRows);
  window->addSubview(list);
  window->addSubview(plain);
  // The first load of each table happens before the measurement and is not part of the scroll
  // figures.
  list->reloadData();
  plain->reloadData();
  kivobench::runPaired(state, 1, [&] { scrollToEnd(*list); }, [&] { scrollToEnd(*plain); });
  // The data sources are locals passed by address, and the window, declared before them, is
  // destroyed after them. The tables leave the window first so that it does not keep them beyond
  // their rows.
  list->removeFromSuperview();
  plain->removeFromSuperview();
}
BENCHMARK(BM_BuddyRowsScrollBesidePlainTable)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
