/*
 * Runs the personal centre, either for the signed-in user or for another user chosen by uid. A
 * login panel and a detail panel take turns in the view; attaching the detail panel reads local
 * channels and asks the server for lists and counts. The header fills from a user record, with
 * absent fields queried and later answers arriving as notifications. The first album photo is
 * loaded or downloaded, redrawn on a worker, faded in on the main queue and then moved by
 * back-to-back slides. The table below has three sections: followees, favourites and channels.
 */
#include "ui/profile/PersonalCenterViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainReleased.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/CairoGraphicsContext.h"
#include "platform/ui/TextMetrics.h"
#include "service/types/account/UserInfo.h"
#include "service/im/core/FileUtilsForIM.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/live/LiveRecords.h"
#include "service/storage/channel/MyChannelInfo.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/profile/FolloweesAndFansViewController.h"
#include "ui/profile/KivoRankUtil.h"
#include "ui/profile/LoginViewController.h"
#include "ui/profile/PersonalCenterChannelCell.h"
#include "ui/profile/PersonalInformationViewController.h"
#include "ui/profile/PhotoAndWorksThumbView.h"
#include "ui/profile/PhotoAndWorksViewController.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/shop/VIPWebViewControllers.h"
#include "utils/files/FileUtils.h"

namespace {

constexpr float kFolloweesRowHeight = 56;
constexpr float kChannelRowHeight = 61;
constexpr float kListHeaderHeight = 36;
constexpr float kFavoriteFooterHeight = 7;
constexpr float kChannelFooterHeight = 1;
constexpr float kNicknameMaxWidth = 200;

// Without a current navigator the push is skipped, and the screen passed in lives on only if the
// caller keeps it.
void push(const std::shared_ptr<platform::ViewController>& screen) {
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(screen, true);
}

std::string sizeText(const platform::Size& size) {
  char text[64];
  std::snprintf(text, sizeof text, "{%g, %g}", size.width, size.height);
  return text;
}

}  // namespace

// The position in this array is the VIP grade, so the order matters: grade 3 picks
// icon_vip_rank_3, and index 0 holds the icon without a rank number, which is also the fallback
// for grades of 8 and up.
const std::array<const char*, 8>& PersonalCenterViewController::vipImageArray() {
  static const std::array<const char*, 8> names = {"icon_vip",        "icon_vip_rank_1", "icon_vip_rank_2",
                                                   "icon_vip_rank_3", "icon_vip_rank_4", "icon_vip_rank_5",
                                                   "icon_vip_rank_6", "icon_vip_rank_7"};
  return names;
}

PersonalCenterViewController::PersonalCenterViewController(PersonalCenterOwnerType ownerType)
    : ViewController("PersonalCenterViewController"), ownerType_(ownerType) {
  registerPersonalCentreLayouts();
  isAnimating_ = false;
}

PersonalCenterViewController::~PersonalCenterViewController() {
  *alive_ = false;
  // The table was given this screen as a bare pointer, and the view tree may share ownership of
  // the table, so both links are cut before the screen's memory goes.
  if (contentTableView) {
    contentTableView->setDelegate(nullptr);
    contentTableView->setDataSource(nullptr);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

DetailCenterInfo PersonalCenterViewController::detailCenterInfo() {
  DetailCenterInfo info;
  // shared_from_this needs a shared_ptr that already owns the screen, so this can't be called from
  // the constructor.
  info.centerViewController = std::static_pointer_cast<platform::ViewController>(shared_from_this());
  return info;
}

void PersonalCenterViewController::viewDidLoad() {
  if (userPortraitImageView) {
    // A radius of half the width turns a square portrait into a circle. The mask set next is what
    // clips the picture itself to that outline.
    userPortraitImageView->layer().cornerRadius = userPortraitImageView->frame().width() / 2;
    userPortraitImageView->layer().setMasksToBounds(true);
  }
  if (userNicknameLabel) {
    userNicknameLabel->layer().shadowOffset = platform::Size{0, 2};
    userNicknameLabel->layer().shadowColor = platform::Color::black();
    userNicknameLabel->layer().shadowOpacity = 0.75f;
    userNicknameLabel->layer().shadowRadius = 5;
  }
  observeUserInformation();
  if (personalCenterDetailView)
    personalCenterDetailView->setBackgroundColor(
        platform::Color::withPatternImage(platform::imageNamed("common_background.png")));
  if (contentTableView) {
    contentTableView->setDataSource(this);
    contentTableView->setDelegate(this);
    contentTableView->setBackgroundColor(platform::Color::clear());
  }
}

void PersonalCenterViewController::observeUserInformation() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // Removing first keeps a repeated call, such as a view loaded again after viewDidUnload, from
  // registering the handlers twice and handling one notification two times.
  center.removeObserver(this);
  center.addObserver(this, kUserPortraitDownloadedNotification,
                     [this](const platform::Notification& n) { onUserPortraitDownloaded(n); });
  center.addObserver(this, kUserPortraitQueriedNotification,
                     [this](const platform::Notification& n) { onUserPortraitQuried(n); });
  center.addObserver(this, kUserAlbumDownloadedNotification,
                     [this](const platform::Notification& n) { onUserAlbumDownloaded(n); });
}

void PersonalCenterViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  if (defaultBackground) defaultBackground->setHidden(false);
  // No longer the animation delegate: the end of a running fade or slide is not heard, until the next
  // animation this screen begins.
  listensToAnimations_ = false;
}

