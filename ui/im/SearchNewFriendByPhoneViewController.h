#pragma once
// The phone-book friends list: the user's address-book contacts matched against the service, each of which he adds
// as a buddy or invites.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/im/phonebook/PhoneBookContact.h"
#include "ui/widgets/EGORefreshTableHeaderView.h"

// The address-book contacts matched against the service: the screen drives the phone-book model through
// reading the address book, uploading new contacts and searching which of them are users, follows its
// progress events in a status line and the application's waiting overlay, and lists every contact with
// its state: a buddy ("已添加"), a user to add ("添加") or someone to invite ("邀请"). Each phase has its
// time-out (60 s while reading or uploading, rearmed at every batch, 30 s once the search started); a
// time-out only closes the overlay, later events still fill the list. It assumes a bound number with
// matching on: a search refused for want of a bound number clears the saved contacts and leaves.
// Portrait only; from the layout "SearchNewFriendByPhoneViewController".
class SearchNewFriendByPhoneViewController : public platform::ViewController,
                                             public platform::TableViewDataSource,
                                             public platform::TableViewDelegate,
                                             public EGORefreshTableHeaderDelegate {
 public:
  static constexpr const char* kCellIdentifier = "PhoneBookContactCellIdentifier";
  static constexpr float kRowHeight = 44;
  static constexpr double kReadTimeoutSeconds = 60;
  static constexpr double kSearchTimeoutSeconds = 30;
  static constexpr double kWaitingDelaySeconds = 0.1;
  static constexpr const char* kRefreshingText = "正在刷新通讯录...";
  // The views of a row, by tag.
  static constexpr int kNameTag = 1;
  static constexpr int kStateTag = 2;
  static constexpr int kAddButtonTag = 3;
  static constexpr int kAddIconTag = 4;

  SearchNewFriendByPhoneViewController();
  ~SearchNewFriendByPhoneViewController() override;
  std::string className() const override { return "SearchNewFriendByPhoneViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  // List data source and delegate.
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView& tableView,
                                                              const platform::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;

  // Pull-to-refresh.
  void egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView& view) override;
  bool egoRefreshTableHeaderDataSourceIsLoading(EGORefreshTableHeaderView& view) override;
  std::optional<platform::Date> egoRefreshTableHeaderDataSourceLastUpdated(EGORefreshTableHeaderView& view) override;

  // The add buttons of a row carry the contact's uid as their tag.
  void addFriendButtonPressed(platform::Button& button);
  void backButtonPressed();
  void onPhoneBookProgressNotification(const platform::Notification& notification);
  void timeOut();

  void refreshData();
  void showWaitCyleTip(const std::string& text);
  void closeWaiterCyleTip();
  void reloadTableViewDataSource();
  void doneLoadingTableViewData();

  bool isReloading() const { return reloading_; }
  bool hasTimer() const { return timer_ != nullptr; }
  EGORefreshTableHeaderView* refreshHeaderView() const { return refreshHeaderView_.get(); }

  // Outlets the layout connects.
  std::shared_ptr<platform::TableView> tableViewInController;
  std::shared_ptr<platform::Label> phoneBookNumberLabel;
  std::shared_ptr<platform::View> noPhoneView;

 private:
  PhoneBookContactList contacts() const;
  void startTimer(double seconds);
  void stopTimer();
  void setStatus(const std::string& format);
  // Runs a block on a later turn of the main queue while the screen lives.
  void later(std::function<void(SearchNewFriendByPhoneViewController&)> step);
  // The next phase after reading: uploading the new contacts, or the search when none are new.
  void uploadOrSearch();

  bool reloading_ = false;
  std::shared_ptr<EGORefreshTableHeaderView> refreshHeaderView_;
  std::shared_ptr<platform::Timer> timer_;
};
