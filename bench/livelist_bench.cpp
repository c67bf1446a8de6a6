// Scrolling the hottest live list: 2,000 lives from the loopback live-show service with their thumbnails in
// the picture cache, scrolled from the first row to the last one row at a time, beside a plain table of
// labels and pictures (read from the same files) scrolled the same way. The list's own work per row (the
// picture rule, the name measurement and the strips, the model's image map) should stay small next to the
// table's. Reports project_ns, raw_ns (per scroll from top to bottom) and their ratio.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PairedBench.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "service/channel/LiveShowCore.h"
#include "service/http/HTTPCore.h"
#include "service/live/LiveModel.h"
#include "testing/peers/live/LivePeer.h"
#include "ui/directory/RecommendChannelLiveLists.h"
#include "ui/widgets/ResourceLoader.h"
#include "utils/files/FileUtils.h"

namespace {

// Sizes both the data given to the service and the check that all of it arrived, so a partly
// loaded list is never timed.
constexpr int kLives = 2000;

// The same rows without the list: a label and a picture per row.
class PlainRows : public platform::TableViewDataSource {
 public:
  // Keeps a reference, not a copy: the lives passed in must outlive this source and must not
  // change while a table is using it.
  explicit PlainRows(const LiveModel::Lives& lives) : lives_(lives) {}
  int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(lives_.size()); }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) override {
    // A cell that has scrolled out comes back with its old label and picture, so both are set
    // again below for every row.
    auto cell = table.dequeueReusableCellWithIdentifier("plain");
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "plain");
    const auto& live = lives_[path.row];
    cell->textLabel()->setText(live->liveName().value_or(""));
    auto file = ResourceLoader::getResourceCachePathByURL(live->thumb().value_or(""));
    // With no cache path the picture is set to null, which clears what a reused cell showed
    // before. Otherwise the file is read anew each time a row is asked for.
    cell->imageView()->setImage(file ? platform::Image::imageWithContentsOfFile(*file) : nullptr);
    return cell;
  }

 private:
  const LiveModel::Lives& lives_;
};

// Starts from the top on every call, so repeated rounds do the same work. The last offset is the
// largest multiple of the row height that still keeps the table's frame within its content; a
// table shorter than its frame gets no step at all.
void scrollToEnd(platform::TableView& table) {
  for (float y = 0; y + table.frame().height() <= table.contentSize().height; y += kLiveRowHeight) {
    table.setContentOffset(platform::Point{0, y});
    // Layout is forced and the main loop drained at each step, so the work a step puts off is
    // timed with that step instead of piling up after the scroll.
    table.layoutIfNeeded();
    platform::RunLoop::main().runUntilIdle();
  }
}

void BM_HottestListScrollBesidePlainTable(benchmark::State& state) {
  const std::string home = (std::filesystem::temp_directory_path() / "kivo-livelist-bench").string();
  // Clears what an earlier run left behind, so the pictures found later are those written below.
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  platform::Paths::setHome(home);
  kivotest::LivePeer peer;
  if (!peer.loadDataFile(kivotest::LivePeer::defaultDataFile()) || !peer.start()) {
    state.SkipWithError("the live-show service did not start");
    return;
  }
  nlohmann::json data = peer.data();
  nlohmann::json lives = nlohmann::json::array();
  // Audience falls as the index rises, from 10000 for the first live to 8001 for the last, so no
  // two tie. Each live also has its own thumbnail name, so rows don't share a picture file.
  for (int i = 0; i < kLives; ++i)
    lives.push_back({{"sid", 5000 + i}, {"subSid", 1}, {"liveId", 30000 + i}, {"users", 10000 - i}, {"tabId", 11},
                     {"liveTime", i % 90}, {"liveName", "live show number " + std::to_string(i)},
                     {"thumb", "{base}/thumbs/b" + std::to_string(i) + ".png"}});
  data["lives"] = lives;
  peer.setData(data);
  platform::Value live;
  live.set("liveHost", peer.liveHost());
  live.set("programHost", peer.programHost());
  live.set("categoryHost", peer.categoryHost());
  live.set("liveWorldHost", peer.liveWorldHost());
  // Only the "live" entry of the root is replaced, and this happens before the cores below are
  // built and the first request is made.
  platform::Value root = platform::Configuration::sharedObject().root();
  root.set("live", live);
  platform::Configuration::sharedObject().setRoot(root);
  platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryDbs));
  platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryRecommendChannelPics));
  platform::Application::sharedApplication().launch(nullptr);
  {
    // The cores are declared before the model that is built on them, so they are destroyed after
    // it.
    LiveCore core(HTTPCore::sharedObject());
    LiveShowCore showCore;
    auto model = std::make_shared<LiveModel>(core, showCore);
    auto& loop = platform::RunLoop::main();
    model->requestHottestLive(1);
    while (!model->hottestLives() || model->hottestLives()->size() < static_cast<size_t>(kLives)) {
      // The next page is asked for only when none is loading and an earlier one has filled the
      // list. A wait of ten seconds without an answer leaves the loop, and the count below then
      // reports the failure.
      auto page = model->hottestPageCtrl();
      if (page && !page->isLoading() && page->hasMoreData() && model->hottestLives()) page->loadNextPage();
      if (!loop.runUntil([&] { return page && !page->isLoading(); }, std::chrono::seconds(10))) break;
      loop.runUntilIdle();
    }
    const LiveModel::Lives all = model->hottestLives().value_or(LiveModel::Lives{});
    if (all.size() != static_cast<size_t>(kLives)) {
      state.SkipWithError("the lives did not arrive");
      return;
    }
    // Every thumbnail in the picture cache.
    const std::string png = kivotest::LivePeer::png(90, 140, 200);
    // Every live gets the same image under its own path, so decoding costs the same for each row
    // on both sides.
    for (const auto& l : all) {
      auto file = ResourceLoader::getResourceCachePathByURL(l->thumb().value_or(""));
      if (file) std::ofstream(*file, std::ios::binary) << png;
    }

    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto list = RecommendChannelTableView::create<RecommendChannelTableHottestView>(window->bounds(), model);
    window->addSubview(list);
    // The model finished loading before the list view existed, so the news of its lives is posted
    // again by hand for the view.
    platform::NotificationCenter::defaultCenter().post(
        kHottestLiveRequestedNotification, nullptr,
        platform::Value(platform::Value::Dictionary{{kLiveCategoryID, platform::Value(int64_t{100})},
                                                    {kDataFrom, platform::Value(kDataFromCache)}}));
    PlainRows rows(all);
    auto plain = std::make_shared<platform::TableView>(window->bounds());
    // Same row height and same bounds as the list, so both tables are scrolled through the same
    // offsets.
    plain->rowHeight = kLiveRowHeight;
    plain->setDataSource(&rows);
    window->addSubview(plain);
    plain->reloadData();
    // One call is already a whole scroll over 2,000 rows, hence a batch of one.
    kivobench::runPaired(
        state, 1, [&] { scrollToEnd(*list->tableView()); }, [&] { scrollToEnd(*plain); });
    list->removeFromSuperview();
    // The window is destroyed after the rows, as it was declared first. Taking the table out here
    // keeps it from holding on to a data source that is gone.
    plain->removeFromSuperview();
    loop.runUntilIdle();
  }
  // Queued work is finished while the service still runs and the home directory still exists.
  platform::DispatchQueue::drainAll();
  peer.stop();
  std::filesystem::remove_all(home);
}
// A fixed count keeps the library from calling the function again and again to find one, which
// would repeat the whole loading each time.
BENCHMARK(BM_HottestListScrollBesidePlainTable)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
