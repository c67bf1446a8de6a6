// The contact side of the phone-book model: the address book read into the per-user contact set, the set
// kept in its file, the digests of new numbers uploaded in batches, and the search that matches them.
#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <set>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainReleased.h"
#include "platform/device/AddressBook.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Paths.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "utils/pinyin/PinyingUtils.h"
#include "utils/text/Utf16.h"

namespace {

// The search resumes at the place of the erasure, so a piece that comes together across the cut
// from characters to its left stays in the text. The piece must not be empty, or find would match
// at the same place without end.
void removeAll(std::string& text, const std::string& piece) {
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
    text.erase(at, piece.size());
}

// One UTF-16 unit folded for comparison: full-width forms to their ASCII twins, then lower case.
char16_t folded(char16_t c) {
  // Width goes before case because the result feeds the case test below: full-width A, 0xFF21,
  // becomes 0x41 here and 0x61 two lines further on.
  if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<char16_t>(c - 0xFEE0);
  // The ideographic space lies outside the range above and needs its own mapping.
  if (c == 0x3000) c = u' ';
  // The second range holds the Latin-1 capitals, whose small letters also lie 0x20 higher: 0xC9
  // becomes 0xE9. 0xD7 is the multiplication sign and has no lower case.
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 0x20);
  return c;
}

// Where a contact goes in a list sorted by pinyin: after every contact whose key is not greater.
void insertSorted(PhoneBookContactList& list, const std::shared_ptr<PhoneBookContact>& contact) {
  // A contact without pinyin counts as one with an empty key and so goes ahead of those with a
  // key. Equal keys keep the order in which they were inserted.
  const std::string key = contact->pinyin().value_or("");
  auto at = std::find_if(list.begin(), list.end(), [&](const std::shared_ptr<PhoneBookContact>& other) {
    return PhoneBookModel::comparePinyin(other->pinyin().value_or(""), key) > 0;
  });
  list.insert(at, contact);
}

// Contacts are compared by pointer, so another object with the same number would stay. A list
// without the contact is left as it was.
void removeContact(PhoneBookContactList& list, const std::shared_ptr<PhoneBookContact>& contact) {
  list.erase(std::remove(list.begin(), list.end(), contact), list.end());
}

// The name of an address-book entry: "<last> <first>", or the one that is there.
std::optional<std::string> personName(const platform::AddressBookPerson& person) {
  // A person with neither name yields nullopt, which makes the reading skip the whole entry,
  // numbers included.
  const bool first = person.firstName.has_value();
  const bool last = person.lastName.has_value();
  if (first && last) return *person.lastName + " " + *person.firstName;
  if (last) return person.lastName;
  if (first) return person.firstName;
  return std::nullopt;
}

std::string contactsFileName(int32_t uid) {
  char buffer[64];
  // The longest int32_t takes 11 characters and the rest of the name 24, so the buffer has room to
  // spare.
  std::snprintf(buffer, sizeof buffer, "%d_phoneBookContacts.plist", uid);
  return buffer;
}

}  // namespace

// ---- Helpers

std::optional<std::string> PhoneBookModel::normalizedMobileNumber(const std::string& number) {
  std::string text = number;
  // The pieces go wherever they stand in the text: "+86 138-0013-8000" loses its dashes, then
  // "+86", then the space, and ends as 13800138000.
  for (const char* piece : {"-", "+86", "(", ")", " "}) removeAll(text, piece);
  // One leading zero is dropped, not a run of them: "(0138) 0013 8000" becomes valid, while
  // "008613800138000" keeps a zero in front and fails the next test.
  if (!text.empty() && text[0] == '0') text.erase(0, 1);
  if (text.size() != 11 || text[0] != '1') return std::nullopt;
  // A plain range test also copes with the bytes of UTF-8 text, which can be negative as char and
  // would be invalid arguments for isdigit.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return text;
}

