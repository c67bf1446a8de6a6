/*
 * Ties the application together at its top: it builds the window, drawer and navigation stack at
 * launch, and turns system callbacks, notifications and dialog answers into calls on the models
 * and screens. Launch has a synchronous part that makes the screens and a part queued on the main
 * queue for crash reports, push registration and links. A channel join that cannot happen yet
 * waits in the user defaults (a link) or in delayJoinChannelInfo_, and a successful login takes it
 * up. Observers capture the delegate directly and are removed in the destructor, while openers and
 * queued blocks check a weak flag first.
 */
#include "ui/app/Kivo2AppDelegate.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "media/facade/RingUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/device/CrashReporter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/link/SdkConfig.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/im/core/KvPhoneUtil.h"
#include "service/im/model/CallModel.h"
#include "service/im/model/ImModel.h"
#include "service/link/ProtoLink.h"
#include "service/link/NetworkInfo.h"
#include "service/live/LiveModel.h"
#include "service/statistics/StatisticModel.h"
#include "service/storage/im/ImKeptMessages.h"
#include "service/storage/live/LiveInfo.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/directory/MySubscribeViewController.h"
#include "ui/profile/ChangePasswordController.h"
#include "ui/profile/FeedbackViewController.h"
#include "ui/profile/LoginManageViewController.h"
#include "ui/profile/PhotoAndWorksViewController.h"
#include "ui/im/ImConversation2ViewController.h"
#include "ui/im/TalkVC.h"
#include "ui/im/VipFaceRootController.h"
#include "ui/live/LiveBroadcastShell.h"
#include "ui/live/LiveBroadcastViewController.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ConfigModel.h"
#include "ui/shell/FeedbackModel.h"
#include "ui/shell/FirstResponderView.h"
#include "ui/shell/ScreenMakers.h"
#include "ui/shell/SetPasswordTipView.h"
#include "ui/shell/ShellConfig.h"
#include "ui/app/ShellLayouts.h"
#include "ui/app/SideDeck.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/shell/navigation/Kivo2UnexpectedGuests.h"
#include "ui/widgets/MessageBox.h"

using platform::Notification;
using platform::Value;

namespace {

// The delegate made last, not owned here: the constructor sets it and the destructor clears it.
Kivo2AppDelegate* g_current = nullptr;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

double nowSeconds() { return platform::Clock::current().now(); }

// "<0a1b2c3d 4e5f...>": the token as the service expects its description, four bytes a group.
std::string tokenDescription(const platform::Bytes& token) {
  std::string out = "<";
  char hex[3];
  for (size_t i = 0; i < token.size(); ++i) {
    // The space goes before each fourth byte except the first, so no space trails: five bytes 01
    // to 05 give "<01020304 05>".
    if (i && i % 4 == 0) out += ' ';
    std::snprintf(hex, sizeof hex, "%02x", token[i]);
    out += hex;
  }
  return out + ">";
}

// The leading decimal digits of a text as a number; 0 without any.
int64_t leadingInteger(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  // One sign is taken before the digits: "-5" gives -5, "12ab" gives 12, and "ab" or an empty text
  // gives 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  // The limit is tested before each digit, so the value stays below about ten times 2^40 and
  // cannot overflow. A number cut short this way is still far above UINT32_MAX, so the range check
  // in handleUrlLaunch() refuses it instead of seeing a wrapped, plausible id.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < (INT64_C(1) << 40); ++i)
    value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

bool isWebAddress(const std::string& url) {
  std::string scheme = platform::urlScheme(url);
  // Schemes are case-insensitive, so "HTTPS" must pass as well. The cast to unsigned char is
  // needed because std::tolower is undefined for negative values.
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
}

// Replaces one placeholder, "%@" if there is one, else "%s"; both are two characters long. The
// inserted text is not read as a format, so a percent sign in it does no harm, and a format
// without a placeholder comes back unchanged.
std::string fill(const std::string& format, const std::string& a) {
  std::string out = format;
  auto at = out.find("%@");
  if (at == std::string::npos) at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, a);
  return out;
}

// The screen folders' objects the composition root's start-up makes: the VIP face screens of the smiley
// panel, and the channel room's side of the live model.
ScreenMakers screenMakers() {
  ScreenMakers makers;
  makers.vipFaceScreens = [] { return std::make_shared<ImVipFaceScreens>(); };
  makers.hookUpChannelRoom = [](const std::shared_ptr<LiveModel>& model) {
    model->setCurrentLiveInfoProvider([] { return ChannelUiModel::sharedObject().getCurrentLiveInfo(); });
    // The request handed to the shared room holds the model weakly, so the room does not keep it
    // alive; once the model is gone the request does nothing.
    std::weak_ptr<LiveModel> weak = model;
    auto& room = ChannelUiModel::sharedObject();
    room.setRecommendListRequest([weak](int32_t liveId, int32_t sid, int32_t subSid) {
      if (auto m = weak.lock()) m->requestRedommendList(liveId, sid, subSid);
    });
  };
  return makers;
}

}  // namespace

Kivo2AppDelegate& Kivo2AppDelegate::sharedObject() {
  // The constructor sets g_current itself, so after the first call the fallback is found through
  // it. It is not deleted, so references to it stay valid until the process ends.
  if (!g_current) {
    // Reached only before the process made its delegate (tests of single screens).
    static Kivo2AppDelegate* fallback = new Kivo2AppDelegate();
    return *fallback;
  }
  return *g_current;
}

