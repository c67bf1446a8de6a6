// The user list model of a signed-in account over the IM, group and phone-book models, against the
// loopback front end: the sections of the buddy groups and the groups, their sorting and headers, the
// coalesced rebuilds on the manual clock, the recent list, the badge total and the friend-helper count.
#include "service/im/model/UserListModel.h"

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "service/im/core/QunCore.h"
#include "testing/support/service/im/core/QunUserTestSupport.h"
#include "service/im/model/LoginUtils.h"
#include "service/im/model/PhoneBookMessage.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/im/model/QunModel.h"
#include "testing/peers/im/QunFrontend.h"
#include "testing/peers/phonebook/PhoneBookFrontend.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"

namespace {

using immodeltest::kAlice;
using immodeltest::kBob;
using immodeltest::kCarol;
constexpr uint32_t kDave = 10004;
constexpr uint32_t kErin = 10005;
constexpr uint32_t kFans = 5001;  // alice, bob and erin; messages arrive by themselves
constexpr uint32_t kDesk = 5003;  // alice's; she approves who joins

// Labels a row for comparison. Groups go by number, and a null row or one of another type becomes
// a question mark.
std::string nameOf(const UserListSection::Row& row) {
  auto user = std::dynamic_pointer_cast<ImUserInfo>(row);
  if (user) return user->getDispName().value_or("");
  auto qun = std::dynamic_pointer_cast<QunInfo>(row);
  return qun ? "group " + std::to_string(qun->qunId().value_or(0)) : "?";
}

std::vector<std::string> titles(const UserListModel::SectionList& sections) {
  std::vector<std::string> out;
  for (const auto& s : sections) out.push_back(s->title());
  return out;
}

// The value -100 stands for a missing user, profile or status, so a wait for state 0 cannot
// succeed before the status has arrived.
int32_t stateOf(const std::shared_ptr<ImUserInfo>& user) {
  auto info = user ? user->baseInfo() : nullptr;
  auto status = info ? info->status() : nullptr;
  return status ? status->state() : -100;
}

// Alice's account with the buddy groups friends (bob, dave) and family (erin). The models are
// created by a login observer, and the list and badge notifications are counted so that tests can
// compare against a baseline.
class UserListModelTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    quns = std::make_unique<kivotest::QunFrontend>(peer, *frontend);
    phoneBookService = &loginServices->phoneBook();
    // Dave starts offline with state 2 and erin online with state 0, which makes the headers 1/2
    // and 1/1.
    addUser(kDave, "dave", 2);
    addUser(kErin, "erin", 0);
    im->setGroups(kAlice, {{1, "friends", {kBob, kDave}}, {2, "family", {kErin}}});
    // The address of the userList member is the observer token for all registrations here, so
    // TearDown removes them with one call.
    auto& center = platform::NotificationCenter::defaultCenter();
    // What the composition root does at a login success: the account's models exist at once.
    center.addObserver(&userList, kLoginSucceededNotification, [this](const platform::Notification&) {
      qunModel = QunModel::sharedObject();
      phoneBook = PhoneBookModel::sharedObject();
      userList = UserListModel::sharedObject();
    });
    center.addObserver(&userList, kUserListChangedNotification, [this](const platform::Notification& n) {
      ++changes;
      EXPECT_EQ(n.sender, userList);
      // A rebuild makes new sections; a change of the rows' looks keeps them.
      auto first = userList && !userList->getSectionList().empty() ? userList->getSectionList()[0] : nullptr;
      // Sections are compared by address. Holding the previous first section keeps its memory from
      // being reused, so a new section can never look like the old one. A rebuild from an empty
      // list to an empty list is not counted.
      if (first != lastFirstSection) ++rebuilds;
      lastFirstSection = first;
    });
    center.addObserver(&userList, kIconBadgeShouldChangeNotification,
                       [this](const platform::Notification& n) {
                         // The list model posts this notification without a sender; those that
                         // carry one are left out of the count.
                         if (!n.sender) ++plainBadgeNotes;
                       });
  }
  void TearDown() override {
    // Observers go first, so that no handler runs while the members it reads are being released.
    // The models and group cores follow, before the base fixture ends what they were built on.
    platform::NotificationCenter::defaultCenter().removeObserver(&userList);
    lastFirstSection.reset();
    userList.reset();
    phoneBook.reset();
    qunModel.reset();
    groupClients.clear();
    quns.reset();
    ImModelTest::TearDown();
  }

  // A user of the directory and the IM service with an account "pw-<name>".
  void addUser(uint32_t uid, const std::string& nick, int state, uint32_t vipType = 0, uint32_t vipGrade = 0,
               bool account = true) {
    kivotest::PeerDirectoryUser user;
    user.uid = uid;
    user.nick = nick;
    user.state = state;
    user.vipType = vipType;
    user.vipGrade = vipGrade;
    directory->addUser(user);
    // Dave, uid 10004, gets 110004 as the second number, which keeps the two number ranges apart.
    im->addUser({uid, uid + 100000, nick, {}, {}});
    // Users who never sign in need no account; the sorting tests add up to 1001 of them this way.
    if (!account) return;
    kivotest::PeerAccount a;
    a.username = nick;
    a.digest = "pw-" + nick;
    a.uid = uid;
    a.passport = nick;
    frontend->addAccount(a);
  }

  void addGroups() {
    // Has to run before the sign-in, and signInAndSettle then needs the count 2, or its wait for
    // the groups never ends well.
    quns->addQun({kFans, 880001, "Kivo fans", kBob, "bob", "", 0, {kAlice, kBob, kErin}});
    quns->addQun({kDesk, 880003, "desk", kAlice, "alice", "", 1, {kAlice}});
  }

  // Alice signed in with her buddies' statuses and her groups known, and the first rebuild done.
  void signInAndSettle(size_t groups = 0) {
    signInAlice();
    // A fatal assertion leaves only this helper, not the calling test, which runs on after it.
    ASSERT_TRUE(userList && qunModel && phoneBook);
    // Waits for the exact starting point of the tests: bob and erin online, dave offline, and each
    // group with its number and receive setting known.
    ASSERT_TRUE(runUntil([&] {
      return buddy(kBob) && stateOf(buddy(kBob)) == 0 && stateOf(buddy(kDave)) == 2 &&
             stateOf(buddy(kErin)) == 0 && qunModel->quns().size() == groups &&
             std::all_of(qunModel->quns().begin(), qunModel->quns().end(),
                         [](const auto& q) { return q->qunNum() && q->autoReceive(); });
    }));
    settleStore();
    // Half a second more than the delay lets a pending rebuild run now, so it cannot slip into the
    // counts a test takes afterwards.
    runFor(UserListModel::kReloadDelaySeconds + 0.5);
    ASSERT_GE(rebuilds, 1);
  }

  // Null before the sign-in or for a uid that is no buddy; stateOf accepts that.
  std::shared_ptr<ImUserInfo> buddy(uint32_t uid) const {
    return imModel ? imModel->findFriendByUid(uid) : nullptr;
  }

  // Another member's client with its own group core on the link of its IM client.
  QunCore& groupCore(immodeltest::PeerClient& client) {
    // Kept through unique_ptr, so the returned reference stays valid when the vector grows for
    // another client.
    auto core = std::make_unique<QunCore>(client.link);
    core->setDelegate(&groupEvents);
    groupClients.push_back(std::move(core));
    return *groupClients.back();
  }

  std::unique_ptr<kivotest::QunFrontend> quns;
  kivotest::PhoneBookFrontend* phoneBookService = nullptr;
  std::shared_ptr<QunModel> qunModel;
  std::shared_ptr<PhoneBookModel> phoneBook;
  std::shared_ptr<UserListModel> userList;
  std::shared_ptr<UserListSection> lastFirstSection;
  std::vector<std::unique_ptr<QunCore>> groupClients;
  // Delegate of the cores in groupClients. Being declared later it would be destroyed earlier,
  // which is why TearDown clears the cores itself.
  quntest::QunRecorder groupEvents;
  int changes = 0;
  int rebuilds = 0;
  int plainBadgeNotes = 0;
};

