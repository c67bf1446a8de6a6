// The group chat screen with alice signed in against the loopback front end (account, directory and group
// services) and the HTTP peer, bob as a second member on his own client: rows and time lines, older pages
// from the pull header, the copy button, the automatic-receiving switch, leaving when removed, the open
// mark, and the input bar (checks, tail, smileys, pictures, keyboard layout).
#include "ui/im/QunConversationViewController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/Clock.h"
#include "platform/device/Application.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/im/model/QunModelTestSupport.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/WebViewController.h"
#include "utils/date/DateUtils.h"
#include "utils/smiley/SmileyUtil.h"

namespace {

using KvProtos::KvProto;
using qunmodeltest::kAlice;
using qunmodeltest::kBob;
using qunmodeltest::kDesk;
using qunmodeltest::kFans;

// A fixed send time in seconds. Rows are stored at offsets from it, so the gaps between them,
// which decide the time lines, are the same on every run. The tail test takes the current time
// instead, because it depends on the age of the last message.
constexpr uint32_t kBase = 1700000000;

// Looks a wording up in the same bundle the screen uses, so an expectation built with it follows a
// changed translation. Wordings written out as literals in the tests have to be changed by hand.
std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Starts a notice with just its type. The caller then fills in the body that belongs to that type
// and hands it to sendNotice, so the number and the mutable_... call have to be kept as a pair.
KvProto notice(int type) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(type));
  return p;
}

// Builds a message as the local store would hold it. The sender decides the rest: kAlice gives the
// name "alice" and state 201, any other uid gives "bob" and state 100. A test that needs another
// state sets it afterwards, as the resend test does with 204.
std::shared_ptr<QunMessage> stored(uint32_t qunId, uint64_t id, uint32_t time, uint32_t sender,
                                   const std::string& text) {
  auto m = std::make_shared<QunMessage>();
  m->setQunId(qunId);
  m->setMsgId(id);
  m->setText(text);
  m->setSenderUid(sender);
  m->setSenderName(sender == kAlice ? "alice" : "bob");
  m->setState(sender == kAlice ? 201 : 100);
  m->setSendTime(time);
  m->setRetryCount(0);
  return m;
}

// The hub as the screens see it, online unless a test says otherwise.
class Navigator : public kivotest::FakeShellNavigator {
 public:
  using FakeShellNavigator::FakeShellNavigator;
  // Ignores its argument and answers from the flag below, so a test can take the hub offline while
  // the real link stays connected. The switch test needs the two apart to tell the hub's refusal
  // from the link's.
  bool isOnline(bool) override { return online; }
  bool online = true;
};

// Joins three parts: the signed-in model with its loopback services from the base class, a window
// with a navigator, and a driver that acts as the user's finger. A test normally stores messages,
// calls open, acts through the driver and then checks the screen, the navigator's records or what
// bob received.
class QunConversationScreenTest : public qunmodeltest::QunModelTest {
 protected:
  void SetUp() override {
    QunModelTest::SetUp();
    // The composition root asks for the account's IM and user models at a login success, as for groups.
    platform::NotificationCenter::defaultCenter().addObserver(this, kLoginSucceededNotification,
                                                              [](const platform::Notification&) {
                                                                ImModel::sharedObject();
                                                                UserInfoModel::sharedObject();
                                                              });
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    // The plain controller is the root of the stack. An open group screen therefore makes the
    // depth 2, a screen covering it makes 3, and a depth of 1 means the group screen has left.
    shell = std::make_unique<Navigator>(*window, std::make_shared<platform::ViewController>());
    // Bob's client connects first: a state notice of another link clears the account's signed-in flag, so a
    // second client connecting after alice's sign-in would leave her looking signed out.
    bobClient = &signIn("bob");
    // The application's models exist before the sign-in, as at start-up: screens reach them, and made
    // later they would log the saved account in again under the test.
    AuthModel::sharedObject().setHostName("127.0.0.1", peer.ports());
    AppModel::sharedObject();
    signInAlice();
    // Holds the model's own object for the group, not a snapshot: the wait at the end of this
    // method sees the name arrive in it, and tests read autoReceive and isOpened from it after the
    // screen or a notice has changed them.
    fans = model->findQunInfo(kFans);
    // The service's notice of the group's name, as it follows the id list.
    KvProto info = notice(252);
    auto* forum = info.mutable_forum_info_notify()->add_forums();
    forum->set_forum_id(kFans);
    forum->set_name("Kivo fans");
    sendNotice(info);
    // The notice arrives through the link, so its effect has to be awaited. Without this wait a
    // test could open the screen before the group has the name that titles and leaving messages
    // are checked for.
    ASSERT_TRUE(runUntil([&] { return fans->name() == "Kivo fans"; }));
  }
  // Not owned here. It points at the client that signIn returned in SetUp, and tests use it both
  // to send as the second member and to read what that member received.
  qunmodeltest::RawClient* bobClient = nullptr;

