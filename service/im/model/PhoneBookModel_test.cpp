// The phone-book model on its own: a core over a link that is never connected, answers handed to the model
// as its core would, the countdown on the manual clock, the address book from the device stand-in.
#include "service/im/model/PhoneBookModel.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "service/types/account/CoreStorage.h"
#include "service/im/model/ImModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/ImUserInfo.h"
#include "testing/fixture/KivoTest.h"
#include "utils/pinyin/PinyingUtils.h"
#include "utils/timer/TimerUtils.h"

namespace {

// The uid is part of the defaults keys and of the per-user file names, so the literals with 20001
// in the tests must change along with it.
constexpr int32_t kUid = 20001;

// The notifications of the model, in order: the name, with the event number of a progress event.
class Seen {
 public:
  // The handlers capture this object, so it has to stay at its address while registered; the
  // fixture keeps it behind a unique_ptr.
  Seen() {
    for (const char* name : {kPhoneBookProgressNotification, kOnQueryBindMobileAckNotification,
                             kOnStartVerifyPhoneAckNotification, kOnVerifySMSCodeAckNotification,
                             kBuddyRequestChangeNotification, kIconBadgeShouldChangeNotification})
      platform::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const platform::Notification& n) {
            // Both vectors grow together, so infos[i] belongs to all[i]. A test that reads infos
            // after clearing all has to clear infos as well.
            infos.push_back(n.userInfo);
            if (n.name == kPhoneBookProgressNotification)
              all.push_back("event " + std::to_string(n.userInfo[kPhoneBookKeyEvent].asInt()));
            else
              all.push_back(n.name);
          });
  }
  // Without this the centre would go on calling handlers that point to a destroyed object.
  ~Seen() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
  size_t count(const std::string& what) const {
    return static_cast<size_t>(std::count(all.begin(), all.end(), what));
  }
  // Keeps the progress events and cuts off the six characters of "event ", so "event 10" comes out
  // as "10".
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& a : all)
      if (a.rfind("event ", 0) == 0) out.push_back(a.substr(6));
    return out;
  }

  std::vector<std::string> all;
  std::vector<platform::Value> infos;
};

// Records what the model shows at the moment of each callback, which checks that the number is
// already up to date when the delegate is told.
class Countdown : public PhoneBindVerifyCountdownDelegate {
 public:
  explicit Countdown(PhoneBookModel& m) : model(m) {}
  void onVerifyCountdownValueChanged() override { values.push_back(model.bindVerifyCountdownNumber()); }
  PhoneBookModel& model;
  std::vector<uint32_t> values;
};

// The first name comes first here, while the model puts the last name in front: person("San",
// "Zhang", ...) is listed as "Zhang San".
platform::AddressBookPerson person(std::optional<std::string> first, std::optional<std::string> last,
                                   std::vector<std::string> phones) {
  return platform::AddressBookPerson{std::move(first), std::move(last), std::move(phones)};
}

std::string tag(const std::string& number) { return PhoneBookContact::contactTag(number); }

// The number is hashed as given, so it must be in its normalised eleven-digit form to match a
// contact's tag.
std::shared_ptr<PhoneBookRelationship> match(const std::string& number, int32_t uid) {
  auto r = std::make_shared<PhoneBookRelationship>();
  r->setTag(tag(number));
  r->setUid(uid);
  return r;
}

// "name:phone" of each listed contact, in list order.
std::vector<std::string> listed(const std::shared_ptr<PhoneBookContacts>& contacts) {
  std::vector<std::string> out;
  // A missing set and an empty one give the same result here; a test that cares about the
  // difference checks the pointer too.
  if (!contacts) return out;
  for (const auto& c : contacts->phoneBookArray())
    out.push_back(c->name().value_or("") + ":" + c->phone().value_or(""));
  return out;
}

class PhoneBookModelTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // The writer is in place before the model is made, so the tests can search the lines of its
    // whole life.
    log = std::make_shared<platform::MemoryLogWriter>();
    platform::Logger::addWriter(log);
    // Signed in before the model works with any per-user key or file, since those are chosen by
    // the uid.
    signInAs(kUid);
    platform::AddressBook::setAuthorizationStatus(platform::AddressBookAuthorizationStatus::Authorized);
    model = makeModel();
    // Made after the model, so that nothing posted during its construction is counted.
    seen = std::make_unique<Seen>();
  }
  void TearDown() override {
    // The recorder goes first, so notifications posted while the model is torn down are not
    // recorded. The log writers are removed last.
    seen.reset();
    model.reset();
    KivoTest::TearDown();
    platform::Logger::removeAllWriters();
  }

  static std::shared_ptr<PhoneBookModel> makeModel() {
    // The address is the local machine and the link is not told to connect, so requests get no
    // answer and the tests call the ack methods themselves.
    auto link = std::make_shared<ProtoLink>("127.0.0.1", std::vector<uint16_t>{1},
                                            std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
    return std::make_shared<PhoneBookModel>(std::make_unique<PhoneBookCore>(link));
  }
  static void signInAs(int32_t uid) {
    auto results = std::make_shared<AuthStorage>();
    results->setUid(static_cast<uint32_t>(uid));
    // Replaces the stored account and does nothing else here: the same model object sees the new
    // uid at its next call.
    CoreStorage::sharedObject().setAuthStorage(results);
  }

  // Reads the address book on its thread and runs the main loop until the reading reported its end.
  void readAddressBook() {
    // Counting from the current number lets the helper serve a second reading in one test. It
    // suits readings that reach their end; one without an address book does not send event 3.
    const size_t before = seen->count("event 3");
    model->readContactsFromPhoneBookInThread();
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(runUntil([&] { return seen->count("event 3") > before; }));
  }
  // Splits the waiting contacts into batches on their thread and runs until the first one was handed over.
  void prepareBatches() {
    model->startUploadContact();
    // First the worker has to finish cutting the batches, then the main loop delivers the start
    // event and hands over the first batch.
    platform::DispatchQueue::drainAll();
    runUntilIdle();
  }

  std::shared_ptr<platform::MemoryLogWriter> log;
  std::shared_ptr<PhoneBookModel> model;
  std::unique_ptr<Seen> seen;
};

// ---- Countdown

TEST_F(PhoneBookModelTest, TheCountdownTicksOnceASecondDownToZeroAndStops) {
  Countdown d(*model);
  model->setBindVerifyCountdownDelegate(&d);
  model->startVerifyCountdown();
  // The starting value is reported at once, before a second has passed.
  EXPECT_EQ(d.values, std::vector<uint32_t>{120});
  runFor(3);
  EXPECT_EQ(d.values, (std::vector<uint32_t>{120, 119, 118, 117}));
  runFor(200);
  // One report at the start and 120 ticks make 121. The 203 seconds run past zero, so a timer that
  // went on would show up as extra values.
  ASSERT_EQ(d.values.size(), 121u);
  EXPECT_EQ(d.values.back(), 0u);
  EXPECT_EQ(model->bindVerifyCountdownNumber(), 0u);
  EXPECT_FALSE(TimerUtils::sharedObject().isRunning(TimerUtils::countdownTimerName(model.get(), 1.0)));
}

TEST_F(PhoneBookModelTest, ARestartBeginsAt120WithOneTimerAndAStopWithoutCountdownIsSilent) {
  Countdown d(*model);
  model->setBindVerifyCountdownDelegate(&d);
  // Nothing is running yet, so the delegate must not hear of a change.
  model->stopVerifyCountdown();
  EXPECT_TRUE(d.values.empty());
  model->startVerifyCountdown();
  runFor(10);
  EXPECT_EQ(model->bindVerifyCountdownNumber(), 110u);
  // Started again at 110 without a stop. If the old timer survived, the next second would bring
  // two ticks and 118 instead of 119.
  model->startVerifyCountdown();
  EXPECT_EQ(model->bindVerifyCountdownNumber(), 120u);
  runFor(1);
  EXPECT_EQ(model->bindVerifyCountdownNumber(), 119u);  // one timer, one tick
  d.values.clear();
  model->stopVerifyCountdown();
  // A stop in mid-countdown reports zero once, and the five seconds after it add nothing.
  EXPECT_EQ(d.values, std::vector<uint32_t>{0});
  runFor(5);
  EXPECT_EQ(d.values, std::vector<uint32_t>{0});
}

TEST_F(PhoneBookModelTest, AModelGoneWithItsCountdownRunningLeavesNoTimerBehind) {
  model->startVerifyCountdown();
  // The name is built from the model's address, so it has to be taken while the model exists.
  const std::string name = TimerUtils::countdownTimerName(model.get(), 1.0);
  EXPECT_TRUE(TimerUtils::sharedObject().isRunning(name));
  model.reset();
  EXPECT_FALSE(TimerUtils::sharedObject().isRunning(name));
  // A timer left behind would fire in these seconds and reach into the destroyed model.
  runFor(3);
}

// ---- Binding answers, the bound number and the notice flags