TEST_F(UserListModelTest, OneSectionPerBuddyGroupThenTheGroupsWithTheirHeaders) {
  addGroups();
  signInAndSettle(2);
  auto& sections = userList->getSectionList();
  ASSERT_EQ(sections.size(), 3u);
  // Bob is the one online of two friends. The group section shows a single total instead of a
  // pair.
  EXPECT_EQ(titles(sections), (std::vector<std::string>{"friends(1/2)", "family(1/1)", "我的群(2)"}));
  EXPECT_EQ(sections[0]->type(), UserListSectionTypeBuddyGroup);
  EXPECT_EQ(sections[2]->type(), UserListSectionTypeQun);
  EXPECT_EQ(sections[2]->realtitle(), "我的群");
  // Every group counts as online, so the number equals the number of groups.
  EXPECT_EQ(sections[2]->getOnelineCount(), 2);
  // The online buddy first; the groups in the group model's order.
  EXPECT_EQ(nameOf(sections[0]->dataArray()[0]), "bob");
  EXPECT_EQ(nameOf(sections[0]->dataArray()[1]), "dave");
  ASSERT_EQ(qunModel->quns().size(), 2u);
  EXPECT_EQ(sections[2]->dataArray()[0], qunModel->quns()[0]);
  EXPECT_EQ(sections[2]->dataArray()[1], qunModel->quns()[1]);
  // Collapsed: no table rows until expanded.
  EXPECT_EQ(sections[0]->count(), 0u);
  sections[0]->setIsOpened(true);
  EXPECT_EQ(sections[0]->count(), 2u);

  EXPECT_EQ(userList->friendSection(), sections[0]);
  EXPECT_EQ(userList->qunSection(), sections[2]);
  // The model never builds a recent section; a screen has to insert one.
  EXPECT_EQ(userList->recentSection(), nullptr);
  EXPECT_EQ(userList->sectionAtIndex(2), sections[2]);
  // Index 3 equals the size and is the first one outside the list.
  EXPECT_EQ(userList->sectionAtIndex(3), nullptr);
  EXPECT_EQ(userList->sectionAtIndex(-1), nullptr);
  EXPECT_EQ(UserListModel::findSection(sections, "family"), sections[1]);
  // The header with its counts is not a name to search by.
  EXPECT_EQ(UserListModel::findSection(sections, "family(1/1)"), nullptr);
  EXPECT_EQ(userList->totalBuddyCount(), 3);
}

