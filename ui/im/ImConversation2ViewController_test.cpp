// The one-to-one chat screen with alice signed in against the loopback front end and bob as a second
// client: stored rows with their time lines, paging back 20 at a time keeping the place, a message from
// bob appended, copy and delete from the edit menu, and resending a failed message.
#include "ui/im/ImConversation2ViewController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/im/model/ImConversation.h"
#include "service/storage/im/ImStorage.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "ui/im/MessageBubblesModel.h"
#include "ui/im/MessageBubblesViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/WebViewController.h"
#include "ui/widgets/richtext/RichTextView2.h"
#include "utils/date/DateUtils.h"

namespace {

using immodeltest::kAlice;
using immodeltest::kBob;

constexpr uint32_t kBase = 1700000000;

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

std::shared_ptr<ImMessage> message(uint32_t id, uint32_t time, int32_t direction, const std::string& text,
                                   int32_t state) {
  auto m = std::make_shared<ImMessage>();
  m->setMsgId(id);
  m->setPeerId(kBob);
  m->setMsgDirection(direction);
  m->setMsgType(ImMessageTypeChat);
  m->setMsgSubType(ImMessageSubTypeText);
  m->setMsgText(text);
  m->setSendTime(platform::Date::dateWithTimeIntervalSince1970(time));
  m->setRecvTime(platform::Date::dateWithTimeIntervalSince1970(time));
  m->setMsgStateDirectly(state);
  return m;
}

class ImConversationScreenTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    signInAlice();
  }
  void TearDown() override {
    driver.settle();
    screen.reset();
    navigation.reset();
    shell.reset();
    window.reset();
    ImModelTest::TearDown();
  }
  void store(const ImMessageList& list) {
    ImStorage::sharedObject()->saveImMessages(list);
    settleStore();
  }
  void open(bool withInput = true) {
    screen = ImConversation2ViewController::conversationWithPeerId(kBob, withInput);
    ASSERT_TRUE(screen);
    shell = std::make_unique<kivotest::FakeShellNavigator>(*window, screen);
    driver.settle();
    settleStore();
    driver.settle();
  }
  platform::TableView* table() { return screen->messagesTableView(); }
  void shot(const std::string& name) {
    driver.settle(0.1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }
  void keyboard(const char* notice, float height) {
    platform::Value info;
    info.set(platform::kKeyboardFrameEndUserInfoKey,
             platform::valueWithRect(platform::Rect(0, 480 - height, 320, height)));
    info.set(platform::kKeyboardAnimationDurationUserInfoKey, platform::Value(0.25));
    platform::NotificationCenter::defaultCenter().post(notice, nullptr, info);
    driver.settle();
  }
  // Where the newest visible row ends, in the screen's view.
  float lastVisibleBottom() {
    const auto rows = table()->indexPathsForVisibleRows();
    const auto rect = table()->rectForRowAtIndexPath(rows.back());
    return table()->frame().y() + rect.maxY() - table()->contentOffset().y;
  }
  std::shared_ptr<ImMessage> row(int i) { return std::dynamic_pointer_cast<ImMessage>(screen->messageList().at(i)); }
  MessageCell* cell(int i) {
    driver.scrollToRow(table(), {0, i});
    return dynamic_cast<MessageCell*>(table()->cellForRowAtIndexPath({0, i}));
  }

  std::shared_ptr<platform::Window> window;
  std::shared_ptr<ImConversation2ViewController> screen;
  std::shared_ptr<platform::NavigationController> navigation;
  std::unique_ptr<kivotest::FakeShellNavigator> shell;
  kivotest::ScreenDriver driver;
};

TEST_F(ImConversationScreenTest, AnUnknownPeerGivesNoScreen) {
  EXPECT_EQ(ImConversation2ViewController::conversationWithPeerId(424242, true), nullptr);
  EXPECT_EQ(ImConversation2ViewController::conversationWithPeerId(std::nullopt, true), nullptr);
}

TEST_F(ImConversationScreenTest, RowsShowTheirTimeWhenAMinuteOrMoreAfterTheRowAbove) {
  store({message(1, kBase, -1, "first", 102), message(2, kBase + 59, -1, "59 s on", 102),
         message(3, kBase + 119, 1, "60 s on", 203), message(4, kBase + 150, -1, "soon after", 102)});
  open();
  ASSERT_EQ(screen->messageList().size(), 4u);
  EXPECT_EQ(row(0)->msgText(), "first") << "oldest at the top";
  EXPECT_TRUE(screen->convertTimestampWhenNeededForRow(0)) << "the first row compares with 0";
  EXPECT_FALSE(screen->convertTimestampWhenNeededForRow(1));
  EXPECT_EQ(screen->convertTimestampWhenNeededForRow(2), DateUtils::getDisplayTime(kBase + 119, false));
  EXPECT_FALSE(screen->convertTimestampWhenNeededForRow(3));
  EXPECT_FALSE(screen->convertTimestampWhenNeededForRow(4)) << "past the end";
  EXPECT_TRUE(cell(2)->hasTime());
  EXPECT_FALSE(cell(1)->hasTime());
}

