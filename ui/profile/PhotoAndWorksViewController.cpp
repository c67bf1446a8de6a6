/*
 * Shows one user's album and recorded lives in a two-section table and handles the taps, swipes
 * and picked images. setOwner decides whether the wall is the signed-in user's own, fills the
 * photo and work arrays from what the models already hold and requests what is lacking. Answers
 * arrive as notifications, whose handlers update those arrays and call updateData to refresh the
 * table. Adding a photo goes from the action sheet through the picker to uploadPhoto, and its wait
 * ends with a result notification or a timeout. Row counts and cells are computed from the same
 * arrays, so a changed array needs updateData after it.
 */
#include "ui/profile/PhotoAndWorksViewController.h"

#include "ui/profile/PhotoViewerController.h"

#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Layouts.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImProfileNotifications.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRequestNames.h"
#include "service/statistics/StatisticModel.h"
#include "ui/live/WorkPlayViewController.h"
#include "ui/profile/ProfileLayoutsPhotoWall.h"
#include "ui/profile/WorksRowCell.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/FirstResponderView.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/SplashView.h"

using platform::IndexPath;
using platform::Notification;
using platform::Value;

namespace {

constexpr const char* kWho = "PhotoAndWorksViewController";

std::string L(const std::string& key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}


// Gives nullopt when there is no IM model, no info for the signed-in user or no uid in it, so
// callers must not take a missing uid for a match.
std::optional<uint32_t> myUid() {
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  return me ? me->uid() : std::nullopt;
}

LiveModel* liveModel() { return AppModel::sharedObject().liveModel().get(); }

// The works of a list answer, or nullopt when the answer carries none.
std::optional<std::vector<std::shared_ptr<LiveInfo>>> livesOf(const Value& info) {
  const Value& data = info[kLiveDataKey];
  if (!data.isArray()) return std::nullopt;
  std::vector<std::shared_ptr<LiveInfo>> lives;
  // Entries that are not LiveInfo are dropped. An empty array still yields an empty list rather
  // than nullopt, so it replaces the works shown before.
  for (const auto& v : data.asArray())
    if (auto live = std::dynamic_pointer_cast<LiveInfo>(v.asObject())) lives.push_back(std::move(live));
  return lives;
}

}  // namespace

PhotoAndWorksViewController::PhotoAndWorksViewController() { registerPhotoWallLayouts(); }

PhotoAndWorksViewController::~PhotoAndWorksViewController() {
  // The view is asked for only when it is already loaded, so that destruction does not bring one
  // into being.
  if (auto* responder = isViewLoaded() ? firstResponderView(view().get()) : nullptr)
    responder->resignFirstResponder();
  dismissActionSheet();
  if (contentTableView) {
    // The table is shared and may outlive this controller, so its pointers back to it are cleared
    // first.
    contentTableView->setDelegate(nullptr);
    contentTableView->setDataSource(nullptr);
  }
  if (imagePickerController_) imagePickerController_->setDelegate(nullptr);
  stopUploadTimer();
  hideWaiting();
  auto& center = platform::NotificationCenter::defaultCenter();
  // The observers capture this and must go before the object does. The two key members serve only
  // by their addresses, as the identity under which each group of observers is registered.
  center.removeObserver(&viewObserverKey_);
  center.removeObserver(&worksObserverKey_);
}

// ---------------------------------------------------------------------------------------------------------
// The owner and what is shown.