TEST_F(UserListModelTest, OneModelPerSignedInAccount) {
  EXPECT_FALSE(UserListModel::sharedObject());  // nobody signed in: none is built
  signInAndSettle();
  EXPECT_EQ(UserListModel::sharedObject(), userList);
  // A weak pointer, so that the test itself does not keep alice's model alive.
  std::weak_ptr<UserListModel> alices = userList;

  // A second account for dave's uid, under another login name than the one SetUp gave him. It
  // stores the SHA-1 of the password that login receives below.
  kivotest::PeerAccount account;
  account.username = "dave.phone";
  account.digest = HashUtils::sha1HexString("password");
  account.uid = kDave;
  account.passport = "dave_pp";
  frontend->addAccount(account);
  AuthModel::sharedObject().logout();
  accounttest::AccountTest::model().login("dave.phone", "password");
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));
  ASSERT_TRUE(userList);
  EXPECT_EQ(UserListModel::sharedObject(), userList);
  lastFirstSection.reset();
  // The login observer has put the new model into userList, so nothing may own the old one any
  // more: no registration, timer or slot.
  EXPECT_TRUE(alices.expired());
  // Built anew: the sections come 2 s after the new account's first changes.
  EXPECT_TRUE(userList->getSectionList().empty());
}

TEST_F(UserListModelTest, ExpandedStatesSurviveARebuildByNameAndARenamedGroupStartsCollapsed) {
  addGroups();
  signInAndSettle(2);
  // Family stays collapsed as the counter-check: a rebuild must carry over both states, not open
  // everything.
  userList->sectionAtIndex(0)->setIsOpened(true);  // friends
  userList->sectionAtIndex(2)->setIsOpened(true);  // the groups
  const int before = rebuilds;
  ASSERT_TRUE(directory->pushStatus(kAlice, kDave, 0));
  ASSERT_TRUE(runUntil([&] { return stateOf(buddy(kDave)) == 0; }));
  runFor(UserListModel::kReloadDelaySeconds);
  ASSERT_EQ(rebuilds, before + 1);
  auto& sections = userList->getSectionList();
  // The friends header went from 1/2 to 2/2 while the base title stayed, so the expanded state is
  // found again.
  EXPECT_EQ(titles(sections), (std::vector<std::string>{"friends(2/2)", "family(1/1)", "我的群(2)"}));
  EXPECT_TRUE(sections[0]->isOpened());
  EXPECT_FALSE(sections[1]->isOpened());
  EXPECT_TRUE(sections[2]->isOpened());

  // Renaming posts nothing here; bob's status change below causes the rebuild that picks up the
  // new name. The sections reference stays usable because the model refills the same vector.
  imModel->buddyGroups()[0]->setGroupName(std::string("mates"));
  ASSERT_TRUE(directory->pushStatus(kAlice, kBob, 2));
  ASSERT_TRUE(runUntil([&] { return stateOf(buddy(kBob)) == 2; }));
  runFor(UserListModel::kReloadDelaySeconds);
  ASSERT_EQ(rebuilds, before + 2);
  EXPECT_EQ(sections[0]->realtitle(), "mates");
  // No old section is called mates, so the state of friends is not inherited even though it holds
  // the same buddies.
  EXPECT_FALSE(sections[0]->isOpened());
  EXPECT_TRUE(sections[2]->isOpened());
}

