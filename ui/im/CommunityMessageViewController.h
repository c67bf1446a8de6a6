#pragma once
// The service team's notices screen: the user reads the notices as a chat-like list and swipes one away.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/widgets/richtext/RichTextParser.h"

class CommunityMessage;

// The notices of the service team as a chat-like list, oldest at the top, with time separators. Showing
// the screen marks them read; a swipe deletes one. From the layout resource
// "CommunityMessageViewController".
class CommunityMessageViewController : public platform::ViewController,
                                       public platform::TableViewDataSource,
                                       public platform::TableViewDelegate {
 public:
  static constexpr const char* kLayoutName = "CommunityMessageViewController";
  static constexpr const char* kReuseIdentifier = "CommunityMsgCell";
  static constexpr int kMsgCellTag = 200;
  static constexpr const char* kTitle = "手机Kivo团队";

  CommunityMessageViewController();
  ~CommunityMessageViewController() override;
  std::string className() const override { return "CommunityMessageViewController"; }
  static void registerLayouts();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  bool canEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return true; }
  platform::TableViewCellEditingStyle editingStyleForRowAtIndexPath(platform::TableView&,
                                                                    const platform::IndexPath&) override {
    return platform::TableViewCellEditingStyle::Delete;
  }
  void commitEditingStyle(platform::TableView& tableView, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& indexPath) override;

  platform::TableView* tableView() const { return tableView_.get(); }
  // The time text of a row: shown when the row is 60 s or more after the row before (the first compares
  // with 0).
  std::optional<std::string> timeTextForRow(int row) const;

 private:
  void refresh();
  std::shared_ptr<platform::TableViewCell> makeCell() const;
  void layoutCell(platform::TableViewCell& cell, int row) const;

  std::shared_ptr<ImageParser> imageParser_;
  std::shared_ptr<platform::TableView> tableView_;
};
