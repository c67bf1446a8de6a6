#pragma once
// The phone's address book, read only: the access question and a snapshot of its people and their numbers,
// which the phone-book friends upload reads; tests and the configuration's "device" section fill it.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Whether the application may read the address book.
enum class AddressBookAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// One person of the address book: first and last name (either may be missing) and the phone numbers in
// the order the entry lists them, written as the user typed them.
struct AddressBookPerson {
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::vector<std::string> phoneNumbers;

  bool operator==(const AddressBookPerson& other) const = default;
};

// The phone's address book, read only. An application opens it (create on systems before 6.0, which
// ask nobody; createWithOptions and requestAccessWithCompletion on later ones), then reads a snapshot of
// its people taken when it was opened: entries changed later are seen by the next opening.
//
// The device side is settable from tests and from the configuration's "device" section:
//   "addressBook": {"available": true, "authorization": "notDetermined" | "restricted" | "denied" |
//                   "authorized", "answer": "grant" | "refuse" | "wait",
//                   "people": [{"firstName": "...", "lastName": "...", "phones": ["..."]}]}
// Defaults: available, not determined, the user grants when asked, nobody in the book.
// When access is asked while not determined, the user answers at once with the configured answer, or,
// with "wait", when a test calls answerAccessRequests; the answer becomes the authorisation.
//
// Safe from any thread; completions run on the thread that gives the answer (the asking thread when the
// answer is known, else the one that calls answerAccessRequests), never while a lock is held.
class AddressBook {
 public:
  using AccessCompletion = std::function<void(bool granted)>;

  static AddressBookAuthorizationStatus authorizationStatus();
  // An address book of a system that asks for access: nullptr when the device has none or access is
  // restricted.
  static std::shared_ptr<AddressBook> createWithOptions();
  // An address book of a system before 6.0, readable without asking: nullptr when the device has none.
  static std::shared_ptr<AddressBook> create();

  // Asks the user for access unless the answer is known; completion(granted) runs once.
  void requestAccessWithCompletion(AccessCompletion completion);

  // The people of the snapshot; empty while access is not granted.
  std::vector<AddressBookPerson> copyArrayOfAllPeople() const;
  size_t personCount() const;

  // ---- The device side (tests, configuration).
  static void setAvailable(bool available);
  static void setAuthorizationStatus(AddressBookAuthorizationStatus status);
  // What the user answers when asked; nullopt: the user has not answered yet and the request waits.
  static void setAccessAnswer(std::optional<bool> granted);
  // The user answers every waiting request; answers how many there were.
  static size_t answerAccessRequests(bool granted);
  static size_t waitingAccessRequests();
  // How many times the user was asked.
  static size_t accessRequestsAsked();
  static std::vector<AddressBookPerson> people();
  static void setPeople(std::vector<AddressBookPerson> people);
  static void addPerson(AddressBookPerson person);
  // Replaces the person at an index; false when there is none.
  static bool replacePerson(size_t index, AddressBookPerson person);
  static bool removePerson(size_t index);
  // Back to the configured device.
  static void reset();

  explicit AddressBook(std::vector<AddressBookPerson> snapshot, bool askFirst);

 private:
  const std::vector<AddressBookPerson> snapshot_;
  const bool askFirst_;
};

}  // namespace platform