  // Lets pending work finish first, then gives a screen that still holds a conversation the pop
  // callback it would get when the user leaves. The screen goes before the navigator, the
  // navigator before the window it was built on, and the base class with its services comes last.
  void TearDown() override {
    driver.settle();
    if (screen && screen->conv()) screen->didPerformPopAction();
    screen.reset();
    shell.reset();
    window.reset();
    QunModelTest::TearDown();
  }
  // Saving answers through a callback, so the helper runs the loop until that has come. Call it
  // before open, whose first load reads these rows. A failed ASSERT in a helper like this one ends
  // just the helper; the test body carries on after it.
  void store(const std::vector<std::shared_ptr<QunMessage>>& list) {
    bool saved = false;
    ImStorage::sharedObject()->saveQunMessages(list, [&](ImStorage::QunMessageList) { saved = true; });
    ASSERT_TRUE(runUntil([&] { return saved; }));
  }
  // As the buddy list opens a group: the screen, the conversation with it as delegate, then the push.
  void open(const std::shared_ptr<QunInfo>& qun, size_t rows) {
    // The screen has to exist before the conversation, which takes it as its delegate, and setConv
    // has to come before the push, since the push brings up views that show the conversation's
    // content.
    screen = std::make_shared<QunConversationViewController>();
    screen->setConv(model->openQunConversation(qun, screen.get()));
    shell->pushViewController(screen, false);
    driver.settle();
    // rows is the size of the first page, not of the store: with 40 stored messages the pull test
    // passes 20. With 0 the condition holds at once, so for an empty group this line waits for
    // nothing.
    ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == rows; }))
        << screen->messageList().size();
    driver.settle();
  }
  platform::TableView* table() { return screen->tableView(); }
  // Scrolls the row into view before asking the table for its cell, so a call can move the list.
  // Take offsets after it, not before. The result is null when the row has no cell or the cell is
  // no MessageCell.
  MessageCell* cell(int i) {
    driver.scrollToRow(table(), {0, i});
    return dynamic_cast<MessageCell*>(table()->cellForRowAtIndexPath({0, i}));
  }
  // Writes the screen to a folder named after the suite and test, for example
  // QunConversationScreenTest.<test name>/tip-bar.png. It checks just that the file could be
  // written; the picture is not compared with anything.
  void shot(const std::string& name) {
    driver.settle(0.5);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir =
        std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }
  // Imitates the system's keyboard notice with an end frame resting on the bottom of a 320 by 480
  // screen: a height of 216 gives a top of 480 - 216 = 264. The settle lets the quarter-second
  // animation end before frames are read.
  void keyboard(const char* name, float height) {
    platform::Value info;
    info.set(platform::kKeyboardFrameEndUserInfoKey,
             platform::valueWithRect(platform::Rect(0, 480 - height, 320, height)));
    info.set(platform::kKeyboardAnimationDurationUserInfoKey, platform::Value(0.25));
    platform::NotificationCenter::defaultCenter().post(name, nullptr, info);
    driver.settle();
  }
  // Turns the last visible row's bottom from content coordinates into those of the table's parent,
  // where it can be compared with the input bar's frame. With the table at 0, an offset of 600 and
  // a row ending at 1000, the result is 0 + 1000 - 600 = 400. At least one row must be visible, as
  // back() needs an element.
  float lastVisibleBottom() {
    const auto rows = table()->indexPathsForVisibleRows();
    const auto rect = table()->rectForRowAtIndexPath(rows.back());
    return table()->frame().y() + rect.maxY() - table()->contentOffset().y;
  }
  // The Send key: its line break never enters the input, so the driver sees the key refused.
  void pressSend(platform::GrowingTextView* input) {
    driver.pressReturn(input);
    driver.settle(0);
  }
  // Searches the joined text of the whole screen, not just a toast, so the wording passed in
  // should be one that no title, row or input field shows at that moment.
  bool toastShows(const std::string& text) {
    return driver.screenTextJoined().find(text) != std::string::npos;
  }
  // Delivers to alice's connection and returns once it is sent. What the notice does to the model
  // or the screen comes later, so callers follow it with waitFor, runUntil or a settle.
  void sendNotice(const KvProto& proto) { ASSERT_TRUE(quns.sendTo(kAlice, proto)); }
  // Mutes alice in the fans group, with bob as the operator. It returns after the model has
  // announced the ban, so a send tried next already meets the banned state.
  void ban() {
    KvProto banned = notice(208);
    banned.mutable_im_forum_banned_notify()->set_forum_id(kFans);
    banned.mutable_im_forum_banned_notify()->set_result(KvProtos::ImForumBannedNotify::RESULT_MUTED);
    banned.mutable_im_forum_banned_notify()->set_operator_uid(kBob);
    sendNotice(banned);
    ASSERT_TRUE(waitFor(kQunBannedNotification));
  }
  // Compares pixels, because the button and this lookup may hold different objects for one
  // picture. Two missing images count as equal, so the switch test also asserts that the "off"
  // picture loads.
  bool showsImage(platform::Button* button, const char* name) {
    auto shown = button->imageForState(platform::ControlStateNormal);
    auto expected = platform::imageNamed(name);
    if (!shown || !expected) return shown == expected;
    return shown->pixels() == expected->pixels();
  }

  std::shared_ptr<platform::Window> window;
  std::unique_ptr<Navigator> shell;
  // Shared with the navigator's stack, so a test can still read the screen's state after the
  // screen has been popped.
  std::shared_ptr<QunConversationViewController> screen;
  std::shared_ptr<QunInfo> fans;
  kivotest::ScreenDriver driver;
};

TEST_F(QunConversationScreenTest, TheTitleRowsAndTimeLinesMirrorTheGroupWithBobOnTheLeftAndAliceOnTheRight) {
  // The gaps sit on both sides of the limit: the second message comes 59 s after the first and
  // gets no time line, the third comes 119 - 59 = 60 s after the second and gets one.
  store({stored(kFans, 1, kBase, kBob, "first"), stored(kFans, 2, kBase + 59, kAlice, "59 s on"),
         stored(kFans, 3, kBase + 119, kBob, "60 s on")});
  open(fans, 3);
  auto* title = dynamic_cast<Kivo2NavigationTitleView*>(screen->navigationItem().titleView.get());
  ASSERT_TRUE(title);
  EXPECT_EQ(title->title(), "Kivo fans");
  EXPECT_EQ(title->subTitle(), "群号: 880001");
  EXPECT_TRUE(screen->timeTextForRow(0)) << "the first row compares with 0";
  EXPECT_FALSE(screen->timeTextForRow(1));
  EXPECT_EQ(screen->timeTextForRow(2), DateUtils::getDisplayTime(kBase + 119, false));
  EXPECT_FALSE(screen->timeTextForRow(3)) << "past the end";

  MessageCell* bobs = cell(0);
  ASSERT_TRUE(bobs);
  EXPECT_FALSE(bobs->isOutgoingMessage());
  EXPECT_TRUE(bobs->hasTitle());
  EXPECT_EQ(bobs->titleLabel()->text(), "bob");
  EXPECT_TRUE(bobs->hasPortrait());
  EXPECT_EQ(bobs->userId(), kBob);
  // The user's own messages carry neither a name nor, at this gap, a time. The cell has to agree
  // with timeTextForRow, which gave nothing for row 1 and a text for row 2.
  MessageCell* alices = cell(1);
  EXPECT_TRUE(alices->isOutgoingMessage());
  EXPECT_FALSE(alices->hasTitle());
  EXPECT_FALSE(alices->hasTime());
  EXPECT_TRUE(cell(2)->hasTime());
}

