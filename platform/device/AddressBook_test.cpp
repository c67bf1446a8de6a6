/*
 * Exercises the address book by setting its device side, opening a book and comparing what can be
 * read before and after the access question. The cases cover an immediate answer, a refusal, a
 * request that waits on another thread, the independence of a snapshot from later edits, and
 * filling from the configuration. Tests that change the configuration call reset() afterwards,
 * since the device state reads it when it is built.
 */
#include "platform/device/AddressBook.h"

#include <atomic>
#include <thread>

#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

using AddressBookTest = kivotest::KivoTest;
using Status = AddressBookAuthorizationStatus;

AddressBookPerson person(std::optional<std::string> first, std::optional<std::string> last,
                         std::vector<std::string> phones) {
  return AddressBookPerson{std::move(first), std::move(last), std::move(phones)};
}

// Asks for access and answers what the completion said (nullopt while it has not run).
std::optional<bool> ask(AddressBook& book) {
  // Meant for answers that come at once: the completion writes to this local by reference, so it
  // must not be left waiting after the return. The waiting cases below keep their own variables.
  std::optional<bool> answer;
  book.requestAccessWithCompletion([&](bool granted) { answer = granted; });
  return answer;
}

TEST_F(AddressBookTest, TheUserIsAskedOnceAndTheAnswerBecomesTheAuthorisation) {
  AddressBook::setPeople({person("San", "Zhang", {"138 0013 8000"})});
  EXPECT_EQ(AddressBook::authorizationStatus(), Status::NotDetermined);
  auto book = AddressBook::createWithOptions();
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->copyArrayOfAllPeople().empty());  // nothing before access is granted
  // Comparing with true also proves that the completion ran inside the call, as nullopt would not
  // be equal.
  EXPECT_EQ(ask(*book), true);
  EXPECT_EQ(AddressBook::authorizationStatus(), Status::Authorized);
  // The second request is answered from the stored status, which is why the count below stays at
  // 1.
  EXPECT_EQ(ask(*book), true);
  EXPECT_EQ(AddressBook::accessRequestsAsked(), 1u);
  ASSERT_EQ(book->personCount(), 1u);
  EXPECT_EQ(book->copyArrayOfAllPeople()[0], person("San", "Zhang", {"138 0013 8000"}));
}

TEST_F(AddressBookTest, ARefusalOrARestrictionKeepsThePeopleHidden) {
  AddressBook::setPeople({person("A", std::nullopt, {"1"})});
  AddressBook::setAccessAnswer(false);
  auto book = AddressBook::createWithOptions();
  EXPECT_EQ(ask(*book), false);
  EXPECT_EQ(AddressBook::authorizationStatus(), Status::Denied);
  EXPECT_EQ(book->personCount(), 0u);
  // Asking again after a refusal repeats the refusal without a new question, so the count is still
  // 1.
  EXPECT_EQ(ask(*book), false);
  EXPECT_EQ(AddressBook::accessRequestsAsked(), 1u);

  AddressBook::setAuthorizationStatus(Status::Restricted);
  EXPECT_EQ(AddressBook::createWithOptions(), nullptr);
  // The older system asks nobody.
  auto old = AddressBook::create();
  ASSERT_TRUE(old);
  // The same person that the refused book hid is readable here, because create() opens without the
  // authorization check.
  EXPECT_EQ(old->personCount(), 1u);
  AddressBook::setAvailable(false);
  EXPECT_EQ(AddressBook::create(), nullptr);
  EXPECT_EQ(AddressBook::createWithOptions(), nullptr);
}

TEST_F(AddressBookTest, AWaitingRequestBlocksItsReaderUntilTheUserAnswers) {
  AddressBook::setAccessAnswer(std::nullopt);
  auto book = AddressBook::createWithOptions();
  // -1 stands for no answer yet, 0 for refused and 1 for granted.
  std::atomic<int> answer{-1};
  std::thread reader([&] {
    std::mutex m;
    std::condition_variable cv;
    std::optional<bool> got;
    book->requestAccessWithCompletion([&](bool granted) {
      std::lock_guard<std::mutex> lock(m);
      got = granted;
      // Notifying while m is held keeps cv alive: the reader needs m to leave its wait, so it
      // cannot finish and destroy these locals before the notification is done.
      cv.notify_one();
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return got.has_value(); });
    answer = *got ? 1 : 0;
  });
  // The request must be queued before the answer is given; answering earlier would find nobody
  // waiting and leave the reader blocked.
  ASSERT_TRUE(kivotest::waitUntil([] { return AddressBook::waitingAccessRequests() == 1; }));
  EXPECT_EQ(answer.load(), -1);
  EXPECT_EQ(AddressBook::answerAccessRequests(true), 1u);
  reader.join();
  EXPECT_EQ(answer.load(), 1);
  EXPECT_EQ(AddressBook::authorizationStatus(), Status::Authorized);
  // With the list empty this answers 0, and its refusal does not overwrite the status granted
  // before.
  EXPECT_EQ(AddressBook::answerAccessRequests(false), 0u);
  EXPECT_EQ(AddressBook::authorizationStatus(), Status::Authorized);
}

