#pragma once
// The live tab of the side deck: the user browses the live hall by category, opens the channel search or starts his
// own broadcast; while in a channel its listening bar sits in the navigation bar.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "service/live/LiveModel.h"
#include "ui/directory/LiveCategoryViewController.h"
#include "ui/directory/WonderWorldViewController.h"
#include "ui/shell/navigation/DetailCenterViewControllerProtocol.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

class ChannelListeningBarController;
class AlertView;

// The live tab of the side deck: the live world of the chosen category, the category list lent to the
// deck's left side, and in the navigation bar the category button, the search entry and either the
// broadcast button or, while a channel is joined, the listening bar.
class LiveCenterViewController : public platform::ViewController,
                                 public LiveCategoryViewControllerDelegate,
                                 public DetailCenterViewControllerProtocol,
                                 public Kivo2NavigationHooks,
                                 public platform::AlertViewDelegate {
 public:
  static constexpr int64_t kFirstCategoryId = 100;
  static constexpr float kLeftViewWidth = 230;
  static constexpr int kCreateBroadcastRoomAlertTag = 301;
  static constexpr const char* kCreateBroadcastRoomMessage =
      "你还没有直播间，是否立刻创建（一旦创建不能删除）";
  static constexpr const char* kShowMyChannelGuideViewKey = "SHOW_MY_CHANNEL_GUIDE_VIEW";

  explicit LiveCenterViewController(std::shared_ptr<LiveModel> model);
  ~LiveCenterViewController() override;
  std::string className() const override { return "LiveCenterViewController"; }
  void loadView() override;
  void viewDidLoad() override;
  void viewDidUnload() override;

  // The deck's hooks.
  DetailCenterInfo detailCenterInfo() override;
  void leftSideBarWillOpen() override;
  void centerViewWillDisappear() override;
  void centerViewDidAppear() override { shown_ = true; }
  void centerViewDidDisappear() override { shown_ = false; }

  void reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& category);
  void liveCategoryViewControllerDidSelectLiveCategory(
      LiveCategoryViewController& panel, const std::shared_ptr<LiveCategory>& category) override;

  KivoCenterBarToggleDelegate* centerBarToggleDelegate() const { return centerBarToggleDelegate_; }
  void setCenterBarToggleDelegate(KivoCenterBarToggleDelegate* delegate);
  KivoSideBarToggleDelegate* sideBarToggleDelegate() const { return sideBarToggleDelegate_; }
  void setSideBarToggleDelegate(KivoSideBarToggleDelegate* delegate) { sideBarToggleDelegate_ = delegate; }

  // Actions of the layout.
  void onCategoryButtonPressed();
  void onSearchButtonPressed();
  void onBroadcastButtonPressed();
  void guideButtonPressed();
  void hideGuideView();

  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

  void setChannelListeningMiniButtonAsRightBarButton();
  void setNeedUpdateRightBarButtonItem();
  void switchToLiveView();
  void loadWonderWorldIfNecessary();
  void collapseLiveCategoryView();
  void unloadEverything();
  bool isCurrentChildView(const platform::View* view) const;

  const std::shared_ptr<LiveCategory>& currentCategory() const { return currentCategory_; }
  WonderWorldViewController* wonderWorldViewController() const { return wonderWorldViewController_.get(); }
  const std::shared_ptr<LiveCategoryViewController>& liveCategoryViewController() const {
    return liveCategoryViewController_;
  }
  ChannelListeningBarController* channelListeningBarController() const {
    return channelListeningBarController_.get();
  }
  platform::AlertView* createBroadcastRoomAlertView() const;
  bool isShown() const { return shown_; }

  // Outlets of the layout.
  std::shared_ptr<platform::Button> categoryButton;
  std::shared_ptr<platform::View> searchView;
  std::shared_ptr<platform::Button> broadcastButton;
  std::shared_ptr<platform::View> myChannelGuideView;

 private:
  void onChannelJoined();
  void onChannelQuited();
  void setBroadcastButtonAsRightBarButton();
  void openChannelSearch();
  void storeGuideDismissed();

  std::shared_ptr<LiveModel> model_;
  std::shared_ptr<WonderWorldViewController> wonderWorldViewController_;
  std::shared_ptr<LiveCategoryViewController> liveCategoryViewController_;
  std::shared_ptr<LiveCategory> currentCategory_;
  std::shared_ptr<ChannelListeningBarController> channelListeningBarController_;
  std::shared_ptr<AlertView> createBroadcastRoomAlertView_;
  KivoCenterBarToggleDelegate* centerBarToggleDelegate_ = nullptr;
  KivoSideBarToggleDelegate* sideBarToggleDelegate_ = nullptr;
  bool shown_ = false;
};

// Places a view as the hall's only content.
class LiveCenterViewLoadHelper {
 public:
  static bool liveCenter(LiveCenterViewController& liveCenter, const std::shared_ptr<platform::View>& view);
};