// Lets go of the outlets but keeps the data, such as the photo and works counts and the channel
// lists. Code that can run after this, including blocks still queued, has to test an outlet before
// using it.
void PersonalCenterViewController::viewDidUnload() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (contentTableView) {
    contentTableView->setDelegate(nullptr);
    contentTableView->setDataSource(nullptr);
  }
  contentTableView.reset();
  loginRegisterView.reset();
  loginMeImageView.reset();
  loginButton.reset();
  oneKeyRegisterButton.reset();
  personalCenterDetailView.reset();
  albumContainer.reset();
  slidingScrollView.reset();
  photoImageView.reset();
  blackMaskView.reset();
  defaultBackground.reset();
  userPortraitView.reset();
  userPortraitImageView.reset();
  userGenderImageView.reset();
  userNicknameLabel.reset();
  userRankLabel.reset();
  flowerCountLabel.reset();
  vipRankImageView.reset();
  miniRankView.reset();
  photoAndWorksThumbView.reset();
  followeesAndFansCell.reset();
  favoriteHeaderView.reset();
  favoriteFooterView.reset();
  channelHeaderView.reset();
  channelFooterView.reset();
  channelHeaderTitleLabel.reset();
  setPasswordTipView.reset();
  onLivingLabel.reset();
  followButton.reset();
  cancelFollowButton.reset();
  detailInformationResponseButton.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Panels.

void PersonalCenterViewController::loadLoginRegisterView() {
  // The block may run after the screen is gone. Capturing a weak flag neither prolongs the
  // screen's life nor lets the block touch it afterwards, since the flag expires along with its
  // owner.
  std::weak_ptr<bool> alive = alive_;
  platform::dispatchAsyncMain([this, alive] {
    if (alive.expired() || !isViewLoaded()) return;
    if (personalCenterDetailView) personalCenterDetailView->removeFromSuperview();
    // When the panel is already in the view there is nothing to do, and leaving here also keeps
    // the button images from being stretched a second time.
    if (!loginRegisterView || loginRegisterView->superview() == view().get()) return;
    for (auto* button : {loginButton.get(), oneKeyRegisterButton.get()}) {
      if (!button) continue;
      auto image = button->backgroundImageForState(platform::ControlStateNormal);
      // A left cap of 12 points keeps the button's rounded ends in shape while the middle
      // stretches to the button's width.
      if (image) button->setBackgroundImage(image->stretchableImage(12, 0), platform::ControlStateNormal);
    }
    loginRegisterView->setFrame(view()->bounds());
    view()->addSubview(loginRegisterView);
  });
}

// Swaps in the detail panel on the main queue and starts its data loads. The loads are tied to the
// attachment: calling this again while the panel is in place returns early and sends no further
// requests.
void PersonalCenterViewController::loadPersonalCenterDetail() {
  std::weak_ptr<bool> alive = alive_;
  platform::dispatchAsyncMain([this, alive] {
    if (alive.expired() || !isViewLoaded()) return;
    if (loginRegisterView) loginRegisterView->removeFromSuperview();
    if (!personalCenterDetailView || personalCenterDetailView->superview() == view().get()) return;
    personalCenterDetailView->setFrame(view()->bounds());
    personalCenterDetailView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    view()->addSubview(personalCenterDetailView);
    // Local channels are read before the server is asked, so the list does not have to wait for a
    // reply.
    readChannelsFromLocalData();
    requestFolloweesFromServer();
    requestChannelsFromServer();
    requestWorksFromServer();
    setPhotoAndWorksCount(photoCount + worksCount);
  });
}

// ---------------------------------------------------------------------------------------------------------
// Header.