TEST_F(AddressBookTest, EachOpeningSeesTheEntriesAsTheyAreThen) {
  AddressBook::setAuthorizationStatus(Status::Authorized);
  AddressBook::setPeople({person("A", "B", {"1", "2"}), person("C", std::nullopt, {"3"})});
  auto first = AddressBook::createWithOptions();
  // The device goes from A, C to A, C, D; then A loses number "1" and index 1, which is C, is
  // removed, leaving A and D. Index 5 is then out of range for both calls.
  AddressBook::addPerson(person(std::nullopt, "D", {}));
  EXPECT_TRUE(AddressBook::replacePerson(0, person("A", "B", {"2"})));
  EXPECT_TRUE(AddressBook::removePerson(1));
  EXPECT_FALSE(AddressBook::removePerson(5));
  EXPECT_FALSE(AddressBook::replacePerson(5, person("x", "y", {})));
  // The first book still has its two people and both of A's numbers, as it copied them when it was
  // opened.
  EXPECT_EQ(first->personCount(), 2u);
  EXPECT_EQ(first->copyArrayOfAllPeople()[0].phoneNumbers, (std::vector<std::string>{"1", "2"}));
  auto second = AddressBook::createWithOptions();
  EXPECT_EQ(second->copyArrayOfAllPeople(),
            (std::vector<AddressBookPerson>{person("A", "B", {"2"}), person(std::nullopt, "D", {})}));
}

// The number 7 among the phones and the entry that is only a string are dropped, while Li is kept
// without a first name or phones.
TEST_F(AddressBookTest, TheConfigurationFillsTheDevice) {
  Configuration::sharedObject().setRoot(*Value::fromJson(R"({"device": {"addressBook": {
      "authorization": "authorized",
      "people": [{"firstName": "San", "lastName": "张", "phones": ["+86 138-0013-8000", 7, "010-12345678"]},
                 {"lastName": "Li"}, "not a person"]}}})"));
  AddressBook::reset();
  EXPECT_EQ(AddressBook::authorizationStatus(), Status::Authorized);
  auto book = AddressBook::createWithOptions();
  EXPECT_EQ(book->copyArrayOfAllPeople(),
            (std::vector<AddressBookPerson>{person("San", "张", {"+86 138-0013-8000", "010-12345678"}),
                                            person(std::nullopt, "Li", {})}));

  struct Case {
    const char* json;
    Status afterAsking;
    bool available;
  };
  // "sometimes" is no known answer, so the default grant stands and asking ends in Authorized.
  // "bogus" leaves the status undetermined, and as that device is unavailable there is no book to
  // ask through.
  for (const Case& c :
       {Case{R"({"answer": "refuse"})", Status::Denied, true},
        Case{R"({"answer": "grant"})", Status::Authorized, true},
        Case{R"({"answer": "sometimes"})", Status::Authorized, true},
        Case{R"({"authorization": "denied"})", Status::Denied, true},
        Case{R"({"authorization": "bogus", "available": false})", Status::NotDetermined, false}}) {
    Configuration::sharedObject().setRoot(
        *Value::fromJson(std::string(R"({"device": {"addressBook": )") + c.json + "}}"));
    AddressBook::reset();
    auto b = AddressBook::createWithOptions();
    EXPECT_EQ(b != nullptr, c.available) << c.json;
    if (b) ask(*b);
    EXPECT_EQ(AddressBook::authorizationStatus(), c.afterAsking) << c.json;
  }

  Configuration::sharedObject().setRoot(
      *Value::fromJson(R"({"device": {"addressBook": {"answer": "wait"}}})"));
  AddressBook::reset();
  auto waiting = AddressBook::createWithOptions();
  std::optional<bool> refused;
  waiting->requestAccessWithCompletion([&](bool granted) { refused = granted; });
  // Tests that the optional is empty, that is, that the completion has not run; a stored false
  // would fail here.
  EXPECT_FALSE(refused);
  AddressBook::reset();  // a device that goes away refuses what still waits
  EXPECT_EQ(refused, false);
}

}  // namespace
}  // namespace platform
