/*
 * Shows an owner's album full screen as a row of zoomable pages with a strip of thumbnails below,
 * and lets the signed-in user add, delete or use a picture as portrait. The pages and thumbnails
 * are built together from the album in reverse order, so one index means the same picture in both.
 * Page control, swipes and thumbnail taps meet in setCurrentPageIndex(), which moves the views and
 * loads pictures near the current page. Pictures come from local files, or from a download whose
 * notice makes the views look at the file again. Additions and removals go through ImModel, after
 * which the owner's album is refreshed and the views are rebuilt.
 */
#include "ui/profile/PhotoViewerController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"
#include "service/types/account/UserInfo.h"
#include "service/im/core/FileUtilsForIM.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImProfileNotifications.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/profile/PortraitEditorController.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/SplashView.h"
#include "utils/files/FileUtils.h"

using platform::Point;
using platform::Rect;

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// UserAlbumSize: the full picture and the small one.
constexpr uint32_t kAlbumSizeFull = 0;
// The size is part of both the local file's name and the download notice, so a small picture never
// passes for a full one.
constexpr uint32_t kAlbumSizeSmall = 3;

// No file name is turned into an empty path, which exists() treats as no file. Callers can
// therefore chain the two without a check of their own.
std::string albumFile(std::optional<int64_t> photoId, uint32_t size, const std::shared_ptr<UserInfo>& owner) {
  return FileUtilsForIM::getAlbumLocalFile(photoId, size, owner.get()).value_or("");
}

bool exists(const std::string& path) { return !path.empty() && FileUtils::isFileExists(path); }

// Whether a download notice names this owner's picture in this size.
bool announces(const platform::Value& info, const std::shared_ptr<UserInfo>& owner, std::optional<int64_t> photoId,
               int64_t size) {
  // Users are matched by uid and not by address, since the notice may carry another object for the
  // same user. A notice without a size reads as -1, which is neither 0 nor 3, and so matches
  // nothing.
  auto user = std::dynamic_pointer_cast<UserInfo>(info[kUserInfoKeyUser].asObject());
  if (!user || !owner || !photoId) return false;
  return user->uid().value_or(0) == owner->uid().value_or(0) && info[kUserInfoKeyPictureId].asInt(-1) == *photoId &&
         info[kUserInfoKeySize].asInt(-1) == size;
}

// The position is worked out from the size alone, because the indicator becomes a child of the
// view with that frame. In a view 320 wide, an indicator 40 wide starts at 140, wherever the view
// itself lies.
std::shared_ptr<platform::ActivityIndicatorView> centredIndicator(const Rect& frame) {
  auto indicator = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::WhiteLarge);
  indicator->setBackgroundColor(platform::Color::clear());
  const platform::Size size = indicator->frame().size;
  indicator->setFrame(Rect((frame.size.width - size.width) / 2, (frame.size.height - size.height) / 2, size.width,
                           size.height));
  return indicator;
}

}  // namespace

// ---- PhotoView

PhotoView::PhotoView(const Rect& frame) : ScrollView(frame) {
  // At scale 1 the picture fits the page; it can be enlarged up to four times.
  minimumZoomScale = 1.0f;
  maximumZoomScale = 4.0f;
  // The page is its own scroll delegate, so its zooming does not report to the controller, which
  // listens to the surrounding list.
  setDelegate(this);
  // Starts at 0, 0 and not at the frame's origin: that origin is the page's place in the list, for
  // instance x = 640 for the third page on a screen 320 wide.
  imageView_ = std::make_shared<platform::ImageView>(Rect(0, 0, frame.size.width, frame.size.height));
  imageView_->setContentMode(platform::ContentMode::ScaleAspectFit);
  imageView_->setClipsToBounds(true);
  addSubview(imageView_);
  indicator_ = centredIndicator(frame);
  indicator_->setHidden(true);
  addSubview(indicator_);
  // Every page hears every download notice and picks out its own in the handler. The closure holds
  // a bare pointer to the page, so the destructor has to unregister it.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kUserAlbumDownloadedNotification, [this](const platform::Notification& n) { onUserAlbumDownloaded(n.userInfo); });
}