TEST_F(QunConversationScreenTest, OthersMessagesLeaveAReaderInPlaceWhileHisOwnBringTheListToItsEnd) {
  std::vector<std::shared_ptr<QunMessage>> list;
  // Steps of 90 s are above the one-minute limit, so each row has a time line, and twelve such
  // rows are more than the list can show at once.
  for (uint32_t i = 0; i < 12; ++i)
    list.push_back(stored(kFans, 1 + i, kBase + i * 90, kBob, "row " + std::to_string(i)));
  store(list);
  open(fans, 12);
  qunmodeltest::RawClient& bob = *bobClient;
  driver.scrollToRow(table(), {0, 0});
  driver.drag(table(), 0, 5);  // the user's own drag decides whether the list follows
  driver.settle();
  ASSERT_FALSE(screen->autoScroll());
  // Read after the drag has settled. The later comparison is exact, so any movement still under
  // way here would look like the new message had scrolled the list.
  const float offset = table()->contentOffset().y;
  ASSERT_TRUE(
      bob.qun->sendQunMessage(qunmodeltest::QunModelTest::message(kFans, 90, "while you read", "bob")));
  ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == 13; }));
  driver.settle();
  // Checks the table as well as messageList: the new row must really be in the table, otherwise an
  // unchanged offset would prove nothing.
  EXPECT_EQ(table()->numberOfRowsInSection(0), 13);
  EXPECT_EQ(table()->contentOffset().y, offset) << "left in place";
  // The list is still scrolled up and autoScroll is false here. Sending has to turn following on
  // again by itself, as the test makes no further drag.
  ASSERT_TRUE(driver.type(screen->messageInput(), "mine"));
  pressSend(screen->messageInput());
  ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == 14; }));
  driver.settle();
  EXPECT_TRUE(screen->autoScroll());
  EXPECT_NEAR(lastVisibleBottom(), table()->frame().maxY(), 1.0) << "brought to the end";
}

TEST_F(QunConversationScreenTest, ThePullHeaderLoadsTwentyOlderKeepingThePlaceAndIdlesAtOnceWhenNoneRemain) {
  std::vector<std::shared_ptr<QunMessage>> list;
  // Messages m0 to m39 lie 30 s apart, below the one-minute limit, so in a loaded list just the
  // first row has a time line. The first page holds the newest twenty, m20 to m39.
  for (uint32_t i = 0; i < 40; ++i)
    list.push_back(stored(kFans, 100 + i, kBase + i * 30, kBob, "m" + std::to_string(i)));
  store(list);
  open(fans, 20);
  EXPECT_EQ(screen->messageList().front()->text(), "m20");
  EXPECT_NEAR(lastVisibleBottom(), table()->frame().maxY(), 1.0) << "the first load shows the end";

  driver.scrollToRow(table(), {0, 0});
  driver.settle();
  // Measures the row's bottom edge, because its height changes: m20 has a time line as row 0, but
  // as row 20 it follows m19 by 30 s and loses it. The bottom edge tells whether the reader's
  // place was kept whatever the height does.
  const auto bubbleOnScreen = [&](int row) {
    return table()->frame().y() + table()->rectForRowAtIndexPath({0, row}).maxY() -
           table()->contentOffset().y;
  };
  // Row 0 is m20 at this point. Once twenty older messages are in front, the same message is row
  // 20, which is the index checked after the load.
  const float before = bubbleOnScreen(0);
  ASSERT_TRUE(driver.drag(table(), 0, 160)) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == 40; }));
  driver.settle();
  EXPECT_EQ(screen->messageList().front()->text(), "m0");
  EXPECT_EQ(screen->refreshHeaderView()->state(), TavoPullRefreshNormal);
  // The page goes in above while the header holds its loading row open: the message that was at the top
  // stays where that row put it.
  EXPECT_NEAR(bubbleOnScreen(20), before + TavoRefreshTableHeaderView::kLoadingInset, 1.0);

  // None left: the group model answers with a failure and the header idles at once.
  driver.scrollToRow(table(), {0, 0});
  ASSERT_TRUE(driver.drag(table(), 0, 160));
  driver.settle();
  EXPECT_EQ(screen->refreshHeaderView()->state(), TavoPullRefreshNormal);
  // The second pull adds nothing and repeats nothing: still the 40 stored messages.
  EXPECT_EQ(screen->messageList().size(), 40u);
}

