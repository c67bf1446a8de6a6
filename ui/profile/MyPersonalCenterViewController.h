#pragma once
// The signed-in user's own homepage, the side deck's personal tab: he logs in or registers, sees his channels,
// followees and works, checks in as a VIP, changes his portrait and opens the settings.
#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/device/picker/ImagePickerController.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Gesture.h"
#include "ui/profile/PersonalCenterViewController.h"

// The signed-in user's own homepage, the side deck's personal tab: the login/registration panel or the
// detail panel by login state, the user's number under the title, the recent channels and the own channels
// and guilds (a recent one deleted, a guild quit by swiping), a check-in row for VIP users, the live
// followees and the works count, the set-password tip, the portrait change and the settings button.
// Events that come while the tab is hidden are remembered and applied when it shows again.
class MyPersonalCenterViewController : public PersonalCenterViewController,
                                       public platform::ActionSheetDelegate,
                                       public platform::ImagePickerControllerDelegate {
 public:
  MyPersonalCenterViewController();
  ~MyPersonalCenterViewController() override;
  std::string className() const override { return "MyPersonalCenterViewController"; }

  // The portrait upload's result is awaited this long; then the waiting view goes and a failure shows.
  static constexpr double kPortraitUploadTimeout = 15;
  static constexpr float kVipSignRowHeight = 51;
  static constexpr const char* kVipSignCellLayout = "VipSignCell";
  static constexpr const char* kUploadingText = "正在上传照片";
  static constexpr const char* kQuitGuildTitle = "退出公会后，将会失去在该公会里的身份和相应权利";
  static constexpr const char* kQuitGuildButton = "确定退出";
  static constexpr const char* kDeleteTitle = "删除";
  static constexpr const char* kQuitGuildTitleShort = "退出公会";

  void viewDidLoad() override;
  void viewDidUnload() override;
  void centerViewWillAppear() override;
  void centerViewDidDisappear() override;

  // Loading hooks.
  void readChannelsFromLocalData() override;
  void requestChannelsFromServer() override;
  void requestFolloweesFromServer() override;
  void requestWorksFromServer() override;
  void readFolloweesFromLocalData() override;

  // Puts up the panel that fits the login state; true when an account (not a guest) is signed in.
  bool checkLoginStatus();
  void updateSubTitle();
  void updateSetPasswordTipView();

  void onSettingsButtonTapped();
  void onUserPortraitTapped();

  bool viewIsAppeared() const { return viewIsAppeared_; }
  bool needToRefreshMyFollowees() const { return needToRefreshMyFollowees_; }
  bool isNeedRefreshVIP() const { return isNeedRefreshVIP_; }
  int32_t works() const { return worksCount; }
  platform::ActionSheet* quitGuildConfirmationActionSheet() const { return quitGuildConfirmationActionSheet_.get(); }
  platform::ActionSheet* changePortraitActionSheet() const { return changePortraitActionSheet_.get(); }
  platform::ImagePickerController* imagePicker() const { return imagePicker_.get(); }
  const std::shared_ptr<platform::Button>& settingsButton() const { return settingsButton_; }
  const std::shared_ptr<Kivo2NavigationTitleView>& navigationTitleView() const { return titleView; }

  // Table.
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  float heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  bool canEditRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  platform::TableViewCellEditingStyle editingStyleForRowAtIndexPath(platform::TableView& tableView,
                                                                    const platform::IndexPath& indexPath) override;
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView& tableView,
                                                                const platform::IndexPath& indexPath) override;
  void commitEditingStyle(platform::TableView& tableView, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& indexPath) override;

  // ActionSheetDelegate
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  // ImagePickerControllerDelegate
  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker, const platform::Value& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;

 private:
  void observe();
  void onImLoggedin();
  void onMyInfoChanged();
  void onLogout();
  void onChannelListsRead();
  void onMyLiveRequested(const platform::Value& info);
  void onDeleteLiveRecord(const platform::Value& info);
  void onMyFolloweeRequested(const platform::Value& info);
  void onFollowLiveRequested(const platform::Value& info);
  void onSubscribeNotifyChanged();
  void onPortraitUploadResult(const platform::Value& info);
  void onPortraitUploadTimedOut();
  void presentPicker(platform::ImagePickerSourceType source);
  void uploadPortrait(const std::shared_ptr<platform::Image>& image);
  void stopUploadTimer();
  bool isVipRow(const platform::IndexPath& indexPath) const;
  bool isQuittableGuild(const platform::IndexPath& indexPath) const;

  bool viewIsAppeared_ = false;
  bool needToRefreshMyFollowees_ = false;
  bool isNeedRefreshVIP_ = false;
  bool waitingForUpload_ = false;
  std::shared_ptr<platform::ActionSheet> quitGuildConfirmationActionSheet_;
  std::shared_ptr<platform::ActionSheet> changePortraitActionSheet_;
  std::shared_ptr<platform::ImagePickerController> imagePicker_;
  std::shared_ptr<platform::TapGestureRecognizer> userPortraitTapGestureRecognizer_;
  std::shared_ptr<platform::Button> settingsButton_;
  std::shared_ptr<platform::Timer> uploadTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