PhotoView::~PhotoView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// Only stores what to show. The picture is read when the controller calls loadImage(), so a page
// far from the current one costs no image memory.
void PhotoView::setPhoto(std::optional<int64_t> photoId, const std::shared_ptr<UserInfo>& owner) {
  photoId_ = photoId;
  owner_ = owner;
}

std::string PhotoView::fullFile() const { return albumFile(photoId_, kAlbumSizeFull, owner_); }

// Runs again for the current page and its neighbours at each page change, and reads the file anew
// each time. The placeholder goes in first, so it is what remains when there is no owner, no id or
// no file yet.
void PhotoView::loadImage() {
  loaded_ = true;
  imageView_->setImage(platform::imageNamed(kPlaceholderImage));
  if (!owner_ || !photoId_) return;
  indicator_->setHidden(false);
  indicator_->startAnimating();
  const std::string file = fullFile();
  if (exists(file)) {
    // A file that exists but cannot be decoded falls through to the download below, as if it were
    // missing.
    if (auto image = platform::Image::imageWithContentsOfFile(file)) {
      imageView_->setImage(image);
      indicator_->stopAnimating();
      indicator_->setHidden(true);
      return;
    }
  }
  // The indicator keeps turning here; onUserAlbumDownloaded() stops it once the file is there. The
  // path is the same one that handler looks at.
  if (auto model = UserInfoModel::sharedObject()) model->downloadUserAlbum(photoId_, kAlbumSizeFull, file, owner_);
}

// Lets go of the page's picture when it is no longer next to the current one. The view itself
// stays in the list, so the layout does not change.
void PhotoView::unloadImage() {
  loaded_ = false;
  imageView_->setImage(nullptr);
  indicator_->stopAnimating();
  indicator_->setHidden(true);
}

void PhotoView::onUserAlbumDownloaded(const platform::Value& info) {
  // Notices for the small size, which the thumbnails ask for, are ignored here: the page shows the
  // full picture.
  if (!announces(info, owner_, photoId_, kAlbumSizeFull)) return;
  const std::string file = fullFile();
  // A notice without a file behind it leaves the placeholder and the running indicator as they
  // are.
  if (!exists(file)) return;
  imageView_->setImage(platform::Image::imageWithContentsOfFile(file));
  indicator_->stopAnimating();
  indicator_->setHidden(true);
}

// Touches are passed up the responder chain while the page is not being scrolled, so the views
// around it see them as well.
void PhotoView::touchesBegan(const platform::TouchSet& touches, const platform::Event& event) {
  if (!isDragging()) {
    if (auto* next = nextResponder()) next->touchesBegan(touches, event);
  }
  // Measured in the parent's coordinates, which do not shift when the page scrolls or zooms its
  // own content. A second finger does not replace the start, since more than one touch is then
  // active.
  if (touches.size() == 1 && event.allTouches.size() == 1) dragStart_ = touches.front()->locationInView(superview());
}

void PhotoView::touchesMoved(const platform::TouchSet& touches, const platform::Event& event) {
  if (!isDragging()) {
    if (auto* next = nextResponder()) next->touchesMoved(touches, event);
  }
}

void PhotoView::touchesEnded(const platform::TouchSet& touches, const platform::Event& event) {
  if (!isDragging()) {
    if (auto* next = nextResponder()) next->touchesEnded(touches, event);
  }
  // A start point with x or y at 0 counts as not recorded, and then nothing is reported.
  if (dragStart_.x != 0 && dragStart_.y != 0 && !touches.empty() && dragDelegate) {
    const Point end = touches.front()->locationInView(superview());
    // The straight distance between start and end: from (100, 100) to (103, 104) it is 5. The
    // controller decides whether that is short enough to be a tap.
    dragDelegate->onPhotoViewDragged(std::hypot(end.x - dragStart_.x, end.y - dragStart_.y));
  }
}

// ---- PhotoThumbnailView

