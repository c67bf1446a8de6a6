// The one-to-one chat screen with alice signed in against the loopback front end and bob as a second
// client: stored rows with their time lines, paging back 20 at a time keeping the place, a message from
// bob appended, copy and delete from the edit menu, resending a failed message, and the input bar (typed
// texts, smileys and VIP faces, the message tail, voice messages from the WAV microphone, pictures).
#include "ui/im/ImConversation2ViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/audio/AudioHardware.h"
#include "platform/core/Dispatch.h"
#include "platform/device/Application.h"
#include "platform/device/Pasteboard.h"
#include "platform/device/picker/ImagePickerController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/im/core/KvPhoneUtil.h"
#include "service/im/model/ImConversation.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImNotifications.h"
#include "service/statistics/StatisticModel.h"
#include "service/storage/im/ImStorage.h"
#include "testing/audio/ToneWav.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "ui/shell/MessageBubblesModel.h"
#include "ui/im/MessageBubblesViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/WebViewController.h"
#include "ui/widgets/richtext/MarkupResources.h"
#include "ui/widgets/richtext/BubbleTextView.h"
#include "ui/widgets/richtext/RichTextView2.h"
#include "ui/widgets/richtext/UIRecordView.h"
#include "utils/date/DateUtils.h"
#include "utils/files/FileUtils.h"
#include "utils/smiley/SmileyUtil.h"

namespace {

using immodeltest::kAlice;
using immodeltest::kBob;
using immodeltest::kCarol;

// Stored rows take their times, and often their ids, as offsets from this second, so a gap between
// two rows can be read straight from the code: kBase + 59 and kBase + 119 lie 60 s apart, which is
// what decides whether the lower row gets a time line.
constexpr uint32_t kBase = 1700000000;

// Expected texts come from the string table by key, so a check does not depend on the wording of
// one language. A test that switches the locale has to call this after the switch, as the tool bar
// test does inside its loop.
std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Direction 1 is outgoing and -1 incoming, seen from the client that holds the message. The peer
// is preset to bob, which fits rows of alice's store; a message that bob's client is to send needs
// setPeerId(kAlice) first. The state numbers used below follow the direction: 101 and 102 for
// incoming messages, 200 to 204 for outgoing ones. Send and receive time are the same second.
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
  // Puts the starting state in directly. Where a test wants the screen to hear of a change, it
  // calls setMsgState on the row's own message or posts the state notification itself.
  m->setMsgStateDirectly(state);
  return m;
}

// Fixture for the chat screen. SetUp signs alice in against the loopback servers but opens
// nothing, so a test first puts rows into the store, then calls open(), then drives the screen
// through the driver and checks three places: the screen's list, the conversation of the IM model
// and the store. Tests that need an answering side sign bob in as a second client. ImModelTest
// supplies the servers, the clock and the models.
class ImConversationScreenTest : public immodeltest::ImModelTest {
 protected:
  // The order matters: the window comes first because open() puts the navigator into it, the
  // configuration and proxy lists have to stand before the sign-in that uses them, and signing in
  // comes last.
  void SetUp() override {
    ImModelTest::SetUp();
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    // Pictures and voice messages go to the loopback HTTP peer.
    platform::Value root = platform::Configuration::sharedObject().root();
    // The section is taken out, changed and set back, and the root is then replaced as a whole.
    // Building a new section with just the two attachment keys would drop whatever else the "http"
    // section holds.
    platform::Value httpSection = root["http"];
    httpSection.set("attachmentHost", "127.0.0.1");
    httpSection.set("attachmentPort", static_cast<int>(http.port()));
    root.set("http", httpSection);
    platform::Configuration::sharedObject().setRoot(root);
    // Received pictures come through the image proxy of the login answer, here the loopback HTTP peer.
    kivotest::PeerProxyLists lists;
    lists.pictureDownload = {gallery->albumProxyUrl()};
    // Picture downloads therefore arrive at the loopback peer as GET requests on "/img". The test
    // that fetches a picture a second time scripts its 404 and 200 answers on that path.
    lists.imageDownload = {http.baseUrl() + "/img?u="};
    frontend->setProxyLists(lists);
    // The application's models exist before anyone signs in, as at start-up: the screen reaches them,
    // and built later they would log the saved account in again under the test.
    accounttest::AccountTest::model();
    AppModel::sharedObject();
    // Last, because the login answer carries the proxy lists; set after this call they would come
    // too late for this session.
    signInAlice();
  }
  // Queued work runs out first, while the screen and its models still exist. Then the references
  // go from the screen outwards to the window, and the base fixture takes down its servers and
  // models at the end.
  void TearDown() override {
    driver.settle();
    screen.reset();
    navigation.reset();
    shell.reset();
    window.reset();
    ImModelTest::TearDown();
  }
  // Call this before open(). Saving goes through the storage queue, and settleStore waits for it,
  // so the rows are stored by the time the screen reads its first page.
  void store(const ImMessageList& list) {
    ImStorage::sharedObject()->saveImMessages(list);
    settleStore();
  }
  // The screen's page is read asynchronously, hence the three waits: the first lets the screen
  // appear, settleStore waits for the storage queue, and the second settle lets the rows read
  // there reach the table and be laid out. With false the screen is built without its input bar,
  // bottom bar and tool bar.
  void open(bool withInput = true) {
    screen = ImConversation2ViewController::conversationWithPeerId(kBob, withInput);
    ASSERT_TRUE(screen);
    shell = std::make_unique<kivotest::FakeShellNavigator>(*window, screen);
    driver.settle();
    settleStore();
    driver.settle();
  }
  platform::TableView* table() { return screen->messagesTableView(); }
  // The folder is named after the running test. In a parameterised test both names contain a
  // slash, so the folders nest: "Messages/ImConversationColdOpenTest.TheNewest...", then "30",
  // then "opened.png". That is why the whole chain of directories is created. The short settle
  // lets pending drawing finish before the picture is taken.
  void shot(const std::string& name) {
    driver.settle(0.1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }
  // Drives the screen's keyboard handlers by the notification alone; the platform keyboard itself
  // is not raised, so Keyboard::shared() says nothing about it. The frame is that of a keyboard at
  // the lower edge of a 320 x 480 screen: a height of 216 gives a top edge at y = 264. Tests that
  // need real keys tap the input instead.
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
    // Row rectangles are in the table's content coordinates. Subtracting the scroll offset and
    // adding the table's top edge gives a place in the screen's view: with the table at 0, a row
    // ending at 900 and an offset of 540, the result is 360. At least one row has to be visible,
    // since the last entry is taken without a check.
    const auto rows = table()->indexPathsForVisibleRows();
    const auto rect = table()->rectForRowAtIndexPath(rows.back());
    return table()->frame().y() + rect.maxY() - table()->contentOffset().y;
  }
  // The list holds messages and the bubble-style hint alike, so this gives null for the hint row.
  // An index past the end throws from at() instead of reading beyond the vector.
  std::shared_ptr<ImMessage> row(int i) { return std::dynamic_pointer_cast<ImMessage>(screen->messageList().at(i)); }
  // The table is scrolled first so that the row is in view and has a cell. This moves the list, so
  // a test that compares scroll positions reads them apart from this call. Fetch the cell anew
  // after a reload rather than keeping the pointer. A row whose cell is of another kind gives
  // null.
  MessageCell* cell(int i) {
    driver.scrollToRow(table(), {0, i});
    return dynamic_cast<MessageCell*>(table()->cellForRowAtIndexPath({0, i}));
  }
  // Whether bob's client received a message whose text contains `part`.
  bool bobReceived(immodeltest::PeerClient& bob, const std::string& part) {
    // Looks through the "arrived" lines that bob's client logged until one contains the part or
    // the wait runs out. Callers pass the quotation marks along, as in ":'second'", so the match
    // covers the whole text: a tail added behind "second" would put other characters before the
    // closing mark and the check would fail.
    const bool got = runUntil([&] {
      for (const auto& line : bob.im.starting("arrived "))
        if (line.find(part) != std::string::npos) return true;
      return false;
    });
    if (!got) {
      // On a timeout the helper records the evidence itself: what bob's client logged, which HTTP
      // requests came in, and alice's own messages with their states (-1 where there is none).
      // Together they tell whether a text was never sent, stuck in an upload, or delivered with
      // other contents.
      for (const auto& line : bob.im.snapshot()) ADD_FAILURE() << "bob: " << line;
      for (const auto& r : http.requests()) ADD_FAILURE() << "http: " << r.path;
      if (screen && screen->imConversation())
        for (const auto& m : screen->imConversation()->messageList())
          ADD_FAILURE() << "mine: " << m->msgText().value_or("") << " " << m->msgState().value_or(-1);
    }
    return got;
  }
  // The statistics may not have a heartbeat record yet, which counts as 0. The counter runs on
  // from earlier sends, so tests take it before an action and compare with before + 1.
  size_t sentCount() const {
    const auto& info = StatisticModel::sharedObject().heartbeatStatisticInfo();
    return info ? info->msg() : 0;
  }
  // Compares pixels rather than pointers, so it does not matter whether two lookups of one name
  // yield the same object. Null on either side counts as different.
  bool sameImage(const std::shared_ptr<platform::Image>& a, const char* name) {
    auto b = platform::imageNamed(name);
    return a && b && a->pixels() == b->pixels();
  }

  std::shared_ptr<platform::Window> window;
  std::shared_ptr<ImConversation2ViewController> screen;
  std::shared_ptr<platform::NavigationController> navigation;
  // Takes the place of the application's navigation and records what the screen asks of it: friend
  // and group searches, joined channels, followed joins and calls. Tests read these lists back;
  // pushed screens are found through top().
  std::unique_ptr<kivotest::FakeShellNavigator> shell;
  kivotest::ScreenDriver driver;
};

TEST_F(ImConversationScreenTest, TheToolBarsTitlesAreDrawnWholeInEveryLanguage) {
  // The layout then measures text with the same Pango metrics that the check below uses. With
  // other metrics the comparison of text width and drawn rectangle would say nothing about what
  // the user sees.
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  platform::PangoTextMetrics pango;
  for (const char* locale : {"en_US", "zh_CN"}) {
    SCOPED_TRACE(locale);
    platform::Locale::setCurrentLocale(platform::Locale(locale));
    open();
    const std::vector<std::string> titles{L("delete_all_msg"), L("personal_center")};
    // Counts how many of the two titles were found. Without the check for 2 after the loop, a
    // title that was not drawn at all would pass unnoticed, because the width check runs just for
    // texts that are there.
    int drawn = 0;
    for (const auto& text : driver.drawnTexts()) {
      if (std::find(titles.begin(), titles.end(), text.text) == titles.end()) continue;
      ++drawn;
      EXPECT_LE(pango.sizeOfText(text.text, text.font).width, text.rect.width()) << text.text << " is cut";
    }
    EXPECT_EQ(drawn, 2);
    shot(std::string("tool-bar-") + locale);
    // The screen is dropped so that the next pass builds a new one, with its titles laid out in
    // the other language.
    shell.reset();
    screen.reset();
    driver.settle();
  }
}