// Unlike sharedObject(), this does not make a delegate: the result is null before one exists and
// after the current one has gone, so callers must check it.
Kivo2AppDelegate* Kivo2AppDelegate::current() { return g_current; }

Kivo2AppDelegate::Kivo2AppDelegate() {
  g_current = this;
  ShellNavigator::setCurrent(this);
  // Done in the constructor, and so ahead of the launch method, where the first use of AppModel
  // builds the models.
  ScreenMakers::registered() = screenMakers();
}

Kivo2AppDelegate::~Kivo2AppDelegate() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  // The drawer, the navigation controller and the dialogs may have other owners and outlive the
  // delegate. Clearing their delegate pointers keeps them from calling into a destroyed object.
  if (deck_) deck_->setDelegate(nullptr);
  if (navigationController_) navigationController_->setDelegate(nullptr);
  if (callAlertView_) callAlertView_->setDelegate(nullptr);
  if (kickNoteWebView_) kickNoteWebView_->setDelegate(nullptr);
  // The shared slots are cleared only while they still point here: a delegate made later has put
  // itself there, and its registration must survive the end of this one.
  if (ShellNavigator::current() == this) ShellNavigator::setCurrent(nullptr);
  if (g_current == this) {
    g_current = nullptr;
    ScreenMakers::registered() = {};
  }
}

// ---------------------------------------------------------------------------------------------------------
// Launch.

bool Kivo2AppDelegate::applicationDidFinishLaunchingWithOptions(platform::Application& app, const Value& options) {
  app.setStatusBarHidden(false);
  SdkConfig::setSupportIm(true);
  SdkConfig::setSupportQun(true);
  SdkConfig::setSupportSocialNotice(true);
  SdkConfig::setSupportVideo(true);
  // Zero means the application has not left the front yet;
  // applicationDidReceiveRemoteNotification() ignores pushes in that state.
  lastTimeResignActive_ = 0;
  delayJoinChannelInfo_ = Value();
  joinStatus_ = kJoinIdle;
  // Comes before AppModel is first used below, so notices posted while the models are being built
  // already find their observers.
  registerObservers();

  // The openers and the queued block below can be called after the delegate has gone. The weak
  // flag expires together with alive_, and each of them tests it before touching the delegate.
  std::weak_ptr<bool> alive = alive_;
  // The sharing clients open their login pages through the delegate (filled before the composition root
  // makes the first share model).
  ShareShell::setLoginPageOpener([this, alive](const std::string& title, const WeiboLoginRequest& request,
                                               std::shared_ptr<UIWeiboWebViewDelegate> delegate) {
    if (!alive.expired()) switchToWeiboWebViewController(title, request, std::move(delegate));
  });
  // The password change behind the set-password tip and the terminal management behind the title view's
  // online status.
  SetPasswordTipView::setPasswordChangeOpener([this, alive] {
    if (!alive.expired()) pushViewController(std::make_shared<ChangePasswordController>(), true);
  });
  Kivo2NavigationTitleWithOnlineStatusView::setLoginManagerOpener([this, alive] {
    if (!alive.expired()) pushViewController(std::make_shared<LoginManageViewController>(), true);
  });
  // The photo wall the broadcast screen opens after a broadcast kept as a work.
  LiveBroadcastViewController::setWorksWallOpener([this, alive](const std::shared_ptr<UserInfo>& owner) {
    if (alive.expired()) return;
    auto wall = std::make_shared<PhotoAndWorksViewController>();
    wall->setOwner(owner);
    pushViewController(wall, true);
  });
  // Queued instead of called, so it runs after this method has returned to the main loop. By then
  // the window and the navigation stack exist, which a launch link needs to pop to the root and
  // show the channel.
  platform::DispatchQueue::main()->async([this, alive, options] {
    if (!alive.expired()) deferredStart(options);
  });

  registerShellLayouts();
  window_ = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  window_->setBackgroundColor(platform::Color::white(1));

  // The first use of the composition root builds the application's models.
  int64_t startTab = AppModel::sharedObject().configModel()->loadMainTab();
  const Value& push = options[platform::kApplicationLaunchOptionsRemoteNotificationKey];
  // This runs while navigationController_ is still null. Type 1 therefore only leaves the flag
  // openSubscriptionsAtLaunch_, and type 2 schedules its join for later. A push of another type is
  // not handled, and the application then starts on tab 1 in place of the stored tab.
  if (push.isDictionary() && !handleRemoteNotification(push, true)) startTab = 1;

  center_ = std::make_shared<CenterViewController>(static_cast<uint32_t>(startTab));
  deck_ = std::make_shared<platform::SideDrawerController>(center_, center_->leftSidebarController(),
                                                           center_->rightSidebarController());
  deck_->navigationIntegrated = true;
  deck_->delegatesToChildren = true;
  deck_->setDelegate(this);

  navigationController_ = std::make_shared<Kivo2NavigationController>(deck_);
  navigationController_->setDelegate(this);
  navigationController_->setNavigationBarHidden(false, false);
  app.setStatusBarStyle(2);

  Kivo2UnexpectedGuests::initialize();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kAnUnexpectedGuestIsAboutToAppearNotification, [this](const Notification&) { onUnexpectedGuestIsComing(); });

  window_->setRootViewController(navigationController_);
  window_->makeKeyAndVisible();
  // The flag left by a launch push is read and cleared in one step. The screen is pushed only here
  // because the navigation controller has to exist and be in the window first.
  if (std::exchange(openSubscriptionsAtLaunch_, false))
    pushViewController(std::make_shared<MySubscribeViewController>(AppModel::sharedObject().liveModel()), false);
  return true;
}