PhotoThumbnailView::PhotoThumbnailView(const Rect& frame) : View(frame) {
  button_ = std::make_shared<platform::Button>(Rect(0, 0, frame.size.width, frame.size.height));
  button_->layer().borderColor = platform::Color::whiteColor();
  button_->layer().borderWidth = 2;
  if (auto* image = button_->imageView()) image->setContentMode(platform::ContentMode::ScaleAspectFill);
  button_->setClipsToBounds(true);  // the aspect-filled picture stays inside the thumbnail
  button_->setImage(platform::imageNamed(PhotoView::kPlaceholderImage), platform::ControlStateNormal);
  button_->addTarget(this, platform::Selector("onThumbnailClicked:", [this] { onThumbnailClicked(); }),
                     platform::ControlEventTouchUpInside);
  addSubview(button_);
  // Turns from the start, as a new thumbnail has no picture yet; show() is what ends it.
  indicator_ = centredIndicator(frame);
  indicator_->startAnimating();
  addSubview(indicator_);
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kUserAlbumDownloadedNotification, [this](const platform::Notification& n) { onUserAlbumDownloaded(n.userInfo); });
}

PhotoThumbnailView::~PhotoThumbnailView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// If the file cannot be read, the button keeps the image it had, but the indicator stops in either
// case.
void PhotoThumbnailView::show(const std::string& path) {
  if (auto image = platform::Image::imageWithContentsOfFile(path)) button_->setImage(image, platform::ControlStateNormal);
  indicator_->stopAnimating();
  indicator_->setHidden(true);
}

void PhotoThumbnailView::setPhoto(std::optional<int64_t> photoId, const std::shared_ptr<UserInfo>& owner) {
  photoId_ = photoId;
  owner_ = owner;
  const std::string full = albumFile(photoId, kAlbumSizeFull, owner);
  const std::string small = albumFile(photoId, kAlbumSizeSmall, owner);
  // The full picture is preferred when it is already on disk, then the small one; a download is
  // started only if neither exists. The strip thus reuses what the pages have fetched.
  if (exists(full)) {
    show(full);
  } else if (exists(small)) {
    show(small);
  } else if (auto model = UserInfoModel::sharedObject()) {
    // The small picture under its own name, announced in its own size.
    model->downloadUserAlbum(photoId, kAlbumSizeSmall, small, owner);
  }
}

// The delegate is cleared when the controller goes away, so a late tap on a surviving thumbnail
// does nothing.
void PhotoThumbnailView::onThumbnailClicked() {
  if (delegate) delegate->onThumbnailViewClicked(*this);
}

void PhotoThumbnailView::onUserAlbumDownloaded(const platform::Value& info) {
  // Both sizes are of interest: the small one this view asked for, and the full one a page may
  // fetch for the same picture. A notice names one size, so show() runs at most once for it.
  for (uint32_t size : {kAlbumSizeFull, kAlbumSizeSmall}) {
    if (!announces(info, owner_, photoId_, size)) continue;
    const std::string file = albumFile(photoId_, size, owner_);
    if (exists(file)) show(file);
  }
}

// ---- PhotoViewerController

PhotoViewerController::PhotoViewerController() : ViewController(kLayoutName) {
  registerPhotoLayouts();
  // Registered for the controller's whole life and not just while visible, so the result of an
  // upload also arrives when another screen lies on top.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kMyAlbumUploadResultNotification, [this](const platform::Notification& n) { onAlbumUploadResult(n.userInfo); });
}

// The notification centre, the timer and the objects below were all given a bare pointer to this
// controller. Each is cut off here, since any of them may live on and call back later.
PhotoViewerController::~PhotoViewerController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The timer's closure uses this controller directly and must not fire once it is gone.
  if (uploadTimer_) uploadTimer_->invalidate();
  if (splash_) splash_->hide();
  if (sheet_) sheet_->setDelegate(nullptr);
  if (topBar_) topBar_->setDelegate(nullptr);
  if (picker_) picker_->setDelegate(nullptr);
  // The views may outlive the screen for a moment (a transition's snapshot): they tell nobody then.
  for (auto& page : pages_) page->dragDelegate = nullptr;
  for (auto& thumbnail : thumbnails_) thumbnail->delegate = nullptr;
}

