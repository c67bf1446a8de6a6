/*
 * Runs the photo strip of a homepage and fills the rows of recorded lives. A new owner, a changed
 * album count, a removed picture and a successful upload all end in updateAlbum, which matches the
 * tiles to the owner's picture ids and resizes the strip. Each tile loads its own picture, from
 * disk or by a download announced through a notification, and reports taps to the strip. Adding a
 * photo goes from source sheet to picker to uploadImage, whose overlay is closed by the result or
 * by a timer. Work put off to a later turn checks alive_ before it relies on the strip.
 */
#include "ui/profile/AlbumView.h"

#include "ui/profile/PhotoViewerController.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layouts.h"
#include "service/im/core/FileUtilsForIM.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/types/im/ImProfileNotifications.h"
#include "service/storage/live/LiveInfo.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/HttpImageView.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/SplashView.h"
#include "utils/files/FileUtils.h"

namespace {

std::string L(const std::string& key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

// The tiles show the full-size album file.
constexpr uint32_t kTileAlbumSize = 0;

// Empty when the model, the signed-in user's info or its uid is missing; callers must treat that
// as "not known", not as a match.
std::optional<uint32_t> myUid() {
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  return me ? me->uid() : std::nullopt;
}


}  // namespace

// ---------------------------------------------------------------------------------------------------------
// One tile.

AlbumItemView::AlbumItemView(int type) : View(platform::Rect(0, 0, kSide, kSide)), type_(type) {
  setBackgroundColor(platform::Color::rgba(214 / 255.0f, 214 / 255.0f, 214 / 255.0f));
  button_ = std::make_shared<platform::Button>(bounds());
  button_->setBackgroundColor(platform::Color::clear());
  button_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  button_->addTarget(this, platform::Selector("onItemClicked", [this] { onItemClicked(); }),
                     platform::ControlEventTouchUpInside);
  addSubview(button_);
  // The image view lies above the button and covers it, so its user interaction is switched off
  // below; otherwise it would take the touches and onItemClicked would not run.
  photoImageView_ = std::make_shared<platform::ImageView>(bounds());
  photoImageView_->setContentMode(platform::ContentMode::ScaleAspectFill);
  photoImageView_->setClipsToBounds(true);
  photoImageView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  photoImageView_->setUserInteractionEnabled(false);
  // The placeholder stays until a picture file is found on disk, also when the download never
  // succeeds.
  photoImageView_->setImage(platform::imageNamed(kPlaceholderImage));
  addSubview(photoImageView_);
  // An add tile draws its picture on the button and hides the image view, whose placeholder would
  // cover it.
  if (type_ == kAdd) {
    button_->setImage(platform::imageNamed(kAddImage), platform::ControlStateNormal);
    button_->setImage(platform::imageNamed(kAddImage), platform::ControlStateHighlighted);
    photoImageView_->setHidden(true);
  }
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kUserAlbumDownloadedNotification,
      [this](const platform::Notification& n) { onAlbumDownloaded(n); });
}

// The observer's callback captures this, so it must be removed before the tile is gone.
AlbumItemView::~AlbumItemView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// Takes the picture from the local album file when there is one, else asks the model to download
// it to that same path; onAlbumDownloaded finishes the second case.
void AlbumItemView::setPhotoById(std::optional<int64_t> photoId, const std::shared_ptr<UserInfo>& user) {
  const auto uid = user ? user->uid() : std::nullopt;
  // Owners are compared by uid, not by pointer, so another UserInfo object for the same user does
  // not reload the picture.
  const auto currentUid = owner_ ? owner_->uid() : std::nullopt;
  if (photoId == photoId_ && uid == currentUid) return;
  // Both fields are set before the download is asked for, because onAlbumDownloaded recognises its
  // picture by comparing the notification with them.
  photoId_ = photoId;
  owner_ = user;
  const auto path = FileUtilsForIM::getAlbumLocalFile(photoId, kTileAlbumSize, user.get());
  if (!path) return;
  if (FileUtils::isFileExists(*path)) {
    updatePhotoWithLocalPath(*path);
  } else if (auto model = UserInfoModel::sharedObject()) {
    model->downloadUserAlbum(photoId, static_cast<int32_t>(kTileAlbumSize), *path, user);
  }
}

