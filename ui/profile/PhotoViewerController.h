#pragma once
// The photo viewer: the user pages and zooms through one user's album full screen; on his own album he adds a
// photo, deletes one or makes it his portrait.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/device/picker/ImagePickerController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"
#include "ui/widgets/TopBarViewController.h"

class UserInfo;
class SplashView2;
class PhotoView;
class PhotoThumbnailView;

class PhotoViewDelegate {
 public:
  virtual ~PhotoViewDelegate() = default;
  // A finished touch on a page, with the distance in points from where it went down.
  virtual void onPhotoViewDragged(double distance) = 0;
};

class PhotoThumbnailViewDelegate {
 public:
  virtual ~PhotoThumbnailViewDelegate() = default;
  virtual void onThumbnailViewClicked(PhotoThumbnailView& thumbnail) = 0;
};

// One zoomable page of the photo viewer: the full-size album picture, from its local file or downloaded.
class PhotoView : public platform::ScrollView, public platform::ScrollViewDelegate {
 public:
  explicit PhotoView(const platform::Rect& frame);
  ~PhotoView() override;
  std::string className() const override { return "PhotoView"; }

  void setPhoto(std::optional<int64_t> photoId, const std::shared_ptr<UserInfo>& owner);
  std::optional<int64_t> photoId() const { return photoId_; }
  const std::shared_ptr<UserInfo>& owner() const { return owner_; }
  PhotoViewDelegate* dragDelegate = nullptr;

  void loadImage();
  void unloadImage();
  // Whether the page was last told to load (and not to unload since).
  bool isLoaded() const { return loaded_; }
  platform::ImageView* imageView() const { return imageView_.get(); }
  platform::ActivityIndicatorView* indicator() const { return indicator_.get(); }

  platform::View* viewForZoomingInScrollView(platform::ScrollView&) override { return imageView_.get(); }
  void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
  void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
  void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;

  static constexpr const char* kPlaceholderImage = "bg_friendinfo_imgbg.png";

 private:
  void onUserAlbumDownloaded(const platform::Value& info);
  std::string fullFile() const;
  std::optional<int64_t> photoId_;
  std::shared_ptr<UserInfo> owner_;
  std::shared_ptr<platform::ImageView> imageView_;
  std::shared_ptr<platform::ActivityIndicatorView> indicator_;
  platform::Point dragStart_;
  bool loaded_ = false;
};

// A 60-point thumbnail of the viewer's strip: the full-size file, else the small one, else the small
// picture downloaded under the small file's name.
class PhotoThumbnailView : public platform::View {
 public:
  explicit PhotoThumbnailView(const platform::Rect& frame);
  ~PhotoThumbnailView() override;
  std::string className() const override { return "PhotoThumbnailView"; }

  void setPhoto(std::optional<int64_t> photoId, const std::shared_ptr<UserInfo>& owner);
  std::optional<int64_t> photoId() const { return photoId_; }
  const std::shared_ptr<UserInfo>& owner() const { return owner_; }
  PhotoThumbnailViewDelegate* delegate = nullptr;
  platform::Button* button() const { return button_.get(); }
  platform::ActivityIndicatorView* indicator() const { return indicator_.get(); }

 private:
  void onThumbnailClicked();
  void onUserAlbumDownloaded(const platform::Value& info);
  void show(const std::string& path);
  std::optional<int64_t> photoId_;
  std::shared_ptr<UserInfo> owner_;
  std::shared_ptr<platform::Button> button_;
  std::shared_ptr<platform::ActivityIndicatorView> indicator_;
};