std::shared_ptr<UserInfo> PersonalCenterViewController::relatedUserInfo() const {
  if (ownerType_ == kPersonalCenterOwnerMine) {
    auto im = ImModel::sharedObject();
    return im ? im->myInfo() : nullptr;
  }
  if (!uidInternal_) return nullptr;
  if (auto model = UserInfoModel::sharedObject())
    if (auto user = model->retrieveUserInfo(uidInternal_)) return user;
  auto bare = std::make_shared<UserInfo>();
  bare->setUid(uidInternal_);
  return bare;
}

void PersonalCenterViewController::refreshBasicInformationQueryAbsentInfo(bool query) {
  refreshBasicInformationWithUserInfo(relatedUserInfo(), query);
}

// Shows the fields the record has and, when query is set, asks for the missing ones. A field that
// is absent leaves its old text in place, which is why resetUI exists for a change of user. The
// replies come later and are not awaited here.
void PersonalCenterViewController::refreshBasicInformationWithUserInfo(const std::shared_ptr<UserInfo>& user,
                                                                       bool query) {
  if (!user) {
    // An empty string clears the name, whereas nullopt would leave the previous user's name
    // standing.
    setUserNickname(std::string());
    return;
  }
  auto model = UserInfoModel::sharedObject();
  const UserInfoModel::UidList uids = user->uid() ? UserInfoModel::UidList{*user->uid()} : UserInfoModel::UidList{};
  // A missing imid is asked for even when query is false, unlike the fields below.
  if (!user->imid() && model) model->queryUserImid(uids);
  setUserNickname(user->nickName());
  if (user->gender() && userGenderImageView)
    userGenderImageView->setImage(platform::imageNamed(*user->gender() == 1 ? kMaleMark : kFemaleMark));
  if (user->experience()) {
    // The rank is derived from experience on the client. The label and the small rank badge share
    // the one value, so they can't disagree.
    const uint32_t rank = KivoRankUtil::rankFromExperience(*user->experience());
    if (userRankLabel) userRankLabel->setText(std::to_string(rank) + "级");
    if (miniRankView) miniRankView->setRank(rank);
  } else if (query && model) {
    model->queryUserDetail(user->uid());
  }
  if (auto album = user->album()) {
    // An album that is present but empty counts as known: it sets photoCount to 0 and sends no
    // query. The total always adds the current worksCount, because photos and works arrive
    // separately.
    photoCount = static_cast<int32_t>(album->size());
    setPhotoAndWorksCount(photoCount + worksCount);
  } else if (query && model) {
    model->queryUserAlbum(uids);
  }
  if (auto flowers = user->flowerCount()) {
    if (flowerCountLabel) flowerCountLabel->setText(std::to_string(*flowers));
  } else if (query && model) {
    model->queryUserFlowers(uids);
  }
  if (vipRankImageView) {
    if (user->isVip()) {
      const int32_t grade = user->vipGrade().value_or(0);
      auto image = platform::imageNamed(vipImageArray()[grade < 8 ? grade : 0]);
      vipRankImageView->setImage(image, platform::ControlStateNormal);
      vipRankImageView->setImage(image, platform::ControlStateHighlighted);
      vipRankImageView->setHidden(false);
    } else {
      vipRankImageView->setHidden(true);
    }
  }
}

// Sets the name, fits the label to it and moves the VIP icon along behind it. For a label at x =
// 100 and text 58 points wide, the label becomes 60 wide and the icon's visible edge lands at 100
// + 60 + 3 = 163. A text of 250 points is held to 200, which keeps the icon from being pushed
// further right.
void PersonalCenterViewController::setUserNickname(const std::optional<std::string>& nickname) {
  if (!nickname) return;
  userNickname_ = *nickname;
  if (!userNicknameLabel) return;
  auto& label = *userNicknameLabel;
  label.setText(*nickname);
  const float textWidth = platform::TextMetrics::current().sizeOfText(*nickname, label.font()).width;
  const float width = std::min(textWidth + 2, kNicknameMaxWidth);
  const platform::Rect f = label.frame();
  label.setFrame(platform::Rect(f.x(), f.y(), width, f.height()));
  if (vipRankImageView) {
    const platform::Rect v = vipRankImageView->frame();
    // The button's left inset is subtracted so that the gap of 3 points is measured to the
    // picture, not to the edge of the larger touch area.
    vipRankImageView->setFrame(platform::Rect(f.x() + width + 3 - vipRankImageView->contentEdgeInsets.left, v.y(),
                                              v.width(), v.height()));
  }
}