TEST_F(ImConversationScreenTest, TheToolBarsButtonsAreDrawnOnTheirButtonPicture) {
  open();
  // Read from the drawn screen: left of its title, each button shows the picture's border and light fill,
  // not the striped background behind the tool bar.
  auto picture = platform::renderScreen(1);
  ASSERT_TRUE(picture);
  for (const char* key : {"delete_all_msg", "personal_center"}) {
    // The search by text may end at a label inside the button, so the loop below climbs the
    // superviews until it meets a Button. When there is none the walk ends at null and the
    // assertion names the key.
    platform::View* view = driver.findByText(L(key));
    while (view && !dynamic_cast<platform::Button*>(view)) view = view->superview();
    auto* button = dynamic_cast<platform::Button*>(view);
    ASSERT_TRUE(button) << key;
    const platform::Rect r = button->convertRectToView(button->bounds(), nullptr);
    float edge = 1;
    // Looks for the border in four pixel columns at the button's middle height, from one left of
    // its edge to two right of it, and keeps the darkest. The weights turn red, green and blue
    // into brightness, and 255 scales it to 0..1: grey 0x808080 gives 128 / 255, about 0.50, while
    // pure white gives 1. The picture is rendered at scale 1, so the button's window coordinates
    // serve as pixel positions.
    for (int x = static_cast<int>(r.minX()) - 1; x <= static_cast<int>(r.minX()) + 2; ++x) {
      const uint32_t p = picture->pixelAt(x, static_cast<int>(r.midY()));
      edge = std::min(edge, (0.299f * ((p >> 16) & 0xFF) + 0.587f * ((p >> 8) & 0xFF) + 0.114f * (p & 0xFF)) / 255);
    }
    EXPECT_LT(edge, 0.85f) << button->titleForState(platform::ControlStateNormal);
    EXPECT_GT(driver.drawnArea(button, 3).lightest, 0.95f);
  }
}

TEST_F(ImConversationScreenTest, TheCallButtonIsDrawnDarkOnTheLightBar) {
  open();
  ASSERT_TRUE(screen->callButton());
  // Read from the drawn screen: the handset stands out from the bar behind it.
  const auto drawn = driver.drawnArea(screen->callButton(), 6);
  // An empty area would have no dark pixel to judge, so the test first makes sure that something
  // was read from the button.
  ASSERT_GT(drawn.pixels, 0);
  EXPECT_LT(drawn.darkest, 0.5f);
}

// Both ways of not knowing the peer, a uid the IM model has no user for and no uid at all, answer
// null instead of an empty screen. Callers have to check the pointer before they push it.
TEST_F(ImConversationScreenTest, AnUnknownPeerGivesNoScreen) {
  EXPECT_EQ(ImConversation2ViewController::conversationWithPeerId(424242, true), nullptr);
  EXPECT_EQ(ImConversation2ViewController::conversationWithPeerId(std::nullopt, true), nullptr);
}

TEST_F(ImConversationScreenTest, RowsShowTheirTimeWhenAMinuteOrMoreAfterTheRowAbove) {
  // The gaps between neighbours are 59, 60 and 31 s. With the rule of a minute or more, row 1 gets
  // no time line, row 2 gets one at exactly 60 s, and row 3 gets none. The first row is measured
  // against 0, so its gap is huge and it shows its time.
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
  // The rule has to reach the cells as well as the calculation, so a row on each side of the limit
  // is looked at.
  EXPECT_TRUE(cell(2)->hasTime());
  EXPECT_FALSE(cell(1)->hasTime());
}

TEST_F(ImConversationScreenTest, OlderPagesArrive20AtATimeKeepingTheTopMessageInPlace) {
  ImMessageList list;
  // The texts run from m0 to m44. The newest page of 20 is m25 to m44, the next tap brings m5 to
  // m24, and the last one the remaining five. After the first tap m25 has moved from row 0 to row
  // 20, which is the row whose place is compared.
  for (uint32_t i = 0; i < 45; ++i) list.push_back(message(i + 1, kBase + i * 30, -1, "m" + std::to_string(i), 102));
  store(list);
  open();
  ASSERT_EQ(screen->messageList().size(), 20u) << "the newest page";
  EXPECT_EQ(row(19)->msgText(), "m44");
  ASSERT_TRUE(screen->showHistoryButton());
  EXPECT_FALSE(screen->showHistoryButton()->isHidden());
  // The tool bar is 104 high with the button for older messages and 56 without it, so its height
  // has to change together with the button's visibility. It is the table's header, so a change of
  // its height also moves the rows below.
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

  // Loading a page leaves the list where it was, which puts the tool bar above the visible part.
  // Scrolling to the top row brings the button back under the finger.
  driver.scrollToRow(table(), {0, 0});
  ASSERT_TRUE(driver.tap(screen->showHistoryButton()));
  settleStore();
  driver.settle();
  EXPECT_EQ(screen->messageList().size(), 45u);
  EXPECT_TRUE(screen->showHistoryButton()->isHidden()) << "the store holds no more";
  EXPECT_EQ(screen->messageToolBar()->frame().height(), 56);
}

TEST_F(ImConversationScreenTest, AMessageFromBobIsAppendedAndTheEditMenuCopiesAndDeletes) {
  // The blanks and the line break around the text are there for the copy check: the pasteboard
  // must get the text trimmed, with the smiley in its readable form rather than as the short code
  // used for sending.
  store({message(1, kBase, -1, "  hello [微笑] \n", 102)});
  open();
  ASSERT_EQ(screen->messageList().size(), 1u);
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto sent = message(kBase + 100, kBase + 100, 1, "a new one", 0);
  // Seen from bob's client the peer is alice, so the preset peer is replaced. Id and time are the
  // same second, later than the stored row, which places the message below it.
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
  // The menu belongs to the bubble and not to the whole row, so the press goes to the bubble's own
  // view. The press before it, on the middle of the cell, shows the other side of that rule.
  ASSERT_TRUE(driver.longPress(first->messageBody()->view().get()));
  ASSERT_TRUE(menu.isMenuVisible());
  EXPECT_EQ(driver.menuItemTitles(), (std::vector<std::string>{"复制", "删除"}));
  shot("edit-menu");
  ASSERT_TRUE(driver.clickMenuItem("复制"));
  EXPECT_EQ(platform::Pasteboard::generalPasteboard().string(), "hello [微笑]") << "display text, trimmed";

  ASSERT_TRUE(driver.longPress(cell(0)->messageBody()->view().get()));
  ASSERT_TRUE(driver.clickMenuItem("删除"));
  driver.settle();
  // Deleting has to reach four places that are checked one after another: the screen's list, the
  // table's row count, the conversation in the IM model, and the store once its queue has run. A
  // message left in the store would come back the next time the conversation is opened.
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
  // The question quotes the first ten characters and adds dots: "a rather long..." becomes "a
  // rather l...". A short text such as "anyone?" is quoted whole. The literal is split after the
  // opening quotation mark because a hex escape takes in the hex digits that follow it, and the
  // "a" of the text is one.
  EXPECT_EQ(driver.topActionSheet()->title(), "\xE2\x80\x9C" "a rather l...\xE2\x80\x9D\n发送失败，是否要重新发送?");
  EXPECT_FALSE(screen->autoScroll()) << "kept off while the question is open";
  ASSERT_TRUE(driver.clickActionSheetButton("取消"));
  driver.settle();
  EXPECT_TRUE(screen->autoScroll());
  // Opening the sheet must not touch the message. After cancelling it is still failed, the mark is
  // still in the cell, and the same question can be asked again.
  EXPECT_EQ(row(0)->msgState(), 204) << "cancelling keeps the failed mark";
  EXPECT_TRUE(cell(0)->messageSendFailedButton());

  immodeltest::PeerClient& bob = signInPeer("bob");
  ASSERT_TRUE(driver.tap(cell(0)->messageSendFailedButton()));
  ASSERT_TRUE(driver.clickActionSheetButton("重新发送"));
  // Sending again (the front end may confirm it at once, while the sheet slides away).
  EXPECT_TRUE(row(0)->msgState() == 200 || row(0)->msgState() == 201) << row(0)->msgState().value_or(-1);
  driver.settle(0);
  // A state notice normally cannot lower what a cell shows. Resending is the case where it has to:
  // the message goes from 204 back to 200, and a cell that kept the higher number would go on
  // showing the failed mark.
  const auto shown = cell(0)->outgoingState();
  EXPECT_TRUE(shown == 200 || shown == 201) << "the cell took the lower state after the failed mark";
  EXPECT_EQ(cell(0)->messageSendFailedButton(), nullptr);
  // The message goes out again under its old id 7, so the row on the screen and the stored row
  // remain the ones that later receipts refer to.
  EXPECT_TRUE(runUntil([&] { return bob.im.has("arrived [7/"); })) << "it reaches bob";
}

TEST_F(ImConversationScreenTest, NumbersLinksAndTicketsInsideMessagesOpenWhatTheyName) {
  store({message(1, kBase, -1, "call 12345 or see http://kivo.example/a", 102)});
  open();
  MessageCell* c = cell(0);
  ASSERT_TRUE(c);
  RichTextView2& text = c->messageBody()->textView();
  // Calls the cell's delegate method with the number under the key that the rich text view uses,
  // then hands back the sheet that opened. Null means that no sheet came up, which the callers'
  // assertions turn into a failure.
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
  // An answer closes the sheet, so the number is tapped anew for each button. The three recorded
  // lists are compared whole afterwards, which also shows that no button triggered one of the
  // other actions.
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
  // "7a" starts with a digit but is not a number as a whole. Reading just the leading part would
  // join channel 7; the expected list holds 12345 and 777 alone.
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
  // Gives the model two bubble styles to know, "0" and "7". The second is the one that bob's
  // styled message names in its bubble data.
  bubbles->parseJsonData(R"({"data": [
    {"bubbleId": "0", "bubbleName": "chat_bubble", "bubbleType": 0, "stretchTop": 20, "stretchLeft": 18},
    {"bubbleId": "7", "bubbleName": "bubble_sky", "bubbleType": 1, "stretchTop": 20, "stretchLeft": 18}]})");
  bubbles->sortMessageBubblesDictionaryKey();
  // The hint appears once for a user, so the test depends on a user who has not seen it yet. If
  // the flag were already set, the list would have three rows and not four.
  ASSERT_FALSE(bubbles->hasDisplayedMessageBubblePrompt());
  auto styled = message(2, kBase + 100, -1, "styled", 102);
  styled->setBubbleData(std::string("7"));
  store({message(1, kBase, -1, "plain", 102), styled, message(3, kBase + 130, -1, "after", 102)});
  open();
  // Three messages and the hint. The hint is an entry of the screen's list alone, at index 3
  // behind the messages, so row numbers and the conversation's message numbers differ while it is
  // shown.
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

  // A reload builds the list again from the conversation, and the styled message is still in it.
  // That no hint comes back is due to the flag set when it was first shown.
  screen->reloadAllMessages();
  EXPECT_EQ(screen->messageList().size(), 3u) << "never shown twice";
}

TEST_F(ImConversationScreenTest, WithoutInputThereIsNoInputBarNoBottomBarAndNoToolBar) {
  ImMessageList list;
  // 25 rows leave five older ones in the store. Even so there is no button for them, because that
  // button lives in the tool bar, and without input there is no tool bar.
  for (uint32_t i = 0; i < 25; ++i) list.push_back(message(i + 1, kBase + i, -1, "m", 102));
  store(list);
  open(false);
  ASSERT_EQ(screen->messageList().size(), 20u);
  EXPECT_TRUE(screen->inputToolBar()->isHidden());
  EXPECT_TRUE(screen->bottomBar()->isHidden());
  EXPECT_EQ(table()->tableHeaderView(), nullptr);
  EXPECT_EQ(screen->messageToolBar(), nullptr);
  // Changing the button's visibility also has to work where no tool bar exists: the call must
  // neither fail nor give the table a header.
  screen->setShowHistoryButtonVisiable(false);
  EXPECT_EQ(table()->tableHeaderView(), nullptr);
}

TEST_F(ImConversationScreenTest, ClearingTheHistoryEmptiesTheListAndTheStoreAndHidesTheOlderButton) {
  ImMessageList list;
  // Two more than a page. Those two are in the store but not in the screen's list, so an empty
  // store at the end shows that clearing deletes the whole conversation and not just the rows that
  // were loaded.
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
  // With nothing left in the store there is nothing older to fetch, so the button has to go
  // together with the rows.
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
  // The bottom bar is hidden while the keyboard is up, so the input bar first gains its height and
  // then gives up the keyboard's. With a bottom bar of 44, for example, it would rise by 216 - 44
  // = 172 and not by 216.
  EXPECT_EQ(screen->inputToolBar()->frame().y(), barTop + bottomBar - 216);
  // The table gets shorter at its lower edge. If its scroll offset stayed the same, the newest
  // rows would slip behind the input bar, so the offset has to move along with the edge.
  EXPECT_NEAR(lastVisibleBottom(), screen->inputToolBar()->frame().y(), 1.0);
  shot("keyboard");

  keyboard(platform::kKeyboardWillHideNotification, 216);
  EXPECT_FALSE(screen->bottomBar()->isHidden());
  EXPECT_EQ(screen->inputToolBar()->frame().y(), barTop);
  EXPECT_NEAR(lastVisibleBottom(), barTop, 1.0);
}