// These observers capture the delegate without the weak flag, so they depend on the removal in the
// destructor; applicationWillTerminate() removes them as well.
void Kivo2AppDelegate::registerObservers() {
  auto& c = platform::NotificationCenter::defaultCenter();
  c.addObserver(this, kChannelJoinFailedNotification, [this](const Notification& n) { onChannelJoinFailed(n); });
  c.addObserver(this, kChannelJoinSuccessedNotification, [this](const Notification&) { onChannelJoinSuccess(); });
  c.addObserver(this, kFeedbackNotificationName, [this](const Notification& n) { handleFeedbackResult(n); });
  c.addObserver(this, kAppVersionFileDownloadedNotification, [this](const Notification&) { handleAppVersionDownloaded(); });
  c.addObserver(this, kChannelEventNotification, [this](const Notification& n) { onChannelJoinEvent(n); });
  c.addObserver(this, kLoginSucceededNotification, [this](const Notification&) { handleLoginSucceeded(); });
  c.addObserver(this, kLoginEventNotification, [this](const Notification& n) { handleLoginEvent(n); });
  c.addObserver(this, kAnonymousLoginSucceededNotification, [this](const Notification&) { handleAnonymousLoginSucceeded(); });
  c.addObserver(this, kIncomingCallNotification, [this](const Notification&) { onIncomingCall(); });
  c.addObserver(this, kCallEndNotification, [this](const Notification& n) { onCallTerminatedReason(n); });
  c.addObserver(this, kSubChannelChangedNotification, [this](const Notification&) { changeSubChannelResult(); });
  c.addObserver(this, kChannelFollowChangeSubErrorNotification, [this](const Notification&) { changeSubChannelRequestResult(); });
  c.addObserver(this, kImStorageFullNotification, [this](const Notification& n) {
    // A notice without a dictionary is treated as an empty one, and a missing key counts as true.
    // A bare notice therefore shows the text for a full disk with the messages kept on disk.
    const auto& info = n.userInfo.isDictionary() ? n.userInfo.asDictionary() : Value::Dictionary{};
    const auto onDisk = info.find(kImStorageFullKeptOnDiskKey);
    const auto diskFull = info.find(kImStorageFullDiskFullKey);
    showStorageFullAlert(onDisk == info.end() || onDisk->second.asBool(),
                         diskFull == info.end() || diskFull->second.asBool());
  });
  setObservesLoginFailures(true);
}

void Kivo2AppDelegate::setObservesLoginFailures(bool observes) {
  auto& c = platform::NotificationCenter::defaultCenter();
  // Removing first makes repeated calls harmless: switching on twice still leaves one observer,
  // where two would show the error message and the login view twice for one failure.
  c.removeObserver(this, kLoginFailedNotification);
  if (observes) c.addObserver(this, kLoginFailedNotification, [this](const Notification& n) { onLoginFailed(n); });
}

void Kivo2AppDelegate::deferredStart(const Value& options) {
  // Crash reporting comes first, so that a crash in the steps below can be caught.
  enableCrashReport();
  // Registers when the setting has not been stored, as on a first run, or is stored as true. A
  // failed registration stores false, so later launches do not try again on their own until a
  // registration has succeeded.
  if (!defaults().hasKey(kUDKeyPushEnabled) || defaults().boolForKey(kUDKeyPushEnabled))
    platform::Application::sharedApplication().registerForRemoteNotificationTypes(kRemotePushTypes);
  AppModel::sharedObject().checkAppUpdate(ShellConfig::current().versionFileUrl());
  StatisticModel::sharedObject().installKivo();
  StatisticModel::sharedObject().updateClient();
  const Value& url = options[platform::kApplicationLaunchOptionsURLKey];
  // The link is stored before it is handled: handleUrlLaunch() reads it from the defaults, and it
  // must stay there if nobody is signed in yet.
  saveLaunchUrl(url.isString() ? std::optional<std::string>(url.asString()) : std::nullopt);
  handleUrlLaunch();
}

void Kivo2AppDelegate::enableCrashReport() {
  auto& reporter = platform::CrashReporter::sharedReporter();
  // The report left by an earlier run is read and purged before the reporter is enabled for this
  // run.
  if (reporter.hasPendingCrashReport()) handleCrashReport();
  platform::Error error;
  if (!reporter.enableCrashReporter(&error))
    logError(__func__, "Warning: Could not enable crash reporter: %s", error.description.c_str());
}

void Kivo2AppDelegate::handleCrashReport() {
  auto& reporter = platform::CrashReporter::sharedReporter();
  platform::Error error;
  auto data = reporter.loadPendingCrashReport(&error);
  if (!data) {
    logError(__func__, "Could not load crash report: %s", error.description.c_str());
  } else if (auto report = platform::CrashReporter::parse(*data)) {
    // Logged before the feedback goes out, because the day's log travels with feedback.
    logError(__func__, "##crash##\r\n%s", platform::CrashReporter::formatText(*report).c_str());
    std::make_shared<FeedbackModel>()->sendCrashReport();
  } else {
    logError(__func__, "Could not parse crash report");
  }
  // Purged on each path, also when the report could not be loaded or parsed. Otherwise the same
  // report would be taken up again at the next launch.
  reporter.purgePendingCrashReport();
}

// ---------------------------------------------------------------------------------------------------------
// Application link.

bool Kivo2AppDelegate::applicationOpenURLSourceApplicationAnnotation(platform::Application&, const std::string& url,
                                                                    const std::string&, const Value&) {
  if (url.empty()) return false;
  saveLaunchUrl(url);
  handleUrlLaunch();
  // True means that the link was accepted, not that a channel was joined: it may still be waiting
  // for a login, or not be a channel link.
  return true;
}

