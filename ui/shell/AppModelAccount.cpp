// The account life of the application model: the login at start, the per-user models on account and guest
// logins (the plug-in model of an account among them), user changes, IM presence, the mobile link login and
// logout, the bind-phone reminder, the automatic friend search, the icon badge and the one local
// notification.
#include <cstdio>
#include <memory>

#include "mobilelink/client/KivoMobileClient.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Selector.h"
#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/channel/ChannelModel.h"
#include "service/channel/VipFaceModel.h"
#include "service/http/HTTPCore.h"
#include "service/im/model/AutoSearchNewFriendByPhone.h"
#include "service/im/model/CallModel.h"
#include "service/im/model/CommunityMessageModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserListModel.h"
#include "service/im/phonebook/PhoneBookContacts.h"
#include "service/live/LiveModel.h"
#include "service/plugin/PluginModel.h"
#include "service/share/WeiboShareModel.h"
#include "service/statistics/StatisticModel.h"
#include "service/storage/channel/PrivateStorage.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ConfigModel.h"
#include "ui/shell/ShellConfig.h"
#include "ui/widgets/richtext/RichTextProviders.h"
#include "utils/database/SystemLog.h"
#include "utils/text/TextBool.h"

namespace {

// Sent with the pre-login notification on both paths of tryLoginWithPreviousAccount, the guest
// login included.
constexpr int64_t kPreLoginMethodSavedAccount = 2;

// The format must hold one int conversion, and results over 95 characters are cut. The uid is
// printed signed: 10001 gives a key ending in 10001, but 4294967295 would end in -1. Stored marks
// are found again only while this form stays.
std::string uidKey(const char* format, uint32_t uid) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, static_cast<int32_t>(uid));
  return buffer;
}

// Unlike uidKey this prints the uid unsigned, so the two forms part above 2147483647 and cannot be
// exchanged for one another.
std::string everLoggedInKey(uint32_t uid) { return kUserDefautsKeyEverLoggedInWithUid + std::to_string(uid); }

}  // namespace

// Keeps the address of the SDK's own client, which the application model does not own and must not
// delete.
KivoMobileClientImpl* AppModel::fetchClient() {
  client_ = &KivoMobileSDK::getSDKClient();
  return client_;
}

// Ends in exactly one login request. An empty list, or a first account whose flag is unset or
// false, gives the guest login: with bob first and not automatic, alice second and automatic,
// nobody is logged in by name.
void AppModel::tryLoginWithPreviousAccount(const std::vector<std::shared_ptr<LoggedInAccount>>& accounts) {
  platform::assertMainThread();
  // Only the first saved account counts, and only when it logs in automatically.
  const std::shared_ptr<LoggedInAccount> account = accounts.empty() ? nullptr : accounts.front();
  const bool automatic = account && account->autoLogin().value_or(false);
  // The private store of the uid about to log in (the saved account's, or none yet for a guest).
  privateStorage_ = PrivateStorage::sharedObject();
  // The share model exists before any login is answered. An account login from this start keeps
  // it, a guest login drops it again.
  initPrivateModels();
  platform::Value::Dictionary info;
  info[kPreLoginMethodKey] = platform::Value(kPreLoginMethodSavedAccount);
  // Posted before either login call, so observers hear of it ahead of any login result.
  platform::NotificationCenter::defaultCenter().post(kPreLoginNotification, shared_from_this(),
                                                     platform::Value(std::move(info)));
  if (!automatic) {
    authModel_->anonymousLogin();
    return;
  }
  const std::string username = account->username().value_or("");
  // A user name without a stored choice logs in visibly.
  const bool hidden = configModel_->getHideStatusByUsername(username).value_or(false);
  // Has to come before the login call, because the login request itself carries the hidden state.
  if (auto im = ImModel::sharedObject()) im->setImStateHide(hidden);
  authModel_->loginWithExistingUser(username);
}