TEST_F(QunConversationScreenTest, ALongPressOnABubblePlacesTheCopyButtonOverItAndCopiesItsDisplayText) {
  store({stored(kFans, 1, kBase, kBob, "  hello [微笑] \n")});
  open(fans, 1);
  MessageCell* c = cell(0);
  ASSERT_TRUE(c);
  // The row is wider than its bubble. A press that hits the cell but misses the bubble must not
  // bring up the button.
  ASSERT_TRUE(driver.longPress(c));  // the empty right part of the row beside the short incoming bubble
  EXPECT_TRUE(screen->doCopyButton()->isHidden());
  ASSERT_TRUE(driver.longPress(c->messageBody()->view().get()));
  driver.settle();
  ASSERT_FALSE(screen->doCopyButton()->isHidden());
  EXPECT_TRUE(screen->isTapGestureAttached());
  // The bubble's frame is in the cell's coordinates and the button's in the screen's, so the
  // bubble has to be converted before the two can be compared.
  const auto body = c->convertRectToView(c->messageBodyFrame(), screen->view().get());
  const auto button = screen->doCopyButton()->frame();
  EXPECT_NEAR(button.x() + button.width() / 2, body.x() + body.width() / 2, 0.5) << "centred over the bubble";
  // The button overlaps the top of the bubble by 10 points and never goes above 1. With a height
  // of 40, a bubble at 100 puts it at 70, while a bubble at 20 would give -10 and so puts it at 1.
  EXPECT_NEAR(button.y(), std::max(1.0f, body.y() - button.height() + 10), 0.5);
  ASSERT_TRUE(driver.tap(screen->doCopyButton())) << driver.lastError();
  driver.settle();
  // The stored text has blanks around it and a line break at its end. The copy is trimmed and
  // keeps the smiley in its readable bracket form.
  EXPECT_EQ(platform::Pasteboard::generalPasteboard().string(), "hello [微笑]");
  EXPECT_TRUE(screen->doCopyButton()->isHidden());

  // A tap elsewhere hides it and takes the tap recogniser away.
  ASSERT_TRUE(driver.longPress(cell(0)->messageBody()->view().get()));
  driver.settle();
  ASSERT_FALSE(screen->doCopyButton()->isHidden());
  ASSERT_TRUE(driver.tapAt(platform::Point{300, 300}));
  driver.settle();
  EXPECT_TRUE(screen->doCopyButton()->isHidden());
  EXPECT_FALSE(screen->isTapGestureAttached());
}

TEST_F(QunConversationScreenTest, TheSwitchTurnsAutomaticReceivingOffWithTheTipBarAndARefusalSaysSo) {
  open(fans, 0);
  // A group starts with automatic receiving on: no tip bar, and the list begins at the very top.
  EXPECT_TRUE(screen->tipBar()->isHidden());
  EXPECT_EQ(table()->frame().y(), 0);
  EXPECT_TRUE(showsImage(screen->groupMessageSwitch(), QunConversationViewController::kSwitchOnImage));
  // Drawn: the white tick on green, not a plain green disc.
  const auto on = driver.drawnArea(screen->groupMessageSwitch()->imageView(), 5);
  ASSERT_GT(on.pixels, 0);
  EXPECT_GT(on.lightest, 0.9f);
  EXPECT_GT(on.green, on.red + 0.15f);
  ASSERT_TRUE(driver.tap(screen->groupMessageSwitch())) << driver.lastError();
  // The front end records requests by type, and the tap's request needs time to get there. Reading
  // sent(255) without this wait could find it empty.
  ASSERT_TRUE(waitSent(255));
  const auto request = sent(255).back().save_forum_display_mode_req();
  EXPECT_EQ(request.forum_id(), kFans);
  EXPECT_FALSE(request.auto_receive());
  EXPECT_EQ(fans->autoReceive(), false);
  EXPECT_FALSE(screen->tipBar()->isHidden());
  // The list's top moves down by the bar's 33 points while its bottom stays on the input bar, so
  // the list gets shorter and no row slides under the input.
  EXPECT_EQ(table()->frame().y(), QunConversationViewController::kTipBarHeight);
  EXPECT_EQ(table()->frame().maxY(), screen->inputBar()->frame().y());
  EXPECT_TRUE(showsImage(screen->groupMessageSwitch(), QunConversationViewController::kSwitchOffImage));
  ASSERT_TRUE(platform::imageNamed(QunConversationViewController::kSwitchOffImage));
  shot("tip-bar");

  // Offline: the hub's own notice and no request.
  shell->online = false;
  ASSERT_TRUE(driver.tap(screen->groupMessageSwitch()));
  EXPECT_EQ(fans->autoReceive(), false);
  // Still the single request from the first tap: the offline check comes before anything is sent
  // or changed.
  EXPECT_EQ(sent(255).size(), 1u);

  // The link refuses the request.
  shell->online = true;
  // The navigator says online again while the link itself is down, so the tap passes the first
  // check and fails at the request. The setting and the tip bar must then stay as they were, since
  // the service never heard of a change.
  ProtoLink::sharedObject().disconnect();
  ASSERT_TRUE(driver.tap(screen->groupMessageSwitch()));
  EXPECT_TRUE(toastShows("切换失败"));
  EXPECT_EQ(fans->autoReceive(), false);
  EXPECT_FALSE(screen->tipBar()->isHidden());
}