TEST_F(PhoneBookModelTest, BindQueryAnswersStoreTheNumberAndSwitchTheNoticeOff) {
  const std::string noticeKey = "SHOW_BAND_MOBILE_PHONE_NOTIFY_20001";
  // nullopt stands for a number that was not stored, as opposed to the empty string stored below
  // for a user without a bound number.
  EXPECT_EQ(model->getBindPhone(), std::nullopt);
  model->onQueryBindMobileAck(5, "u", "secret", "13800138000");
  EXPECT_EQ(model->getBindPhone(), std::nullopt);  // other results store nothing
  // Result 1 does store what it brings, here an empty number. Both answers are still passed on as
  // notifications.
  model->onQueryBindMobileAck(1, "u", "secret", "");
  EXPECT_EQ(model->getBindPhone(), "");
  EXPECT_TRUE(platform::Paths::join(platform::Paths::documentsDirectory(), "20001_bindPhone.plist").size());
  EXPECT_EQ(seen->all,
            (std::vector<std::string>{kOnQueryBindMobileAckNotification, kOnQueryBindMobileAckNotification}));

  // Written to the defaults directly, which shows that the model reads the flag from there.
  platform::UserDefaults::standard().setString(noticeKey, "1");
  EXPECT_TRUE(model->showBindPhoneNotify());
  seen->all.clear();
  seen->infos.clear();
  model->onQueryBindMobileAck(0, "u", "secret", "13800138000");
  EXPECT_EQ(model->getBindPhone(), "13800138000");
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(noticeKey), "0");
  EXPECT_FALSE(model->showBindPhoneNotify());
  // The change of the flag is announced before the answer itself, so the answer's details are in
  // infos[1] below.
  EXPECT_EQ(seen->all,
            (std::vector<std::string>{kBuddyRequestChangeNotification, kOnQueryBindMobileAckNotification}));
  EXPECT_EQ(seen->infos[1][kPhoneBookKeyResult].asInt(), 0);
  EXPECT_EQ(seen->infos[1][kPhoneBookKeyMobile].asString(), "13800138000");
  // The number and the password never reach the log.
  for (const auto& line : log->lines()) {
    EXPECT_EQ(line.find("13800138000"), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
  // Seven digits are masked and the last four stay readable.
  EXPECT_TRUE(log->contains("BindMobileAck result:0 mobile:*******8000"));
}

TEST_F(PhoneBookModelTest, VerificationAnswersArePassedOnAndACodeAcceptedBindsTheNumber) {
  model->startVerifyPhone("13900139000", true);
  // The number under verification is kept apart from the bound one, which is stored when the code
  // is accepted.
  EXPECT_EQ(model->bindPhoneNumber(), "13900139000");
  EXPECT_TRUE(model->isRebind());
  model->onStartVerifyPhoneAck(7, 0, "10002");
  ASSERT_EQ(seen->all, std::vector<std::string>{kOnStartVerifyPhoneAckNotification});
  EXPECT_EQ(seen->infos[0][kPhoneBookKeyResult].asInt(), 7);
  EXPECT_EQ(seen->infos[0][kPhoneBookKeyIsNew].asInt(), 0);
  EXPECT_EQ(seen->infos[0][kPhoneBookKeyOldOwner].asString(), "10002");

  seen->all.clear();
  // A refused code is announced but stores no number.
  model->onVerifySMSCodeAck(1, "");
  EXPECT_EQ(model->getBindPhone(), std::nullopt);
  model->onVerifySMSCodeAck(0, "13900139000");
  EXPECT_EQ(model->getBindPhone(), "13900139000");
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey("SHOW_BAND_MOBILE_PHONE_NOTIFY_20001"), "0");
  // The first entry comes from the refused code. The accepted one posts the buddy-request change
  // ahead of its own answer, although this test did not switch the notice on.
  EXPECT_EQ(seen->all,
            (std::vector<std::string>{kOnVerifySMSCodeAckNotification, kBuddyRequestChangeNotification,
                                      kOnVerifySMSCodeAckNotification}));
}

