// The application delegate's navigation helpers, waiting view, screen openers, channel-join entry points
// with their join state, calls and checks.
#include <cinttypes>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/UserStatus.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/im/model/CallModel.h"
#include "service/im/model/LoginUtils.h"
#include "service/types/im/KivoCallStat.h"
#include "service/im/model/UserInfoModel.h"
#include "service/link/NetworkInfo.h"
#include "service/statistics/StatisticModel.h"
#include "service/storage/live/LiveInfo.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/FirstResponderView.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/im/SearchNewFriendOrGroupByKivoViewController.h"
#include "ui/im/TalkVC.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"
#include "ui/share/BondingWeiboController.h"
#include "ui/profile/BuddyVerifySettingsViewController.h"
#include "ui/profile/FriendOrStrangerPersonalCenterViewController.h"
#include "ui/profile/LoginViewController.h"
#include "ui/share/WeiboWebViewController.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/WebViewController.h"

using platform::Notification;
using platform::Value;

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

bool needAnimation() { return LoginUtils::needAnimation(); }

// These names identify callbacks waiting on the main run loop. cancelPerforms drops what
// performAfter queued for the same object under the same name, so scheduling and cancelling have
// to go through the same constant.
const char* kSwitchChannelTimeout = "switchChannelTimeout";
const char* kDelayJoinChannelTimeout = "delayJoinChannelTimeout";

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Navigation helpers.

platform::ViewController* Kivo2AppDelegate::topViewController() const {
  // The pointer is borrowed from the navigation stack, which owns the screens; do not keep it
  // beyond the next change of the stack.
  return navigationController_ ? navigationController_->topViewController() : nullptr;
}

void Kivo2AppDelegate::pushViewController(const std::shared_ptr<platform::ViewController>& screen) {
  pushViewController(screen, needAnimation());
}

// The animated argument is a wish that LoginUtils::needAnimation() can veto: true with a false
// answer from there still pushes without animation. A null screen, or a call before the navigation
// controller exists, does nothing.
void Kivo2AppDelegate::pushViewController(const std::shared_ptr<platform::ViewController>& screen, bool animated) {
  if (!screen || !navigationController_) return;
  navigationController_->pushViewController(screen, animated && needAnimation());
}

void Kivo2AppDelegate::pushViewControllerFromBottom(const std::shared_ptr<platform::ViewController>& screen) {
  if (!screen || !navigationController_) return;
  auto transition = std::make_shared<platform::Transition>();
  transition->duration = 0.42;
  transition->timing = platform::AnimationCurve::EaseInOut;
  transition->type = platform::TransitionType::MoveIn;
  transition->subtype = platform::TransitionSubtype::FromTop;
  // The transition goes on the navigation view's layer before the stack changes, so that it covers
  // the change. The push itself is unanimated, otherwise the standard push animation would run on
  // top of it.
  navigationController_->view()->layer().addAnimation(transition, "");
  navigationController_->pushViewController(screen, false);
}

void Kivo2AppDelegate::popViewControllerFromBottom(platform::ViewController* screen) {
  if (!screen || !navigationController_) return;
  auto transition = std::make_shared<platform::Transition>();
  transition->duration = 0.42;
  transition->timing = platform::AnimationCurve::EaseInOut;
  transition->type = platform::TransitionType::Reveal;
  transition->subtype = platform::TransitionSubtype::FromBottom;
  navigationController_->view()->layer().addAnimation(transition, "");
  // Unanimated for the same reason as in pushViewControllerFromBottom: the layer transition added
  // just before supplies the movement.
  popViewController(screen, false);
}

void Kivo2AppDelegate::popViewController(platform::ViewController* screen) { popViewController(screen, needAnimation()); }

// Removes the given screen together with whatever lies above it; null means the top screen. With a
// stack A, B, C, D, popping B first drops C and D without animation and then pops B, which leaves
// A on top.
void Kivo2AppDelegate::popViewController(platform::ViewController* screen, bool animated) {
  if (!navigationController_) return;
  if (screen && screen != topViewController()) {
    // A screen that has already left the stack is ignored. Without this check a late call would go
    // on to pop screens that have nothing to do with it.
    if (!isControllerInStack(screen)) return;
    // Down to the screen, then the screen itself.
    if (!navigationController_->popToViewController(screen, false).empty())
      navigationController_->popViewControllerAnimated(animated);
    return;
  }
  navigationController_->popViewControllerAnimated(animated && needAnimation());
}

// Unlike popViewController, this keeps the given screen and removes what is above it. A null
// screen, one already on top or one outside the stack changes nothing.
void Kivo2AppDelegate::popToViewController(platform::ViewController* screen, bool animated) {
  if (screen && navigationController_ && screen != topViewController() && isControllerInStack(screen))
    navigationController_->popToViewController(screen, animated);
}