TEST_F(UserListModelTest, TwoStatusChangesWithinTwoSecondsGiveOneRebuild) {
  signInAndSettle();
  EXPECT_EQ(userList->qunSection(), nullptr);  // no groups, no group section
  const int before = rebuilds;
  ASSERT_TRUE(directory->pushStatus(kAlice, kBob, 2));
  ASSERT_TRUE(runUntil([&] { return stateOf(buddy(kBob)) == 2; }));
  // The second change comes about 1 s into the delay. At 1.9 s nothing may have happened, and by
  // 2.1 s the rebuild must be there; a delay restarted by the second change would end only at
  // about 3 s.
  runFor(1.0);
  ASSERT_TRUE(directory->pushStatus(kAlice, kDave, 0));
  ASSERT_TRUE(runUntil([&] { return stateOf(buddy(kDave)) == 0; }));
  runFor(0.9);
  EXPECT_EQ(rebuilds, before);
  runFor(0.2);
  EXPECT_EQ(rebuilds, before + 1);
  // Five more seconds would reveal a second timer armed by the second change.
  runFor(5);
  EXPECT_EQ(rebuilds, before + 1);
  // Both changes are in the one rebuild: dave is online and first.
  EXPECT_EQ(userList->sectionAtIndex(0)->title(), "friends(1/2)");
  // The two friends swapped states, so the header still reads 1/2 and only the order shows that
  // both changes were taken in.
  EXPECT_EQ(nameOf(userList->sectionAtIndex(0)->dataArray()[0]), "dave");
}

TEST_F(UserListModelTest, ADataChangeRightBeforeTheImLoginGivesNoSectionRebuild) {
  signInAndSettle();
  const int before = rebuilds;
  const int badges = plainBadgeNotes;
  auto& center = platform::NotificationCenter::defaultCenter();
  // This arms the timer and the login notification cancels it again. Both go through the
  // data-change path, hence two badge notifications but no rebuild.
  center.post(kRecentContactsChangeNotification, imModel);
  center.post(kImLoggedinNotification, imModel);
  EXPECT_EQ(plainBadgeNotes, badges + 2);
  runFor(5);
  EXPECT_EQ(rebuilds, before);
  // The next change schedules again.
  center.post(kUserStatusChangedNotification, UserInfoModel::sharedObject());
  runFor(UserListModel::kReloadDelaySeconds);
  EXPECT_EQ(rebuilds, before + 1);
}

TEST_F(UserListModelTest, RowInfoChangesRedrawWithoutARebuild) {
  signInAndSettle();
  const int before = rebuilds;
  const int changed = changes;
  platform::NotificationCenter::defaultCenter().post(kUserInfoChangeNotification,
                                                     UserInfoModel::sharedObject());
  // Checked without running the clock: the list notification is posted while the user-info one is
  // being delivered.
  EXPECT_EQ(changes, changed + 1);
  // Well past the 2 s delay, so a rebuild scheduled by mistake would have been counted.
  runFor(5);
  EXPECT_EQ(rebuilds, before);
}

