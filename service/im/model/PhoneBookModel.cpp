/*
 * Carries out the binding of a phone number and keeps its results for the account. Requests go to
 * the core, and its answers come back through the delegate methods, which first save the number
 * and switch the bind notice off, then post a notification with the result. The uid the core
 * reports is part of each defaults key and of the file name, so accounts do not share this state.
 * An IM login reloads the contacts and asks for the bound number, and a new buddy takes a remark
 * from the contacts. The SMS countdown runs apart from the answers: its caller starts and stops
 * it.
 */
#include "service/im/model/PhoneBookModel.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/im/model/PerAccountSlot.h"
#include "service/im/model/UserInfoModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/ImUserInfo.h"
#include "utils/timer/TimerUtils.h"
#include "utils/text/TextBool.h"

namespace {

// The one model and the uid it was made for, under the class-wide lock.
PerAccountSlot<PhoneBookModel>& slot() {
  // A local static is built on the first call, under the language's own guard against two threads
  // doing it at once, and so does not depend on the order in which other globals are set up.
  static PerAccountSlot<PhoneBookModel> s;
  return s;
}

// Start and stop must pass the same interval. One tick takes one off the number, so the number
// means seconds only while this is 1.0.
constexpr double kCountdownInterval = 1.0;

// The format must hold exactly one %d. The longest key in use has 42 characters before the uid,
// which adds at most 11, so 96 is enough; a longer result would be cut off silently.
std::string format(const char* fmt, int32_t uid) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, fmt, uid);
  return buffer;
}

// Text without a leading number, the empty text included, gives 0.
int textInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// A phone number as it may appear in a log line: its last four digits only.
std::string masked(const std::string& number) {
  if (number.empty()) return "";
  // Four digits or fewer are starred completely, since showing the last four would show
  // everything: "1234" becomes "****", while "13500135000" becomes "*******5000".
  const size_t shown = number.size() > 4 ? 4 : 0;
  return std::string(number.size() - shown, '*') + number.substr(number.size() - shown);
}

}  // namespace

// ---- Instance per account

std::shared_ptr<PhoneBookModel> PhoneBookModel::sharedObject() {
  // The uid is read on each call, so a change of account takes effect at the next one. Whoever
  // still holds the earlier pointer keeps that model alive, and observing, until letting go of it.
  return slot().get(AuthModel::sharedObject().myUid(), "PhoneBookModel", [] { resetSharedObject(); });
}

void PhoneBookModel::resetSharedObject() {
  slot().reset();
}

PhoneBookModel::PhoneBookModel() : PhoneBookModel(std::make_unique<PhoneBookCore>()) {}

// The core and the notification center both get a plain pointer to this object, and the destructor
// takes both back. No shared_ptr owns the model yet, so a notification posted from here would have
// no sender.
PhoneBookModel::PhoneBookModel(std::unique_ptr<PhoneBookCore> core) : phoneBookCore_(std::move(core)) {
  phoneBookCore_->setPhoneBookCoreDelegate(this);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kImLoggedinNotification,
                     [this](const platform::Notification&) { onImLoggedin(); });
  center.addObserver(this, kImBuddyAddedNotification,
                     [this](const platform::Notification& n) { onImBuddyAdded(n); });
  // The handler may replace this very model in the slot, which can release the last reference to
  // it. Nothing may touch the object after that call.
  center.addObserver(this, kLoginSucceededNotification,
                     [this](const platform::Notification&) { onLoginSucceeded(); });
}

PhoneBookModel::~PhoneBookModel() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // A countdown left running would keep its timer for ever and hold the timer's name, which a later model
  // at the same address needs for its own countdown.
  TimerUtils::stopRepeatTimer(kCountdownInterval, this);
  // The core is a member and outlives this body, so it must not keep a pointer to the model being
  // taken apart.
  phoneBookCore_->setPhoneBookCoreDelegate(nullptr);
}

void PhoneBookModel::post(const std::string& name, platform::Value userInfo) {
  // Unlike shared_from_this, this gives a null sender instead of throwing when no shared_ptr owns
  // the model.
  platform::NotificationCenter::defaultCenter().post(name, weak_from_this().lock(), std::move(userInfo));
}

// ---- Login and new buddies

void PhoneBookModel::onLoginSucceeded() { sharedObject(); }

void PhoneBookModel::onImLoggedin() {
  // Comes first because the check below looks for recommendations saved in an earlier session.
  readContactsFromFile();
  if (auto contacts = phoneBookContacts()) {
    for (const auto& contact : contacts->phoneBookArray()) {
      if (contact->recommendStatus() == 1) {
        post(kBuddyRequestChangeNotification);
        break;
      }
    }
  }
  if (AuthModel::sharedObject().loginType() == LoginTypeUser)
    queryBindMobile();
  else
    logInfo("PhoneBookModel::onImLoggedin", "guest login,would not query bind mobile");
}

