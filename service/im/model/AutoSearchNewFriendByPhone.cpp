#include "service/im/model/AutoSearchNewFriendByPhone.h"

#include "platform/core/RunLoop.h"
#include "service/im/model/PhoneBookModel.h"

namespace {
constexpr const char* kTimeoutSelector = "timeout";
}  // namespace

AutoSearchNewFriendByPhone::AutoSearchNewFriendByPhone() {
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kPhoneBookProgressNotification,
      [this](const platform::Notification& n) { onPhoneBookProgressNotification(n); });
  watching_ = true;
  if (auto model = PhoneBookModel::sharedObject()) model->readContactsFromPhoneBookInThread();
  platform::RunLoop::main().performAfter(this, platform::Selector(kTimeoutSelector, [this] { timeout(); }),
                                         kTimeoutSeconds);
}

AutoSearchNewFriendByPhone::~AutoSearchNewFriendByPhone() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The delayed time-out names this object; it must not run after it is gone.
  platform::RunLoop::main().cancelPerforms(this);
}

void AutoSearchNewFriendByPhone::finish() {
  platform::NotificationCenter::defaultCenter().removeObserver(this, kPhoneBookProgressNotification);
  watching_ = false;
  platform::RunLoop::main().cancelPerforms(this, kTimeoutSelector);
}

void AutoSearchNewFriendByPhone::onPhoneBookProgressNotification(const platform::Notification& notification) {
  const platform::Value& event = notification.userInfo[kPhoneBookKeyEvent];
  if (!event.isNumber()) return;
  switch (event.asInt()) {
    case kPhoneBookReadOver:
      if (auto model = PhoneBookModel::sharedObject()) {
        if (model->getToUploadArrayCount() < 1)
          model->startSearchContact(1);
        else
          model->startUploadContact();
      }
      break;
    case kPhoneBookUpdateContactOver:
      if (auto model = PhoneBookModel::sharedObject()) model->startSearchContact(1);
      break;
    case kPhoneBookUpdateContactError:
    case kPhoneBookSearchContactOver:
    case kPhoneBookSearchContactError:
      finish();
      break;
    case kPhoneBookSearchContactErrorNotBind:
      platform::NotificationCenter::defaultCenter().removeObserver(this, kPhoneBookProgressNotification);
      watching_ = false;
      if (auto model = PhoneBookModel::sharedObject()) {
        model->clearContactsInFile();
        model->readContactsFromFile();
      }
      platform::RunLoop::main().cancelPerforms(this, kTimeoutSelector);
      break;
    default:
      break;
  }
}

void AutoSearchNewFriendByPhone::timeout() {
  platform::NotificationCenter::defaultCenter().removeObserver(this, kPhoneBookProgressNotification);
  watching_ = false;
}
