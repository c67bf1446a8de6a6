#pragma once
// The photo wall and works of one user: the user looks through the album and recorded lives, opens a photo or plays
// a work, and on his own wall adds photos and deletes works.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/device/picker/ImagePickerController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/types/account/UserInfo.h"
#include "service/live/PageCtrl.h"
#include "service/storage/live/LiveInfo.h"
#include "ui/profile/FourPhotosRowCell.h"

class SplashView2;

// The photo wall and works of one user, the signed-in one or another: the album, last photo first, four to
// a row, and the recorded lives. On the own wall photos are added from the library or the camera and works
// are deleted by swiping; on every wall a photo opens the photo viewer and a playable work the work player.
class PhotoAndWorksViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public FourPhotosRowCellDelegate,
                                    public platform::ActionSheetDelegate,
                                    public platform::ImagePickerControllerDelegate {
 public:
  PhotoAndWorksViewController();
  ~PhotoAndWorksViewController() override;
  std::string className() const override { return "PhotoAndWorksViewController"; }

  static constexpr double kUploadTimeout = 15;
  static constexpr float kHeaderRowHeight = 26;
  static constexpr float kRowHeight = 77;
  static constexpr const char* kUploadTimeoutText = "上传照片超时.";
  static constexpr const char* kDeleteWorkTitle = "删除作品";
  static constexpr const char* kDeleteFailedText = "删除作品失败，请重试。";
  static constexpr const char* kOwnPrefix = "我的";
  static constexpr const char* kOtherPrefix = "TA的";
  static constexpr int kPhotoSection = 0;
  static constexpr int kWorksSection = 1;


  // Stores the owner and, for a new one, loads its album and works.
  void setOwner(const std::shared_ptr<UserInfo>& owner);
  const std::shared_ptr<UserInfo>& owner() const { return owner_; }
  bool isMySelf() const { return isMySelf_; }
  const std::optional<std::vector<int64_t>>& photos() const { return photosArray_; }
  const std::optional<std::vector<std::shared_ptr<LiveInfo>>>& works() const { return worksArray_; }
  const std::shared_ptr<PageCtrl>& worksRequestPageCtrl() const { return worksRequestPageCtrl_; }
  std::optional<uint32_t> uploadingPhotoId() const { return uploadingPhotoId_; }
  bool isWaiting() const;
  platform::ActionSheet* currentActionSheet() const { return currentActionSheet_.get(); }
  platform::ImagePickerController* imagePicker() const { return imagePickerController_.get(); }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload() override;

  // Table.
  int numberOfSectionsInTableView(platform::TableView& tableView) override;
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  bool canEditRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void commitEditingStyle(platform::TableView& tableView, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& tableView,
                                const platform::IndexPath& indexPath) override;
  float heightForHeaderInSection(platform::TableView& tableView, int section) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  platform::TableViewCellEditingStyle editingStyleForRowAtIndexPath(
      platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(
      platform::TableView& tableView, const platform::IndexPath& indexPath) override;

  // Photo rows.
  void fourPhotosRowCellDidPressedPhotoItem(FourPhotosRowCell& cell, int64_t pictureId,
                                            const std::shared_ptr<UserInfo>& owner) override;
  void fourPhotosRowCellDidPressedAddPhotoButton(FourPhotosRowCell& cell) override;
  // The photo-source sheet and the picker.
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                     const platform::Value& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;

  // Outlets the layout connects.
  std::shared_ptr<platform::TableView> contentTableView;
  std::shared_ptr<platform::TableViewCell> photoSectionHeader;
  std::shared_ptr<platform::TableViewCell> worksSectionHeader;
  std::shared_ptr<platform::Label> photoTitleLabel;
  std::shared_ptr<platform::Label> worksTitleLabel;
  std::shared_ptr<platform::TableViewCell> otherNoPhotosCell;
  std::shared_ptr<platform::TableViewCell> otherNoWorksCell;
  std::shared_ptr<platform::TableViewCell> myWorksEmptyCell;
  std::shared_ptr<platform::Label> promptLabel;

 private:
  void updateData();
  void observeViewNotifications();
  void dismissActionSheet();
  void releaseOutlets();
  bool hasWorks() const { return worksArray_ && !worksArray_->empty(); }
  size_t photoCount() const { return photosArray_ ? photosArray_->size() : 0; }
  bool ownWallAnswer() const;
  void presentPicker(platform::ImagePickerSourceType source);
  void uploadPhoto(const std::shared_ptr<platform::Image>& image);
  void hideWaiting();
  void stopUploadTimer();
  void onUploadTimeout();

  void onUserInfoChange(const platform::Notification& n);
  void onAlbumUploadResult(const platform::Notification& n);
  void onAlbumRemoved(const platform::Notification& n);
  void onDeleteLiveRecord(const platform::Notification& n);
  void onMyLiveRequested(const platform::Notification& n);
  void onLivesByUidRequested(const platform::Notification& n);

  std::shared_ptr<UserInfo> owner_;
  bool isMySelf_ = false;
  std::string ownerString_;
  std::optional<std::vector<int64_t>> photosArray_;
  std::optional<std::vector<std::shared_ptr<LiveInfo>>> worksArray_;
  std::shared_ptr<PageCtrl> worksRequestPageCtrl_;
  std::optional<uint32_t> uploadingPhotoId_;
  std::shared_ptr<platform::Timer> uploadPhotoTimer_;
  std::unique_ptr<SplashView2> waitingView_;
  std::shared_ptr<platform::ActionSheet> currentActionSheet_;
  std::shared_ptr<platform::ImagePickerController> imagePickerController_;
  // Index of the camera button in the current sheet (none when the phone has no camera).
  int cameraButtonIndex_ = -1;
  int viewObserverKey_ = 0;
  int worksObserverKey_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