void Kivo2AppDelegate::saveLaunchUrl(const std::optional<std::string>& url) {
  // No link, or an empty one, leaves a link saved earlier untouched.
  if (!url || url->empty()) return;
  defaults().setString(kAppLaunchUrlKey, *url);
  // The time is stored along with the link because hasLaunchUrl() works out the link's age from
  // it. The two keys are written and removed together.
  defaults().setDouble(kAppLaunchUrlDateKey, nowSeconds());
  defaults().synchronize();
}

void Kivo2AppDelegate::removeLaunchUrl() {
  defaults().removeObject(kAppLaunchUrlKey);
  defaults().removeObject(kAppLaunchUrlDateKey);
  defaults().synchronize();
}

bool Kivo2AppDelegate::hasLaunchUrl() {
  if (!defaults().hasKey(kAppLaunchUrlKey)) return false;
  // More than a plain query: a link older than kLaunchUrlLifetime is deleted while asking.
  // handleLoginSucceeded() asks here first, so a late login does not pull the user into a channel
  // from a link long forgotten.
  if (nowSeconds() - defaults().doubleForKey(kAppLaunchUrlDateKey) > kLaunchUrlLifetime) {
    removeLaunchUrl();
    return false;
  }
  return true;
}

// Follows the link stored in the defaults. After the prefix, "1234/56" means channel 1234 with
// sub-channel 56, and "1234" alone means sub-channel 0.
void Kivo2AppDelegate::handleUrlLaunch() {
  std::string url = defaults().stringForKey(kAppLaunchUrlKey);
  const std::string prefix = kApplicationLinkChannelPrefix;
  if (url.compare(0, prefix.size(), prefix) != 0) return;
  std::string rest = url.substr(prefix.size());
  if (rest.empty()) return;
  auto slash = rest.find('/');
  // Without a slash, find() gives npos and substr() takes the whole rest.
  int64_t sid = leadingInteger(rest.substr(0, slash));
  if (sid <= 0 || sid > UINT32_MAX) return;
  // Without a login the link stays in the defaults, and handleLoginSucceeded() comes back to it.
  if (!AuthModel::sharedObject().loggedIn()) return;
  int64_t subSid = slash == std::string::npos ? 0 : leadingInteger(rest.substr(slash + 1));
  // A sub-channel out of range becomes 0, so the link still leads to its channel; a bad channel id
  // was refused above.
  if (subSid < 0 || subSid > UINT32_MAX) subSid = 0;
  popToRootViewController(false);
  ChannelModel::sharedObject().followChannelWithSubSid(static_cast<uint32_t>(sid), static_cast<uint32_t>(subSid));
  switchToChannelView();
  // Removed only after the channel has been requested, so that the next login does not follow the
  // same link again.
  removeLaunchUrl();
}

void Kivo2AppDelegate::handleLoginSucceeded() {
  // A waiting link goes before a delayed join; delayJoinChannelInfo_ is looked at only when there
  // is no usable link.
  if (hasLaunchUrl()) handleUrlLaunch();
  else if (!delayJoinChannelInfo_.isNone()) handleDelayJoinChannel();
}

void Kivo2AppDelegate::handleAnonymousLoginSucceeded() { handleLoginSucceeded(); }

// ---------------------------------------------------------------------------------------------------------
// Push registration and pushes.

std::string Kivo2AppDelegate::maskedDeviceToken(const platform::Bytes& token) {
  std::string hex = tokenDescription(token);
  std::string digits;
  for (char c : hex)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  // Shows the last four digits only when there are more than four: a 32-byte token ending in ab cd
  // gives "<32 bytes, ...abcd>", while a 2-byte token would show none, since four digits would be
  // all of it.
  std::string tail = digits.size() > 4 ? digits.substr(digits.size() - 4) : std::string();
  return "<" + std::to_string(token.size()) + " bytes, ..." + tail + ">";
}

void Kivo2AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::Application&,
                                                                                  const platform::Bytes& token) {
  // The day's log travels with feedback: the token is shown masked.
  logInfo(__func__, "Did register remote notification, devToken=%s", maskedDeviceToken(token).c_str());
  // Remembered so that deferredStart() registers again at the next launch.
  defaults().setBool(kUDKeyPushEnabled, true);
  // The service gets the full token, in the grouped form; the masked form is for the log.
  AuthModel::sharedObject().updatePushId(tokenDescription(token));
  Value::Dictionary info{{kRemoteNotificationRegisterResultKey, Value(true)}};
  // weak_from_this().lock() gives a null sender, not an exception, when no shared pointer owns the
  // delegate. Observers should read the outcome from the dictionary.
  platform::NotificationCenter::defaultCenter().post(kRemoteNotificationRegisterResultNotification, weak_from_this().lock(), Value(info));
}

void Kivo2AppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(platform::Application&,
                                                                                  const platform::Error& error) {
  logError(__func__, "Register remote notification failed, error: %s", error.description.c_str());
  // Keeps deferredStart() from registering by itself at later launches; switchRemotePush(true) can
  // still start a new attempt.
  defaults().setBool(kUDKeyPushEnabled, false);
  MessageBox::warning(L("reg_remote_push_fail") + ": " + error.description);
  Value::Dictionary info{{kRemoteNotificationRegisterResultKey, Value(false)}};
  platform::NotificationCenter::defaultCenter().post(kRemoteNotificationRegisterResultNotification, weak_from_this().lock(), Value(info));
}

