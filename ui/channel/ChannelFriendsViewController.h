#pragma once
// The channel room's people page: the user sees who is present in his current sub-channel, with their count in the
// title, and taps a row to open that person's profile.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/types/channel/ChannelUserInfo.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

// The people present in the user's current sub-channel: one row per listed user with role icon, portrait,
// name and signature, the count in the title, and the user's profile on a tap. While open it re-asks for
// the user list every 10 s (small lists only) and for the online count every 300 s. Main thread only.
class ChannelFriendsViewController : public platform::ViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate,
                                     public Kivo2NavigationHooks {
 public:
  static constexpr double kRefreshInterval = 10.0;
  static constexpr int kOnlineCountRefreshSeconds = 300;
  // Longer lists are not re-asked for by the refresh.
  static constexpr size_t kRefreshUserLimit = 49;
  static constexpr const char* kGuestMarker = "\x01";
  static constexpr const char* kGuestName = "手机Kivo游客";
  static constexpr const char* kMalePortrait = "male_kivo_bear.png";
  static constexpr const char* kFemalePortrait = "female_kivo_bear.png";

  ChannelFriendsViewController();
  ~ChannelFriendsViewController() override;
  std::string className() const override { return "ChannelFriendsViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;
  bool forbiddenRightSlidingBack() override { return true; }

  void refreshTittleCount();
  void refreshCurUserArray();
  void startRefreshUserTimer();
  void stopRefreshUserTimer();
  void timeFunction();
  void onCloseButtonPressed();

  // The title for a count of users present.
  static std::string titleForCount(uint32_t count);
  const std::vector<std::shared_ptr<ChannelUserInfo>>& curUsersArray() const { return curUsersArray_; }

  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

  // Outlets connected by the layout.
  std::shared_ptr<platform::TableView> friendsTableView;
  std::shared_ptr<platform::Button> closeButton;

 private:
  void observe();
  void channelUserListChanged();
  void channelOnlineUserCountChanged();
  std::string currentTitle() const;

  std::vector<std::shared_ptr<ChannelUserInfo>> curUsersArray_;
  int timeElapse_ = 0;
};