TEST_F(PhoneBookModelTest, NoticeFlagsAreKeptPerUserAndOnlyChangesAreAnnounced) {
  EXPECT_FALSE(model->showBindPhoneNotify());
  EXPECT_EQ(model->phoneBookNotifyReadState(), 0);
  // Both calls set the value that already holds for a user without stored flags, so no
  // notification may follow.
  model->setShowBindPhoneNotify(false);
  model->setPhoneBookNotifyReadState(0);
  EXPECT_TRUE(seen->all.empty());

  model->setShowBindPhoneNotify(true);
  model->setPhoneBookNotifyReadState(2);
  // The first entry belongs to the notice flag, the other two to the read state, which also asks
  // for a new icon badge.
  EXPECT_EQ(seen->all,
            (std::vector<std::string>{kBuddyRequestChangeNotification, kBuddyRequestChangeNotification,
                                      kIconBadgeShouldChangeNotification}));
  auto& defaults = platform::UserDefaults::standard();
  EXPECT_EQ(defaults.stringForKey("SHOW_BAND_MOBILE_PHONE_NOTIFY_20001"), "1");
  EXPECT_EQ(defaults.stringForKey("SHOW_BAND_MOBILE_PHONE_NOTIFY_READ_STATUS_20001"), "2");
  model->saveBindPhone("13800138000");

  // Another user has flags and a bound number of his own.
  signInAs(20002);
  // The model is the same object as before, so these answers show that the uid is looked up at
  // each call and nothing is kept from the previous user.
  EXPECT_FALSE(model->showBindPhoneNotify());
  EXPECT_EQ(model->phoneBookNotifyReadState(), 0);
  EXPECT_EQ(model->getBindPhone(), std::nullopt);
  signInAs(kUid);
  EXPECT_TRUE(model->showBindPhoneNotify());
  EXPECT_EQ(model->phoneBookNotifyReadState(), 2);
  EXPECT_EQ(model->getBindPhone(), "13800138000");
}

TEST_F(PhoneBookModelTest, AnImLoginOfAGuestAsksNothing) {
  // The post runs its handlers before it returns, so the log can be checked without running the
  // loop.
  platform::NotificationCenter::defaultCenter().post(kImLoggedinNotification);
  EXPECT_TRUE(log->contains("guest login,would not query bind mobile"));
  EXPECT_TRUE(log->contains("Phone Book Read From File Over"));
  // This user has no contact file yet, so the read leaves no set at all rather than an empty one.
  EXPECT_EQ(model->phoneBookContacts(), nullptr);
}

// ---- Numbers, names and order

TEST_F(PhoneBookModelTest, NumbersAreNormalisedToElevenDigitMobileNumbers) {
  struct Case {
    const char* raw;
    std::optional<std::string> normalised;
  };
  // Some of the refusals: "010-12345678" is left with ten digits after its zero goes,
  // "23800138000" has eleven but starts with 2, and "0" becomes empty, which the length test
  // catches before the first character is read.
  for (const Case& c : {Case{"+86 138-0013-8000", "13800138000"}, Case{"(0138) 0013 8000", "13800138000"},
                        Case{"13800138000", "13800138000"}, Case{"010-12345678", std::nullopt},
                        Case{"008613800138000", std::nullopt}, Case{"23800138000", std::nullopt},
                        Case{"1380013800a", std::nullopt}, Case{"", std::nullopt}, Case{"0", std::nullopt},
                        Case{"+8613800138000", "13800138000"}, Case{"1380013800", std::nullopt}}) {
    EXPECT_EQ(PhoneBookModel::normalizedMobileNumber(c.raw), c.normalised) << c.raw;
  }
}

TEST_F(PhoneBookModelTest, PinyinKeysCompareWithoutCaseOrWidth) {
  EXPECT_EQ(PhoneBookModel::comparePinyin("abc", "ABC"), 0);
  EXPECT_EQ(PhoneBookModel::comparePinyin("ａｂｃ", "abc"), 0);  // full-width forms
  // Here the length decides, after the two common characters compare equal.
  EXPECT_LT(PhoneBookModel::comparePinyin("ab", "abc"), 0);
  EXPECT_GT(PhoneBookModel::comparePinyin("b", "Abc"), 0);
  EXPECT_LT(PhoneBookModel::comparePinyin("", "a"), 0);
}

// ---- Reading the address book