// How many stored messages a conversation holds when it is opened after a restart: one, about a screenful,
// and pages more.
class ImConversationColdOpenTest : public ImConversationScreenTest, public ::testing::WithParamInterface<int> {
 protected:
  // The newest bubble lies wholly between the top of what the table shows and the input bar's top edge, in
  // the window, and a finger reaches it.
  void expectNewestInSight(const std::string& when) {
    // Names the phase in failure messages, since one test calls this helper four times.
    SCOPED_TRACE(when);
    driver.settle();
    auto* t = table();
    const int last = static_cast<int>(screen->messageList().size()) - 1;
    const auto visible = t->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    ASSERT_EQ(visible.back().row, last) << "the newest row is among those shown";
    auto* cell = dynamic_cast<MessageCell*>(t->cellForRowAtIndexPath({0, last}));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->messageBody(), nullptr);
    platform::View* bubble = cell->messageBody()->view().get();
    // The bubble, the input bar, the table and the screen have different parents. Converting each
    // rectangle to window coordinates is what makes them comparable.
    const platform::Rect shown = bubble->convertRectToView(bubble->bounds(), nullptr);
    const platform::Rect bar = screen->inputToolBar()->convertRectToView(screen->inputToolBar()->bounds(), nullptr);
    const platform::Rect screenArea = screen->view()->convertRectToView(screen->view()->bounds(), nullptr);
    // The lower of two edges counts: the table's own top and the top of the screen's view. A table
    // that began above the view would otherwise let a bubble pass that is out of sight. The half
    // point in the checks leaves room for rounding.
    const float top = std::max(t->convertRectToView(t->bounds(), nullptr).y(), screenArea.y());
    EXPECT_LE(shown.maxY(), bar.y() + 0.5f) << "the bubble ends above the input bar";
    EXPECT_GE(shown.y(), top - 0.5f) << "the bubble begins below the top of the table";
    // The driver answers with the reason why a tap would not arrive, or an empty text when it
    // would. Comparing the text and not a flag puts the reason into the failure message.
    EXPECT_EQ(driver.whyUnreachable(bubble), "");
  }
};

TEST_P(ImConversationColdOpenTest, TheNewestMessageIsInSightAboveTheInputBarWithTheKeyboardDownAndUp) {
  // The parameter is the number of stored messages, 30 s apart. They start with one from bob (102)
  // and then alternate with read ones of alice's (203), so the newest is bob's for odd counts and
  // alice's for even ones.
  const int count = GetParam();
  ImMessageList list;
  for (int i = 0; i < count; ++i)
    list.push_back(message(static_cast<uint32_t>(i + 1), kBase + static_cast<uint32_t>(i) * 30, i % 2 ? 1 : -1,
                           "message " + std::to_string(i + 1), i % 2 ? 203 : 102));
  store(list);
  // What the service says about bob (his profile, presence, portrait, bubble style) is on its way while the
  // screen comes: every change it makes to the screen comes after the screen is shown.
  const std::vector<int> aboutBob = {55, 59, 85, 172, 185, 347};
  // Answers of these types are held back at the service, which puts the late case under the test's
  // control: the screen is checked before they come and again after they are released. Content
  // that arrives late may change heights, and the newest row must stay in sight through it.
  for (int type : aboutBob) peer.holdType(type);
  // After a restart the person opens the conversation from the recent messages, which reads its newest page
  // and then slides the screen in over the list.
  auto below = std::make_shared<platform::ViewController>();
  shell = std::make_unique<kivotest::FakeShellNavigator>(*window, below);
  driver.settle();
  // The conversation is handed over in a callback, and the screen is made there. Until then the
  // fixture's screen is null, which is why the wait below tests the pointer before it looks at the
  // list.
  imModel->openConversation(imModel->locateUser(kBob), [this](const std::shared_ptr<ImConversation>& conversation) {
    screen = ImConversation2ViewController::conversationWithImConversation(conversation, true);
    shell->pushViewController(screen, true);
  });
  // Opening reads one page, so 30 stored messages show 20 rows, while smaller counts show them
  // all.
  const int shown = std::min(count, 20);
  ASSERT_TRUE(driver.waitFor([&] { return screen && static_cast<int>(screen->messageList().size()) == shown; }));
  expectNewestInSight("opened");
  shot("opened");
  for (int type : aboutBob) peer.releaseType(type);
  expectNewestInSight("once what the service says about bob came");

  // Unlike the fixture's keyboard() helper this raises the platform keyboard itself, so the screen
  // goes through the real sequence of focus, notification and layout, and later back by the
  // keyboard's own hide key.
  ASSERT_TRUE(driver.tap(screen->messageInput()));
  ASSERT_TRUE(driver.waitFor([] { return platform::Keyboard::shared().isVisible(); }));
  expectNewestInSight("keyboard up");
  shot("keyboard");

  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("hide keyboard")));
  ASSERT_TRUE(driver.waitFor([] { return !platform::Keyboard::shared().isVisible(); }));
  expectNewestInSight("keyboard down again");
}

// The count becomes the last part of the test's name, so a failure at 12 messages reads as
// ".../12" and the screenshots of the five runs go to separate folders.
INSTANTIATE_TEST_SUITE_P(Messages, ImConversationColdOpenTest, ::testing::Values(1, 5, 7, 12, 30),
                         [](const auto& info) { return std::to_string(info.param); });

// ---- The input bar

TEST_F(ImConversationScreenTest, TheSendKeySendsTheTypedTextWithItsSmileysAsCodesAndKeepsWhatItCannotSend) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto* input = screen->messageInput();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->internalTextView()->returnKeyType, platform::ReturnKeyType::Send);
  // Taken after signing in and before the first send, so the checks below count the texts of this
  // test alone.
  const size_t before = sentCount();

  ASSERT_TRUE(driver.type(input, "hi [微笑]"));
  // The false comes from the screen's answer to the return key. If it were true, a line break
  // would be put into the input that has just been emptied, and the next text would begin with it.
  EXPECT_FALSE(driver.pressReturn(input)) << "the send key puts no line break into the text";
  EXPECT_EQ(input->text(), "") << "sent: the input is emptied";
  EXPECT_EQ(sentCount(), before + 1);
  ASSERT_EQ(screen->imConversation()->messageList().size(), 1u);
  auto mine = screen->imConversation()->messageList().back();
  EXPECT_EQ(mine->msgText(), "hi /{wx") << "the smiley goes out as its short code";
  driver.settle(0);
  ASSERT_EQ(screen->messageList().size(), 1u);
  const auto shown = cell(0)->outgoingState();
  EXPECT_TRUE(shown == 200 || shown == 201) << "shown sending (the front end may confirm it at once)";
  EXPECT_TRUE(bobReceived(bob, ":'hi /{wx'"));
  // Waits for 201 or higher rather than for 201 itself, because a later receipt may overtake the
  // check and lift the state further.
  EXPECT_TRUE(runUntil([&] { return mine->msgState() >= 201; }));
  driver.settle();
  EXPECT_GE(cell(0)->outgoingState().value_or(0), 201) << "the receipt reaches the row";

  // A second text within the same second is taken too: the input is emptied, the text shown at once, and
  // it goes out when its second comes.
  ASSERT_TRUE(driver.type(input, "again"));
  driver.pressReturn(input);
  EXPECT_EQ(input->text(), "");
  ASSERT_EQ(screen->imConversation()->messageList().size(), 2u);
  EXPECT_EQ(screen->imConversation()->messageList().back()->msgText(), "again");
  EXPECT_EQ(sentCount(), before + 2);
  // Texts go out one per second. A little more than a second is enough for the one that was
  // waiting, while it stood in the list from the moment of the key press.
  runFor(1.1);
  EXPECT_TRUE(bobReceived(bob, ":'again'"));

  // Blanks and line breaks alone send nothing, and the input keeps them.
  input->setText(" \n  ");
  // Two seconds pass first, so the pace of one message a second cannot be the reason why nothing
  // is sent: what holds the text back is that nothing remains of it after trimming.
  runFor(2);
  driver.pressReturn(input);
  EXPECT_EQ(input->text(), " \n  ");
  EXPECT_EQ(screen->imConversation()->messageList().size(), 2u);
  EXPECT_TRUE(input->isFirstResponder()) << "the send key leaves the keyboard up";
}

TEST_F(ImConversationScreenTest, EveryReturnSendsWhatWasTypedBeforeItInOrderHoweverQuickTheyCome) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto* input = screen->messageInput();
  ASSERT_TRUE(input);
  // 13 type-and-return pairs within 2.5 s.
  std::vector<std::string> typed;
  for (int i = 1; i <= 13; ++i) {
    char text[16];
    // The two-digit number gives the texts one length, so none is the beginning of another. Eight
    // characters and the closing zero fit well into the buffer.
    std::snprintf(text, sizeof text, "rel-b-%02d", i);
    typed.push_back(text);
    ASSERT_TRUE(driver.type(input, text));
    driver.pressReturn(input);
    EXPECT_EQ(input->text(), "") << text;
    EXPECT_EQ(screen->imConversation()->messageList().size(), typed.size()) << "shown at once: " << text;
    // 13 rounds of 0.19 s take 2.47 s. By then about three messages can have gone out at one a
    // second, and the rest are waiting.
    runFor(0.19);
  }
  std::vector<std::string> mine;
  for (const auto& m : screen->imConversation()->messageList()) mine.push_back(m->msgText().value_or(""));
  EXPECT_EQ(mine, typed);
  // One message a second: the last is out some 13 s after the first.
  runFor(13);
  EXPECT_TRUE(bobReceived(bob, ":'rel-b-13'"));
  // Collects the known texts in the order bob's log has them. Comparing the whole list shows three
  // things at once: nothing was lost, nothing came twice, and the order is that of typing.
  std::vector<std::string> arrived;
  for (const auto& line : bob.im.starting("arrived "))
    for (const auto& text : typed)
      if (line.find(":'" + text + "'") != std::string::npos) arrived.push_back(text);
  EXPECT_EQ(arrived, typed);
}

TEST_F(ImConversationScreenTest,
       TextsStillWaitingWhenAnotherUserSignsInStayHisAndAreLoggedNotSentAsTheOther) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto* input = screen->messageInput();
  ASSERT_TRUE(input);
  // The first text goes out at once; the two typed within the same second wait for their seconds.
  for (const char* text : {"mine-1", "mine-2", "mine-3"}) {
    ASSERT_TRUE(driver.type(input, text));
    driver.pressReturn(input);
    EXPECT_EQ(input->text(), "") << text;
  }
  ASSERT_TRUE(bobReceived(bob, ":'mine-1'"));

  // carol signs in on this phone before their turn has come.
  const auto alicesModel = ImModel::sharedObject();
  AuthModel::sharedObject().loginWithUser("carol", "pw-carol");
  ASSERT_TRUE(runUntil([&] {
    auto model = ImModel::sharedObject();
    return model && model != alicesModel && AuthModel::sharedObject().loggedIn();
  }));
  // Longer than the two seconds for which the waiting texts were due, so texts that were going to
  // be sent under the new user would have gone out by now.
  runFor(3);
  EXPECT_TRUE(log->contains("The user changed, 2 typed texts are not sent"));
  std::vector<std::string> shown;
  for (const auto& m : screen->imConversation()->messageList()) shown.push_back(m->msgText().value_or(""));
  EXPECT_EQ(shown, (std::vector<std::string>{"mine-1", "mine-2", "mine-3"})) << "alice's, as she typed them";
  // The helper now reads the store of carol, who is signed in. Hers has to be empty, while alice's
  // three texts are looked up in alice's own database file below.
  EXPECT_TRUE(storedMessages(kBob).empty()) << "nothing went out as carol";
  std::vector<std::string> stored;
  ImStorage alices(FileUtils::getImDatabaseName(kAlice));
  for (const auto& m : alices.queryImMessagesAndWait(immodeltest::imUser(kBob), nullptr, 20))
    stored.push_back(m->msgText().value_or(""));
  // Sorted so that the comparison depends on which texts are stored and not on the order in which
  // the query returns them.
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"mine-1", "mine-2", "mine-3"})) << "kept in alice's store";
}