TEST_F(QunConversationScreenTest, RemovedFromTheGroupTheScreenLeavesWithTheReasonAtOnceOrWhenItNextAppears) {
  open(fans, 0);
  // About another group: nothing.
  KvProto kicked = notice(264);
  kicked.mutable_im_forum_kickout_notify()->set_forum_id(kDesk);
  kicked.mutable_im_forum_kickout_notify()->set_operator_uid(kBob);
  sendNotice(kicked);
  // Waits until the model has announced the removal. Otherwise the check that the screen is still
  // on top could pass simply because the notice had not arrived.
  ASSERT_TRUE(waitFor(kQunBeKickedOutNotification));
  driver.settle();
  EXPECT_EQ(shell->top(), screen.get());

  // Covered by another screen: it leaves when it is shown again.
  shell->pushViewController(std::make_shared<platform::ViewController>(), false);
  driver.settle();
  KvProto dismissed = notice(272);
  dismissed.mutable_im_forum_delete_notify()->set_forum_id(kFans);
  sendNotice(dismissed);
  ASSERT_TRUE(waitFor(kQunBeDismissedNotification));
  // A covered screen cannot pop itself without disturbing the one above it, so it just remembers
  // that it has to go. The depth stays at 3: root, group screen and cover.
  EXPECT_TRUE(screen->willPopSelfAfterNextTimeAppear());
  EXPECT_EQ(shell->depth(), 3u);
  // One pop by the test takes away the cover; the group screen then appears, shows its reason and
  // leaves too, which takes the depth from 3 to 1.
  shell->popViewController(nullptr, false);
  driver.settle();
  // For a dismissed group the name comes before the wording. For a removed member, in the next
  // test, the wording comes first, so the two texts are not built alike.
  EXPECT_TRUE(toastShows("Kivo fans" + L("qun_dismissed")));
  EXPECT_EQ(shell->depth(), 1u) << "the screen left";
  EXPECT_FALSE(screen->willPopSelfAfterNextTimeAppear());
}

TEST_F(QunConversationScreenTest, KickedWhileShowingTheWarningCarriesTheGroupsNameAndTheScreenLeaves) {
  open(fans, 0);
  KvProto kicked = notice(264);
  kicked.mutable_im_forum_kickout_notify()->set_forum_id(kFans);
  kicked.mutable_im_forum_kickout_notify()->set_operator_uid(kBob);
  sendNotice(kicked);
  ASSERT_TRUE(waitFor(kQunBeKickedOutNotification));
  driver.settle();
  EXPECT_TRUE(toastShows(L("qun_kick") + "Kivo fans"));
  // The screen was on top when the notice came, so it left without waiting for another appearance.
  EXPECT_EQ(shell->depth(), 1u);
}

TEST_F(QunConversationScreenTest, TheOpenMarkFollowsAppearanceBackgroundAndForeground) {
  open(fans, 0);
  EXPECT_EQ(fans->isOpened(), true);
  auto& center = platform::NotificationCenter::defaultCenter();
  // The mark is read directly after each post, with no settle between, so these handlers have to
  // do their work inside the post itself.
  center.post(platform::kApplicationDidEnterBackgroundNotification);
  EXPECT_EQ(fans->isOpened(), false);
  center.post(platform::kApplicationWillEnterForegroundNotification);
  EXPECT_EQ(fans->isOpened(), true);
  // Covering the screen clears the mark just as going to the background does, though the
  // conversation stays open underneath.
  shell->pushViewController(std::make_shared<platform::ViewController>(), false);
  driver.settle();
  EXPECT_EQ(fans->isOpened(), false) << "covered";
  keyboard(platform::kKeyboardWillShowNotification, 216);
  EXPECT_FALSE(screen->keyboardWasShown()) << "the keyboard is followed only while the screen shows";
  center.post(platform::kApplicationWillEnterForegroundNotification);
  EXPECT_EQ(fans->isOpened(), false) << "not on top";
  shell->popViewController(nullptr, false);
  driver.settle();
  // A change that marks the group as open on each appearance would fail here; this test fixes that
  // returning from a covering screen leaves the mark off.
  EXPECT_EQ(fans->isOpened(), false) << "coming back does not set it again";
}

TEST_F(QunConversationScreenTest, TypedTextIsTrimmedSentOncePerSecondAndBlanksSendNothing) {
  qunmodeltest::RawClient& bob = *bobClient;
  open(fans, 0);
  auto* input = screen->messageInput();
  ASSERT_TRUE(driver.type(input, "  hi [微笑]  "));
  pressSend(input);
  EXPECT_EQ(input->text(), "") << "emptied, no line break";
  // Checks the text at the receiving end, so trimming and smiley conversion are tested as they
  // went over the wire rather than as the sender displays them.
  ASSERT_TRUE(runUntil([&] { return !bob.events.lastMessages.empty(); }));
  const std::string got = bob.events.lastMessages.at(0)->text().value_or("");
  EXPECT_EQ(got, SmileyUtil::convertSmiley(std::optional<std::string>("hi [微笑]")))
      << "trimmed, the smiley as its code";

  // Typed within a second of the first message, so the send is refused for its frequency. The text
  // stays in the input and the user can press Send again later.
  ASSERT_TRUE(driver.type(input, "again"));
  pressSend(input);
  EXPECT_TRUE(toastShows(L("send_too_frequent")));
  EXPECT_EQ(input->text(), "again") << "kept";

  // Lets the second run out. Without it the blank text below might be held back by the frequency
  // check, and the test would not show that blanks are dropped for being blank.
  runFor(1);
  ASSERT_TRUE(driver.clear(input));
  ASSERT_TRUE(driver.type(input, "  "));
  // Counted just before the key press, so the comparison covers this press alone and not the
  // earlier message.
  const size_t sends = sent(259).size();
  pressSend(input);
  EXPECT_EQ(input->text(), "");
  EXPECT_EQ(screen->messageList().size(), 1u);
  EXPECT_EQ(sent(259).size(), sends) << "blanks send nothing";
}

TEST_F(QunConversationScreenTest, ABannedUserIsToldSoForTextVipFacesAndPictures) {
  open(fans, 0);
  ban();
  ASSERT_TRUE(driver.type(screen->messageInput(), "may I?"));
  pressSend(screen->messageInput());
  EXPECT_TRUE(toastShows(L("qun_banned")));
  EXPECT_EQ(screen->messageInput()->text(), "may I?");
  // Called directly, as the smiley panel would call its delegate. It has to pass the same ban
  // check as typed text, and the empty request list below shows that it did.
  screen->sendVipMotion("[vip]1[/vip]");
  ASSERT_TRUE(driver.tap(screen->pictureButton()));
  // The ban is checked before the sheet is offered, so the user does not choose a picture that
  // could not be sent.
  EXPECT_EQ(driver.topActionSheet(), nullptr);
  driver.settle();
  EXPECT_TRUE(sent(259).empty());
  EXPECT_TRUE(screen->messageList().empty());
}