void PhoneBookModel::onImBuddyAdded(const platform::Notification& notification) {
  const platform::Value& value = notification.userInfo[kImModelKeyImUserInfo];
  auto buddy = value.isObject() ? std::dynamic_pointer_cast<ImUserInfo>(value.asObject()) : nullptr;
  auto info = buddy ? buddy->baseInfo() : nullptr;
  auto contacts = phoneBookContacts();
  // A payload of another type ends up as a null info and is ignored here, as is a uid that is
  // absent or 0.
  if (!info || !info->uid() || !contacts) return;
  const auto uid = static_cast<int32_t>(*info->uid());
  for (const auto& contact : contacts->phoneBookArray()) {
    if (contact->uid() != uid) continue;
    const auto remark = info->remark();
    // A remark the buddy already has wins over the name in the address book. The first contact
    // with the uid settles the matter, and later ones are not looked at.
    if (remark && !remark->empty()) return;
    const auto name = contact->name();
    if (!name) return;
    // Set on the local object at once and then sent on, so the name shows without waiting for the
    // server.
    info->setRemark(*name);
    if (auto users = UserInfoModel::sharedObject()) users->updateRemark(contact->uid(), *name);
    return;
  }
}

// ---- Binding

void PhoneBookModel::queryBindMobile() { phoneBookCore_->queryBindMobile(); }

void PhoneBookModel::startVerifyPhone(const std::string& number, bool isReBind) {
  // Remembered before the request goes out and kept whatever the answer is. The number counts as
  // bound only once a code is accepted.
  isRebind_ = isReBind;
  bindPhoneNumber_ = number;
  phoneBookCore_->startVerifyPhone(number, isReBind);
}

void PhoneBookModel::verifySMSCode(const std::string& number, const std::string& code) {
  phoneBookCore_->verifySMSCode(number, code);
}

int32_t PhoneBookModel::getLoginUserUid() const { return phoneBookCore_->getLoginUserUid(); }

void PhoneBookModel::switchBindNoticeOff() {
  auto& defaults = platform::UserDefaults::standard();
  // Writes and posts even when the notice was off already, unlike setShowBindPhoneNotify, so the
  // list is told after every successful binding answer.
  defaults.setString(format(kShowBindPhoneNotifyKeyFormat, getLoginUserUid()), "0");
  defaults.synchronize();
  post(kBuddyRequestChangeNotification);
}

void PhoneBookModel::onQueryBindMobileAck(int32_t result, const std::string& /*user*/,
                                          const std::string& /*password*/, const std::string& mobile) {
  logInfo("PhoneBookModel::onQueryBindMobileAck", "BindMobileAck result:%d mobile:%s", result,
          masked(mobile).c_str());
  // Only 1 and 0 say something about the binding. With another result the saved number stays as it
  // was, so a failed query does not forget it.
  if (result == 1) {
    saveBindPhone("");
  } else if (result == 0) {
    // Saved before the notices go out, so an observer that reads the number back gets the new one.
    saveBindPhone(mobile);
    switchBindNoticeOff();
    auto& auth = AuthModel::sharedObject();
    if (auto key = auth.getUserPrivateKey(kPhoneBookPreferKey)) auth.getUserPrefer(key);
  }
  // Posted for every result, so a waiting screen also learns of a failure.
  platform::Value::Dictionary info;
  info[kPhoneBookKeyResult] = platform::Value(result);
  info[kPhoneBookKeyMobile] = platform::Value(mobile);
  post(kOnQueryBindMobileAckNotification, platform::Value(std::move(info)));
}

void PhoneBookModel::onStartVerifyPhoneAck(int32_t result, int32_t isNew, const std::string& oldOwner) {
  logInfo("PhoneBookModel::onStartVerifyPhoneAck", "PhoneVerify result:%d isNew:%d oldOwner:%s", result,
          isNew, oldOwner.c_str());
  platform::Value::Dictionary info;
  info[kPhoneBookKeyResult] = platform::Value(result);
  info[kPhoneBookKeyIsNew] = platform::Value(isNew ? 1 : 0);
  info[kPhoneBookKeyOldOwner] = platform::Value(oldOwner);
  post(kOnStartVerifyPhoneAckNotification, platform::Value(std::move(info)));
}

