#pragma once
// A plug-in's message history screen: the user pages back through its older outlines from the web service and opens
// one.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/plugin/PluginRecords.h"
#include "ui/plugin/KivoPluginOutlineItemViewCell.h"

// A plug-in's message history: the outline it was opened with, then older outlines from the web service,
// five a page, newest first; the loading row at the end asks for the next page whenever it comes into
// view, until a page ends the history. Main thread only.
class KivoPluginOutlineHistoryViewController : public platform::ViewController,
                                               private platform::TableViewDataSource,
                                               private platform::TableViewDelegate {
 public:
  static constexpr const char* kLayoutName = "KivoPluginOutlineHistoryViewController";
  static constexpr uint32_t kPageSize = 5;
  static constexpr float kLoadingRowHeight = 20;

  KivoPluginOutlineHistoryViewController();
  ~KivoPluginOutlineHistoryViewController() override;
  std::string className() const override { return "KivoPluginOutlineHistoryViewController"; }
  static void registerLayouts();

  const std::shared_ptr<PluginOutlineItem>& outlineItem() const { return outlineItem_; }
  void setOutlineItem(std::shared_ptr<PluginOutlineItem> item) { outlineItem_ = std::move(item); }

  void viewDidLoad() override;
  void loadMoreLatestOutline();
  void onPluginOutlineListChanged(const platform::Notification& notification);

  const std::vector<std::shared_ptr<PluginOutlineItem>>& localOutlineList() const { return localOutlineList_; }
  bool hasMoreItem() const { return hasMoreItem_; }
  bool isLoading() const { return isLoading_; }

  std::shared_ptr<platform::TableView> tableView;

 private:
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

  std::shared_ptr<KivoPluginOutlineItemViewCell> calculateCell_;
  std::vector<std::shared_ptr<PluginOutlineItem>> localOutlineList_;
  bool hasMoreItem_ = true;
  bool isLoading_ = false;
  std::shared_ptr<PluginOutlineItem> outlineItem_;
};
