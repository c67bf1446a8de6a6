// The phone-book contacts file: a keyed archive decoded into the contact set, whose invariants must hold
// whatever the file holds (every listed contact in the dictionary under the digest of its number, unique
// tags), and which archives again.
#include <cstdint>

#include "service/im/phonebook/PhoneBookContacts.h"
#include "utils/codec/HashUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto contacts = PhoneBookContacts::contactsWithData(platform::Bytes(data, data + size));
  if (!contacts) return 0;
  const auto list = contacts->phoneBookArray();
  const auto dictionary = contacts->phoneBookDictionaryTag();
  if (list.size() != dictionary.size()) __builtin_trap();
  for (const auto& c : list) {
    const auto phone = c->phone();
    const auto tag = c->tag();
    if (!phone || !tag || *tag != HashUtils::md5HexString(*phone)) __builtin_trap();
    auto it = dictionary.find(*tag);
    if (it == dictionary.end() || it->second != c) __builtin_trap();
  }
  if (!PhoneBookContacts::archivedData(contacts)) __builtin_trap();
  return 0;
}