void AlbumItemView::updatePhotoWithLocalPath(const std::string& path) {
  // The animation block captures the image view itself rather than this, so it does not depend on
  // the tile still existing when it runs.
  auto imageView = photoImageView_;
  platform::Animations::animateWithDuration(
      kFlipDuration, 0,
      platform::AnimationOptionTransitionFlipFromLeft | platform::AnimationOptionCurveEaseInOut,
      [imageView, path] { imageView->setImage(platform::Image::imageWithContentsOfFile(path)); }, nullptr);
}

// Each tile hears about each album download, so everything that is not this tile's user and
// picture is filtered out first. The path is then worked out again and the file checked on disk
// before it is shown.
void AlbumItemView::onAlbumDownloaded(const platform::Notification& n) {
  if (type_ != kPhoto || !owner_ || !owner_->uid() || !photoId_) return;
  auto user = std::dynamic_pointer_cast<UserInfo>(n.userInfo[kUserInfoKeyUser].asObject());
  if (!user || !user->uid() || *user->uid() != *owner_->uid()) return;
  const platform::Value& picture = n.userInfo[kUserInfoKeyPictureId];
  if (!picture.isNumber() || picture.asInt() != *photoId_) return;
  const auto path = FileUtilsForIM::getAlbumLocalFile(photoId_, kTileAlbumSize, user.get());
  if (path && FileUtils::isFileExists(*path)) {
    updatePhotoWithLocalPath(*path);
  } else {
    logError("AlbumItemView::onAlbumDownloaded", "Download photo is not found from local.");
  }
}

void AlbumItemView::onItemClicked() {
  if (delegate_) delegate_->onItemClicked(this);
}

// ---------------------------------------------------------------------------------------------------------
// The strip.

AlbumView::AlbumView(const platform::Rect& frame) : View(frame) {
  registerHomepageLayouts();
  auto objects = platform::Layouts::loadNibNamed("AlbumView", this);
  if (auto content = platform::Layouts::last<platform::View>(objects)) addSubview(content);
  auto& center = platform::NotificationCenter::defaultCenter();
  // Both notifications go through the same handler, which expects a user list under
  // kUserInfoKeyUserList and ignores anything else.
  for (const char* name : {kUserInfoChangeNotification, kUserPortraitQueriedNotification})
    center.addObserver(this, name, [this](const platform::Notification& n) { onUserInfoChanged(n); });
  center.addObserver(this, kMyAlbumUploadResultNotification,
                     [this](const platform::Notification& n) { onUploadResult(n); });
  center.addObserver(this, kMyAlbumRemovedNotification, [this](const platform::Notification&) {
    if (isOwnAlbum()) updateAlbum();
  });
}

AlbumView::~AlbumView() {
  *alive_ = false;
  // What could still call back into the strip is cut off here: observers, picker, sheet and timer
  // hold it by a plain pointer.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (imagePicker_) imagePicker_->setDelegate(nullptr);
  imagePicker_.reset();
  if (actionSheet_) {
    // The delegate is cleared before the dismissal, so the cancel index is not reported to a strip
    // that is being destroyed.
    actionSheet_->setDelegate(nullptr);
    actionSheet_->dismissWithClickedButtonIndex(actionSheet_->cancelButtonIndex(), false);
  }
  if (uploadTimer_) uploadTimer_->invalidate();
  if (waitingView_) waitingView_->hide();
}

