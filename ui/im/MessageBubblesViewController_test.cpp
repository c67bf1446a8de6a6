// The bubble style chooser with alice signed in against the loopback front end: rows of two with badges,
// locks and the current mark, a chosen style stored behind the waiting overlay, silent resends after
// refusals, the error toast after the third, the 15 s time-out and a late answer, and the settings mark.
#include "ui/im/MessageBubblesViewController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/link/NetworkInfo.h"
#include "testing/peers/frontend/FrontendStatistics.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "ui/shell/MessageBubblesModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"

#include <cstdlib>
#include <filesystem>

#include "ui/shop/VIPWebViewControllers.h"

namespace {

using immodeltest::kAlice;

// The application delegate's part: what the chooser asks of the shell.
class FakeShell : public ShellNavigator {
 public:
  void showFriendOrStrangerInfoByUid(uint32_t) override {}
  // Records the screen instead of presenting it, so the chooser stays on top and a test can look
  // at what it asked for.
  void pushViewController(const std::shared_ptr<platform::ViewController>& screen, bool) override {
    pushed.push_back(screen);
  }
  // Owning pointers keep a pushed screen alive after the tap that made it, so its type can still
  // be checked.
  std::vector<std::shared_ptr<platform::ViewController>> pushed;
  // Shown texts and the word "hidden" go into one list, so a comparison proves the order as well
  // as the number of calls: one finished choice leaves {"正在设置", "hidden"}. The int argument is
  // dropped, so no test here covers it.
  void switchToWaitingView(const std::string& text, int) override { waiting.push_back(text); }
  void hideWaitingView() override { waiting.push_back("hidden"); }
  std::vector<std::string> waiting;
};

class ChooserTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    // The shell is registered by address and belongs to the fixture, so TearDown must unregister
    // it before the fixture dies.
    ShellNavigator::setCurrent(&shell);
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    signInAlice();
    bubbles = std::make_shared<MessageBubblesModel>();
    // The shared provider gets the same model object that open() gives to the chooser, so both
    // work on one set of styles. TearDown takes it back because the singleton outlives the test.
    RichTextProviders::sharedObject().setBubbles(bubbles);
  }
  void TearDown() override {
    // Pending work runs while the screens still exist; only then are they released. The navigation
    // controller and the window hold the chooser too, so resetting `chooser` alone would not end
    // it.
    driver.settle();
    chooser.reset();
    navigation.reset();
    window.reset();
    RichTextProviders::sharedObject().setBubbles(nullptr);
    bubbles.reset();
    ShellNavigator::setCurrent(nullptr);
    ImModelTest::TearDown();
  }
  // The chooser pushed, with alice's own style fetched.
  void open() {
    chooser = std::make_shared<MessageBubblesViewController>(bubbles);
    navigation = std::make_shared<platform::NavigationController>(chooser);
    window->setRootViewController(navigation);
    driver.settle();
    // An empty optional means the fetch has not answered yet. The settle after it lets the table
    // take up the fetched style before a test reads the marks. A failed assertion here leaves only
    // open(), not the calling test.
    ASSERT_TRUE(runUntil([&] { return imModel->myInfo()->bubbleData().has_value(); }));
    driver.settle();
  }
  MessageBubblesItemView* item(int row, int index) {
    // Gives nullptr when the table has no cell of this type at the row; `index` must be 0 or 1 and
    // is not checked. The pointer is borrowed from the cell, so ask again after a reload instead
    // of keeping it.
    auto* cell = dynamic_cast<MessageBubblesTableViewCell*>(chooser->contentTableView()->cellForRowAtIndexPath({0, row}));
    return cell ? cell->messageBubbleItemViewArray()[index].get() : nullptr;
  }
  // Counts from the start of the test, not from the last tap: two choices of three requests each
  // read 3 and then 6.
  size_t storeRequests() const { return peer.receivedOfType(344).size(); }
  // The ends of store requests reported to the statistics, as "<kind> <id> <result>", once n have arrived.
  std::vector<std::string> reportedEnds(size_t n) {
    // Waits for at least n reports but returns all that have come, so comparing the whole list
    // also catches a surplus one. Result 1 is a stored style and 0 a failure: "<kind> 4 0" says
    // that style 4 was not stored.
    EXPECT_TRUE(runUntil([&] { return kivotest::statisticsPacks(peer, "sjkivobubble").size() >= n; }));
    std::vector<std::string> out;
    for (const auto& p : kivotest::statisticsPacks(peer, "sjkivobubble"))
      out.push_back(std::to_string(p.p1()) + " " + std::to_string(p.p2()) + " " + std::to_string(p.p3()));
    return out;
  }
  // The kind comes from the model, so the expected reports do not depend on its numbering.
  std::string kindOf(const char* id) const { return std::to_string(bubbles->getBubbleType(id)); }
  // Whether an item's current-style mark is on the drawn screen: the green of its disc (34, 136, 76) over
  // much of its square, with the white of its tick inside the disc.
  bool markDrawn(int row, int index) {
    driver.settle();
    auto* view = item(row, index);
    auto shown = platform::renderScreen();
    if (!view || !shown) return false;
    auto* mark = view->choosedImageView();
    // Converting to a null view gives window coordinates in points; multiplying by the scale turns
    // them into pixels of the rendered screen.
    const platform::Rect at = mark->convertRectToView(mark->bounds(), nullptr);
    const double k = shown->scale();
    // The tick is looked for within 30 % of the shorter side from the centre: a mark 20 points
    // wide at scale 2 gives a radius of 12 pixels. White outside the disc is thus not taken for
    // the tick.
    const double inner = std::min(at.width(), at.height()) * k * 0.3;
    int green = 0, white = 0, all = 0;
    for (int y = static_cast<int>(at.y() * k); y < static_cast<int>(at.maxY() * k); ++y)
      for (int x = static_cast<int>(at.x() * k); x < static_cast<int>(at.maxX() * k); ++x) {
        const uint32_t p = shown->pixelAt(x, y);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        ++all;
        // The three channel differences are summed, which leaves room for blending: (40, 140, 80)
        // is 6 + 4 + 4 = 14 away and counts as green.
        if (std::abs(r - 34) + std::abs(g - 136) + std::abs(b - 76) < 30) ++green;
        const bool central = std::hypot(x + 0.5 - at.midX() * k, y + 0.5 - at.midY() * k) < inner;
        if (central && r > 220 && g > 220 && b > 220) ++white;
      }
    // Over a third must be green: of 1600 pixels 534 are enough (1602 > 1600) and 533 are not
    // (1599). An empty rectangle is never a drawn mark. Only pixels decide here, so a mark that is
    // covered or never painted fails even if its view is not hidden.
    return all > 0 && green * 3 > all && white > 4;
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (auto* t : driver.findAll<ToastView>()) out.push_back(t->text());
    return out;
  }
  void shot(const std::string& name) {
    driver.settle(0.1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name make up the directory, so two tests may use the same shot name without
    // overwriting each other.
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  FakeShell shell;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<MessageBubblesModel> bubbles;
  std::shared_ptr<MessageBubblesViewController> chooser;
  std::shared_ptr<platform::NavigationController> navigation;
  kivotest::ScreenDriver driver;
};

TEST_F(ChooserTest, TheLinkBelowTheStylesOpensTheVipPrivilegesPage) {
  open();
  ASSERT_TRUE(driver.tap("了解会员气泡特权")) << driver.lastError();
  // The page is asked of the shell, not of the chooser's own navigation controller. The size is
  // asserted first because the next line indexes the list.
  ASSERT_EQ(shell.pushed.size(), 1u);
  EXPECT_NE(dynamic_cast<VIPWebIntroduceViewController*>(shell.pushed[0].get()), nullptr);
}

TEST_F(ChooserTest, StylesShowTwoToARowWithBadgesLocksAndTheCurrentMark) {
  // Checked before opening as well, so that the later check proves it is the opening that sets the
  // flag.
  EXPECT_FALSE(bubbles->hasDisplayedMessageBubbleSetting());
  open();
  EXPECT_TRUE(bubbles->hasDisplayedMessageBubbleSetting()) << "the settings entry is no longer new";
  ASSERT_EQ(chooser->contentTableView()->numberOfRowsInSection(0), 3);  // five styles
  // Style n of the list, counted from 0, stands at row n / 2, index n % 2: id "4" is number 3 and
  // so at row 1, index 1. Ids have gaps and must not be taken for positions.
  struct Shown {
    int row, index;
    const char* id;
    bool badge, locked, current;
  } shown[] = {{0, 0, "0", false, false, true},  {0, 1, "1", true, false, false}, {1, 0, "2", true, false, false},
               {1, 1, "4", true, false, false}, {2, 0, "5", false, true, false}};
  for (const auto& s : shown) {
    SCOPED_TRACE(s.id);
    auto* view = item(s.row, s.index);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bubbleId(), s.id);
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(!view->cornerImageView()->isHidden(), s.badge);
    EXPECT_EQ(!view->lockerView()->isHidden(), s.locked);
    EXPECT_EQ(!view->choosedImageView()->isHidden(), s.current);
    EXPECT_TRUE(view->messageBubbleImageView()->image());
  }
  // Five styles fill two rows and half of a third; the spare item view exists but must be hidden,
  // otherwise it would show an empty style.
  EXPECT_TRUE(item(2, 1)->isHidden()) << "the last row holds one style";
  shot("chooser");

  // A locked style does nothing when pressed.
  ASSERT_TRUE(driver.tap(item(2, 0)->button()));
  EXPECT_FALSE(chooser->isSettingBubble());
  EXPECT_EQ(storeRequests(), 0u);
}

