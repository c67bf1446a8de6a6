#pragma once
// The phone-book core between the phone-book model and its wrapper: phone binding, SMS code check, contact
// digest upload and search requests down, their five answers up unchanged.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service/types/account/CoreStorage.h"
#include "service/im/phonebook/PhoneBookWrapper.h"

// The facade the phone-book model calls: it owns the one phone-book wrapper and passes each of the five
// answers on to its delegate unchanged, converting, filtering and keeping nothing. Each request answers
// whether its envelope went to a connected link. Main thread (the delegate is read atomically).
class PhoneBookCore : private PhoneBookCoreDelegate {
 public:
  PhoneBookCore();
  // With a link of one's own (tests).
  explicit PhoneBookCore(std::shared_ptr<ProtoLink> link);
  ~PhoneBookCore() override;
  PhoneBookCore(const PhoneBookCore&) = delete;
  PhoneBookCore& operator=(const PhoneBookCore&) = delete;

  PhoneBookCoreDelegate* phoneBookCoreDelegate() const { return delegate_.load(); }
  void setPhoneBookCoreDelegate(PhoneBookCoreDelegate* delegate) { delegate_.store(delegate); }

  // The signed-in user's id from the sign-in results.
  int32_t getLoginUserUid() const;

  bool queryBindMobile() { return wrapper_->queryBindMobile(); }
  bool startVerifyPhone(const std::string& mobile, bool isReBind) {
    return wrapper_->phoneVerify(mobile, isReBind);
  }
  bool verifySMSCode(const std::string& mobile, const std::string& code) {
    return wrapper_->verifySMSCode(mobile, code);
  }
  bool updateContactReq(const std::vector<std::string>& tags, int32_t index) {
    return wrapper_->updateContactReq(tags, index);
  }
  bool searchContactReq(int32_t mode) { return wrapper_->searchContactReq(mode); }

 private:
  void onQueryBindMobileAck(int32_t result, const std::string& user, const std::string& password,
                            const std::string& mobile) override;
  void onStartVerifyPhoneAck(int32_t result, int32_t isNew, const std::string& oldOwner) override;
  void onVerifySMSCodeAck(int32_t result, const std::string& mobile) override;
  void onUpdateContactAck(int32_t result, int32_t seq) override;
  void onSearchContactAck(int32_t result, const PhoneBookRelationshipList& list,
                          int32_t isAutoSearch) override;

  std::unique_ptr<PhoneBookWrapper> wrapper_;
  std::shared_ptr<CoreStorage> storage_;
  std::atomic<PhoneBookCoreDelegate*> delegate_{nullptr};
};