void Kivo2AppDelegate::popToRootViewController(bool animated) {
  // Posted before anything is popped, so the screens about to go are still in the stack at this
  // point.
  platform::NotificationCenter::defaultCenter().post(kViewControllerPopToRootNotification);
  auto& app = platform::Application::sharedApplication();
  showStatusBar();
  app.setStatusBarOrientation(1);
  if (navigationController_) navigationController_->popToRootViewControllerAnimated(animated && needAnimation());
}

bool Kivo2AppDelegate::isControllerInStack(const platform::ViewController* screen) const {
  if (!navigationController_ || !screen) return false;
  // Compares addresses and does not dereference the argument, so even a pointer to a screen that
  // is already gone can be asked about.
  for (auto& c : navigationController_->viewControllers())
    if (c.get() == screen) return true;
  return false;
}

bool Kivo2AppDelegate::isControllerInTop(const platform::ViewController* screen) const {
  return screen && screen == topViewController();
}

// ---------------------------------------------------------------------------------------------------------
// Waiting view.

namespace {
// The waiting overlay has a window of its own just above the keyboard's (which sits one level below the
// status bar), so that nothing a user could touch, the keyboard included, lies over it; alerts still do.
constexpr float kWaitingWindowLevel = platform::kWindowLevelStatusBar - 0.5f;
}  // namespace

// Shows the overlay, or changes its text and offset if it is up already. The window and the hud
// are made on first use and then kept. Nothing counts the calls, so one hideWaitingView ends any
// number of them.
void Kivo2AppDelegate::switchToWaitingView(const std::string& text, int yOffset) {
  if (!window_) return;
  if (!waitingWindow_) {
    waitingWindow_ = std::make_shared<platform::Window>(window_->frame());
    waitingWindow_->setWindowLevel(kWaitingWindowLevel);
    waitingWindow_->setBackgroundColor(platform::Color::clear());
    // Once the overlay is hidden, touches go on to the windows below.
    waitingWindow_->passesTouchesThrough = true;
  }
  if (!hud_) hud_ = std::make_shared<platform::ProgressHud>(waitingWindow_->bounds());
  hud_->removeFromSuperview();
  // The hud stays in its window after hiding. This is why isWaitingViewVisible must look at the
  // alpha as well as at the superview.
  hud_->removeFromSuperViewOnHide = false;
  hud_->setYOffset(static_cast<float>(yOffset));
  waitingWindow_->addSubview(hud_);
  // Shown over the windows of its level without taking the key window (and the typing) from below.
  platform::Window* key = platform::Window::keyWindow();
  waitingWindow_->makeKeyAndVisible();
  if (key && key != waitingWindow_.get()) key->makeKeyWindow();
  // The text is more than display: changeSubChannelRequestResult and changeSubChannelResult
  // compare it to find out whether the wait is for a sub-channel. It also remains set after the
  // hud has been hidden.
  hud_->setLabelText(text);
  hud_->dimBackground = true;
  hud_->show(true);
}

void Kivo2AppDelegate::hideWaitingView() {
  if (hud_) hud_->hide(true);
}

bool Kivo2AppDelegate::isWaitingViewVisible() const { return hud_ && hud_->superview() && hud_->alpha() > 0.5f; }

// ---------------------------------------------------------------------------------------------------------
// Screen openers. The screens of the other parts of the application arrive with them.

void Kivo2AppDelegate::openScreenNotBuilt(const std::string& screen) const {
  logError("Kivo2AppDelegate", "screen %s is not in this build; nothing is opened", screen.c_str());
}

// Finds the room by its exact class name and returns the first match, or null. The pointer is
// borrowed from the navigation stack.
platform::ViewController* Kivo2AppDelegate::channelViewControllerInStack() const {
  if (!navigationController_) return nullptr;
  for (auto& c : navigationController_->viewControllers())
    if (c->className() == "ChannelViewController") return c.get();
  return nullptr;
}

void Kivo2AppDelegate::switchToChannelView() {
  // A room already in the stack is brought back by popping the screens above it, so that a second
  // one is not pushed on top of the first.
  if (auto* room = channelViewControllerInStack()) {
    navigationController_->popToViewController(room, true);
    return;
  }
  pushViewController(std::make_shared<ChannelViewController>());
}

void Kivo2AppDelegate::switchToLoginView() { pushViewController(LoginViewController::create()); }

void Kivo2AppDelegate::switchToLoginViewWithoutBackButton() {
  auto login = LoginViewController::create();
  login->setHideBackBtn(true);
  pushViewController(login);
}

void Kivo2AppDelegate::switchToRegisterView() {
  auto login = LoginViewController::create();
  pushViewController(login);
  login->onBtnRegisterNewUser();
}
void Kivo2AppDelegate::switchToBondWeiboController(bool autoBack) {
  auto screen = std::make_shared<BondingWeiboController>();
  screen->setAutoBack(autoBack);
  pushViewController(screen);
}