void Kivo2AppDelegate::switchRemotePush(bool on) {
  auto& app = platform::Application::sharedApplication();
  // Switching on only asks for a token, which reaches the service later through the registration
  // callback. Switching off has no such callback to wait for, so the id is withdrawn from the
  // service at once.
  if (on) {
    app.registerForRemoteNotificationTypes(kRemotePushTypes);
  } else {
    app.unregisterForRemoteNotifications();
    AuthModel::sharedObject().updatePushId(std::nullopt);
  }
}

// Acts on a push and answers whether its type is one it knows. True can come back before anything
// is on screen, because both types may put off their work.
bool Kivo2AppDelegate::handleRemoteNotification(const Value& payload, bool isLaunch) {
  int64_t type = payload["msgtype"].asInt();
  std::printf("remote message type=%" PRId64 "\n", type);
  // The payload may carry a value as text or as a number; "sid": "12" and "sid": 12 both give
  // "12".
  auto text = [&](const char* key) {
    const Value& v = payload[key];
    return v.isString() ? v.asString() : std::to_string(v.asInt());
  };
  if (type == 1) {
    std::printf("============sid=%s,subSid=%s,liveCategory=%s,liveUid=%s===================\n", text("sid").c_str(),
                text("subsid").c_str(), text("live_category").c_str(), text("zhubo_uid").c_str());
    // At launch the navigation stack is not made yet: the screen opens once it is.
    if (!navigationController_) {
      openSubscriptionsAtLaunch_ = true;
      return true;
    }
    pushViewController(std::make_shared<MySubscribeViewController>(AppModel::sharedObject().liveModel()), false);
    return true;
  }
  if (type == 2) {
    std::printf("============vadavor push sid=%s,subSid=%s,liveUid=%s===================\n", text("sid").c_str(),
                text("subsid").c_str(), text("zhubo_uid").c_str());
    auto live = std::make_shared<LiveInfo>();
    live->setSid(leadingInteger(text("sid")));
    live->setSubSid(leadingInteger(text("subsid")));
    std::weak_ptr<bool> alive = alive_;
    // The join runs after this method has returned true, 2.5 seconds later at launch and 1 second
    // later otherwise. The block shares ownership of the live record, but it must check that the
    // delegate still exists.
    platform::DispatchQueue::main()->after(isLaunch ? 2.5 : 1.0, [this, alive, live] {
      if (alive.expired()) return;
      StatisticModel::sharedObject().setChannelStatForJoinSource(114);
      joinLiveChannel(live);
    });
    return true;
  }
  return false;
}

void Kivo2AppDelegate::applicationDidReceiveRemoteNotification(platform::Application& app, const Value& userInfo) {
  std::printf("receive remote push:%s\n", userInfo.toJson().c_str());
  if (lastTimeResignActive_ == 0) return;
  // Acts only on a push that arrives in the Inactive state more than a second after the
  // application left the front. With 100 stored as the time of leaving, a push at 100.5 is ignored
  // and one at 130 is handled.
  if (nowSeconds() - lastTimeResignActive_ > 1 && app.applicationState() == platform::ApplicationState::Inactive)
    handleRemoteNotification(userInfo, false);
  // Back to zero whether or not the push was handled, so at most one push is handled for each time
  // the application leaves the front.
  lastTimeResignActive_ = 0;
}

void Kivo2AppDelegate::applicationDidReceiveLocalNotification(platform::Application&,
                                                              const platform::LocalNotification& notification) {
  const std::string type = notification.userInfo[kLocalNotificationTypeKey].asString();
  auto im = ImModel::sharedObject();
  // The notification itself is used only for its type; the peer whose conversation to open was
  // noted in the IM model, where 0 means none.
  if (type == kImLocalNotificationType && im && im->uidInBackground() != 0) {
    int32_t uid = im->uidInBackground();
    // Cleared before the early returns below, so the same peer is not opened again by a later
    // notification, even when a broadcast on screen stops this one.
    im->setUidInBackground(0);
    // A broadcast on screen is not interrupted.
    if (dynamic_cast<LiveBroadcastShell*>(topViewController())) return;
    // The conversation with the peer: an open one is brought back to the top, else a new one is pushed.
    if (navigationController_) {
      for (const auto& screen : navigationController_->viewControllers()) {
        auto* conversation = dynamic_cast<ImConversation2ViewController*>(screen.get());
        // Searches the whole stack, not just the top. Popping back to the open conversation avoids
        // a second screen for the same peer.
        if (conversation && conversation->peerId() == static_cast<uint32_t>(uid)) {
          navigationController_->popToViewController(conversation, true);
          return;
        }
      }
    }
    if (auto screen = ImConversation2ViewController::conversationWithPeerId(static_cast<uint32_t>(uid), true))
      pushViewController(screen, false);
  } else if (type == kLiveLocalNotificationType) {
    const auto& liveModel = AppModel::sharedObject().liveModel();
    if (liveModel && liveModel->liveNotifiedInBackground()) {
      StatisticModel::sharedObject().setChannelStatForJoinSource(114);
      switchToLiveWhenNotified(liveModel->liveNotifiedInBackground());
      // Cleared after use, so one notified broadcast is entered once.
      liveModel->setLiveNotifiedInBackground(nullptr);
    }
  } else if (type == kIncomingCallLocalNotificationType) {
    RingUtil::playRing();
  }
}