void PhotoAndWorksViewController::setOwner(const std::shared_ptr<UserInfo>& owner) {
  // The comparison is by object, not by uid: a new UserInfo object for the same user goes through
  // the whole load again. A null owner or one without a uid is stored, but the arrays and
  // observers stay as they are.
  const bool same = owner && owner == owner_;
  owner_ = owner;
  if (same || !owner || !owner->uid()) return;
  const uint32_t uid = *owner->uid();
  if (auto album = owner->album()) {
    photosArray_ = std::move(album);
  } else if (auto users = UserInfoModel::sharedObject()) {
    // The album is not known yet; onUserInfoChange takes it over when a user list with this uid
    // brings it.
    users->queryUserAlbum({uid});
  }
  const auto me = myUid();
  auto& center = platform::NotificationCenter::defaultCenter();
  auto* live = liveModel();
  if (me && *me == uid) {
    ownerString_ = kOwnPrefix;
    isMySelf_ = true;
    if (live) {
      // A broadcast that just stopped left a new work: the list is asked for again then.
      if (!(live->myLives() && live->myLivePageCtrl() && !live->isLiveBroadCast())) {
        live->requestMyLive();
        live->setIsLiveBroadCast(false);
      }
      worksRequestPageCtrl_ = live->myLivePageCtrl();
      worksArray_ = live->myLives();
    }
    // Both kinds of wall register under the same key, so the observer of the other kind is removed
    // by name. That leaves the handler that fits the current owner when the wall switches between
    // the own and another user.
    center.addObserver(&worksObserverKey_, kMyLiveRequestedNotification,
                       [this](const Notification& n) { onMyLiveRequested(n); });
    center.removeObserver(&worksObserverKey_, kLivesByUidRequestedNotification);
  } else {
    ownerString_ = kOtherPrefix;
    isMySelf_ = false;
    center.addObserver(&worksObserverKey_, kLivesByUidRequestedNotification,
                       [this](const Notification& n) { onLivesByUidRequested(n); });
    center.removeObserver(&worksObserverKey_, kMyLiveRequestedNotification);
    if (live) worksRequestPageCtrl_ = live->requestLivesByUid(static_cast<int>(uid));
  }
  updateData();
}

void PhotoAndWorksViewController::updateData() {
  // setOwner can run before the view is loaded. The arrays are filled by then, and viewDidLoad
  // calls this method again to show them.
  if (!contentTableView) return;
  // The own wall is never replaced by the prompt, even when empty, because its table holds the
  // button for adding the first photo.
  const bool nothing = !isMySelf_ && photoCount() == 0 && !hasWorks();
  contentTableView->setHidden(nothing);
  if (promptLabel) promptLabel->setHidden(!nothing);
  if (!nothing) contentTableView->reloadData();
}

// Compares the uids anew at the time an answer arrives, whereas isMySelf_ keeps the outcome from
// the last setOwner. It is false when either uid is unknown.
bool PhotoAndWorksViewController::ownWallAnswer() const {
  const auto me = myUid();
  return owner_ && owner_->uid() && me && *owner_->uid() == *me;
}

bool PhotoAndWorksViewController::isWaiting() const { return waitingView_ && waitingView_->isShown(); }

// ---------------------------------------------------------------------------------------------------------
// Lifecycle.

void PhotoAndWorksViewController::observeViewNotifications() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(&viewObserverKey_, kUserInfoChangeNotification,
                     [this](const Notification& n) { onUserInfoChange(n); });
  center.addObserver(&viewObserverKey_, kMyAlbumUploadResultNotification,
                     [this](const Notification& n) { onAlbumUploadResult(n); });
  center.addObserver(&viewObserverKey_, kMyAlbumRemovedNotification,
                     [this](const Notification& n) { onAlbumRemoved(n); });
  center.addObserver(&viewObserverKey_, kDeleteLiveRecordNotification,
                     [this](const Notification& n) { onDeleteLiveRecord(n); });
}

void PhotoAndWorksViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("photowall_and_works"));
  view()->setBackgroundColor(
      platform::Color::withPatternImage(platform::imageNamed("common_background.png")));
  if (contentTableView) {
    contentTableView->setBackgroundColor(platform::Color::clear());
    contentTableView->setDataSource(this);
    contentTableView->setDelegate(this);
  }
  // Registered before the refresh, and dropped again in viewDidUnload, so these four observers
  // live as long as the loaded view.
  observeViewNotifications();
  updateData();
}

void PhotoAndWorksViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  if (auto* responder = firstResponderView(view().get())) responder->resignFirstResponder();
  dismissActionSheet();
}

void PhotoAndWorksViewController::viewDidUnload() {
  releaseOutlets();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.removeObserver(&viewObserverKey_);
  center.removeObserver(&worksObserverKey_);
}

void PhotoAndWorksViewController::releaseOutlets() {
  if (contentTableView) {
    // Cleared before the reference is dropped, since another holder could keep the table alive and
    // still call this controller.
    contentTableView->setDelegate(nullptr);
    contentTableView->setDataSource(nullptr);
  }
  contentTableView.reset();
  photoSectionHeader.reset();
  worksSectionHeader.reset();
  photoTitleLabel.reset();
  worksTitleLabel.reset();
  otherNoPhotosCell.reset();
  otherNoWorksCell.reset();
  myWorksEmptyCell.reset();
  promptLabel.reset();
}

