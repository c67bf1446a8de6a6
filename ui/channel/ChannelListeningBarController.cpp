/*
 * Keeps a small bar in step with the joined channel: logo or speaker portrait, name, online count
 * and a moving volume wave. Channel notifications lead mostly into updateListeningBar, which
 * rereads the channel model and picks the speaker to show. speakerUid_ ties the parts together: 0
 * means nobody is speaking, and nicknames or photos that arrive later are accepted only for that
 * uid. The wave timer runs while there is a speaker and the channel is not suspended. The menu
 * hangs in the key window, outside the bar's own view, and is opened and closed through its hidden
 * flag.
 */
#include "ui/channel/ChannelListeningBarController.h"

#include <random>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelGiftsNotifications.h"
#include "service/types/channel/ChannelNotifications.h"
#include "ui/channel/ChannelRoomLayouts.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/shell/ShellNavigator.h"
#include "utils/files/FileUtils.h"

namespace {

constexpr const char* kMenuAnimation = "channel info pane";

// The localised online-count format with its one "%d" filled in; the table is data, so it never reaches a
// printf-style call.
std::string onlineCountText(uint32_t count) {
  std::string format = platform::Bundle::mainBundle().localizedStringForKey("online_count", "%d");
  // With the format "%d online" and a count of 12, the two characters at position 0 are replaced,
  // giving "12 online". A format without the placeholder is returned as it stands, without the
  // number.
  const auto at = format.find("%d");
  if (at == std::string::npos) return format;
  return format.replace(at, 2, std::to_string(count));
}

uint32_t uidOf(const platform::Value& info, const char* key) {
  // A uid above the signed 32-bit range that was stored as a negative int comes back intact, since
  // the cast wraps: -1 becomes 4294967295.
  return static_cast<uint32_t>(info[key].asInt());
}

}  // namespace

ChannelListeningBarController::ChannelListeningBarController()
    : platform::ViewController("ChannelListeningBarController") {
  registerChannelRoomLayouts();
  // Observing starts at construction, before the view is loaded, so the handlers must cope with
  // missing outlets and updateListeningBar returns early until loading is done.
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kChannelJoinSuccessedNotification, [this](const auto&) { updateListeningBar(); });
  center.addObserver(this, kChannelQuitNotification, [this](const auto&) {
    closeMenu();
    stopWave();
  });
  center.addObserver(this, kChannelUserSpeakingChangedNotification, [this](const auto&) { updateListeningBar(); });
  // The channel's name comes with its structure, after the join has succeeded.
  center.addObserver(this, kChannelStructureChangedNotification, [this](const auto&) { updateListeningBar(); });
  center.addObserver(this, kChannelUserInfoNotfication, [this](const platform::Notification& n) {
    if (speakerUid_ == 0 || !speakerNickname) return;
    for (const auto& v : n.userInfo[kChannelUserInfoValues].asArray()) {
      auto user = std::dynamic_pointer_cast<ChannelUserInfo>(v.asObject());
      // Entries of another type cast to null and are skipped. The first match ends the search even
      // when its nickname is empty, which leaves the label as it was.
      if (!user || user->uid != speakerUid_) continue;
      if (!user->nickname.empty()) speakerNickname->setText(user->nickname);
      break;
    }
  });
  center.addObserver(this, kChannelSingerPhotoDownloadedNotification, [this](const platform::Notification& n) {
    if (speakerUid_ == 0 || uidOf(n.userInfo, kChannelDownloadUidKey) != speakerUid_) return;
    if (n.userInfo[kChannelDownloadUrlKey].asString().empty()) return;
    // The notification only signals that a photo is there; the path itself comes from the UI
    // model.
    if (auto path = ChannelUiModel::sharedObject().getAnyPhoto(speakerUid_)) showPortrait(path);
  });
  center.addObserver(this, kUserPhotoFetchedNotification, [this](const platform::Notification& n) {
    if (speakerUid_ == 0 || uidOf(n.userInfo, kUserPhotoFetchedUidKey) != speakerUid_) return;
    showPortrait(n.userInfo[kUserPhotoFetchedPathKey].asString());
  });
  center.addObserver(this, kChannelOnlineUserCountChangedNotification, [this](const auto&) { showOnlineCount(); });
  center.addObserver(this, kChannelSuspendModeChangedNotification, [this](const auto&) {
    // Resuming relies on the speaker found by the last refresh, without rereading the model.
    if (ChannelModel::sharedObject().isSuspend())
      stopWave();
    else if (speakerUid_ != 0)
      startWave();
  });
}