void Kivo2AppDelegate::switchToLiveWhenNotified(const std::shared_ptr<LiveInfo>& live) {
  if (!live) return;
  // The subscriptions screen is pushed without animation and the join follows at once, unlike the
  // delayed join of a remote push.
  pushViewController(std::make_shared<MySubscribeViewController>(AppModel::sharedObject().liveModel()), false);
  joinLiveChannel(live);
}

// ---------------------------------------------------------------------------------------------------------
// Lifecycle.

void Kivo2AppDelegate::applicationWillResignActive(platform::Application&) {
  // Stored in whole seconds, so the fraction is dropped: leaving at 100.9 is kept as 100.
  // applicationDidReceiveRemoteNotification() measures from this value.
  lastTimeResignActive_ = static_cast<uint32_t>(nowSeconds());
  if (auto call = CallModel::shared()) {
    call->pauseCallVideo();
    // Covers a call that is already ringing when the application leaves the front;
    // onIncomingCall() covers one that arrives while it is not active.
    if (call->isIncoming() && !call->hasTalked()) showIncomingNotify();
  }
}

void Kivo2AppDelegate::applicationDidEnterBackground(platform::Application&) {
  AppModel::sharedObject().refreshIconBadgeNumber();
}

void Kivo2AppDelegate::applicationWillEnterForeground(platform::Application& app) {
  StatisticModel::sharedObject().showView(AuthModel::sharedObject().myUid());
  // Coming back to the front makes the pending local notifications pointless, the one for an
  // incoming call included.
  app.cancelAllLocalNotifications();
}

void Kivo2AppDelegate::applicationDidBecomeActive(platform::Application&) {
  // The counterpart of the pause in applicationWillResignActive().
  if (auto call = CallModel::shared()) call->resumeCallVideo();
}

void Kivo2AppDelegate::applicationDidReceiveMemoryWarning(platform::Application&) {
  AppModel::sharedObject().decodedClubEmotionDict().clear();
}