// Before the view is loaded this only stores the choice, and viewDidLoad() builds from it.
// Afterwards the pages are rebuilt at once, but the list is not scrolled; that is left to
// setCurrentPageIndex().
void PhotoViewerController::setDisplayPhoto(std::optional<int64_t> photoId, const std::shared_ptr<UserInfo>& owner) {
  currentPhotoId_ = photoId;
  owner_ = owner;
  if (isViewLoaded()) buildWholeView();
}

bool PhotoViewerController::isOwnAlbum() const {
  auto model = ImModel::sharedObject();
  auto mine = model ? model->myInfo() : nullptr;
  // The check that the owner has a uid is needed because two missing values compare equal; without
  // it an unknown owner could count as the signed-in user.
  return owner_ && mine && owner_->uid() && owner_->uid() == mine->uid();
}

// Returns a copy, and a missing album reads as an empty one. Where that difference matters,
// callers look at owner_->album() themselves.
std::vector<int64_t> PhotoViewerController::album() const {
  return owner_ ? owner_->album().value_or(std::vector<int64_t>{}) : std::vector<int64_t>{};
}

// The one place that turns the stored order round. For an album of 100, 101, 102, index 0 is 102
// and index 2 is 100, while -1 and 3 give nothing.
std::optional<int64_t> PhotoViewerController::photoAtIndex(int index) const {
  const auto photos = album();
  if (index < 0 || index >= static_cast<int>(photos.size())) return std::nullopt;
  return photos[photos.size() - 1 - static_cast<size_t>(index)];
}

void PhotoViewerController::viewDidLoad() {
  if (pageControl) {
    pageControl->hidesForSinglePage = true;
    pageControl->setCurrentPage(-1);
  }
  if (photoListView) photoListView->setDelegate(this);
  // The buttons that change the album are made invisible on other users' albums; showBars()
  // follows the same rule when the bars come back.
  if (photoControlView && !isOwnAlbum()) photoControlView->setAlpha(0);
  buildWholeView();
}

void PhotoViewerController::viewWillAppear(bool) {
  // Full-screen layout: the viewer lies over the whole screen, under the status bar too, whatever room its
  // container gives its screens; its own top bar then sits just below the status bar.
  wantsFullScreenLayout = true;
  Rect whole = platform::Screen::mainScreen().bounds();
  // The screen's bounds are translated into the container's coordinates, as a frame is relative to
  // the parent. If the container starts 20 points down the screen, the view gets y = -20 and still
  // reaches the top edge.
  if (auto* container = view()->superview()) whole = container->convertRectFromView(whole, nullptr);
  view()->setFrame(whole);
  // Built on first appearance, and again if a memory warning dropped it while another screen was
  // on top.
  if (!topBar_) {
    topBar_ = std::make_shared<TopBarViewController>();
    topBar_->setHideLeftButton(false);
    topBar_->setHideRightButton(true);
    topBar_->setDelegate(this);
    auto bar = topBar_->view();
    if (auto* line = topBar_->leftDivideLine()) line->setHidden(true);
    if (auto* line = topBar_->rightDevideLine()) line->setHidden(true);
    Rect frame = bar->frame();
    frame.origin.y = 20;
    bar->setFrame(frame);
    // Takes over the state of the thumbnail strip, so a bar rebuilt while the bars are hidden does
    // not show up on its own.
    bar->setAlpha(areBarsShown() ? kBarAlpha : 0);
    view()->addSubview(bar);
    onTopBarViewLoaded();
  }
  // A picture the album no longer holds opens the first page.
  setCurrentPageIndex(std::max(0, getPhotoIndexById(currentPhotoId_)));
}

void PhotoViewerController::didReceiveMemoryWarning() {
  logInfo("PhotoViewerController::didReceiveMemoryWarning", "Photo viewer receives memory warning.");
  ShellNavigator* navigator = ShellNavigator::current();
  // The bar is given up only while another screen covers this one, because viewWillAppear() is
  // what builds it again. On top, nothing would bring it back.
  if (topBar_ && !(navigator && navigator->isControllerInTop(this))) {
    // Cut off before it is released, since something else may still hold the bar for a while.
    topBar_->setDelegate(nullptr);
    topBar_->view()->removeFromSuperview();
    topBar_.reset();
  }
}