// The user sets the phone's clock back between two texts, by half a minute or by an hour.
class ImConversationClockSetBackTest : public ImConversationScreenTest,
                                       public ::testing::WithParamInterface<double> {};

TEST_P(ImConversationClockSetBackTest,
       ATextTypedAfterTheClockWentBackIsShownAndStoredAtOnceAndOutWithinASecond) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto* input = screen->messageInput();
  ASSERT_TRUE(input);
  ASSERT_TRUE(driver.type(input, "before"));
  driver.pressReturn(input);
  ASSERT_TRUE(bobReceived(bob, ":'before'"));
  // Sets back the wall clock alone, in microseconds: 30 s are 30,000,000. The pace of one message
  // a second has to be kept by elapsed time; measured by the wall clock, the next text would wait
  // half a minute or an hour.
  clock().setWallMicros(clock().wallMicros() - static_cast<int64_t>(GetParam() * 1e6));
  // With 0.8 s gone since the first text, 0.2 s remain until the next may go out. The expected
  // stamp, 0.2 s ahead of the clock, and the wait of 0.25 s further down both follow from this
  // number.
  runFor(0.8);

  ASSERT_TRUE(driver.type(input, "after"));
  driver.pressReturn(input);
  EXPECT_EQ(input->text(), "");
  const auto& shown = screen->imConversation()->messageList();
  ASSERT_EQ(shown.size(), 2u) << "on the screen at once";
  const auto before = shown.front();
  const auto after = shown.back();
  EXPECT_EQ(after->msgText(), "after");
  EXPECT_EQ(after->msgState(), ImMessageStateSending);
  bool stored = false;
  // Read before the text's second has come, so it shows that a waiting text is stored when it is
  // typed and not when it is sent.
  for (const auto& m : storedMessages(kBob)) stored |= m->msgText() == "after";
  EXPECT_TRUE(stored) << "in the store at once";
  // Stamped with the clock's time of its second, a fifth of a second on: the clock leads, wherever it was
  // set, and the id is a second of its own.
  EXPECT_NEAR(after->sendTime()->timeIntervalSinceDate(platform::Date::now()), 0.2, 0.01);
  EXPECT_NE(*after->msgId(), *before->msgId());

  // Its second comes a fifth of a second later, whatever the clock says.
  runFor(0.25);
  EXPECT_TRUE(bobReceived(bob, ":'after'"));
}

// Test names may hold letters, digits and underscores, so a value such as 30.0 cannot serve as a
// name. The generator gives words instead.
INSTANTIATE_TEST_SUITE_P(SetBack, ImConversationClockSetBackTest, ::testing::Values(30.0, 3600.0),
                         [](const auto& info) { return info.param < 60 ? "HalfAMinute" : "AnHour"; });

TEST_F(ImConversationScreenTest, ATextWaitingForItsSecondIsInTheStoreWhenTheApplicationIsKilled) {
  open();
  auto* input = screen->messageInput();
  ASSERT_TRUE(input);
  for (const char* text : {"kill-1", "kill-2"}) {
    ASSERT_TRUE(driver.type(input, text));
    driver.pressReturn(input);
    EXPECT_EQ(input->text(), "") << text;
  }
  // Killed within that second: no quit, no background; what the store's queue took is written.
  screen.reset();
  shell.reset();
  imModel.reset();
  ImModel::resetSharedObject();
  platform::DispatchQueue::drainAll();
  ImStorage::resetSharedObject();
  std::vector<std::string> stored;
  // Opens the database file anew, so the result comes from what was written and not from the state
  // of the closed store.
  ImStorage file(FileUtils::getImDatabaseName(kAlice));
  for (const auto& m : file.queryImMessagesAndWait(immodeltest::imUser(kBob), nullptr, 20))
    stored.push_back(m->msgText().value_or(""));
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"kill-1", "kill-2"}));
}

// Who wrote the texts stamped ahead of the clock (three within a second, sent at once as the application
// goes to the background) and who answers them within those seconds.
enum class AheadOfTheClock { AlicesTextsBobAnswers, BobsTextsAliceAnswers };

// Runs one scenario from both sides: alice's own texts run ahead and bob answers, or bob's texts
// run ahead and alice answers. The two go through different code, receiving in the one case and
// typing in the other, and must end in the same order.
class ImConversationAheadTest : public ImConversationScreenTest,
                                public ::testing::WithParamInterface<AheadOfTheClock> {};

TEST_P(ImConversationAheadTest, AnAnswerWithinTheSecondsTheTextsRanAheadIsShownAfterThemAlsoWhenReadAgain) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto* input = screen->messageInput();
  ASSERT_TRUE(input);
  const std::vector<std::string> texts{"ahead-1", "ahead-2", "ahead-3"};
  auto& app = platform::Application::sharedApplication();
  if (GetParam() == AheadOfTheClock::AlicesTextsBobAnswers) {
    for (const auto& text : texts) {
      ASSERT_TRUE(driver.type(input, text));
      driver.pressReturn(input);
    }
    // Going to the background sends the waiting texts at once. They still take a second each for
    // their stamps, so the second and third are stamped later than the moment they leave, and
    // bob's answer half a second later has an earlier stamp than those two.
    app.enterBackground();
    ASSERT_TRUE(bobReceived(bob, ":'ahead-3'"));
    runFor(0.5);
    ASSERT_TRUE(bob.core->sendImMessages({immodeltest::peerText(kAlice, "answer", platform::Date::now())}));
    ASSERT_TRUE(runUntil([&] { return screen->imConversation()->messageList().size() == 4u; }));
    app.enterForeground();
  } else {
    // Bob's texts carry stamps up to two seconds ahead of the clock.
    ImMessageList sent;
    for (size_t i = 0; i < texts.size(); ++i) {
      // The stamps lie 0, 1.001 and 2.002 s ahead, so that the texts fall into different seconds
      // and get different ids.
      const auto stamp = platform::Date::now().dateByAddingTimeInterval(1.001 * static_cast<double>(i));
      sent.push_back(immodeltest::peerText(kAlice, texts[i], stamp));
    }
    ASSERT_TRUE(bob.core->sendImMessages(sent));
    ASSERT_TRUE(runUntil([&] { return screen->imConversation()->messageList().size() == 3u; }));
    // The answer is typed 0.5 s later, in time between the first text and the second. Sorted by
    // plain clock time it would land in the second place; it has to stand below all three, because
    // alice had seen them when she wrote it.
    runFor(0.5);
    ASSERT_TRUE(driver.type(input, "answer"));
    driver.pressReturn(input);
  }
  const std::vector<std::string> inOrder{"ahead-1", "ahead-2", "ahead-3", "answer"};
  const auto shownTexts = [&] {
    std::vector<std::string> out;
    for (const auto& m : screen->imConversation()->messageList()) out.push_back(m->msgText().value_or(""));
    return out;
  };
  EXPECT_EQ(shownTexts(), inOrder);
  driver.settle();
  ASSERT_EQ(screen->messageList().size(), 4u);
  EXPECT_EQ(row(3)->msgText(), "answer") << "the newest row";

  // The conversation read again from the store, as after a restart.
  settleStore();
  imModel->closeConversation(screen->imConversation());
  shell.reset();
  screen.reset();
  open();
  ASSERT_EQ(screen->imConversation()->messageList().size(), 4u);
  EXPECT_EQ(shownTexts(), inOrder);
}

INSTANTIATE_TEST_SUITE_P(Who, ImConversationAheadTest,
                         ::testing::Values(AheadOfTheClock::AlicesTextsBobAnswers,
                                           AheadOfTheClock::BobsTextsAliceAnswers),
                         [](const auto& info) {
                           return info.param == AheadOfTheClock::AlicesTextsBobAnswers
                                      ? "AlicesTextsBobAnswers"
                                      : "BobsTextsAliceAnswers";
                         });

TEST_F(ImConversationScreenTest, TheKeyboardsKeysTypeAndSendAndItsHideKeyPutsItAwayAndTheBarBack) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto* input = screen->messageInput();
  ASSERT_TRUE(input);
  const float barTop = screen->inputToolBar()->frame().y();
  ASSERT_TRUE(driver.tap(input));
  driver.settle();
  ASSERT_TRUE(platform::Keyboard::shared().isVisible());
  EXPECT_LT(screen->inputToolBar()->frame().y(), barTop) << "the bar rides on the keyboard";
  // "x" is typed and taken back, so the delete key is covered as well: "hey box" becomes "hey bo",
  // and the last key makes it "hey bob".
  for (const char* key : {"h", "e", "y", "space", "b", "o", "x", "delete", "b"})
    ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel(key))) << key << ": " << driver.lastError();
  EXPECT_EQ(input->text(), "hey bob");
  shot("keys");
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("return")));
  EXPECT_EQ(input->text(), "") << "the send key sent the text";
  EXPECT_TRUE(bobReceived(bob, ":'hey bob'"));

  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("hide keyboard")));
  driver.settle();
  // Hiding has to undo three things together: the keyboard leaves, the input gives up the focus,
  // and the bar returns to its earlier place. An input that kept the focus would leave the screen
  // laid out for a keyboard that is gone.
  EXPECT_FALSE(platform::Keyboard::shared().isVisible());
  EXPECT_FALSE(input->internalTextView()->isFirstResponder());
  EXPECT_EQ(screen->inputToolBar()->frame().y(), barTop);
}

TEST_F(ImConversationScreenTest, TheMessageTailIsAddedUnlessOneOfTheLastNineMessagesCarriesIt) {
  const std::string tail = "(from Kivo)";
  // The tail's text comes from the user defaults. It is set before the screen opens, and an empty
  // value means that there is no tail to add, as the last check of this test shows.
  platform::UserDefaults::standard().setString(kUDKeyAppImTailText, tail);
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  ASSERT_TRUE(screen->shouldAddMsgTailText()) << "no messages yet";
  ASSERT_TRUE(driver.type(screen->messageInput(), "first"));
  driver.pressReturn(screen->messageInput());
  EXPECT_TRUE(bobReceived(bob, ":'first " + tail + "'"));
  // Lets the second of the first text pass, so that "second" goes out without waiting and the
  // check concerns the tail alone.
  runFor(2);
  ASSERT_TRUE(driver.type(screen->messageInput(), "second"));
  driver.pressReturn(screen->messageInput());
  EXPECT_TRUE(bobReceived(bob, ":'second'")) << "the last message carries the tail";

  // The rule over the conversation's newest messages.
  const auto now = static_cast<uint32_t>(platform::Date::now().timeIntervalSince1970());
  struct Case {
    const char* what;
    std::vector<std::tuple<int64_t, int32_t, std::string>> messages;  // seconds ago, direction, text
    bool tail;
  };
  // Two rules decide. If the newest own message is older than 3600 s the tail is added even when a
  // recent message carries it: 3601 gives yes, 3600 gives no. Otherwise the newest nine messages
  // are searched in both directions. In the longest case the tail stands in the tenth message from
  // the end, one beyond that search, so it is added again.
  const std::vector<Case> cases = {
      {"none carries it", {{100, 1, "a"}, {50, -1, "b"}}, true},
      {"an incoming one carries it", {{100, 1, "a"}, {50, -1, "b " + tail}}, false},
      {"my newest is over an hour old", {{3601, 1, "a " + tail}}, true},
      {"my newest is an hour old", {{3600, 1, "a " + tail}}, false},
      {"only an older one of mine is over an hour old", {{4000, 1, "a"}, {10, 1, "b " + tail}}, false},
      {"the tail ten messages back", {{100, 1, "a " + tail}, {90, -1, "1"}, {80, -1, "2"}, {70, -1, "3"},
                                      {60, -1, "4"}, {50, -1, "5"}, {40, -1, "6"}, {30, -1, "7"}, {20, -1, "8"},
                                      {10, -1, "9"}},
       true},
      {"the tail nine messages back", {{90, 1, "a " + tail}, {80, -1, "2"}, {70, -1, "3"}, {60, -1, "4"},
                                       {50, -1, "5"}, {40, -1, "6"}, {30, -1, "7"}, {20, -1, "8"}, {10, -1, "9"}},
       false},
  };
  auto conversation = screen->imConversation();
  for (const auto& c : cases) {
    // The cases share one conversation, so it is emptied for each of them. The messages go into
    // the model directly and not into the store, with ids from 101 on in the order given.
    conversation->removeAllMessages();
    uint32_t id = 100;
    for (const auto& [ago, direction, text] : c.messages)
      conversation->mergeMessage(message(++id, now - static_cast<uint32_t>(ago), direction, text, 102));
    EXPECT_EQ(screen->shouldAddMsgTailText(), c.tail) << c.what;
  }
  platform::UserDefaults::standard().setString(kUDKeyAppImTailText, "");
  EXPECT_FALSE(screen->shouldAddMsgTailText()) << "no tail known";
}