// An outgoing text of a peer's client to alice.
std::shared_ptr<ImMessage> textToAlice(uint32_t id, const std::string& text) {
  auto m = std::make_shared<ImMessage>();
  m->setMsgId(id);
  m->setPeerId(kAlice);
  m->setMsgDirection(ImMessageDirectionOutgoing);
  m->setMsgType(ImMessageTypeChat);
  m->setMsgSubType(ImMessageSubTypeText);
  m->setMsgText(text);
  // The id doubles as the send time in seconds, so a message with a higher id is also the later
  // one.
  m->setSendTime(platform::Date::dateWithTimeIntervalSince1970(id));
  return m;
}

// A text as a member's client hands it to its own group core; bob can use it for kFans because he
// belongs to that group.
std::shared_ptr<QunMessage> groupText(uint32_t qunId, uint64_t id, const std::string& text,
                                      const std::string& sender) {
  auto m = std::make_shared<QunMessage>();
  m->setQunId(qunId);
  m->setMsgId(id);
  m->setText(text);
  m->setSenderName(sender);
  m->setRetryCount(0);
  return m;
}

TEST_F(UserListModelTest, RecentListIsTheOneToOneConversationsThenTheGroupsAndTheBadgeCountsTheirUnread) {
  addGroups();
  signInAndSettle(2);
  auto fans = qunModel->findQunInfo(kFans);
  // This object is the group model's own, so its unread count can be watched directly while
  // messages arrive.
  ASSERT_TRUE(fans);
  immodeltest::PeerClient& bob = signInPeer("bob");
  immodeltest::PeerClient& erin = signInPeer("erin");
  QunCore& bobGroups = groupCore(bob);
  runFor(2);
  // The group's message comes first, yet the group follows the one-to-one conversations.
  ASSERT_TRUE(bobGroups.sendQunMessage(groupText(kFans, 1, "hello fans", "bob")));
  ASSERT_TRUE(runUntil([&] { return fans->unreadMessageCount().value_or(0) == 1; }));
  runFor(1);
  const int badges = plainBadgeNotes;
  ASSERT_TRUE(bob.core->sendImMessages({textToAlice(1700000001, "one")}));
  ASSERT_TRUE(bob.core->sendImMessages({textToAlice(1700000002, "two")}));
  // Bob's two messages must be in before erin writes. That fixes his conversation as the older
  // one, and the recent list runs from oldest to newest.
  ASSERT_TRUE(runUntil([&] { return buddy(kBob)->unreadMessageCount() == 2u; }));
  runFor(1);
  ASSERT_TRUE(erin.core->sendImMessages({textToAlice(1700000010, "hi")}));
  ASSERT_TRUE(runUntil(
      [&] { return buddy(kErin)->unreadMessageCount() == 1u && userList->recentList().size() == 3; }));
  EXPECT_GT(plainBadgeNotes, badges);  // each change of the recent contacts tells the badge
  ASSERT_TRUE(userList->hasRecentList());
  std::vector<std::string> recent;
  for (const auto& entry : userList->recentList()) recent.push_back(nameOf(entry));
  EXPECT_EQ(recent, (std::vector<std::string>{"bob", "erin", "group 5001"}));
  // Two from bob, one from erin and one from the group; the friend helper adds 0.
  EXPECT_EQ(userList->getUnreadMsgCountForRecentList(), 4);

  // The counts are read when asked: reading bob's messages lowers the total.
  imModel->makeAllUnreadMessagesRead(buddy(kBob));
  // The list entries are the live user objects, so the total falls from 4 to 2 without the list
  // being refilled.
  ASSERT_TRUE(runUntil([&] { return userList->getUnreadMsgCountForRecentList() == 2; }));

  // A separate object with erin's uid removes her entry by equality. The next call with the real
  // buddy finds nothing left and answers false.
  EXPECT_TRUE(userList->removeRecentItem(immodeltest::imUser(kErin)));  // an equal user
  EXPECT_FALSE(userList->removeRecentItem(buddy(kErin)));
  EXPECT_TRUE(userList->removeRecentItem(fans));
  EXPECT_EQ(userList->recentList().size(), 1u);
  // Erin's and the group's messages are still unread, but with their entries gone only bob's 0 is
  // added up.
  EXPECT_EQ(userList->getUnreadMsgCountForRecentList(), 0);
}