void Kivo2AppDelegate::applicationWillTerminate(platform::Application&) {
  // Texts still waiting for their second go out before the IM service hears we leave, and the notices it
  // sent before answering that are taken in. The link then closes at once: what the service sends later
  // waits there for the next sign-in, instead of going to a link nobody reads while the application ends.
  if (auto im = ImModel::sharedObject()) im->goOfflineAsTheApplicationEnds();
  ProtoLink::sharedObject().disconnect();
  // Observers are removed last, so that notices posted while the IM service is taking its leave
  // are still handled.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---------------------------------------------------------------------------------------------------------
// Calls' events.

void Kivo2AppDelegate::showIncomingNotify() {
  auto call = CallModel::shared();
  std::string text = L("call_status_incoming");
  if (call && call->peerInfo()) {
    auto peer = call->peerInfo();
    // The user's own remark for the peer is preferred, an empty remark counts as none, and then
    // the nickname is used. Without a peer the notification shows just the general text.
    std::string name = peer->remark() && !peer->remark()->empty() ? *peer->remark() : peer->nickName().value_or("");
    text = name + text;
  }
  // The type stored here comes back in applicationDidReceiveLocalNotification(), which answers
  // this one by playing the ring.
  Value::Dictionary info{{kLocalPushNotificationKey, Value(kLocalPushIncomingCall)},
                         {kLocalNotificationTypeKey, Value(kIncomingCallLocalNotificationType)}};
  AppModel::sharedObject().addLocalPushNotification(text, L("view"), Value(info));
}

// Clears the way for the call screen: the waiting view, a screen presented over the top one and an
// own broadcast all go before TalkVC is presented.
void Kivo2AppDelegate::onIncomingCall() {
  auto& app = platform::Application::sharedApplication();
  if (app.applicationState() != platform::ApplicationState::Active) showIncomingNotify();
  hideWaitingView();
  if (auto* top = topViewController(); top && top->presentedViewController()) top->dismissViewControllerAnimated(false);
  // The call ends an own live broadcast.
  if (auto* shell = dynamic_cast<LiveBroadcastShell*>(topViewController())) {
    // Popping may drop the last reference the navigation stack held to the shell. This shared
    // pointer keeps it alive for the call to didPopActionInIos5() that follows.
    auto keep = shell->sharedController();
    if (navigationController_) navigationController_->popViewControllerAnimated(false);
    shell->didPopActionInIos5();
    showStatusBar();
  }
  auto talk = std::make_shared<TalkVC>();
  talk->setCallDir(2);
  if (deck_) deck_->closeSide(true);
  if (navigationController_) navigationController_->presentViewController(talk, false);
}

void Kivo2AppDelegate::onCallTerminatedReason(const Notification& n) {
  // Index 0 is an answer for which clickedButtonAtIndex() does nothing with this alert, so
  // dismissing it cannot start a call.
  if (callAlertView_ && callAlertView_->isVisible()) callAlertView_->dismissWithClickedButtonIndex(0, true);
  // With the application active no local notification is needed; the rest is for a call that ended
  // while the user was elsewhere.
  if (platform::Application::sharedApplication().applicationState() == platform::ApplicationState::Active) return;
  int64_t type = n.userInfo[kCallEndReasonKey].asInt();
  if (type == 0) {
    logError(__func__, "Failed to notify user, unkown callLogType");
    return;
  }
  // Only these reasons are worth a notification; calls that ended for others pass silently.
  if (type != 1 && type != 11 && type != 13) return;
  std::string text = KvPhoneUtil::getCallLogStr(static_cast<int32_t>(type)).value_or("");
  auto call = CallModel::shared();
  if (call && call->peerInfo()) {
    auto peer = call->peerInfo();
    std::string name = peer->remark() && !peer->remark()->empty() ? *peer->remark() : peer->nickName().value_or("");
    text = name + ":" + text;
  }
  // Carries the IM type, not the call type, so it is answered in the branch that opens a
  // conversation instead of playing the ring.
  Value::Dictionary info{{kLocalPushNotificationKey, Value(1)}, {kLocalNotificationTypeKey, Value(kImLocalNotificationType)}};
  AppModel::sharedObject().addLocalPushNotification(text, L("view"), Value(info));
}

// ---------------------------------------------------------------------------------------------------------
// Account events, feedback and version.

void Kivo2AppDelegate::onLoginFailed(const Notification& n) {
  int64_t result = n.userInfo[kLoginResultKey].asInt();
  // The result number is part of the text's key: result 5 looks up "LoginResult_5", so each result
  // that can occur needs an entry of its own.
  MessageBox::error(L("LoginResult_" + std::to_string(result)));
  logInfo(__func__, "Login failed:%" PRId64, result);
  switchToLoginView();
}

void Kivo2AppDelegate::handleLoginEvent(const Notification& n) {
  int64_t event = n.userInfo[kLoginEventKey].asInt();
  if (event == 3 || event == 5) {
    showKickNoteAlert(event, n.userInfo[kLoginEventKickNoteKey].asString());
    popToRootViewController(true);
  } else if (event == 4) {
    // The channel is left before its screens are popped.
    ChannelUiModel::sharedObject().quitChannel();
    popToRootViewController(true);
    // The sheet's answer handler recognises it by this exact title, so the two texts must change
    // together. The order of the other buttons matters as well: the first signs in again, the
    // second switches the account.
    auto sheet = std::make_shared<platform::ActionSheet>("您的账号在另一台设备登陆", this, "退出", "",
                                                         std::vector<std::string>{"重新登录", "切换账号"});
    sheet->showInWindow();
  }
}

void Kivo2AppDelegate::showStorageFullAlert(bool keptOnDisk, bool diskFull) {
  // Two choices give four texts: diskFull chooses between a full disk and a refused write, and
  // keptOnDisk set to false chooses the variant that says the reserve has been used.
  const std::string text = diskFull ? (keptOnDisk ? L(kStorageFullText) : L(kStorageFullReserveUsedText))
                                     : (keptOnDisk ? L(kStorageRefusedText) : L(kStorageRefusedReserveUsedText));
  // No delegate is given, so the answer to this alert does not reach clickedButtonAtIndex().
  auto alert = std::make_shared<::AlertView>("", text, nullptr, L("confirm"));
  alert->show();
}

void Kivo2AppDelegate::showKickNoteAlert(int64_t event, const std::string& kickNote) {
  // The same string serves three times: as the alert's text, as the mark by which its label is
  // found below, and as the HTML to load.
  std::string message = "\r\n你因涉嫌" + kickNote + "\r\n";
  auto alert = std::make_shared<::AlertView>(event == 3 ? "此账号已被禁用" : "此账号已被冻结", message, this, "切换账号",
                                             std::vector<std::string>{"退出"});
  alert->show();
  // The note may carry the service's HTML: it is shown in a web view that runs no scripts, in place of the
  // alert's body; a tapped link leaves the application only for a web address.
  platform::View* body = findTextViewOfAlertView(*alert);
  // The body is a text view in some alerts and a label in others. The label is recognised by its
  // text, because the alert has other labels, such as its title.
  if (!body) {
    for (auto& sub : alert->subviews())
      if (auto* label = dynamic_cast<platform::Label*>(sub.get()); label && label->text() == message) body = label;
  }
  // With neither found, the alert simply keeps its plain text.
  if (!body) return;
  // Takes the place and rounding of the body, which is hidden, not removed. It is kept in a member
  // so that the destructor can clear its delegate.
  kickNoteWebView_ = std::make_shared<platform::WebView>(body->frame());
  kickNoteWebView_->setBackgroundColor(platform::Color::clear());
  kickNoteWebView_->setClipsToBounds(true);
  kickNoteWebView_->layer().cornerRadius = body->layer().cornerRadius;
  // Set before loading, so that shouldStartLoadWithRequest() is asked from the first request on.
  kickNoteWebView_->setDelegate(this);
  kickNoteWebView_->loadHTMLString(message);
  body->setHidden(true);
  alert->addSubview(kickNoteWebView_);
}

platform::View* Kivo2AppDelegate::findTextViewOfAlertView(platform::AlertView& alert) {
  // Looks at direct subviews only. The alert keeps ownership of the view returned, so the pointer
  // is good only as long as the alert holds it.
  for (auto& sub : alert.subviews())
    if (auto* text = dynamic_cast<platform::TextView*>(sub.get())) return text;
  return nullptr;
}

bool Kivo2AppDelegate::shouldStartLoadWithRequest(platform::WebView&, const platform::UrlRequest& request,
                                                  platform::WebViewNavigationType type) {
  // Loading the note itself is no click and must be let through, or the view would stay empty. A
  // clicked link gets false in either case, so the note is not replaced inside the alert.
  if (type != platform::WebViewNavigationType::LinkClicked) return true;
  if (isWebAddress(request.url)) platform::Application::sharedApplication().openURL(request.url);
  else logError(__func__, "a link of the kick note that is no web address is refused");
  return false;
}

void Kivo2AppDelegate::handleFeedbackResult(const Notification& n) {
  // The result travels as the sender of the notice. A missing sender, or one of another type,
  // counts as a failure.
  auto* result = dynamic_cast<FeedbackResult*>(n.sender.get());
  bool ok = result && result->boolValue();
  if (ok) MessageBox::show(L("feedback_success"));
  else MessageBox::error(L("feedback_error"));
}

void Kivo2AppDelegate::handleAppVersionDownloaded() {
  auto& model = AppModel::sharedObject();
  if (model.isLatestVersion(AppModel::getAppVersion())) return;
  std::string message = model.getAppUpdateText().value_or("");
  // The text delivered with the version information wins; without one, the localised question is
  // filled with the new version's number.
  if (message.empty()) message = fill(L("latest_version_update_query"), model.getAppITunesVersion().value_or(""));
  // The application's name as title is how clickedButtonAtIndex() knows this alert, so a new alert
  // with that title and a second button would open the install page too.
  auto alert = std::make_shared<::AlertView>(L("app_name"), message, this, L("cancel"), std::vector<std::string>{L("update")});
  alert->show();
}

void Kivo2AppDelegate::onUnexpectedGuestIsComing() {
  if (deck_) deck_->closeSide(true);
}

// ---------------------------------------------------------------------------------------------------------
// Drawer callbacks and dialog answers.

void Kivo2AppDelegate::drawerDidOpenSide(platform::SideDrawerController&, platform::DrawerSide) {
  // A side may open while a tapper from an earlier opening is still there; removing that one first
  // leaves a single button over the bar.
  if (navigationBarTapper_) navigationBarTapper_->removeFromSuperview();
  if (!navigationController_) return;
  // An invisible button over the whole navigation bar: while a side is open, a tap there closes it
  // instead of reaching the bar's own buttons.
  navigationBarTapper_ = std::make_shared<platform::Button>(navigationController_->navigationBar()->frame());
  navigationBarTapper_->setBackgroundColor(platform::Color::clear());
  navigationBarTapper_->addTarget(this, platform::Selector("onNavigationBarTapperTapped", [this] { onNavigationBarTapperTapped(); }),
                                  platform::ControlEventTouchUpInside);
  navigationController_->view()->addSubview(navigationBarTapper_);
}

void Kivo2AppDelegate::drawerDidCloseSide(platform::SideDrawerController&, platform::DrawerSide) {
  // Closing can be reported without a tapper, for instance when the side was opened before the
  // navigation controller existed.
  if (!navigationBarTapper_) return;
  navigationBarTapper_->removeTarget(this);
  navigationBarTapper_->removeFromSuperview();
  navigationBarTapper_.reset();
}

void Kivo2AppDelegate::onNavigationBarTapperTapped() {
  if (deck_) deck_->closeSide(true);
}

void Kivo2AppDelegate::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  // Null for an alert that is not of the application's own class; the number to call is then taken
  // as 0.
  auto* tagged = dynamic_cast<::AlertView*>(&alert);
  // All alerts answer here, so the order of the tests counts: first the tag, then the identity of
  // the call alert, and only then texts. The first two return even when their button does nothing,
  // so the later tests do not see them.
  if (alert.tag() == kKickOtherClientAlertTag) {
    if (index == 1) joinChannelAndKickOtherClient(candidateSid_);
    return;
  }
  if (&alert == callAlertView_.get()) {
    if (index == 1) {
      auto call = CallModel::shared();
      // Starts a call unless the current one has direction 2, the direction onIncomingCall() gives
      // its screen. The permission below is stored in both cases.
      if (!call || call->getDirection() != 2) makeACall(static_cast<uint32_t>(tagged ? tagged->iTag().value_or(0) : 0));
      defaults().setBool(kUDKeyCallViaWwanAllowed, true);
      defaults().synchronize();
    }
    return;
  }
  // Compared with the button's visible text, so an alert offering feedback must use exactly these
  // words.
  if (alert.buttonTitleAtIndex(index) == "意见反馈") {
    pushViewController(std::make_shared<FeedbackViewController>(), true);
  } else if (alert.title() == L("app_name") && index != alert.cancelButtonIndex()) {
    openAppInstallPage();
  }
}

