// The broadcast screen's sharing: the call-friend panel, the four social networks through the share engine
// (binding first when the account is not bound, then sharing the live's address), the SMS invitation that
// the broadcast shell composes, and the buddy invitation screen.
#include <memory>

#include "platform/core/MainThread.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"
#include "service/channel/ChannelModel.h"
#include "service/share/ShareShell.h"
#include "service/statistics/StatisticModel.h"
#include "ui/live/LiveBroadcastInviteFriendViewController.h"
#include "ui/live/LiveBroadcastShell.h"
#include "ui/live/LiveBroadcastViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShareUtils.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"

namespace {

// Ties a share target to the screen's button through a member pointer, with the image for each
// binding state, so one loop can refresh every button. A new network needs a row here, and also a
// case in inviteStatFor and a place in knownTarget's range.
struct SocialButton {
  int type;
  std::shared_ptr<platform::Button> LiveBroadcastViewController::*button;
  const char* bound;
  const char* unbound;
};

constexpr SocialButton kSocialButtons[] = {
    {kShareTargetSinaWeibo, &LiveBroadcastViewController::sinaWeiboButton, "icon_sina.png", "icon_sina_hui.png"},
    {kShareTargetTencentWeibo, &LiveBroadcastViewController::tercentWeiboBtn, "icon_tencent.png",
     "icon_tencent_hui.png"},
    {kShareTargetQZone, &LiveBroadcastViewController::QQZoneWeiboBtn, "icon_kongjian.png",
     "icon_kongjian_hui.png"},
    {kShareTargetRenren, &LiveBroadcastViewController::renrenWeiboBtn, "icon_renren.png",
     "icon_renren_hui.png"},
};

// A range test: it relies on the Sina constant being the lowest of the networks and the Renren
// constant the highest, with no other targets between them.
bool knownTarget(int type) { return type >= kShareTargetSinaWeibo && type <= kShareTargetRenren; }

// The invitation act's first figure by share target.
int inviteStatFor(int type) {
  // The figures are chosen by name, so they do not depend on the numeric values of the target
  // constants. An unknown target gives 0.
  switch (type) {
    case kShareTargetSinaWeibo: return 3;
    case kShareTargetTencentWeibo: return 5;
    case kShareTargetQZone: return 2;
    case kShareTargetRenren: return 4;
    default: return 0;
  }
}

std::string liveShareUrl() {
  auto& channel = ChannelModel::sharedObject();
  // The address is built from the top channel and the current subchannel at the moment of sharing,
  // so it follows a change of channel.
  return ShareUtils::generateChannelShareUrl(channel.topSid(), channel.sid());
}

}  // namespace

std::string LiveBroadcastViewController::shareText(const std::string& shareUrl) {
  std::string text = kShareFormat;
  // Only the first placeholder is replaced: "Watch %@ now" with the address U becomes "Watch U
  // now". The format must contain one, because replace throws when find returns npos.
  text.replace(text.find("%@"), 2, shareUrl);
  return text;
}

void LiveBroadcastViewController::observeSharing() {
  // The notification leads to backFromBondingPage, which restores the screen after the
  // authorisation page. The handler holds a bare this, so it must be removed before the screen is
  // destroyed.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kSinaWeiboUIDispearedNotification, [this](const platform::Notification&) { backFromBondingPage(); });
}

// ---------------------------------------------------------------------------------------------------------
// The panel.

void LiveBroadcastViewController::callFriendPressed() {
  platform::assertMainThread();
  // The icons are brought up to date before the panel appears, since a network may have been bound
  // since it was last open.
  refreshWeiboButton();
  if (friendView) friendView->setHidden(true);
  if (screenButton) screenButton->setHidden(true);
  if (callFriendPanel) {
    view()->bringSubviewToFront(callFriendPanel.get());
    callFriendPanel->setHidden(false);
  }
}

void LiveBroadcastViewController::closeCallFriendPanePressed() {
  platform::assertMainThread();
  if (callFriendPanel) callFriendPanel->setHidden(true);
}