// One row of the table for shouldAddTail. Without lastMessageAge the group gets no last-message
// time at all; without ownTailFromNewest none of its messages carries the tail.
struct TailCase {
  const char* name;
  std::optional<int64_t> lastMessageAge;    // seconds before now; negative: in the future
  size_t messages;                          // in the conversation, oldest first
  std::optional<size_t> ownTailFromNewest;  // 0: the newest carries the tail
  bool tail;
};

TEST_F(QunConversationScreenTest, TheTailFollowsTheHourAndTheNineNewestMessages) {
  platform::UserDefaults::standard().setString("UD_KEY_APP_IM_TAIL_TEXT", "via Kivo");
  // Taken once, so each case measures its age from the same moment, and from the platform's clock
  // rather than the system's.
  const uint32_t now = static_cast<uint32_t>(platform::Clock::current().nowSeconds());
  // Age is looked at first: no last message, one 3601 s old or one in the future asks for a tail,
  // even if the newest message has it. Within the hour, nine messages are too few. From ten on,
  // the nine newest are searched for the user's own tail: index 8 is the ninth newest and is
  // found, index 9 is the tenth and is not.
  const TailCase cases[] = {
      {"no last message", std::nullopt, 0, std::nullopt, true},
      {"over an hour", 3601, 20, 0, true},
      {"in the future", -10, 20, 0, true},
      {"nine within the hour", 60, 9, std::nullopt, false},
      {"ten, none carries it", 60, 10, std::nullopt, true},
      {"own tail among the nine", 60, 12, 8, false},
      {"own tail tenth newest", 60, 12, 9, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto qun = std::make_shared<QunInfo>();
    qun->setQunId(kFans);
    // A negative age lands in the future: -10 gives now + 10.
    if (c.lastMessageAge) qun->setLastMsgTimestamp(static_cast<uint32_t>(now - *c.lastMessageAge));
    auto conv = std::make_shared<QunConversation>(qun);
    for (size_t i = 0; i < c.messages; ++i) {
      // Turns a position counted from the newest into one counted from the oldest. With 12
      // messages and position 8, the own message is at i = 3, since 12 - 1 - 3 = 8.
      const bool own = c.ownTailFromNewest && c.messages - 1 - i == *c.ownTailFromNewest;
      // Each message is stamped 100 s ago in all cases, even "over an hour". The age that matters
      // is the group's last-message time set above, not the times of the messages.
      conv->appendMessageToBottom(
          stored(kFans, i + 1, now - 100, own ? kAlice : kBob, own ? "x via Kivo" : "x"));
    }
    // Never pushed and its view never loaded: the decision needs just the conversation, so each
    // case gets a fresh screen.
    QunConversationViewController unshown;
    unshown.setConv(conv);
    EXPECT_EQ(unshown.shouldAddTail(), c.tail);
  }
  // A tail that is only someone else's text still counts as missing.
  auto qun = std::make_shared<QunInfo>();
  qun->setQunId(kFans);
  qun->setLastMsgTimestamp(now - 60);
  auto conv = std::make_shared<QunConversation>(qun);
  // Ten messages within the hour, the smallest number for which the search counts. All have the
  // tail text, but from bob, so the sender has to be compared as well as the text.
  for (uint64_t i = 0; i < 10; ++i)
    conv->appendMessageToBottom(stored(kFans, i + 1, now - 100, kBob, "via Kivo"));
  QunConversationViewController unshown;
  unshown.setConv(conv);
  EXPECT_TRUE(unshown.shouldAddTail());

  // Sent as the text, one blank and the tail.
  qunmodeltest::RawClient& bob = *bobClient;
  // Puts the group into the "no last message" case, so the tail is due whatever the sign-in has
  // left in the group.
  fans->setLastMsgTimestamp(std::nullopt);
  open(fans, 0);
  ASSERT_TRUE(driver.type(screen->messageInput(), "hello"));
  pressSend(screen->messageInput());
  ASSERT_TRUE(runUntil([&] { return !bob.events.lastMessages.empty(); }));
  EXPECT_EQ(bob.events.lastMessages.at(0)->text(), "hello via Kivo");
}

TEST_F(QunConversationScreenTest, SmileysAreInsertedAtTheCursorAndThePanelSwapsWithTheKeyboard) {
  open(fans, 0);
  auto* input = screen->messageInput();
  ASSERT_TRUE(driver.type(input, "ab"));
  // An empty selection after the first character, with the cursor between "a" and "b". A smiley
  // that was simply appended would give "ab[微笑]" and fail the check below.
  input->internalTextView()->setSelectedRange(platform::Range{1, 0});
  ASSERT_TRUE(driver.tap(screen->smileyButton()));
  ASSERT_TRUE(screen->smileIconView());
  EXPECT_EQ(input->internalTextView()->inputView().get(), screen->smileIconView());
  // The button shows what the next press brings: the keyboard picture while the panel is up, the
  // smiley picture while the keyboard is.
  EXPECT_TRUE(showsImage(screen->smileyButton(), QunConversationViewController::kKeyboardImage));
  screen->keyboardInputSmile("[微笑]");
  EXPECT_EQ(input->text(), "a[微笑]b");
  EXPECT_EQ(input->internalTextView()->inputView(), nullptr) << "the text keyboard returns";
  EXPECT_TRUE(showsImage(screen->smileyButton(), QunConversationViewController::kSmileyImage));
  // The first press brings the panel back, the second takes it away without a smiley having been
  // chosen.
  ASSERT_TRUE(driver.tap(screen->smileyButton()));
  ASSERT_TRUE(driver.tap(screen->smileyButton()));
  EXPECT_EQ(input->internalTextView()->inputView(), nullptr) << "pressed twice: the keyboard again";
}

TEST_F(QunConversationScreenTest,
       APictureFromTheGalleryReachesBobAndTheSheetOffersTheCameraOnlyWhenThereIsOne) {
  qunmodeltest::RawClient& bob = *bobClient;
  open(fans, 0);
  // A static setting, not one of a single picker, so it has to be made before the tap that builds
  // the sheet. The same sheet then has two buttons without a camera and three with one.
  platform::ImagePickerController::setSourceTypeAvailable(platform::ImagePickerSourceType::Camera, false);
  ASSERT_TRUE(driver.tap(screen->pictureButton()));
  auto* sheet = driver.topActionSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title(), L("send_picture"));
  EXPECT_EQ(sheet->numberOfButtons(), 2) << "the gallery and cancel";
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel")));
  driver.settle();

  platform::ImagePickerController::setSourceTypeAvailable(platform::ImagePickerSourceType::Camera, true);
  ASSERT_TRUE(driver.tap(screen->pictureButton()));
  ASSERT_EQ(driver.topActionSheet()->numberOfButtons(), 3);
  ASSERT_TRUE(driver.clickActionSheetButton(L("select_gallery_picture")));
  driver.settle();
  auto* picker =
      dynamic_cast<platform::ImagePickerController*>(shell->navigationController().presentedViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType(), platform::ImagePickerSourceType::PhotoLibrary);
  auto picture = platform::Image::imageWithPixels(platform::Image::Format::Argb32, 64, 48,
                                                  platform::Bytes(64 * 48 * 4, 0x60));
  ASSERT_TRUE(picker->pickImage(picture));
  driver.settle();
  EXPECT_EQ(shell->navigationController().presentedViewController(), nullptr);
  // A picture goes through the HTTP transfers before its message is sent, so the loop has to drive
  // those as well; the other tests wait with plain runUntil.
  ASSERT_TRUE(runTransfersUntil([&] { return !bob.events.lastMessages.empty(); }));
  // rfind with position 0 matches at the start alone, so this asks whether the text begins with
  // the picture tag. What follows the tag is left open.
  EXPECT_EQ(bob.events.lastMessages.at(0)->text().value_or("").rfind("[zqimg]", 0), 0u);

  // Within the second of a text just sent: too frequent, and the picker stays open.
  runFor(1.1);  // the picture's own second is over
  ASSERT_TRUE(driver.tap(screen->pictureButton()));
  ASSERT_TRUE(driver.clickActionSheetButton(L("select_gallery_picture")));
  driver.settle();
  picker =
      dynamic_cast<platform::ImagePickerController*>(shell->navigationController().presentedViewController());
  ASSERT_TRUE(picker);
  // Sent through the conversation itself, since the picker covers the input bar. It starts the
  // one-second limit just before the picture is picked.
  ASSERT_TRUE(screen->conv()->sendMessage("look"));
  ASSERT_TRUE(picker->pickImage(picture));
  driver.settle();
  EXPECT_TRUE(toastShows(L("send_too_frequent")));
  EXPECT_EQ(shell->navigationController().presentedViewController(), picker);
  // Waits for at least two and settles before counting exactly, so that a wrongly sent second
  // picture would have time to show up as a third row.
  ASSERT_TRUE(runUntil([&] { return screen->messageList().size() >= 2; }))
      << screen->conv()->messageList().size();
  driver.settle();
  EXPECT_EQ(screen->messageList().size(), 2u) << "the picture and the text, no second picture";
}