std::shared_ptr<PhoneBookContact> recommended(const std::string& name, const std::string& phone, int32_t time,
                                              int32_t status, int32_t readStatus) {
  auto c = std::make_shared<PhoneBookContact>();
  c->setName(name);
  c->setPhone(phone);
  // The tag is computed from the phone number, so contacts with different numbers can be told
  // apart by it.
  c->setTag(PhoneBookContact::contactTag(phone));
  c->setRecommendStatus(status);
  c->setRecommendTimeStamp(time);
  c->setRecommendReadStatus(readStatus);
  return c;
}

TEST_F(UserListModelTest, FriendHelperCountsUnreadRequestsRecommendationsAndTheBindingNoticeUntilItIsRead) {
  addGroups();
  signInAndSettle(2);
  // The binding notice is looked up under the uid of this profile; without it the later step to 5
  // could not happen.
  ASSERT_TRUE(imModel->myInfo());
  EXPECT_EQ(userList->getFriendHelperTipCount(), 0);
  EXPECT_TRUE(LoginUtils::mergeBuddyAndQunRequest().empty());

  immodeltest::PeerClient& carol = signInPeer("carol");
  carol.core->addImBuddy(immodeltest::imUser(kAlice), std::string("hi alice"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return imModel->incomingBuddyRequests().size() == 1; }));
  const auto request = imModel->incomingBuddyRequests()[0];
  const auto asked = static_cast<int32_t>(request->requestTime()->timeIntervalSince1970());
  // Puts ten seconds between the buddy request and the join request, so that a contact stamped
  // asked + 5 falls strictly between them.
  runFor(10);
  // Joining this group needs alice's approval, so the attempt reaches her as a request.
  groupCore(carol).joinQun(kDesk, "let me in");
  ASSERT_TRUE(runUntil([&] { return qunModel->qunRequests().size() == 1; }));
  const auto join = qunModel->qunRequests()[0];
  const auto joined = static_cast<int32_t>(join->timestamp().value_or(0));
  ASSERT_GT(joined, asked);

  auto contacts = std::make_shared<PhoneBookContacts>();
  // The first two contacts count. The third is already read and the fourth is not recommended,
  // although it has the latest time.
  contacts->setPhoneBookArray({
      recommended("same second as the join", "13500000001", joined, 1, 0),
      recommended("between", "13500000002", asked + 5, 1, 0),
      recommended("read long ago", "13500000003", 1, 1, 1),
      recommended("not recommended", "13500000004", joined + 100, 0, 0),
  });
  phoneBook->setPhoneBookContacts(contacts);
  // One buddy request, one join request and two unread recommendations.
  EXPECT_EQ(userList->getFriendHelperTipCount(), 4);

  phoneBook->setShowBindPhoneNotify(true);
  // The notice adds one, because it is shown and has no read mark yet.
  EXPECT_EQ(userList->getFriendHelperTipCount(), 5);
  std::vector<std::string> merged;
  for (const auto& e : LoginUtils::mergeBuddyAndQunRequest()) {
    if (std::dynamic_pointer_cast<BuddyRequest>(e)) merged.push_back("buddy request");
    if (std::dynamic_pointer_cast<QunAddRequestInfo>(e)) merged.push_back("join request");
    if (auto m = std::dynamic_pointer_cast<PhoneBookMessage>(e))
      merged.push_back(m->contact() ? m->contact()->name().value_or("") : "bind");
  }
  // Newest first, with the binding notice at the head. In the same second the join request
  // precedes the contact. Read entries stay in this list, while the contact that is not
  // recommended is missing in spite of its late time.
  EXPECT_EQ(merged, (std::vector<std::string>{"bind", "join request", "same second as the join", "between",
                                              "buddy request", "read long ago"}));

  // A recent section, where a screen puts one, counts the waiting requests as one more row.
  auto recent = std::make_shared<UserListSection>(UserListSectionTypeRecent, "Recent",
                                                  UserListSection::RowList{buddy(kBob), buddy(kDave)}, true);
  // Inserted straight into the model's list. No rebuild may run before the checks below, as it
  // would drop the section again.
  userList->getSectionList().insert(userList->getSectionList().begin(), recent);
  EXPECT_EQ(userList->recentSection(), recent);
  EXPECT_EQ(recent->title(), "Recent(2/3)");
  // Index 2 is the extra row for the waiting requests, which has no entry behind it to remove.
  EXPECT_FALSE(recent->removeRecentItemAtIndex(2));
  // Dave is offline, so removing him lowers only the total, from 3 to 2, and the online number
  // stays 2.
  EXPECT_TRUE(recent->removeRecentItemAtIndex(1));
  EXPECT_FALSE(userList->sectionAtIndex(1)->removeRecentItemAtIndex(0));  // not a recent section

  imModel->markReadedBuddyRequest(request);
  qunModel->markReadedQunRequest(join);
  // Two requests read: 5 falls to 3, leaving the two recommendations and the binding notice.
  EXPECT_EQ(userList->getFriendHelperTipCount(), 3);
  EXPECT_EQ(recent->title(), "Recent(2/2)");  // read requests still wait
  phoneBook->setPhoneBookNotifyReadState(1);
  EXPECT_EQ(userList->getFriendHelperTipCount(), 2);
  // No conversation in the recent list has unread messages, so the badge total is the
  // friend-helper count alone.
  EXPECT_EQ(userList->getUnreadMsgCountForRecentList(), 2);
}