// Returns -1, 0 or 1 from the first differing folded unit, with no regard to locale. insertSorted
// relies on it for the order of the list.
int PhoneBookModel::comparePinyin(const std::string& a, const std::string& b) {
  const std::u16string x = utf16FromUtf8(a);
  const std::u16string y = utf16FromUtf8(b);
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t p = folded(x[i]);
    const char16_t q = folded(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  // Over the common length both are equal, so the shorter goes first: "ab" before "abc", and an
  // empty key before a filled one.
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

void PhoneBookModel::eventNotifyWithNumber(int event, int count) {
  // The event number is the index into this table, for example 3 for the end of a reading, so the
  // lines must stay in the order of the event constants. The lines without %d ignore the count.
  static constexpr const char* kLines[] = {
      "readPhoneBookFromLocalFileOver",
      "readPhoneBookStart",
      "readPhoneBookOneBatchOver %d",
      "readPhoneBookOver %d",
      "updateContactStart",
      "updateContactError",
      "updateContactOver",
      "updateContactOneBatchOver %d left",
      "searchContactStart",
      "searchContactOver",
      "searchContactError",
      "searchContactErrorNotBind",
  };
  // An event outside the table gets no log line but is still posted below.
  if (event >= 0 && event < static_cast<int>(std::size(kLines))) {
    char line[96];
    std::snprintf(line, sizeof line, kLines[event], count);
    logInfo("PhoneBookModel::eventNotifyWithNumber", "%s", line);
  }
  // Always handed to the main queue, so that events arrive in the order they were posted, on a later turn.
  std::weak_ptr<PhoneBookModel> weak = std::static_pointer_cast<PhoneBookModel>(weak_from_this().lock());
  // The queued block holds the model weakly: it does not prolong its life, and an event whose
  // model is gone by then is dropped.
  platform::dispatchAsyncMain([weak, event] {
    if (auto self = weak.lock()) {
      // Listeners receive the event number alone; the count goes no further than the log.
      platform::Value::Dictionary info;
      info[kPhoneBookKeyEvent] = platform::Value(event);
      self->post(kPhoneBookProgressNotification, platform::Value(std::move(info)));
    }
  });
}

// ---- The contact set and its file

std::shared_ptr<PhoneBookContacts> PhoneBookModel::phoneBookContacts() const {
  // The lock covers the pointer, not what the set contains. The caller's shared pointer keeps its
  // set alive even if another one is installed meanwhile.
  platform::MutexLock lock(mutex_);
  return phoneBookContacts_;
}

void PhoneBookModel::setPhoneBookContacts(std::shared_ptr<PhoneBookContacts> contacts) {
  platform::MutexLock lock(mutex_);
  phoneBookContacts_ = std::move(contacts);
}

std::shared_ptr<PhoneBookContacts> PhoneBookModel::ensureContacts() {
  // Test and creation happen under one lock, so two threads that find no set end up with the same
  // new one.
  platform::MutexLock lock(mutex_);
  if (!phoneBookContacts_) phoneBookContacts_ = std::make_shared<PhoneBookContacts>();
  return phoneBookContacts_;
}

std::string PhoneBookModel::contactsPath() const {
  // The uid is asked for at each call, so the path follows the user signed in at that moment.
  return platform::Paths::join(platform::Paths::documentsDirectory(), contactsFileName(getLoginUserUid()));
}

void PhoneBookModel::readContactsFromFile() {
  std::string data;
  std::shared_ptr<PhoneBookContacts> read;
  if (platform::readFile(contactsPath(), &data))
    read = PhoneBookContacts::contactsWithData(platform::Bytes(data.begin(), data.end()));
  // When the file cannot be read, this installs null, so contacts held before, perhaps those of
  // another user, do not remain. ensureContacts makes a new set when one is needed.
  setPhoneBookContacts(std::move(read));
  logInfo("PhoneBookModel::readContactsFromFile", "Phone Book Read From File Over");
}

void PhoneBookModel::saveContactsToFile() {
  auto contacts = phoneBookContacts();
  // Without a set the existing file stays untouched; emptying it takes an empty set, as in
  // clearContactsInFile.
  if (!contacts) return;
  std::optional<platform::Bytes> data;
  {
    // The archive is made under listMutex_, so a reading or a search answer cannot change contacts
    // halfway through. The slower writing happens after the lock is released.
    platform::MutexLock lock(listMutex_);
    data = PhoneBookContacts::archivedData(contacts);
  }
  platform::Paths::ensureDirectory(platform::Paths::documentsDirectory());
  // Mode 0600 leaves the file to its owner alone. A failure is logged and not reported to the
  // caller.
  if (!data || !platform::writeFileAtomically(contactsPath(), std::string(data->begin(), data->end()), 0600))
    logError("PhoneBookModel::saveContactsToFile", "Failed to save the phone-book contacts");
  logInfo("PhoneBookModel::saveContactsToFile", "Phone Book Save To File Over");
}

void PhoneBookModel::clearContactsInFile() {
  // The empty set must be installed first, because the save writes the current one. The file then
  // exists with no contacts, and a later read yields an empty set instead of null.
  setPhoneBookContacts(std::make_shared<PhoneBookContacts>());
  saveContactsToFile();
}

void PhoneBookModel::sortPhoneBookContact(const std::shared_ptr<PhoneBookContact>& contact) {
  if (!contact) return;
  auto contacts = ensureContacts();
  platform::MutexLock lock(listMutex_);
  PhoneBookContactList list = contacts->phoneBookArray();
  // Removing first lets the contact move when its pinyin has changed and keeps it from being
  // listed twice. A contact not yet in the list is simply added.
  removeContact(list, contact);
  insertSorted(list, contact);
  contacts->setPhoneBookArray(list);
}

bool PhoneBookModel::isUidInPhoneBook(int32_t uid) const {
  auto contacts = phoneBookContacts();
  if (!contacts) return false;
  // Contacts get their uid in onSearchContactAck, so a number that no search has matched is not
  // found by its owner's uid.
  for (const auto& contact : contacts->phoneBookArray())
    if (contact->uid() == uid) return true;
  return false;
}

// ---- Reading the address book

void PhoneBookModel::readContactsFromPhoneBookInThread() {
  // Systems from 6.0 on ask the user before an application may read the address book.
  const bool asks = std::atof(platform::DeviceInfo::currentDevice().systemVersion().c_str()) >= 6.0;
  // The reading may outlast every other owner of the model (a sign-out rebuilds it): its reference is let go
  // on the main thread, where the model, its core and its link are destroyed.
  auto model = std::static_pointer_cast<PhoneBookModel>(shared_from_this());
  platform::DispatchQueue::global()->async([self = platform::MainReleased(std::move(model)), asks] {
    self->doReadContactsFromPhoneBook(asks);
  });
}

// Merges the book into the existing set instead of building a new one: a known number keeps its
// contact object, and with it the uid, the upload mark and the recommendation.
void PhoneBookModel::doReadContactsFromPhoneBook(bool systemAsksForAccess) {
  auto contacts = ensureContacts();
  PhoneBookContactList toUpload;
  std::set<std::string> seen;
  eventNotifyWithNumber(kPhoneBookReadStart);

  std::shared_ptr<platform::AddressBook> book;
  if (systemAsksForAccess) {
    book = platform::AddressBook::createWithOptions();
    if (book) {
      // Waits for the user's answer, however long it takes.
      auto answered = std::make_shared<std::promise<bool>>();
      // The promise is shared with the completion, since std::promise cannot be copied and must
      // outlive the request. It accepts one value; a second one would throw.
      auto granted = answered->get_future();
      book->requestAccessWithCompletion([answered](bool yes) { answered->set_value(yes); });
      // An address book the user keeps closed is as good as none.
      if (!granted.get()) book.reset();
    }
  } else {
    book = platform::AddressBook::create();
  }
  if (!book) {
    platform::MutexLock lock(mutex_);
    // The list is still empty here, so nothing waits for upload after a reading without a book.
    // The contact set and its file stay as they were, and the end event is not sent.
    toUpdatePhoneBookArray_ = toUpload;
    return;
  }

  {
    // The lock is held for the whole merge. It works on local copies of the list and the
    // dictionary, and the new order becomes visible with setPhoneBookArray at the end.
    platform::MutexLock listLock(listMutex_);
    PhoneBookContactList list = contacts->phoneBookArray();
    PhoneBookContacts::Dictionary dictionary = contacts->phoneBookDictionaryTag();
    int accepted = 0;
    for (const auto& person : book->copyArrayOfAllPeople()) {
      const auto name = personName(person);
      // The numbers of a nameless entry do not reach seen either, so a contact known from an
      // earlier reading leaves the set when its entry loses its name.
      if (!name) continue;
      for (const auto& raw : person.phoneNumbers) {
        const auto number = normalizedMobileNumber(raw);
        if (!number) continue;
        // This counts accepted numbers, repeated ones included. The current number is not inserted
        // yet, so with 50 different new numbers the first of these events reports 49.
        if (++accepted % static_cast<int>(kUploadBatchSize) == 0)
          eventNotifyWithNumber(kPhoneBookReadOneBatchOver, static_cast<int>(list.size()));
        const auto pinyin = PinyingUtils::getPinyinSortingKeyOfHanziString(name);
        // The tag is made from the normalised digits, so different spellings of one number meet in
        // one contact.
        const std::string tag = PhoneBookContact::contactTag(*number);
        seen.insert(*number);
        auto known = dictionary.find(tag);
        if (known != dictionary.end()) {
          const auto& contact = known->second;
          contact->setName(name);
          contact->setPinyin(pinyin);
          // A contact whose upload was not acknowledged waits again. The search through toUpload
          // keeps a number that occurs twice in the book from being queued twice.
          if (!contact->updatedToServer() &&
              std::find(toUpload.begin(), toUpload.end(), contact) == toUpload.end())
            toUpload.push_back(contact);
          // The new name may have changed the sorting key, so the contact is taken out and placed
          // afresh.
          removeContact(list, contact);
          insertSorted(list, contact);
        } else {
          auto contact = std::make_shared<PhoneBookContact>();
          contact->setName(name);
          contact->setPhone(*number);
          contact->setTag(tag);
          contact->setPinyin(pinyin);
          toUpload.push_back(contact);
          // Entered at once, so that the same number further on in the book finds this contact
          // instead of making a second one.
          dictionary.emplace(tag, contact);
          insertSorted(list, contact);
        }
      }
    }
    // Numbers deleted from the address book leave the set.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::shared_ptr<PhoneBookContact>& contact) {
                                const auto phone = contact->phone();
                                return !phone || !seen.count(*phone);
                              }),
               list.end());
    // Only the list is handed back. The local dictionary still holds the deleted numbers and is
    // dropped; the set's own dictionary follows the new list.
    contacts->setPhoneBookArray(list);
  }
  saveContactsToFile();

  const int total = static_cast<int>(contacts->phoneBookArray().size());
  if (!toUpload.empty()) {
    logInfo("PhoneBookModel::doReadContactsFromPhoneBook", "Phone Book Contacts Need To Update:%d",
            static_cast<int>(toUpload.size()));
    platform::MutexLock lock(mutex_);
    // Replaces the waiting list rather than extending it; contacts still unacknowledged were
    // gathered again during the merge.
    toUpdatePhoneBookArray_ = std::move(toUpload);
  } else {
    logInfo("PhoneBookModel::doReadContactsFromPhoneBook", "No Phone Book Contacts Need To Update");
  }
  // Comes last, so a listener that starts the upload on this event finds the waiting list in
  // place.
  eventNotifyWithNumber(kPhoneBookReadOver, total);
}