void PhotoAndWorksViewController::dismissActionSheet() {
  if (!currentActionSheet_) return;
  // The member is emptied before the sheet is dismissed, so anything that runs during the
  // dismissal already finds no current sheet. Without its delegate the sheet cannot report the
  // dismissal as a choice to clickedButtonAtIndex.
  auto sheet = std::move(currentActionSheet_);
  sheet->setDelegate(nullptr);
  sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}

// ---------------------------------------------------------------------------------------------------------
// Table.

int PhotoAndWorksViewController::numberOfSectionsInTableView(platform::TableView&) { return 2; }

// Both counts include the title in row 0, and an empty section still gets a second row for its
// placeholder or, on the own wall, the add button. With 4 photos the own wall has 3 rows: title,
// four photos, and a row with just the add button. With 3 photos it has 2.
int PhotoAndWorksViewController::numberOfRowsInSection(platform::TableView&, int section) {
  if (section == kPhotoSection) {
    const int count = static_cast<int>(photoCount());
    // The own wall's last row always keeps a slot for the add item.
    if (isMySelf_) return count / 4 + 2;
    // Rounds up to whole rows of four: 4 photos give 2 rows with the title, and 5 give 3.
    return count == 0 ? 2 : (count - 1) / 4 + 2;
  }
  // One row for each work plus the title, or the title and a placeholder when there are none.
  if (section == kWorksSection) return hasWorks() ? static_cast<int>(worksArray_->size()) + 1 : 2;
  return 0;
}

std::shared_ptr<platform::TableViewCell> PhotoAndWorksViewController::cellForRowAtIndexPath(
    platform::TableView& table, const IndexPath& path) {
  std::shared_ptr<platform::TableViewCell> cell;
  if (path.section == kPhotoSection) {
    const int count = static_cast<int>(photoCount());
    if (path.row == 0) {
      if (photoTitleLabel) photoTitleLabel->setText(ownerString_ + "照片(" + std::to_string(count) + ")");
      cell = photoSectionHeader;
    } else if (!isMySelf_ && count == 0) {
      // Only another user's empty album gets the placeholder; the own one falls through to a photo
      // row without ids, which carries the add button.
      cell = otherNoPhotosCell;
    } else {
      auto row = std::dynamic_pointer_cast<FourPhotosRowCell>(
          table.dequeueReusableCellWithIdentifier(FourPhotosRowCell::kIdentifier));
      if (!row) row = FourPhotosRowCell::loadFromNib();
      if (row) {
        // The album from its last entry backwards, four to a row.
        std::vector<int64_t> ids;
        // With 6 photos, row 1 takes indexes 5, 4, 3 and 2, and row 2 takes 1 and 0. With 4 photos
        // on the own wall, row 2 starts at -1, so the loop adds nothing and the row is free for
        // the add button.
        for (int i = count - 1 - 4 * (path.row - 1); i >= 0 && ids.size() < 4; --i)
          ids.push_back((*photosArray_)[static_cast<size_t>(i)]);
        row->setPhotoIDs(ids, owner_);
        row->setDelegate(this);
        // Only a row with a free slot can hold the button. On the own wall that is just the last
        // photo row, given the row count above; on another user's wall the button is switched off.
        if (ids.size() <= 3) row->setShowsAddPhotoButton(isMySelf_);
        cell = row;
      }
    }
  } else if (path.section == kWorksSection) {
    if (path.row == 0) {
      const size_t count = hasWorks() ? worksArray_->size() : 0;
      if (worksTitleLabel) worksTitleLabel->setText(ownerString_ + "作品(" + std::to_string(count) + ")");
      cell = worksSectionHeader;
    } else if (hasWorks()) {
      auto row = std::dynamic_pointer_cast<WorksRowCell>(
          table.dequeueReusableCellWithIdentifier(WorksRowCell::kIdentifier));
      if (!row) row = WorksRowCell::loadFromNib();
      // Row 0 is the title, so row 1 shows the first work.
      const size_t index = static_cast<size_t>(path.row - 1);
      if (row && index < worksArray_->size()) row->setLiveInfo((*worksArray_)[index]);
      cell = row;
    } else {
      cell = isMySelf_ ? myWorksEmptyCell : otherNoWorksCell;
    }
  }
  // An outlet that is not connected or a row that fails to load ends up here, so the table still
  // gets a cell.
  if (!cell) cell = std::make_shared<platform::TableViewCell>();
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  cell->accessoryType = platform::TableViewCellAccessoryType::None;
  return cell;
}