TEST_F(ChooserTest, AChosenStyleIsStoredBehindTheWaitingOverlayAndTheMarkMovesWhenTheIdArrives) {
  open();
  ASSERT_TRUE(driver.tap(item(0, 1)->button()));
  // The flag falls once the request has ended, whether well or badly, so the result has to be
  // checked separately below.
  ASSERT_TRUE(runUntil([&] { return !chooser->isSettingBubble(); }));
  EXPECT_EQ(shell.waiting, (std::vector<std::string>{"正在设置", "hidden"}));
  EXPECT_EQ(storeRequests(), 1u);
  // Read from the front end's own store, which proves that the id arrived there and not only that
  // the chooser was content.
  EXPECT_EQ(im->genericStore(kAlice, 1), std::optional<std::string>("1"));
  EXPECT_TRUE(toasts().empty());
  EXPECT_EQ(reportedEnds(1), std::vector<std::string>{kindOf("1") + " 1 1"});

  // The service announces the new id by itself; the table is reloaded with the mark on it.
  ASSERT_TRUE(runUntil([&] { return imModel->myInfo()->bubbleData() == std::optional<std::string>("1"); }));
  driver.settle();
  EXPECT_FALSE(item(0, 1)->choosedImageView()->isHidden());
  EXPECT_TRUE(item(0, 0)->choosedImageView()->isHidden());
}