void PhoneBookModel::onVerifySMSCodeAck(int32_t result, const std::string& mobile) {
  logInfo("PhoneBookModel::onVerifySMSCodeAck", "VerifyCodeVerify result:%d mobile:%s", result,
          masked(mobile).c_str());
  // The number saved is the one in the answer, not the one remembered by startVerifyPhone. A
  // rejected code changes neither the file nor the notice.
  if (result == 0) {
    saveBindPhone(mobile);
    switchBindNoticeOff();
  }
  platform::Value::Dictionary info;
  info[kPhoneBookKeyResult] = platform::Value(result);
  info[kPhoneBookKeyMobile] = platform::Value(mobile);
  post(kOnVerifySMSCodeAckNotification, platform::Value(std::move(info)));
}

// ---- SMS countdown

void PhoneBookModel::startVerifyCountdown() {
  // Ends a countdown that is still running, so two timers never take from the same number. In that
  // case the delegate hears of 0 first and then of 120.
  stopVerifyCountdown();
  countdownNumber_ = kVerifyCountdownSeconds;
  TimerUtils::startRepeatTimer(
      kCountdownInterval, this,
      platform::Selector("onVerifyCountdownTriggerred", [this] { onVerifyCountdownTriggerred(); }));
  notifyVerifyCountdownValueChanged();
}

void PhoneBookModel::onVerifyCountdownTriggerred() {
  // The number is unsigned, so taking one from 0 would wrap to a huge value.
  if (countdownNumber_ > 0) --countdownNumber_;
  // The stop finds 0 and stays silent, so the last tick, from 1 to 0, gives the single callback
  // below.
  if (countdownNumber_ == 0) stopVerifyCountdown();
  notifyVerifyCountdownValueChanged();
}

void PhoneBookModel::stopVerifyCountdown() {
  TimerUtils::stopRepeatTimer(kCountdownInterval, this);
  if (countdownNumber_ != 0) {
    countdownNumber_ = 0;
    notifyVerifyCountdownValueChanged();
  }
}

void PhoneBookModel::notifyVerifyCountdownValueChanged() {
  // A plain pointer that is not owned: the delegate must stay valid while the countdown can
  // change, or be cleared first.
  if (countdownDelegate_) countdownDelegate_->onVerifyCountdownValueChanged();
}

// ---- Notice flags

bool PhoneBookModel::showBindPhoneNotify() const {
  return textBool(platform::UserDefaults::standard().stringForKey(
      format(kShowBindPhoneNotifyKeyFormat, getLoginUserUid())));
}

void PhoneBookModel::setShowBindPhoneNotify(bool show) {
  // An unchanged value posts nothing, which spares the list a needless reload.
  if (show == showBindPhoneNotify()) return;
  auto& defaults = platform::UserDefaults::standard();
  defaults.setString(format(kShowBindPhoneNotifyKeyFormat, getLoginUserUid()), show ? "1" : "0");
  defaults.synchronize();
  post(kBuddyRequestChangeNotification);
}

int PhoneBookModel::phoneBookNotifyReadState() const {
  return textInt(platform::UserDefaults::standard().stringForKey(
      format(kShowBindPhoneNotifyReadStatusKeyFormat, getLoginUserUid())));
}

void PhoneBookModel::setPhoneBookNotifyReadState(int state) {
  if (state == phoneBookNotifyReadState()) return;
  auto& defaults = platform::UserDefaults::standard();
  defaults.setString(format(kShowBindPhoneNotifyReadStatusKeyFormat, getLoginUserUid()),
                     std::to_string(state));
  defaults.synchronize();
  // The read state affects both the buddy list and the icon badge, so both are told; the show flag
  // above concerns only the list.
  post(kBuddyRequestChangeNotification);
  post(kIconBadgeShouldChangeNotification);
}

// ---- The bound number's file

std::string PhoneBookModel::bindPhonePath() const {
  return platform::Paths::join(platform::Paths::documentsDirectory(),
                               format("%d_bindPhone.plist", getLoginUserUid()));
}

void PhoneBookModel::saveBindPhone(const std::string& number) {
  platform::Paths::ensureDirectory(platform::Paths::documentsDirectory());
  // A failed write is only logged. The caller is not told and still posts its answer.
  if (!platform::KeyedArchiver::archiveRootObject(platform::Value(number), bindPhonePath()))
    logError("PhoneBookModel::saveBindPhone", "Failed to save the bound number");
}

std::optional<std::string> PhoneBookModel::getBindPhone() const {
  const platform::Value value = platform::KeyedUnarchiver::unarchiveObjectWithFile(bindPhonePath());
  // Covers a file that cannot be read as well as one that holds something other than text.
  if (!value.isString()) return std::nullopt;
  return value.asString();
}