ChannelListeningBarController::~ChannelListeningBarController() {
  // The observers and the repeating timer both capture this, so both have to be detached before
  // the object is gone.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (waveTimer_) waveTimer_->invalidate();
}

void ChannelListeningBarController::viewDidLoad() {
  platform::assertMainThread();
  if (portraitContainerView) {
    // Half the width turns a square view into a circle: 40 points wide gives a radius of 20.
    portraitContainerView->layer().cornerRadius = portraitContainerView->frame().size.width / 2;
    portraitContainerView->layer().borderWidth = kPortraitBorderWidth;
    portraitContainerView->layer().borderColor = platform::Color::whiteColor();
    portraitContainerView->setClipsToBounds(true);
  }
  if (speakerPortrait) {
    speakerPortrait->layer().cornerRadius = speakerPortrait->frame().size.width / 2;
    speakerPortrait->setClipsToBounds(true);
  }
  updateListeningBar();
}

void ChannelListeningBarController::didReceiveMemoryWarning() {
  platform::assertMainThread();
  logInfo("ChannelListeningBarController::didReceiveMemoryWarning", "Channel listening bar receives memory warning.");
}

void ChannelListeningBarController::updateListeningBar() {
  platform::assertMainThread();
  if (!isViewLoaded()) return;  // the view's loading runs this refresh
  auto& channel = ChannelModel::sharedObject();
  if (speakerPortrait) {
    // The default logo goes in first, so a missing URL, a missing local file or an unreadable
    // image leaves it showing instead of the previous speaker's portrait.
    speakerPortrait->setImage(platform::imageNamed(kDefaultLogoImage));
    if (channel.iconUrl() && !channel.iconUrl()->empty()) {
      const std::string logo = FileUtils::getLocalFileName(kChannelLogoFileKind, *channel.iconUrl());
      if (auto image = logo.empty() ? nullptr : platform::Image::imageWithContentsOfFile(logo))
        speakerPortrait->setImage(image);
    }
  }
  if (asid) asid->setText(std::to_string(static_cast<int>(channel.asid())));
  auto top = channel.topChannelInfo();
  // The channel's name is the starting text; the speaker's nickname replaces it below only if one
  // is known.
  if (speakerNickname) speakerNickname->setText(top && top->name() ? *top->name() : "");
  showOnlineCount();

  const auto& speaking = channel.speakingUsers();
  if (speaking.empty()) {
    speakerUid_ = 0;
    stopWave();
    return;
  }
  // When several users speak at once, only the front one is shown.
  speakerUid_ = speaking.front();
  if (auto path = ChannelUiModel::sharedObject().getAnyPhoto(speakerUid_)) {
    // showPortrait leaves the picture alone when a file fails to load, so the placeholder is set
    // beforehand. With no photo path at all, the channel logo stays.
    if (speakerPortrait) speakerPortrait->setImage(platform::imageNamed(kPortraitPlaceholderImage));
    showPortrait(path);
  }
  if (auto user = channel.getUserInfo(speakerUid_); user && !user->nickname.empty() && speakerNickname)
    speakerNickname->setText(user->nickname);
  if (channel.isSuspend())
    stopWave();
  else
    startWave();
}

void ChannelListeningBarController::showOnlineCount() {
  platform::assertMainThread();
  if (!onlineCount) return;
  auto top = ChannelModel::sharedObject().topChannelInfo();
  onlineCount->setText(onlineCountText(top ? top->count() : 0));
}

void ChannelListeningBarController::showPortrait(const std::optional<std::string>& path) {
  if (!path || path->empty()) {
    logError("ChannelListeningBarController::showPortrait", "Portrait local file is null!");
    return;
  }
  auto image = platform::Image::imageWithContentsOfFile(*path);
  if (!image) {
    logError("ChannelListeningBarController::showPortrait", "Portrait with local path: %s is null.", path->c_str());
    return;
  }
  if (speakerPortrait) speakerPortrait->setImage(image);
}

