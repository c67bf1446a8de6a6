// The phone-book friends in the launched application with alice signed in, her number bound and matching
// on, against the loopback phone-book service and the address-book stand-in (bob, a buddy; carol, a user;
// dave, not a user): reading, uploading in batches and searching with the status line and the waiting
// overlay, the rows and their states, selecting and adding, the pull-to-refresh, the failures and the
// time-outs, and leaving when the search is refused for want of a bound number.
#include "ui/im/SearchNewFriendByPhoneViewController.h"

#include <gtest/gtest.h>

#include "testing/fixture/LogCapture.h"
#include "testing/support/im/PhoneBookScreenTestSupport.h"
#include "ui/im/AddBuddyViewController.h"
#include "ui/im/InvitePhonbookFriend.h"
#include "ui/profile/FriendOrStrangerPersonalCenterViewController.h"

namespace {

using namespace phonebooktest;

constexpr uint32_t kCarolUid = 10003;
const std::string kDaveNumber = "13600136000";

platform::AddressBookPerson person(std::string first, std::vector<std::string> phones) {
  return platform::AddressBookPerson{std::move(first), std::nullopt, std::move(phones)};
}

class PhoneBookFriendsTest : public PhoneBookScreenTest {
 protected:
  void SetUp() override {
    PhoneBookScreenTest::SetUp();
    im->setGroups(kAliceUid, {{1, "friends", {kBobUid}}});
    // Carol: a user of the service who is not a buddy.
    im->addUser({kCarolUid, 101003, "carol", {}, {}});
    kivotest::PeerDirectoryUser carol;
    carol.uid = kCarolUid;
    carol.imid = 101003;
    carol.nick = "carol";
    directory->addUser(carol);
    phoneBookService->bindNumber(kCarolUid, kCarolNumber);
    phoneBookService->bindNumber(kAliceUid, kAliceNumber);
    platform::AddressBook::setPeople({person("Bob", {kBobNumber}), person("Carol", {kCarolNumber}),
                                      person("Dave", {kDaveNumber})});
    launchAndSignIn();
    platform::UserDefaults::standard().setString(matchingKey(), "1");
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&events);
    screen = nullptr;
    PhoneBookScreenTest::TearDown();
  }
  // Opens the list as the entry does.
  void open(bool animated = true) {
    auto made = std::make_shared<SearchNewFriendByPhoneViewController>();
    screen = made.get();
    delegate->pushViewController(made, animated);
    observeProgress();
    driver.settle(0.05);
  }
  // Every progress event with the status line as the screen left it (observed after the screen, which
  // observes on loading).
  void observeProgress() {
    if (observing_) return;
    observing_ = true;
    platform::NotificationCenter::defaultCenter().addObserver(
        &events, kPhoneBookProgressNotification, [this](const platform::Notification& n) {
          events.push_back(static_cast<int>(n.userInfo[kPhoneBookKeyEvent].asInt()));
          if (screen && screen->phoneBookNumberLabel) statuses.push_back(screen->phoneBookNumberLabel->text());
        });
  }
  bool observing_ = false;
  bool seen(int event, size_t n = 1) const { return static_cast<size_t>(std::count(events.begin(), events.end(), event)) >= n; }
  bool waitEvent(int event, size_t n = 1) {
    return runUntil([&] { return seen(event, n); });
  }
  bool statusSeen(const std::string& text) const { return std::find(statuses.begin(), statuses.end(), text) != statuses.end(); }
  int rows() { return screen->numberOfRowsInSection(*screen->tableViewInController, 0); }
  std::shared_ptr<platform::TableViewCell> row(int index) {
    return screen->cellForRowAtIndexPath(*screen->tableViewInController, {0, index});
  }
  std::string name(int index) {
    auto cell = row(index);  // held while its label is read
    auto* label = dynamic_cast<platform::Label*>(cell->contentView()->viewWithTag(SearchNewFriendByPhoneViewController::kNameTag));
    return label ? label->text() : "";
  }
  // The row's state as shown: its label, "添加" for the add button, or nothing.
  std::string state(int index) {
    auto cell = row(index);
    if (auto* label = dynamic_cast<platform::Label*>(cell->contentView()->viewWithTag(SearchNewFriendByPhoneViewController::kStateTag)))
      return label->text();
    if (auto* add = dynamic_cast<platform::Button*>(cell->contentView()->viewWithTag(kCarolUid))) return add->titleForState(platform::ControlStateNormal);
    return "";
  }
  int rowOf(const std::string& who) {
    for (int i = 0; i < rows(); ++i)
      if (name(i) == who) return i;
    return -1;
  }
  bool tapRow(int index) {
    const bool ok = driver.tapRow(screen->tableViewInController.get(), {0, index});
    driver.settle();
    return ok;
  }
  // The list filled by a finished search.
  void openAndSearch() {
    open();
    ASSERT_TRUE(waitEvent(kPhoneBookSearchContactOver));
    driver.settle();
  }