TEST_F(ChooserTest, TheMarkIsDrawnOnTheStoredChoiceWhenTheChooserIsOpenedAgain) {
  open();
  // The stored state alone would not show that the mark is painted, so this test reads pixels
  // where the others read hidden flags.
  EXPECT_TRUE(markDrawn(0, 0)) << "nothing chosen yet: the default";
  EXPECT_FALSE(markDrawn(1, 0));
  ASSERT_TRUE(driver.tap(item(1, 0)->button()));  // "2"
  ASSERT_TRUE(runUntil([&] { return !chooser->isSettingBubble(); }));
  ASSERT_TRUE(runUntil([&] { return imModel->myInfo()->bubbleData() == std::optional<std::string>("2"); }));

  open();  // a new chooser: the old one is gone with its table
  EXPECT_EQ(im->genericStore(kAlice, 1), std::optional<std::string>("2"));
  EXPECT_TRUE(markDrawn(1, 0));
  EXPECT_FALSE(markDrawn(0, 0));
  shot("reopened");
  // Her next message carries the style.
  auto sent = imModel->sendTextMessage("in green", imModel->findFriendByUid(immodeltest::kBob));
  // Asserted before use because sending may return null.
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->bubbleData(), std::optional<std::string>("2"));
}

TEST_F(ChooserTest, TwoRefusalsAreResentSilentlyAndAThirdEndsWithTheErrorToast) {
  open();
  // Each queued result answers one request. Two refusals use up the queue, so the third request is
  // accepted: three requests, one choice.
  im->queueResults(345, {1, 1});
  ASSERT_TRUE(driver.tap(item(1, 0)->button()));
  ASSERT_TRUE(runUntil([&] { return !chooser->isSettingBubble(); }));
  EXPECT_EQ(storeRequests(), 3u);
  EXPECT_TRUE(toasts().empty());
  EXPECT_EQ(im->genericStore(kAlice, 1), std::optional<std::string>("2"));
  // The count is full again after a finished choice; otherwise the next one would start with fewer
  // attempts.
  EXPECT_EQ(chooser->retryTimes(), 3);
  EXPECT_EQ(reportedEnds(1), std::vector<std::string>{kindOf("2") + " 2 1"}) << "one success, no failures";
  // The first choice must be fully announced before the second starts, so that the last check can
  // tell a kept "2" from one still on its way.
  ASSERT_TRUE(runUntil([&] { return imModel->myInfo()->bubbleData() == std::optional<std::string>("2"); }));
  driver.settle();

  // Three refusals use up all attempts, so no fourth request follows: 3 + 3 = 6.
  im->queueResults(345, {1, 1, 1});
  ASSERT_TRUE(driver.tap(item(1, 1)->button()));
  ASSERT_TRUE(runUntil([&] { return !chooser->isSettingBubble(); }));
  EXPECT_EQ(storeRequests(), 6u);
  EXPECT_EQ(toasts(), std::vector<std::string>{"设置失败\n请稍后再试"});
  EXPECT_EQ(shell.waiting.back(), "hidden");
  // The list still holds the report of the first choice. Three refusals make a single failure
  // report, since the resends are not reported.
  EXPECT_EQ(reportedEnds(2), (std::vector<std::string>{kindOf("2") + " 2 1", kindOf("4") + " 4 0"}));
  EXPECT_EQ(im->genericStore(kAlice, 1), std::optional<std::string>("2")) << "the refused style was not kept";
  EXPECT_EQ(imModel->myInfo()->bubbleData(), std::optional<std::string>("2"));
}

