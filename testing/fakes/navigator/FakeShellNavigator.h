#pragma once
// The hub's navigation for screen tests: a navigation stack of the application's own navigation controller
// as the window's root, and the one window-wide waiting overlay, installed as the current navigator while
// it lives.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"

namespace kivotest {

class FakeShellNavigator : public ShellNavigator {
 public:
  // Shows the stack with `root` at its bottom in `window`.
  FakeShellNavigator(platform::Window& window, std::shared_ptr<platform::ViewController> root);
  ~FakeShellNavigator() override;

  void showFriendOrStrangerInfoByUid(uint32_t) override {}
  void pushViewController(const std::shared_ptr<platform::ViewController>& screen, bool animated) override;
  void popViewController(platform::ViewController* screen, bool animated) override;
  void switchToWaitingView(const std::string& text, int yOffset = 0) override;
  void hideWaitingView() override;
  void joinChannel(int32_t sid) override { joinedChannels.push_back(sid); }
  void joinChannelWithSid(int32_t sid, int32_t followUid) override { followedJoins.push_back({sid, followUid}); }
  void call(uint32_t uid) override { calls.push_back(uid); }
  void switchToSearchFriendViewWithSearchID(const std::string& id) override { friendSearches.push_back(id); }
  void switchToSearchGroupViewWithSearchID(const std::string& id) override { groupSearches.push_back(id); }
  void switchToBuddyVerifySettings() override { ++buddyVerifySettingsOpened; }

  Kivo2NavigationController& navigationController() const { return *nav_; }
  platform::ViewController* top() const { return nav_->topViewController(); }
  size_t depth() const { return nav_->viewControllers().size(); }
  // The overlay while it shows, else nullptr.
  platform::ProgressHud* waitingView() const;

  // What the screens asked of the hub, in order.
  std::vector<int32_t> joinedChannels;
  std::vector<std::string> friendSearches;
  std::vector<std::string> groupSearches;
  int buddyVerifySettingsOpened = 0;
  std::vector<std::pair<int32_t, int32_t>> followedJoins;  // channel, followed user
  std::vector<uint32_t> calls;

 private:
  platform::Window& window_;
  std::shared_ptr<Kivo2NavigationController> nav_;
  std::shared_ptr<platform::ProgressHud> hud_;
};

}  // namespace kivotest