void PhotoViewerController::onTopBarViewLoaded() {
  if (!topBar_) return;
  if (auto* line = topBar_->leftDivideLine()) line->setHidden(true);
  topBar_->setHideLeftButton(false);
  topBar_->setHideRightButton(true);
  updateTitle();
}

void PhotoViewerController::onLeftButtonPressed() {
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

// Pages count from 0 and the title from 1, so page 0 is shown as 1. It reads the page control,
// which must therefore be set first.
void PhotoViewerController::updateTitle() {
  if (!topBar_ || !topBar_->titleLabel() || !pageControl) return;
  topBar_->titleLabel()->setText(localizedFormat("title_photo_index", std::to_string(pageControl->currentPage() + 1)));
}

void PhotoViewerController::buildWholeView() {
  // Without a known album the existing pages stay as they are. An album that is known but empty
  // goes on and leaves no pages.
  if (!owner_ || !owner_->album()) return;
  const auto photos = album();
  const int count = static_cast<int>(photos.size());
  if (photoListView) {
    // The list view holds the pages as well, so clearing the vector alone would leave the old ones
    // on the screen beneath the new.
    for (auto& page : pages_) page->removeFromSuperview();
    pages_.clear();
    const Rect screen = platform::Screen::mainScreen().bounds();
    for (int i = 0; i < count; ++i) {
      // Pages lie side by side, each as wide as the screen: at a width of 320 they start at 0,
      // 320, 640 and so on. currentListIndex() relies on this to get from an offset back to a
      // page.
      auto page = std::make_shared<PhotoView>(
          Rect(screen.size.width * static_cast<float>(i), screen.origin.y, screen.size.width, screen.size.height));
      page->dragDelegate = this;
      page->setPhoto(photoAtIndex(i), owner_);
      photoListView->addSubview(page);
      pages_.push_back(page);
    }
    photoListView->setContentSize(platform::Size{screen.size.width * static_cast<float>(count), screen.size.height});
  }
  if (thumbnailListView) {
    for (auto& thumbnail : thumbnails_) thumbnail->removeFromSuperview();
    thumbnails_.clear();
    for (int i = 0; i < count; ++i) {
      auto thumbnail = std::make_shared<PhotoThumbnailView>(
          Rect(kThumbnailSide * static_cast<float>(i), 0, kThumbnailSide, kThumbnailSide));
      thumbnail->delegate = this;
      // The same photoAtIndex() as for the pages keeps thumbnail i and page i on one picture.
      thumbnail->setPhoto(photoAtIndex(i), owner_);
      thumbnailListView->addSubview(thumbnail);
      thumbnails_.push_back(thumbnail);
    }
    thumbnailListView->setContentSize(platform::Size{kThumbnailSide * static_cast<float>(count), kThumbnailSide});
  }
  if (pageControl) pageControl->setNumberOfPages(count);
  // New pages start without a picture, so those around the current photo are loaded here. If the
  // photo is not in the album the index is -1, and the range -2 to 0 loads the first page alone.
  prepareImageAtIndex(getPhotoIndexById(currentPhotoId_));
}

// Compares through photoAtIndex(), so the result is a page number and not a position in the stored
// album. If an id occurs twice, the first page showing it wins; -1 means not found.
int PhotoViewerController::getPhotoIndexById(std::optional<int64_t> photoId) const {
  if (!photoId || !owner_ || !owner_->album()) return -1;
  const auto photos = album();
  for (int i = 0; i < static_cast<int>(photos.size()); ++i)
    if (photoAtIndex(i) == photoId) return i;
  return -1;
}

// Every way of changing the page ends here, which keeps page control, current photo, loaded pages,
// list, strip and title in step. The title comes last because it is read from the page control.
void PhotoViewerController::setCurrentPageIndex(int index) {
  if (pageControl) {
    pageControl->setCurrentPage(index);
    // The page is read back from the control, and the id changes only if a photo exists there.
    // With an empty album the former id stays.
    if (auto photo = photoAtIndex(pageControl->currentPage())) currentPhotoId_ = photo;
  }
  prepareImageAtIndex(index);
  // After a swipe the list already stands on the page, so it is not scrolled again. Taps on a
  // thumbnail or the page control do need the move.
  if (photoListView && index != currentListIndex()) {
    const float width = photoListView->bounds().size.width;
    photoListView->setContentOffset(Point{width * static_cast<float>(index), photoListView->frame().origin.y}, true);
  }
  makeThumbnailShowInCenterAsPossible(index);
  updateTitle();
}

// Loads the page and one neighbour on each side, so a swipe finds its picture ready, and unloads
// the rest. Index 2 loads pages 1, 2 and 3.
void PhotoViewerController::prepareImageAtIndex(int index) {
  for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
    if (i >= index - 1 && i <= index + 1)
      pages_[static_cast<size_t>(i)]->loadImage();
    else
      pages_[static_cast<size_t>(i)]->unloadImage();
  }
}

