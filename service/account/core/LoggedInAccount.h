#pragma once
// One saved account of this device (a row of the saved-accounts store): uid, name, password digest, portrait,
// last sign-in and the phone-registration rule that turns a phone number into the stored name and mobile.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"
#include "service/types/account/RemoteFile.h"

// One account that signed in on this device, as the saved-accounts store keeps it. `password` is the
// SHA-1 digest the account signs in with, never the clear password; it must not be logged.
//
// A phone-registered account comes back from the service with the phone number as its user name and
// "<number>kivo" as its passport. Setting `username` or `passport` turns such an account into its stored
// shape: it is marked phone-registered, the number becomes `mobile` (unless one is set) and the passport
// becomes the user name. An account whose phone-registration mark is already set is left alone.
class LoggedInAccount : public platform::Object {
 public:
  std::string className() const override { return "LoggedInAccount"; }

  std::optional<uint32_t> uid() const { return uid_.get(); }
  void setUid(std::optional<uint32_t> v) { uid_.set(v); }
  std::optional<std::string> username() const;
  void setUsername(std::optional<std::string> v);
  std::optional<std::string> password() const { return password_.get(); }
  void setPassword(std::optional<std::string> v) { password_.set(std::move(v)); }
  std::optional<std::string> passport() const;
  void setPassport(std::optional<std::string> v);
  std::optional<int32_t> gender() const { return gender_.get(); }
  void setGender(std::optional<int32_t> v) { gender_.set(v); }
  // Only the remote address is stored.
  std::shared_ptr<RemoteFile> portrait() const { return portrait_.get(); }
  void setPortrait(std::shared_ptr<RemoteFile> v) { portrait_.set(std::move(v)); }
  std::optional<bool> autoLogin() const { return autoLogin_.get(); }
  void setAutoLogin(std::optional<bool> v) { autoLogin_.set(v); }
  // Made by phone registration and still without a chosen password.
  std::optional<bool> needSetPassword() const { return needSetPassword_.get(); }
  void setNeedSetPassword(std::optional<bool> v) { needSetPassword_.set(v); }
  std::optional<platform::Date> lastLoginTime() const { return lastLoginTime_.get(); }
  void setLastLoginTime(std::optional<platform::Date> v) { lastLoginTime_.set(v); }
  std::optional<bool> isPhoneRegister() const;
  void setIsPhoneRegister(std::optional<bool> v);
  std::optional<std::string> mobile() const;
  void setMobile(std::optional<std::string> v);

  // Same account: both uids present and equal; an account without uid equals nothing, itself included.
  bool isEqual(const LoggedInAccount& other) const;
  // The phone-registration rule described above.
  void updateIsPhoneRegisterValue();

 private:
  void applyPhoneRegisterRuleLocked() REQUIRES(mutex_);

  AtomicValue<std::optional<uint32_t>> uid_;
  AtomicValue<std::optional<std::string>> password_;
  AtomicValue<std::optional<int32_t>> gender_;
  AtomicValue<std::shared_ptr<RemoteFile>> portrait_;
  AtomicValue<std::optional<bool>> autoLogin_;
  AtomicValue<std::optional<bool>> needSetPassword_;
  AtomicValue<std::optional<platform::Date>> lastLoginTime_;

  // The user name, passport, mobile and phone-registration mark change together under one lock.
  mutable platform::Mutex mutex_;
  std::optional<std::string> username_ GUARDED_BY(mutex_);
  std::optional<std::string> passport_ GUARDED_BY(mutex_);
  std::optional<bool> isPhoneRegister_ GUARDED_BY(mutex_);
  std::optional<std::string> mobile_ GUARDED_BY(mutex_);
};
