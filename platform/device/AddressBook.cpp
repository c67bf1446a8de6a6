/*
 * Keeps the device side of the address book in one shared State and hands out AddressBook objects
 * that carry a copy of its people. The static methods read and change that State under its mutex,
 * while an opened object goes back to it for the authorization status and for access requests.
 * State reads the configuration in its constructor, so a changed configuration counts once reset()
 * has dropped the old State and a new one is built. Completions are called after the mutex has
 * been let go, because they may call back into this class.
 */
#include "platform/device/AddressBook.h"

#include <mutex>
#include <utility>

#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Value.h"

namespace platform {
namespace {

// Names are matched exactly, case included; nullopt lets the caller keep its default and log the
// unknown name.
std::optional<AddressBookAuthorizationStatus> statusNamed(const std::string& name) {
  if (name == "notDetermined") return AddressBookAuthorizationStatus::NotDetermined;
  if (name == "restricted") return AddressBookAuthorizationStatus::Restricted;
  if (name == "denied") return AddressBookAuthorizationStatus::Denied;
  if (name == "authorized") return AddressBookAuthorizationStatus::Authorized;
  return std::nullopt;
}

std::optional<std::string> textOf(const Value& v) {
  if (v.isString()) return v.asString();
  return std::nullopt;
}

struct State {
  platform::Mutex mutex;
  bool available GUARDED_BY(mutex) = true;
  AddressBookAuthorizationStatus status GUARDED_BY(mutex) = AddressBookAuthorizationStatus::NotDetermined;
  // Three cases: true grants, false refuses, and nullopt leaves the request in waiting until
  // answerAccessRequests or the destructor takes it.
  std::optional<bool> answer GUARDED_BY(mutex) = true;
  std::vector<AddressBookPerson> people GUARDED_BY(mutex);
  std::vector<AddressBook::AccessCompletion> waiting GUARDED_BY(mutex);
  size_t asked GUARDED_BY(mutex) = 0;

  // A request still waiting when the device goes away is refused, so that no reader blocks for ever.
  ~State() {
    for (auto& completion : waiting) completion(false);
  }

