// The phone-book model of a signed-in account against the loopback front end with its phone-book service:
// binding by SMS code, the address book uploaded in batches and matched, and the automatic friend search.
#include <gtest/gtest.h>

#include "platform/core/Dispatch.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/UserDefaults.h"
#include "service/im/model/AutoSearchNewFriendByPhone.h"
#include "service/im/model/PhoneBookMessage.h"
#include "service/im/model/PhoneBookModel.h"
#include "testing/peers/phonebook/PhoneBookFrontend.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"

namespace {

using immodeltest::kAlice;
using immodeltest::kBob;
using immodeltest::kCarol;

// Each number is already in the eleven-digit form, so contact() can turn it into a tag as it
// stands; the tests that need another spelling write it out in the address book.
const std::string kAliceNumber = "13500135000";
const std::string kBobNumber = "13900139000";
const std::string kCarolNumber = "13700137000";
constexpr int kUpdateContactReq = 209;
constexpr int kSearchContactReq = 197;
constexpr int kGetBindMobileReq = 195;
constexpr int kGetUserPreferReq = static_cast<int>(KvProtos::KvProto::GET_USER_PREFER_REQ);
constexpr int kUpdateRemarkReq = 87;

platform::AddressBookPerson person(std::string first, std::string last, std::vector<std::string> phones) {
  return platform::AddressBookPerson{std::move(first), std::move(last), std::move(phones)};
}

// Counts the callbacks only; the test reads the remaining seconds from the model, as a real screen
// would.
class Countdown : public PhoneBindVerifyCountdownDelegate {
 public:
  void onVerifyCountdownValueChanged() override { ++calls; }
  int calls = 0;
};

// Runs the model against the loopback peer and keeps one log, seen, of what the model posts. The
// tests wait on that log and then check the requests the peer received, so a step counts as
// finished once its notification has arrived.
class PhoneBookEndToEndTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    service = &loginServices->phoneBook();
    service->bindNumber(kBob, kBobNumber);
    service->bindNumber(kCarol, kCarolNumber);
    platform::AddressBook::setAuthorizationStatus(platform::AddressBookAuthorizationStatus::Authorized);
    // The fixture registers under two addresses, &phoneBook and &seen, as observer identities.
    // TearDown has to remove both, because the callbacks capture this.
    auto& center = platform::NotificationCenter::defaultCenter();
    // What the composition root does at a login success, as for the IM model.
    center.addObserver(&phoneBook, kLoginSucceededNotification,
                       [this](const platform::Notification&) { phoneBook = PhoneBookModel::sharedObject(); });
    // Two kinds of entry share the log: a progress event is the bare number, such as "9", and a
    // binding answer is its name, a space and the result, such as "onQueryBindMobileAck 1".
    // events() tells them apart by the space, so a progress entry must never contain one.
    for (const char* name : {kPhoneBookProgressNotification, kOnQueryBindMobileAckNotification,
                             kOnStartVerifyPhoneAckNotification, kOnVerifySMSCodeAckNotification})
      center.addObserver(&seen, name, [this](const platform::Notification& n) {
        seen.push_back(n.name == kPhoneBookProgressNotification
                           ? std::to_string(n.userInfo[kPhoneBookKeyEvent].asInt())
                           : n.name + " " + std::to_string(n.userInfo[kPhoneBookKeyResult].asInt()));
      });
  }
  void TearDown() override {
    // The search goes first, while the model and the observers it works with are still there. The
    // base class tears its own part down last.
    search.reset();
    platform::NotificationCenter::defaultCenter().removeObserver(&phoneBook);
    platform::NotificationCenter::defaultCenter().removeObserver(&seen);
    phoneBook.reset();
    ImModelTest::TearDown();
  }

  // Alice signed in, her bound number asked for and answered.
  void signInWithPhoneBook() {
    signInAlice();
    ASSERT_TRUE(phoneBook);
    // Result 1 means that no number is bound. Waiting for it here leaves the model with an empty
    // saved number and no binding query of its own still open when the test body starts.
    ASSERT_TRUE(waitSeen(std::string(kOnQueryBindMobileAckNotification) + " 1"));
  }
  size_t count(const std::string& what) const {
    return static_cast<size_t>(std::count(seen.begin(), seen.end(), what));
  }
  // Entries already in the log count too, so a wait can succeed at once. A test that waits for an
  // event a second time clears seen first.
  bool waitSeen(const std::string& what, size_t n = 1) {
    return runUntil([&] { return count(what) >= n; });
  }
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& s : seen)
      if (s.find(' ') == std::string::npos) out.push_back(s);
    return out;
  }
  // Sends a bind query and waits for its answer: every request made before it has been answered.
  void flushPhoneBook() {
    // The trailing space makes this a prefix for an answer with whatever result, so the flush
    // works with and without a bound number. rfind with position 0 matches only at the start of an
    // entry.
    const std::string answer = std::string(kOnQueryBindMobileAckNotification) + " ";
    size_t before = 0;
    // Earlier answers stay in the log, so the wait below is for one more than this count, not for
    // the first one found.
    for (const auto& s : seen) before += s.rfind(answer, 0) == 0;
    phoneBook->queryBindMobile();
    ASSERT_TRUE(runUntil([&] {
      size_t n = 0;
      for (const auto& s : seen) n += s.rfind(answer, 0) == 0;
      return n > before;
    }));
  }
  // Returns the requests of one type in the order the peer got them, with those from sign-in and
  // earlier steps included. Expected counts are therefore totals since the start of the test.
  std::vector<KvProtos::KvProto> received(int type) const {
    std::vector<KvProtos::KvProto> out;
    for (const auto& r : peer.receivedOfType(type)) out.push_back(r.proto);
    return out;
  }
  std::shared_ptr<PhoneBookContact> contact(const std::string& number) const {
    // The set is keyed by the digest of the number, not by the number. The model must hold a set
    // when this is called; a number that is not in it gives nullptr.
    const auto dictionary = phoneBook->phoneBookContacts()->phoneBookDictionaryTag();
    auto it = dictionary.find(PhoneBookContact::contactTag(number));
    return it == dictionary.end() ? nullptr : it->second;
  }

  kivotest::PhoneBookFrontend* service = nullptr;
  std::shared_ptr<PhoneBookModel> phoneBook;
  std::shared_ptr<AutoSearchNewFriendByPhone> search;
  std::vector<std::string> seen;
};