int PhotoViewerController::currentListIndex() const {
  if (!photoListView || photoListView->bounds().size.width <= 0) return 0;
  // Rounds down: at a width of 320 an offset of 639 is still page 1, and 640 is page 2. The check
  // above keeps a list without width from dividing by zero.
  return static_cast<int>(photoListView->contentOffset().x / photoListView->bounds().size.width);
}

float PhotoViewerController::thumbnailOffsetForIndex(int index, float contentWidth, float stripWidth) {
  const float most = contentWidth - stripWidth;
  // All thumbnails fit, so the strip stays at its start. This also keeps std::clamp from getting
  // an upper limit below its lower one, which is undefined.
  if (most < 0) return 0;
  // Puts the middle of the thumbnail in the middle of the strip. If the side were 60, with ten
  // thumbnails in a strip 320 wide, index 5 gives 300 - 160 + 30 = 170; index 0 gives -130 and is
  // held at 0, index 9 gives 410 and is held at 280.
  const float offset = kThumbnailSide * static_cast<float>(index) - stripWidth / 2 + kThumbnailSide / 2;
  return std::clamp(offset, 0.0f, most);
}

void PhotoViewerController::makeThumbnailShowInCenterAsPossible(int index) {
  if (!thumbnailListView) return;
  const float offset = thumbnailOffsetForIndex(index, thumbnailListView->contentSize().width,
                                               thumbnailListView->frame().size.width);
  thumbnailListView->setContentOffset(Point{offset, 0}, true);
}

void PhotoViewerController::onPageChanged() {
  if (pageControl) setCurrentPageIndex(pageControl->currentPage());
}

void PhotoViewerController::scrollViewWillBeginDragging(platform::ScrollView& scrollView) {
  // The address is compared so that only the list of pages hides the bars, not some other scroll
  // view that reports here.
  if (&scrollView == photoListView.get()) showBars(false);
}

void PhotoViewerController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
  // The swipe has already moved the list, so the page follows from its offset, and the rest of the
  // screen is brought into line with it.
  if (&scrollView == photoListView.get()) setCurrentPageIndex(currentListIndex());
}

void PhotoViewerController::onThumbnailViewClicked(PhotoThumbnailView& thumbnail) {
  // Looked up by picture id, as the thumbnail does not know its own position. An id that has left
  // the album gives -1, which is logged and otherwise ignored.
  const int index = getPhotoIndexById(thumbnail.photoId());
  if (index < 0) {
    logError("PhotoViewerController::onThumbnailViewClicked", "No page for thumbnail, index:%d, photo id:%lld, album count:%zu",
             index, static_cast<long long>(thumbnail.photoId().value_or(0)), album().size());
    return;
  }
  setCurrentPageIndex(index);
}

// ---- Bars

bool PhotoViewerController::areBarsShown() const { return !thumbnailListView || thumbnailListView->alpha() != 0; }

void PhotoViewerController::onPhotoViewDragged(double distance) {
  // A touch that hardly moved counts as a tap and switches the bars. A longer one is taken as a
  // swipe and leaves them alone.
  if (distance < kDragToggleLimit) showBars(!areBarsShown());
}