TEST_F(PhoneBookModelTest, TheAddressBookGivesOneContactPerAcceptedNumberInPinyinOrder) {
  // Zhang's first two numbers are one number in two spellings and his third is no mobile number.
  // Five numbers are accepted in all, and they make four contacts.
  platform::AddressBook::setPeople({
      person("San", "Zhang", {"+86 138-0013-8000", "(0138) 0013 8000", "010-12345678"}),
      person("Si", "Li", {"13900139000", "0086 13700137000"}),
      person("Wu", std::nullopt, {"137 0013 7000", "13600136000"}),  // two mobile numbers
      person(std::nullopt, std::nullopt, {"13500135000"}),           // no name: skipped
      person("Liu", "Zhao", {}),                                     // no number
  });
  readAddressBook();
  auto contacts = model->phoneBookContacts();
  // Wu's two contacts have the same key and stay in the order of the book, since an insertion goes
  // behind equal keys.
  EXPECT_EQ(listed(contacts), (std::vector<std::string>{"Li Si:13900139000", "Wu:13700137000",
                                                        "Wu:13600136000", "Zhang San:13800138000"}));
  const auto dictionary = contacts->phoneBookDictionaryTag();
  ASSERT_EQ(dictionary.size(), 4u);
  const auto& zhang = dictionary.at(tag("13800138000"));
  EXPECT_EQ(zhang->tag(), "7945bd83237335e5376ff44d62e4f0ae");  // lowercase MD5 of the digits
  EXPECT_EQ(zhang->pinyin(), PinyingUtils::getPinyinSortingKeyOfHanziString(std::string("Zhang San")));
  EXPECT_EQ(model->getToUploadArrayCount(), 4);
  // Five accepted numbers do not fill a batch of 50, so there is no event 2 in between.
  EXPECT_EQ(seen->events(), (std::vector<std::string>{"1", "3"}));
  EXPECT_TRUE(log->contains("readPhoneBookOver 4"));
  for (const auto& line : log->lines()) EXPECT_EQ(line.find("13800138000"), std::string::npos) << line;

  // The set is in its file for the next launch.
  auto other = makeModel();
  other->readContactsFromFile();
  EXPECT_EQ(listed(other->phoneBookContacts()), listed(contacts));
}

TEST_F(PhoneBookModelTest, ASecondReadingFollowsRenamesAndDeletionsAndUploadsOnlyNewNumbers) {
  platform::AddressBook::setPeople({person("A", "Zhou", {"13800138000"}),
                                    person("B", "Wang", {"13900139000"}),
                                    person("C", "Chen", {"13700137000"})});
  readAddressBook();
  // Called directly, this cuts the batches on the test's own thread. The loop still has to run,
  // because the first batch is sent from the main queue.
  model->prepareToUploadPhoneBook();
  runUntilIdle();
  // Three contacts fit into one batch, so the answer for batch 0 completes the upload.
  model->onUpdateContactAck(0, 0);
  EXPECT_EQ(model->getToUploadArrayCount(), 0);

  platform::AddressBook::setPeople({person("A", "Au", {"13800138000"}),  // renamed: moves to the front
                                    person("C", "Chen", {"13700137000"}),
                                    person("D", "Deng", {"13600136000"})});  // Wang deleted, Deng new
  readAddressBook();
  auto contacts = model->phoneBookContacts();
  EXPECT_EQ(listed(contacts),
            (std::vector<std::string>{"Au A:13800138000", "Chen C:13700137000", "Deng D:13600136000"}));
  EXPECT_EQ(contacts->phoneBookDictionaryTag().count(tag("13900139000")), 0u);
  // Only Deng waits. The renamed contact kept its object and with it the mark that its number was
  // uploaded.
  EXPECT_EQ(model->getToUploadArrayCount(), 1);
  EXPECT_TRUE(log->contains("Phone Book Contacts Need To Update:1"));

  // A number whose upload was never acknowledged waits again; once acknowledged, nothing new waits.
  readAddressBook();
  EXPECT_EQ(model->getToUploadArrayCount(), 1);
  // The log is searched from the start of the test, so this check has to come before the reading
  // that writes the line.
  EXPECT_FALSE(log->contains("No Phone Book Contacts Need To Update"));
  model->prepareToUploadPhoneBook();
  runUntilIdle();
  model->onUpdateContactAck(0, 0);
  readAddressBook();
  EXPECT_EQ(model->getToUploadArrayCount(), 0);
  EXPECT_TRUE(log->contains("No Phone Book Contacts Need To Update"));
}

TEST_F(PhoneBookModelTest, ARefusedAddressBookEndsTheReadingWithoutItsLastEvent) {
  platform::AddressBook::setAuthorizationStatus(platform::AddressBookAuthorizationStatus::NotDetermined);
  // The question is answered with a refusal, so the reading ends early. The helper that waits for
  // event 3 would fail here, hence the drain.
  platform::AddressBook::setAccessAnswer(false);
  platform::AddressBook::setPeople({person("A", "Zhou", {"13800138000"})});
  model->readContactsFromPhoneBookInThread();
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  EXPECT_EQ(seen->events(), std::vector<std::string>{"1"});
  EXPECT_EQ(model->getToUploadArrayCount(), 0);
  EXPECT_TRUE(listed(model->phoneBookContacts()).empty());

  // Now there is no address book to open at all, and the outcome is the same: a start event
  // without an end.
  platform::AddressBook::setAvailable(false);
  model->readContactsFromPhoneBookInThread();
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  EXPECT_EQ(seen->events(), (std::vector<std::string>{"1", "1"}));
}

