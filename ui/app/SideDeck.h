#pragma once
// The main screen's side deck: the centre with its live, message and personal tabs over the bottom bar, the drawer
// sides and the message tab.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/SideDrawerController.h"
#include "platform/ui/ViewController.h"
#include "ui/shell/navigation/DetailCenterViewControllerProtocol.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

class KivoCenterBarViewController;
class KivoCenterBarViewControllerDelegate {
 public:
  virtual ~KivoCenterBarViewControllerDelegate() = default;
  virtual void kivoCenterBarViewControllerDidSelectCenterIndex(KivoCenterBarViewController& bar,
                                                               uint32_t index) = 0;
};

// Tab indexes of the centre; 255 before the first selection.
inline constexpr uint32_t kLiveCenterIndex = 0;
inline constexpr uint32_t kMessageCenterIndex = 1;
inline constexpr uint32_t kPersonalCenterIndex = 2;
inline constexpr uint32_t kNoCenterIndex = 255;

// The bottom bar of the centre: three buttons with their markers and the tip for unread items.
class KivoCenterBarViewController : public platform::ViewController {
 public:
  KivoCenterBarViewController();
  ~KivoCenterBarViewController() override;
  std::string className() const override { return "KivoCenterBarViewController"; }
  void viewDidLoad() override;

  uint32_t currentCenterIndex() const { return currentCenterIndex_; }
  void setCurrentCenterIndex(uint32_t index);
  void setDelegate(KivoCenterBarViewControllerDelegate* delegate) { delegate_ = delegate; }

  void onLiveCenterButtonPressed() { setCurrentCenterIndex(0); }
  void onMessageCenterButtonPressed() { setCurrentCenterIndex(1); }
  void onPersonalCenterButtonPressed() { setCurrentCenterIndex(2); }

  // Shows the tip while anything is unread.
  void updateUnreadMessageTip();
  // The unread counts that add up behind the tip; the default is the recent list, the community notices
  // and (once built) the plug-ins' messages.
  using UnreadCounter = std::function<int64_t()>;
  static void setUnreadCounter(UnreadCounter counter);

  // Outlets of the layout.
  std::array<std::shared_ptr<platform::Button>, 3> buttonGroup;
  std::array<std::shared_ptr<platform::ImageView>, 3> markerGroup;
  std::shared_ptr<platform::ImageView> unreadMessageTips;

  static constexpr const char* kButtonImagesForNormalState[3] = {"zhibodating1", "index_xiaoxi_normal", "haoyou1"};
  static constexpr const char* kButtonImagesForHighlightState[3] = {"zhibodating2", "index_xiaoxi_selected",
                                                                   "haoyou2"};
  static platform::Color colorForNormalState() { return platform::Color::white(188.f / 255); }
  static platform::Color colorForHighlightState() {
    return platform::Color::rgba(120.f / 255, 202.f / 255, 252.f / 255);
  }

 private:
  void toolBarButtonGroupSetSelectedIndex(uint32_t index);
  KivoCenterBarViewControllerDelegate* delegate_ = nullptr;
  uint32_t currentCenterIndex_ = kNoCenterIndex;
};

// One side of the drawer: shows the side screen the current tab brings, or nothing.
class SidebarContainerViewController : public platform::ViewController {
 public:
  std::string className() const override { return "SidebarContainerViewController"; }
  const std::shared_ptr<platform::ViewController>& internalViewController() const { return internal_; }
  void setInternalViewController(std::shared_ptr<platform::ViewController> controller);

 private:
  std::shared_ptr<platform::ViewController> internal_;
};