void PersonalCenterViewController::setPhotoAndWorksCount(int32_t count) {
  if (count < 0) {
    logError("PersonalCenterViewController", "PhotoAndWorksCount Error (%d = %d + %d.)", count,
                       photoCount, worksCount);
    // The count is cast to unsigned below, where -1 would turn into more than four billion
    // thumbnails.
    count = 0;
  }
  if (!photoAndWorksThumbView || !isViewLoaded()) return;
  // The strip is as wide as its count requires and stays anchored to the right with a 10-point
  // margin: in a view 320 wide, a strip of 120 starts at x = 190. A change of count therefore
  // moves its left edge.
  const float width = PhotoAndWorksThumbView::safeWithForTotalCount(static_cast<uint32_t>(count));
  const platform::Rect f = photoAndWorksThumbView->frame();
  photoAndWorksThumbView->setFrame(
      platform::Rect(view()->frame().width() - 10 - width, f.y(), width, f.height()));
  photoAndWorksThumbView->setPhotoAndWorksTotalCount(static_cast<uint32_t>(count));
}

void PersonalCenterViewController::refreshUserPortraitQueryAbsentInfo(bool query) {
  refreshUserPortrait(relatedUserInfo(), query);
}

// Tries the local file first. A file that can't be read as an image gives the default icon and,
// with query set, a fresh download; a record without a local file gives a portrait query instead.
// In that second case the picture on screen is left alone.
void PersonalCenterViewController::refreshUserPortrait(const std::shared_ptr<UserInfo>& user, bool query) {
  if (!user || !user->uid()) return;
  auto model = UserInfoModel::sharedObject();
  auto portrait = user->portrait();
  if (portrait && portrait->localFile()) {
    auto image = platform::Image::imageWithContentsOfFile(*portrait->localFile());
    if (image) {
      if (userPortraitImageView) userPortraitImageView->setImage(image);
    } else {
      setDefaultUserIcon(user);
      if (query && model) model->downloadUserPortrait(user);
    }
  } else if (query && model) {
    model->queryUserPortrait(UserInfoModel::UidList{*user->uid()});
  }
}

void PersonalCenterViewController::setDefaultUserIcon(const std::shared_ptr<UserInfo>& user) {
  if (userPortraitImageView) userPortraitImageView->setImage(platform::imageNamed(kDefaultPortrait));
  // A missing record or gender falls to the same branch as any value other than 1.
  const bool male = user && user->gender().value_or(0) == 1;
  if (userGenderImageView) userGenderImageView->setImage(platform::imageNamed(male ? kMaleMark : kFemaleMark));
}

void PersonalCenterViewController::onUserPortraitQuried(const platform::Notification& notification) {
  auto shown = relatedUserInfo();
  if (!shown || !shown->uid()) return;
  for (const auto& entry : notification.userInfo[kUserInfoKeyUserList].asArray()) {
    auto user = std::dynamic_pointer_cast<UserInfo>(entry.asObject());
    if (user && user->uid() == shown->uid()) {
      // Query is on here because a reply about the portrait may name a file that is not on disk
      // yet, and the refresh then goes on to download it.
      refreshUserPortrait(user, true);
      return;
    }
  }
}

void PersonalCenterViewController::onUserPortraitDownloaded(const platform::Notification& notification) {
  auto user = std::dynamic_pointer_cast<UserInfo>(notification.userInfo[kUserInfoKeyUser].asObject());
  // Query is off here: if the file just downloaded can't be decoded, asking again would start an
  // endless round of download and notification.
  if (user && user->uid() && uidInternal_ && *user->uid() == *uidInternal_) refreshUserPortrait(user, false);
}

void PersonalCenterViewController::updateLivingCountByFolloweeArray(
    const std::vector<std::shared_ptr<MyFolloweeInfo>>& followees) {
  // A followee counts as live when its sidSsid is present, and null entries are skipped. With none
  // live the label is emptied instead of showing a zero.
  const auto live = std::count_if(followees.begin(), followees.end(),
                                  [](const auto& f) { return f && f->sidSsid().has_value(); });
  if (!onLivingLabel) return;
  onLivingLabel->setText(live > 0 ? localizedFormat("how_many_on_living", std::to_string(live)) : std::string());
}

void PersonalCenterViewController::contentTableViewReload() {
  if (contentTableView) contentTableView->reloadData();
}

// ---------------------------------------------------------------------------------------------------------
// Background photo.

std::optional<int64_t> PersonalCenterViewController::firstPhotoID() const {
  auto user = relatedUserInfo();
  auto album = user ? user->album() : std::nullopt;
  if (!album || album->empty()) return std::nullopt;
  return album->front();
}

