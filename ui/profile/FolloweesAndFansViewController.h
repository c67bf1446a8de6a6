#pragma once
// One user's followed anchors and fans on two tabs, each titled with its count. The lists, counts and pages
// come from the live model's cache; the screen asks for what is missing and redraws on the model's
// notices. Rows open the user's homepage; a followed anchor who is live now can be joined from his row; the
// own followee list unfollows by a swipe. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class LiveUserRecord;
class PortraitImageView;
class UserInfo;

// One user of either list: portrait, nickname (red for VIPs), flowers, fans, and the live button while
// he is live now.
class FolloweesAndFansCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "FolloweesAndFansCell";
  static constexpr const char* kInvalidSidSsidLog = "Invalid sidSsid (%s) returned.";

  FolloweesAndFansCell() : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
  std::string className() const override { return "FolloweesAndFansCell"; }
  // The first object of the layout resource when it is such a cell, else null.
  static std::shared_ptr<FolloweesAndFansCell> loadFromNib();

  const std::shared_ptr<LiveUserRecord>& followeeInfo() const { return followeeInfo_; }
  void setFolloweeInfo(const std::shared_ptr<LiveUserRecord>& info);
  // Joins the channel the user is live in.
  void onLivingButtonTapped();
  // A user record made from the list entry, for a user the user-information cache does not hold.
  static std::shared_ptr<UserInfo> briefUserInfoFromFolloweeInfo(const LiveUserRecord& info);

  // Outlets the layout connects.
  std::shared_ptr<PortraitImageView> portraitImageView;
  std::shared_ptr<platform::Label> nicknameLabel;
  std::shared_ptr<platform::Label> flowerTitleLabel;
  std::shared_ptr<platform::Label> flowerCountLabel;
  std::shared_ptr<platform::Label> fansCountLabel;
  std::shared_ptr<platform::Button> livingButtonView;
  // The nickname's colour when the user is no VIP (the layout's).
  platform::Color nicknameNormalColor;

 private:
  std::shared_ptr<LiveUserRecord> followeeInfo_;
};

// The row at the end of the fan list while more fans can be loaded.
class FansLoadingMoreCell : public platform::TableViewCell {
 public:
  std::string className() const override { return "FansLoadingMoreCell"; }
  bool isLoading() const { return isLoading_; }
  void startLoading();
  void stopLoading();

  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator;

 private:
  bool isLoading_ = false;
};

class FolloweesAndFansViewController : public platform::ViewController,
                                       private platform::TableViewDataSource,
                                       private platform::TableViewDelegate {
 public:
  static constexpr float kRowHeight = 65;
  static constexpr double kUnderlineSeconds = 0.2;

  // The owner's lists; null: the signed-in user's.
  explicit FolloweesAndFansViewController(std::shared_ptr<UserInfo> owner = nullptr);
  ~FolloweesAndFansViewController() override;
  std::string className() const override { return "FolloweesAndFansViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  void onFolloweeButtonPressed() { selectTab(0); }
  void onFansButtonPressed() { selectTab(1); }
  void selectTab(unsigned index);

  bool isMySelf() const { return isMySelf_; }
  unsigned currentIndex() const { return currentIndex_; }
  const std::optional<std::vector<std::shared_ptr<LiveUserRecord>>>& followeesList() const { return followeesList_; }
  const std::optional<std::vector<std::shared_ptr<LiveUserRecord>>>& fansList() const { return fansList_; }

  // Outlets the layout connects.
  std::shared_ptr<platform::Button> followeeButton;
  std::shared_ptr<platform::Button> fansButton;
  std::shared_ptr<platform::ImageView> blueBottomImage;
  std::shared_ptr<platform::TableView> followeeTableView;
  std::shared_ptr<platform::TableView> fanTableView;
  std::shared_ptr<FansLoadingMoreCell> fansLoadingMoreCell;
  std::shared_ptr<platform::TableViewCell> emptyFolloweesCell;
  std::shared_ptr<platform::TableViewCell> emptyFansCell;
  std::shared_ptr<platform::Label> emptyFolloweesPrompt;
  std::shared_ptr<platform::Label> emptyFansPrompt;

 private:
  int numberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& ip) override;
  float heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) override;
  void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) override;
  bool canEditRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) override;
  platform::TableViewCellEditingStyle editingStyleForRowAtIndexPath(platform::TableView& table,
                                                                    const platform::IndexPath& ip) override;
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView& table,
                                                                const platform::IndexPath& ip) override;
  void commitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& ip) override;

  void observe(const char* name, void (FolloweesAndFansViewController::*handler)(const platform::Notification&));
  void onFolloweesRequested(const platform::Notification& n);
  void onFansRequested(const platform::Notification& n);
  void onFanCountRequested(const platform::Notification& n);
  void onFollowLiveRequested(const platform::Notification& n);
  void onCancelFollowLiveRequested(const platform::Notification& n);

  void loadFollowees();
  void loadFansCount();
  void loadFans();
  void refreshFolloweeTitle();
  void refreshFansTitle();
  void setTabTitle(platform::Button* button, const std::string& title);
  void moveUnderline(platform::Button* button, bool animated);
  bool fansHaveMore() const;
  int64_t ownerUid() const;

  std::shared_ptr<UserInfo> owner_;
  bool isMySelf_ = false;
  std::string ownerString_;
  std::string emptyFolloweesText_;
  std::string emptyFansText_;
  std::optional<std::vector<std::shared_ptr<LiveUserRecord>>> followeesList_;
  std::optional<std::vector<std::shared_ptr<LiveUserRecord>>> fansList_;
  std::optional<int64_t> fansCount_;
  unsigned currentIndex_ = 0;
  int observerKey_ = 0;
};

// The layout resources of the screen and its cells.
void registerFolloweesAndFansLayouts();