void Kivo2AppDelegate::switchToWeiboWebViewController(const std::string& title, const WeiboLoginRequest& request,
                                                      std::shared_ptr<UIWeiboWebViewDelegate> delegate) {
  if (!navigationController_) return;
  WeiboWebViewController::open(*navigationController_, title, request, std::move(delegate));
}
void Kivo2AppDelegate::switchToBuddyVerifySettings() {
  pushViewController(std::make_shared<BuddyVerifySettingsViewController>(), true);
}
void Kivo2AppDelegate::switchToSearchFriendViewWithSearchID(const std::string& searchId) {
  // On the next turn: the sheet that offered the number has gone by then.
  platform::DispatchQueue::main()->async([searchId] {
    // The delegate is looked up again when the block runs instead of capturing this, so a delegate
    // gone by then ends the block quietly. The search id is captured by value because the caller's
    // string may no longer exist.
    auto* delegate = current();
    if (!delegate) return;
    auto screen = std::make_shared<SearchNewFriendOrGroupByKivoViewController>(
        SearchNewFriendOrGroupByKivoViewController::kSearchUsers);
    delegate->pushViewController(screen);
    screen->searchWithID(searchId);
  });
}
void Kivo2AppDelegate::switchToSearchGroupViewWithSearchID(const std::string& searchId) {
  auto screen = std::make_shared<SearchNewFriendOrGroupByKivoViewController>(
      SearchNewFriendOrGroupByKivoViewController::kSearchGroups);
  pushViewController(screen);
  screen->searchWithID(searchId);
}
void Kivo2AppDelegate::switchToWebView(const std::string& url, const std::string& title) {
  auto* delegate = current();
  if (!delegate) return;
  // An empty address is handed over as no address at all, so the page can tell the two cases apart
  // without testing for an empty string.
  auto page = std::make_shared<WebViewController>(url.empty() ? std::nullopt : std::optional<std::string>(url), title);
  page->setHideBottomToolBar(true);
  delegate->pushViewController(page);
}

void Kivo2AppDelegate::showFriendOrStrangerInfoByUid(uint32_t uid) {
  if (window_ && window_->rootViewController()) {
    // Ends any text input under the root view first, so that the keyboard does not stay up over
    // the new screen.
    if (auto* responder = firstResponderView(window_->rootViewController()->view().get())) responder->resignFirstResponder();
  }
  // None is made for the own uid.
  if (auto homepage = FriendOrStrangerPersonalCenterViewController::initWithUid(uid)) pushViewController(homepage, true);
}

// ---------------------------------------------------------------------------------------------------------
// Online and guest checks, status bar.

bool Kivo2AppDelegate::isOnline(bool showMessage) {
  auto& auth = AuthModel::sharedObject();
  // Both conditions are needed: a valid login type alone does not mean that the login is up.
  if (auth.loginType() != LoginTypeInvalid && auth.loggedIn()) return true;
  std::string key = "NetWorkUnAvailable";
  // This check also acts: with a network present it announces a pre-login and tries to log in
  // again, even when showMessage is false. The answer is still false, because a login that has
  // just been started is not finished yet. State 0 is handled as no network, and then no attempt
  // is made.
  if (NetworkInfo::sharedObject().networkState() != 0) {
    Value::Dictionary info{{kPreLoginMethodKey, Value(2)}};
    platform::NotificationCenter::defaultCenter().post(kPreLoginNotification, weak_from_this().lock(), Value(info));
    // Picks the text for the three cases: no network keeps NetWorkUnAvailable, a relogin that
    // started gives NetWorkLogin, and one that could not start gives NetWorkIsPoor.
    key = auth.tryRelogin() ? "NetWorkLogin" : "NetWorkIsPoor";
  }
  if (showMessage) MessageBox::error(L(key));
  return false;
}

// Any login type other than LoginTypeUser counts as guest, an invalid one included. A true answer
// means the sheet offering registration and login is already on screen, so the caller should just
// stop; the choice comes back to this delegate.
bool Kivo2AppDelegate::isGuest() {
  if (AuthModel::sharedObject().loginType() == LoginTypeUser) return false;
  auto sheet = std::make_shared<platform::ActionSheet>(L("FunctionNeedLoginUser"), this, L("cancel"), "",
                                                       std::vector<std::string>{LoginUtils::getRegTextByPlatform(), L("loginButtonTitle")});
  auto* top = topViewController();
  if (top) sheet->showInView(top->view().get());
  else sheet->showInWindow();
  return true;
}

