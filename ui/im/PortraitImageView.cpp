/*
 * Shows one user's picture by putting up a default image and replacing it with the local portrait
 * file, or by asking the shared user-information model and finishing when its notification
 * arrives. Both setters follow one path: remember the user, show the default, set the gender mark,
 * try the file, then grey. The notification handlers go through the same loading step, and
 * userInfo_ decides which answers concern this view. shownPicture_ keeps the uncoloured-over
 * original while the round view may hold a grey copy; each new picture clears the grey flag, so
 * greying has to come last.
 */
#include "ui/im/PortraitImageView.h"

#include <filesystem>

#include "platform/foundation/NotificationCenter.h"
#include "service/types/account/UserInfo.h"
#include "service/types/account/UserStatus.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImUserInfo.h"
#include "utils/image/ImageUtils.h"

namespace {

// A user without a status counts as offline, so such a portrait is greyed too.
bool isOffline(const UserInfo& user) {
  auto status = user.status();
  return !status || !status->isOnline();
}

// Gives an empty string both for no portrait and for a portrait without a local path;
// loadPortraitImage takes empty as a reason to query rather than download.
std::string portraitFile(const UserInfo& user) {
  auto portrait = user.portrait();
  return portrait ? portrait->localFile().value_or("") : "";
}

// The error_code overload makes an unreadable path answer false instead of throwing.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

PortraitImageView::PortraitImageView(const platform::Rect& frame) : View(frame) { initView(); }

// The observers registered in initView capture this, so they must go before the view does.
PortraitImageView::~PortraitImageView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void PortraitImageView::initView() {
  roundImageView_ = std::make_shared<RoundImageView>(platform::Rect(0, 0, frame().size.width, frame().size.height));
  roundImageView_->setBackgroundColor(platform::Color::clear());
  addSubview(roundImageView_);
  setDefaultPortrait();
  if (!portraitButton_) {
    portraitButton_ = std::make_shared<platform::Button>(bounds());
    portraitButton_->addTarget(this, platform::Selector("onPortraitButtonClicked:", [this] { onPortraitButtonClicked(); }),
                               platform::ControlEventTouchUpInside);
    addSubview(portraitButton_);
  }
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kUserPortraitQueriedNotification,
                     [this](const platform::Notification& n) { onUserPortraitQueried(n.userInfo); });
  center.addObserver(this, kUserPortraitDownloadedNotification,
                     [this](const platform::Notification& n) { onUserPortraitDownloaded(n.userInfo); });
}

void PortraitImageView::layoutSubviews() {
  if (portraitButton_) portraitButton_->setFrame(bounds());
}

void PortraitImageView::showPicture(const std::shared_ptr<platform::Image>& picture) {
  shownPicture_ = picture;
  shownGray_ = false;
  roundImageView_->setImage(picture);
}

void PortraitImageView::setDefaultPortrait() { showPicture(platform::imageNamed("default_avatar_online.png")); }

// The mark view is built on first request and afterwards only hidden or shown. setGenderPortrait
// does nothing until it exists, so this belongs before setting the user. In a 50 x 50 view the
// mark lies at 50 - 17 = 33, leaving a 3 point margin.
void PortraitImageView::setShowGender(bool show) {
  showGender_ = show;
  if (!show) {
    if (genderImageView_) genderImageView_->setHidden(true);
    return;
  }
  if (!genderImageView_) {
    const auto size = frame().size;
    genderImageView_ = std::make_shared<platform::ImageView>(platform::Rect(size.width - 17, size.height - 17, 14, 14));
    addSubview(genderImageView_);
  }
  genderImageView_->setHidden(false);
}

void PortraitImageView::setGenderPortrait(const std::shared_ptr<UserInfo>& user) {
  if (!showGender_ || !genderImageView_ || !user) return;
  // A missing gender reads as 0 and takes the second picture; other values, such as 1 or 2, take
  // the first.
  genderImageView_->setImage(platform::imageNamed(user->gender().value_or(0) != 0 ? "xingbie_nan.png" : "xingbie_nv.png"));
}

// Returns true only when the file was put on screen. A known path without a file starts a
// download, no path starts a query by uid, and a file that exists but does not decode starts
// neither.
bool PortraitImageView::loadPortraitImage() {
  if (!userInfo_ || !userInfo_->uid()) return false;
  const std::string file = portraitFile(*userInfo_);
  if (fileExists(file)) {
    auto image = platform::Image::imageWithContentsOfFile(file);
    if (!image) return false;
    showPicture(image);
    return true;
  }
  auto model = UserInfoModel::sharedObject();
  if (!model) return false;
  if (!file.empty()) {
    model->downloadUserPortrait(userInfo_);
  } else {
    model->queryUserPortrait({*userInfo_->uid()});
  }
  return false;
}

// With a portrait on screen a grey copy goes to the round view and shownPicture_ stays in colour;
// otherwise the offline default replaces the online one.
void PortraitImageView::grayWhenOffline(bool portraitShown) {
  if (!grayingOffline_ || !userInfo_ || !isOffline(*userInfo_)) return;
  if (portraitShown) {
    // The picture greyed before it is masked, so the grey head keeps its round edge.
    if (auto gray = ImageUtils::grayImage(shownPicture_)) {
      roundImageView_->setImage(gray);
      shownGray_ = true;
    }
  } else {
    showPicture(platform::imageNamed("default_avatar_offline.png"));
  }
}

void PortraitImageView::setUserInfo(const std::shared_ptr<UserInfo>& user) {
  userInfo_ = user;
  setDefaultPortrait();
  setGenderPortrait(user);
  grayWhenOffline(loadPortraitImage());
}

void PortraitImageView::setImUserInfo(const std::shared_ptr<ImUserInfo>& user) {
  userInfo_ = user ? user->baseInfo() : nullptr;
  setDefaultPortrait();
  setGenderPortrait(userInfo_);
  bool shown = false;
  if (userInfo_) {
    const std::string file = portraitFile(*userInfo_);
    if (fileExists(file)) {
      if (auto image = platform::Image::imageWithContentsOfFile(file)) {
        showPicture(image);
        shown = true;
      }
    } else if (auto model = UserInfoModel::sharedObject()) {
      // Unlike loadPortraitImage, this asks for the download directly even when no path is known,
      // without a query first.
      model->downloadUserPortrait(userInfo_);
    }
  }
  grayWhenOffline(shown);
}

void PortraitImageView::onPortraitButtonClicked() {
  if (delegate_) delegate_->didClickPortaitImage(*this);
}

void PortraitImageView::onUserPortraitQueried(const platform::Value& info) {
  if (!userInfo_ || !userInfo_->uid()) return;
  for (const auto& entry : info[kUserInfoKeyUserList].asArray()) {
    auto user = std::dynamic_pointer_cast<UserInfo>(entry.asObject());
    if (!user || user->uid() != userInfo_->uid()) continue;
    // The answer's object replaces the held one, because loadPortraitImage reads the portrait path
    // from userInfo_.
    userInfo_ = user;
    if (loadPortraitImage()) grayWhenOffline(true);
    return;
  }
}

void PortraitImageView::onUserPortraitDownloaded(const platform::Value& info) {
  if (!userInfo_) return;
  auto user = std::dynamic_pointer_cast<UserInfo>(info[kUserInfoKeyUser].asObject());
  if (!user || user->uid().value_or(0) != userInfo_->uid().value_or(0)) return;
  // The notification's user serves only for the match; the file is looked up again through
  // userInfo_.
  grayWhenOffline(loadPortraitImage());
}