TEST_F(QunConversationScreenTest, TheKeyboardAndAGrowingInputKeepTheNewestMessageAtTheListsBottomEdge) {
  std::vector<std::shared_ptr<QunMessage>> list;
  for (uint32_t i = 0; i < 12; ++i)
    list.push_back(stored(kFans, 1 + i, kBase + i * 90, kBob, "line " + std::to_string(i)));
  store(list);
  open(fans, 12);
  // The bar's resting place. At first the list ends here; with the keyboard up, the newest message
  // has to follow the bar to its new top.
  const float barTop = screen->inputBar()->frame().y();
  EXPECT_NEAR(lastVisibleBottom(), barTop, 1.0);

  keyboard(platform::kKeyboardWillShowNotification, 216);
  EXPECT_TRUE(screen->keyboardWasShown());
  EXPECT_EQ(screen->inputBar()->frame().y(),
            screen->view()->bounds().height() - 216 - screen->inputBar()->frame().height());
  EXPECT_EQ(table()->frame().maxY(), screen->inputBar()->frame().y());
  EXPECT_NEAR(lastVisibleBottom(), screen->inputBar()->frame().y(), 1.0);
  EXPECT_TRUE(screen->isTapGestureAttached());

  // Both heights are taken with the keyboard already up, so the difference measured below comes
  // from the growing input alone.
  const float listHeight = table()->frame().height();
  const float inputHeight = screen->messageInput()->frame().height();
  // Sixty wide letters do not fit on one line, so the input has to grow. The check that it grew
  // guards the next one, which would hold trivially for a growth of 0.
  ASSERT_TRUE(driver.type(screen->messageInput(), std::string(60, 'w')));
  driver.settle();
  const float grown = screen->messageInput()->frame().height() - inputHeight;
  ASSERT_GT(grown, 0);
  EXPECT_NEAR(table()->frame().height(), listHeight - grown, 1.0) << "a line more shortens the list as much";
  EXPECT_NEAR(lastVisibleBottom(), screen->inputBar()->frame().y(), 1.0);
  shot("keyboard");

  // Dragging the list while the keyboard shows takes it down.
  ASSERT_TRUE(screen->messageInput()->isFirstResponder());
  ASSERT_TRUE(driver.drag(table(), 0, -20)) << driver.lastError();
  driver.settle();
  // No hide notice is posted by hand here. The drag takes the focus from the input, and the bar
  // and list return to the bottom as a result.
  EXPECT_FALSE(screen->messageInput()->isFirstResponder());
  EXPECT_FALSE(screen->keyboardWasShown());
  EXPECT_EQ(screen->inputBar()->frame().maxY(), screen->view()->bounds().height());
  EXPECT_EQ(table()->frame().maxY(), screen->inputBar()->frame().y());
}

