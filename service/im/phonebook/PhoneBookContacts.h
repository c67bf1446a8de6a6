#pragma once
// The signed-in user's address-book contacts in display order with the digest-to-contact dictionary the
// phone-book search's matches are looked up in; archived as the phone-book model's per-user file.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Types.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Object.h"
#include "service/im/phonebook/PhoneBookContact.h"

// The signed-in user's address-book contacts: the list in display order and the dictionary from contact
// digest to contact that the service's matches are looked up in. Every listed contact is in the
// dictionary under its tag, the dictionary holds nothing else, and tags are unique. The dictionary is not
// archived: decoding rebuilds it, keeping the first contact of a tag that an archive holds twice and
// leaving out entries that are missing or have no number.
//
// The list may change on another thread while it is archived; archiving writes a snapshot.
class PhoneBookContacts : public platform::Object, public platform::Coding {
 public:
  static constexpr const char* kClassName = "PhoneBookContacts";
  using Dictionary = std::map<std::string, std::shared_ptr<PhoneBookContact>>;

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override EXCLUDES(mutex_);
  static std::shared_ptr<PhoneBookContacts> initWithCoder(platform::KeyedUnarchiver& coder);
  // Makes both classes readable from archives (idempotent).
  static void registerForArchives();

  // The archive of a set, and a set read from one (nullptr for an archive that holds no set).
  static std::optional<platform::Bytes> archivedData(const std::shared_ptr<PhoneBookContacts>& contacts);
  static std::shared_ptr<PhoneBookContacts> contactsWithData(const platform::Bytes& data);

  PhoneBookContactList phoneBookArray() const EXCLUDES(mutex_);
  // Replaces the list and rebuilds the dictionary from it; a contact without a tag, or with the tag of
  // an earlier one, is left out so that the two stay in step.
  void setPhoneBookArray(const PhoneBookContactList& contacts) EXCLUDES(mutex_);
  Dictionary phoneBookDictionaryTag() const EXCLUDES(mutex_);

 private:
  mutable platform::Mutex mutex_;
  PhoneBookContactList array_ GUARDED_BY(mutex_);
  Dictionary dictionary_ GUARDED_BY(mutex_);
};
