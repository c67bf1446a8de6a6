// The message centre's recent list with alice signed in against the loopback front end: conversations with
// buddies and a group, buddy and group requests and the community notices, newest first; taps by kind,
// deletion by kind with the time label hidden during the swipe, the empty-list picture and the delayed
// rebuild after request notices.
#include "ui/im/MessagesViewController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/Dispatch.h"
#include "service/account/core/AuthModel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/im/core/QunCore.h"
#include "testing/support/service/im/core/QunUserTestSupport.h"
#include "service/im/model/CommunityMessageModel.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "service/im/model/LoginUtils.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserListModel.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/peers/im/QunFrontend.h"
#include "testing/screen/ScreenDriver.h"
#include "ui/im/CommunityMessageViewController.h"
#include "ui/im/ImConversation2ViewController.h"
#include "ui/im/QunConversationViewController.h"
#include "ui/shell/AppModel.h"

namespace {

using immodeltest::kAlice;
using immodeltest::kBob;
using immodeltest::kCarol;
using platform::IndexPath;
constexpr uint32_t kFans = 5001;  // alice and bob; messages arrive by themselves
constexpr uint32_t kDesk = 5003;  // alice's; she approves who joins

std::shared_ptr<ImMessage> textToAlice(uint32_t id, const std::string& text) {
  auto m = std::make_shared<ImMessage>();
  m->setMsgId(id);
  m->setPeerId(kAlice);
  m->setMsgDirection(ImMessageDirectionOutgoing);
  m->setMsgType(ImMessageTypeChat);
  m->setMsgSubType(ImMessageSubTypeText);
  m->setMsgText(text);
  m->setSendTime(platform::Date::dateWithTimeIntervalSince1970(id));
  return m;
}

std::shared_ptr<QunMessage> groupText(uint32_t qunId, uint64_t id, const std::string& text) {
  auto m = std::make_shared<QunMessage>();
  m->setQunId(qunId);
  m->setMsgId(id);
  m->setText(text);
  m->setSenderName("bob");
  m->setRetryCount(0);
  return m;
}

std::string kindOf(const MessagesViewController::Entry& e) {
  if (auto user = std::dynamic_pointer_cast<ImUserInfo>(e)) return user->getDispName().value_or("?");
  if (auto qun = std::dynamic_pointer_cast<QunInfo>(e)) return "group " + std::to_string(qun->qunId().value_or(0));
  if (std::dynamic_pointer_cast<FriendHelperEntry>(e)) return "requests";
  if (std::dynamic_pointer_cast<TeamAssistantCell>(e)) return "community";
  if (std::dynamic_pointer_cast<LiveShowSubscribeCell>(e)) return "live";
  return "other";
}

class MessagesScreenTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    quns = std::make_unique<kivotest::QunFrontend>(peer, *frontend);
    quns->addQun({kFans, 880001, "Kivo fans", kBob, "bob", "", 0, {kAlice, kBob}});
    quns->addQun({kDesk, 880003, "desk", kAlice, "alice", "", 1, {kAlice}});
    // What the composition root does at a login success: the account's models exist at once.
    platform::NotificationCenter::defaultCenter().addObserver(
        &userList, kLoginSucceededNotification, [this](const platform::Notification&) {
          qunModel = QunModel::sharedObject();
          phoneBook = PhoneBookModel::sharedObject();
          userList = UserListModel::sharedObject();
        });
    for (const char* name : {kUserListChangedNotification, kIconBadgeShouldChangeNotification})
      platform::NotificationCenter::defaultCenter().addObserver(
          &userList, name, [this](const platform::Notification&) { ++rebuildNotices; });
    community = &CommunityMessageModel::sharedObject();
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    driver.settle();
    shell.reset();
    screen.reset();
    window.reset();
    platform::NotificationCenter::defaultCenter().removeObserver(&userList);
    groupClients.clear();
    userList.reset();
    phoneBook.reset();
    qunModel.reset();
    quns.reset();
    ImModelTest::TearDown();
  }

  // Bob and carol sign in on their own clients first: the account state the screen reads is alice's.
  void signInAndOpen() {
    signInPeer("bob");
    signInPeer("carol");
    // The application's models exist before the sign-in, as at start-up: screens reach them, and made
    // later they would log the saved account in again under the test.
    accounttest::AccountTest::model();
    AppModel::sharedObject();
    signInAlice();
    ASSERT_TRUE(userList && qunModel);
    ASSERT_TRUE(runUntil([&] { return qunModel->quns().size() == 2 && !community->messageArray().empty(); }));
    // The service's notice of the groups' names, as it follows the id list.
    KvProtos::KvProto names;
    names.set_type(static_cast<KvProtos::KvProto::Type>(252));
    for (auto [id, name] : {std::pair{kFans, "Kivo fans"}, std::pair{kDesk, "desk"}}) {
      auto* forum = names.mutable_forum_info_notify()->add_forums();
      forum->set_forum_id(id);
      forum->set_name(name);
    }
    ASSERT_TRUE(quns->sendTo(kAlice, names));
    ASSERT_TRUE(runUntil([&] { return qunModel->findQunInfo(kDesk)->name() == "desk"; }));
    settleStore();
    ASSERT_TRUE(AuthModel::sharedObject().loggedIn());
    screen = std::make_shared<MessagesViewController>(nullptr, nullptr);
    shell = std::make_unique<kivotest::FakeShellNavigator>(*window, screen);
    driver.settle();
  }

  QunCore& groupCore(immodeltest::PeerClient& client) {
    auto core = std::make_unique<QunCore>(client.link);
    core->setDelegate(&groupEvents);
    groupClients.push_back(std::move(core));
    return *groupClients.back();
  }

  // Bob writes to alice and to the group, in that order, a second apart.
  void conversations() {
    auto& bob = *peers[0];
    ASSERT_TRUE(bob.core->sendImMessages({textToAlice(1700000001, "hello alice")}));
    ASSERT_TRUE(runUntil([&] { return userList->recentList().size() == 1; }));
    runFor(1.1);
    ASSERT_TRUE(groupCore(bob).sendQunMessage(groupText(kFans, 1, "hello fans")));
    ASSERT_TRUE(runUntil([&] { return userList->recentList().size() == 2; }));
    settleStore();
    driver.settle();
  }

  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& e : screen->recentList()) out.push_back(kindOf(e));
    return out;
  }
  int rowOf(const std::string& kind) const {
    const auto list = kinds();
    auto at = std::find(list.begin(), list.end(), kind);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
  }
  platform::TableView* table() const { return screen->tableView(); }
  void shot(const std::string& name) {
    driver.settle();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }
  // A user's tap on the entry's row, once the user-list model's delayed rebuilds have run (a reload under
  // the finger takes the row away from the tap).
  // Answers of the peers arriving in the middle of a tap rebuild the list too: only then is the tap
  // tried again.
  bool tapEntry(const std::string& kind) {
    runFor(UserListModel::kReloadDelaySeconds + 0.5);
    driver.settle();
    const size_t depth = shell->depth();
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int before = rebuildNotices;
      const int row = rowOf(kind);
      if (row < 0 || !driver.tapRow(table(), IndexPath::forRow(row, 0))) return false;
      if (runUntil([&] { return shell->depth() != depth; }, std::chrono::milliseconds(500)) ||
          rebuildNotices == before)
        return true;
    }
    return true;
  }
  // What a row shows: its name, preview and badge ("" when the badge is hidden).
  struct Shown {
    std::string name, detail, badge;
    bool operator==(const Shown&) const = default;
  };
  Shown shown(int row) {
    auto* cell = rowCell(row);
    if (!cell) return {"no cell", "", ""};
    return {cell->nameLabel->text(), cell->detailLabel->text(),
            cell->totalMessageLabel->isHidden() ? "" : cell->totalMessageLabel->text()};
  }
  FriendListViewCell* rowCell(int row) {
    driver.scrollToRow(table(), IndexPath::forRow(row, 0));
    return dynamic_cast<FriendListViewCell*>(table()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
  }
  platform::Label* timeLabel(int row) {
    auto* cell = rowCell(row);
    return cell ? cell->timeLabel.get() : nullptr;
  }

  std::unique_ptr<kivotest::QunFrontend> quns;
  std::shared_ptr<QunModel> qunModel;
  std::shared_ptr<PhoneBookModel> phoneBook;
  std::shared_ptr<UserListModel> userList;
  std::vector<std::unique_ptr<QunCore>> groupClients;
  quntest::QunRecorder groupEvents;
  CommunityMessageModel* community = nullptr;
  int rebuildNotices = 0;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<MessagesViewController> screen;
  std::unique_ptr<kivotest::FakeShellNavigator> shell;
  kivotest::ScreenDriver driver;
};