// Picks the first album photo and either shows it from disk or starts its download. Without force
// it does nothing when that photo is already up; resetUI clears slidingPhoto_, so the same id
// loads again afterwards. onUserAlbumDownloaded calls back in here once the file has arrived.
void PersonalCenterViewController::loadFirstPhotoIfPossible(bool force) {
  auto user = relatedUserInfo();
  if (!user) return;
  auto album = user->album();
  if (!album || album->empty()) return;
  const std::optional<int64_t> photo = firstPhotoID();
  if (slidingPhoto_ && slidingPhotoId_ == photo && !force) return;
  const auto path = FileUtilsForIM::getAlbumLocalFile(photo, 0, user.get());
  if (!photo || !path) return;
  slidingPhotoId_ = photo;
  // A file that exists but can't be decoded falls through to the download below, just like a
  // missing one.
  if (FileUtils::isFileExists(*path)) {
    if (auto image = platform::Image::imageWithContentsOfFile(*path)) {
      std::weak_ptr<bool> alive = alive_;
      platform::dispatchAsyncMain([this, alive, image] {
        if (!alive.expired()) setPhotoImageForSliding(image);
      });
      return;
    }
  }
  // Refreshes can come several times while a download is running, and this keeps them from
  // requesting the same picture again.
  if (downloadingPhotoId_ == photo) return;
  if (auto model = UserInfoModel::sharedObject()) model->downloadUserAlbum(photo, 0, *path, user);
  downloadingPhotoId_ = photo;
}

void PersonalCenterViewController::onUserAlbumDownloaded(const platform::Notification& notification) {
  logInfo("PersonalCenterViewController", "[+] onUserAlbumDownloaded");
  const platform::Value& size = notification.userInfo[kUserInfoKeySize];
  const platform::Value& picture = notification.userInfo[kUserInfoKeyPictureId];
  // Only the size-0 picture is used for the background, the same size the loader requests. Other
  // sizes and other pictures announced by this notification are ignored.
  if (size.isNumber() && size.asInt() == 0 && downloadingPhotoId_ && picture.isNumber() &&
      picture.asInt() == *downloadingPhotoId_) {
    // Cleared before the reload, since the loader would otherwise still take the picture as
    // downloading and refuse to request it if the file turned out unreadable.
    downloadingPhotoId_.reset();
    loadFirstPhotoIfPossible(false);
  }
  logInfo("PersonalCenterViewController", "[-] onUserAlbumDownloaded");
}

uint32_t PersonalCenterViewController::nextRandom() {
  // A generator supplied through random_ takes precedence, which makes the start offsets and
  // slides repeatable.
  if (random_) return random_();
  static thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<uint32_t>(engine());
}