std::shared_ptr<platform::ViewController> AlbumView::makePhotoViewer(int64_t photoId,
                                                                     const std::shared_ptr<UserInfo>& owner) {
  auto viewer = std::make_shared<PhotoViewerController>();
  viewer->setDisplayPhoto(photoId, owner);
  return viewer;
}

void AlbumView::setOwner(const std::shared_ptr<UserInfo>& owner) {
  if (!owner) {
    logError("AlbumView::setOwner", "Null user info set to album view!");
    return;
  }
  owner_ = owner;
  updateAlbum();
}

// Both uids must be known. Comparing the optionals directly would make an owner without uid count
// as the signed-in user whenever that uid is unknown too.
bool AlbumView::isOwnAlbum() const {
  const auto mine = myUid();
  return owner_ && owner_->uid() && mine && *owner_->uid() == *mine;
}

// Rebuilds the strip from owner_'s album: labels first, then tiles, then the add button's slot,
// and the height last, since it depends on how many tiles are shown. A missing owner or album
// counts as an empty album.
void AlbumView::updateAlbum() {
  const auto album = owner_ ? owner_->album().value_or(std::vector<int64_t>{}) : std::vector<int64_t>{};
  const size_t count = album.size();
  const bool own = isOwnAlbum();
  if (albumTitleLabel) albumTitleLabel->setText(localizedFormat("album_count", std::to_string(count)));
  if (emptyAlbumView) emptyAlbumView->setHidden(own || count > 0);
  // The add button needs a free slot. With seven photos it takes the eighth; with eight it is
  // hidden.
  if (addPhotoView) addPhotoView->setHidden(!own || count > 7);
  if (addPhotoTipLabel) addPhotoTipLabel->setHidden(!own || count > 0);

  // The last picture first, at most eight; tiles already showing a picture stay with it.
  const size_t shown = std::min(count, kMaxTiles);
  std::map<int64_t, std::shared_ptr<AlbumItemView>> tiles;
  for (size_t i = 0; i < shown; ++i) {
    // Walks the album from its end: for ids 5, 6, 7 the tiles come out as 7, 6, 5.
    const int64_t id = album[count - 1 - i];
    std::shared_ptr<AlbumItemView> tile;
    // A reused tile is moved out of the old map into the new one, so what remains in the old map
    // after the loop is exactly what must leave the screen.
    auto old = photoItemViewDict_.find(id);
    if (old != photoItemViewDict_.end()) {
      tile = old->second;
      photoItemViewDict_.erase(old);
    } else {
      tile = std::make_shared<AlbumItemView>(AlbumItemView::kPhoto);
      tile->setDelegate(this);
      if (photosView) photosView->addSubview(tile);
      // The photo is set on a later turn of the main queue. The weak pointer skips a tile dropped
      // by then, and the flag skips the work when the strip is gone. The owner is captured now, so
      // a later setOwner cannot pair this id with another user.
      std::weak_ptr<AlbumItemView> weakTile = tile;
      auto owner = owner_;
      auto alive = alive_;
      platform::dispatchAsyncMain([weakTile, owner, id, alive] {
        auto t = weakTile.lock();
        if (*alive && t) t->setPhotoById(id, owner);
      });
    }
    layoutPhotoView(*tile, i);
    tiles[id] = tile;
  }
  for (auto& [id, tile] : photoItemViewDict_) tile->removeFromSuperview();
  photoItemViewDict_ = std::move(tiles);

  // The add button takes the slot after the last photo: with three photos index 3, the end of the
  // first row, and with four index 4, the start of the second.
  if (addPhotoView && !addPhotoView->isHidden()) layoutPhotoView(*addPhotoView, shown);
  // The add button's height serves as the row height even while the button is hidden, so the
  // layout must give it the height of a tile.
  const int rowHeight = addPhotoView ? static_cast<int>(addPhotoView->frame().height()) : 0;
  // On the user's own album the add button needs room too, so four photos already make two rows;
  // on another user's album the second row starts with the fifth.
  const int rows = (own ? shown > 3 : shown > 4) ? 2 : 1;
  changePhotosViewHeightTo(rowHeight * rows);
}

