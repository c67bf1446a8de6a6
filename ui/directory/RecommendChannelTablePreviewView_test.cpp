// The preview list against the loopback live-show service: programme rows with their date and time in the
// phone's time zone, the subscribe button for a guest and for an account (spinner, answer, failures), the
// on-air button, and rows that grow to show their description.
#include "ui/directory/RecommendChannelTablePreviewView.h"

#include <gtest/gtest.h>

#include "platform/foundation/TimeZone.h"
#include "testing/support/directory/LiveListTestSupport.h"

namespace {

using platform::IndexPath;

// Runs one preview list at a time against the scripted service. open() builds the list and waits
// for a network answer, row() brings a programme's cell on screen, and the counters let a test
// compare requests before and after a tap. Request and notification records grow through a test,
// so later steps reckon with earlier ones.
class PreviewListTest : public directorytest::LiveListScreenTest {
 protected:
  void SetUp() override {
    LiveListScreenTest::SetUp();
    savedZone = platform::TimeZone::defaultTimeZone();
  }
  // The default time zone is process-wide, so it is put back here; otherwise a test that moved it
  // would change the dates the next one reads. The list goes before the base fixture is taken
  // down.
  void TearDown() override {
    if (list) list->removeFromSuperview();
    list.reset();
    platform::TimeZone::setDefaultTimeZone(savedZone);
    LiveListScreenTest::TearDown();
  }
  // Shows the list and waits for the service's programmes.
  void open(size_t programmes = 2) {
    list = RecommendChannelTableView::create<RecommendChannelTablePreviewView>(window->bounds(), model);
    window->addSubview(list);
    driver.settle();
    // Read before autoReload(), so that answers to an earlier list in the same test are not taken
    // for this one's.
    const size_t answers = networkAnswers();
    list->autoReload();
    driver.settle(1);
    // The row count alone could be met by programmes that did not come from the network, so a new
    // network answer is required too. A failure returns from open() only, and the calling test
    // goes on.
    ASSERT_TRUE(runUntil([&] { return networkAnswers() > answers && list->programList().size() == programmes; }));
    runFor(1);
  }
  // Finds the programme by its id, so tests need not know the order of rows, and scrolls to it so
  // that it can be tapped. Gives nullptr when the id is not listed or the cell is of another type.
  // Call it again after a reload instead of keeping the pointer, because the table may have put
  // another cell there.
  RecommendChannelTableViewPreviewCell* row(int aid) {
    for (int i = 0; i < static_cast<int>(list->programList().size()); ++i) {
      if (list->programList()[i]->aid().value_or(0) != aid) continue;
      driver.scrollToRow(list->tableView(), IndexPath::forRow(i, 0));
      driver.settle(1);
      return dynamic_cast<RecommendChannelTableViewPreviewCell*>(
          list->tableView()->cellForRowAtIndexPath(IndexPath::forRow(i, 0)));
    }
    return nullptr;
  }
  size_t networkAnswers() const {
    size_t n = 0;
    // Adds 1 for a post whose data came from the network and 0 otherwise: one post from elsewhere
    // and two from the network give 2.
    for (const auto* p : postsNamed(kPriviewProgramRequestedNotification)) n += dataFrom(p) == kDataFromNet;
    return n;
  }
  int indexOf(int aid) const {
    for (int i = 0; i < static_cast<int>(list->programList().size()); ++i)
      if (list->programList()[i]->aid().value_or(0) == aid) return i;
    return -1;
  }
  size_t subscribeRequests() const { return requestsTo(lv("/live/subscribe")); }