TEST_F(MessagesScreenTest, ConversationsAndTheCommunityEntryStandNewestFirstWithTheCommunityLast) {
  signInAndOpen();
  EXPECT_EQ(kinds(), (std::vector<std::string>{"community"}));
  conversations();
  EXPECT_EQ(kinds(), (std::vector<std::string>{"group 5001", "bob", "community"}));
  EXPECT_EQ(table()->numberOfRowsInSection(0), 3);
  // The rows show their short times; the community entry has none.
  ASSERT_NE(timeLabel(0), nullptr);
  EXPECT_FALSE(timeLabel(0)->isHidden());
  EXPECT_FALSE(timeLabel(0)->text().empty());
  EXPECT_TRUE(timeLabel(2)->isHidden());
  // Names, previews and unread badges; the community entry previews its last notice.
  const auto& notices = community->messageArray();
  const Shown rows[] = {{"Kivo fans", "hello fans", "1"},
                        {"bob", "hello alice", "1"},
                        {"手机Kivo团队", notices.back()->content().value_or(""),
                         std::to_string(community->unReadMessageCount())}};
  for (int row = 0; row < 3; ++row) EXPECT_EQ(shown(row), rows[row]) << "row " << row;
  EXPECT_GT(community->unReadMessageCount(), 0);
  // Once shown, the screen asks for the one-to-one peers' current channels.
  const size_t asked = peer.receivedOfType(244).size();
  screen->viewDidAppear(false);
  ASSERT_TRUE(runUntil([&] { return peer.receivedOfType(244).size() > asked; }));
  const auto req = peer.receivedOfType(244).back().proto.im_query_user_channel_req();
  ASSERT_EQ(req.uids_size(), 1);
  EXPECT_EQ(req.uids(0), kBob);
  // A second message of bob lifts his conversation; its channel link previews as a ticket.
  runFor(1.1);
  ASSERT_TRUE(peers[0]->core->sendImMessages({textToAlice(1700000003, "again kivo://4321")}));
  ASSERT_TRUE(runUntil([&] { return kinds().front() == "bob"; }));
  EXPECT_EQ(kinds(), (std::vector<std::string>{"bob", "group 5001", "community"}));
  driver.settle();
  EXPECT_EQ(shown(0), (Shown{"bob", "again [飞机票]", "2"}));
}