// ---- Sorting by group size

// A buddy group whose first rows tell the order apart: online rows with and without VIP, one named by its
// remark, an offline VIP; then offline fillers.
class UserListSortingTest : public UserListModelTest {
 protected:
  // The rows whose place is checked by name; they come first in each group and the fillers after
  // them.
  static constexpr size_t kTold = 6;

  // The size must be at least kTold. Of the rows added here the first five are online, whatever
  // the size, so the header always starts with 5.
  void addSortingGroup(uint32_t base, size_t size) {
    addUser(base + 0, "carl", 0, 0, 0, false);
    addUser(base + 1, "Anna", 0, 0, 0, false);
    addUser(base + 2, "zed", 0, 0, 0, false);
    // The remark makes the name order visible: as Aaron this buddy comes before Anna, as zed he
    // would follow carl.
    directory->setRemark(kAlice, base + 2, "Aaron");
    addUser(base + 3, "vic", 0, 1, 3, false);
    addUser(base + 4, "vera", 0, 1, 5, false);
    // He has the highest VIP level but is offline, so he shows that status outweighs VIP.
    addUser(base + 5, "dan", 2, 3, 9, false);
    char nick[16];
    for (size_t i = kTold; i < size; ++i) {
      // In a group of 500 the first filler is zz0494 and the last one zz0001. Sorted by name the
      // section ends with zz0494, unsorted with zz0001, so the last row alone tells the two apart.
      std::snprintf(nick, sizeof nick, "zz%04zu", size - i);  // fillers in falling name order
      // States 1 and 2 alternate; both mean offline, and mixing them must not disturb the order.
      addUser(base + static_cast<uint32_t>(i), nick, i % 2 ? 1 : 2, 0, 0, false);
    }
    std::vector<uint32_t> uids;
    for (size_t i = 0; i < size; ++i) uids.push_back(base + static_cast<uint32_t>(i));
    groups.push_back({static_cast<uint32_t>(groups.size() + 1), "g" + std::to_string(size), uids});
    told.insert(told.end(), uids.begin(), uids.begin() + kTold);
    // The last uid of a group serves as the sign that the statuses of its fillers have arrived.
    last.push_back(base + static_cast<uint32_t>(size - 1));
  }