  platform::TimeZone savedZone;
  std::shared_ptr<RecommendChannelTablePreviewView> list;
};

// 17:46:40 plus eight hours is 25:46:40, so the second case must show 01:46 and the next day's
// date; the seconds are dropped, not rounded up to 01:47.
TEST_F(PreviewListTest, DateAndTimeAreShownInThePhonesTimeZone) {
  struct Case {
    int32_t secondsFromGmt;
    const char* date;
    const char* time;
  };
  // Programme 501 starts at 2025-12-18 17:46:40 UTC.
  for (const Case& c : {Case{0, "12月18日", "17:46"}, Case{8 * 3600, "12月19日", "01:46"}}) {
    SCOPED_TRACE(c.time);
    platform::TimeZone::setDefaultTimeZone(*platform::TimeZone::timeZoneForSecondsFromGMT(c.secondsFromGmt));
    // The second case keeps the list and only refills its cells, which is enough because the date
    // is formatted each time a cell is given its programme.
    if (!list) open();
    else list->tableView()->reloadData();
    auto* cell = row(501);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(c.date, cell->liveDate->text());
    EXPECT_EQ(c.time, cell->liveTime->text());
    EXPECT_EQ("12", cell->subscribeCount->text());
    EXPECT_EQ("周五音乐会", cell->liveName->text());
  }
  shot("preview");
}

TEST_F(PreviewListTest, AGuestsSubscribeTapOffersTheLoginAndSendsNothing) {
  navigator.guest = true;
  open();
  auto* cell = row(501);
  ASSERT_NE(nullptr, cell);
  ASSERT_TRUE(driver.tap(cell->subscribeButton.get())) << driver.lastError();
  settle();
  EXPECT_EQ(1, navigator.guestChecks);
  EXPECT_EQ(0u, subscribeRequests());
  EXPECT_FALSE(cell->spinner->isAnimating());
}

TEST_F(PreviewListTest, AnAccountsSubscriptionShowsTheSpinnerThenCancelWithTheCountRaisedAndFailuresToast) {
  loginAlice();
  open();
  // The button's title is drawn in its middle: the drawn strip along the button's top, between its rounded
  // corners, is its plain picture.
  {
    auto* button = row(501)->subscribeButton.get();
    auto strip = std::make_shared<platform::View>(platform::Rect(8, 0, button->bounds().width() - 16, 6));
    strip->setBackgroundColor(platform::Color::clear());
    button->addSubview(strip);
    const auto top = driver.drawnArea(strip.get());
    strip->removeFromSuperview();
    // Guards the next check, which would pass trivially on a strip that covered no pixels.
    ASSERT_GT(top.pixels, 0);
    EXPECT_EQ(top.nearWhitePixels, 0) << "the title is drawn at the button's top";
    EXPECT_GT(driver.drawnArea(button).nearWhitePixels, 20) << "the title is not drawn";
  }
  // A failed subscription toasts and leaves the button as it was.
  live.scriptNext(lv("/live/subscribe"), kivotest::HttpResponse::json(R"({"code":3,"message":"no"})"));
  ASSERT_TRUE(driver.tap(row(501)->subscribeButton.get())) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return toastShown("订阅失败，请重试。"); }));
  EXPECT_EQ("订阅", row(501)->subscribeTip->text());
  runFor(3);

  // Holding the answer keeps the request in flight, so the spinner, the hidden title and the
  // ignored second tap can be checked before it is released. The refused subscription above was
  // request 0, so this one is at index 1.
  live.holdNext(lv("/live/subscribe"), "answer");
  ASSERT_TRUE(driver.tap(row(501)->subscribeButton.get())) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return subscribeRequests() == 2; }));
  EXPECT_EQ("501", live.requestsTo(lv("/live/subscribe"))[1].param("aid"));
  EXPECT_TRUE(row(501)->spinner->isAnimating());
  EXPECT_TRUE(row(501)->subscribeTip->isHidden());
  // A tap while the request is in flight does nothing.
  ASSERT_TRUE(driver.tap(row(501)->subscribeButton.get())) << driver.lastError();
  live.release("answer");
  ASSERT_TRUE(runUntil([&] { return !model->isSubscribeProgramRequesting(501); }));
  settle();
  // Still two: the tap made during the request was dropped by onSubscribeButtonClicked(), which
  // returns while the model reports the programme as requesting.
  EXPECT_EQ(2u, subscribeRequests());
  EXPECT_FALSE(row(501)->spinner->isAnimating());
  EXPECT_EQ("取消", row(501)->subscribeTip->text());
  EXPECT_EQ("13", row(501)->subscribeCount->text());
  EXPECT_TRUE(statisticSent("sjkivofollow 1001"));
  runFor(3);

  live.scriptNext(lv("/live/subscribe"), kivotest::HttpResponse::json(R"({"code":3,"message":"no"})"));
  // The programme is now reserved, so the same button takes the cancel path and sends reserve=0 as
  // the third request.
  ASSERT_TRUE(driver.tap(row(501)->subscribeButton.get())) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return toastShown("取消订阅失败，请重试。"); }));
  EXPECT_EQ("0", live.requestsTo(lv("/live/subscribe"))[2].param("reserve"));
}