void AppModel::onLoginSucceeded() {
  platform::assertMainThread();
  const uint32_t uid = authModel_->myUid();
  // Worked out before notifyLoggedInUserChange overwrites lastLoggedInUid_; compared afterwards,
  // the two would always match. 0 means no uid is recorded yet, so a start straight into 10001 is
  // no change, 10001 again is none either, and 10001 followed by 10002 is one. A recorded guest
  // uid counts like any other.
  const bool changed = lastLoggedInUid_ != 0 && lastLoggedInUid_ != uid;
  // Another uid: the user change, and a share model for the new user.
  if (changed) {
    notifyLoggedInUserChange();
    initPrivateModels();
  }
  // The VIP faces of the user: at the first account login, and again for another uid.
  if (changed || !vipFaceModel_) {
    vipFaceModel_ = std::make_shared<VipFaceModel>(HTTPCore::sharedObject(), PrivateStorage::sharedObject());
    // The smiley panel's VIP pages and the catalogue it opens show these faces.
    RichTextProviders::sharedObject().setVipFaceModel(vipFaceModel_);
  }
  // Needed for the first account login, where no user change ran to record the uid; after a change
  // it writes the same value again.
  lastLoggedInUid_ = uid;
  // Notices are acknowledged as they arrive, so an account needs the community store open as a guest does.
  auto& community = CommunityMessageModel::sharedObject();
  if (!community.hasStorage()) community.initStorage();
  // The mark is set by handleDelayedFirstTimeLoginNotification only when it raises the reminder.
  // Until then each login starts another timer, also for a user whose phone is bound, and the
  // checks at the end of the delay sort them out.
  if (!platform::UserDefaults::standard().boolForKey(everLoggedInKey(uid))) {
    platform::RunLoop::main().performAfter(
        this,
        platform::Selector("postDelayedFirstTimeLoginNotificationWithUid:",
                           [this, uid] { postDelayedFirstTimeLoginNotificationWithUid(uid); }),
        kFirstLoginReminderDelay);
  }
  if (auto im = ImModel::sharedObject()) im->notifyImOnline();
  if (KivoMobileClientImpl* client = fetchClient()) {
    const MobileLinkAppConfig link = MobileLinkAppConfig::current();
    // The callback ignores the result, so a failed link login does not disturb the account login.
    client->login(link.appId, link.appSecret, 0, std::to_string(static_cast<int32_t>(uid)), "", [](int) {});
  }
  // Runs for the same uid too: unlike the share and VIP face models, the plug-in model is replaced
  // at every account login.
  requestPluginListAsNeed();
}

void AppModel::requestPluginListAsNeed() {
  platform::assertMainThread();
  // A guest login stops here and leaves a model held from an earlier account untouched.
  if (authModel_->loginType() != LoginTypeUser) return;
  // The replaced model's polls end now, not whenever its last holder lets it go.
  if (pluginModel_) pluginModel_->cancelPendingCalls();
  pluginModel_ = std::make_shared<PluginModel>();
  std::weak_ptr<platform::Object> weakSelf = weak_from_this();
  std::weak_ptr<PluginModel> started = pluginModel_;
  // pluginModel_ is assigned before this call, so even a callback run at once finds its model to
  // be the current one. The weak pointers keep the callback from prolonging the life of either
  // object. If bob logs in before alice's store has opened, her callback finds its model gone or
  // no longer held and asks for nothing.
  pluginModel_->initModelWithCallBack([weakSelf, started] {
    // Only the model still held asks: a replaced one whose store opened late starts no polls.
    auto self = std::static_pointer_cast<AppModel>(weakSelf.lock());
    auto model = started.lock();
    if (self && model && model == self->pluginModel_) model->queryPluginList();
  });
}

void AppModel::initPrivateModels() {
  platform::assertMainThread();
  // The old model goes before the new one registers its wrapper with the link.
  weiboShareModel_.reset();
  weiboShareModel_ = std::make_shared<WeiboShareModel>();
}

// Both fields are set before the post, since observers read lastLoginType() while they handle the
// notification.
void AppModel::notifyLoggedInUserChange() {
  platform::assertMainThread();
  lastLoginType_ = authModel_->loginType();
  lastLoggedInUid_ = authModel_->myUid();
  platform::NotificationCenter::defaultCenter().post(kLoggedInUserChangeNotification, shared_from_this());
}

// Switches the application model to the guest. The plug-in and VIP face models are not touched
// here; logout is what drops the plug-in model.
void AppModel::onAnonymousLoginSucceeded() {
  platform::assertMainThread();
  privateStorage_.reset();
  authModel_ = AuthModel::sharedPointer();
  // The per-user models follow the uid of the moment; the community and call models are one per process.
  ImModel::sharedObject();
  CommunityMessageModel::sharedObject();
  UserInfoModel::sharedObject();
  QunModel::sharedObject();
  CallModel::sharedObject();
  PhoneBookModel::sharedObject();
  UserListModel::sharedObject();
  CommunityMessageModel::sharedObject().initStorage();
  channelModel_->setChannelPassword(std::nullopt);
  weiboShareModel_.reset();
  // Several guest logins in a row announce one user change: the first records the anonymous type
  // and the next ones find it.
  if (lastLoginType_ != LoginTypeAnonymous) notifyLoggedInUserChange();
}