  // The member defaults are in place before this runs, so a missing key, a value of the wrong type
  // or an unknown name leaves its default standing.
  State() {
    const Value book = Configuration::sharedObject().section("device")["addressBook"];
    if (!book.isDictionary()) return;
    if (book["available"].isBool()) available = book["available"].asBool();
    if (book["authorization"].isString()) {
      if (auto s = statusNamed(book["authorization"].asString()))
        status = *s;
      else
        logError("AddressBook", "Unknown address-book authorization \"%s\" in the configuration; ignored",
                 book["authorization"].asString().c_str());
    }
    if (book["answer"].isString()) {
      const std::string& a = book["answer"].asString();
      if (a == "grant")
        answer = true;
      else if (a == "refuse")
        answer = false;
      else if (a == "wait")
        answer = std::nullopt;
      else
        logError("AddressBook", "Unknown address-book answer \"%s\" in the configuration; ignored",
                 a.c_str());
    }
    // Entries that are not dictionaries are skipped, and so are phones that are not strings: ["1",
    // 7, "2"] gives the numbers "1" and "2". A person without names or phones is still added.
    if (book["people"].isArray()) {
      for (const Value& p : book["people"].asArray()) {
        if (!p.isDictionary()) continue;
        AddressBookPerson person;
        person.firstName = textOf(p["firstName"]);
        person.lastName = textOf(p["lastName"]);
        if (p["phones"].isArray())
          for (const Value& phone : p["phones"].asArray())
            if (phone.isString()) person.phoneNumbers.push_back(phone.asString());
        people.push_back(std::move(person));
      }
    }
  }
};

State& state() { return SharedObject<State>::get("AddressBook"); }

}  // namespace

AddressBook::AddressBook(std::vector<AddressBookPerson> snapshot, bool askFirst)
    : snapshot_(std::move(snapshot)), askFirst_(askFirst) {}

AddressBookAuthorizationStatus AddressBook::authorizationStatus() {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  return s.status;
}

std::shared_ptr<AddressBook> AddressBook::createWithOptions() {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  // A denied status still opens a book; its reads come back empty through the check in
  // copyArrayOfAllPeople.
  if (!s.available || s.status == AddressBookAuthorizationStatus::Restricted) return nullptr;
  return std::make_shared<AddressBook>(s.people, true);
}

std::shared_ptr<AddressBook> AddressBook::create() {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  if (!s.available) return nullptr;
  // With askFirst false the reads skip the authorization check, so even a restricted status leaves
  // the people readable here.
  return std::make_shared<AddressBook>(s.people, false);
}

// An empty completion returns before anything is counted or asked, so such a call leaves the
// status as it was.
void AddressBook::requestAccessWithCompletion(AccessCompletion completion) {
  if (!completion) return;
  auto& s = state();
  bool granted = false;
  {
    platform::MutexLock lock(s.mutex);
    switch (s.status) {
      case AddressBookAuthorizationStatus::Authorized:
        granted = true;
        break;
      case AddressBookAuthorizationStatus::Denied:
      case AddressBookAuthorizationStatus::Restricted:
        granted = false;
        break;
      case AddressBookAuthorizationStatus::NotDetermined:
        // Counts questions put to the user, not calls: once the status is known, further requests
        // leave it alone. While an answer is awaited the status stays NotDetermined, so two
        // requests then count 2 and both wait.
        ++s.asked;
        if (!s.answer) {
          s.waiting.push_back(std::move(completion));
          return;
        }
        granted = *s.answer;
        s.status =
            granted ? AddressBookAuthorizationStatus::Authorized : AddressBookAuthorizationStatus::Denied;
        break;
    }
  }
  // The lock's scope has ended here, so the completion can call authorizationStatus(), which takes
  // the same mutex, and it sees the status the answer has just set.
  completion(granted);
}

std::vector<AddressBookPerson> AddressBook::copyArrayOfAllPeople() const {
  // The status is looked up at each read, not at opening: a book opened before the grant shows its
  // snapshot afterwards, and hides it again if the status is changed back.
  if (askFirst_ && authorizationStatus() != AddressBookAuthorizationStatus::Authorized) return {};
  return snapshot_;
}

size_t AddressBook::personCount() const { return copyArrayOfAllPeople().size(); }

void AddressBook::setAvailable(bool available) {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  s.available = available;
}

void AddressBook::setAuthorizationStatus(AddressBookAuthorizationStatus status) {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  s.status = status;
}

// Applies to later requests; those already in waiting stay there until answerAccessRequests.
void AddressBook::setAccessAnswer(std::optional<bool> granted) {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  s.answer = granted;
}

size_t AddressBook::answerAccessRequests(bool granted) {
  auto& s = state();
  std::vector<AccessCompletion> waiting;
  {
    platform::MutexLock lock(s.mutex);
    // Taking the whole list under the lock means each request is answered once, and a request that
    // a completion adds goes into the emptied list for a later call. With nobody waiting the
    // status is left unchanged.
    waiting.swap(s.waiting);
    if (!waiting.empty())
      s.status =
          granted ? AddressBookAuthorizationStatus::Authorized : AddressBookAuthorizationStatus::Denied;
  }
  for (auto& completion : waiting) completion(granted);
  return waiting.size();
}

size_t AddressBook::waitingAccessRequests() {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  return s.waiting.size();
}

size_t AddressBook::accessRequestsAsked() {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  return s.asked;
}

std::vector<AddressBookPerson> AddressBook::people() {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  return s.people;
}

void AddressBook::setPeople(std::vector<AddressBookPerson> people) {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  s.people = std::move(people);
}

void AddressBook::addPerson(AddressBookPerson person) {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  s.people.push_back(std::move(person));
}

bool AddressBook::replacePerson(size_t index, AddressBookPerson person) {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  if (index >= s.people.size()) return false;
  s.people[index] = std::move(person);
  return true;
}

bool AddressBook::removePerson(size_t index) {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  if (index >= s.people.size()) return false;
  // Later people move down by one, so indexes held by a caller past this one no longer fit.
  s.people.erase(s.people.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void AddressBook::reset() { SharedObject<State>::reset(); }

}  // namespace platform
