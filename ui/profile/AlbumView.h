#pragma once
// The album strip of a user's homepage, where the user sees up to eight photos and, on his own album, adds one; and
// the row of his recorded lives (works).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/device/picker/ImagePickerController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "service/types/account/UserInfo.h"

class HttpImageView;
class LiveInfo;
class SplashView2;
class AlbumItemView;

class AlbumItemViewDelegate {
 public:
  virtual ~AlbumItemViewDelegate() = default;
  virtual void onItemClicked(platform::Object* /*sender*/) {}
};

// One 74 x 74 tile of an album: a photo of a user (shown from its local album file, else downloaded and
// shown when the download is announced) or the add tile.
class AlbumItemView : public platform::View {
 public:
  enum Type { kPhoto = 0, kAdd = 1 };
  explicit AlbumItemView(int type);
  ~AlbumItemView() override;
  std::string className() const override { return "AlbumItemView"; }

  int type() const { return type_; }
  std::optional<int64_t> photoId() const { return photoId_; }
  const std::shared_ptr<UserInfo>& owner() const { return owner_; }
  AlbumItemViewDelegate* delegate() const { return delegate_; }
  void setDelegate(AlbumItemViewDelegate* delegate) { delegate_ = delegate; }

  // Setting the same picture of the same user again does nothing.
  void setPhotoById(std::optional<int64_t> photoId, const std::shared_ptr<UserInfo>& user);
  void onItemClicked();

  platform::Button* button() const { return button_.get(); }
  platform::ImageView* photoImageView() const { return photoImageView_.get(); }

  static constexpr float kSide = 74;
  static constexpr double kFlipDuration = 1.0;
  static constexpr const char* kPlaceholderImage = "icon_selfsetting_img.png";
  static constexpr const char* kAddImage = "img_photo_add.png";

 private:
  void updatePhotoWithLocalPath(const std::string& path);
  void onAlbumDownloaded(const platform::Notification& notification);

  int type_;
  std::optional<int64_t> photoId_;
  std::shared_ptr<UserInfo> owner_;
  AlbumItemViewDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::Button> button_;
  std::shared_ptr<platform::ImageView> photoImageView_;
};

class AlbumView;

class AlbumViewDelegate {
 public:
  virtual ~AlbumViewDelegate() = default;
  virtual void albumViewFrameWillChange(AlbumView& albumView, const platform::Rect& newFrame,
                                        double duration) = 0;
};

// The album strip of a homepage: the title with the photo count, up to eight photo tiles in rows of four
// (the album's last picture first), the add button and its tip on the signed-in user's own album, the
// empty-album view for other users, and adding a photo (source sheet, picker, upload under a waiting
// overlay with a time-out). It grows and shrinks with its rows and tells its delegate first.
class AlbumView : public platform::View,
                  public AlbumItemViewDelegate,
                  public platform::ActionSheetDelegate,
                  public platform::ImagePickerControllerDelegate {
 public:
  explicit AlbumView(const platform::Rect& frame = platform::Rect());
  ~AlbumView() override;
  std::string className() const override { return "AlbumView"; }

  const std::shared_ptr<UserInfo>& owner() const { return owner_; }
  // A null owner is refused.
  void setOwner(const std::shared_ptr<UserInfo>& owner);
  AlbumViewDelegate* delegate() const { return delegate_; }
  void setDelegate(AlbumViewDelegate* delegate) { delegate_ = delegate; }

  void updateAlbum();
  void onAddPhotoButtonClicked();
  void onItemClicked(platform::Object* sender) override;
  void uploadImage(const std::shared_ptr<platform::Image>& image);

  // The tiles by picture id.
  const std::map<int64_t, std::shared_ptr<AlbumItemView>>& photoItemViews() const {
    return photoItemViewDict_;
  }
  platform::ActionSheet* actionSheet() const { return actionSheet_.get(); }
  platform::ImagePickerController* imagePicker() const { return imagePicker_.get(); }
  bool isUploading() const { return uploadTimer_ != nullptr; }

  // What a tapped photo opens: the photo viewer of the owner's album at that picture.
  static std::shared_ptr<platform::ViewController> makePhotoViewer(int64_t photoId,
                                                                   const std::shared_ptr<UserInfo>& owner);

  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                     const platform::Value& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;

  static constexpr size_t kMaxTiles = 8;
  static constexpr size_t kTilesPerRow = 4;
  static constexpr double kResizeDuration = 0.1;
  static constexpr double kUploadTimeout = 10;

  // Outlets the layout connects.
  std::shared_ptr<platform::Label> albumTitleLabel;
  std::shared_ptr<platform::View> photosView;
  std::shared_ptr<platform::Button> addPhotoView;
  std::shared_ptr<platform::Label> addPhotoTipLabel;
  std::shared_ptr<platform::View> emptyAlbumView;
  std::shared_ptr<platform::View> dashedView;

 private:
  bool isOwnAlbum() const;
  void layoutPhotoView(platform::View& view, size_t index);
  void changePhotosViewHeightTo(int height);
  void showPhotoSelectionActionSheet();
  void openImagePicker(platform::ImagePickerSourceType source);
  void closeWaiting();
  void onUploadResult(const platform::Notification& notification);
  void onUserInfoChanged(const platform::Notification& notification);

  std::shared_ptr<UserInfo> owner_;
  AlbumViewDelegate* delegate_ = nullptr;
  std::map<int64_t, std::shared_ptr<AlbumItemView>> photoItemViewDict_;
  std::shared_ptr<platform::ActionSheet> actionSheet_;
  bool sheetOffersCamera_ = false;
  std::shared_ptr<platform::ImagePickerController> imagePicker_;
  std::unique_ptr<SplashView2> waitingView_;
  std::shared_ptr<platform::Timer> uploadTimer_;
  // Lets tiles given their photo on a later turn know the strip is still there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A row of the user's recorded live shows ("works"): title, day, month and start time, the duration in
// minutes, the thumbnail and the decoding state of the recording.
class WorkListCell : public platform::TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  std::string className() const override { return "WorkListCell"; }
  // The cell of the layout "WorkListCell" (its first object when it is one).
  static std::shared_ptr<WorkListCell> loadFromNib();

  void showLiveInfo(const std::shared_ptr<LiveInfo>& liveInfo, bool isFirst);
  const std::shared_ptr<LiveInfo>& liveInfo() const { return liveInfo_; }

  static constexpr const char* kDefaultThumb = "bg_zhengzaijiazai";

  // Outlets the layout connects.
  std::shared_ptr<platform::Label> workTitleLabel;
  std::shared_ptr<platform::Label> dayLabel;
  std::shared_ptr<platform::Label> monthLabel;
  std::shared_ptr<platform::Label> yearLabel;
  std::shared_ptr<platform::View> yearMonthContainerView;
  std::shared_ptr<platform::Label> timeLabel;
  std::shared_ptr<platform::Label> timeDurationLabel;
  std::shared_ptr<HttpImageView> workImageView;
  std::shared_ptr<platform::View> decodingView;
  std::shared_ptr<platform::View> decodeFailedView;

 private:
  std::shared_ptr<LiveInfo> liveInfo_;
};