TEST_F(PhoneBookModelTest, AModelDroppedWhileItsReadingWaitsIsDestroyedOnTheMainThread) {
  // A core that notes where it is destroyed: with the model that owns it.
  enum Death { kAlive, kDiedOnMain, kDiedElsewhere };
  class NotingCore : public PhoneBookCore {
   public:
    NotingCore(std::shared_ptr<ProtoLink> link, std::atomic<int>* death)
        : PhoneBookCore(std::move(link)), death_(death) {}
    // The note goes to a variable of the test, because the core no longer exists when it is read.
    // It is atomic because the destructor could run on a worker thread.
    ~NotingCore() override { *death_ = platform::RunLoop::isMainThread() ? kDiedOnMain : kDiedElsewhere; }

   private:
    std::atomic<int>* death_;
  };
  std::atomic<int> death{kAlive};
  auto link = std::make_shared<ProtoLink>("127.0.0.1", std::vector<uint16_t>{1},
                                          std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  model = std::make_shared<PhoneBookModel>(std::make_unique<NotingCore>(link, &death));
  // Drops the test's own reference, so that the link's life depends on the core.
  link.reset();

  // The reading waits for the user's answer; meanwhile the main side lets the model go (a sign-out).
  platform::AddressBook::setAuthorizationStatus(platform::AddressBookAuthorizationStatus::NotDetermined);
  // With no answer set, the request stays open and the worker blocks in its wait.
  platform::AddressBook::setAccessAnswer(std::nullopt);
  model->readContactsFromPhoneBookInThread();
  // Ensures that the reading has reached the wait before the main side lets go of the model.
  ASSERT_TRUE(runUntil([] { return platform::AddressBook::waitingAccessRequests() == 1; }));
  model.reset();
  // The core is still alive, which shows that the reading itself holds the model.
  EXPECT_EQ(death.load(), kAlive);

  // The answer ends the reading, the last owner of the model.
  platform::AddressBook::answerAccessRequests(false);
  // The worker finishes here, but its reference is released on the main queue, so the loop must
  // run before the core is gone.
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  EXPECT_EQ(death.load(), kDiedOnMain);
}

// ---- Uploading

TEST_F(PhoneBookModelTest, NewNumbersGoInBatchesOf50FromTheLastBatchToTheFirst) {
  std::vector<platform::AddressBookPerson> people;
  // Starting at 100 gives every name three digits. The numbers exceed 32 bits, hence the LL.
  for (int i = 0; i < 120; ++i)
    people.push_back(person("P" + std::to_string(100 + i), "Li", {std::to_string(13800000000LL + i)}));
  platform::AddressBook::setPeople(people);
  readAddressBook();
  // The two middle events come at the 50th and the 100th accepted number.
  EXPECT_EQ(seen->events(), (std::vector<std::string>{"1", "2", "2", "3"}));
  EXPECT_TRUE(log->contains("readPhoneBookOneBatchOver 49"));
  EXPECT_EQ(model->getToUploadArrayCount(), 120);

  seen->all.clear();
  prepareBatches();
  // Two batches of 50 and one of 20, cut in the order of the address book.
  EXPECT_EQ(model->getToUploadBatchArrayCount(), 3);
  EXPECT_EQ(seen->events(), std::vector<std::string>{"4"});

  // The dictionary is a copy but its contacts are shared with the model, so marks set later are
  // visible through it.
  auto contacts = model->phoneBookContacts()->phoneBookDictionaryTag();
  auto updated = [&](int first, int last) {
    for (int i = first; i <= last; ++i)
      if (!contacts.at(tag(std::to_string(13800000000LL + i)))->updatedToServer()) return false;
    return true;
  };
  model->onUpdateContactAck(0, 5);  // out of range: nothing
  // The answers follow the sending order, last batch first: batch 2 holds contacts 100 to 119, and
  // batch 1, checked next, is still unmarked.
  model->onUpdateContactAck(0, 2);
  EXPECT_TRUE(updated(100, 119));
  EXPECT_FALSE(updated(50, 50));
  model->onUpdateContactAck(0, 1);
  model->onUpdateContactAck(0, 0);
  runUntilIdle();
  EXPECT_TRUE(updated(0, 119));
  // Batches 2 and 1 each report one batch over; batch 0 reports the end of the upload instead.
  EXPECT_EQ(seen->events(), (std::vector<std::string>{"4", "7", "7", "6"}));
  EXPECT_TRUE(log->contains("updateContactOneBatchOver 2 left"));
  EXPECT_TRUE(log->contains("updateContactOneBatchOver 1 left"));
  EXPECT_EQ(model->getToUploadArrayCount(), 0);
  EXPECT_EQ(model->getToUploadBatchArrayCount(), 0);
  // The marks reach the file when batch 0 is acknowledged, so a fresh model must find them there.
  auto reread = makeModel();
  reread->readContactsFromFile();
  EXPECT_TRUE(
      reread->phoneBookContacts()->phoneBookDictionaryTag().at(tag("13800000000"))->updatedToServer());
}

TEST_F(PhoneBookModelTest, ARefusedBatchStopsTheUploadAndKeepsTheRest) {
  platform::AddressBook::setPeople(
      {person("A", "Zhou", {"13800138000"}), person("B", "Wang", {"13900139000"})});
  readAddressBook();
  prepareBatches();
  seen->all.clear();
  model->onUpdateContactAck(3, 0);
  runUntilIdle();
  EXPECT_EQ(seen->events(), std::vector<std::string>{"5"});
  // The batch and its two contacts are still held after the refusal, so another upload can include
  // them.
  EXPECT_EQ(model->getToUploadBatchArrayCount(), 1);
  EXPECT_EQ(model->getToUploadArrayCount(), 2);
  for (const auto& c : model->phoneBookContacts()->phoneBookArray()) EXPECT_FALSE(c->updatedToServer());
}

// ---- Searching

TEST_F(PhoneBookModelTest, AnAutomaticSearchRecommendsTheFirstFiveNewUsersOnce) {
  std::vector<platform::AddressBookPerson> people;
  for (int i = 0; i < 10; ++i)
    people.push_back(person("N" + std::to_string(i), "Li", {std::to_string(13800000000LL + i)}));
  platform::AddressBook::setPeople(people);
  readAddressBook();
  // The wall clock is set in microseconds; the recommendation below must carry the same moment in
  // seconds, 1,700,000,000.
  clock().setWallMicros(1'700'000'000'000'000LL);
  // The IM model that the search consults reads its stored requests when it starts (and then asks for the
  // badge): let that settle before counting.
  ImModel::sharedObject();
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  seen->all.clear();
  PhoneBookRelationshipList found;
  for (int i = 0; i < 8; ++i) found.push_back(match(std::to_string(13800000000LL + i), 30000 + i));
  found.push_back(match("13999999999", 39999));  // not in the book
  model->onSearchContactAck(0, found, 1);
  runUntilIdle();
  // Five contacts are recommended with a single change notification, and the end event follows
  // from the main queue.
  EXPECT_EQ(seen->all, (std::vector<std::string>{kBuddyRequestChangeNotification, "event 9"}));

  auto contacts = model->phoneBookContacts();
  const auto list = contacts->phoneBookArray();
  // Each match moved to the front in answer order: the last match is first.
  EXPECT_EQ(list.front()->uid(), 30007);
  int recommended = 0;
  for (const auto& c : list) {
    if (c->recommendStatus() == 1) {
      ++recommended;
      // The limit is used up in the order of the answer, so the marks go to uids 30000 to 30004.
      EXPECT_LT(c->uid(), 30005);
      EXPECT_EQ(c->recommendTimeStamp(), 1'700'000'000);
    }
    // No match is a friend here, so status 1 goes with a uid and 0 with none.
    EXPECT_EQ(c->userStatus(), c->uid() ? 1 : 0);
  }
  EXPECT_EQ(recommended, 5);
  EXPECT_TRUE(model->isUidInPhoneBook(30007));
  EXPECT_FALSE(model->isUidInPhoneBook(39999));
  EXPECT_TRUE(log->contains("One Contact Has Kivo:Li N0"));

  // A second answer recommends the three left; those recommended before keep their mark.
  seen->all.clear();
  model->onSearchContactAck(0, found, 1);
  runUntilIdle();
  recommended = 0;
  for (const auto& c : contacts->phoneBookArray()) recommended += c->recommendStatus() == 1;
  // The same eight matches again: five are skipped as already marked, and the remaining three fit
  // under the limit.
  EXPECT_EQ(recommended, 8);
  EXPECT_EQ(seen->count(kBuddyRequestChangeNotification), 1u);
}

TEST_F(PhoneBookModelTest, ASearchOfTheUserMarksFoundContactsExceptServiceTestNumbers) {
  platform::AddressBook::setPeople(
      {person("A", "Zhou", {"13800138000"}),
       person("1", std::string(PhoneBookModel::kTestNumberName), {"13900139000"})});
  readAddressBook();
  // The final 0 says that the user asked for the search, which takes the branch without limit or
  // time stamp.
  model->onSearchContactAck(0, {match("13800138000", 30001), match("13900139000", 30002)}, 0);
  const auto dictionary = model->phoneBookContacts()->phoneBookDictionaryTag();
  EXPECT_EQ(dictionary.at(tag("13800138000"))->recommendStatus(), 2);
  EXPECT_EQ(dictionary.at(tag("13900139000"))->recommendStatus(), 0);
  // The test number is found like any other contact and merely gets no recommendation.
  EXPECT_EQ(dictionary.at(tag("13900139000"))->userStatus(), 1);
  // This notification belongs to the automatic search.
  EXPECT_EQ(seen->count(kBuddyRequestChangeNotification), 0u);
}

TEST_F(PhoneBookModelTest, FailedSearchesChangeNoContact) {
  EXPECT_FALSE(model->isUidInPhoneBook(1));
  model->startSearchContact(1);  // no set: only the console line
  runUntilIdle();
  EXPECT_TRUE(log->contains("PhoneBook is empty,Please read phonebook first!"));
  EXPECT_TRUE(seen->events().empty());

  platform::AddressBook::setPeople({person("A", "Zhou", {"13800138000"})});
  readAddressBook();
  model->startSearchContact(1);
  runUntilIdle();
  EXPECT_TRUE(log->contains("Read Phone Book Contacts from file:1"));
  seen->all.clear();
  // Both failures carry a match, so the checks below would notice if its uid were taken over in
  // spite of the result.
  model->onSearchContactAck(3, {match("13800138000", 30001)}, 1);
  model->onSearchContactAck(6, {match("13800138000", 30001)}, 1);
  runUntilIdle();
  EXPECT_EQ(seen->events(), (std::vector<std::string>{"10", "11"}));
  // Result 6 stored the empty number; result 3 has no such effect.
  EXPECT_EQ(model->getBindPhone(), "");
  EXPECT_FALSE(model->isUidInPhoneBook(30001));

  model->clearContactsInFile();
  EXPECT_TRUE(listed(model->phoneBookContacts()).empty());
  model->readContactsFromFile();
  // The cleared file yields an empty set, not a missing one, and the listing alone could not tell
  // the two apart.
  ASSERT_TRUE(model->phoneBookContacts());
  EXPECT_TRUE(listed(model->phoneBookContacts()).empty());
}

TEST_F(PhoneBookModelTest, ANewBuddyFromTheBookGetsTheContactsNameAsRemarkUnlessItHasOne) {
  platform::AddressBook::setPeople({person("A", "Zhou", {"13800138000"})});
  readAddressBook();
  // The answer gives the contact its uid, by which the new buddy is found in the book.
  model->onSearchContactAck(0, {match("13800138000", 30001)}, 0);
  // Posts a buddy-added notification and returns the same UserInfo object that went out with it,
  // so a remark filled in by the model can be read from it.
  auto added = [](uint32_t uid, std::optional<std::string> remark) {
    auto info = std::make_shared<UserInfo>();
    info->setUid(uid);
    info->setRemark(std::move(remark));
    auto user = std::make_shared<ImUserInfo>();
    user->setBaseInfo(info);
    platform::Value::Dictionary userInfo;
    userInfo[kImModelKeyImUserInfo] = platform::Value(std::static_pointer_cast<platform::Object>(user));
    platform::NotificationCenter::defaultCenter().post(kImBuddyAddedNotification, nullptr,
                                                       platform::Value(std::move(userInfo)));
    return info;
  };
  // An empty remark and a missing one are both filled from the book, an existing one is kept, and
  // a uid without a contact changes nothing.
  EXPECT_EQ(added(30001, std::string())->remark(), "Zhou A");
  EXPECT_EQ(added(30001, std::nullopt)->remark(), "Zhou A");
  EXPECT_EQ(added(30001, std::string("Boss"))->remark(), "Boss");
  EXPECT_EQ(added(30002, std::nullopt)->remark(), std::nullopt);
}

}  // namespace