  // Signs in with the groups, waits for statuses, remarks and VIP levels, and rebuilds.
  void signInWithSortingGroups() {
    // Takes the place of the friends and family groups from SetUp, so only the sorting groups
    // become sections.
    im->setGroups(kAlice, groups);
    signIn();
    ASSERT_TRUE(imModel && userList);
    const auto ready = [&] {
      // The names decide the full order, so a rebuild before each told row has its nick would
      // compare incomplete data.
      for (uint32_t uid : told)
        if (!buddy(uid) || !buddy(uid)->baseInfo()->nickName()) return false;
      for (uint32_t uid : last)
        if (stateOf(buddy(uid)) != 1 && stateOf(buddy(uid)) != 2) return false;
      return stateOf(buddy(told[0])) == 0 && stateOf(buddy(told[told.size() - 2])) == 0 &&
             buddy(told[2])->baseInfo()->remark() == "Aaron";
    };
    ASSERT_TRUE(runUntil(ready, std::chrono::seconds(20)));
    // The VIP levels are asked for explicitly and awaited through dan, the last told uid, whose
    // type 3 differs from everyone else's.
    UserInfoModel::sharedObject()->queryUserVipInfo(told);
    ASSERT_TRUE(
        runUntil([&] { return buddy(told.back())->baseInfo()->vipType() == 3; }, std::chrono::seconds(20)));
    settleStore();
    // Called directly instead of waiting for the timer, so the sections surely reflect the data
    // awaited above.
    userList->reloadDataFromModel();
  }

  // The names of the told rows and of the last row of a section.
  static std::vector<std::string> order(const UserListSection& section) {
    // Yields seven names, the six told rows and the last one; the fillers between them are left
    // out.
    std::vector<std::string> out;
    for (size_t i = 0; i < kTold; ++i) out.push_back(nameOf(section.dataArray()[i]));
    out.push_back(nameOf(section.dataArray().back()));
    return out;
  }

  std::vector<kivotest::PeerImGroup> groups;
  std::vector<uint32_t> told;
  std::vector<uint32_t> last;
};

// Group size, and the order its told rows and its last row take.
struct SortingCase {
  size_t size;
  std::vector<std::string> order;
};

class UserListSortingLimitTest : public UserListSortingTest,
                                 public testing::WithParamInterface<SortingCase> {};

// Online first, VIP type then grade among them, then names (a remark before the nick); offline rows by
// name, so the fillers' greatest name is last.
const std::vector<std::string> kFullOrder = {"vera", "vic", "Aaron", "Anna", "carl", "dan"};
// Without names, rows of one status and VIP level stay as listed.
const std::vector<std::string> kStatusAndVipOrder = {"vera", "vic", "carl", "Anna", "Aaron", "dan", "zz0001"};
// By status alone the five online rows keep the order in which they were added, even with vic and
// vera behind the buddies without VIP.
const std::vector<std::string> kStatusOrder = {"carl", "Anna", "Aaron", "vic", "vera", "dan", "zz0001"};

// Takes the order by value, so the shared constant stays unchanged when the last name is appended.
std::vector<std::string> withLast(std::vector<std::string> order, const std::string& last) {
  order.push_back(last);
  return order;
}

TEST_P(UserListSortingLimitTest, BuddyGroupsSortByStatusVipAndNameAsTheirSizeAllows) {
  const SortingCase& c = GetParam();
  // The uids run from 20000 to at most 21000, clear of the buddies in the 10000 range.
  addSortingGroup(20000, c.size);
  signInWithSortingGroups();
  auto& sections = userList->getSectionList();
  ASSERT_EQ(sections.size(), 1u);  // no groups, no group section
  EXPECT_EQ(order(*sections[0]), c.order);
  const std::string n = std::to_string(c.size);
  EXPECT_EQ(sections[0]->title(), "g" + n + "(5/" + n + ")");
}

// Each limit is tried at its value and one above: 500 still sorts by name and 501 does not, 1000
// still sorts by VIP and 1001 does not. Only the full order ends in a name that depends on the
// size.
INSTANTIATE_TEST_SUITE_P(AtTheLimits, UserListSortingLimitTest,
                         testing::Values(SortingCase{500, withLast(kFullOrder, "zz0494")},
                                         SortingCase{501, kStatusAndVipOrder},
                                         SortingCase{1000, kStatusAndVipOrder},
                                         SortingCase{1001, kStatusOrder}),
                         [](const testing::TestParamInfo<SortingCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and needs them unique, which the four sizes are.
                           return std::to_string(info.param.size) + "Buddies";
                         });

}  // namespace
