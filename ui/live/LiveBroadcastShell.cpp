/*
 * Holds a broadcast screen inside a pushed container, turns it into landscape and presents the
 * invitation message. Loading the view obtains the screen from the maker, each appearance lays it
 * out again, and release goes through closeByParent, which ends the live. Two notifications drive
 * the composer: one asks for a message, the other closes it before the stack is popped to its
 * root. The shell keeps the current composer and clears its delegate before dismissing it.
 */
#include "ui/live/LiveBroadcastShell.h"

#include <cmath>
#include <cstdlib>

#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "service/channel/ChannelModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/live/LiveEntryLayouts.h"
#include "ui/shell/ShareUtils.h"
#include "ui/shell/ShellNavigator.h"
#include "utils/device/CoreUtils.h"

namespace {

// A function-local static is built on first use, so the maker can be set at any time; an empty one
// selects makeBroadcastScreen().
LiveBroadcastShell::ScreenMaker& screenMaker() {
  static LiveBroadcastShell::ScreenMaker maker;
  return maker;
}

// The live-invitation act of the statistics: by text message, from a live or from a room without one.
constexpr int32_t kInviteBySms = 6;
constexpr int32_t kInviteFromVideoLive = 2;
constexpr int32_t kInviteWithoutVideoLive = 1;

}  // namespace

LiveBroadcastShell::LiveBroadcastShell() { registerLiveEntryLayouts(); }

// The observers' blocks and the composer both hold this object without owning it, so they are
// detached before the screen is released.
LiveBroadcastShell::~LiveBroadcastShell() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (smsSender_) smsSender_->setMessageComposeDelegate(nullptr);
  releaseBroadcastScreen();
}

void LiveBroadcastShell::setScreenMaker(ScreenMaker maker) { screenMaker() = std::move(maker); }

// Replaces the two characters "%@", so "abc" gives a text ending in "：abc". The placeholder must
// stay in the format: without it find() returns npos and replace() throws.
std::string LiveBroadcastShell::invitationText(const std::string& shareUrl) {
  std::string text = kInvitationFormat;
  text.replace(text.find("%@"), 2, shareUrl);
  return text;
}

void LiveBroadcastShell::viewDidLoad() {
  // The screen survives an unload of the view, so loading again places the same running broadcast
  // back instead of making a second one.
  if (!live_.controller) live_ = screenMaker() ? screenMaker()() : makeBroadcastScreen();
  observe();
  if (live_.controller && liveViewShell) liveViewShell->addSubview(live_.controller->view());
}

void LiveBroadcastShell::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // Clears earlier registrations first, or loading the view twice would handle each notification
  // twice.
  center.removeObserver(this);
  center.addObserver(this, kLiveBroadcastSendSMSNotification, [this](const platform::Notification&) { sendSmsToFriend(); });
  center.addObserver(this, kViewControllerPopToRootNotification, [this](const platform::Notification&) { beforePopToRoot(); });
}

void LiveBroadcastShell::viewDidUnload() {
  liveViewShell.reset();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void LiveBroadcastShell::viewWillAppear(bool animated) {
  if (!live_.controller) return;
  auto& app = platform::Application::sharedApplication();
  app.setStatusBarHidden(true);
  auto relayout = [](platform::View& v) {
    v.setNeedsLayout();
    v.layoutIfNeeded();
  };
  if (auto* window = platform::Window::keyWindow()) {
    if (const auto& root = window->rootViewController(); root && root->isViewLoaded()) relayout(*root->view());
  }
  if (auto* nav = navigationController()) relayout(*nav->view());

  const auto& liveView = live_.controller->view();
  const platform::Rect shell = liveViewShell ? liveViewShell->frame() : view()->frame();
  const auto quarterTurn = platform::AffineTransform::rotation(M_PI / 2);
  // atof reads the leading number, so "5.1.1" gives 5.1. A 320 by 480 shell gets bounds of 480 by
  // 320 centred at (160, 240), which the turn makes cover it exactly. Bounds and centre are set
  // after the turn because a frame is not reliable under a rotation.
  if (std::atof(CoreUtils::getOSVersion().c_str()) >= 5) {
    // Landscape bounds (the shell's sides swapped), turned, over the whole shell.
    liveView->setFrame(platform::Rect(0, 0, shell.size.height, shell.size.width));
    liveView->setTransform(quarterTurn);
    liveView->setBounds(platform::Rect(0, 0, shell.size.height, shell.size.width));
    liveView->setCenter(platform::Point{shell.size.width / 2, shell.size.height / 2});
  } else {
    liveView->setTransform(quarterTurn);
    liveView->setFrame(platform::Rect(0, 0, 320, 480));
  }
  liveView->setNeedsLayout();
  liveView->layoutIfNeeded();
  live_.controller->viewWillAppear(animated);
}

void LiveBroadcastShell::sendSmsToFriend() {
  if (!platform::SmsComposer::canSendText()) return;
  auto& channel = ChannelModel::sharedObject();
  const std::string url = ShareUtils::generateChannelShareUrl(channel.topSid(), channel.sid());
  auto& app = platform::Application::sharedApplication();
  app.setStatusBarOrientation(1);
  app.setStatusBarHidden(false);
  closeComposer();  // at most one composer is open
  smsSender_ = std::make_shared<platform::SmsComposer>();
  smsSender_->setBody(invitationText(url));
  smsSender_->setMessageComposeDelegate(this);
  smsSender_->present(false);
  StatisticModel::sharedObject().inviteForLiveShow(kInviteBySms,
                                                   channel.videoLiveInfo() ? kInviteFromVideoLive : kInviteWithoutVideoLive);
}

void LiveBroadcastShell::messageComposeViewController(platform::SmsComposer& composer, platform::MessageComposeResult) {
  // Keeps the composer alive until dismiss() returns, as the reset below may drop the shell's
  // reference to it. A result from an older composer leaves the current one in place.
  auto keep = smsSender_;
  composer.setMessageComposeDelegate(nullptr);
  if (smsSender_.get() == &composer) smsSender_.reset();
  composer.dismiss(false);
}

void LiveBroadcastShell::beforePopToRoot() { closeComposer(); }

void LiveBroadcastShell::closeComposer() {
  if (!smsSender_) return;
  auto composer = std::move(smsSender_);
  composer->setMessageComposeDelegate(nullptr);
  composer->dismiss(false);
}

void LiveBroadcastShell::didPopActionInIos5() { releaseBroadcastScreen(); }

void LiveBroadcastShell::releaseBroadcastScreen() {
  // Moved out first, so a repeated or nested call finds an empty shell. The local copy keeps the
  // screen alive while closeByParent runs on a raw pointer to it.
  auto live = std::move(live_);
  live_ = {};
  if (live.closeByParent) live.closeByParent();
  if (live.controller && live.controller->isViewLoaded()) live.controller->view()->removeFromSuperview();
}