void ChannelListeningBarController::startWave() {
  // Refreshes call this repeatedly while someone speaks; the running timer is kept, so a second
  // one is never started beside it.
  if (waveTimer_) return;
  waveTimer_ = platform::Timer::scheduled(kWaveInterval, true, [this] { waveTick(); });
  // Moves the bars at once instead of after the first interval.
  waveTimer_->fire();
}

void ChannelListeningBarController::stopWave() {
  // The bars go to rest even if no timer was running, which also gives the idle look on the first
  // refresh.
  for (size_t k = 0; k < volumnViews.size(); ++k) setBarHeight(k, kWaveRestingHeights[k]);
  if (waveTimer_) waveTimer_->invalidate();
  // Clearing the pointer is what lets startWave create a new timer.
  waveTimer_.reset();
}

void ChannelListeningBarController::waveTick() {
  platform::assertMainThread();
  static std::minstd_rand random{std::random_device{}()};
  // The + 1 makes the maximum reachable: a maximum of 20 gives heights from 0 to 20.
  for (size_t k = 0; k < volumnViews.size(); ++k)
    setBarHeight(k, static_cast<float>(random() % (kWaveMaxHeight + 1)));
}

void ChannelListeningBarController::setBarHeight(size_t bar, float height) {
  auto& view = volumnViews[bar];
  if (!view) return;
  auto frame = view->frame();
  frame.origin.y = kWaveBaseLine - height;
  frame.size.height = height;
  view->setFrame(frame);
}

void ChannelListeningBarController::collapseChannelInfoPane() {
  platform::assertMainThread();
  closeMenu();
}

void ChannelListeningBarController::onShowHideChannelInfoBarButtonClicked() {
  platform::assertMainThread();
  if (!channelMenu) return;
  if (channelMenu->superview() && !channelMenu->isHidden()) {
    closeMenu();
    return;
  }
  // Closing only hides the menu and leaves it in the window, so later openings skip this block and
  // the offset is not added again.
  if (!channelMenu->superview()) {
    auto frame = channelMenu->frame();
    frame.origin.y += kMenuOffset;
    channelMenu->setFrame(frame);
    if (auto* window = platform::Window::keyWindow()) window->addSubview(channelMenu);
  }
  updateListeningBar();
  openMenu();
}

// The caller must have checked channelMenu for null; only the bar's own place on screen is tested
// here.
void ChannelListeningBarController::openMenu() {
  if (!isViewLoaded() || !view()->superview()) {
    logError("ChannelListeningBarController::openMenu", "Super view of listening bar is not found!");
    return;
  }
  platform::Animations::beginAnimations(kMenuAnimation);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseIn);
  platform::Animations::setAnimationDelay(kMenuAnimationDelay);
  channelMenu->setHidden(false);
  platform::Animations::commitAnimations();
}

void ChannelListeningBarController::closeMenu() {
  platform::assertMainThread();
  // Being loaded is tested first, so view() is not touched on an unloaded bar; the log then tells
  // the two cases apart.
  const bool loaded = isViewLoaded();
  if (!loaded || !view()->superview()) {
    logError("ChannelListeningBarController::closeMenu", "Super view of listening bar is not found! view is loaded=%d",
             loaded ? 1 : 0);
    return;
  }
  if (!channelMenu) return;
  platform::Animations::beginAnimations(kMenuAnimation);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseOut);
  platform::Animations::setAnimationDelay(kMenuAnimationDelay);
  channelMenu->setHidden(true);
  platform::Animations::commitAnimations();
}

// The tap takes the user back into the room: an open menu closes, and none opens over the room.
void ChannelListeningBarController::onListeningBarClicked() {
  platform::assertMainThread();
  if (auto* navigator = ShellNavigator::current())
    navigator->joinChannel(static_cast<int32_t>(ChannelModel::sharedObject().topSid()));
  if (channelMenu && channelMenu->superview() && !channelMenu->isHidden()) closeMenu();
}

// Nothing in the bar is reset here; the menu and the wave are put away by the handler of
// kChannelQuitNotification.
void ChannelListeningBarController::onQuitChannelButtonClicked() {
  platform::assertMainThread();
  logInfo("ChannelListeningBarController::onQuitChannelButtonClicked",
          "quit channel by clicking quit channel button in listening bar");
  ChannelUiModel::sharedObject().quitChannel();
}