float PhotoAndWorksViewController::heightForRowAtIndexPath(platform::TableView&, const IndexPath& path) {
  return path.row == 0 ? kHeaderRowHeight : kRowHeight;
}

float PhotoAndWorksViewController::heightForHeaderInSection(platform::TableView&, int) { return 0; }

bool PhotoAndWorksViewController::canEditRowAtIndexPath(platform::TableView&, const IndexPath& path) {
  // Only the own wall hears how a deletion went, so only it offers one.
  return isMySelf_ && path.section == kWorksSection && path.row != 0 && hasWorks();
}

platform::TableViewCellEditingStyle PhotoAndWorksViewController::editingStyleForRowAtIndexPath(
    platform::TableView& table, const IndexPath& path) {
  // Derived from canEditRowAtIndexPath so that the two answers cannot disagree about which rows
  // offer deletion.
  return canEditRowAtIndexPath(table, path) ? platform::TableViewCellEditingStyle::Delete
                                            : platform::TableViewCellEditingStyle::None;
}

std::string PhotoAndWorksViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(
    platform::TableView& table, const IndexPath& path) {
  if (hasWorks()) return kDeleteWorkTitle;
  return TableViewDelegate::titleForDeleteConfirmationButtonForRowAtIndexPath(table, path);
}

void PhotoAndWorksViewController::commitEditingStyle(platform::TableView&,
                                                     platform::TableViewCellEditingStyle,
                                                     const IndexPath& path) {
  // The row is checked before the cast below, because row 0 would turn -1 into a huge unsigned
  // index. The style is not looked at: each commit on a work row is taken as a deletion.
  if (path.section != kWorksSection || !worksArray_ || path.row < 1) return;
  const size_t index = static_cast<size_t>(path.row - 1);
  if (index >= worksArray_->size()) return;
  // The list changes when the live model answers.
  if (auto* live = liveModel()) live->requestDeleteLiveRecord((*worksArray_)[index]);
}

void PhotoAndWorksViewController::didSelectRowAtIndexPath(platform::TableView& table, const IndexPath& path) {
  // The cast doubles as the row filter: titles, placeholders, photo rows and a missing cell all
  // give null and are ignored.
  auto* row = dynamic_cast<WorksRowCell*>(table.cellForRowAtIndexPath(path));
  if (!row || !row->canPlay() || !row->liveInfo()) return;
  const auto url = row->liveInfo()->recordUrl();
  auto player = std::make_shared<WorkPlayViewController>();
  player->urlToPlay = url;
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(player, true);
  if (auto* stats = AppModel::sharedObject().statisticModel()) stats->playLiveShow(url.value_or(""));
}

// ---------------------------------------------------------------------------------------------------------
// Photos: opening one, adding one.

void PhotoAndWorksViewController::fourPhotosRowCellDidPressedPhotoItem(
    FourPhotosRowCell&, int64_t pictureId, const std::shared_ptr<UserInfo>& owner) {
  logInfo(kWho, "Photo: %lld, %s", static_cast<long long>(pictureId),
          owner && owner->uid() ? std::to_string(*owner->uid()).c_str() : "(none)");
  auto viewer = std::make_shared<PhotoViewerController>();
  viewer->setDisplayPhoto(pictureId, owner);
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(viewer, true);
}

void PhotoAndWorksViewController::fourPhotosRowCellDidPressedAddPhotoButton(FourPhotosRowCell&) {
  std::vector<std::string> buttons{L("select_from_local_gallery")};
  // Button 0 is the library. The camera, when offered, is button 1; -1 means that no camera button
  // exists, so clickedButtonAtIndex must compare with this member and not with a fixed 1.
  cameraButtonIndex_ = -1;
  // The camera is offered only on a phone that has one.
  if (platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera)) {
    buttons.push_back(L("select_from_camera"));
    cameraButtonIndex_ = 1;
  }
  // A sheet still open is taken down first, since the member below tracks just one.
  dismissActionSheet();
  currentActionSheet_ =
      std::make_shared<platform::ActionSheet>(L("select_photo_source"), this, L("cancel"), "", buttons);
  currentActionSheet_->showInView(view().get());
}

void PhotoAndWorksViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  if (currentActionSheet_.get() == &sheet) currentActionSheet_.reset();
  if (index == sheet.cancelButtonIndex()) return;
  if (index == 0)
    presentPicker(platform::ImagePickerSourceType::PhotoLibrary);
  else if (index == cameraButtonIndex_)
    presentPicker(platform::ImagePickerSourceType::Camera);
}

void PhotoAndWorksViewController::presentPicker(platform::ImagePickerSourceType source) {
  auto* window = platform::Window::keyWindow();
  auto* root = window ? window->rootViewController().get() : nullptr;
  // The picker is presented by the key window's root controller, not by this one; without a root
  // nothing happens and no picker is stored.
  if (!root) return;
  imagePickerController_ = std::make_shared<platform::ImagePickerController>();
  imagePickerController_->setDelegate(this);
  imagePickerController_->setSourceType(source);
  root->presentViewController(imagePickerController_, true);
}

void PhotoAndWorksViewController::imagePickerControllerDidCancel(platform::ImagePickerController& picker) {
  if (&picker != imagePickerController_.get()) return;
  // The local reference keeps the picker alive through the dismissal, while the member is already
  // empty for the next one.
  auto done = std::move(imagePickerController_);
  if (auto* presenter = done->presentingViewController()) presenter->dismissViewControllerAnimated(true);
}

void PhotoAndWorksViewController::didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                                const Value& info) {
  // Resetting the member may drop the last other reference, and the picker is still used below, so
  // this one holds it until the method ends.
  auto keep = picker.sharedController();
  if (&picker == imagePickerController_.get()) imagePickerController_.reset();
  auto image =
      std::dynamic_pointer_cast<platform::Image>(info[platform::kImagePickerOriginalImage].asObject());
  // Only a fresh camera shot is saved to the album; a picture picked from the library came from
  // there. The outcome of saving is ignored.
  if (image && picker.sourceType() == platform::ImagePickerSourceType::Camera)
    platform::saveImageToSavedPhotosAlbum(image, [](const std::string&) {});
  // The upload may run after the dismissal, when this controller could be gone. The weak pointer
  // expires together with alive_, so the closure checks it before it touches this.
  std::weak_ptr<bool> alive = alive_;
  auto upload = [this, alive, image] {
    if (!alive.expired() && image) uploadPhoto(image);
  };
  // The upload waits until the picker is off the screen; with no presenter there is nothing to
  // wait for, and it starts at once.
  if (auto* presenter = picker.presentingViewController())
    presenter->dismissViewControllerAnimated(false, upload);
  else
    upload();
}

void PhotoAndWorksViewController::uploadPhoto(const std::shared_ptr<platform::Image>& image) {
  auto im = ImModel::sharedObject();
  // The id is kept so that onAlbumUploadResult can tell the answer to this upload from the answer
  // to another one.
  uploadingPhotoId_ = im ? im->uploadAlbumReturningPictureId(image) : std::nullopt;
  // An earlier waiting view and, below, an earlier timer are ended before new ones replace them,
  // so an old timeout cannot cut the new upload short.
  hideWaiting();
  waitingView_ = std::make_unique<SplashView2>(L("uploading_album"));
  waitingView_->show();
  stopUploadTimer();
  std::weak_ptr<bool> alive = alive_;
  uploadPhotoTimer_ = platform::Timer::scheduled(kUploadTimeout, false, [this, alive] {
    if (!alive.expired()) onUploadTimeout();
  });
}

void PhotoAndWorksViewController::hideWaiting() {
  if (waitingView_) waitingView_->hide();
  waitingView_.reset();
}

void PhotoAndWorksViewController::stopUploadTimer() {
  if (uploadPhotoTimer_) uploadPhotoTimer_->invalidate();
  uploadPhotoTimer_.reset();
}