void LiveBroadcastViewController::refreshWeiboButton() {
  platform::assertMainThread();
  auto& engine = WeiboShareEngine::shareEngine();
  // The binding state is asked from the engine on every pass and not cached in the screen. A
  // button that is not connected is skipped.
  for (const auto& b : kSocialButtons) {
    if (const auto& button = this->*b.button)
      button->setImage(platform::imageNamed(engine.isBonding(b.type) ? b.bound : b.unbound),
                       platform::ControlStateNormal);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Social networks.

void LiveBroadcastViewController::sinaWeiboShare() {
  platform::assertMainThread();
  bondWeiboWithType(kShareTargetSinaWeibo);
}
void LiveBroadcastViewController::tencentWeiboShare() {
  platform::assertMainThread();
  bondWeiboWithType(kShareTargetTencentWeibo);
}
void LiveBroadcastViewController::qZoneWeiboShare() {
  platform::assertMainThread();
  bondWeiboWithType(kShareTargetQZone);
}
void LiveBroadcastViewController::renrenWeiboShare() {
  platform::assertMainThread();
  bondWeiboWithType(kShareTargetRenren);
}

// The common path of the four share buttons. The panel closes first in both cases; a bound account
// shares at once, while an unbound one only starts the binding, and LogInFinished does not go on
// to share.
void LiveBroadcastViewController::bondWeiboWithType(int type) {
  closeCallFriendPanePressed();
  auto& engine = WeiboShareEngine::shareEngine();
  if (engine.isBonding(type)) {
    shareToWeibo(type);
    return;
  }
  // The network's authorisation page is portrait; the user shares with a second tap once bound.
  platform::Application::sharedApplication().setStatusBarOrientation(1);
  engine.Bonding(type, this);
}

void LiveBroadcastViewController::shareToWeibo(int type) {
  // The address is made once and used twice, inside the text and as the engine's last argument, so
  // the two cannot differ.
  const std::string url = liveShareUrl();
  const std::string text = shareText(url);
  auto image = platform::imageNamed(kShareImage);
  std::optional<platform::Bytes> bytes;
  // Without the picture the bytes stay empty and the share still goes out with text and address.
  // Otherwise it is sent as JPEG at quality 0.9.
  if (image) bytes = image->jpegRepresentation(0.9);
  WeiboShareEngine::shareEngine().SetText(text, std::string(), bytes, type, this, text, url);
}

void LiveBroadcastViewController::LogInFinished(int /*type*/) {
  platform::assertMainThread();
  MessageBox::show("绑定成功", view().get());
}

void LiveBroadcastViewController::LoginErrWithReuslt(const std::optional<platform::Error>& /*result*/, int type) {
  platform::assertMainThread();
  // A type outside the four networks shows no message. The error itself is not shown to the user.
  if (knownTarget(type)) MessageBox::show("绑定失败", view().get());
}

void LiveBroadcastViewController::SendWeibFinished(int type) {
  platform::assertMainThread();
  MessageBox::show("邀请已发送", view().get());
  auto* stats = AppModel::sharedObject().statisticModel();
  auto* model = channelModel();
  // The conditional applies to the whole && expression: the second figure is 2 when there is a
  // model with live info and 1 otherwise. A QZone share during a live is reported as 2 and 2,
  // without live info as 2 and 1. The message above appears even when there is no statistic model.
  if (stats) stats->inviteForLiveShow(inviteStatFor(type), model && model->videoLiveInfo() ? 2 : 1);
}

void LiveBroadcastViewController::backFromBondingPage() {
  platform::assertMainThread();
  // The status bar is hidden before the layout pass, so the root view is laid out for the full
  // screen.
  platform::Application::sharedApplication().setStatusBarHidden(true);
  if (auto* window = platform::Window::keyWindow()) {
    // Asking isViewLoaded first avoids creating the root view just to lay it out. layoutIfNeeded
    // makes the layout happen now instead of in the next pass.
    if (const auto& root = window->rootViewController(); root && root->isViewLoaded()) {
      root->view()->setNeedsLayout();
      root->view()->layoutIfNeeded();
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Text message and buddies.

void LiveBroadcastViewController::smsInvite() {
  platform::assertMainThread();
  // The screen only announces the request; it neither composes the message nor waits for a result.
  platform::NotificationCenter::defaultCenter().post(kLiveBroadcastSendSMSNotification);
  closeCallFriendPanePressed();
}

void LiveBroadcastViewController::inviteOnlineFriend() {
  platform::assertMainThread();
  closeCallFriendPanePressed();
  // Without a navigator the tap only closes the panel.
  if (auto* nav = ShellNavigator::current())
    nav->pushViewController(std::make_shared<LiveBroadcastInviteFriendViewController>(), true);
}