// ---- Uploading

int PhoneBookModel::getToUploadArrayCount() const {
  platform::MutexLock lock(mutex_);
  return static_cast<int>(toUpdatePhoneBookArray_.size());
}

int PhoneBookModel::getToUploadBatchArrayCount() const {
  platform::MutexLock lock(mutex_);
  // Counts batches, not contacts: 120 waiting contacts cut into fifties give 3.
  return static_cast<int>(toUploadBatchArray_.size());
}

void PhoneBookModel::startUploadContact() {
  const int waiting = getToUploadArrayCount();
  logInfo("PhoneBookModel::startUploadContact", "Phone Book Contacts Need To Update:%d", waiting);
  if (waiting == 0) return;
  // Let go on the main thread, like the reading's reference.
  auto model = std::static_pointer_cast<PhoneBookModel>(shared_from_this());
  platform::DispatchQueue::global()->async(
      [self = platform::MainReleased(std::move(model))] { self->prepareToUploadPhoneBook(); });
}

void PhoneBookModel::prepareToUploadPhoneBook() {
  int last = -1;
  {
    platform::MutexLock lock(mutex_);
    // Batches left by a refused upload are dropped and cut anew from the waiting list, which is
    // kept until batch 0 is acknowledged.
    toUploadBatchArray_.clear();
    // With 120 contacts and batches of 50 the slices are 0 to 49, 50 to 99 and 100 to 119, and
    // last becomes 2. An empty list leaves last at -1, which the sending method ignores.
    for (size_t i = 0; i < toUpdatePhoneBookArray_.size(); i += kUploadBatchSize) {
      const size_t end = std::min(i + kUploadBatchSize, toUpdatePhoneBookArray_.size());
      toUploadBatchArray_.emplace_back(toUpdatePhoneBookArray_.begin() + static_cast<std::ptrdiff_t>(i),
                                       toUpdatePhoneBookArray_.begin() + static_cast<std::ptrdiff_t>(end));
    }
    last = static_cast<int>(toUploadBatchArray_.size()) - 1;
  }
  eventNotifyWithNumber(kPhoneBookUpdateContactStart);
  // The core and its link belong to the main thread: the first batch goes from there too, after the start
  // event, like every later batch.
  std::weak_ptr<PhoneBookModel> weak = std::static_pointer_cast<PhoneBookModel>(weak_from_this().lock());
  platform::dispatchAsyncMain([weak, last] {
    if (auto self = weak.lock()) self->uploadOneBatchPhoneBookToServer(last);
  });
}

