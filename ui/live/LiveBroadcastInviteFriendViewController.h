#pragma once
// Pushed from the broadcast screen: the user picks buddies from his buddy list and sends each an instant message
// inviting them to his live.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

class ImUserInfo;

// Pushed from the broadcast screen: the buddies of the user's buddy list, of which he picks several and
// sends each the same instant message with the live's address. Landscape only, as the broadcast is.
class LiveBroadcastInviteFriendViewController : public platform::ViewController,
                                                private platform::TableViewDataSource,
                                                private platform::TableViewDelegate,
                                                public Kivo2NavigationHooks {
 public:
  // The invitation (an ASCII colon before the address) and the rows.
  static constexpr const char* kInviteFormat = "我正在现场直播，快来围观我吧。直播链接:%@";
  static constexpr const char* kCellIdentifier = "defaultCell";
  static constexpr const char* kRowImage = "renshu_icon.png";
  static constexpr float kRowHeight = 28;
  // Between two invitations: the IM model refuses a second message within a second.
  static constexpr double kSendSpacing = 1.1;

  LiveBroadcastInviteFriendViewController();
  ~LiveBroadcastInviteFriendViewController() override;
  std::string className() const override { return "LiveBroadcastInviteFriendViewController"; }

  static constexpr int kLandscapeLeftMask = 16;
  int supportedInterfaceOrientations() const { return kLandscapeLeftMask; }
  platform::InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
    return platform::InterfaceOrientation::LandscapeLeft;
  }
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override {
    return o == platform::InterfaceOrientation::LandscapeLeft;
  }

  // The screen turns itself over the whole phone screen and carries its own bar: the application's
  // portrait navigation bar would cover its side and push it off the screen.
  bool shouldHideNavigationBar() override { return true; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  void invitePressed();
  void backPressed();
  // The invitation with the live's address.
  static std::string inviteText(const std::string& shareUrl);

  const std::vector<std::shared_ptr<ImUserInfo>>& friendList() const { return friendList_; }
  // The chosen rows, in the table's order.
  const std::set<int>& selectedRows() const { return selectedRows_; }

  // Outlets the layout connects.
  std::shared_ptr<platform::TableView> friendListViewController;
  std::shared_ptr<platform::Button> inviteButton;
  std::shared_ptr<platform::Button> backButton;

 private:
  int numberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void detachTable();

  std::vector<std::shared_ptr<ImUserInfo>> friendList_;
  // The platform's table keeps one selected row; the screen keeps the several a user picks.
  std::set<int> selectedRows_;
};
