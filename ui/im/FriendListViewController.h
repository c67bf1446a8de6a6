#pragma once
// The buddy list screen ("我的好友和群"): the user searches his buddies, opens buddy groups and his groups, starts a
// conversation or deletes a buddy.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "ui/im/FriendListSectionHeaderView.h"

class ImUserInfo;
class UserListModel;
class FriendListViewCell;

// "我的好友和群": the own summary, a search bar over the buddies, and one collapsible section per buddy group
// followed by the user's groups, all answered from the user list model. A tap opens the conversation,
// a swipe deletes a buddy through the IM model; while the search bar holds text the results of the
// contact search show instead of the sections. From the layout resource "FriendListViewController".
class FriendListViewController : public platform::ViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public platform::SearchBarDelegate,
                                 public FriendListSectionHeaderViewDelegate {
 public:
  static constexpr const char* kLayoutName = "FriendListViewController";
  static constexpr const char* kTitle = "我的好友和群";
  static constexpr float kHeaderHeight = 38.0f;
  static constexpr float kRowHeight = 65.0f;
  // The delay of the table reload after each status notice.
  static constexpr double kStatusReloadDelaySeconds = 1.0;

  FriendListViewController();
  ~FriendListViewController() override;
  std::string className() const override { return "FriendListViewController"; }
  static void registerLayouts();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  // ---- touches
  void onCloseButtonPressed();
  void onAddFirendButtonPressed();
  void searchNewFriendButtonPressed() { onAddFirendButtonPressed(); }
  void loginButtonPressed();
  void myinfoButtonPressed();
  // section:opened:
  void section(int section, bool opened) override;

  // ---- search
  void doSearch(const std::string& text);
  void cancelSearch();
  bool isInSearchMode() const;
  void dealSearchBarCancelButton(platform::SearchBar& bar);
  bool searchBarShouldBeginEditing(platform::SearchBar& bar) override;
  void searchBarTextDidBeginEditing(platform::SearchBar& bar) override;
  void textDidChange(platform::SearchBar& bar, const std::string& text) override;
  void searchBarSearchButtonClicked(platform::SearchBar& bar) override;
  void searchBarCancelButtonClicked(platform::SearchBar& bar) override;
  // searchBarShouldEndEditing: (asked by the screen when the search field gives up the keyboard)
  bool searchBarShouldEndEditing(platform::SearchBar& bar);
  void searchBarTextDidEndEditing(platform::SearchBar& bar) override { searchBarShouldEndEditing(bar); }
  const std::optional<std::vector<std::shared_ptr<ImUserInfo>>>& friendArrayForSearch() const {
    return friendArrayForSearch_;
  }

  // ---- table (normal mode answers from the model; search mode from the results)
  int numberOfSectionsInTableView(platform::TableView& tableView) override;
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  float heightForHeaderInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& tableView, int section) override;
  std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView& tableView,
                                                              const platform::IndexPath& indexPath) override;
  bool canEditRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  platform::TableViewCellEditingStyle editingStyleForRowAtIndexPath(platform::TableView& tableView,
                                                                    const platform::IndexPath& indexPath) override;
  void commitEditingStyle(platform::TableView& tableView, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& indexPath) override;

  const std::vector<std::shared_ptr<FriendListSectionHeaderView>>& sectionHeaderList() const {
    return sectionHeaderList_;
  }

  // Outlets of the layout.
  std::shared_ptr<platform::Button> closeButton;
  std::shared_ptr<platform::View> mineInfoView;
  std::shared_ptr<platform::View> mineIconContainerView;
  std::shared_ptr<platform::ImageView> mineIconImageView;
  std::shared_ptr<platform::Label> mineTitleLabel;
  std::shared_ptr<platform::Label> flowerAndFansLabel;
  std::shared_ptr<platform::View> titleBar;
  std::shared_ptr<platform::ImageView> titleBarFengexianImageView;
  std::shared_ptr<platform::SearchBar> searchBar;
  std::shared_ptr<platform::ActivityIndicatorView> searchProgressIndicator;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::TableView> searchResultsTableView;
  std::shared_ptr<platform::Button> addFriendButton;

 private:
  void observe();
  void reloadTables();
  void refreshPlaceholder();
  void refreshMineInfoAndIcon();
  void refreshMineIcon();
  void queryFriendsChannelInfo();
  void rebuildSearchIndex();
  void rebuildHeadersIfNeeded(platform::TableView& tableView);
  std::shared_ptr<platform::Object> getDataFromSection(int section, int index) const;
  void initCell(FriendListViewCell& cell, int section, const std::shared_ptr<platform::Object>& data);
  std::shared_ptr<platform::TableViewCell> dequeueCell(platform::TableView& tableView, int row);
  void openBuddy(const std::shared_ptr<ImUserInfo>& buddy);

  std::shared_ptr<UserListModel> userListModel_;
  std::vector<std::shared_ptr<FriendListSectionHeaderView>> sectionHeaderList_;
  std::optional<std::vector<std::shared_ptr<ImUserInfo>>> friendArrayForSearch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