void PhoneBookModel::uploadOneBatchPhoneBookToServer(int index) {
  std::vector<std::string> tags;
  {
    // The tags are copied under the lock and the request is made after its release.
    platform::MutexLock lock(mutex_);
    if (index < 0 || index >= static_cast<int>(toUploadBatchArray_.size())) return;
    for (const auto& contact : toUploadBatchArray_[static_cast<size_t>(index)])
      tags.push_back(contact->tag().value_or(""));
  }
  // The index travels as the sequence number, and the answer's seq is used to find the batch
  // again.
  phoneBookCore_->updateContactReq(tags, index);
}

void PhoneBookModel::onUpdateContactAck(int32_t result, int32_t seq) {
  // A refusal stops the chain: no further batch is sent, and both the batches and the waiting list
  // stay for another attempt.
  if (result != 0) {
    eventNotifyWithNumber(kPhoneBookUpdateContactError);
    return;
  }
  int left = 0;
  {
    platform::MutexLock lock(mutex_);
    if (seq < 0 || seq >= static_cast<int32_t>(toUploadBatchArray_.size())) return;
    for (const auto& contact : toUploadBatchArray_[static_cast<size_t>(seq)])
      contact->setUpdatedToServer(true);
    // Batches go from the last to the first, so this erases the end of the vector and the lower
    // indices still to be sent remain valid.
    toUploadBatchArray_.erase(toUploadBatchArray_.begin() + seq);
    left = static_cast<int>(toUploadBatchArray_.size());
  }
  if (seq == 0) {
    eventNotifyWithNumber(kPhoneBookUpdateContactOver);
    // Batch 0 is the last one, so the marks of the whole upload are saved together here. The save
    // takes mutex_ itself and therefore comes before the lock below.
    saveContactsToFile();
    platform::MutexLock lock(mutex_);
    toUpdatePhoneBookArray_.clear();
  } else {
    eventNotifyWithNumber(kPhoneBookUpdateContactOneBatchOver, left);
    uploadOneBatchPhoneBookToServer(seq - 1);
  }
}