TEST_F(PhoneBookEndToEndTest, ANumberIsBoundWithTheSmsCodeWhileTheCountdownRuns) {
  signInWithPhoneBook();
  // Empty text, not nullopt: the answer with result 1 wrote a file that says no number is bound.
  // The preference is asked for only after result 0, so no such request has gone out yet.
  EXPECT_EQ(phoneBook->getBindPhone(), "");
  EXPECT_EQ(received(kGetUserPreferReq).size(), 0u);

  Countdown countdown;
  phoneBook->setBindVerifyCountdownDelegate(&countdown);
  phoneBook->startVerifyPhone(kAliceNumber, false);
  ASSERT_TRUE(waitSeen(std::string(kOnStartVerifyPhoneAckNotification) + " 0"));
  phoneBook->startVerifyCountdown();
  runFor(30);
  // 120 seconds at the start less 30 ticks of one second.
  EXPECT_EQ(phoneBook->bindVerifyCountdownNumber(), 90u);

  const auto code = service->smsCode(kAliceNumber);
  ASSERT_TRUE(code);
  // The wrong code must differ from the real one, even if the service happened to issue "000000".
  phoneBook->verifySMSCode(kAliceNumber, *code == "000000" ? "111111" : "000000");
  ASSERT_TRUE(waitSeen(std::string(kOnVerifySMSCodeAckNotification) + " 1"));
  EXPECT_EQ(phoneBook->getBindPhone(), "");
  // Turned on so that the check after the right code proves the binding switched the notice off,
  // rather than finding it off from the start.
  phoneBook->setShowBindPhoneNotify(true);
  phoneBook->verifySMSCode(kAliceNumber, *code);
  ASSERT_TRUE(waitSeen(std::string(kOnVerifySMSCodeAckNotification) + " 0"));
  EXPECT_EQ(phoneBook->getBindPhone(), kAliceNumber);
  EXPECT_FALSE(phoneBook->showBindPhoneNotify());
  EXPECT_EQ(service->boundNumber(kAlice), kAliceNumber);
  EXPECT_EQ(phoneBook->bindVerifyCountdownNumber(), 90u);  // the screen stops it
  phoneBook->stopVerifyCountdown();
  // One callback for the start at 120, thirty for the ticks down to 90, and one for the stop that
  // sets 0. The stop inside startVerifyCountdown adds none, because the number was 0 already.
  EXPECT_EQ(countdown.calls, 1 + 30 + 1);

  // Bound now: the next query answers the number and asks for the user's phone-book preference.
  phoneBook->queryBindMobile();
  ASSERT_TRUE(waitSeen(std::string(kOnQueryBindMobileAckNotification) + " 0"));
  ASSERT_TRUE(runUntil([&] { return received(kGetUserPreferReq).size() == 1; }));
  // The preference key carries Alice's uid, so the setting is private to her account.
  EXPECT_EQ(received(kGetUserPreferReq)[0].get_user_prefer_req().key(), "PBK_ENABLE_10001");
}

