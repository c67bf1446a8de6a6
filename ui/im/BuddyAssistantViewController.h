#pragma once
// The friend assistant screen: the user answers everything that waits for him (buddy and group-join requests,
// contacts who joined, the phone-binding invitation).
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/im/AddBuddyRequestCustomCell.h"

// The friend assistant: in one list, everything that waits for the user's answer (buddy requests,
// requests to join the user's groups, address-book contacts who joined, the invitation to bind a phone
// number), as the login utilities merge them; every listed item is marked read whenever the list is
// rebuilt. From the layout resource "BuddyAssistantViewController". Main thread only.
class BuddyAssistantViewController : public platform::ViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
 public:
  static constexpr const char* kLayoutName = "BuddyAssistantViewController";

  BuddyAssistantViewController();
  ~BuddyAssistantViewController() override;
  std::string className() const override { return "BuddyAssistantViewController"; }
  static void registerLayouts();

  void viewDidLoad() override;
  void viewDidUnload() override;

  void updateAllRequest();
  void changeRequestToReadState();
  void onBuddyVerifyButtonPressed();
  void onBuddyRequestChanged();
  void onUserInfoChange();
  void onPortraitDownloaded();

  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
    return std::nullopt;
  }

  // 1 while a change notice may rebuild the list, 0 while it is being rebuilt.
  int updateType() const { return updateType_; }
  const std::vector<std::shared_ptr<platform::Object>>& incomingBuddyRequestList() const { return list_; }
  // How many times the list was rebuilt.
  int rebuildCount() const { return rebuilds_; }

  // Outlets, filled by the layout.
  std::shared_ptr<platform::Button> buddyVerifyButton;
  std::shared_ptr<platform::TableView> tableViewInController;

 private:
  void reload();
  int updateType_ = 1;
  int rebuilds_ = 0;
  std::vector<std::shared_ptr<platform::Object>> list_;
  std::shared_ptr<AddBuddyRequestCustomCell> calculatorCell_;
};