// ---- Searching

void PhoneBookModel::startSearchContact(int mode) {
  auto contacts = phoneBookContacts();
  const size_t count = contacts ? contacts->phoneBookArray().size() : 0;
  if (count == 0) {
    logInfo("PhoneBookModel::startSearchContact", "PhoneBook is empty,Please read phonebook first!");
    return;
  }
  logInfo("PhoneBookModel::startSearchContact", "Read Phone Book Contacts from file:%d",
          static_cast<int>(count));
  phoneBookCore_->searchContactReq(mode);
  eventNotifyWithNumber(kPhoneBookSearchContactStart);
}

void PhoneBookModel::onSearchContactAck(int32_t result, const PhoneBookRelationshipList& list,
                                        int32_t isAutoSearch) {
  if (result != 0) {
    // Result 6 means that no number is bound, so the stored one is emptied too. Failed answers
    // leave the contacts alone.
    if (result == 6) {
      saveBindPhone("");
      eventNotifyWithNumber(kPhoneBookSearchContactErrorNotBind);
    } else {
      eventNotifyWithNumber(kPhoneBookSearchContactError);
    }
    return;
  }
  auto contacts = phoneBookContacts();
  auto im = ImModel::sharedObject();
  const auto now = static_cast<int32_t>(platform::Date::now().timeIntervalSince1970());
  int recommended = 0;
  if (contacts) {
    platform::MutexLock listLock(listMutex_);
    PhoneBookContactList ordered = contacts->phoneBookArray();
    const PhoneBookContacts::Dictionary dictionary = contacts->phoneBookDictionaryTag();
    // Contacts missing from this answer fall back to 0, while their uid and recommendation stay.
    for (const auto& contact : ordered) contact->setUserStatus(0);
    for (const auto& relationship : list) {
      if (!relationship) continue;
      auto found = dictionary.find(relationship->tag());
      if (found == dictionary.end()) continue;
      const auto& contact = found->second;
      contact->setUid(relationship->uid());
      contact->setUserStatus(1);
      removeContact(ordered, contact);
      // Friends get status 2 and go to the end of the list without a recommendation. Other matches
      // keep 1 and go to the front, so the last one answered ends up first.
      if (im && im->isFriendUid(static_cast<uint32_t>(relationship->uid()))) {
        contact->setUserStatus(2);
        ordered.push_back(contact);
        continue;
      }
      ordered.insert(ordered.begin(), contact);
      if (isAutoSearch == 0) {
        const auto name = contact->name();
        const bool testNumber = !name || name->find(kTestNumberName) != std::string::npos;
        contact->setRecommendStatus(testNumber ? 0 : 2);
      } else if (recommended < kMaxAutoRecommendations && contact->recommendStatus() == 0) {
        // Contacts already recommended do not use up the limit: with a limit of 5 and 8 new
        // matches, a first answer marks 5 and a repeat of it the other 3.
        contact->setRecommendStatus(1);
        contact->setRecommendTimeStamp(now);
        ++recommended;
      }
    }
    // From here on the list is in search order, not pinyin order, until contacts are placed again.
    contacts->setPhoneBookArray(ordered);
    for (const auto& contact : ordered)
      if (contact->userStatus() == 1)
        logInfo("PhoneBookModel::onSearchContactAck", "One Contact Has Kivo:%s",
                contact->name().value_or("").c_str());
  }
  // Sent after listMutex_ is released, and once however many contacts were newly recommended.
  if (recommended > 0) post(kBuddyRequestChangeNotification);
  saveContactsToFile();
  eventNotifyWithNumber(kPhoneBookSearchContactOver);
}
