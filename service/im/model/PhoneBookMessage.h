#pragma once
// One phone-book entry of the friend assistant's list: the notice asking the user to bind a phone, or a
// contact the automatic friend search recommends.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "service/im/phonebook/PhoneBookContact.h"

// The phone-book side of the merged list of buddy requests and phone-book notices: the notice that asks
// the user to bind a phone (type 0, no contact) or a contact recommended by the automatic friend search
// (type 1).
class PhoneBookMessage : public platform::Object {
 public:
  static constexpr int32_t kBindPhoneNotice = 0;
  static constexpr int32_t kRecommendedContact = 1;

  std::string className() const override { return "PhoneBookMessage"; }

  std::shared_ptr<PhoneBookContact> contact() const {
    platform::MutexLock lock(mutex_);
    return contact_;
  }
  void setContact(std::shared_ptr<PhoneBookContact> contact) {
    platform::MutexLock lock(mutex_);
    contact_ = std::move(contact);
  }
  int32_t messageType() const { return messageType_.load(); }
  void setMessageType(int32_t type) { messageType_.store(type); }

 private:
  mutable platform::Mutex mutex_;
  std::shared_ptr<PhoneBookContact> contact_ GUARDED_BY(mutex_);
  std::atomic<int32_t> messageType_{kBindPhoneNotice};
};