TEST_F(MessagesScreenTest, TheRequestEntryIsListedOnceAndANewRequestLiftsItAboveTheConversations) {
  signInAndOpen();
  auto& carol = *peers[1];
  carol.core->addImBuddy(immodeltest::imUser(kAlice), std::string("hi alice"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return imModel->incomingBuddyRequests().size() == 1; }));
  runFor(MessagesViewController::kRequestRebuildDelaySeconds + 0.1);
  ASSERT_NE(rowOf("requests"), -1);
  EXPECT_EQ(shown(rowOf("requests")), (Shown{"好友助手", "carol请求加你为好友", "1"}));
  EXPECT_TRUE(timeLabel(rowOf("requests"))->isHidden());
  runFor(1.1);
  conversations();
  EXPECT_EQ(kinds(), (std::vector<std::string>{"group 5001", "bob", "requests", "community"}));
  // A join request newer than both conversations lifts the entry, though the buddy request is older.
  runFor(1.1);
  groupCore(carol).joinQun(kDesk, "let me in");
  ASSERT_TRUE(runUntil([&] { return qunModel->qunRequests().size() == 1; }));
  runFor(MessagesViewController::kRequestRebuildDelaySeconds + 0.1);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"requests", "group 5001", "bob", "community"}));
  shot("entries");
  // The newest request, carol's join request, is the entry's text.
  EXPECT_EQ(shown(0), (Shown{"好友助手", "[群通知]desk", "2"}));
  // The entry offers no deletion, and its tap opens nothing built here.
  const IndexPath requests = IndexPath::forRow(0, 0);
  EXPECT_EQ(screen->editingStyleForRowAtIndexPath(*table(), requests), platform::TableViewCellEditingStyle::None);
  screen->commitEditingStyle(*table(), platform::TableViewCellEditingStyle::Delete, requests);
  EXPECT_EQ(rowOf("requests"), 0);

  // Without an account login only the conversations and the community notices are listed.
  AuthModel::sharedObject().logout();
  screen->reloadTable();
  EXPECT_FALSE(LoginUtils::mergeBuddyAndQunRequest().empty());
  EXPECT_EQ(kinds(), (std::vector<std::string>{"group 5001", "bob", "community"}));
}