TEST_F(QunConversationScreenTest, NumbersLinksAndTicketsInMessagesOpenWhatTheyName) {
  store({stored(kFans, 1, kBase, kBob, "call 12345 or see http://kivo.example/a")});
  open(fans, 1);
  MessageCell* c = cell(0);
  ASSERT_TRUE(c);
  RichTextView2& text = c->messageBody()->textView();
  // Hands the bubble's tap event to the cell, which passes it to the screen, and returns the sheet
  // that this opens. The number is given directly, so texts that the stored message does not
  // contain can be tried too.
  const auto numberTap = [&](const std::string& number) {
    platform::Value info;
    info.set(kHitTestInfoTypeURLTextUserInfoURL, platform::Value(number));
    c->richTextView(text, kRichTextURLTypeKivoNumber, info);  // as the bubble relays the tap
    return driver.topActionSheet();
  };
  ASSERT_TRUE(numberTap("12345"));
  EXPECT_EQ(driver.topActionSheet()->title(), "12345\n可能是一个Kivo号或频道号，你可以");
  ASSERT_TRUE(driver.clickActionSheetButton("复制"));
  EXPECT_EQ(platform::Pasteboard::generalPasteboard().string(), "12345");
  EXPECT_TRUE(toastShows("复制成功"));
  // Choosing a button closes the sheet, so each round needs a new tap. The navigator records the
  // three requests instead of opening screens.
  for (const char* button : {"添加好友", "添加群", "进入频道"}) {
    ASSERT_TRUE(numberTap("12345"));
    ASSERT_TRUE(driver.clickActionSheetButton(button));
  }
  EXPECT_EQ(shell->friendSearches, std::vector<std::string>{"12345"});
  EXPECT_EQ(shell->groupSearches, std::vector<std::string>{"12345"});
  EXPECT_EQ(shell->joinedChannels, std::vector<int32_t>{12345});
  // Channel ids are 32-bit here: 99999999999 is above the largest value, 2147483647, and "12a45"
  // has a letter in it. A conversion that cut the first short or stopped at the letter would join
  // some other channel.
  for (const char* notChannel : {"99999999999", "12a45"}) {
    ASSERT_TRUE(numberTap(notChannel));
    ASSERT_TRUE(driver.clickActionSheetButton("进入频道"));
  }
  EXPECT_EQ(shell->joinedChannels.size(), 1u) << "a text that reads as no channel id joins nothing";

  platform::Value ticket;
  // The ticket carries its channel id as text, which the screen has to turn into the number 777.
  ticket.set(kAirTicketChannelIdKey, platform::Value(std::string("777")));
  c->richTextView(text, nullptr, kAirTicketStubTypeChannel, ticket);
  EXPECT_EQ(shell->joinedChannels, (std::vector<int32_t>{12345, 777}));

  platform::Value link;
  link.set(kHitTestInfoTypeURLTextUserInfoURL, platform::Value(std::string("http://kivo.example/a")));
  c->richTextView(text, kRichTextURLTypeWebSite, link);
  driver.settle();
  EXPECT_TRUE(dynamic_cast<WebViewController*>(shell->top())) << "a link opens in the in-app browser";
}

// No group cell offers it (they show no failed mark), but the screen keeps its resend question.
TEST_F(QunConversationScreenTest, TheResendQuestionSendsTheListedMessageAgain) {
  auto failed = stored(kFans, 4242, kBase, kAlice, "lost");
  // Replaces the state 201 that stored gives to alice's messages, before the message is saved, so
  // the screen loads it in this state.
  failed->setState(204);
  store({failed});
  open(fans, 1);
  screen->msgResendClick(4242);
  ASSERT_TRUE(driver.topActionSheet());
  EXPECT_EQ(driver.topActionSheet()->title(), "");
  // Answering no must send nothing and leave the message in the list, as the second question about
  // the same id shows.
  ASSERT_TRUE(driver.clickActionSheetButton("取消"));
  driver.settle();
  EXPECT_TRUE(sent(259).empty());
  screen->msgResendClick(4242);
  ASSERT_TRUE(driver.clickActionSheetButton("重发"));
  ASSERT_TRUE(waitSent(259));
  // The request carries the id 4242 of the listed message, so a resend repeats that message and
  // does not create a new one.
  EXPECT_EQ(sent(259).at(0).im_forum_msg_send_req().msg_id(), 4242u);
}

TEST_F(QunConversationScreenTest, ScreenshotOfTheTipBarAndTheCopyButtonOverABubble) {
  // The rows show both layouts: the second follows after 30 s and has no time line, the third
  // comes 200 - 30 = 170 s later and has one. A smiley and a link are drawn as well.
  store({stored(kFans, 1, kBase, kBob, "hello everyone [微笑]"),
         stored(kFans, 2, kBase + 30, kAlice, "hi bob"),
         stored(kFans, 3, kBase + 200, kBob, "see http://kivo.example/a")});
  open(fans, 3);
  ASSERT_TRUE(driver.tap(screen->groupMessageSwitch()));
  ASSERT_FALSE(screen->tipBar()->isHidden());
  // The tip bar has already moved the list down, so the picture shows whether the copy button
  // still sits over its bubble in that layout.
  ASSERT_TRUE(driver.longPress(cell(0)->messageBody()->view().get()));
  shot("tip-bar-and-copy-button");
}

}  // namespace