  SearchNewFriendByPhoneViewController* screen = nullptr;
  std::vector<int> events;
  std::vector<std::string> statuses;
};

TEST_F(PhoneBookFriendsTest, TheFirstVisitReadsUploadsSearchesAndListsEveryContact) {
  kivotest::LogCapture log;
  peer.holdType(kSearchContactAck);
  open();
  EXPECT_EQ(topTitle(), text("phonebook_friend_list"));
  runFor(SearchNewFriendByPhoneViewController::kWaitingDelaySeconds);
  EXPECT_TRUE(waiting());
  EXPECT_EQ(waitingText(), SearchNewFriendByPhoneViewController::kRefreshingText);
  ASSERT_TRUE(waitEvent(kPhoneBookSearchContactStart));
  EXPECT_TRUE(waiting());
  peer.releaseType(kSearchContactAck);
  ASSERT_TRUE(waitEvent(kPhoneBookSearchContactOver));
  driver.settle();

  EXPECT_EQ(events, (std::vector<int>{1, 3, 4, 6, 8, 9}));
  // The status line after each event.
  ASSERT_EQ(statuses.size(), events.size());
  EXPECT_EQ(statuses[1], "通讯录:3人");
  EXPECT_EQ(statuses[3], "通讯录:3 上传结束");
  EXPECT_EQ(statuses[4], "通讯录:3 开始搜索Kv友");
  EXPECT_EQ(statuses[5], "通讯录:3 搜索Kv友结束");
  EXPECT_FALSE(waiting());
  EXPECT_FALSE(screen->hasTimer());
  EXPECT_EQ(phoneBookService->uploads(kAliceUid).size(), 1u);
  // The user who is not a buddy first, the buddy last.
  ASSERT_EQ(rows(), 3);
  EXPECT_EQ(name(0), "Carol");
  EXPECT_EQ(state(0), "添加");
  EXPECT_EQ(name(1), "Dave");
  EXPECT_EQ(state(1), "邀请");
  EXPECT_EQ(name(2), "Bob");
  EXPECT_EQ(state(2), "已添加");
  EXPECT_TRUE(screen->noPhoneView->isHidden());
  EXPECT_EQ(screen->heightForRowAtIndexPath(*screen->tableViewInController, {0, 0}), 44);
  EXPECT_EQ(row(0)->reuseIdentifier(), SearchNewFriendByPhoneViewController::kCellIdentifier);
  shot("phonebook-list");
  // The contacts' numbers are written to no log line.
  for (const auto& line : log.lines())
    for (const auto& number : {kBobNumber, kCarolNumber, kDaveNumber}) EXPECT_EQ(line.find(number), std::string::npos) << line;

  // Known contacts are searched again at the next visit, without reading.
  delegate->popViewController(screen, false);
  driver.settle();
  events.clear();
  statuses.clear();
  open();
  ASSERT_TRUE(waitEvent(kPhoneBookSearchContactOver));
  EXPECT_EQ(events, (std::vector<int>{8, 9}));
}

TEST_F(PhoneBookFriendsTest, ManyContactsAreReadAndUploadedInBatchesOf50) {
  std::vector<platform::AddressBookPerson> people;
  for (int i = 0; i < 120; ++i) people.push_back(person("P" + std::to_string(100 + i), {"13" + std::to_string(800000000 + i)}));
  platform::AddressBook::setPeople(people);
  open();
  ASSERT_TRUE(waitEvent(kPhoneBookSearchContactOver));
  EXPECT_EQ(std::count(events.begin(), events.end(), 2), 2);
  // Every batch but the last reports itself; the end of the upload follows the last.
  EXPECT_EQ(std::count(events.begin(), events.end(), 7), 2);
  EXPECT_TRUE(statusSeen("通讯录:120人"));
  EXPECT_TRUE(statusSeen("通讯录:120 上传结束"));
  EXPECT_EQ(phoneBookService->uploads(kAliceUid).size(), 3u);
  EXPECT_EQ(rows(), 120);
}