TEST_F(ChooserTest, SilenceEndsAfterFifteenSecondsAndALateAnswerChangesNothing) {
  open();
  im->queueResults(345, {kivotest::ImFrontend::kNoAnswer, kivotest::ImFrontend::kNoAnswer});
  ASSERT_TRUE(driver.tap(item(0, 1)->button()));
  ASSERT_TRUE(runUntil([&] { return storeRequests() == 1; }));
  // 14.9 s and then 0.2 s more enclose the 15 s limit: still waiting before it, over after it. A
  // changed kSetBubbleTimeoutSeconds needs both numbers changed.
  runFor(14.9);
  EXPECT_TRUE(chooser->isSettingBubble());
  runFor(0.2);
  EXPECT_FALSE(chooser->isSettingBubble());
  EXPECT_EQ(shell.waiting.back(), "hidden");
  // The expected text is chosen by the same network state that the process reports, so the test
  // does not depend on the machine's connection.
  EXPECT_EQ(toasts(), std::vector<std::string>{platform::Bundle::mainBundle().localizedStringForKey(
                          NetworkInfo::sharedObject().networkState() != 0 ? "NetWorkIsPoor" : "NetWorkUnAvailable", "")});
  // A refusal arriving now is no answer to a request under way: nothing is resent.
  platform::NotificationCenter::defaultCenter().post(
      kImSetGenericStoreResultNotification, nullptr,
      platform::Value(platform::Value::Dictionary{{kImSetAnswerResultKey, platform::Value(true)}}));
  driver.settle(0.1);
  EXPECT_EQ(storeRequests(), 1u);
  EXPECT_EQ(chooser->retryTimes(), 3);
  EXPECT_EQ(reportedEnds(1), std::vector<std::string>{kindOf("1") + " 1 0"}) << "the time-out is one failure";
}

}  // namespace