TEST_F(ImConversationScreenTest, TheSmileyButtonSwapsTheKeyboardsAndAChosenSmileyReturnsToTheTextKeyboard) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto* input = screen->messageInput();
  ASSERT_TRUE(driver.type(input, "ab"));
  // Places the cursor between "a" and "b". A smiley appended at the end would give "ab" and the
  // smiley, so the expected text shows that the cursor's place is kept while the keyboards change.
  input->internalTextView()->setSelectedRange({1, 0});
  EXPECT_TRUE(screen->keyboardShown());
  EXPECT_TRUE(sameImage(screen->smileyButton()->imageForState(platform::ControlStateNormal), "icon_conv_smiley.png"));
  shot("keyboard-text");

  ASSERT_TRUE(driver.tap(screen->smileyButton()));
  ASSERT_TRUE(screen->smileyKeyboard());
  EXPECT_EQ(platform::Keyboard::shared().inputView(), screen->smileyKeyboard().get());
  // The button shows what the next tap will bring: a keyboard while the smileys are open, a smiley
  // while the text keyboard is.
  EXPECT_TRUE(sameImage(screen->smileyButton()->imageForState(platform::ControlStateNormal), "icon_conv_keyboard.png"));
  EXPECT_NEAR(screen->inputToolBar()->frame().maxY(), screen->view()->bounds().height() - SmileIconViewController::kHeight, 1.0)
      << "the bar sits on the smiley keyboard";
  shot("keyboard-smileys");

  const auto& smiley = SmileyTable::sharedObject().smileys()[0];
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel(smiley.text, screen->smileyKeyboard().get())));
  EXPECT_EQ(input->text(), "a" + smiley.text + "b") << "inserted at the cursor";
  EXPECT_NE(platform::Keyboard::shared().inputView(), screen->smileyKeyboard().get()) << "the text keyboard is back";
  EXPECT_TRUE(sameImage(screen->smileyButton()->imageForState(platform::ControlStateNormal), "icon_conv_smiley.png"));

  // Twice: smileys, then the text keyboard again; the keyboard going down also brings the text keyboard back.
  ASSERT_TRUE(driver.tap(screen->smileyButton()));
  ASSERT_TRUE(driver.tap(screen->smileyButton()));
  EXPECT_NE(platform::Keyboard::shared().inputView(), screen->smileyKeyboard().get());
  ASSERT_TRUE(driver.tap(screen->smileyButton()));
  input->resignFirstResponder();
  driver.settle();
  EXPECT_FALSE(screen->keyboardShown());
  // No input view of its own means that the next focus brings up the text keyboard. If the smiley
  // view stayed set, a tap on the input would open the smileys although the button shows the
  // smiley icon.
  EXPECT_EQ(input->internalTextView()->inputView(), nullptr);

  // A VIP face goes out at once as its key, without the tail, leaving the input alone.
  platform::UserDefaults::standard().setString(kUDKeyAppImTailText, "(from Kivo)");
  // Sent without going through the input, so the half-written text stays. The tail has been set
  // just before, and the closing quotation mark in the expected text shows that it was left out.
  screen->sendVipMotion("[vip]face_7[/vip]");
  EXPECT_EQ(input->text(), "a" + smiley.text + "b");
  EXPECT_TRUE(bobReceived(bob, ":'[vip]face_7[/vip]'"));
}

TEST_F(ImConversationScreenTest, APictureFromThePickerReachesBobAndTheCameraIsOfferedOnlyWhenThereIsOne) {
  // The upload's answer is the address of the stored picture. The screen's message then carries
  // exactly this address between the picture marks, which is what the last check looks for.
  http.respond("/user_upl.php", kivotest::HttpResponse::text(200, "http://files.kv/upl_ab/pic.jpg"));
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  platform::ImagePickerController::setSourceTypeAvailable(platform::ImagePickerSourceType::Camera, false);
  ASSERT_TRUE(driver.tap(screen->imageButton()));
  ASSERT_TRUE(driver.topActionSheet());
  EXPECT_EQ(driver.topActionSheet()->title(), L("send_picture"));
  // The photo library and cancel make two buttons; the camera adds a third when the device has
  // one. The meaning of a button's index therefore shifts with the camera, so a handler must not
  // take the indexes as fixed.
  EXPECT_EQ(driver.topActionSheet()->numberOfButtons(), 2) << "the photo library and cancel";
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel")));
  driver.settle();
  EXPECT_EQ(screen->imagePicker(), nullptr);

  platform::ImagePickerController::setSourceTypeAvailable(platform::ImagePickerSourceType::Camera, true);
  ASSERT_TRUE(driver.tap(screen->imageButton()));
  EXPECT_EQ(driver.topActionSheet()->numberOfButtons(), 3);
  ASSERT_TRUE(driver.clickActionSheetButton(L("take_picture")));
  driver.settle();
  ASSERT_TRUE(screen->imagePicker());
  EXPECT_EQ(screen->imagePicker()->sourceType(), platform::ImagePickerSourceType::Camera);
  screen->imagePicker()->cancel();
  driver.settle();
  // Cancelling has to release the picker and also take it off the screen. With either of them
  // left, the next tap on the picture button would start from a picker that is still open.
  EXPECT_EQ(screen->imagePicker(), nullptr);
  EXPECT_EQ(screen->presentedViewController(), nullptr);

  const size_t before = sentCount();
  ASSERT_TRUE(driver.tap(screen->imageButton()));
  ASSERT_TRUE(driver.clickActionSheetButton(L("select_gallery_picture")));
  driver.settle();
  ASSERT_TRUE(screen->imagePicker());
  EXPECT_EQ(screen->imagePicker()->sourceType(), platform::ImagePickerSourceType::PhotoLibrary);
  ASSERT_TRUE(screen->imagePicker()->pickImage(platform::imageNamed("im_phone.png")));
  driver.settle();
  EXPECT_EQ(screen->imagePicker(), nullptr);
  EXPECT_EQ(screen->presentedViewController(), nullptr);
  EXPECT_EQ(sentCount(), before + 1);
  EXPECT_TRUE(bobReceived(bob, ":'[zqimg]http://files.kv/upl_ab/pic.jpg[/zqimg]'"))
      << "uploaded, then sent as a picture message";
}

// A picture whose download failed shows its placeholder; a tap fetches it again through the IM model, and
// the bubble draws it once it has arrived.
TEST_F(ImConversationScreenTest, AMissingPictureIsFetchedAgainWhenTappedAndDrawnOnceItArrives) {
  auto jpeg = platform::imageNamed("im_phone.png")->jpegRepresentation(0.9);
  ASSERT_TRUE(jpeg);
  // The answers are used in turn: the automatic download after the message arrives gets the 404,
  // and the fetch started by the tap gets the picture.
  http.script("GET", "/img",
              {kivotest::HttpResponse::text(404, "gone"),
               kivotest::HttpResponse::text(200, std::string(jpeg->begin(), jpeg->end()), "image/jpeg")});
  const std::string address = "http://files.kv/upl_ab/seen.jpg";
  // The path is derived from the address alone, so the test can watch for the file without asking
  // the message. An empty path would mean that the address is not one that can be kept locally,
  // and the later checks would prove nothing.
  const std::string file = PictureResolver::localPath(kLocalDirectoryAttachments, address);
  ASSERT_FALSE(file.empty());
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto sent = message(kBase + 100, kBase + 100, 1, "[zqimg]" + address + "[/zqimg]", 0);
  sent->setPeerId(kAlice);
  ASSERT_TRUE(bob.core->sendImMessages({sent}));
  ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == 1; }));
  ASSERT_TRUE(runUntil([&] { return http.requests().size() >= 1; }));
  runFor(1);
  driver.settle();
  ASSERT_FALSE(std::filesystem::exists(file));
  MessageCell* shown = cell(0);
  ASSERT_TRUE(shown && shown->messageBody());
  EXPECT_FALSE(shown->messageBody()->isRealSize());

  // The tap on the placeholder: fetched again, then drawn.
  auto& text = shown->messageBody()->textView();
  // The picture is one segment of the bubble's text. Its frame is looked up and turned into window
  // coordinates, so that the tap lands on the placeholder itself and goes through the real hit
  // test.
  std::optional<platform::Rect> picture;
  for (size_t i = 0; i < text.segments().size() && !picture; ++i)
    if (text.segments()[i].kind == MarkupKind::Picture) picture = text.frameOfSegment(i);
  ASSERT_TRUE(picture);
  const platform::Rect onScreen = text.convertRectToView(*picture, nullptr);
  ASSERT_TRUE(driver.tapAt({onScreen.midX(), onScreen.midY()})) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(file); }));
  EXPECT_GE(http.requests().size(), 2u);
  ASSERT_TRUE(runUntil([&] {
    driver.settle();
    // Fetched again in each round, because the arriving file makes the screen reload the row,
    // which may put another cell in its place.
    MessageCell* again = cell(0);
    return again && again->messageBody() && again->messageBody()->isRealSize();
  }));
  // A tap on a picture whose file is there could open a viewer. Here the tap just fetched the
  // file, so nothing may be presented over the chat.
  EXPECT_EQ(screen->presentedViewController(), nullptr);
  shot("picture-fetched-again");
}

