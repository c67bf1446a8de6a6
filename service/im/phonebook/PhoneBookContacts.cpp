#include "service/im/phonebook/PhoneBookContacts.h"

#include <algorithm>
#include <mutex>

namespace {

std::string userKey(size_t index) { return "user" + std::to_string(index); }

}  // namespace

void PhoneBookContacts::registerForArchives() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::KeyedUnarchiver::registerClass(
        PhoneBookContact::kClassName, [](platform::KeyedUnarchiver& coder) {
          return std::static_pointer_cast<platform::Object>(PhoneBookContact::initWithCoder(coder));
        });
    platform::KeyedUnarchiver::registerClass(kClassName, [](platform::KeyedUnarchiver& coder) {
      return std::static_pointer_cast<platform::Object>(initWithCoder(coder));
    });
  });
}

std::optional<platform::Bytes> PhoneBookContacts::archivedData(
    const std::shared_ptr<PhoneBookContacts>& contacts) {
  return platform::KeyedArchiver::archivedDataWithRootObject(
      platform::Value(std::static_pointer_cast<platform::Object>(contacts)));
}

std::shared_ptr<PhoneBookContacts> PhoneBookContacts::contactsWithData(const platform::Bytes& data) {
  registerForArchives();
  const platform::Value root = platform::KeyedUnarchiver::unarchiveObjectWithData(data);
  if (!root.isObject()) return nullptr;
  return std::dynamic_pointer_cast<PhoneBookContacts>(root.asObject());
}

void PhoneBookContacts::encodeWithCoder(platform::KeyedArchiver& coder) const {
  const PhoneBookContactList snapshot = phoneBookArray();
  coder.encodeInt(static_cast<int32_t>(snapshot.size()), "userCount");
  for (size_t i = 0; i < snapshot.size(); ++i)
    coder.encodeObject(platform::Value(std::static_pointer_cast<platform::Object>(snapshot[i])), userKey(i));
}

std::shared_ptr<PhoneBookContacts> PhoneBookContacts::initWithCoder(platform::KeyedUnarchiver& coder) {
  const int32_t count = coder.decodeIntForKey("userCount");
  // A count beyond the keys the archive holds names entries that cannot be there.
  const size_t limit = std::min<size_t>(count > 0 ? static_cast<size_t>(count) : 0, coder.allKeys().size());
  PhoneBookContactList list;
  for (size_t i = 0; i < limit; ++i) {
    const platform::Value value = coder.decodeObjectForKey(userKey(i));
    auto contact = value.isObject() ? std::dynamic_pointer_cast<PhoneBookContact>(value.asObject()) : nullptr;
    if (contact) list.push_back(std::move(contact));
  }
  auto contacts = std::make_shared<PhoneBookContacts>();
  contacts->setPhoneBookArray(list);
  return contacts;
}

PhoneBookContactList PhoneBookContacts::phoneBookArray() const {
  platform::MutexLock lock(mutex_);
  return array_;
}

void PhoneBookContacts::setPhoneBookArray(const PhoneBookContactList& contacts) {
  PhoneBookContactList list;
  Dictionary dictionary;
  for (const auto& contact : contacts) {
    if (!contact) continue;
    const auto tag = contact->tag();
    if (!tag || !dictionary.emplace(*tag, contact).second) continue;
    list.push_back(contact);
  }
  platform::MutexLock lock(mutex_);
  array_ = std::move(list);
  dictionary_ = std::move(dictionary);
}

PhoneBookContacts::Dictionary PhoneBookContacts::phoneBookDictionaryTag() const {
  platform::MutexLock lock(mutex_);
  return dictionary_;
}