void AppModel::onLoginEventNotify(const platform::Notification& notification) {
  platform::assertMainThread();
  const int64_t event = notification.userInfo[kLoginEventKey].asInt(0);
  // These events end the login; 4, for example, is a login elsewhere. Others, and a notification
  // without an event, which reads as 0, leave the link client logged in.
  if (event != 3 && event != 4 && event != 5) return;
  if (KivoMobileClientImpl* client = fetchClient()) {
    client->logout();
    logInfo("-[AppModel onLoginEventNotify:]", "kivocall client kick");
  }
}

// lastLoggedInUid_, the share model and the VIP faces survive the logout, so the same uid logging
// in again finds them unchanged and announces no user change.
void AppModel::onLogout(const platform::Notification&) {
  platform::assertMainThread();
  if (auto im = ImModel::sharedObject()) im->notifyImOffline();
  if (KivoMobileClientImpl* client = fetchClient()) {
    client->logout();
    logInfo("-[AppModel onLogout:]", "kivocall client logout");
  }
  if (pluginModel_) {
    // Dropping the pointer alone would not stop the polls while someone else still holds the
    // model.
    pluginModel_->cancelPendingCalls();
    pluginModel_.reset();
  }
}

void AppModel::handleMyInfoChange(const platform::Notification&) {
  platform::assertMainThread();
  auto im = ImModel::sharedObject();
  // Without an IM model or its user info, the account model keeps what it has.
  if (!im || !im->myInfo()) return;
  authModel_->updateMyInfo(*im->myInfo());
}

// Runs at each IM login, not only at the account login, so an IM reconnect that logs in again also
// repeats the report and the request.
void AppModel::onImLoggedinNotification() {
  platform::assertMainThread();
  statisticModel_->reportActive(authModel_->myUid());
  liveModel_->requestNewMySubcribeLive();
}

void AppModel::postDelayedFirstTimeLoginNotificationWithUid(std::optional<uint32_t> uid) {
  platform::assertMainThread();
  if (!uid) return;
  // The delay may outlast the login: if alice leaves and bob logs in meanwhile, her timer ends
  // here.
  if (authModel_->myUid() != *uid) return;
  // Two logins within the delay leave two timers; once the first has led to the mark, the second
  // stops here.
  if (platform::UserDefaults::standard().boolForKey(everLoggedInKey(*uid))) return;
  platform::Value::Dictionary info;
  info[kDelayedFirstTimeLoginUidKey] = platform::Value(static_cast<int64_t>(*uid));
  platform::NotificationCenter::defaultCenter().post(kDelayedFirstTimeLoginNotification, shared_from_this(),
                                                     platform::Value(std::move(info)));
}

void AppModel::handleDelayedFirstTimeLoginNotification(const platform::Notification& notification) {
  platform::assertMainThread();
  const platform::Value& uidValue = notification.userInfo[kDelayedFirstTimeLoginUidKey];
  const uint32_t uid = authModel_->myUid();
  // A missing or non-numeric uid is refused. Both sides are compared as 64-bit values, so large
  // uids do not turn negative.
  if (!uidValue.isNumber() || uidValue.asInt(-1) != static_cast<int64_t>(uid)) return;
  auto phoneBook = PhoneBookModel::sharedObject();
  const auto phone = phoneBook ? phoneBook->getBindPhone() : std::nullopt;
  // Returns before any mark is written, so the phone is checked again after a later login.
  if (phone && !phone->empty()) {
    systemLog("User Already Bind Mobile,Would not notify");
    return;
  }
  auto& defaults = platform::UserDefaults::standard();
  if (defaults.hasKey(uidKey(kAlreadyNotifyBandMobilePhoneKey, uid))) return;
  // The marks are written and saved before the post below, so that whoever counts the binding
  // notice as a friend-helper tip finds it already set.
  defaults.setString(uidKey(kShowBindPhoneNotifyKeyFormat, uid), "1");
  defaults.setString(uidKey(kAlreadyNotifyBandMobilePhoneKey, uid), "1");
  defaults.setBool(everLoggedInKey(uid), true);
  defaults.synchronize();
  platform::NotificationCenter::defaultCenter().post(kBuddyRequestChangeNotification, shared_from_this());
}