// Holding the record button records from the WAV microphone, stepped by the test.
class ImConversationVoiceTest : public ImConversationScreenTest {
 protected:
  void SetUp() override {
    ImConversationScreenTest::SetUp();
    auto& hardware = platform::audio::AudioHardware::sharedObject();
    // In step mode sound moves just when the test asks for a period, here 20 ms long, so the
    // length of a recording depends on the test and not on the speed of the machine.
    hardware.setStepMode(true);
    hardware.setPeriodMs(20);
    const std::string mic = home() + "/microphone.wav";
    ASSERT_TRUE(kivotest::writeToneWav(mic, 440));
    ASSERT_TRUE(hardware.setCaptureFile(mic, true));
    ASSERT_EQ(hardware.runningUnits(), 0u);
  }
  // Lets the microphone deliver `seconds` of voice, the clock moving with it, and waits until the recording
  // has taken it.
  void speak(double seconds) {
    // The target allows 0.1 s, five periods, for progress that is reported late. For 2.2 s in a
    // fresh recording it is 2.1 s, with at most 120 rounds to reach it. Each round moves the clock
    // by 20 ms, delivers one period and waits up to 50 ms of real time for the recorder to report
    // it, so the clock and the sound stay together.
    const double until = recordedSeconds() + seconds - 0.1;
    for (int i = 0; i < static_cast<int>(seconds * 50) + 10 && recordedSeconds() < until; ++i) {
      runFor(0.02);
      platform::audio::AudioHardware::sharedObject().pumpPeriods(1);
      runUntil([&] { return recordedSeconds() >= (i + 1) * 0.02 - 0.1; }, std::chrono::milliseconds(50));
    }
    ASSERT_GE(recordedSeconds(), until);
  }
  double recordedSeconds() const {
    // Takes the latest progress note, including one from an earlier recording. A test that records
    // twice has to clear the notes in between, or speak() would start counting from the old
    // length.
    const auto notes = imNotes->named(kVoiceMessageRecordingProgressNotification);
    return notes.empty() ? 0 : notes.back().info[kImModelKeySeconds].asDouble(0);
  }
  // Counts by the text's sound marks, so texts and pictures in the same conversation do not
  // matter. It looks at the model, where the message appears after the recorder has finished its
  // file.
  size_t voiceMessages() const {
    size_t n = 0;
    for (const auto& m : screen->imConversation()->messageList())
      if (m->msgText() && ImModel::isAudioMessage(*m->msgText())) ++n;
    return n;
  }
};

TEST_F(ImConversationVoiceTest, ReleasingSendsTheRecordingWithItsLengthAndTooShortOnesAreNotSent) {
  http.respond("/user_snd.php", kivotest::HttpResponse::text(200, "http://files.kv/snd_1.aud"));
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  // Presses without letting go; the recording runs until lift(). The button acts on both events,
  // which is why this is not a tap.
  ASSERT_TRUE(driver.press(screen->recordButton()));
  EXPECT_TRUE(screen->isRecordingVoice());
  ASSERT_TRUE(screen->recordView());
  EXPECT_EQ(screen->recordView()->center().y, screen->view()->bounds().midY());
  speak(2.2);
  shot("recording");
  const size_t before = sentCount();
  ASSERT_TRUE(driver.lift());
  EXPECT_FALSE(screen->isRecordingVoice());
  EXPECT_EQ(screen->recordView(), nullptr);
  ASSERT_TRUE(runUntil([&] { return voiceMessages() == 1; }));
  EXPECT_EQ(sentCount(), before + 1);
  // The label comes from the recorded length, cut to whole seconds: 2.2 s gives 00:02. The address
  // is the upload's answer set at the top of the test.
  EXPECT_TRUE(bobReceived(bob, ":'  00:02  [zqimg][zqsnd]http://files.kv/snd_1.aud[/zqsnd][/zqimg]'"))
      << "the label and the uploaded file";

  // Half a second: too short, nothing sent; the file stays until the next recording starts.
  imNotes->all.clear();
  ASSERT_TRUE(driver.press(screen->recordButton()));
  speak(0.5);
  ASSERT_TRUE(driver.lift());
  ASSERT_TRUE(runUntil([&] { return driver.screenTextJoined().find(L("record_too_short")) != std::string::npos; }));
  settleStore();
  EXPECT_EQ(voiceMessages(), 1u);
  EXPECT_TRUE(std::filesystem::exists(screen->tempVoiceMessageFile()));
}

TEST_F(ImConversationVoiceTest, HoldingPastTheLimitSendsAtSixtySecondsAndTheLateReleaseChangesNothing) {
  open();
  const auto now = [] { return platform::Date::now().timeIntervalSince1970(); };
  const double pressed = now();
  ASSERT_TRUE(driver.press(screen->recordButton()));
  // Real sound at the beginning gives the recording enough length to be sent. The rest of the
  // minute passes on the clock alone, without pumping 60 s of sound.
  speak(1.5);
  // Runs to 0.1 s before the limit, counted from the press: after 1.5 s of speaking this is about
  // 58.4 s. The next 0.2 s then cross the limit, so the two checks enclose the moment at which the
  // timer stops the recording.
  runFor(ImConversation2ViewController::kMaxRecordSeconds - (now() - pressed) - 0.1);
  EXPECT_TRUE(screen->isRecordingVoice()) << "still inside the limit";
  runFor(0.2);
  EXPECT_FALSE(screen->isRecordingVoice()) << "stopped by the limit";
  EXPECT_EQ(screen->recordView(), nullptr);
  ASSERT_TRUE(runUntil([&] { return voiceMessages() == 1; }));
  runFor(10);
  // The finger is still down after the timer has sent the message. The release that follows finds
  // no recording under way and must neither send the message a second time nor report an error.
  ASSERT_TRUE(driver.lift());
  settleStore();
  EXPECT_EQ(voiceMessages(), 1u);
  EXPECT_FALSE(screen->isRecordingVoice());
}

TEST_F(ImConversationVoiceTest, ARecorderThatCannotStartSaysSoAndTheScreenStaysIdle) {
  open();
  // The temporary directory is a plain file: the recording file cannot be made.
  std::string dir = FileUtils::getLocalDirectory(kLocalDirectoryTemporary);
  // Removes the trailing slash, so that the path can name a plain file. With a file in the place
  // of the directory, creating the recording inside it fails.
  dir.pop_back();
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(platform::writeFileAtomically(dir, "not a directory"));
  ASSERT_TRUE(driver.press(screen->recordButton()));
  EXPECT_FALSE(screen->isRecordingVoice());
  EXPECT_EQ(screen->recordView(), nullptr);
  EXPECT_NE(driver.screenTextJoined().find(L("record_failed")), std::string::npos);
  ASSERT_TRUE(driver.lift());
  // Past the recording's 60 s limit, a quarter second at a time with real-time turns between, so the links'
  // heartbeats are answered as they go (one 61 s leap outruns them and the links log in again and again).
  runForInSteps(61, 0.25, std::chrono::milliseconds(1));
  // Had the failed start left the limit's timer running, it would have fired during this minute
  // and tried to finish a recording that never began.
  EXPECT_EQ(voiceMessages(), 0u);
}

// ---- Presence, the peer's channel, the call button

TEST_F(ImConversationScreenTest, ThePresenceLineFollowsPushesNamingThePeerOnly) {
  open();
  auto* title = screen->navigationTitle();
  ASSERT_TRUE(title);
  auto users = UserInfoModel::sharedObject();
  users->queryUserStatus({kBob});
  ASSERT_TRUE(runUntil([&] { return title->subTitle() == L("PlatformType_1") + L("UserState_0"); }))
      << title->subTitle() << ": bob is online from platform 1, which shows no network";

  kivotest::PeerDirectoryUser bob;
  bob.uid = kBob;
  bob.nick = "bob";
  bob.imid = 102002;
  bob.platform = 3;
  bob.network = 2;
  // The directory record is replaced first and then pushed, so the pushed status carries platform
  // 3 and network 2.
  directory->addUser(bob);
  ASSERT_TRUE(directory->pushStatus(kAlice, kBob, 0));
  ASSERT_TRUE(runUntil([&] { return title->subTitle() == L("PlatformType_3") + L("NetworkType_2g3g") + L("UserState_0"); }))
      << title->subTitle();

  // The rule over the codes, redrawn on a notice that names bob.
  auto peer = users->retrieveUserInfo(kBob);
  ASSERT_TRUE(peer && peer->status());
  struct Case {
    int32_t state, platform, network;
    std::optional<int64_t> logout;
    std::string line;
  };
  const int64_t logout = 1700000000;
  // State 0 is online; 1 and 2 both read as offline. The same network code is worded by platform:
  // 2 gives "2g3g" on platform 3 but its own text on platform 2, and platform 1 shows no network.
  // Offline shows the last time online just when there is one: no value and 0 both give the plain
  // word.
  const std::vector<Case> cases = {
      {0, 2, 2, {}, L("PlatformType_2") + L("NetworkType_2") + L("UserState_0")},
      {0, 3, 3, {}, L("PlatformType_3") + L("NetworkType_3") + L("UserState_0")},
      {0, 1, 3, {}, L("PlatformType_1") + L("UserState_0")},
      {2, 2, 2, {}, L("offline")},
      {1, 2, 2, 0, L("offline")},
      {2, 2, 2, logout, L("last_online") + DateUtils::getDisplayTime(static_cast<int32_t>(logout), true)},
  };
  for (const auto& c : cases) {
    peer->status()->setState(c.state);
    peer->status()->setPlatform(c.platform);
    peer->status()->setNetwork(c.network);
    peer->setLastLogoutTimestamp(c.logout);
    platform::Value::Array list{platform::Value(std::static_pointer_cast<platform::Object>(peer))};
    platform::Value info;
    info.set(kUserInfoKeyUserList, platform::Value(list));
    // The title is compared right after this call without settling, so the screen redraws the line
    // while the notification is being delivered.
    platform::NotificationCenter::defaultCenter().post(kUserStatusChangedNotification, nullptr, info);
    EXPECT_EQ(title->subTitle(), c.line) << c.state << "/" << c.platform << "/" << c.network;
  }
  // A notice about other users only changes nothing.
  const std::string shown = title->subTitle();
  // Bob's cached status is changed to online first. If the screen redrew on carol's notice it
  // would read this and the line would change, so an unchanged line shows that the uids in the
  // notice are looked at.
  peer->status()->setState(0);
  auto carol = std::make_shared<UserInfo>();
  carol->setUid(kCarol);
  platform::Value info;
  info.set(kUserInfoKeyUserList, platform::Value(platform::Value::Array{platform::Value(std::static_pointer_cast<platform::Object>(carol))}));
  platform::NotificationCenter::defaultCenter().post(kUserStatusChangedNotification, nullptr, info);
  EXPECT_EQ(title->subTitle(), shown);
}

TEST_F(ImConversationScreenTest, TheChannelBarShowsWhileThePeerIsInAChannelAndJoinsItFollowingHim) {
  open();
  auto users = UserInfoModel::sharedObject();
  // Counts the notices before asking, and waits for one more. Otherwise the check for a hidden bar
  // could pass before the answer about bob has come.
  const size_t answers = notes->count(kUserStatusChangedNotification);
  users->queryUserStatus({kBob});
  ASSERT_TRUE(waitNote(kUserStatusChangedNotification, answers + 1));
  driver.settle();
  EXPECT_TRUE(screen->peerChannelBar()->isHidden());
  EXPECT_EQ(table()->frame().y(), 0) << "without the bar the table starts at the top";

  ASSERT_TRUE(directory->pushChannel(kAlice, kBob, 1001, "Kivo hall", false));
  ASSERT_TRUE(runUntil([&] { return !screen->peerChannelBar()->isHidden(); }));
  EXPECT_EQ(screen->joinChannelButton()->titleForState(platform::ControlStateNormal), "正在频道1001里Happy!");
  // The bar takes its room from the table: shown, it pushes the table's top edge down by its
  // height, and hidden, it gives it back. Otherwise it would cover the top of the list.
  EXPECT_EQ(table()->frame().y(), screen->peerChannelBar()->frame().height()) << "the table starts under the bar";
  shot("presence-channel-bar");
  ASSERT_TRUE(driver.tap(screen->joinChannelButton()));
  // The join names bob along with the channel, which lets the shell follow him there and not just
  // enter the channel. The source number checked next is the screen's kPeerChannelJoinSource.
  EXPECT_EQ(shell->followedJoins, (std::vector<std::pair<int32_t, int32_t>>{{1001, static_cast<int32_t>(kBob)}}));
  EXPECT_EQ(StatisticModel::sharedObject().channelStatJoinSource(), 108);

  ASSERT_TRUE(directory->pushStatus(kAlice, kBob, 2));
  ASSERT_TRUE(runUntil([&] { return screen->peerChannelBar()->isHidden(); })) << "offline: out of the channel";
}