TEST_F(PhoneBookFriendsTest, RowsOpenTheUsersPageTheInvitationOrTheAddBuddyScreen) {
  platform::AddressBook::addPerson(person("Me", {kAliceNumber}));
  openAndSearch();
  ASSERT_EQ(rows(), 4);
  // The service does not find the own number; an entry marked with the own uid (an earlier account's
  // search on a shared phone book) is.
  for (const auto& contact : phoneBook()->phoneBookContacts()->phoneBookArray())
    if (contact->phone() == kAliceNumber) {
      contact->setUid(static_cast<int32_t>(kAliceUid));
      contact->setUserStatus(1);
    }
  screen->refreshData();
  driver.settle();

  // The own entry only warns.
  ASSERT_TRUE(tapRow(rowOf("Me")));
  EXPECT_TRUE(toastShown("该用户为你自己"));
  EXPECT_EQ(top(), screen);
  EXPECT_EQ(screen->tableViewInController->indexPathForSelectedRow(), std::nullopt);

  // A user's row opens the user's homepage.
  ASSERT_TRUE(tapRow(rowOf("Bob")));
  auto* homepage = topAs<FriendOrStrangerPersonalCenterViewController>();
  ASSERT_NE(homepage, nullptr);
  EXPECT_EQ(homepage->uidInternal(), std::optional<uint32_t>(kBobUid));
  delegate->popViewController(homepage, false);
  driver.settle();

  // A non-user's row opens the invitation of that contact.
  ASSERT_TRUE(tapRow(rowOf("Dave")));
  auto* invite = topAs<InvitePhonbookFriend>();
  ASSERT_NE(invite, nullptr);
  EXPECT_EQ(invite->contact()->phone(), kDaveNumber);
  delegate->popViewController(invite, false);
  driver.settle();

  // The add button opens the add-buddy screen with the contact's number.
  auto* cell = screen->tableViewInController->cellForRowAtIndexPath({0, rowOf("Carol")});
  ASSERT_NE(cell, nullptr);
  auto* add = dynamic_cast<platform::Button*>(cell->contentView()->viewWithTag(kCarolUid));
  ASSERT_NE(add, nullptr);
  ASSERT_TRUE(driver.tap(add)) << driver.lastError();
  driver.settle();
  auto* adding = topAs<AddBuddyViewController>();
  ASSERT_NE(adding, nullptr);
  EXPECT_EQ(adding->buddyUid(), kCarolUid);
  EXPECT_EQ(adding->phoneNumber(), kCarolNumber);
}

TEST_F(PhoneBookFriendsTest, AUserWhoBecameABuddySinceTheSearchShowsAsAddedAndIsStoredSo) {
  openAndSearch();
  // A contact stored as a user who is a buddy by now (bob's state as an earlier search left it).
  std::shared_ptr<PhoneBookContact> bob;
  for (const auto& contact : phoneBook()->phoneBookContacts()->phoneBookArray())
    if (contact->uid() == static_cast<int32_t>(kBobUid)) bob = contact;
  ASSERT_NE(bob, nullptr);
  bob->setUserStatus(1);
  EXPECT_EQ(state(rowOf("Bob")), "已添加");
  EXPECT_EQ(bob->userStatus(), 2);
}

TEST_F(PhoneBookFriendsTest, APullReadsTheAddressBookAgain) {
  openAndSearch();
  events.clear();
  peer.holdType(kSearchContactAck);
  ASSERT_TRUE(driver.drag(screen->tableViewInController.get(), 0, 140)) << driver.lastError();
  EXPECT_TRUE(screen->isReloading());
  ASSERT_TRUE(waitEvent(kPhoneBookSearchContactStart));
  EXPECT_TRUE(screen->isReloading());
  peer.releaseType(kSearchContactAck);
  ASSERT_TRUE(waitEvent(kPhoneBookSearchContactOver));
  driver.settle();
  EXPECT_EQ(events.front(), kPhoneBookReadStart);
  EXPECT_FALSE(screen->isReloading());
  EXPECT_EQ(rows(), 3);
}