TEST_F(ImConversationScreenTest, OlderPagesArrive20AtATimeKeepingTheTopMessageInPlace) {
  ImMessageList list;
  for (uint32_t i = 0; i < 45; ++i) list.push_back(message(i + 1, kBase + i * 30, -1, "m" + std::to_string(i), 102));
  store(list);
  open();
  ASSERT_EQ(screen->messageList().size(), 20u) << "the newest page";
  EXPECT_EQ(row(19)->msgText(), "m44");
  ASSERT_TRUE(screen->showHistoryButton());
  EXPECT_FALSE(screen->showHistoryButton()->isHidden());
  EXPECT_EQ(screen->messageToolBar()->frame().height(), 104);

  driver.scrollToRow(table(), {0, 0});
  // The top row loses its time line once older rows lie above it; its bubble, at the row's bottom, stays.
  const auto topBefore = table()->rectForRowAtIndexPath({0, 0}).maxY() - table()->contentOffset().y;
  ASSERT_TRUE(cell(0)->hasTime());
  ASSERT_TRUE(driver.tap(screen->showHistoryButton()));
  settleStore();
  driver.settle();
  ASSERT_EQ(screen->messageList().size(), 40u);
  EXPECT_EQ(row(20)->msgText(), "m25");
  EXPECT_NEAR(table()->rectForRowAtIndexPath({0, 20}).maxY() - table()->contentOffset().y, topBefore, 1.0)
      << "the message that was at the top stays where it was";

  driver.scrollToRow(table(), {0, 0});
  ASSERT_TRUE(driver.tap(screen->showHistoryButton()));
  settleStore();
  driver.settle();
  EXPECT_EQ(screen->messageList().size(), 45u);
  EXPECT_TRUE(screen->showHistoryButton()->isHidden()) << "the store holds no more";
  EXPECT_EQ(screen->messageToolBar()->frame().height(), 56);
}

TEST_F(ImConversationScreenTest, AMessageFromBobIsAppendedAndTheEditMenuCopiesAndDeletes) {
  store({message(1, kBase, -1, "  hello [微笑] \n", 102)});
  open();
  ASSERT_EQ(screen->messageList().size(), 1u);
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto sent = message(kBase + 100, kBase + 100, 1, "a new one", 0);
  sent->setPeerId(kAlice);
  ASSERT_TRUE(bob.core->sendImMessages({sent}));
  ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == 2; }));
  driver.settle();
  EXPECT_EQ(table()->numberOfRowsInSection(0), 2);
  EXPECT_EQ(row(1)->msgText(), "a new one");

  // Beside the bubble: nothing.
  MessageCell* first = cell(0);
  ASSERT_TRUE(first);
  auto& menu = platform::EditMenu::sharedMenuController();
  ASSERT_TRUE(driver.longPress(first));  // the cell's middle, right of the short incoming bubble
  EXPECT_FALSE(menu.isMenuVisible());
  ASSERT_TRUE(driver.longPress(first->messageBody()->view().get()));
  ASSERT_TRUE(menu.isMenuVisible());
  EXPECT_EQ(driver.menuItemTitles(), (std::vector<std::string>{"复制", "删除"}));
  shot("edit-menu");
  ASSERT_TRUE(driver.clickMenuItem("复制"));
  EXPECT_EQ(platform::Pasteboard::generalPasteboard().string(), "hello [微笑]") << "display text, trimmed";

  ASSERT_TRUE(driver.longPress(cell(0)->messageBody()->view().get()));
  ASSERT_TRUE(driver.clickMenuItem("删除"));
  driver.settle();
  ASSERT_EQ(screen->messageList().size(), 1u);
  EXPECT_EQ(table()->numberOfRowsInSection(0), 1);
  EXPECT_EQ(screen->imConversation()->messageList().size(), 1u);
  settleStore();
  const auto stored = storedMessages(kBob);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->msgText(), "a new one");
}