void Kivo2AppDelegate::hideStatusBar() {
  auto& app = platform::Application::sharedApplication();
  // Keeps the frame changes paired with showStatusBar. Without this return a second call would
  // shift the root view again: with a height of 20, a view at y 0 and 480 high becomes y 20 and
  // 460 high once, not y 40 and 440.
  if (app.isStatusBarHidden()) return;
  app.setStatusBarHidden(true);
  float h = static_cast<float>(app.statusBarHeight());
  if (window_ && window_->rootViewController()) {
    auto& root = window_->rootViewController()->view();
    platform::Rect f = root->frame();
    f.origin.y += h;
    f.size.height -= h;
    root->setFrame(f);
  }
}

void Kivo2AppDelegate::showStatusBar() {
  auto& app = platform::Application::sharedApplication();
  // Undoes hideStatusBar only when the bar is hidden. popToRootViewController calls this on each
  // return to the root, and without the check the view would move up and grow every time.
  if (!app.isStatusBarHidden()) return;
  app.setStatusBarHidden(false);
  float h = static_cast<float>(app.statusBarHeight());
  if (window_ && window_->rootViewController()) {
    auto& root = window_->rootViewController()->view();
    platform::Rect f = root->frame();
    f.origin.y -= h;
    f.size.height += h;
    root->setFrame(f);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Channel joins.

bool Kivo2AppDelegate::refuseJoinWhileBusy() {
  // joinStatus_ allows one join at a time. It leaves kJoinIdle for kJoining, kJoinSwitching or
  // kJoinTracking; a failed switch or track goes to kJoinGoingBack while the earlier channel is
  // restored, and the result of that ends in kJoinIdle. A join waiting for the login is not
  // refused here, since delayJoin leaves the status idle.
  if (joinStatus_ == kJoinIdle) return false;
  logInfo("Kivo2AppDelegate", "join channel error on status:%d", joinStatus_);
  return true;
}

bool Kivo2AppDelegate::showSupportChannelAlert(int32_t sid) {
  // True means the request has been answered with the alert and no join may follow; for other
  // channels nothing is shown.
  if (sid != static_cast<int32_t>(kSupportChannel)) return false;
  auto alert = std::make_shared<::AlertView>(
      "客服系统升级",
      "10频道是Kivo的官方客服频道，因客服系统升级，暂不支持手机访问。请点击下面的按钮进入手机专用反馈渠道，或在电脑上使用Kivo客户端进入10频道。",
      this, "取消", std::vector<std::string>{"意见反馈"});
  alert->show();
  return true;
}

// Parks a join until the login is back. The dictionary holds what handleDelayJoinChannel needs to
// start it; without a network, or when no relogin can be started, the user gets a message and
// nothing is kept.
void Kivo2AppDelegate::delayJoin(Value::Dictionary info) {
  if (NetworkInfo::sharedObject().networkState() == 0) {
    MessageBox::error(L("NetWorkIsPoor"));
    return;
  }
  Value::Dictionary pre{{kPreLoginMethodKey, Value(2)}};
  platform::NotificationCenter::defaultCenter().post(kPreLoginNotification, weak_from_this().lock(), Value(pre));
  if (!AuthModel::sharedObject().tryRelogin()) {
    MessageBox::error(L("NetWorkIsPoor"));
    return;
  }
  // From here until it is cleared, this value is the sign of a pending join: joinStatus_ stays
  // kJoinIdle, which is why the result handlers test both. A second delayed join replaces the
  // first.
  delayJoinChannelInfo_ = Value(std::move(info));
  switchToWaitingView(L("join_channel"));
  // Drops the timer of a delayed join that this one replaces. Otherwise the old timer would fire
  // early and end the newer join before its full kJoinTimeout.
  platform::RunLoop::main().cancelPerforms(this, kDelayJoinChannelTimeout);
  platform::RunLoop::main().performAfter(this, platform::Selector(kDelayJoinChannelTimeout, [this] { delayJoinChannelTimeout(); }),
                                         kJoinTimeout);
}

void Kivo2AppDelegate::joinChannel(int32_t sid) {
  joinChannelBySid(sid, [sid] { ChannelUiModel::sharedObject().joinChannel(sid); });
}

void Kivo2AppDelegate::joinChannelAndKickOtherClient(int32_t sid) {
  joinChannelBySid(sid, [sid] { ChannelUiModel::sharedObject().joinChannelAndKickOtherClient(sid); });
}

// The two joins by channel id differ only in the channel UI model's call that starts them.
void Kivo2AppDelegate::joinChannelBySid(int32_t sid, const std::function<void()>& join) {
  // The busy check comes first, so the support alert does not appear in the middle of another
  // join.
  if (refuseJoinWhileBusy() || showSupportChannelAlert(sid)) return;
  if (!isOnline(false)) {
    delayJoin({{kJoinChannelTypeKey, Value("sid")}, {kJoinChannelSidKey, Value(sid)}});
    return;
  }
  auto& channel = ChannelModel::sharedObject();
  // A channel can be named by either of two ids. If topSid is 500 and asid is 12, both 500 and 12
  // mean the channel the user is already in, and the room is simply shown.
  if (static_cast<uint32_t>(sid) == channel.topSid() || static_cast<uint32_t>(sid) == channel.asid()) {
    switchToChannelView();
    return;
  }
  // On this path the room is not opened yet. onChannelJoinSuccess does that, and it takes the
  // visible waiting view as its cue.
  switchToWaitingView(L("join_channel"));
  join();
  joinStatus_ = kJoining;
}

void Kivo2AppDelegate::joinChannelWithSid(int32_t sid, int32_t followUid) {
  if (refuseJoinWhileBusy()) return;
  if (!isOnline(false)) {
    delayJoin({{kJoinChannelTypeKey, Value("sid")}, {kJoinChannelSidKey, Value(sid)}, {kJoinChannelFollowUidKey, Value(followUid)}});
    return;
  }
  // 0 and -1 stand for no channel, so there is nobody to follow; this returns before anything is
  // shown or changed.
  if (sid == 0 || sid == -1) return;
  logInfo("Kivo2AppDelegate", "quit previous channel when follow user into a new channel");
  auto& channel = ChannelModel::sharedObject();
  // Worked out before the join is started, because the call below may change the channel model's
  // ids.
  bool newChannel = static_cast<uint32_t>(sid) != channel.topSid() && static_cast<uint32_t>(sid) != channel.asid();
  // The waiting view and the status come after this call, so a refusal leaves nothing to undo.
  if (!ChannelUiModel::sharedObject().joinChannelWithSid(sid, followUid)) {
    logError("Kivo2AppDelegate", "error on follow user to channel");
    return;
  }
  if (newChannel) {
    switchToWaitingView(L("join_channel"));
  } else {
    // The followed user is in the same channel, so the room can open at once and the wait is just
    // for the sub-channel. The text set next is what the changeSubChannel handlers look for.
    switchToChannelView();
    switchToWaitingView(L("waitintentersubchannel"));
  }
  joinStatus_ = kJoining;
}

void Kivo2AppDelegate::joinLiveChannel(const std::shared_ptr<LiveInfo>& live) {
  if (!live || refuseJoinWhileBusy()) return;
  if (!isOnline(false)) {
    // Stored as a plain Object; handleDelayJoinChannel casts it back to LiveInfo and recognises a
    // live join by that cast.
    delayJoin({{kJoinChannelTypeKey, Value("Live")}, {kJoinChannelLiveInfoKey, Value(std::static_pointer_cast<platform::Object>(live))}});
    return;
  }
  auto& channel = ChannelModel::sharedObject();
  // Both the channel and the sub-channel must match. A live in another sub-channel of the current
  // channel still goes through a join.
  if (live->sid().value_or(-1) == channel.topSid() && live->subSid().value_or(-1) == channel.sid()) {
    switchToChannelView();
    return;
  }
  switchToWaitingView(L("join_channel"));
  ChannelUiModel::sharedObject().joinChannelLive(live);
  joinStatus_ = kJoining;
}

bool Kivo2AppDelegate::joinNextChannel() {
  // Counted before the checks, so a refused switch is in the statistics too.
  StatisticModel::sharedObject().switchChannel();
  auto& ui = ChannelUiModel::sharedObject();
  // The order matters: joinNextChannel() starts the switch and must run last, when no other join
  // is under way and a next channel can be joined.
  if (joinStatus_ != kJoinIdle || !ui.nextChannelJoinable() || !ui.joinNextChannel()) return false;
  joinStatus_ = kJoinSwitching;
  switchToWaitingView(L("join_channel"));
  platform::RunLoop::main().performAfter(this, platform::Selector(kSwitchChannelTimeout, [this] { switchChannelTimeout(); }),
                                         kJoinTimeout);
  return true;
}

// Returns false when another join is running or the UI model has nothing to start; in both cases
// the status and the waiting view are left alone.
bool Kivo2AppDelegate::joinLastChannel() {
  if (joinStatus_ != kJoinIdle || !ChannelUiModel::sharedObject().joinLastChannel()) return false;
  joinStatus_ = kJoinSwitching;
  switchToWaitingView(L("join_channel"));
  platform::RunLoop::main().performAfter(this, platform::Selector(kSwitchChannelTimeout, [this] { switchChannelTimeout(); }),
                                         kJoinTimeout);
  return true;
}

// False means that another join is running. True does not promise a join: it is also returned when
// the UI model declines, and then the status stays idle and no waiting view appears.
bool Kivo2AppDelegate::trackJoinChannel(uint32_t sid, uint32_t currentSid) {
  if (joinStatus_ != kJoinIdle) return false;
  if (ChannelUiModel::sharedObject().trackJoinChannel(sid, currentSid)) {
    joinStatus_ = kJoinTracking;
    switchToWaitingView(L("join_channel"));
    platform::RunLoop::main().performAfter(this, platform::Selector(kSwitchChannelTimeout, [this] { switchChannelTimeout(); }),
                                           kJoinTimeout);
  }
  return true;
}

void Kivo2AppDelegate::switchChannelTimeout() {
  // The timer may fire after the switch has already ended in another way; the status tells, and
  // then nothing is done.
  if (joinStatus_ != kJoinSwitching) return;
  logError("Kivo2AppDelegate", "switch channel timeout in kivoappdelegate;");
  ChannelUiModel::sharedObject().restoreSwitchChannel();
  MessageBox::warning("切换频道超时，准备返回原频道");
  // The waiting view stays up for the way back. This status also tells onChannelJoinFailed that
  // there is no further channel to fall back to.
  joinStatus_ = kJoinGoingBack;
}

void Kivo2AppDelegate::stopSwitchChannel() {
  // Ends a switch and nothing else: a plain join, a tracked one or a way back keeps its status and
  // its waiting view.
  if (joinStatus_ != kJoinSwitching) return;
  hideWaitingView();
  joinStatus_ = kJoinIdle;
}

void Kivo2AppDelegate::cancelJoinTimeouts() {
  platform::RunLoop::main().cancelPerforms(this, kSwitchChannelTimeout);
  platform::RunLoop::main().cancelPerforms(this, kDelayJoinChannelTimeout);
}

void Kivo2AppDelegate::onChannelJoinSuccess() {
  logInfo("Kivo2AppDelegate", "join channel success. with status:%d delayinfo:%s", joinStatus_,
          delayJoinChannelInfo_.debugDescription().c_str());
  // With neither a running nor a delayed join, the success belongs to a join this delegate did not
  // start, and no screen should open for it.
  if (joinStatus_ == kJoinIdle && delayJoinChannelInfo_.isNone()) return;
  joinStatus_ = kJoinIdle;
  delayJoinChannelInfo_ = Value();
  cancelJoinTimeouts();
  // Must be asked before hiding. A visible waiting view means the user is still waiting for the
  // room; if it is gone already, the join is settled without changing the screen.
  if (isWaitingViewVisible()) {
    hideWaitingView();
    switchToChannelView();
  }
}

// The warning for a failed join's reason; none for 8 (the account is in the channel on another device).
std::string Kivo2AppDelegate::joinFailureMessage(int64_t reason) {
  // -1 is the timeout. Reasons not listed, such as 7 or 9, share the general LoginResult_1 text.
  switch (reason) {
    case 2: return L("LoginResult_2");
    case 3: return L("ChannelNonExists");
    case 4: return L("ChannelDeleted");
    case 5: return L("ChannelIsFrozen");
    case 6: return L("ChannelIsFull");
    case -1: return L("timeout");
    case 8: return "";
    default: return L("LoginResult_1");
  }
}

void Kivo2AppDelegate::onChannelJoinFailed(const Notification& n) {
  logInfo("Kivo2AppDelegate", "==========join channel fail. status:%d info:%s", joinStatus_, n.userInfo.debugDescription().c_str());
  // Nothing was asked for through this delegate, so the failure may concern the channel whose room
  // is already open.
  if (joinStatus_ == kJoinIdle && delayJoinChannelInfo_.isNone()) {
    closeRoomOfLeftChannel(n.userInfo[kReasonKey]);
    return;
  }
  hideWaitingView();
  const Value& reason = n.userInfo[kReasonKey];
  if (reason.isNumber()) {
    int64_t result = reason.asInt();
    logInfo("Kivo2AppDelegate", "join channel fail with status:%d result:%" PRId64, joinStatus_, result);
    const std::string message = joinFailureMessage(result);
    if (result == 8) {
      // Kept in a member because the alert is answered after this method has returned. The tag set
      // below tells this alert from others that use the same delegate.
      candidateSid_ = static_cast<int32_t>(n.userInfo[kChannelSidKey].asInt());
      char text[512];
      std::snprintf(text, sizeof text, "您在其他设备上已登录频道，是否确认手机端进入%d频道，并将其他设备踢出频道", candidateSid_);
      auto alert = std::make_shared<::AlertView>("", text, this, "取消", std::vector<std::string>{"确认进入"});
      alert->setTag(kKickOtherClientAlertTag);
      alert->show();
    }
    // A failed track or switch does not end here; the earlier channel is restored first. For
    // example, a switch failing with 6 becomes kJoinGoingBack, and if the restore then fails with
    // 3, the last branch warns that the channel does not exist and returns to idle.
    if (joinStatus_ == kJoinTracking) {
      joinStatus_ = kJoinGoingBack;
      switchToWaitingView("跳转频道失败，正在进入之前的频道...");
      ChannelUiModel::sharedObject().restoreTrackedChannel();
    } else if (joinStatus_ == kJoinSwitching) {
      joinStatus_ = kJoinGoingBack;
      switchToWaitingView("换台失败，正在进入之前的直播...");
      ChannelUiModel::sharedObject().restoreSwitchChannel();
    } else {
      // Read before the status is reset, since the answer is still needed after the warning.
      bool wayBackFailed = joinStatus_ == kJoinGoingBack;
      joinStatus_ = kJoinIdle;
      if (!message.empty()) MessageBox::warning(message);
      if (wayBackFailed) {
        // With the way back failed too, a room on top has no channel to show and is closed. A room
        // below other screens is left where it is.
        if (auto* top = topViewController(); top && top->className() == "ChannelViewController")
          popViewController(top, needAnimation());
      }
    }
  } else {
    // Without a reason the join is over all the same: back to idle, so that later joins are not refused.
    logError("Kivo2AppDelegate", "Join channel error without result.");
    joinStatus_ = kJoinIdle;
  }
  cancelJoinTimeouts();
  delayJoinChannelInfo_ = Value();
}

void Kivo2AppDelegate::closeRoomOfLeftChannel(const Value& reason) {
  // A join this delegate did not start is the channel model entering again the channel the user is in
  // (after its login came back, or after the sub-channel move did not come). When it fails the model leaves
  // the channel, once this notice has been posted: a room still in the stack would wait for the channel
  // for good, so it goes, with the reason's warning. The screens above it stay.
  const std::string message = reason.isNumber() ? joinFailureMessage(reason.asInt()) : std::string();
  // The block captures this without owning it. The weak pointer expires with alive_, so it has to
  // be tested before any member is read.
  std::weak_ptr<bool> alive = alive_;
  platform::DispatchQueue::main()->async([this, alive, message] {
    // The state is checked afresh because a new join may have begun between the notice and this
    // turn; its room must not be closed.
    if (alive.expired() || joinStatus_ != kJoinIdle || !delayJoinChannelInfo_.isNone()) return;
    // A non-zero id means the model is in a channel after all, so the room still has something to
    // show.
    if (ChannelModel::sharedObject().topSid() != 0) return;
    auto* room = channelViewControllerInStack();
    if (!room || !navigationController_) return;
    logInfo("Kivo2AppDelegate", "the channel of the room was left after a failed join; the room closes");
    if (!message.empty()) MessageBox::warning(message);
    if (room == topViewController()) {
      popViewController(room, needAnimation());
      return;
    }
    // Works on a copy of the stack and hands it back without the room. popViewController would not
    // do here, because it also removes the screens above the one it is given.
    auto screens = navigationController_->viewControllers();
    std::erase_if(screens, [room](const auto& screen) { return screen.get() == room; });
    navigationController_->setViewControllers(std::move(screens), false);
  });
}

void Kivo2AppDelegate::onChannelJoinEvent(const Notification& n) {
  if (joinStatus_ == kJoinIdle && delayJoinChannelInfo_.isNone()) return;
  hideWaitingView();
  int64_t event = n.userInfo[kChannelEventTypeKey].asInt();
  std::string message = L("ChannelEvent_" + std::to_string(event));
  if (event >= 2 && event <= 4) {
    // Events 2 to 4 close the room along with any screens above it. Others, such as 5, just end
    // the join with their message.
    if (auto* room = channelViewControllerInStack()) popViewController(room);
  }
  MessageBox::error(message);
  cancelJoinTimeouts();
  delayJoinChannelInfo_ = Value();
  joinStatus_ = kJoinIdle;
}

void Kivo2AppDelegate::changeSubChannelRequestResult() {
  joinStatus_ = kJoinIdle;
  // Hides the view only if its text is the sub-channel one, so the waiting view of another join is
  // not taken away. The text key must stay the same as in joinChannelWithSid.
  if (hud_ && hud_->labelText() == L("waitintentersubchannel")) hideWaitingView();
}

void Kivo2AppDelegate::changeSubChannelResult() {
  // The status cannot tell this wait from a channel join, as both are kJoining, so the waiting
  // text decides. With another text the running join keeps its status.
  if (hud_ && hud_->labelText() == L("waitintentersubchannel")) {
    joinStatus_ = kJoinIdle;
    hideWaitingView();
  }
}

// Starts the join that delayJoin parked. Its kind is told by which keys are present, not by the
// type key: a live first, then a channel with a user to follow, then a plain channel.
void Kivo2AppDelegate::handleDelayJoinChannel() {
  if (delayJoinChannelInfo_.isNone()) {
    logError("Kivo2AppDelegate", "delay join channel work without delayjoin channelinfo status:%d", joinStatus_);
    joinStatus_ = kJoinIdle;
    return;
  }
  joinStatus_ = kJoinIdle;
  Value info = delayJoinChannelInfo_;
  auto& channel = ChannelModel::sharedObject();
  auto& ui = ChannelUiModel::sharedObject();
  if (auto live = std::dynamic_pointer_cast<LiveInfo>(info[kJoinChannelLiveInfoKey].asObject())) {
    int64_t sid = live->sid().value_or(-1);
    if (sid == channel.sid() || sid == channel.asid() || sid == channel.topSid()) {
      switchToChannelView();
    } else {
      ui.joinChannelLive(live);
      joinStatus_ = kJoining;
    }
  } else if (info.has(kJoinChannelSidKey) && info.has(kJoinChannelFollowUidKey)) {
    // This branch has to come before the plain one: an entry with both a channel id and a user to
    // follow would match that test as well, and the user would be lost.
    int32_t sid = static_cast<int32_t>(info[kJoinChannelSidKey].asInt());
    if (sid != 0 && sid != -1) {
      logInfo("Kivo2AppDelegate", "quit previous channel in delay join channel ");
      ui.quitChannel();
      // Set before the call, so that a result reported from within it finds a join in progress; a
      // false return takes it back below.
      joinStatus_ = kJoining;
      if (!ui.joinChannelWithSid(sid, static_cast<int32_t>(info[kJoinChannelFollowUidKey].asInt()))) {
        logError("Kivo2AppDelegate", "error on follow user to channel");
        // Nothing was started: take the waiting view away and accept joins again.
        hideWaitingView();
        joinStatus_ = kJoinIdle;
      }
    }
  } else if (info.has(kJoinChannelSidKey)) {
    int32_t sid = static_cast<int32_t>(info[kJoinChannelSidKey].asInt());
    if (static_cast<uint32_t>(sid) == channel.topSid() || static_cast<uint32_t>(sid) == channel.asid()) {
      switchToChannelView();
    } else {
      joinStatus_ = kJoining;
      ui.joinChannel(sid);
    }
  }
  // The parked join is used up. From here a started one is tracked by joinStatus_ alone.
  delayJoinChannelInfo_ = Value();
}

void Kivo2AppDelegate::delayJoinChannelTimeout() {
  if (delayJoinChannelInfo_.isNone()) {
    logError("Kivo2AppDelegate", "delay join channel timeout without delayjoin channelinfo status:%d", joinStatus_);
    joinStatus_ = kJoinIdle;
    return;
  }
  joinStatus_ = kJoinIdle;
  hideWaitingView();
  ChannelUiModel::sharedObject().quitChannel();
  MessageBox::warning(L("timeout"));
  // Clearing it keeps a login that arrives later from starting a join the user has already been
  // told has timed out.
  delayJoinChannelInfo_ = Value();
}

// ---------------------------------------------------------------------------------------------------------
// Calls.

void Kivo2AppDelegate::call(uint32_t uid) {
  auto& defaults = platform::UserDefaults::standard();
  // In network state 1, or once the user has allowed calls over other networks, the call starts
  // directly. Otherwise the alert asks first and this method ends without calling.
  if (NetworkInfo::sharedObject().networkState() != 1 && !defaults.boolForKey(kUDKeyCallViaWwanAllowed)) {
    // An earlier question still on screen is taken down without animation, so that two alerts for
    // different users do not pile up.
    if (callAlertView_ && callAlertView_->isVisible()) callAlertView_->dismissWithClickedButtonIndex(0, false);
    auto alert = std::make_shared<::AlertView>(L("warm_tips"), L("call_not_wifi_alert_note"), this, L("cancel"),
                                               std::vector<std::string>{L("continue")});
    // The alert carries the user id, because the answer arrives after this method has returned.
    alert->setITag(uid);
    callAlertView_ = alert;
    alert->show();
    return;
  }
  makeACall(uid);
}

void Kivo2AppDelegate::makeACall(uint32_t uid) {
  if (!sharedObject().isOnline(true)) return;
  auto model = UserInfoModel::sharedObject();
  auto info = model ? model->retrieveUserInfo(uid) : nullptr;
  // The user's state decides whether a call is possible, so missing information ends the attempt
  // with a message instead of calling blindly.
  if (!info || !info->status()) {
    logError("Kivo2AppDelegate", "the userInfo or userInfo.status is nil when make a call!");
    MessageBox::error(L("call_terminate_unknown"));
    return;
  }
  int32_t state = info->status()->state();
  // States 1 and 2 are both reported as the other side not being online; other values go on to the
  // call.
  if (state == 1 || state == 2) {
    MessageBox::error(L("call_peer_is_not_online"));
    return;
  }
  // Set and written out before the call begins, so that the mark is still there if the application
  // ends in the middle of it.
  platform::UserDefaults::standard().setBool(kCallCrashKey, true);
  platform::UserDefaults::standard().synchronize();
  if (!CallModel::sharedObject().call(uid)) return;
  auto talk = std::make_shared<TalkVC>();
  talk->setCallDir(1);
  // Presented over the navigation controller rather than pushed, so the call screen is not part of
  // the stack that the pop helpers work on.
  if (navigationController_) navigationController_->presentViewController(talk, false);
}