// Fades the bars together and hides the status bar with them. The strip's alpha set here is also
// what areBarsShown() reads, so it serves as the record of the present state.
void PhotoViewerController::showBars(bool show) {
  const float alpha = show ? kBarAlpha : 0;
  platform::Animations::beginAnimations(kBarAnimation);
  platform::Animations::setAnimationDuration(kBarAnimationDuration);
  platform::Animations::setAnimationDelegate(this);
  if (topBar_) topBar_->view()->setAlpha(alpha);
  if (thumbnailListView) thumbnailListView->setAlpha(alpha);
  // Hiding applies to every album, showing only to the own one. Without the second condition, a
  // tap on another user's photo would bring up the buttons for editing.
  if (photoControlView && (!show || isOwnAlbum())) photoControlView->setAlpha(alpha);
  platform::Animations::commitAnimations();
  // Status bar animation 1: a fade.
  platform::Application::sharedApplication().setStatusBarHidden(!show, 1);
}

// ---- Adding, deleting, the portrait

void PhotoViewerController::showSheet(std::shared_ptr<platform::ActionSheet> sheet) {
  // A sheet that is being replaced must not report to this controller any more, as its answer
  // would be taken for that of the new one.
  if (sheet_) sheet_->setDelegate(nullptr);
  sheet_ = std::move(sheet);
  sheet_->showInView(view().get());
}

void PhotoViewerController::onAddPhotoButtonClicked() {
  // The order counts: clickedButtonAtIndex() takes the first of these for the library and the next
  // for the camera.
  std::vector<std::string> buttons{L("select_from_local_gallery")};
  // The camera is offered only where the device has one.
  if (platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera))
    buttons.push_back(L("select_from_camera"));
  auto sheet = std::make_shared<platform::ActionSheet>(L("select_photo_source"), this, L("cancel"), "", buttons);
  // Both sheets report to the same method, and the tag is how it tells them apart.
  sheet->setTag(kPhotoSourceSheetTag);
  showSheet(sheet);
}

// Nothing is removed here. The picture goes only after the sheet's single confirm button, and it
// is the one current at that moment.
void PhotoViewerController::onDeletePhotoButtonClicked() {
  auto sheet = std::make_shared<platform::ActionSheet>(L("action_sheet_title_remove_photo"), this, L("cancel"), "",
                                                       std::vector<std::string>{L("confirm")});
  sheet->setTag(kRemovePhotoSheetTag);
  showSheet(sheet);
}

void PhotoViewerController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  // The sheet is calling this method, so the local pointer keeps it alive until the return, while
  // sheet_ is already empty for a new one.
  auto keep = std::move(sheet_);
  if (index == sheet.cancelButtonIndex()) return;
  // Counted from the first ordinary button, wherever cancel stands: 0 is the library or confirm, 1
  // the camera.
  const int choice = index - sheet.firstOtherButtonIndex();
  if (sheet.tag() == kPhotoSourceSheetTag) {
    picker_ = std::make_shared<platform::ImagePickerController>();
    picker_->setDelegate(this);
    picker_->setSourceType(choice == 0 ? platform::ImagePickerSourceType::PhotoLibrary
                                       : platform::ImagePickerSourceType::Camera);
    ShellNavigator* navigator = ShellNavigator::current();
    auto* window = navigator ? navigator->window() : nullptr;
    if (window && window->rootViewController()) window->rootViewController()->presentViewController(picker_, true);
    return;
  }
  if (sheet.tag() != kRemovePhotoSheetTag || choice != 0 || !currentPhotoId_) return;
  auto model = ImModel::sharedObject();
  if (!model) return;
  model->removeAlbum(static_cast<uint32_t>(*currentPhotoId_));
  // The owner may be a different object from the model's own record, so the shortened album is
  // copied over before the pages are rebuilt from it.
  if (owner_ && model->myInfo()) owner_->setAlbum(model->myInfo()->album());
  const int count = static_cast<int>(album().size());
  // There is nothing left to show once the last picture is gone, so the screen closes.
  if (count == 0) {
    if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
    return;
  }
  // Read before the rebuild, which changes the number of pages in the control.
  const int page = pageControl ? pageControl->currentPage() : 0;
  buildWholeView();
  // The page number is kept, so the next picture moves into place. When the last page was deleted
  // it goes back by one: page 2 of three pictures leaves a count of 2, and page 1 is shown.
  setCurrentPageIndex(page < count ? page : page - 1);
}