// The photos of one user's album full screen, last picture first: a zoomable page each with only the
// current page and its neighbours loaded, a strip of thumbnails kept centred, a page control and a top bar
// giving the position. Short touches show or hide the bars. On the signed-in user's own album a control
// bar adds a photo (library or camera, then upload), deletes the current one or makes it the portrait.
class PhotoViewerController : public platform::ViewController,
                              public Kivo2NavigationHooks,
                              public TopBarDelegate,
                              public PhotoViewDelegate,
                              public PhotoThumbnailViewDelegate,
                              public platform::ScrollViewDelegate,
                              public platform::ActionSheetDelegate,
                              public platform::ImagePickerControllerDelegate,
                              public platform::AnimationDelegate {
 public:
  PhotoViewerController();
  ~PhotoViewerController() override;
  std::string className() const override { return "PhotoViewerController"; }

  void setDisplayPhoto(std::optional<int64_t> photoId, const std::shared_ptr<UserInfo>& owner);
  const std::shared_ptr<UserInfo>& owner() const { return owner_; }
  std::optional<int64_t> currentPhotoId() const { return currentPhotoId_; }

  // Outlets of the layout.
  std::shared_ptr<platform::ScrollView> photoListView;
  std::shared_ptr<platform::ScrollView> thumbnailListView;
  std::shared_ptr<platform::PageControl> pageControl;
  std::shared_ptr<platform::View> photoControlView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void didReceiveMemoryWarning() override;
  bool shouldHideNavigationBar() override { return true; }
  bool forbiddenRightSlidingBack() override { return true; }

  void onTopBarViewLoaded() override;
  void onLeftButtonPressed() override;
  void onPhotoViewDragged(double distance) override;
  void onThumbnailViewClicked(PhotoThumbnailView& thumbnail) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker, const platform::Value& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;

  void onAddPhotoButtonClicked();
  void onDeletePhotoButtonClicked();
  void onSetPortraitButtonClicked();
  void onPageChanged();

  void buildWholeView();
  // The display index of the picture (the album read from its end); -1 when it holds none.
  int getPhotoIndexById(std::optional<int64_t> photoId) const;
  void setCurrentPageIndex(int index);
  void prepareImageAtIndex(int index);
  int currentListIndex() const;
  void makeThumbnailShowInCenterAsPossible(int index);
  // The strip's offset that centres thumbnail `index` as far as the content allows.
  static float thumbnailOffsetForIndex(int index, float contentWidth, float stripWidth);

  const std::vector<std::shared_ptr<PhotoView>>& pages() const { return pages_; }
  const std::vector<std::shared_ptr<PhotoThumbnailView>>& thumbnails() const { return thumbnails_; }
  TopBarViewController* topBar() const { return topBar_.get(); }
  bool areBarsShown() const;
  bool isOwnAlbum() const;
  SplashView2* waitingOverlay() const { return splash_.get(); }

  static constexpr float kThumbnailSide = 60;
  static constexpr double kDragToggleLimit = 60;
  static constexpr float kBarAlpha = 0.7f;
  static constexpr double kBarAnimationDuration = 0.5;
  static constexpr double kUploadTimeout = 10;
  static constexpr int kPhotoSourceSheetTag = 0;
  static constexpr int kRemovePhotoSheetTag = 1;
  static constexpr const char* kLayoutName = "PhotoViewerController";
  static constexpr const char* kBarAnimation = "PhotoViewPaneShowHideAnimation";

 private:
  std::vector<int64_t> album() const;
  std::optional<int64_t> photoAtIndex(int index) const;
  void updateTitle();
  void showBars(bool show);
  void upload(const std::shared_ptr<platform::Image>& image);
  void closeUploadWait();
  void onAlbumUploadResult(const platform::Value& info);
  void showSheet(std::shared_ptr<platform::ActionSheet> sheet);

  std::shared_ptr<UserInfo> owner_;
  std::optional<int64_t> currentPhotoId_;
  std::shared_ptr<TopBarViewController> topBar_;
  std::unique_ptr<SplashView2> splash_;
  std::shared_ptr<platform::Timer> uploadTimer_;
  std::shared_ptr<platform::ActionSheet> sheet_;
  std::shared_ptr<platform::ImagePickerController> picker_;
  std::vector<std::shared_ptr<PhotoView>> pages_;
  std::vector<std::shared_ptr<PhotoThumbnailView>> thumbnails_;
};