TEST_F(ImConversationScreenTest, TheCallButtonCallsOnlyAnOnlinePeerWhoWroteInTheLastTenMinutes) {
  const auto now = static_cast<uint32_t>(platform::Date::now().timeIntervalSince1970());
  // 599 s is the last whole second inside the ten minutes. The call further down goes through at
  // this age, and after one more second, at 600, the screen asks first.
  store({message(1, now - 599, -1, "call me", 102)});
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto users = UserInfoModel::sharedObject();
  // A cached user has a default status at once: wait for the answer itself, or it replaces
  // the status this test sets below.
  const size_t answers = notes->count(kUserStatusChangedNotification);
  users->queryUserStatus({kBob});
  ASSERT_TRUE(waitNote(kUserStatusChangedNotification, answers + 1));
  driver.settle();
  auto peer = users->retrieveUserInfo(kBob);
  ASSERT_TRUE(peer && peer->status() && peer->status()->isOnline());
  ASSERT_TRUE(screen->callButton());
  EXPECT_EQ(screen->navigationItem().rightBarButtonItem != nullptr, true);

  // Bob's presence changes at the directory and is pushed: a status answer still on its way (the sign-in
  // asks for every buddy's) replaces the cached status, so it must say the same.
  auto setBob = [&](int state, int platform) {
    auto record = directory->user(kBob);
    ASSERT_TRUE(record);
    record->platform = platform;
    directory->addUser(*record);
    ASSERT_TRUE(directory->pushStatus(kAlice, kBob, state));
    ASSERT_TRUE(runUntil([&] {
      auto status = users->retrieveUserInfo(kBob)->status();
      return status && status->state() == state && status->platform() == platform;
    })) << state << "/" << platform;
    driver.settle();
  };
  setBob(2, 2);
  ASSERT_TRUE(driver.tap(screen->callButton()));
  EXPECT_NE(driver.screenTextJoined().find(L("call_peer_is_not_online")), std::string::npos);
  driver.settle();
  // Online but on platform 4, which is answered with the text about an old version. Together with
  // the offline case this shows that both refusals come before the ten-minute rule, since bob's
  // message is recent enough here.
  setBob(0, 4);
  ASSERT_TRUE(driver.tap(screen->callButton()));
  EXPECT_NE(driver.screenTextJoined().find(L("call_peer_version_too_old")), std::string::npos);
  driver.settle();
  EXPECT_TRUE(shell->calls.empty());

  setBob(0, 2);
  ASSERT_TRUE(driver.tap(screen->callButton()));
  EXPECT_EQ(shell->calls, std::vector<uint32_t>{kBob}) << "bob wrote 599 s ago";
  EXPECT_EQ(driver.topAlert(), nullptr);

  runFor(1);
  ASSERT_TRUE(driver.tap(screen->callButton()));
  EXPECT_EQ(shell->calls.size(), 1u) << "600 s ago: asked first";
  ASSERT_TRUE(driver.topAlert());
  EXPECT_EQ(driver.topAlert()->title(), L("call_not_disturb_mode_title"));
  EXPECT_EQ(driver.topAlert()->message(), L("call_not_disturb_mode_tip"));
  shot("do-not-disturb-question");
  screen->onCallButtonPressed();  // the alert covers the button: asked again from the code
  driver.settle();
  EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1u) << "one question at a time";
  ASSERT_TRUE(driver.clickAlertButton(L("cancel")));
  // Cancelling leaves nothing behind: the next press asks again. This time the answer sends the
  // invitation text to bob in place of a call, so the count of calls stays at 1.
  ASSERT_TRUE(driver.tap(screen->callButton()));
  ASSERT_TRUE(driver.clickAlertButton(L("call_send_message")));
  EXPECT_TRUE(bobReceived(bob, ":'Kivo电话聊?'"));
  EXPECT_EQ(shell->calls.size(), 1u);
}

// ---- Following the conversation

TEST_F(ImConversationScreenTest, AnUnansweredSendFailsAfter120SecondsWithTheFailedMarkAndGoesAgainOnResend) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  peer.dropType(110);  // the service never confirms
  peer.dropType(86);
  ASSERT_TRUE(driver.type(screen->messageInput(), "anyone?"));
  driver.pressReturn(screen->messageInput());
  screen->messageInput()->resignFirstResponder();
  ASSERT_EQ(screen->imConversation()->messageList().size(), 1u);
  auto sent = screen->imConversation()->messageList().back();
  // The failure comes at 120 s. At 119 the row still shows 200 without a mark, and 1.5 s later, at
  // 120.5, the mark has to be there.
  runFor(119);
  driver.settle(0);
  EXPECT_EQ(cell(0)->outgoingState(), 200);
  EXPECT_EQ(cell(0)->messageSendFailedButton(), nullptr);
  runFor(1.5);
  driver.settle(0);
  EXPECT_EQ(sent->msgState(), 204);
  ASSERT_TRUE(cell(0)->messageSendFailedButton()) << "the failed mark shows";

  // The service answers again before the resend; otherwise the second attempt would run into the
  // same 120 s.
  peer.dropType(110, false);
  peer.dropType(86, false);
  ASSERT_TRUE(driver.tap(cell(0)->messageSendFailedButton()));
  EXPECT_EQ(driver.topActionSheet()->title(), "\xE2\x80\x9C" "anyone?\xE2\x80\x9D\n发送失败，是否要重新发送?");
  ASSERT_TRUE(driver.clickActionSheetButton("重新发送")) << driver.lastError();
  driver.settle(0);
  EXPECT_EQ(cell(0)->messageSendFailedButton(), nullptr);
  EXPECT_TRUE(bobReceived(bob, ":'anyone?'"));
  EXPECT_TRUE(runUntil([&] { return sent->msgState() >= 201; }));
}

TEST_F(ImConversationScreenTest, StateNoticesReachOnlyTheOwnOutgoingRowsOfThisPeer) {
  store({message(5, kBase, 1, "mine", 200), message(6, kBase + 1, -1, "his", 102)});
  open();
  ASSERT_EQ(screen->messageList().size(), 2u);
  ASSERT_EQ(cell(0)->outgoingState(), 200);
  auto& center = platform::NotificationCenter::defaultCenter();
  // The same message id with another peer, and an incoming message of this peer: nothing changes.
  auto other = message(5, kBase, 1, "mine", 203);
  other->setPeerId(kCarol);
  center.post(kImMessageStateChangeNotification, other, platform::Value());
  auto incoming = message(5, kBase, -1, "mine", 203);
  center.post(kImMessageStateChangeNotification, incoming, platform::Value());
  driver.settle();
  EXPECT_EQ(cell(0)->outgoingState(), 200);
  // The row's own message: the cell takes the state, never a lower one.
  row(0)->setMsgState(203);
  driver.settle();
  EXPECT_EQ(cell(0)->outgoingState(), 203);
  // This one matches the row in full but says 201 while the cell shows 203. Receipts can arrive
  // out of order, and a late lower one must not take the display back.
  center.post(kImMessageStateChangeNotification, message(5, kBase, 1, "mine", 201), platform::Value());
  driver.settle();
  EXPECT_EQ(cell(0)->outgoingState(), 203);
}

// Bob writes and alice answers within his second: ids are seconds of the writers' clocks, so her answer
// takes the id of his text in the other direction, and its row comes below his.
class ImConversationSharedIdTest : public ImConversationScreenTest {
 protected:
  void bobWritesAndAliceAnswersInHisSecond(immodeltest::PeerClient& bob) {
    auto* input = screen->messageInput();
    ASSERT_TRUE(input);
    ASSERT_TRUE(driver.tap(input));
    driver.settle();
    // From the start of a second on, so that the answer is stamped within it.
    clock().setWallMicros((clock().wallMicros() / 1000000 + 1) * 1000000);
    ASSERT_TRUE(bob.core->sendImMessages({immodeltest::peerText(kAlice, "question", platform::Date::now())}));
    // A reference to the model's own list, so the sizes checked below follow the messages as they
    // arrive.
    const auto& list = screen->imConversation()->messageList();
    ASSERT_TRUE(runUntil([&] { return list.size() == 1u; }));
    ASSERT_TRUE(driver.type(input, "answer"));
    driver.pressReturn(input);
    ASSERT_EQ(list.size(), 2u);
    his = list[0];
    mine = list[1];
    ASSERT_EQ(mine->msgText(), "answer");
    ASSERT_EQ(mine->msgId(), his->msgId()) << "stamped within bob's second";
    ASSERT_TRUE(bobReceived(bob, ":'answer'"));
    input->resignFirstResponder();
    driver.settle();
    ASSERT_EQ(screen->messageList().size(), 2u);
  }
  // The state text beside a row's bubble, "" when none shows.
  std::string stateText(int i) {
    MessageCell* c = cell(i);
    return c && c->outgoingStatusLabel() ? c->outgoingStatusLabel()->text() : "";
  }
  std::optional<int32_t> storedState(const std::shared_ptr<ImMessage>& m) {
    for (const auto& stored : storedMessages(kBob))
      if (stored->isEqual(*m)) return stored->msgState();
    return std::nullopt;
  }
  // Filled by the helper above and null before it has run. Row 0 shows bob's message and row 1
  // alice's.
  std::shared_ptr<ImMessage> his, mine;
};

TEST_F(ImConversationSharedIdTest, EachStateOfAnAnswerInBobsSecondShowsBesideItsOwnBubbleAsTheStoreHasIt) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  // An ASSERT inside a helper leaves just the helper. This wrapper ends the test as well, so the
  // steps below do not run on empty messages.
  ASSERT_NO_FATAL_FAILURE(bobWritesAndAliceAnswersInHisSecond(bob));
  // Bob's client moves the answer up one state at a time. The first step does nothing, since the
  // service's confirmation alone gives 201; the received and read receipts then bring 202 and 203.
  // Each step checks both rows and both stored messages, because a receipt matched by id alone
  // would also change bob's text.
  struct Step {
    std::function<void()> bobDoes;
    int32_t state;
    const char* text;
  } steps[] = {
      {[] {}, ImMessageStateOnServer, "msgstate_201"},
      {[&] { bob.core->markImMessagesReceived(bob.im.lastMessages); }, ImMessageStateAcknowledged,
       "msgstate_202"},
      {[&] { bob.core->markImMessagesRead(bob.im.lastMessages); }, ImMessageStateReadByPeer, "msgstate_203"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.text);
    step.bobDoes();
    ASSERT_TRUE(runUntil([&] { return mine->msgState() == step.state; }));
    driver.settle();
    EXPECT_EQ(stateText(1), L(step.text)) << "beside the answer";
    EXPECT_EQ(stateText(0), "") << "nothing beside bob's text";
    EXPECT_EQ(storedState(mine), step.state);
    EXPECT_EQ(storedState(his), ImMessageStateRead);
  }
  shot("answer-read");
}

// A call hung up within its second: my call-log line and bob's line share an id, and bob's client sends the
// read receipt of his. My line shows no state, before or after the receipt, while my text beside it does.
TEST_F(ImConversationSharedIdTest, ACallLogLineShowsNoStateWhenBobsReceiptForHisLineOfTheSameIdComes) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto line = imModel->write(ImMessageDirectionOutgoing, "[zqphone]3:0[/zqphone]", ImMessageSubTypeCallLog, kBob);
  ASSERT_TRUE(line);
  ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == 1u; }));
  // Two seconds later the text gets an id of its own, so just the call-log line shares its id with
  // bob's line.
  runFor(2);
  auto* input = screen->messageInput();
  ASSERT_TRUE(driver.tap(input));
  ASSERT_TRUE(driver.type(input, "after the call"));
  driver.pressReturn(input);
  input->resignFirstResponder();
  ASSERT_TRUE(bobReceived(bob, ":'after the call'"));
  driver.settle();
  ASSERT_EQ(screen->messageList().size(), 2u);
  ASSERT_EQ(row(0), line);
  auto text = row(1);
  // Rebuilds bob's line as his client holds it: incoming, from alice, with the id of her line. His
  // client then sends the receipt for that id, which on alice's side could be taken for her
  // outgoing line.
  auto hisLine = std::make_shared<ImMessage>();
  hisLine->setPeerId(kAlice);
  hisLine->setMsgId(*line->msgId());
  hisLine->setMsgDirection(ImMessageDirectionIncoming);
  hisLine->setMsgType(ImMessageTypeCallLog);
  hisLine->setMsgSubType(ImMessageSubTypeCallLog);
  bob.core->markImMessagesRead({hisLine});
  bob.core->markImMessagesRead(bob.im.lastMessages);
  // The receipts come in order: once the text is read, the line's receipt has been taken in.
  ASSERT_TRUE(runUntil([&] { return text->msgState() == ImMessageStateReadByPeer; }));
  driver.settle();
  EXPECT_EQ(stateText(1), L("msgstate_203"));
  EXPECT_EQ(stateText(0), "") << "nothing beside the call-log line";
  EXPECT_EQ(cell(0)->outgoingState(), std::nullopt);
  // Checked in three places, the cell, the message and the store, because a state taken in by the
  // model would come up later even if the cell did not show it yet.
  EXPECT_EQ(line->msgState(), std::nullopt);
  EXPECT_EQ(storedState(line), std::nullopt);
  EXPECT_EQ(storedState(text), ImMessageStateReadByPeer);
  shot("call-log-line-after-receipt");
}