void PhotoViewerController::didFinishPickingMediaWithInfo(platform::ImagePickerController& picker, const platform::Value& info) {
  auto image = std::dynamic_pointer_cast<platform::Image>(info[platform::kImagePickerOriginalImage].asObject());
  // A new shot exists nowhere else yet, so it is saved to the phone's photos. One from the library
  // is already there.
  if (image && picker.sourceType() == platform::ImagePickerSourceType::Camera)
    platform::saveImageToSavedPhotosAlbum(image, [](const std::string&) {});
  // The picker is the caller, so it is kept alive until this method returns although the member is
  // given up.
  auto keep = std::move(picker_);
  // The screen may be gone by the time the dismissal has finished. The weak pointer makes the
  // closure do nothing then, where a bare one would point at a destroyed object.
  std::weak_ptr<platform::ViewController> weak = sharedController();
  picker.dismissViewControllerAnimated(true, [weak, image] {
    auto self = std::dynamic_pointer_cast<PhotoViewerController>(weak.lock());
    // The upload starts after the picker has left, so the waiting splash does not have to share
    // the screen with it.
    if (self && image) self->upload(image);
  });
}

void PhotoViewerController::imagePickerControllerDidCancel(platform::ImagePickerController& picker) {
  auto keep = std::move(picker_);
  picker.dismissViewControllerAnimated(true);
}

void PhotoViewerController::upload(const std::shared_ptr<platform::Image>& image) {
  if (auto model = ImModel::sharedObject()) model->uploadAlbum(image);
  // Ends the wait of an earlier upload, so its timer cannot close the splash shown for this one.
  closeUploadWait();
  splash_ = std::make_unique<SplashView2>(L("uploading_album"));
  splash_->show();
  // Fires once and just takes the splash away. The upload is not cancelled, and a later answer
  // still gets its message in onAlbumUploadResult().
  uploadTimer_ = platform::Timer::scheduled(kUploadTimeout, false, [this] { closeUploadWait(); });
}

// Called by the timer, by the answer and before a new upload, in no fixed order, so it has to cope
// with a wait that is already over.
void PhotoViewerController::closeUploadWait() {
  if (uploadTimer_) {
    uploadTimer_->invalidate();
    uploadTimer_.reset();
  }
  if (splash_) {
    splash_->hide();
    splash_.reset();
  }
}

void PhotoViewerController::onAlbumUploadResult(const platform::Value& info) {
  // Results concern the signed-in user's album and mean nothing while another one is shown.
  // Passing this check also proves owner_ is set, which the code below relies on.
  if (!isOwnAlbum()) return;
  closeUploadWait();
  if (info[kMyAlbumUploadResultKey].asBool()) {
    MessageBox::show(L("upload_succeeded"));
    // The album is taken over before the rebuild, as the pages are made from it. The current photo
    // id is untouched, so the viewer stays on the picture it was showing.
    if (auto model = ImModel::sharedObject(); model && model->myInfo()) owner_->setAlbum(model->myInfo()->album());
    if (isViewLoaded()) buildWholeView();
  } else {
    MessageBox::error(L("upload_failed"));
  }
}

void PhotoViewerController::onSetPortraitButtonClicked() {
  // Works from the full picture on disk and does not start a download. If the page has not
  // received its file yet, or the file cannot be decoded, the user gets the note and no editor
  // opens.
  const std::string file = albumFile(currentPhotoId_, kAlbumSizeFull, owner_);
  auto image = exists(file) ? platform::Image::imageWithContentsOfFile(file) : nullptr;
  if (!image) {
    MessageBox::warning(L("picture_for_portrait_not_found_note"));
    logError("PhotoViewerController::onSetPortraitButtonClicked", "No picture for the portrait at %s", file.c_str());
    return;
  }
  auto editor = std::make_shared<PortraitEditorController>();
  editor->setEditImage(image);
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(editor, true);
}