// Places a view in the grid by its slot, counted from zero along rows of four. With 74-point
// tiles, slot 5 is column 1, row 1, so a photo tile goes to (74, 74).
void AlbumView::layoutPhotoView(platform::View& view, size_t index) {
  const float col = static_cast<float>(index % kTilesPerRow);
  const float row = static_cast<float>(index / kTilesPerRow);
  platform::Rect frame = view.frame();
  // Photo tiles are children of photosView and use its coordinates. The add button is placed from
  // photosView's origin instead, so that offset is added for it below.
  if (&view != addPhotoView.get()) {
    frame.origin = platform::Point{col * frame.width(), row * frame.height()};
    view.setFrame(frame);
    return;
  }
  const platform::Point area = photosView ? photosView->frame().origin : platform::Point{};
  const float side = frame.height();
  // In an empty album the add button stretches over the whole first row; otherwise it is a square
  // like the tiles.
  if (index == 0) {
    frame = platform::Rect(area.x, area.y, 4 * side, side);
  } else {
    frame = platform::Rect(area.x + col * side, area.y + row * side, side, side);
  }
  view.setFrame(frame);
}

void AlbumView::changePhotosViewHeightTo(int height) {
  // An unchanged height ends here, so the delegate is not called and no animation starts. Heights
  // are compared as whole points.
  if (!photosView || static_cast<int>(photosView->frame().height()) == height) return;
  const int difference = height - static_cast<int>(photosView->frame().height());
  platform::Rect area = photosView->frame();
  area.size.height = static_cast<float>(height);
  photosView->setFrame(area);
  platform::Rect newFrame = frame();
  newFrame.size.height += static_cast<float>(difference);
  // The delegate gets the final frame and the duration before the strip's own animation starts, so
  // it can move its views in step. The inner area has its new height already; going from one
  // 74-point row to two adds 74 to the strip as well.
  if (delegate_) delegate_->albumViewFrameWillChange(*this, newFrame, kResizeDuration);
  platform::Animations::animateWithDuration(kResizeDuration, [this, newFrame] { setFrame(newFrame); });
}

void AlbumView::onAddPhotoButtonClicked() { showPhotoSelectionActionSheet(); }

void AlbumView::showPhotoSelectionActionSheet() {
  // The camera is offered only where the device has one.
  sheetOffersCamera_ =
      platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera);
  std::vector<std::string> buttons{L("select_from_local_gallery")};
  if (sheetOffersCamera_) buttons.push_back(L("select_from_camera"));
  // A sheet left from an earlier tap loses its delegate before it is replaced, so its answer no
  // longer reaches the strip.
  if (actionSheet_) actionSheet_->setDelegate(nullptr);
  actionSheet_ =
      std::make_shared<platform::ActionSheet>(L("select_photo_source"), this, L("cancel"), "", buttons);
  actionSheet_->showInView(this);
}

void AlbumView::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  // Answers from a sheet other than the current one are ignored.
  if (&sheet != actionSheet_.get()) return;
  // Moving the pointer out clears the member but keeps the sheet alive to the end of the method,
  // which still reads it through the reference.
  auto keep = std::move(actionSheet_);
  if (index == sheet.cancelButtonIndex()) return;
  const int first = sheet.firstOtherButtonIndex();
  if (index == first) {
    openImagePicker(platform::ImagePickerSourceType::PhotoLibrary);
  } else if (sheetOffersCamera_ && index == first + 1) {
    openImagePicker(platform::ImagePickerSourceType::Camera);
  }
}