void Kivo2AppDelegate::openAppInstallPage() {
  auto install = AppModel::sharedObject().getAppInstallUrl();
  // Only a web address from the version file is opened; anything else falls back to the store page.
  std::string url = install && isWebAddress(*install) ? *install : kAppStoreUrl;
  platform::Application::sharedApplication().openURL(url);
}

void Kivo2AppDelegate::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  if (sheet.title() == "您的账号在另一台设备登陆") {
    // The cancel button of this sheet ends the process at once, without returning to the code
    // below.
    if (index == sheet.cancelButtonIndex()) {
      platform::Application::sharedApplication().exitProcess(0);
    } else if (index == sheet.firstOtherButtonIndex()) {
      Value::Dictionary info{{kPreLoginMethodKey, Value(1)}};
      // Posted before the new login starts, so that observers hear of it ahead of the login's own
      // events.
      platform::NotificationCenter::defaultCenter().post(kPreLoginNotification, weak_from_this().lock(), Value(info));
      AuthModel::sharedObject().reloginWithCurrentUser();
    } else if (index == sheet.firstOtherButtonIndex() + 1) {
      switchToLoginViewWithoutBackButton();
    }
  } else if (sheet.title() == "此功能需要登录后使用") {
    // The buttons stand the other way round from what one might expect: the first other button
    // leads to registration, the second to login.
    if (index == sheet.firstOtherButtonIndex() + 1) switchToLoginView();
    else if (index == sheet.firstOtherButtonIndex()) switchToRegisterView();
  }
}
