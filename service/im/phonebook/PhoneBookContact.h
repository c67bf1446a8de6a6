#pragma once
// One number of the address book with its contact digest (the only form in which it leaves the phone) and
// what the phone-book search told about its owner; archived in the phone-book model's per-user file.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Object.h"

// One telephone number of the address book with what the service told about it. Its tag (the contact
// digest: the lowercase hexadecimal MD5 of the number's UTF-8 bytes) is the only form in which the number
// leaves the phone; the service matches uploaded digests against its users' numbers, so the digest is
// unsalted by necessity. Archiving writes the digest of the current number, and decoding recomputes it
// from the number. Numbers are never logged.
//
// Made on a background thread while the address book is read and read on the main thread: every
// property is read and written atomically.
class PhoneBookContact : public platform::Object, public platform::Coding {
 public:
  static constexpr const char* kClassName = "PhoneBookContact";

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  // A contact read from the coder positioned on its keys; a missing key reads as nothing or 0.
  static std::shared_ptr<PhoneBookContact> initWithCoder(platform::KeyedUnarchiver& coder);

  // The contact digest of a number.
  static std::string contactTag(const std::string& phone);

  std::optional<std::string> name() const EXCLUDES(mutex_);
  void setName(std::optional<std::string> name) EXCLUDES(mutex_);
  std::optional<std::string> phone() const EXCLUDES(mutex_);
  void setPhone(std::optional<std::string> phone) EXCLUDES(mutex_);
  std::optional<std::string> tag() const EXCLUDES(mutex_);
  void setTag(std::optional<std::string> tag) EXCLUDES(mutex_);
  std::optional<std::string> pinyin() const EXCLUDES(mutex_);
  void setPinyin(std::optional<std::string> pinyin) EXCLUDES(mutex_);

  int32_t uid() const { return uid_.load(); }
  void setUid(int32_t v) { uid_.store(v); }
  bool updatedToServer() const { return updatedToServer_.load(); }
  void setUpdatedToServer(bool v) { updatedToServer_.store(v); }
  // 0 no user has the number, 1 a user has it, 2 that user is already a buddy.
  int32_t userStatus() const { return userStatus_.load(); }
  void setUserStatus(int32_t v) { userStatus_.store(v); }
  int32_t isNewKivoReaded() const { return isNewKivoReaded_.load(); }
  void setIsNewKivoReaded(int32_t v) { isNewKivoReaded_.store(v); }
  // 0 not recommended, 1 by the automatic search, 2 found by a search the user started.
  int32_t recommendStatus() const { return recommendStatus_.load(); }
  void setRecommendStatus(int32_t v) { recommendStatus_.store(v); }
  int32_t recommendTimeStamp() const { return recommendTimeStamp_.load(); }
  void setRecommendTimeStamp(int32_t v) { recommendTimeStamp_.store(v); }
  int32_t recommendReadStatus() const { return recommendReadStatus_.load(); }
  void setRecommendReadStatus(int32_t v) { recommendReadStatus_.store(v); }

 private:
  mutable platform::Mutex mutex_;
  std::optional<std::string> name_ GUARDED_BY(mutex_);
  std::optional<std::string> phone_ GUARDED_BY(mutex_);
  std::optional<std::string> tag_ GUARDED_BY(mutex_);
  std::optional<std::string> pinyin_ GUARDED_BY(mutex_);
  std::atomic<int32_t> uid_{0};
  std::atomic<bool> updatedToServer_{false};
  std::atomic<int32_t> userStatus_{0};
  std::atomic<int32_t> isNewKivoReaded_{0};
  std::atomic<int32_t> recommendStatus_{0};
  std::atomic<int32_t> recommendTimeStamp_{0};
  std::atomic<int32_t> recommendReadStatus_{0};
};

using PhoneBookContactList = std::vector<std::shared_ptr<PhoneBookContact>>;