TEST_F(PhoneBookFriendsTest, FailedUploadsAndSearchesShowTheirToastsAndStatus) {
  phoneBookService->queueResults(kUpdateContactAck, {1});
  open();
  ASSERT_TRUE(waitEvent(kPhoneBookUpdateContactError));
  driver.settle();
  EXPECT_TRUE(toastShown("更新通讯录失败"));
  EXPECT_EQ(screen->phoneBookNumberLabel->text(), "通讯录:3 上传失败");
  EXPECT_FALSE(waiting());
  EXPECT_FALSE(screen->hasTimer());
  // The list keeps what the model holds.
  EXPECT_EQ(rows(), 3);

  delegate->popViewController(screen, false);
  driver.settle();
  clearToasts();
  phoneBookService->queueResults(kSearchContactAck, {2});
  open();
  ASSERT_TRUE(waitEvent(kPhoneBookSearchContactError));
  driver.settle();
  EXPECT_TRUE(toastShown("搜索安装Kivo的通讯录好友失败"));
  EXPECT_EQ(screen->phoneBookNumberLabel->text(), "通讯录:3 搜索Kv友失败");
  EXPECT_FALSE(waiting());
}

TEST_F(PhoneBookFriendsTest, SilenceTimesOutAndALateAnswerStillFillsTheList) {
  peer.holdType(kSearchContactAck);
  open();
  ASSERT_TRUE(waitEvent(kPhoneBookSearchContactStart));
  runFor(SearchNewFriendByPhoneViewController::kSearchTimeoutSeconds);
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(toastShown("通讯录读取超时"));
  EXPECT_EQ(state(rowOf("Carol")), "邀请");
  peer.releaseType(kSearchContactAck);
  ASSERT_TRUE(waitEvent(kPhoneBookSearchContactOver));
  driver.settle();
  EXPECT_EQ(name(0), "Carol");
  EXPECT_EQ(state(0), "添加");
}

TEST_F(PhoneBookFriendsTest, AnAddressBookThatCannotBeOpenedEndsWithTheTimeout) {
  platform::AddressBook::setAuthorizationStatus(platform::AddressBookAuthorizationStatus::Denied);
  open();
  ASSERT_TRUE(waitEvent(kPhoneBookReadStart));
  runFor(SearchNewFriendByPhoneViewController::kReadTimeoutSeconds);
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(toastShown("通讯录读取超时"));
  EXPECT_EQ(rows(), 0);
  EXPECT_FALSE(screen->noPhoneView->isHidden());
}

TEST_F(PhoneBookFriendsTest, ASearchRefusedForWantOfABoundNumberClearsTheSavedContactsAndLeaves) {
  const size_t before = stackSize();
  phoneBookService->queueResults(kSearchContactAck, {6});
  open();
  ASSERT_TRUE(waitEvent(kPhoneBookSearchContactErrorNotBind));
  driver.settle();
  EXPECT_EQ(stackSize(), before);
  EXPECT_FALSE(waiting());
  EXPECT_EQ(phoneBook()->getBindPhone(), "");
  auto saved = phoneBook()->phoneBookContacts();
  EXPECT_TRUE(!saved || saved->phoneBookArray().empty());
}

TEST_F(PhoneBookFriendsTest, AnEmptyAddressBookShowsTheEmptyViewAndClosesTheOverlay) {
  platform::AddressBook::setPeople({});
  open();
  ASSERT_TRUE(waitEvent(kPhoneBookReadOver));
  driver.settle();
  EXPECT_EQ(rows(), 0);
  EXPECT_FALSE(screen->noPhoneView->isHidden());
  EXPECT_EQ(screen->phoneBookNumberLabel->text(), "通讯录:0人");
  // No search follows an empty address book: nothing is left to wait for.
  runFor(SearchNewFriendByPhoneViewController::kReadTimeoutSeconds + 1);
  EXPECT_FALSE(waiting());
  EXPECT_FALSE(toastShown("通讯录读取超时"));
  EXPECT_FALSE(screen->hasTimer());
  shot("phonebook-empty");
}

TEST_F(PhoneBookFriendsTest, AnEndBeforeTheDelayedOverlayLeavesNoOverlay) {
  // Known contacts with a failing search: the failure can arrive before the overlay's 0.1 s.
  openAndSearch();
  delegate->popViewController(screen, false);
  driver.settle();
  phoneBookService->queueResults(kSearchContactAck, {2});
  open(false);
  ASSERT_TRUE(runUntil([&] { return seen(kPhoneBookSearchContactError); }));
  runFor(1);
  EXPECT_FALSE(waiting());
}

}  // namespace