TEST(MessagesSortTime, TheRequestEntryTakesItsNewestBuddyOrGroupRequest) {
  auto oldBuddy = std::make_shared<BuddyRequest>();
  oldBuddy->setRequestTime(platform::Date::dateWithTimeIntervalSince1970(100));
  auto join = std::make_shared<QunAddRequestInfo>();
  join->setTimestamp(300);
  auto other = std::make_shared<platform::Object>();
  EXPECT_EQ(MessagesViewController::newestRequestTime({join, other, oldBuddy}), 300);
  EXPECT_EQ(MessagesViewController::newestRequestTime({other}), 0) << "other kinds count 0";
  EXPECT_EQ(MessagesViewController::newestRequestTime({std::make_shared<BuddyRequest>()}), 0) << "no time";
  EXPECT_EQ(MessagesViewController::sortTimeOf(std::make_shared<FriendHelperEntry>(), 300), 300);
  EXPECT_EQ(MessagesViewController::sortTimeOf(std::make_shared<TeamAssistantCell>(), 300), 0);
  EXPECT_EQ(MessagesViewController::sortTimeOf(std::make_shared<LiveShowSubscribeCell>(nullptr), 300), 0);
}

TEST_F(MessagesScreenTest, TapsOpenTheConversationTheGroupConversationAndTheCommunityScreen) {
  signInAndOpen();
  conversations();
  ASSERT_TRUE(tapEntry("bob"));
  ASSERT_TRUE(runUntil([&] { return shell->depth() == 2; }));
  auto* chat = dynamic_cast<ImConversation2ViewController*>(shell->top());
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->peerId(), kBob);
  EXPECT_FALSE(table()->indexPathForSelectedRow()) << "a tap never selects the row";
  shell->popViewController(nullptr, false);
  driver.settle();

  ASSERT_TRUE(tapEntry("group 5001"));
  driver.settle();
  ASSERT_EQ(shell->depth(), 2u);
  EXPECT_NE(dynamic_cast<QunConversationViewController*>(shell->top()), nullptr);
  shell->popViewController(nullptr, false);
  driver.settle();

  ASSERT_TRUE(tapEntry("community"));
  driver.settle();
  ASSERT_EQ(shell->depth(), 2u);
  EXPECT_NE(dynamic_cast<CommunityMessageViewController*>(shell->top()), nullptr);
}

TEST_F(MessagesScreenTest, ASwipeDeletesAConversationOrTheNoticesWithTheTimeHiddenMeanwhile) {
  signInAndOpen();
  conversations();
  const int bob = rowOf("bob");
  ASSERT_NE(timeLabel(bob), nullptr);
  ASSERT_TRUE(table()->swipeToDelete(IndexPath::forRow(bob, 0)));
  EXPECT_TRUE(timeLabel(bob)->isHidden());
  table()->hideDeleteConfirmation();
  driver.settle();
  EXPECT_FALSE(timeLabel(bob)->isHidden()) << "the label comes back when editing ends";

  // A conversation the user-list model no longer holds stays.
  auto bobEntry = std::dynamic_pointer_cast<ImUserInfo>(screen->recentList()[bob]);
  ASSERT_TRUE(userList->removeRecentItem(bobEntry));
  screen->commitEditingStyle(*table(), platform::TableViewCellEditingStyle::Delete, IndexPath::forRow(bob, 0));
  EXPECT_EQ(rowOf("bob"), bob);
  imModel->delRecent(bobEntry);  // the IM model agrees, and the lists follow
  ASSERT_TRUE(runUntil([&] { return rowOf("bob") == -1; }));
  EXPECT_EQ(kinds(), (std::vector<std::string>{"group 5001", "community"}));
  screen->commitEditingStyle(*table(), platform::TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 0));
  EXPECT_EQ(kinds(), (std::vector<std::string>{"community"}));
  EXPECT_TRUE(userList->recentList().empty());

  // Deleting the community entry clears the notices; with nothing left the picture is the header.
  EXPECT_EQ(screen->noMsgTipView(), nullptr);
  screen->commitEditingStyle(*table(), platform::TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 0));
  ASSERT_TRUE(runUntil([&] { return community->messageArray().empty(); }));
  driver.settle();
  EXPECT_TRUE(screen->recentList().empty()) << ::testing::PrintToString(kinds());
  ASSERT_NE(screen->noMsgTipView(), nullptr);
  EXPECT_EQ(table()->tableHeaderView(), screen->noMsgTipView());
  screen->commitEditingStyle(*table(), platform::TableViewCellEditingStyle::Delete, IndexPath::forRow(5, 0));

  // The first entry that arrives removes the picture.
  ASSERT_TRUE(peers[0]->core->sendImMessages({textToAlice(1700000005, "back")}));
  ASSERT_TRUE(runUntil([&] { return !screen->recentList().empty(); }));
  EXPECT_EQ(screen->noMsgTipView(), nullptr);
  EXPECT_EQ(table()->tableHeaderView(), nullptr);
}

}  // namespace