// The message tab: the recent-messages screen under the title "消息", with the contacts button for an
// account login.
class MessageCenterViewController : public platform::ViewController,
                                    public DetailCenterViewControllerProtocol,
                                    public Kivo2NavigationHooks {
 public:
  MessageCenterViewController();
  ~MessageCenterViewController() override;
  std::string className() const override { return "MessageCenterViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // The tab brings no side screens; it appears and disappears with the centre's tab notices, and its
  // appearance reaches the recent list inside it.
  DetailCenterInfo detailCenterInfo() override;
  void centerViewWillAppear() override { beginAppearanceTransition(true, false); }
  void centerViewDidAppear() override { endAppearanceTransition(); }
  void centerViewWillDisappear() override { beginAppearanceTransition(false, false); }
  void centerViewDidDisappear() override { endAppearanceTransition(); }

  void updateRightBarButtonWithLoginState();
  platform::Button* contractsButton() const { return contractsButton_.get(); }
  platform::ViewController* messagesViewControllerInternal() const { return messagesViewControllerInternal_.get(); }
  static constexpr const char* kContactsImage = "top_quanbuhaoyou.png";

 private:
  void applyRightBarButton();
  void onContractsButtonPressed();
  std::shared_ptr<platform::Button> contractsButton_;
  std::shared_ptr<platform::ViewController> messagesViewControllerInternal_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The main screen's centre: the three tab containers above the bottom bar, the tab screens made on first
// use and kept, and the two side containers handed to the drawer.
class CenterViewController : public platform::ViewController,
                             public platform::SideDrawerDelegate,
                             public KivoCenterBarViewControllerDelegate,
                             public KivoSideBarToggleDelegate,
                             public KivoCenterBarToggleDelegate,
                             public Kivo2NavigationItemDelegate {
 public:
  explicit CenterViewController(uint32_t centerIndex);
  ~CenterViewController() override;
  std::string className() const override { return "CenterViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidUnload() override;

  uint32_t currentCenterIndex() const { return currentCenterIndex_; }
  uint32_t initialCenterIndex() const { return initialCenterIndex_; }
  void setCurrentCenterIndex(uint32_t index);
  const std::shared_ptr<SidebarContainerViewController>& leftSidebarController();
  const std::shared_ptr<SidebarContainerViewController>& rightSidebarController();
  KivoCenterBarViewController* kivoCenterBarViewController() const { return bar_.get(); }
  platform::ViewController* currentCenterViewController() const { return current_.get(); }
  const std::shared_ptr<MessageCenterViewController>& messageCenterViewController() const { return message_; }
  // The live hall tab's screen, made by its loader on first use (or given) and kept; the loader places it and
  // takes the sides it brings.
  const std::shared_ptr<platform::ViewController>& liveCenterViewController() const { return live_; }
  void setLiveCenterViewController(std::shared_ptr<platform::ViewController> screen) { live_ = std::move(screen); }
  // The personal tab's screen, the own homepage, made on first use and kept.
  const std::shared_ptr<platform::ViewController>& personalCenterViewController() const { return personal_; }

  // Outlets of the layout.
  std::array<std::shared_ptr<platform::View>, 3> centerContainerGroup;
  std::shared_ptr<platform::View> kivoCenterBarViewContainer;

  // The drawer (the parent of this screen).
  platform::SideDrawerController* drawer() const;

  // SideDrawerDelegate
  bool drawerShouldOpenSide(platform::SideDrawerController& drawer, platform::DrawerSide side) override;
  void drawerWillOpenSide(platform::SideDrawerController& drawer, platform::DrawerSide side, bool animated) override;
  // KivoCenterBarViewControllerDelegate
  void kivoCenterBarViewControllerDidSelectCenterIndex(KivoCenterBarViewController& bar, uint32_t index) override;
  // KivoSideBarToggleDelegate
  void onOpenLeftSideBarRequestedBy(platform::ViewController* requester) override;
  void onCloseLeftSideBarRequestedBy(platform::ViewController* requester) override;
  void onOpenRightSideBarRequestedBy(platform::ViewController* requester) override;
  void onCloseRightSideBarRequestedBy(platform::ViewController* requester) override;
  // KivoCenterBarToggleDelegate
  void showCenterBarRequestedBy(platform::ViewController* requester, bool animated) override;
  void hideCenterBarRequestedBy(platform::ViewController* requester, bool animated) override;
  // Kivo2NavigationItemDelegate
  void viewControllerDidUpdatedNavigationItem(platform::ViewController& viewController) override;

  static constexpr float kMinimumLedge = 10;
  static constexpr double kCenterBarAnimationDuration = 0.4;

 private:
  DetailCenterInfo loadLiveCenter();
  DetailCenterInfo loadMessageCenter();
  DetailCenterInfo loadPersonalCenter();
  void place(platform::ViewController& screen, uint32_t index);
  static DetailCenterInfo infoOf(const std::shared_ptr<platform::ViewController>& screen);
  void copyNavigationItemFromCurrent();
  void moveCenterBar(float dy, bool animated);

  uint32_t initialCenterIndex_;
  uint32_t currentCenterIndex_ = kNoCenterIndex;
  std::shared_ptr<KivoCenterBarViewController> bar_;
  std::shared_ptr<platform::ViewController> current_;
  std::shared_ptr<platform::ViewController> live_;
  std::shared_ptr<MessageCenterViewController> message_;
  std::shared_ptr<platform::ViewController> personal_;
  std::shared_ptr<SidebarContainerViewController> left_, right_;
};