TEST_F(PhoneBookEndToEndTest, TheAutomaticSearchUploadsNewNumbersInBatchesAndRecommendsUsers) {
  signInWithPhoneBook();
  // 120 people in all: 118 numbers that belong to no user, then Bob and Carol. The spellings
  // differ on purpose: a country code, dashes, and a leading 0 in brackets must all reduce to the
  // same eleven digits before the digest is taken.
  std::vector<platform::AddressBookPerson> people;
  for (int i = 0; i < 118; ++i)
    people.push_back(
        person("P" + std::to_string(100 + i), "Li", {"+86 " + std::to_string(13800000000LL + i)}));
  people.push_back(person("Bob", "Wang", {"139-0013-9000"}));
  people.push_back(person("Carol", "Xu", {"(0137) 0013 7000"}));
  platform::AddressBook::setPeople(people);
  seen.clear();

  // Making the object starts the search, so the address book has to be filled and the log cleared
  // before this line.
  search = std::make_shared<AutoSearchNewFriendByPhone>();
  EXPECT_TRUE(search->isWatching());
  ASSERT_TRUE(waitSeen("9"));
  EXPECT_FALSE(search->isWatching());
  // Reading gives 1, 2, 2, 3 and the upload starts with 4. Three batches give 7 after each of the
  // first two and 6 after the last; the search is 8 and 9.
  EXPECT_EQ(events(), (std::vector<std::string>{"1", "2", "2", "3", "4", "7", "7", "6", "8", "9"}));

  // The last batch first, each after the previous one was acknowledged.
  const auto uploads = received(kUpdateContactReq);
  // 120 digests in batches of 50 make 50, 50 and 20. The batch number travels as seq, so going
  // from the last to the first gives 2 with 20 tags, then 1 and 0 with 50 each.
  ASSERT_EQ(uploads.size(), 3u);
  std::vector<std::pair<uint32_t, int>> batches;
  for (const auto& u : uploads)
    batches.emplace_back(u.update_contact_req().seq(), u.update_contact_req().tags_size());
  EXPECT_EQ(batches, (std::vector<std::pair<uint32_t, int>>{{2, 20}, {1, 50}, {0, 50}}));
  EXPECT_EQ(received(kSearchContactReq).size(), 1u);

  auto carol = contact(kCarolNumber);
  auto bob = contact(kBobNumber);
  ASSERT_TRUE(carol && bob);
  // Contacts keep the uid as a signed number, hence the cast.
  EXPECT_EQ(carol->uid(), static_cast<int32_t>(kCarol));
  EXPECT_EQ(carol->userStatus(), 1);
  EXPECT_EQ(carol->recommendStatus(), 1);
  EXPECT_EQ(bob->userStatus(), 2);  // already a buddy: at the end, not recommended
  EXPECT_EQ(bob->recommendStatus(), 0);
  const auto list = phoneBook->phoneBookContacts()->phoneBookArray();
  // The matches leave the name order: Carol, a user who is not yet a buddy, moves to the front,
  // and Bob goes behind the 118 others.
  EXPECT_EQ(list.front(), carol);
  EXPECT_EQ(list.back(), bob);
  EXPECT_TRUE(imNotes->count(kBuddyRequestChangeNotification) >= 1);
  // This mark is what lets the second search below leave these 120 numbers out.
  for (const auto& c : list) EXPECT_TRUE(c->updatedToServer());

  // Carol accepted as a buddy gets her name from the book as remark.
  platform::Value::Dictionary info;
  // The model casts the object back to ImUserInfo. It sets a remark only when the buddy has none,
  // so this user has to come without one.
  info[kImModelKeyImUserInfo] =
      platform::Value(std::static_pointer_cast<platform::Object>(immodeltest::imUser(kCarol)));
  platform::NotificationCenter::defaultCenter().post(kImBuddyAddedNotification, imModel,
                                                     platform::Value(info));
  ASSERT_TRUE(runUntil([&] { return received(kUpdateRemarkReq).size() == 1; }));
  // The contact's name puts the last name first: "Carol" and "Xu" become "Xu Carol".
  EXPECT_EQ(received(kUpdateRemarkReq)[0].im_update_remark_req().remark().remark(), "Xu Carol");

  // A second search uploads only the number added since.
  platform::AddressBook::addPerson(person("Dan", "Zhu", {"13600136000"}));
  seen.clear();
  search = std::make_shared<AutoSearchNewFriendByPhone>();
  ASSERT_TRUE(waitSeen("9"));
  // No 7 this time: a single batch is also the last one, so its acknowledgement is reported as 6
  // directly.
  EXPECT_EQ(events(), (std::vector<std::string>{"1", "2", "2", "3", "4", "6", "8", "9"}));
  // Three uploads from the first search and one from this one; index 3 is the new request, with
  // Dan's digest alone.
  ASSERT_EQ(received(kUpdateContactReq).size(), 4u);
  EXPECT_EQ(received(kUpdateContactReq)[3].update_contact_req().tags_size(), 1);
  EXPECT_EQ(received(kUpdateContactReq)[3].update_contact_req().tags(0),
            PhoneBookContact::contactTag("13600136000"));
  EXPECT_EQ(carol->recommendStatus(), 1);  // recommended once
}

