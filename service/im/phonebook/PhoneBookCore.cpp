#include "service/im/phonebook/PhoneBookCore.h"

PhoneBookCore::PhoneBookCore()
    : wrapper_(std::make_unique<PhoneBookWrapper>(static_cast<PhoneBookCoreDelegate*>(this))),
      storage_(CoreStorage::shared()) {}

PhoneBookCore::PhoneBookCore(std::shared_ptr<ProtoLink> link)
    : wrapper_(
          std::make_unique<PhoneBookWrapper>(std::move(link), static_cast<PhoneBookCoreDelegate*>(this))),
      storage_(CoreStorage::shared()) {}

PhoneBookCore::~PhoneBookCore() { wrapper_->setDelegate(nullptr); }

int32_t PhoneBookCore::getLoginUserUid() const {
  return static_cast<int32_t>(storage_->authStorage()->uid());
}

// The delegate must answer all five; a core without one has nobody to tell.
void PhoneBookCore::onQueryBindMobileAck(int32_t result, const std::string& user, const std::string& password,
                                         const std::string& mobile) {
  if (auto* d = delegate_.load()) d->onQueryBindMobileAck(result, user, password, mobile);
}

void PhoneBookCore::onStartVerifyPhoneAck(int32_t result, int32_t isNew, const std::string& oldOwner) {
  if (auto* d = delegate_.load()) d->onStartVerifyPhoneAck(result, isNew, oldOwner);
}

void PhoneBookCore::onVerifySMSCodeAck(int32_t result, const std::string& mobile) {
  if (auto* d = delegate_.load()) d->onVerifySMSCodeAck(result, mobile);
}

void PhoneBookCore::onUpdateContactAck(int32_t result, int32_t seq) {
  if (auto* d = delegate_.load()) d->onUpdateContactAck(result, seq);
}

void PhoneBookCore::onSearchContactAck(int32_t result, const PhoneBookRelationshipList& list,
                                       int32_t isAutoSearch) {
  if (auto* d = delegate_.load()) d->onSearchContactAck(result, list, isAutoSearch);
}