// Lays out the photo larger than its frame, picks a start offset, has the picture redrawn on a
// worker and then fades it in. Must run on the main queue, as it touches views. A null image just
// empties the photo view.
void PersonalCenterViewController::setPhotoImageForSliding(const std::shared_ptr<platform::Image>& image) {
  logInfo("PersonalCenterViewController",
                    "[PersonalCenterViewController] setPhotoImageForSliding:(UIImage %p), imageSize = %s.",
                    static_cast<const void*>(image.get()), image ? sizeText(image->size()).c_str() : "{0, 0}");
  if (!photoImageView || !slidingScrollView) return;
  if (!image) {
    photoImageView->setImage(nullptr);
    return;
  }
  float mask = 0;
  // The photo already on screen keeps its frame and offset, and its mask stays at 0, so showing it
  // again causes neither a jump nor a dark flash.
  if (!(image == slidingPhoto_ && photoImageView->image())) {
    const platform::Size frame = slidingScrollView->bounds().size;
    const platform::Size size = image->size();
    // The larger ratio wins, so the photo exceeds the frame by at least a tenth both ways and has
    // room to slide. For a 640 x 480 photo in a 320 x 480 frame the ratios are 0.55 and 1.1,
    // giving 704 x 528.
    const float scale = std::max(1.1f * frame.width / size.width, 1.1f * frame.height / size.height);
    const float pw = size.width * scale;
    const float ph = size.height * scale;
    photoImageView->setImage(nullptr);
    photoImageView->setFrame(platform::Rect(0, 0, pw, ph));
    // Whole points of sideways room, 704 - 320 = 384 in that example, so x falls in 0 to 383. A
    // very small frame can leave less than one point, and the test avoids a modulo by zero.
    const auto freeX = static_cast<uint32_t>(pw - frame.width);
    const float x = freeX > 0 ? static_cast<float>(nextRandom() % freeX) : 0;
    // Centres the frame on the height 38.2% down the photo, kept within its edges. A photo 704
    // high in a frame of 480 gives 268.9 - 240 = 28.9; one 528 high gives a negative value and
    // starts at 0.
    const float y = std::max(0.0f, std::min(0.382f * ph - 0.5f * frame.height, ph - frame.height));
    slidingScrollView->setContentOffset(platform::Point{x, y});
    mask = 0.3f;
  }
  std::weak_ptr<bool> alive = alive_;
  auto onCompressed = [this, alive, mask](std::shared_ptr<platform::Image> compressed) {
    logInfo("PersonalCenterViewController",
                      "[PersonalCenterViewController] CompressedImage:(UIImage %p), imageSize = %s.",
                      static_cast<const void*>(compressed.get()),
                      compressed ? sizeText(compressed->size()).c_str() : "{0, 0}");
    // The redraw finishes on a worker, while the views and slidingPhoto_ belong to the main queue.
    // Screen and outlet are tested again because either may have gone in the meantime.
    platform::dispatchAsyncMain([this, alive, mask, compressed] {
      if (alive.expired() || !photoImageView) return;
      slidingPhoto_ = compressed;
      if (defaultBackground) defaultBackground->setHidden(true);
      // The starting darkness is set before the animation block opens, so that it applies at once
      // and the block animates the way from 0.3 down to 0.
      if (blackMaskView) blackMaskView->setAlpha(mask);
      platform::Animations::beginAnimations(kFadeAnimation);
      platform::Animations::setAnimationDuration(kFadeSeconds);
      platform::Animations::setAnimationDelegate(this);
      listensToAnimations_ = true;
      photoImageView->setImage(compressed);
      if (blackMaskView) blackMaskView->setAlpha(0);
      platform::Animations::commitAnimations();
      // The slide starts along with the fade. When the fade ends, animationDidStop calls the same
      // method, which returns at once if a slide is still running.
      startPhotoSliding();
    });
  };
  // The redraw runs off the main queue at the photo view's size, so that a slide moves a display-sized image.
  compressTarget_ = photoImageView->bounds().size;
  std::weak_ptr<PersonalCenterViewController> weak =
      std::static_pointer_cast<PersonalCenterViewController>(shared_from_this());
  platform::DispatchQueue::global()->async([weak, image, onCompressed] {
    // The screen is let go on the main queue, never on this worker.
    platform::MainReleased self(weak.lock());
    if (!self) return;
    self->compressImageToFitPhotoSliding(image, onCompressed);
  });
}

// Redraws the image at the photo view's size in device pixels and hands it to completion on the
// calling thread. At a scale of 2, a target of 352.5 x 528 points becomes 705 x 1056 pixels. A
// null image or a target under one pixel hands over null, so the completion has to cope with that.
void PersonalCenterViewController::compressImageToFitPhotoSliding(
    const std::shared_ptr<platform::Image>& image,
    const std::function<void(std::shared_ptr<platform::Image>)>& completion) {
  if (!completion) return;
  // The photo view's size, taken on the main queue before the redraw was queued.
  const platform::Size size = compressTarget_;
  const float scale = platform::Screen::mainScreen().scale();
  const platform::Size pixels{std::floor(size.width * scale), std::floor(size.height * scale)};
  std::shared_ptr<platform::Image> out;
  if (image && pixels.width >= 1 && pixels.height >= 1) {
    // A context of its own, not the shared image-context stack, which belongs to the main thread.
    platform::CairoGraphicsContext context(pixels, 1, false);
    context.drawImage(image, platform::Rect(0, 0, pixels.width, pixels.height));
    out = context.image();
  }
  completion(out);
}