void PhotoAndWorksViewController::onUploadTimeout() {
  uploadPhotoTimer_.reset();
  // Forgetting the id makes a late answer count as not pending: a late success still refreshes the
  // photos but shows no message, and a late failure passes silently.
  uploadingPhotoId_.reset();
  MessageBox::error(kUploadTimeoutText);
  hideWaiting();
}

// ---------------------------------------------------------------------------------------------------------
// Notifications.

void PhotoAndWorksViewController::onUserInfoChange(const Notification& n) {
  if (!owner_ || !owner_->uid()) return;
  const Value& list = n.userInfo[kUserInfoKeyUserList];
  if (!list.isArray()) return;
  for (const auto& v : list.asArray()) {
    auto user = std::dynamic_pointer_cast<UserInfo>(v.asObject());
    // Only the entry for the current owner matters; a list without it changes nothing.
    if (!user || !user->uid() || *user->uid() != *owner_->uid()) continue;
    setOwner(user);
    // setOwner returns early when the object is the one already stored, although its album may
    // have changed, so the album is copied here in any case.
    if (auto album = owner_->album()) {
      photosArray_ = std::move(album);
      updateData();
    }
    return;
  }
}

void PhotoAndWorksViewController::onAlbumUploadResult(const Notification& n) {
  if (!ownWallAnswer()) return;
  hideWaiting();
  stopUploadTimer();
  const Value& id = n.userInfo[kMyAlbumUploadPictureIdKey];
  // Pending needs both a stored id and a numeric id in the answer. Messages depend on it, while
  // the photos are refreshed after every successful upload to the own album.
  const bool pending =
      uploadingPhotoId_ && id.isNumber() && id.asInt() == static_cast<int64_t>(*uploadingPhotoId_);
  if (n.userInfo[kMyAlbumUploadResultKey].asBool()) {
    if (pending) {
      MessageBox::show(L("upload_succeeded"));
      uploadingPhotoId_.reset();
    }
    auto im = ImModel::sharedObject();
    // Read from the IM model's own user info, which can be a different object from owner_.
    if (auto me = im ? im->myInfo() : nullptr) photosArray_ = me->album();
    updateData();
  } else if (pending) {
    MessageBox::error(L("upload_failed"));
    uploadingPhotoId_.reset();
  }
}

void PhotoAndWorksViewController::onAlbumRemoved(const Notification&) {
  if (!isMySelf_) return;
  // The removed picture has already left the own album.
  auto im = ImModel::sharedObject();
  if (auto me = im ? im->myInfo() : nullptr) photosArray_ = me->album();
  updateData();
}

void PhotoAndWorksViewController::onDeleteLiveRecord(const Notification& n) {
  if (!ownWallAnswer()) return;
  logInfo(kWho, "Delete My Live Result:%s", n.userInfo.debugDescription().c_str());
  // The mere presence of the error key means failure, and the works then stay as they were.
  if (n.userInfo.has(kLiveRequestError)) {
    MessageBox::error(kDeleteFailedText);
    return;
  }
  // The list is copied again from the live model instead of removing a row here, so the rows
  // follow what the model holds.
  if (auto* live = liveModel()) worksArray_ = live->myLives();
  updateData();
}

void PhotoAndWorksViewController::onMyLiveRequested(const Notification& n) {
  auto* live = liveModel();
  // The page control is refreshed even if the uid check below fails; the works are replaced only
  // when it passes. An answer without a list is logged and leaves the previous works on show.
  if (live) worksRequestPageCtrl_ = live->myLivePageCtrl();
  if (ownWallAnswer()) {
    if (auto lives = livesOf(n.userInfo))
      worksArray_ = std::move(lives);
    else
      logError(kWho, "my Live Array is nil!!!!");
  }
  updateData();
}

void PhotoAndWorksViewController::onLivesByUidRequested(const Notification& n) {
  const Value& id = n.userInfo[kLiveContextLiveID];
  // The answer must name the current owner. If the wall moved from uid 5 to uid 7 while a request
  // was running, the late answer for 5 does not replace the works of 7.
  if (owner_ && owner_->uid() && id.isNumber() && id.asInt() == static_cast<int64_t>(*owner_->uid())) {
    if (auto lives = livesOf(n.userInfo))
      worksArray_ = std::move(lives);
    else
      logError(kWho, "my Live Array is nil!!!!");
  }
  updateData();
}
