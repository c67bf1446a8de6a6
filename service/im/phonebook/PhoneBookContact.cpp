#include "service/im/phonebook/PhoneBookContact.h"

#include "utils/codec/HashUtils.h"

namespace {

std::optional<std::string> textFor(platform::KeyedUnarchiver& coder, const std::string& key) {
  const platform::Value value = coder.decodeObjectForKey(key);
  if (!value.isString()) return std::nullopt;
  return value.asString();
}

platform::Value valueOf(const std::optional<std::string>& text) {
  return text ? platform::Value(*text) : platform::Value();
}

}  // namespace

std::string PhoneBookContact::contactTag(const std::string& phone) { return HashUtils::md5HexString(phone); }

std::optional<std::string> PhoneBookContact::name() const {
  platform::MutexLock lock(mutex_);
  return name_;
}
void PhoneBookContact::setName(std::optional<std::string> name) {
  platform::MutexLock lock(mutex_);
  name_ = std::move(name);
}
std::optional<std::string> PhoneBookContact::phone() const {
  platform::MutexLock lock(mutex_);
  return phone_;
}
void PhoneBookContact::setPhone(std::optional<std::string> phone) {
  platform::MutexLock lock(mutex_);
  phone_ = std::move(phone);
}
std::optional<std::string> PhoneBookContact::tag() const {
  platform::MutexLock lock(mutex_);
  return tag_;
}
void PhoneBookContact::setTag(std::optional<std::string> tag) {
  platform::MutexLock lock(mutex_);
  tag_ = std::move(tag);
}
std::optional<std::string> PhoneBookContact::pinyin() const {
  platform::MutexLock lock(mutex_);
  return pinyin_;
}
void PhoneBookContact::setPinyin(std::optional<std::string> pinyin) {
  platform::MutexLock lock(mutex_);
  pinyin_ = std::move(pinyin);
}

void PhoneBookContact::encodeWithCoder(platform::KeyedArchiver& coder) const {
  const auto number = phone();
  coder.encodeObject(valueOf(name()), "name");
  coder.encodeInt(uid(), "uid");
  coder.encodeObject(valueOf(number), "phone");
  // The digest of the number as it is now, whatever the tag property says.
  coder.encodeObject(number ? platform::Value(contactTag(*number)) : platform::Value(), "tag");
  coder.encodeBool(updatedToServer(), "updatedToServer");
  coder.encodeInt(userStatus(), "userStatus");
  coder.encodeObject(valueOf(pinyin()), "pinyin");
  coder.encodeInt(isNewKivoReaded(), "isNewKivoReaded");
  coder.encodeInt(recommendStatus(), "recommendStatus");
  coder.encodeInt(recommendTimeStamp(), "recommendTimeStamp");
  coder.encodeInt(recommendReadStatus(), "recommendReadStatus");
}

std::shared_ptr<PhoneBookContact> PhoneBookContact::initWithCoder(platform::KeyedUnarchiver& coder) {
  auto contact = std::make_shared<PhoneBookContact>();
  contact->setName(textFor(coder, "name"));
  contact->setUid(coder.decodeIntForKey("uid"));
  const auto number = textFor(coder, "phone");
  contact->setPhone(number);
  // The archived "tag" is not trusted: the number is the only source of the digest.
  contact->setTag(number ? std::optional<std::string>(contactTag(*number)) : std::nullopt);
  contact->setUpdatedToServer(coder.decodeBoolForKey("updatedToServer"));
  contact->setUserStatus(coder.decodeIntForKey("userStatus"));
  contact->setPinyin(textFor(coder, "pinyin"));
  contact->setIsNewKivoReaded(coder.decodeIntForKey("isNewKivoReaded"));
  contact->setRecommendStatus(coder.decodeIntForKey("recommendStatus"));
  contact->setRecommendTimeStamp(coder.decodeIntForKey("recommendTimeStamp"));
  contact->setRecommendReadStatus(coder.decodeIntForKey("recommendReadStatus"));
  return contact;
}
