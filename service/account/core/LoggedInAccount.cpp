#include "service/account/core/LoggedInAccount.h"

#include "platform/core/ThreadAnnotations.h"

namespace {

// One or more decimal digits and nothing else.
bool isAllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> LoggedInAccount::username() const {
  platform::MutexLock lock(mutex_);
  return username_;
}

void LoggedInAccount::setUsername(std::optional<std::string> v) {
  platform::MutexLock lock(mutex_);
  username_ = std::move(v);
  applyPhoneRegisterRuleLocked();
}

std::optional<std::string> LoggedInAccount::passport() const {
  platform::MutexLock lock(mutex_);
  return passport_;
}

void LoggedInAccount::setPassport(std::optional<std::string> v) {
  platform::MutexLock lock(mutex_);
  passport_ = std::move(v);
  applyPhoneRegisterRuleLocked();
}

std::optional<bool> LoggedInAccount::isPhoneRegister() const {
  platform::MutexLock lock(mutex_);
  return isPhoneRegister_;
}

void LoggedInAccount::setIsPhoneRegister(std::optional<bool> v) {
  platform::MutexLock lock(mutex_);
  isPhoneRegister_ = v;
}

std::optional<std::string> LoggedInAccount::mobile() const {
  platform::MutexLock lock(mutex_);
  return mobile_;
}

void LoggedInAccount::setMobile(std::optional<std::string> v) {
  platform::MutexLock lock(mutex_);
  mobile_ = std::move(v);
}

bool LoggedInAccount::isEqual(const LoggedInAccount& other) const {
  auto mine = uid();
  return mine.has_value() && mine == other.uid();
}

void LoggedInAccount::updateIsPhoneRegisterValue() {
  platform::MutexLock lock(mutex_);
  applyPhoneRegisterRuleLocked();
}

void LoggedInAccount::applyPhoneRegisterRuleLocked() {
  if (isPhoneRegister_.has_value() || !username_ || !passport_) return;
  if (*passport_ != *username_ + "kivo") return;
  if (!isAllDigits(*username_)) return;
  isPhoneRegister_ = true;
  if (!mobile_) mobile_ = *username_;
  username_ = *passport_;
}