// Presents from the application window's root controller; without a window or root nothing opens.
// An earlier picker is detached first, as only the current one may report back.
void AlbumView::openImagePicker(platform::ImagePickerSourceType source) {
  auto* window = MessageBox::applicationWindow();
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) return;
  if (imagePicker_) imagePicker_->setDelegate(nullptr);
  imagePicker_ = std::make_shared<platform::ImagePickerController>();
  imagePicker_->setDelegate(this);
  imagePicker_->setSourceType(source);
  root->presentViewController(imagePicker_, true);
}

void AlbumView::imagePickerControllerDidCancel(platform::ImagePickerController& picker) {
  if (&picker != imagePicker_.get()) return;
  // The local pointer keeps the picker alive through the dismissal, while imagePicker() already
  // returns null.
  auto keep = std::move(imagePicker_);
  keep->dismissViewControllerAnimated(true);
}

void AlbumView::didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                              const platform::Value& info) {
  if (&picker != imagePicker_.get()) return;
  auto keep = std::move(imagePicker_);
  auto image =
      std::dynamic_pointer_cast<platform::Image>(info[platform::kImagePickerOriginalImage].asObject());
  // A shot from the camera goes into the phone's album first; a picture from the library is there already.
  if (image && keep->sourceType() == platform::ImagePickerSourceType::Camera)
    platform::saveImageToSavedPhotosAlbum(image, [](const std::string&) {});
  auto alive = alive_;
  // The upload starts only in the dismissal's completion, so its overlay comes up after the picker
  // has closed. By then the strip may be gone, hence the flag; the image is held by the capture.
  keep->dismissViewControllerAnimated(false, [this, alive, image] {
    if (*alive && image) uploadImage(image);
  });
}

void AlbumView::uploadImage(const std::shared_ptr<platform::Image>& image) {
  if (auto im = ImModel::sharedObject()) im->uploadAlbum(image);
  // The overlay shows whatever the model answered: a refused upload ends with the time-out.
  closeWaiting();
  waitingView_ = std::make_unique<SplashView2>(L("uploading_album"));
  waitingView_->show();
  // The time-out only takes the overlay away after ten seconds; it does not cancel the upload, and
  // a result that comes later is still reported by onUploadResult.
  uploadTimer_ = platform::Timer::scheduled(kUploadTimeout, false, [this] { closeWaiting(); });
}

// May be called with nothing open. Clearing the timer also turns isUploading() false, and
// invalidating it keeps an old time-out from closing the overlay of a newer upload.
void AlbumView::closeWaiting() {
  if (uploadTimer_) uploadTimer_->invalidate();
  uploadTimer_.reset();
  if (waitingView_) waitingView_->hide();
  waitingView_.reset();
}

void AlbumView::onUploadResult(const platform::Notification& n) {
  // The result concerns the signed-in user, so a strip showing someone else ignores it. Passing
  // this check also proves that owner_ is set, which the setAlbum call below relies on.
  if (!isOwnAlbum()) return;
  closeWaiting();
  if (n.userInfo[kMyAlbumUploadResultKey].asBool()) {
    MessageBox::show(L("upload_succeeded"));
    auto im = ImModel::sharedObject();
    // The strip's owner may be a different object from the model's own user, so the album is
    // copied over before the tiles are rebuilt.
    if (auto me = im ? im->myInfo() : nullptr) owner_->setAlbum(me->album());
    updateAlbum();
  } else {
    MessageBox::error(L("upload_failed"));
  }
}

void AlbumView::onUserInfoChanged(const platform::Notification& n) {
  // With the owner's uid known, a listed user without one can't match in the loop below.
  if (!owner_ || !owner_->uid()) return;
  const platform::Value& list = n.userInfo[kUserInfoKeyUserList];
  if (!list.isArray()) return;
  for (const auto& item : list.asArray()) {
    auto user = std::dynamic_pointer_cast<UserInfo>(item.asObject());
    if (!user || user->uid() != owner_->uid()) continue;
    // Only a change of the count is picked up.
    const size_t now = user->album() ? user->album()->size() : 0;
    // A missing album counts as zero pictures, so going from no album to an empty one triggers no
    // rebuild.
    const size_t shown = owner_->album() ? owner_->album()->size() : 0;
    if (now != shown) {
      owner_->setAlbum(user->album());
      updateAlbum();
    }
    // The first entry for the owner settles it; later entries in the list are not looked at.
    return;
  }
}

