// Scrolling a plug-in content page: 1,000 items in the plug-in store, each with its picture in the plug-in
// picture cache, read into the content screen page by page and then scrolled from the first row to the last,
// beside a plain table of labels and pictures (read from the same files, with the same row heights)
// scrolled the same way. The screen's own work per row (measuring the row from its texts and the cached
// picture's size, the picture view) should stay small next to the table's. Reports project_ns, raw_ns (per
// scroll from top to bottom) and their ratio.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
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
#include "service/plugin/PluginModel.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/http/PluginHttp.h"
#include "ui/plugin/KivoPluginContentViewController.h"
#include "ui/plugin/PluginHttpImageView.h"
#include "utils/files/FileUtils.h"

namespace {

constexpr int kItems = 1000;
constexpr int64_t kAppId = 7;
constexpr int64_t kContentId = 500;
constexpr float kStep = 60;

// The same rows without the screen: a label and a picture per row, at the heights the screen gave them.
class PlainRows : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  PlainRows(const std::vector<std::shared_ptr<PluginContentItem>>& items, std::vector<float> heights)
      : items_(items), heights_(std::move(heights)) {}
  int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(items_.size()); }
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& path) override {
    return heights_[static_cast<size_t>(path.row)];
  }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("plain");
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "plain");
    const auto& item = items_[static_cast<size_t>(path.row)];
    cell->textLabel()->setText(item->postText().value_or(""));
    cell->imageView()->setImage(platform::Image::imageWithContentsOfFile(PluginHttpImageView::imageFilePath(
        item->imageUrl().value_or(""), kAppId, PluginHttpImageView::kImageTypeContent)));
    return cell;
  }

 private:
  const std::vector<std::shared_ptr<PluginContentItem>>& items_;
  std::vector<float> heights_;
};

void scrollToEnd(platform::TableView& table) {
  for (float y = 0; y + table.frame().height() <= table.contentSize().height; y += kStep) {
    table.setContentOffset(platform::Point{0, y});
    table.layoutIfNeeded();
    platform::RunLoop::main().runUntilIdle();
  }
}

void BM_PluginContentScrollBesidePlainTable(benchmark::State& state) {
  const std::string home = (std::filesystem::temp_directory_path() / "kivo-plugincontent-bench").string();
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  platform::Paths::setHome(home);
  // The plug-in web service answers the page after the stored ones: no more items.
  kivotest::HttpPeer peer;
  if (!peer.start()) {
    state.SkipWithError("the plug-in web service did not start");
    return;
  }
  kivotest::PluginHttp service(peer);
  service.setContent(kContentId, {});
  platform::Value plugin;
  plugin.set("baseUrl", service.baseUrl());
  platform::Value root = platform::Configuration::sharedObject().root();
  root.set("plugin", plugin);
  platform::Configuration::sharedObject().setRoot(root);
  platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryDbs));
  platform::Application::sharedApplication().launch(nullptr);
  auto& loop = platform::RunLoop::main();
  {
    auto model = std::make_shared<PluginModel>();
    bool opened = false;
    model->initModelWithCallBack([&] { opened = true; });
    if (!loop.runUntil([&] { return opened; }, std::chrono::seconds(10))) {
      state.SkipWithError("the plug-in store did not open");
      return;
    }
    // The stored page, every picture in the cache at 300 x 150.
    const std::string png = kivotest::PluginHttp::picture(300, 150);
    platform::Paths::ensureDirectory(PluginModel::imageDirectoryForAppId(kAppId));
    PluginModel::Items items;
    for (int i = 1; i <= kItems; ++i) {
      auto item = std::make_shared<PluginContentItem>();
      item->setItemId(i);
      const std::string number = std::to_string(i);
      item->setPreText(std::string("item ").append(number));
      item->setImageUrl(service.pictureUrl(std::string("c").append(number).append(".png")));
      item->setPostText(std::string("the text under picture ").append(number));
      std::ofstream(PluginHttpImageView::imageFilePath(*item->imageUrl(), kAppId,
                                                       PluginHttpImageView::kImageTypeContent),
                    std::ios::binary)
          << png;
      items.push_back(item);
    }
    bool saved = false;
    model->pluginStorage().saveContentList(items, kContentId, [&] { saved = true; });
    if (!loop.runUntil([&] { return saved; }, std::chrono::seconds(20))) {
      state.SkipWithError("the items were not stored");
      return;
    }

    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto outline = std::make_shared<PluginOutlineItem>();
    outline->setAppId(kAppId);
    outline->setContentId(kContentId);
    outline->setTitle("Kivo news");
    auto screen = std::make_shared<KivoPluginContentViewController>(outline, model);
    auto view = screen->view();
    view->setFrame(window->bounds());
    window->addSubview(view);
    auto& table = *screen->tableView;
    table.layoutIfNeeded();
    // The pages come in as the loading row comes into view: the store's, then the service's empty one.
    for (int pass = 0; screen->hasMoreItem() && pass <= kItems; ++pass) {
      table.setContentOffset(platform::Point{0, std::max(0.0f, table.contentSize().height - table.frame().height())});
      table.layoutIfNeeded();
      if (!loop.runUntil([&] { return !screen->isLoading(); }, std::chrono::seconds(10))) break;
      loop.runUntilIdle();
    }
    if (screen->contentList().size() != static_cast<size_t>(kItems)) {
      state.SkipWithError("the stored items did not all reach the screen");
      return;
    }
    std::vector<float> heights;
    for (int row = 0; row < kItems; ++row) heights.push_back(table.rectForRowAtIndexPath({0, row}).height());

    PlainRows rows(screen->contentList(), std::move(heights));
    auto plain = std::make_shared<platform::TableView>(window->bounds());
    plain->setDataSource(&rows);
    plain->setDelegate(&rows);
    window->addSubview(plain);
    plain->reloadData();
    kivobench::runPaired(state, 1, [&] { scrollToEnd(table); }, [&] { scrollToEnd(*plain); });
    plain->removeFromSuperview();
    view->removeFromSuperview();
    screen.reset();
    loop.runUntilIdle();
  }
  platform::DispatchQueue::drainAll();
  peer.stop();
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_PluginContentScrollBesidePlainTable)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