void AppModel::onGetUserPreferNotification(const platform::Notification& notification) {
  platform::assertMainThread();
  const platform::Value& result = notification.userInfo[kGetUserPreferParamResult];
  // Only result 0 goes on; a missing result counts as a failure.
  if (!result.isNumber() || result.asInt(-1) != 0) return;
  const platform::Value& key = notification.userInfo[kGetUserPreferParamKey];
  const auto privateKey = authModel_->getUserPrivateKey(kPhoneBookPreferKey);
  // Answers for other preferences arrive by the same notification and are passed over.
  if (!privateKey || !key.isString() || key.asString() != *privateKey) return;
  const auto enabled = authModel_->getCachedUserPrefer(*privateKey);
  if (!enabled || !textBool(*enabled)) return;

  auto& defaults = platform::UserDefaults::standard();
  const std::string lastKey = uidKey(kLastSearchMobilePhoneTimeKey, authModel_->myUid());
  const int64_t last = defaults.integerForKey(lastKey);
  const int64_t now = platform::Clock::current().nowSeconds();
  // The bound itself still waits. With an interval of 600 seconds, a search 300 seconds ago logs a
  // wait of 300, one 600 seconds ago logs 0, and 601 seconds lets the search start.
  if (last >= now - kAutoSearchInterval) {
    logInfo("-[AppModel onGetUserPreferNotification:]", "time to auto search contact %d",
            static_cast<int>(last + kAutoSearchInterval - now));
    return;
  }
  auto phoneBook = PhoneBookModel::sharedObject();
  const auto contacts = phoneBook ? phoneBook->phoneBookContacts() : nullptr;
  // Leaves the stored time alone, so an empty phone book does not use up the interval.
  if (!contacts || contacts->phoneBookArray().empty()) return;
  defaults.setInteger(lastKey, now);
  defaults.synchronize();
  // Ends the earlier search before the next is constructed, so two never exist side by side.
  autoSearchNewFriendByPhone_.reset();
  autoSearchNewFriendByPhone_ = std::make_shared<AutoSearchNewFriendByPhone>();
}

// A model that does not exist counts as 0: two unread notices, no recent messages and one plug-in
// message give 3.
int64_t AppModel::getIconBadgeNumber() const {
  platform::assertMainThread();
  // The recent conversations with the friend-helper tips, the community notices and the plug-in messages of
  // the signed-in account.
  auto userList = UserListModel::sharedObject();
  const int64_t recent = userList ? userList->getUnreadMsgCountForRecentList() : 0;
  const int64_t plugins = pluginModel_ ? pluginModel_->pluginUnreadMessageCount() : 0;
  return recent + CommunityMessageModel::sharedObject().unReadMessageCount() + plugins;
}

void AppModel::refreshIconBadgeNumber() {
  platform::assertMainThread();
  platform::Application::sharedApplication().setApplicationIconBadgeNumber(getIconBadgeNumber());
}

void AppModel::onImAddLocalPushNotification(const platform::Notification& notification) {
  platform::assertMainThread();
  const platform::Value& text = notification.userInfo["dispText"];
  platform::Value::Dictionary info;
  // Only the type is set, not kLocalPushNotificationKey, so addLocalPushNotification picks the
  // message sound.
  info[kLocalNotificationTypeKey] = platform::Value(kImLocalNotificationType);
  addLocalPushNotification(text.isString() ? std::optional<std::string>(text.asString()) : std::nullopt,
                           platform::Bundle::mainBundle().localizedStringForKey("view", ""),
                           platform::Value(std::move(info)));
}

void AppModel::addLocalPushNotification(const std::optional<std::string>& text, const std::string& buttonText,
                                        const platform::Value& userInfo) {
  platform::assertMainThread();
  auto& app = platform::Application::sharedApplication();
  // At most one notification of the application at a time.
  app.cancelAllLocalNotifications();
  platform::LocalNotification notification;
  // Due at once, as the fire date is the present moment.
  notification.fireDate = platform::Clock::current().now();
  notification.timeZone = platform::TimeZone::defaultTimeZone().name();
  notification.alertBody = text.value_or("");
  notification.alertAction = buttonText;
  notification.userInfo = userInfo;
  // User info without the key reads as 0 and gets the message sound; the ring is kept for incoming
  // calls.
  notification.soundName =
      userInfo[kLocalPushNotificationKey].asInt(0) == kLocalPushIncomingCall ? kCallRingSoundName : kMessageSoundName;
  refreshIconBadgeNumber();
  app.scheduleLocalNotification(notification);
}