TEST_F(PreviewListTest, AnOnAirProgrammesButtonJoinsItsChannelOrCancelsWhenSubscribed) {
  // A programme that went on air since the service listed it.
  auto answer = [](bool reserved) {
    nlohmann::json program = {{"aid", 502}, {"sid", 4001}, {"subSid", 4005}, {"name", "Cup final"},
                              {"start", 1766030000000}, {"reserveCount", 40}, {"users", 1200},
                              {"info", "The season's final"}, {"status", 2}, {"reserved", reserved ? 1 : 0}};
    return kivotest::HttpResponse::json(nlohmann::json({{"code", 1}, {"data", {program}}}).dump());
  };
  struct Case {
    bool reserved;
    bool joins;
  };
  loginAlice();
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.joins ? "not subscribed" : "subscribed");
    live.scriptNext(lv("/live/program"), answer(c.reserved));
    // Joins and requests pile up over both cases, so the joins are cleared here and the requests
    // are compared with a count taken before the tap.
    navigator.joinedSids.clear();
    if (list) list->removeFromSuperview();
    open(1);
    const size_t before = subscribeRequests();
    auto* cell = row(502);
    ASSERT_NE(nullptr, cell);
    EXPECT_FALSE(cell->subscribeTipEnter->isHidden());
    EXPECT_TRUE(cell->subscribeTip->isHidden());
    ASSERT_TRUE(driver.tap(cell->subscribeButton.get())) << driver.lastError();
    settle();
    if (c.joins) {
      // The join uses the programme's sid, 4001, not its subSid, 4005.
      EXPECT_EQ(std::vector<int32_t>{4001}, navigator.joinedSids);
      EXPECT_EQ(before, subscribeRequests());
    } else {
      EXPECT_TRUE(navigator.joinedSids.empty());
      ASSERT_TRUE(runUntil([&] { return subscribeRequests() == before + 1; }));
      EXPECT_EQ("0", live.requestsTo(lv("/live/subscribe")).back().param("reserve"));
    }
  }
}

TEST_F(PreviewListTest, ALongDescriptionExpandsOnATapAndCollapsesOnTheNextAndAnEmptyOneKeepsItsHeight) {
  nlohmann::json data = live.data();
  data["programs"][0]["info"] =
      "Every Friday night the hall opens its doors for a concert of new and old songs, with guests from the "
      "folk and pop scenes, requests from the audience and a long encore that nobody wants to miss.";
  live.setData(data);
  open();
  const int longRow = indexOf(501), emptyRow = indexOf(503);
  const IndexPath longPath = IndexPath::forRow(longRow, 0);
  ASSERT_NE(nullptr, row(501));
  const float full = row(501)->contentHeight();
  // The new text must need more than the folded 214 points, or the growth checked below would
  // prove nothing.
  ASSERT_GT(full, 214);
  ASSERT_TRUE(driver.tapRow(list->tableView(), longPath)) << driver.lastError();
  driver.settle(1);
  EXPECT_EQ(full, list->tableView()->rectForRowAtIndexPath(longPath).height());
  shot("expanded");
  ASSERT_TRUE(driver.tapRow(list->tableView(), longPath)) << driver.lastError();
  driver.settle(1);
  EXPECT_EQ(214, list->tableView()->rectForRowAtIndexPath(longPath).height());
  // Folding removes the row's entry instead of storing 214, so an empty map means that no row is
  // expanded.
  EXPECT_TRUE(list->cellHeightDic().empty());

  const IndexPath emptyPath = IndexPath::forRow(emptyRow, 0);
  ASSERT_NE(nullptr, row(503));
  ASSERT_TRUE(driver.tapRow(list->tableView(), emptyPath)) << driver.lastError();
  driver.settle(1);
  EXPECT_EQ(214, list->tableView()->rectForRowAtIndexPath(emptyPath).height());
  EXPECT_TRUE(list->cellHeightDic().empty());
}

}  // namespace
