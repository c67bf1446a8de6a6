#pragma once
// A plug-in's message screen: the user reads its stored outlines, pulls for older ones, opens an outline's content
// or the plug-in's detail screen.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/plugin/PluginRecords.h"
#include "ui/plugin/KivoPluginOutlineItemViewCell.h"
#include "ui/widgets/TavoRefreshTableHeaderView.h"

// A plug-in's message screen: the stored outlines up to the one it was opened with, newest at the bottom,
// five at first and five older ones more with every pull of the list; its bar button opens the plug-in's
// detail screen. Emptied when the plug-in's data is cleared. Main thread only.
class KivoPluginOutlineViewController : public platform::ViewController,
                                        private platform::TableViewDataSource,
                                        private platform::TableViewDelegate,
                                        private TavoRefreshTableHeaderDelegate {
 public:
  static constexpr const char* kLayoutName = "KivoPluginOutlineViewController";
  static constexpr int32_t kPageSize = 5;

  KivoPluginOutlineViewController();
  ~KivoPluginOutlineViewController() override;
  std::string className() const override { return "KivoPluginOutlineViewController"; }
  static void registerLayouts();

  const std::shared_ptr<PluginOutlineItem>& latestOutlineItem() const { return latestOutlineItem_; }
  void setLatestOutlineItem(std::shared_ptr<PluginOutlineItem> item) { latestOutlineItem_ = std::move(item); }

  void viewDidLoad() override;
  void loadMoreLatestOutline();
  void onPluginDateClear();
  void onRightBarButtonClicked();

  const std::vector<std::shared_ptr<PluginOutlineItem>>& localOutlineList() const { return localOutlineList_; }
  bool isLoading() const { return isLoading_; }
  TavoRefreshTableHeaderView* refreshHeaderView() const { return refreshHeaderView_.get(); }
  platform::Button* rightBarButton() const { return rightButton_.get(); }

  std::shared_ptr<platform::TableView> tableView;

 private:
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool decelerate) override;
  void tavoRefreshTableHeaderDidTriggerRefresh(TavoRefreshTableHeaderView& view) override;
  bool tavoRefreshTableHeaderDataSourceIsLoading(TavoRefreshTableHeaderView& view) override;
  void addSorted(const std::vector<std::shared_ptr<PluginOutlineItem>>& outlines);

  std::shared_ptr<TavoRefreshTableHeaderView> refreshHeaderView_;
  bool isLoading_ = false;
  std::shared_ptr<KivoPluginOutlineItemViewCell> calculateCell_;
  std::vector<std::shared_ptr<PluginOutlineItem>> localOutlineList_;
  std::shared_ptr<PluginOutlineItem> latestOutlineItem_;
  std::shared_ptr<platform::Button> rightButton_;
};

// Opens an outline's content page (a tap on a card of either outline screen).
void openPluginContent(const std::shared_ptr<PluginOutlineItem>& outline);