void AlbumView::onItemClicked(platform::Object* sender) {
  auto* tile = dynamic_cast<AlbumItemView*>(sender);
  if (!tile) {
    logError("AlbumView::onItemClicked", "Sender is not the album item view.");
    return;
  }
  if (tile->type() == AlbumItemView::kAdd) {
    showPhotoSelectionActionSheet();
    return;
  }
  // A new tile gets its id on a later turn of the main queue, so a tap before that opens nothing.
  if (!tile->photoId()) return;
  auto viewer = makePhotoViewer(*tile->photoId(), tile->owner());
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(viewer, true);
}

// ---------------------------------------------------------------------------------------------------------
// The works row.

std::shared_ptr<WorkListCell> WorkListCell::loadFromNib() {
  registerHomepageLayouts();
  auto objects = platform::Layouts::loadNibNamed("WorkListCell", nullptr);
  return objects.empty() ? nullptr : std::dynamic_pointer_cast<WorkListCell>(objects.front());
}

// Fills the row from one live, setting text and visibility again on each call so that little of an
// earlier live remains. A null live is stored, but the labels stay as they were.
void WorkListCell::showLiveInfo(const std::shared_ptr<LiveInfo>& liveInfo, bool isFirst) {
  if (workImageView) {
    workImageView->layer().borderColor = platform::Color::whiteColor();
    workImageView->layer().borderWidth = 2;
  }
  liveInfo_ = liveInfo;
  if (!liveInfo) return;
  if (workTitleLabel) workTitleLabel->setText(liveInfo->liveName().value_or(""));
  const int64_t start = liveInfo->start().value_or(0);
  if (start != 0) {
    // The start is in milliseconds and the date takes seconds: 90000 becomes 90.0. A start of zero
    // is treated like a missing one.
    const auto moment = platform::Date::dateWithTimeIntervalSince1970(static_cast<double>(start) / 1000.0);
    if (dayLabel) dayLabel->setText(platform::DateFormatter("dd").stringFromDate(moment));
    if (monthLabel) monthLabel->setText(platform::DateFormatter("MM月").stringFromDate(moment));
    if (timeLabel) timeLabel->setText(platform::DateFormatter("HH:mm").stringFromDate(moment));
  } else {
    // Without a start time the row's date is cleared whole, the day with the others.
    for (auto* label : {dayLabel.get(), monthLabel.get(), yearLabel.get(), timeLabel.get()})
      if (label) label->setText("");
  }
  const auto status = liveInfo->decodeStatus();
  // Status 0 shows the decoding view and -1 the failed view; any other value hides both. Comparing
  // with a filled optional keeps a missing status from being taken for 0.
  if (decodingView) decodingView->setHidden(status != std::optional<int64_t>(0));
  if (decodeFailedView) decodeFailedView->setHidden(status != std::optional<int64_t>(-1));
  // Year and month appear only on a row the caller marks as first; the day stays visible on the
  // others.
  if (yearLabel) yearLabel->setHidden(!isFirst);
  if (monthLabel) monthLabel->setHidden(!isFirst);
  char duration[32];
  // A live time of 45 gives "45min" and a missing one "0min". The buffer has room for the longest
  // int with its sign and the suffix.
  std::snprintf(duration, sizeof duration, "%dmin", static_cast<int>(liveInfo->liveTime().value_or(0)));
  if (timeDurationLabel) timeDurationLabel->setText(duration);
  if (workImageView) workImageView->setImageUrl(liveInfo->thumb(), kDefaultThumb, false);
}
