#pragma once
// The plug-in manager: the user sees the plug-ins, enabled and not enabled, and opens one's detail screen.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/plugin/PluginRecords.h"
#include "ui/plugin/PluginHttpImageView.h"

// A row of the plug-in manager: the plug-in's round logo and its name.
class PluginItemViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* kLayoutName = "PluginItemViewCell";
  static constexpr const char* kReuseIdentifier = "settingPluginItemCell";
  explicit PluginItemViewCell(std::string reuseIdentifier = kReuseIdentifier);
  std::string className() const override { return "PluginItemViewCell"; }
  static void registerLayouts();
  // The layout's first object when it is a PluginItemViewCell.
  static std::shared_ptr<PluginItemViewCell> loadFromNib();

  std::shared_ptr<platform::Label> titleLabel;
  std::shared_ptr<PluginHttpImageView> logoImageView;
};

// The plug-in manager: the directory in two groups, enabled and not enabled, each in directory order,
// rebuilt on every subscription change; a row opens the plug-in's detail screen. Main thread only.
class PluginManagerViewController : public platform::ViewController,
                                    private platform::TableViewDataSource,
                                    private platform::TableViewDelegate {
 public:
  static constexpr const char* kLayoutName = "PluginManagerViewController";
  static constexpr float kRowHeight = 56;

  PluginManagerViewController();
  ~PluginManagerViewController() override;
  std::string className() const override { return "PluginManagerViewController"; }
  static void registerLayouts();

  void viewDidLoad() override;
  void loadDataFormModel();
  void onPluginListChanged();

  const std::vector<std::shared_ptr<PluginItem>>& pluginList() const { return pluginList_; }
  const std::vector<std::shared_ptr<PluginItem>>& stopedPluginList() const { return stopedPluginList_; }

  std::shared_ptr<platform::TableView> tableView;

 private:
  int numberOfSectionsInTableView(platform::TableView& tableView) override;
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  std::string titleForHeaderInSection(platform::TableView& tableView, int section) override;
  float heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  const std::vector<std::shared_ptr<PluginItem>>* listOf(int section) const;

  std::vector<std::shared_ptr<PluginItem>> pluginList_;
  std::vector<std::shared_ptr<PluginItem>> stopedPluginList_;
};