TEST_F(ImConversationScreenTest, AFailedMessageOffersResendingWithItsQuotedText) {
  store({message(7, kBase, 1, "a rather long\nline of text", 204)});
  open();
  ASSERT_EQ(screen->messageList().size(), 1u);
  MessageCell* failed = cell(0);
  ASSERT_TRUE(failed && failed->messageSendFailedButton());

  shot("failed-mark");
  ASSERT_TRUE(driver.tap(failed->messageSendFailedButton()));
  ASSERT_TRUE(driver.topActionSheet());
  EXPECT_EQ(driver.topActionSheet()->title(), "\xE2\x80\x9C" "a rather l...\xE2\x80\x9D\n发送失败，是否要重新发送?");
  EXPECT_FALSE(screen->autoScroll()) << "kept off while the question is open";
  ASSERT_TRUE(driver.clickActionSheetButton("取消"));
  driver.settle();
  EXPECT_TRUE(screen->autoScroll());
  EXPECT_EQ(row(0)->msgState(), 204) << "cancelling keeps the failed mark";
  EXPECT_TRUE(cell(0)->messageSendFailedButton());

  immodeltest::PeerClient& bob = signInPeer("bob");
  ASSERT_TRUE(driver.tap(cell(0)->messageSendFailedButton()));
  ASSERT_TRUE(driver.clickActionSheetButton("重新发送"));
  // Sending again (the front end may confirm it at once, while the sheet slides away).
  EXPECT_TRUE(row(0)->msgState() == 200 || row(0)->msgState() == 201) << row(0)->msgState().value_or(-1);
  driver.settle(0);
  const auto shown = cell(0)->outgoingState();
  EXPECT_TRUE(shown == 200 || shown == 201) << "the cell took the lower state after the failed mark";
  EXPECT_EQ(cell(0)->messageSendFailedButton(), nullptr);
  EXPECT_TRUE(runUntil([&] { return bob.im.has("arrived [7/"); })) << "it reaches bob";
}

TEST_F(ImConversationScreenTest, NumbersLinksAndTicketsInsideMessagesOpenWhatTheyName) {
  store({message(1, kBase, -1, "call 12345 or see http://kivo.example/a", 102)});
  open();
  MessageCell* c = cell(0);
  ASSERT_TRUE(c);
  RichTextView2& text = c->messageBody()->textView();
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
  EXPECT_TRUE(driver.screenTextJoined().find("复制成功") != std::string::npos);
  for (const char* button : {"添加好友", "添加群", "进入频道"}) {
    ASSERT_TRUE(numberTap("12345"));
    ASSERT_TRUE(driver.clickActionSheetButton(button));
  }
  EXPECT_EQ(shell->friendSearches, std::vector<std::string>{"12345"});
  EXPECT_EQ(shell->groupSearches, std::vector<std::string>{"12345"});
  EXPECT_EQ(shell->joinedChannels, std::vector<int32_t>{12345});
  // A text that does not read as a channel number joins nothing.
  ASSERT_TRUE(numberTap("99999999999"));
  ASSERT_TRUE(driver.clickActionSheetButton("进入频道"));
  EXPECT_EQ(shell->joinedChannels.size(), 1u);

  platform::Value ticket;
  ticket.set(kAirTicketChannelIdKey, platform::Value(std::string("777")));
  c->richTextView(text, nullptr, kAirTicketStubTypeChannel, ticket);
  ticket.set(kAirTicketChannelIdKey, platform::Value(std::string("7a")));
  c->richTextView(text, nullptr, kAirTicketStubTypeChannel, ticket);
  EXPECT_EQ(shell->joinedChannels, (std::vector<int32_t>{12345, 777}));

  platform::Value link;
  link.set(kHitTestInfoTypeURLTextUserInfoURL, platform::Value(std::string("http://kivo.example/a")));
  c->richTextView(text, kRichTextURLTypeWebSite, link);
  driver.settle();
  EXPECT_TRUE(dynamic_cast<WebViewController*>(shell->top())) << "a link opens in the in-app browser";
}