TEST_F(PhoneBookEndToEndTest, TheSearchGivesUpAfterSixtySecondsAndFollowsNoLaterEvent) {
  signInWithPhoneBook();
  // With access undecided and no answer prepared, the reading blocks on its background thread
  // until answerAccessRequests is called.
  platform::AddressBook::setAuthorizationStatus(platform::AddressBookAuthorizationStatus::NotDetermined);
  platform::AddressBook::setAccessAnswer(std::nullopt);
  platform::AddressBook::setPeople({person("Carol", "Xu", {kCarolNumber})});
  search = std::make_shared<AutoSearchNewFriendByPhone>();
  // The reading thread must have reached the access question before time moves on, or the timeout
  // would be tested against a reading that had not begun.
  ASSERT_TRUE(runUntil([] { return platform::AddressBook::waitingAccessRequests() == 1; }));
  // 59.9 seconds is just short of the limit; the further 0.2 brings it to 60.1, just past it.
  runFor(59.9);
  EXPECT_TRUE(search->isWatching());
  runFor(0.2);
  EXPECT_FALSE(search->isWatching());

  seen.clear();
  // The late answer lets the reading finish with event 3. The search, which would have started the
  // upload on that event, no longer listens.
  platform::AddressBook::answerAccessRequests(true);
  ASSERT_TRUE(waitSeen("3"));
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  // Proves that nothing was sent: an upload or a search requested earlier would have reached the
  // peer before this query was answered.
  flushPhoneBook();
  EXPECT_EQ(received(kUpdateContactReq).size(), 0u);
  EXPECT_EQ(received(kSearchContactReq).size(), 0u);
  // Carol's number was read and still waits for an upload that nobody started.
  EXPECT_EQ(phoneBook->getToUploadArrayCount(), 1);
}

TEST_F(PhoneBookEndToEndTest, ASearchWithoutABoundNumberDiscardsTheContactSet) {
  signInWithPhoneBook();
  platform::AddressBook::setPeople({person("Carol", "Xu", {kCarolNumber})});
  // With this queued result the search ends in event 11, for an account without a bound number, in
  // place of 9.
  service->queueResults(198, {6});
  seen.clear();
  search = std::make_shared<AutoSearchNewFriendByPhone>();
  ASSERT_TRUE(waitSeen("11"));
  EXPECT_FALSE(search->isWatching());
  EXPECT_EQ(phoneBook->getBindPhone(), "");
  // The set object remains and only its contents are dropped, so code that holds a set still finds
  // one.
  ASSERT_TRUE(phoneBook->phoneBookContacts());
  EXPECT_TRUE(phoneBook->phoneBookContacts()->phoneBookArray().empty());

  // The next sign-in reads the emptied file; the next search starts from a fresh reading.
  phoneBook->readContactsFromFile();
  EXPECT_TRUE(phoneBook->phoneBookContacts()->phoneBookArray().empty());
}

TEST_F(PhoneBookEndToEndTest, RecommendationsSavedBeforeAreAnnouncedAtTheNextImLogin) {
  signInWithPhoneBook();
  platform::AddressBook::setPeople({person("Carol", "Xu", {kCarolNumber})});
  search = std::make_shared<AutoSearchNewFriendByPhone>();
  ASSERT_TRUE(waitSeen("9"));
  // Drops the set in memory, so the recommendation found after the login can only come from the
  // file.
  phoneBook->setPhoneBookContacts(nullptr);
  const size_t before = imNotes->count(kBuddyRequestChangeNotification);
  platform::NotificationCenter::defaultCenter().post(kImLoggedinNotification, imModel);
  // Exactly one more: the model stops at the first recommended contact. Posting calls the
  // observers directly, so no wait is needed.
  EXPECT_EQ(imNotes->count(kBuddyRequestChangeNotification), before + 1);
  EXPECT_EQ(contact(kCarolNumber)->recommendStatus(), 1);

  PhoneBookMessage notice;
  // A new message is the bind notice until told otherwise, and that kind has no contact.
  EXPECT_EQ(notice.messageType(), PhoneBookMessage::kBindPhoneNotice);
  EXPECT_EQ(notice.contact(), nullptr);
  PhoneBookMessage recommendation;
  recommendation.setMessageType(PhoneBookMessage::kRecommendedContact);
  recommendation.setContact(contact(kCarolNumber));
  EXPECT_EQ(recommendation.contact()->uid(), static_cast<int32_t>(kCarol));
}

}  // namespace