// Starts one slide, sideways or up and down, to a random offset. It does nothing without a picture
// or while another slide runs, so several callers can ask without slides overlapping.
void PersonalCenterViewController::startPhotoSliding() {
  if (!photoImageView || !slidingScrollView || !photoImageView->image() || isAnimating_) return;
  platform::Animations::beginAnimations(kSlideAnimation);
  const platform::Size photo = photoImageView->frame().size;
  const platform::Size frame = slidingScrollView->bounds().size;
  // The room in each direction, in hundredths of a point, weighs the choice of axis. A 704 x 528
  // photo in a 320 x 480 frame gives 38400 and 4800, so 8 slides in 9 go sideways. The factor
  // keeps fractions of a point from being lost in the cast.
  const auto tx = static_cast<int32_t>((photo.width - frame.width) * 100);
  const auto ty = static_cast<int32_t>((photo.height - frame.height) * 100);
  const auto total = static_cast<uint32_t>(tx + ty);
  const uint32_t r = total > 0 ? nextRandom() % total : 0;
  const platform::Point from = slidingScrollView->contentOffset();
  platform::Point to = from;
  float distance = 0;
  if (static_cast<int32_t>(r) < tx) {
    const auto free = static_cast<uint32_t>(photo.width - frame.width);
    to = platform::Point{free > 0 ? static_cast<float>(nextRandom() % free) : 0, from.y};
    distance = to.x - from.x;
  } else {
    const auto free = static_cast<uint32_t>(photo.height - frame.height);
    to = platform::Point{from.x, free > 0 ? static_cast<float>(nextRandom() % free) : 0};
    distance = to.y - from.y;
  }
  // Time follows distance, so long and short slides move at the same speed. The one-second floor
  // also covers a target equal or very near to the current offset, where the time would be close
  // to zero.
  platform::Animations::setAnimationDuration(std::max(1.0, std::fabs(distance) / kSlidePointsPerSecond));
  platform::Animations::setAnimationCurve(platform::AnimationCurve::Linear);
  platform::Animations::setAnimationDelegate(this);
  listensToAnimations_ = true;
  slidingScrollView->setContentOffset(to);
  isAnimating_ = true;
  platform::Animations::commitAnimations();
}

void PersonalCenterViewController::animationDidStop(const std::string& name, bool finished, void*) {
  if (!listensToAnimations_) return;
  if (name == kFadeAnimation) {
    if (finished) startPhotoSliding();
  } else if (name == kSlideAnimation) {
    // Must come before the next call, because startPhotoSliding returns early while the flag is
    // set. An interrupted slide clears the flag too, but does not start another.
    isAnimating_ = false;
    if (finished) startPhotoSliding();
  }
}

void PersonalCenterViewController::resetUI() {
  if (defaultBackground) defaultBackground->setHidden(false);
  // Without this, loadFirstPhotoIfPossible would see the same photo id as already shown and leave
  // the emptied background blank.
  slidingPhoto_.reset();
  if (photoImageView) photoImageView->setImage(nullptr);
  if (userNicknameLabel) userNicknameLabel->setText("");
  if (flowerCountLabel) flowerCountLabel->setText("0");
  if (userGenderImageView) userGenderImageView->setImage(nullptr);
  if (userRankLabel) userRankLabel->setText("");
  if (miniRankView) miniRankView->setRank(1);
  // Both counts go to zero as well as the strip, since later updates add the two together and
  // would bring back the previous user's share.
  worksCount = 0;
  photoCount = 0;
  setPhotoAndWorksCount(0);
  setDefaultUserIcon(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Taps.

void PersonalCenterViewController::onUserInformationTapped() {
  push(std::make_shared<PersonalInformationViewController>(relatedUserInfo(), ownerType_));
}

void PersonalCenterViewController::onPhotoAndWorksThumbnailTapped() {
  auto wall = std::make_shared<PhotoAndWorksViewController>();
  wall->setOwner(relatedUserInfo());
  push(wall);
}

void PersonalCenterViewController::onLoginButtonTapped() { push(std::make_shared<LoginViewController>()); }

// Pushes the login screen and then calls its own register handler, so registration goes through
// the same path as a tap on that screen.
void PersonalCenterViewController::onOneKeyRegisterButtonTapped() {
  auto login = std::make_shared<LoginViewController>();
  push(login);
  login->onBtnRegisterNewUser();
}

void PersonalCenterViewController::onVipButtonClick() { push(std::make_shared<VIPWebIntroduceViewController>()); }

// ---------------------------------------------------------------------------------------------------------
// Table.

const std::vector<std::shared_ptr<MyChannelInfo>>& PersonalCenterViewController::listOfSection(int section) const {
  return section == 1 ? favoriteArray_ : channelArray_;
}

int PersonalCenterViewController::numberOfSectionsInTableView(platform::TableView&) { return 3; }

int PersonalCenterViewController::numberOfRowsInSection(platform::TableView&, int section) {
  if (section == 0) return 1;
  if (section == 1) return static_cast<int>(favoriteArray_.size());
  // The channel section keeps one row even when empty, to hold the prompt. An empty favourites
  // section has no rows and shows nothing at all.
  return std::max(1, static_cast<int>(channelArray_.size()));
}

std::shared_ptr<platform::TableViewCell> PersonalCenterViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  std::shared_ptr<platform::TableViewCell> cell;
  if (indexPath.section == 0) {
    // The followees row is a single cell from the layout, not a recycled one; the plain cell
    // stands in when that outlet is not connected.
    cell = followeesAndFansCell ? followeesAndFansCell : std::make_shared<platform::TableViewCell>();
  } else {
    const auto& list = listOfSection(indexPath.section);
    auto channelCell = std::dynamic_pointer_cast<PersonalCenterChannelCell>(
        tableView.dequeueReusableCellWithIdentifier(PersonalCenterChannelCell::kIdentifier));
    // Tries a recycled cell, then the layout, then a bare cell, so that the table gets a cell even
    // when the layout yields none.
    if (!channelCell) channelCell = PersonalCenterChannelCell::loadFromNib();
    if (!channelCell) channelCell = std::make_shared<PersonalCenterChannelCell>();
    const auto row = static_cast<size_t>(indexPath.row);
    // With three channels, rows 0 and 1 are Middle and row 2 is Last; a single channel is Last
    // straight away. An empty list fails both tests at row 0 and reaches the prompt. Adding to
    // row, instead of taking 1 from size(), avoids the unsigned wrap on an empty list.
    if (row + 1 == list.size()) {
      channelCell->setDisplayMode(PersonalCenterChannelCell::Last);
      // The cell gets a bare pointer while the list keeps ownership, so a change to the list has
      // to be followed by a reload before the cells are used again.
      channelCell->setReferedChannelInfo(list[row].get());
    } else if (row < list.size()) {
      channelCell->setDisplayMode(PersonalCenterChannelCell::Middle);
      channelCell->setReferedChannelInfo(list[row].get());
    } else {
      channelCell->setDisplayMode(PersonalCenterChannelCell::EmptyPrompt);
      // A recycled cell may still point to an earlier channel. Clearing it is also what makes a
      // tap on the prompt do nothing in didSelectRowAtIndexPath.
      channelCell->setReferedChannelInfo(nullptr);
      channelCell->setEmptyPrompt(ownerType_ == kPersonalCenterOwnerMine ? kOwnEmptyPrompt : kOthersEmptyPrompt);
    }
    cell = channelCell;
  }
  cell->accessoryType = platform::TableViewCellAccessoryType::None;
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  return cell;
}

bool PersonalCenterViewController::canEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) {
  return false;
}