TEST_F(ImConversationScreenTest, AStyledPeerMessageGetsOneHintRowWhoseButtonOpensTheChooser) {
  auto bubbles = AppModel::sharedObject().messageBubblesModel();
  ASSERT_TRUE(bubbles);
  bubbles->parseJsonData(R"({"data": [
    {"bubbleId": "0", "bubbleName": "chat_bubble", "bubbleType": 0, "stretchTop": 20, "stretchLeft": 18},
    {"bubbleId": "7", "bubbleName": "bubble_sky", "bubbleType": 1, "stretchTop": 20, "stretchLeft": 18}]})");
  bubbles->sortMessageBubblesDictionaryKey();
  ASSERT_FALSE(bubbles->hasDisplayedMessageBubblePrompt());
  auto styled = message(2, kBase + 100, -1, "styled", 102);
  styled->setBubbleData(std::string("7"));
  store({message(1, kBase, -1, "plain", 102), styled, message(3, kBase + 130, -1, "after", 102)});
  open();
  ASSERT_EQ(screen->messageList().size(), 4u);
  EXPECT_TRUE(std::dynamic_pointer_cast<MessageBubbleSystemMessage>(screen->messageList().back()));
  EXPECT_TRUE(bubbles->hasDisplayedMessageBubblePrompt()) << "shown once for the user";
  // The time rule skips the hint row: the message below compares with the message above.
  EXPECT_FALSE(screen->convertTimestampWhenNeededForRow(3));

  driver.scrollToRow(table(), {0, 3});
  auto* hint = driver.find<MessageBubbleSystemMessageViewInternal>();
  ASSERT_TRUE(hint);
  shot("hint-row");
  hint->openUpButtonPressed();
  driver.settle();
  EXPECT_TRUE(dynamic_cast<MessageBubblesViewController*>(shell->top()));
  EXPECT_EQ(screen->messageList().size(), 3u) << "the hint rows are gone";

  screen->reloadAllMessages();
  EXPECT_EQ(screen->messageList().size(), 3u) << "never shown twice";
}

TEST_F(ImConversationScreenTest, WithoutInputThereIsNoInputBarNoBottomBarAndNoToolBar) {
  ImMessageList list;
  for (uint32_t i = 0; i < 25; ++i) list.push_back(message(i + 1, kBase + i, -1, "m", 102));
  store(list);
  open(false);
  ASSERT_EQ(screen->messageList().size(), 20u);
  EXPECT_TRUE(screen->inputToolBar()->isHidden());
  EXPECT_TRUE(screen->bottomBar()->isHidden());
  EXPECT_EQ(table()->tableHeaderView(), nullptr);
  EXPECT_EQ(screen->messageToolBar(), nullptr);
  screen->setShowHistoryButtonVisiable(false);
  EXPECT_EQ(table()->tableHeaderView(), nullptr);
}

TEST_F(ImConversationScreenTest, ClearingTheHistoryEmptiesTheListAndTheStoreAndHidesTheOlderButton) {
  ImMessageList list;
  for (uint32_t i = 0; i < 22; ++i) list.push_back(message(10 + i, kBase + i, -1, "old", 102));
  store(list);
  open();
  ASSERT_EQ(screen->messageList().size(), 20u);
  driver.scrollToRow(table(), {0, 0});
  ASSERT_FALSE(screen->showHistoryButton()->isHidden());
  ASSERT_TRUE(driver.tap(L("delete_all_msg")));
  ASSERT_TRUE(driver.topActionSheet());
  ASSERT_TRUE(driver.clickActionSheetButton(L("delete")));
  driver.settle();
  EXPECT_TRUE(screen->messageList().empty());
  EXPECT_EQ(table()->numberOfRowsInSection(0), 0);
  EXPECT_TRUE(screen->showHistoryButton()->isHidden());
  settleStore();
  EXPECT_TRUE(storedMessages(kBob).empty());
}

TEST_F(ImConversationScreenTest, TheKeyboardLiftsTheInputBarAndKeepsTheNewestMessageAtTheBottomEdge) {
  ImMessageList list;
  for (uint32_t i = 0; i < 12; ++i) list.push_back(message(i + 1, kBase + i * 90, -1, "line " + std::to_string(i), 102));
  store(list);
  open();
  ASSERT_EQ(screen->messageList().size(), 12u);
  const float barTop = screen->inputToolBar()->frame().y();
  const float bottomBar = screen->bottomBar()->frame().height();
  EXPECT_NEAR(lastVisibleBottom(), barTop, 1.0) << "the list shows its end above the input bar";

  keyboard(platform::kKeyboardWillShowNotification, 216);
  EXPECT_TRUE(screen->bottomBar()->isHidden());
  EXPECT_EQ(screen->inputToolBar()->frame().y(), barTop + bottomBar - 216);
  EXPECT_NEAR(lastVisibleBottom(), screen->inputToolBar()->frame().y(), 1.0);
  shot("keyboard");

  keyboard(platform::kKeyboardWillHideNotification, 216);
  EXPECT_FALSE(screen->bottomBar()->isHidden());
  EXPECT_EQ(screen->inputToolBar()->frame().y(), barTop);
  EXPECT_NEAR(lastVisibleBottom(), barTop, 1.0);
}

}  // namespace