TEST_F(ImConversationSharedIdTest, AnAnswerInBobsSecondThatFailsShowsItsFailedMarkAndGoesAgainFromIt) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  peer.dropType(110);  // the service never confirms
  peer.dropType(86);
  ASSERT_NO_FATAL_FAILURE(bobWritesAndAliceAnswersInHisSecond(bob));
  // Past the 120 s after which an unconfirmed message counts as failed.
  runFor(121);
  driver.settle(0);
  ASSERT_EQ(mine->msgState(), ImMessageStateFailed);
  ASSERT_TRUE(cell(1)->messageSendFailedButton()) << "the failed mark beside the answer";
  // Bob's text has the same id, so a mark set by id alone would appear beside it as well.
  EXPECT_EQ(cell(0)->messageSendFailedButton(), nullptr);
  EXPECT_EQ(storedState(mine), ImMessageStateFailed);
  shot("answer-failed");

  ASSERT_TRUE(driver.tap(cell(1)->messageSendFailedButton()));
  ASSERT_TRUE(driver.topActionSheet());
  EXPECT_EQ(driver.topActionSheet()->title(), "\xE2\x80\x9C" "answer\xE2\x80\x9D\n发送失败，是否要重新发送?");
  ASSERT_TRUE(driver.clickActionSheetButton("重新发送")) << driver.lastError();
  driver.settle(0);
  EXPECT_EQ(cell(1)->messageSendFailedButton(), nullptr) << "sending again";
  EXPECT_EQ(stateText(1), L("msgstate_200"));
  EXPECT_EQ(storedState(mine), ImMessageStateSending);
  EXPECT_TRUE(waitForRequests(60, 2)) << "handed to the service again";
}

TEST_F(ImConversationScreenTest, MessagesArrivingWhileTheScreenShowsAreReadWhenTheirCellsAreMade) {
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto text = message(kBase + 1, kBase + 1, 1, "hello", 0);
  text->setPeerId(kAlice);
  auto voice = message(kBase + 2, kBase + 2, 1, "  00:03  [zqimg][zqsnd]http://files.kv/snd_9.aud[/zqsnd][/zqimg]", 0);
  voice->setPeerId(kAlice);
  ASSERT_TRUE(bob.core->sendImMessages({text, voice}));
  ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == 2; }));
  driver.settle();
  // The subtype and the state of the voice message are separate scales that happen to share the
  // number 102. Its subtype 102 marks it as a voice message although it was built as a text; its
  // state is 101, one step short of the text's 102, because playing is what completes it.
  EXPECT_EQ(row(0)->msgState(), 102) << "a text is read";
  EXPECT_EQ(row(1)->msgSubType(), 102);
  EXPECT_EQ(row(1)->msgState(), 101) << "a voice message is read, not yet played";
}

TEST_F(ImConversationScreenTest, ReadingOlderRowsKeepsThePlaceUntilTheUserSendsAndDraggingTakesTheKeyboardDown) {
  ImMessageList list;
  for (uint32_t i = 0; i < 20; ++i) list.push_back(message(i + 1, kBase + i * 90, -1, "line " + std::to_string(i), 102));
  store(list);
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  // Raises the keyboard, so that the drag that follows can be seen to take it down.
  ASSERT_TRUE(driver.type(screen->messageInput(), "x"));
  ASSERT_TRUE(screen->keyboardShown());
  ASSERT_TRUE(driver.drag(table(), 0, 200));
  driver.settle();
  EXPECT_FALSE(screen->keyboardShown()) << "dragging the list takes the keyboard down";
  EXPECT_FALSE(screen->autoScroll()) << "the list no longer shows its end";
  // The offset to hold on to. While the user reads older rows an arriving message is added below
  // without moving them, so this number has to be the same with 21 rows.
  const float offset = table()->contentOffset().y;

  auto incoming = message(kBase + 5000, kBase + 5000, 1, "from bob", 0);
  incoming->setPeerId(kAlice);
  ASSERT_TRUE(bob.core->sendImMessages({incoming}));
  ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == 21; }));
  driver.settle();
  EXPECT_EQ(table()->numberOfRowsInSection(0), 21);
  EXPECT_EQ(table()->contentOffset().y, offset) << "appended without scrolling";

  // The input grows by a line: the bar rises by as much and the list above it ends there.
  ASSERT_TRUE(driver.type(screen->messageInput(), ""));
  driver.settle();
  const float barTop = screen->inputToolBar()->frame().y();
  const float inputHeight = screen->messageInput()->frame().height();
  screen->messageInput()->setText("one\ntwo");
  driver.settle();
  // The growth is measured and not assumed, since it depends on the font's line height. The bar
  // has to rise by this amount and the table's lower edge has to follow it, or the bar would cover
  // the last row.
  const float grown = screen->messageInput()->frame().height() - inputHeight;
  ASSERT_GT(grown, 0);
  EXPECT_NEAR(screen->inputToolBar()->frame().y(), barTop - grown, 1.0);
  EXPECT_NEAR(table()->frame().maxY(), screen->inputToolBar()->frame().y(), 1.0);
  screen->messageInput()->setText("mine");
  driver.pressReturn(screen->messageInput());
  driver.settle();
  ASSERT_EQ(table()->numberOfRowsInSection(0), 22);
  // Sending switches following back on, even though the user had scrolled away, so the new message
  // is in view above the bar.
  EXPECT_TRUE(screen->autoScroll());
  EXPECT_NEAR(lastVisibleBottom(), screen->inputToolBar()->frame().y(), 1.0) << "the own message brings the end";
}

TEST_F(ImConversationScreenTest, APictureCellIsDrawnAgainWhenItsDownloadArrives) {
  std::string png;
  ASSERT_TRUE(platform::readFile(platform::Bundle::mainBundle().pathForResource("im_phone@2x", "png"), &png));
  open();
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto hello = message(kBase + 1, kBase + 1, 1, "a picture for you", 0);
  auto shot1 = message(kBase + 2, kBase + 2, 1, "[zqimg]http://files.kv/pics/cat.png[/zqimg]", 0);
  auto voice = message(kBase + 3, kBase + 3, 1, "  00:03  [zqimg][zqsnd]http://files.kv/snd_9.aud[/zqsnd][/zqimg]", 0);
  for (auto& m : {hello, shot1, voice}) m->setPeerId(kAlice);
  ASSERT_TRUE(bob.core->sendImMessages({hello, shot1, voice}));
  ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == 3; }));
  driver.settle();
  // canUpdate tells that a cell was drawn without a file that has since arrived. Before the
  // download there is nothing to update; once the file is written it turns true, and after the
  // reload it is false again.
  EXPECT_FALSE(cell(1)->canUpdate()) << "the picture is not there yet";

  // The picture's file arrives where the download puts it, and the IM model says so.
  ASSERT_EQ(row(1)->attachmentList().size(), 1u);
  const std::string local = row(1)->attachmentList()[0]->attachment()->localFile().value_or("");
  ASSERT_FALSE(local.empty());
  platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryAttachments));
  ASSERT_TRUE(platform::writeFileAtomically(local, png));
  ASSERT_TRUE(cell(1)->canUpdate());
  // Writing the file does not redraw anything by itself. The screen reloads the updatable cells
  // when the IM model announces the download, which this post stands for.
  platform::NotificationCenter::defaultCenter().post(kImConversationAttDownloadedNotification, nullptr, platform::Value());
  driver.settle();
  EXPECT_FALSE(cell(1)->canUpdate()) << "the row was reloaded with the picture";

  // A call record and an own message with a failed mark finish the review picture of every kind of row.
  runFor(2);
  ASSERT_TRUE(imModel->write(1, "[zqphone]1:75[/zqphone]", ImMessageSubTypeCallLog, kBob));
  peer.dropType(110);
  peer.dropType(86);
  runFor(2);
  ASSERT_TRUE(driver.type(screen->messageInput(), "are you there?"));
  driver.pressReturn(screen->messageInput());
  screen->messageInput()->resignFirstResponder();
  runFor(121);
  driver.settle();
  // Three messages from bob, the call record and the failed text.
  ASSERT_EQ(screen->messageList().size(), 5u);
  EXPECT_EQ(row(4)->msgState(), 204);
  const std::string shown = driver.screenTextJoined();
  EXPECT_EQ(shown.find("[zqphone]"), std::string::npos) << "the call record is not shown as written";
  EXPECT_NE(shown.find(KvPhoneUtil::getCallLogStr(1).value_or("?")), std::string::npos) << shown;
  shot("every-kind-of-row");
}

// ---- Times drawn relative to now

TEST_F(ImConversationScreenTest, TimeLinesAreThoseOfTheMomentTheirRowsAreDrawn) {
  const auto start = static_cast<uint32_t>(clock().now());
  ImMessageList list{message(1, start + 10, -1, "oldest", 102)};
  // 21 messages, so the oldest, stamped start + 10, stays out of the first page and is fetched
  // later. The first row of the page is stamped start + 200.
  for (uint32_t i = 0; i < 20; ++i) list.push_back(message(i + 2, start + 200 + i, -1, "m" + std::to_string(i), 102));
  store(list);
  // The clock is set before the screen opens, because a time line is worded when its cell is made:
  // start + 260 lies 60 s after the top row, which reads as one minute.
  clock().setNow(start + 260);
  open();
  ASSERT_EQ(screen->messageList().size(), 20u) << "the newest page";
  driver.scrollToRow(table(), {0, 0});
  const std::string drawn = DateUtils::getDisplayTime(start + 200, false);
  EXPECT_EQ(drawn, "1" + L("minute") + L("before"));
  EXPECT_NE(driver.findByText(drawn), nullptr) << driver.screenTextJoined();

  // Ten minutes pass with nothing that redraws the rows: the time line stays as it was drawn.
  runForInSteps(600, 5, std::chrono::milliseconds(1));
  driver.settle();
  EXPECT_NE(driver.findByText(drawn), nullptr) << driver.screenTextJoined();

  // The older page reloads every row: each time line is drawn again with the time of now.
  ASSERT_TRUE(driver.tap(screen->showHistoryButton()));
  settleStore();
  driver.settle();
  ASSERT_EQ(screen->messageList().size(), 21u);
  driver.scrollToRow(table(), {0, 0});
  // Oldest message: 860 - 10 = 850 s, which is 14 full minutes. The row below it: 860 - 200 = 660
  // s, exactly 11. That row is 190 s younger than the one above it, so it keeps a time line of its
  // own, and the old wording must be gone.
  EXPECT_NE(driver.findByText("14" + L("minute") + L("before")), nullptr) << driver.screenTextJoined();
  EXPECT_NE(driver.findByText("11" + L("minute") + L("before")), nullptr);
  EXPECT_EQ(driver.findByText(drawn), nullptr);
  shot("time-lines-redrawn");
}

}  // namespace