float PersonalCenterViewController::heightForRowAtIndexPath(platform::TableView&,
                                                            const platform::IndexPath& indexPath) {
  return indexPath.section == 0 ? kFolloweesRowHeight : kChannelRowHeight;
}

float PersonalCenterViewController::heightForHeaderInSection(platform::TableView&, int section) {
  // Header and footer heights drop to 0 together with their views when there are no favourites, so
  // no gap is left. The four methods test the same list and should change together.
  if (section == 1) return favoriteArray_.empty() ? 0 : kListHeaderHeight;
  if (section == 2) return kListHeaderHeight;
  return 0;
}

float PersonalCenterViewController::heightForFooterInSection(platform::TableView&, int section) {
  if (section == 1) return favoriteArray_.empty() ? 0 : kFavoriteFooterHeight;
  if (section == 2) return kChannelFooterHeight;
  return 0;
}

std::shared_ptr<platform::View> PersonalCenterViewController::viewForHeaderInSection(platform::TableView&,
                                                                                     int section) {
  if (section == 1) return favoriteArray_.empty() ? nullptr : favoriteHeaderView;
  if (section == 2) return channelHeaderView;
  return nullptr;
}

std::shared_ptr<platform::View> PersonalCenterViewController::viewForFooterInSection(platform::TableView&,
                                                                                     int section) {
  if (section == 1) return favoriteArray_.empty() ? nullptr : favoriteFooterView;
  if (section == 2) return channelFooterView;
  return nullptr;
}

void PersonalCenterViewController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                           const platform::IndexPath& indexPath) {
  if (indexPath.section == 0) {
    if (indexPath.row == 0) push(std::make_shared<FolloweesAndFansViewController>(relatedUserInfo()));
    return;
  }
  // The channel is taken from the cell, not from the lists, so what is joined is the one shown in
  // the tapped row. A missing cell, or the prompt row with its null channel, ends here.
  auto* cell = dynamic_cast<PersonalCenterChannelCell*>(tableView.cellForRowAtIndexPath(indexPath));
  if (!cell || !cell->referedChannelInfo()) return;
  if (auto* navigator = ShellNavigator::current())
    navigator->joinChannel(cell->referedChannelInfo()->sid().value_or(0));
}
