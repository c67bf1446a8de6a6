// The programme timeline against the loopback live-show service: the picture rows and slot rows at several
// times of day in the phone's time zone, the rows' heights and drawing, the repeat-day texts, subscribing
// and cancelling as an account, a guest's subscription carried out after the login, a picture row's tap,
// and the failure toast only after a pull.
#include "ui/directory/NeoRecommendLiveTableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/foundation/TimeZone.h"
#include "platform/ui/GraphicsContext.h"
#include "testing/support/directory/LiveListTestSupport.h"

namespace {

using nlohmann::json;
using platform::IndexPath;
using platform::Rect;
using Kind = platform::RecordingGraphicsContext::Kind;

// The category under test is 8001 and its parent is 1008. The slot cells' categoryId() and the
// statistic for a tap are both expected to carry the parent's id.
constexpr int64_t kParent = 1008;
constexpr int64_t kCategory = 8001;
// 2026-01-01 00:00:00 UTC.
constexpr double kNewYear = 1767225600;

// Builds one programme in the shape the service stores it. One sid fills all three channel fields.
// `cycle` lists the repeat days by number, with 0 for Sunday, `from` may be empty for a programme
// without a start time, and status 1 marks it as on air, where `users` decides its place among the
// picture rows.
json item(int aid, int sid, const std::string& name, const std::string& from, const std::string& cycle, int subNum,
          int users = 0, int status = 0) {
  return json{{"aid", aid},       {"sid", sid},       {"asid", sid},     {"ssid", sid},       {"name", name},
              {"hotText", ""},    {"thumb", "{base}/thumbs/p" + std::to_string(aid) + ".png"},
              {"users", users},   {"subNum", subNum}, {"fromTime", from}, {"week", "1"},     {"cycleDate", cycle},
              {"duration", 60},   {"status", status}, {"include", 0}};
}

class TimelineTest : public directorytest::LiveListScreenTest {
 protected:
  // The default time zone and the pending aid outlive a single test, so the zone is saved before
  // it is changed and the aid is cleared here and again in TearDown.
  void SetUp() override {
    LiveListScreenTest::SetUp();
    savedZone = platform::TimeZone::defaultTimeZone();
    // The phone is eight hours east of GMT; noon there unless a test says otherwise.
    setZoneAndLocalTime(8 * 3600, 12);
    ProgrammeItem::setPendingSubscribeAid(std::nullopt);
  }
  // The list leaves the window and is destroyed before the base fixture is taken down. The zone
  // goes back last of the local state, so the next test finds the process as this one did.
  void TearDown() override {
    if (list) list->removeFromSuperview();
    list.reset();
    ProgrammeItem::setPendingSubscribeAid(std::nullopt);
    platform::TimeZone::setDefaultTimeZone(savedZone);
    LiveListScreenTest::TearDown();
  }
  // The clock is set in UTC, so the zone's offset is taken off the wanted local hour. Noon at +8 h
  // gives 1767225600 + 43200 - 28800 = 1767240000, which is 04:00 UTC; 19.5 at -5 h gives 00:30
  // UTC on 2 January, while it is still 1 January on the phone.
  void setZoneAndLocalTime(int secondsFromGmt, double localHour) {
    platform::TimeZone::setDefaultTimeZone(*platform::TimeZone::timeZoneForSecondsFromGMT(secondsFromGmt));
    clock().setNow(kNewYear + localHour * 3600 - secondsFromGmt);
  }
  // The timeline of the category: programmes on channel 7001 (one of them on air so that no lookup of the
  // channel's live is needed) unless a test gives its own.
  void setTimeline(const json& items) {
    // Replaces only this category's entry in the service's data, under the id written as a string;
    // all other data stays. It has to run before the list asks, so the tests call it ahead of
    // open().
    json data = live.data();
    data["timeline"][std::to_string(kCategory)] = {{"today", items}};
    live.setData(data);
  }
  // Four programmes, none on air: three at 19:00 (subscribers 5, 9, 2) and one at 08:00. Channel 7001 has
  // a live without a name, so its lookup adds nothing.
  void setEveningTimeline() {
    // The three evening programmes are stored in the order 5, 9, 2 subscribers, so a list that
    // merely kept the service's order would fail the sorting checks.
    setTimeline(json::array({item(901, 7001, "晚间歌会", "19:00:00", "6,0", 5),
                             item(902, 7001, "夜读", "19:00:00", "1,2,3,4,5,6,0", 9),
                             item(903, 7001, "说书", "19:00:00", "1,3,5", 2),
                             item(904, 7001, "早间新闻", "08:00:00", "1,2,3,4,5", 4)}));
    json data = live.data();
    data["lives"].push_back({{"sid", 7001}, {"subSid", 7001}, {"liveId", 29001}, {"users", 0}, {"tabId", 11}});
    live.setData(data);
  }
  static std::shared_ptr<LiveCategory> timelineCategory() {
    auto c = category(kCategory, kParent, 1);
    c->setCateName(std::string("音乐节目"));
    return c;
  }
  // Shows the list for the category and waits for the network's answer.
  void open() {
    // The list is added and settled before it gets a category, so the posts counted below come
    // before the request under test.
    list = RecommendChannelTableView::create<NeoRecommendLiveTableView>(window->bounds(), model);
    window->addSubview(list);
    driver.settle();
    // Waiting for one post more than were counted here keeps an earlier answer from passing for
    // the one that setLiveCategory() brings.
    const size_t answers = postsOf(kNeoRecommendInfoByCategoryIdRequestNotification);
    list->setLiveCategory(timelineCategory());
    driver.settle(1);
    ASSERT_TRUE(waitPost(kNeoRecommendInfoByCategoryIdRequestNotification, answers + 1));
    settle();
    driver.settle(1);
  }
  platform::TableView& table() { return *list->tableView(); }
  // Scrolls the row into view before asking the table for its cell. The result is null when the
  // row holds another kind of cell, which lets itemOf() skip rows and lets tests assert the kind.
  template <class Cell>
  Cell* cell(int row) {
    driver.scrollToRow(&table(), IndexPath::forRow(row, 0));
    driver.settle(1);
    return dynamic_cast<Cell*>(table().cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
  }
  // A programme without an aid shows up as 0, so it fails a comparison instead of being dropped
  // from it.
  static std::vector<int64_t> aidsOf(const LiveModel::Timeline& programmes) {
    std::vector<int64_t> out;
    for (const auto& p : programmes) out.push_back(p->aid().value_or(0));
    return out;
  }
  // Asks the list for each height rather than measuring cells, so rows that are off the screen
  // count as well.
  std::vector<float> rowHeights() {
    std::vector<float> out;
    for (int i = 0; i < table().numberOfRowsInSection(0); ++i)
      out.push_back(list->heightForRowAtIndexPath(table(), IndexPath::forRow(i, 0)));
    return out;
  }
  // The slot row of programme `aid` and the item placed for it.
  ProgrammeItem* itemOf(int64_t aid) {
    for (int row = static_cast<int>(list->focalizeProgrammes().size()); row < table().numberOfRowsInSection(0); ++row) {
      auto* slot = cell<NeoRecommendProgrammeCell>(row);
      if (!slot) continue;
      for (const auto& it : slot->programmeItems())
        if (it->programme() && it->programme()->aid() == aid) return it.get();
    }
    return nullptr;
  }
  // Tests read the result by position as well as by size: the first tap's request is at 0 and the
  // cancelling one at 1.
  std::vector<kivotest::LivePeerRequest> subscribeRequests() const {
    return live.requestsTo(pg("/program/subscribe"));
  }

  platform::TimeZone savedZone;
  std::shared_ptr<NeoRecommendLiveTableView> list;
};

TEST(ProgrammeRepeatText, DaysReadMondayFirstAndSundayLast) {
  // The order of the input does not matter, repeated days count once and blanks are ignored, so
  // "3,3, 3" reads as Wednesday alone. Numbers outside 0 to 6 and non-numbers are dropped; when
  // nothing is left, only the bare prefix remains. All seven days give the "every day" text
  // instead of a list.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"1,2,3,4,5,6,0", "每天"},
      {"0,6,5,4,3,2,1", "每天"},
      {"1,3,5", "每周一、三、五"},
      {"6,0", "每周六、日"},
      {"1,2,3,4,5", "每周一、二、三、四、五"},
      {"1,2,3,4,5,6", "每周一、二、三、四、五、六"},
      {"0", "每周日"},
      {"3,3, 3", "每周三"},
      {"7,-1,x,", "每周"},
      {"", "每周"},
      {std::nullopt, "每周"},
  };
  for (const auto& [cycle, text] : cases) EXPECT_EQ(text, programmeRepeatText(cycle)) << cycle.value_or("(none)");
  // The seconds are cut off, and a time that has none comes back as it was.
  EXPECT_EQ("20:30", programmeSlotTimeText("20:30:00"));
  EXPECT_EQ("07:05", programmeSlotTimeText("07:05"));
}

// The zone is varied as well as the hour, because a rule that read the clock in GMT would still
// pass some of the cases. In the last one GMT already reads 00:30, where 08:00 would come next,
// but on the phone it is 19:30 and both start times are over.
TEST_F(TimelineTest, TheNextProgrammeOrNoneIsThePictureRowByTheTimeOfDayInThePhonesZone) {
  setEveningTimeline();
  struct Case {
    int secondsFromGmt;
    double localHour;
    std::vector<int64_t> pictures;
  };
  // Noon: the most subscribed of 19:00; 07:00: the 08:00 programme; 23:00: nothing starts later today.
  // The same instant as Beijing's noon is 04:00 in London, where 08:00 comes next.
  const std::vector<Case> cases = {
      {8 * 3600, 12, {902}}, {8 * 3600, 7, {904}}, {8 * 3600, 23, {}}, {0, 4, {904}}, {-5 * 3600, 19.5, {}}};
  open();
  // One list serves all the cases, so each also checks that the pictures of the case before are
  // replaced: the 23:00 case must take away the row that 07:00 left.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.secondsFromGmt) + " at " + std::to_string(c.localHour));
    setZoneAndLocalTime(c.secondsFromGmt, c.localHour);
    // The model holds the category's programmes now: starting the category again arranges them at once.
    list->setLiveCategory(timelineCategory());
    EXPECT_EQ(c.pictures, aidsOf(list->focalizeProgrammes()));
    // The 2 stands for the slot rows, one for each distinct start time. They stay whatever the
    // hour is; only the number of picture rows changes.
    EXPECT_EQ(static_cast<int>(c.pictures.size() + 2), table().numberOfRowsInSection(0));
    EXPECT_EQ((std::vector<std::string>{"08:00:00", "19:00:00"}), list->sortedKeys());
    // Within a slot the most subscribed programme leads: 9, 5, 2 subscribers give 902, 901, 903,
    // although the service lists 901 first.
    EXPECT_EQ((std::vector<int64_t>{902, 901, 903}), aidsOf(list->programmeDictionaryByTime().at("19:00:00")));
  }
}

TEST_F(TimelineTest, RowsAreThePicturesThenOneSlotPerStartTimeWithTheHeightsAndTheShortLastTimeLine) {
  setEveningTimeline();
  open();
  ASSERT_EQ(3, table().numberOfRowsInSection(0));
  // A picture row is 155 high. A slot row is 72 for one programme and 60 more for each further
  // one, so the three at 19:00 need 72 + 2 * 60 = 192.
  EXPECT_EQ((std::vector<float>{155, 72, 192}), rowHeights());
  auto* picture = cell<NeoRecommendFocalizeProgrammeCell>(0);
  ASSERT_NE(nullptr, picture);
  EXPECT_EQ("夜读", picture->programmeNameLabel->text());
  // The only picture row is also the last one, so it shows the time line that leads down into the
  // slots.
  EXPECT_FALSE(picture->timelineImageView()->isHidden());
  auto* morning = cell<NeoRecommendProgrammeCell>(1);
  ASSERT_NE(nullptr, morning);
  EXPECT_EQ("08:00", morning->time());
  // Only the last slot row cuts its time line short; this one has another slot below it, so its
  // line must run on.
  EXPECT_FALSE(morning->shouldTruncateTimeline());
  EXPECT_EQ(kParent, morning->categoryId());
  auto* evening = cell<NeoRecommendProgrammeCell>(2);
  ASSERT_NE(nullptr, evening);
  EXPECT_EQ("19:00", evening->time());
  EXPECT_TRUE(evening->shouldTruncateTimeline());
  ASSERT_EQ(3u, evening->programmeItems().size());
  EXPECT_EQ("9", evening->programmeItems()[0]->subscribeNumberLabel()->text());
  EXPECT_EQ("订阅", evening->programmeItems()[1]->operationTitleLabel()->text());
  // The third item sits two steps of 60 below the first: its button's top is 14 + 2 * 60 = 134 and
  // its number's is 27 + 2 * 60 = 147. These are the frames of an item that is not subscribed.
  EXPECT_EQ(Rect(200, 134, 110, 48), evening->programmeItems()[2]->operationButton()->frame());
  EXPECT_EQ(Rect(225, 147, 45, 21), evening->programmeItems()[2]->subscribeNumberLabel()->frame());
  EXPECT_TRUE(evening->programmeItems()[2]->subscribedLabel()->isHidden());
  shot("evening");
}

TEST_F(TimelineTest, ProgrammesOnAirArePictureRowsByAudienceAndOnlyTheLastShowsTheTimeLineStub) {
  // The smaller audience is stored first, 10 before 300, so the expected order 912, 911 can only
  // come from sorting by audience.
  setTimeline(json::array({item(911, 7002, "小型演出", "", "1", 3, 10, 1), item(912, 7002, "大型演出", "21:00:00", "1", 3, 300, 1)}));
  open();
  EXPECT_EQ((std::vector<int64_t>{912, 911}), aidsOf(list->focalizeProgrammes()));
  // The live one with a start time also has its slot; the one without has none.
  EXPECT_EQ((std::vector<std::string>{"21:00:00"}), list->sortedKeys());
  // Two pictures and one slot: 912 appears twice, as a picture and at 21:00, while 911 has no
  // start time and therefore no slot.
  EXPECT_EQ((std::vector<float>{155, 155, 72}), rowHeights());
  EXPECT_TRUE(cell<NeoRecommendFocalizeProgrammeCell>(0)->timelineImageView()->isHidden());
  EXPECT_FALSE(cell<NeoRecommendFocalizeProgrammeCell>(1)->timelineImageView()->isHidden());
}

TEST_F(TimelineTest, ASlotRowDrawsItsTimeLineTimeBubbleNamesRepeatDaysAndSeparators) {
  setEveningTimeline();
  open();
  struct Case {
    int row;
    float timelineHeight;
    std::vector<std::string> texts;
    size_t separators;
  };
  // Row 1 draws its line over the full 72. Row 2 is the last slot and 192 high, yet its line stops
  // at 57. There is one separator fewer than programmes, so one programme has none and three have
  // two.
  const std::vector<Case> cases = {
      {1, 72, {"08:00", "早间新闻", "每周一、二、三、四、五"}, 0},
      {2, 57, {"19:00", "夜读", "每天", "晚间歌会", "每周六、日", "说书", "每周一、三、五"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto* row = cell<NeoRecommendProgrammeCell>(c.row);
    ASSERT_NE(nullptr, row);
    // The row draws straight into a recorder, so texts, rectangles, fonts and colours are compared
    // as values and no pixels are involved.
    platform::RecordingGraphicsContext context;
    row->drawRect(context, row->bounds());
    EXPECT_EQ(c.texts, context.texts());
    std::vector<Rect> images, lines, textRects;
    const platform::RecordingGraphicsContext::Operation* timeText = nullptr;
    // Sorts the operations by kind and keeps their drawing order, which the index checks below
    // depend on. The first text has to be the time, so its operation is remembered for the font
    // and colour checks.
    for (const auto& op : context.operations()) {
      if (op.kind == Kind::Image) images.push_back(op.rect);
      if (op.kind == Kind::Line) lines.push_back(op.rect);
      if (op.kind == Kind::Text) {
        textRects.push_back(op.rect);
        if (!timeText) timeText = &op;
      }
      // Any filled rectangle in a slot row has to be the white box behind the time.
      if (op.kind == Kind::FillRect) {
        EXPECT_EQ(Rect(3, 26, 41, 18), op.rect);
        EXPECT_EQ(platform::Color::whiteColor(), op.color);
      }
    }
    const float h = row->bounds().height();
    ASSERT_EQ(2u, images.size());
    EXPECT_EQ(Rect(21, 0, 6, c.timelineHeight), images[0]);
    // The second image is 2 points taller than the row itself, so a row of 72 expects 74 and one
    // of 192 expects 194.
    EXPECT_EQ(Rect(46, 3, 270, h + 2), images[1]);
    ASSERT_NE(nullptr, timeText);
    EXPECT_EQ("Helvetica-Light", timeText->font.name);
    EXPECT_EQ(16, timeText->font.pointSize);
    EXPECT_NE(nullptr, timeText->color.pattern);  // the time line's picture as the text's colour
    EXPECT_EQ(Rect(3.5f, 25, 41, 14), textRects[0]);
    // Text 0 is the time; after it each programme adds two, its name and its repeat days. For the
    // third programme k is 2, so texts 5 and 6 are expected at y 16 + 120 = 136 and 40 + 120 =
    // 160.
    for (size_t k = 0; 1 + 2 * k < textRects.size(); ++k) {
      EXPECT_EQ(Rect(60, 16 + 60.0f * k, 140, 22), textRects[1 + 2 * k]);
      EXPECT_EQ(Rect(60, 40 + 60.0f * k, 140, 20), textRects[2 + 2 * k]);
    }
    ASSERT_EQ(c.separators, lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
      // Lines are kept as origin = from, size = to - from.
      EXPECT_EQ(Rect(53, 68 + 60.0f * k, 260, 0), lines[k]);
    }
  }
}

TEST_F(TimelineTest, AnAccountSubscribesAndCancelsAndTheRowFollowsTheModel) {
  loginAlice();
  setEveningTimeline();
  open();
  ProgrammeItem* night = itemOf(902);
  ASSERT_NE(nullptr, night);
  // Holding the answer back keeps the request running until release(), so the spinner and the
  // second tap can be checked without racing the service.
  live.holdNext(pg("/program/subscribe"), "subscribe");
  ASSERT_TRUE(driver.tap(night->operationButton())) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return subscribeRequests().size() == 1; }));
  EXPECT_EQ("902", subscribeRequests()[0].param("aid"));
  EXPECT_EQ("7001", subscribeRequests()[0].param("sid"));
  EXPECT_EQ("0", subscribeRequests()[0].param("cancel"));
  EXPECT_TRUE(night->subscribingSpinner()->isAnimating());
  EXPECT_TRUE(night->operationTitleLabel()->isHidden());
  // A second tap while the request runs sends nothing more.
  ASSERT_TRUE(driver.tap(night->operationButton())) << driver.lastError();
  settle();
  EXPECT_EQ(1u, subscribeRequests().size());
  live.release("subscribe");
  // The same item is read before and after the answer: the row changes in place, from 9 to 10
  // subscribers, and its button now offers to cancel.
  ASSERT_TRUE(waitPost(kSubscribeNeoRecommendProgramNotification));
  settle();
  EXPECT_FALSE(night->subscribingSpinner()->isAnimating());
  EXPECT_FALSE(night->operationTitleLabel()->isHidden());
  EXPECT_EQ("取消", night->operationTitleLabel()->text());
  EXPECT_EQ("10", night->subscribeNumberLabel()->text());
  EXPECT_FALSE(night->subscribedLabel()->isHidden());
  // The number gets a smaller font once the subscribed label is shown with it.
  EXPECT_EQ(11, night->subscribeNumberLabel()->font().pointSize);
  EXPECT_TRUE(statisticSent("sjkivoclasschan 1008"));
  shot("subscribed");

  // The same button now sends cancel=1, because the item takes the action from the state the first
  // answer left in the model.
  ASSERT_TRUE(driver.tap(night->operationButton())) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return subscribeRequests().size() == 2; }));
  EXPECT_EQ("1", subscribeRequests()[1].param("cancel"));
  ASSERT_TRUE(waitPost(kUnsubscribeNeoRecommendProgramNotification));
  settle();
  EXPECT_EQ("订阅", night->operationTitleLabel()->text());
  EXPECT_EQ("9", night->subscribeNumberLabel()->text());
  EXPECT_TRUE(night->subscribedLabel()->isHidden());
  // Looks at the service's own record for the account, so the test proves that the cancellation
  // arrived there and not only that the row's text changed back.
  const json mine = live.data()["timelineSubs"][std::to_string(kAliceUid)];
  EXPECT_EQ(mine.end(), std::find(mine.begin(), mine.end(), json(902)));
}

TEST_F(TimelineTest, AFailedSubscribeEndsTheSpinnerAndKeepsTheState) {
  loginAlice();
  setEveningTimeline();
  open();
  // The next subscribe request gets a 500. The usual subscribe notification is posted for a
  // failure too, which is why the wait below works for both outcomes.
  live.scriptNext(pg("/program/subscribe"), kivotest::HttpResponse::text(500, "down"));
  ASSERT_TRUE(driver.tap(itemOf(902)->operationButton())) << driver.lastError();
  ASSERT_TRUE(waitPost(kSubscribeNeoRecommendProgramNotification));
  settle();
  driver.settle(1);
  // Fetched again after the list has settled, so that the checks read the item now on the row. It
  // must offer the subscription again, so that the user can retry.
  ProgrammeItem* night = itemOf(902);
  ASSERT_NE(nullptr, night);
  EXPECT_FALSE(night->subscribingSpinner()->isAnimating());
  EXPECT_EQ("订阅", night->operationTitleLabel()->text());
  EXPECT_FALSE(night->operationTitleLabel()->isHidden());
}

TEST_F(TimelineTest, AGuestsTapOffersTheLoginAndTheSubscriptionGoesOutByItselfAfterIt) {
  setEveningTimeline();
  navigator.guest = true;
  open();
  // The tap runs into the guest check, which offers the login. The programme's aid is kept aside
  // and no request leaves yet.
  ASSERT_TRUE(driver.tap(itemOf(904)->operationButton())) << driver.lastError();
  EXPECT_EQ(1, navigator.guestChecks);
  EXPECT_EQ(std::optional<int64_t>(904), ProgrammeItem::pendingSubscribeAid());
  settle();
  EXPECT_TRUE(subscribeRequests().empty());

  navigator.guest = false;
  // Counted before the login, so that the wait below needs a request the login caused and not the
  // one from open().
  const size_t asked = requestsTo(pg("/program/userSubProgramsWithStatus"));
  loginAlice();
  // The login's reload asks again at once, though the timeline is fresh.
  ASSERT_TRUE(runUntil([&] { return requestsTo(pg("/program/userSubProgramsWithStatus")) > asked; }));
  // No second tap happens here: the reload after the login finds the kept aid and sends the
  // subscription itself.
  ASSERT_TRUE(runUntil([&] { return subscribeRequests().size() == 1; }));
  EXPECT_EQ("904", subscribeRequests()[0].param("aid"));
  EXPECT_EQ("0", subscribeRequests()[0].param("cancel"));
  // The kept aid is gone once the request is out, so later reloads do not subscribe again.
  EXPECT_FALSE(ProgrammeItem::pendingSubscribeAid());
  ASSERT_TRUE(waitPost(kSubscribeNeoRecommendProgramNotification));
  settle();
  driver.settle(1);
  EXPECT_EQ("取消", itemOf(904)->operationTitleLabel()->text());
  // Still one check, so the subscription that went out by itself did not offer the login a second
  // time.
  EXPECT_EQ(1, navigator.guestChecks);
}

TEST_F(TimelineTest, APictureRowsTapReportsTheCategoryAndJoinsTheChannel) {
  loginAlice();
  setEveningTimeline();
  open();
  auto* picture = cell<NeoRecommendFocalizeProgrammeCell>(0);
  ASSERT_NE(nullptr, picture);
  ASSERT_TRUE(driver.tap(picture->tapControl.get())) << driver.lastError();
  // The whole list is compared, so a tap that joined twice would fail as well. The channel is the
  // programme's own sid, 7001.
  EXPECT_EQ(std::vector<int32_t>{7001}, navigator.joinedSids);
  EXPECT_TRUE(statisticSent("sjkivoclasschan 1008"));
}

TEST_F(TimelineTest, AFailureToastsOnlyAfterAPullAndKeepsTheRows) {
  // Late in the day there is no picture row, so every reload asks the service again.
  setZoneAndLocalTime(8 * 3600, 23);
  setEveningTimeline();
  open();
  ASSERT_EQ(2, table().numberOfRowsInSection(0));
  // An automatic reload that fails says nothing.
  live.scriptNext(pg("/program/userSubProgramsWithStatus"), kivotest::HttpResponse::text(500, "down"));
  list->autoReload();
  driver.settle(1);
  // Waits until the latest post carries the error. The post left over from open() has none, so it
  // cannot end the wait early.
  ASSERT_TRUE(runUntil([&] {
    const auto* p = lastPost(kNeoRecommendInfoByCategoryIdRequestNotification);
    return p && p->info.has(kLiveRequestError);
  }));
  settle();
  driver.settle(1);
  EXPECT_FALSE(toastShown(RecommendChannelTableView::kRefreshFailedText));
  // The failure must end the reload even though it is silent, or the pull further down would meet
  // a list that is still busy.
  EXPECT_FALSE(list->isReloading());
  // The user's pull that fails shows the toast; the rows stay.
  const size_t failures = postsOf(kNeoRecommendInfoByCategoryIdRequestNotification);
  live.scriptNext(pg("/program/userSubProgramsWithStatus"), kivotest::HttpResponse::text(500, "down"));
  // A downward drag of 150 points is the user's pull. It makes the reload a manual one, the only
  // difference from the silent failure above.
  ASSERT_TRUE(driver.drag(&table(), 0, 150, 0.5, 10)) << driver.lastError();
  ASSERT_TRUE(waitPost(kNeoRecommendInfoByCategoryIdRequestNotification, failures + 1));
  settle();
  EXPECT_TRUE(toastShown(RecommendChannelTableView::kRefreshFailedText));
  EXPECT_EQ(2, table().numberOfRowsInSection(0));
}

TEST_F(TimelineTest, AnAnswerOfAnotherCategoryIsIgnoredAndOneFromTheCacheKeepsTheRefreshRunning) {
  setEveningTimeline();
  open();
  // With picture rows and slots held, an automatic reload within 600 s is answered by nobody.
  list->autoReload();
  driver.settle(1);
  ASSERT_TRUE(list->isReloading());
  // A programme the list already holds goes back in as the payload, so the posts below carry a
  // real object and need no request.
  const auto programme = list->programmeDictionaryByTime().at("08:00:00").front();
  platform::Value items{platform::Value::Array{platform::Value(std::static_pointer_cast<platform::Object>(programme))}};
  // Posts what the model would post, with the category and the source chosen by the test. That
  // gives exact control over the two values the list has to tell apart.
  auto post = [&](int64_t categoryId, const char* from) {
    platform::NotificationCenter::defaultCenter().post(
        kNeoRecommendInfoByCategoryIdRequestNotification, nullptr,
        platform::Value(platform::Value::Dictionary{{kCategoryNeoRecommendPrograms, items},
                                                    {kNeoRecommendCategoryID, platform::Value(categoryId)},
                                                    {kDataFrom, platform::Value(from)}}));
  };
  // It comes from the network and holds one programme, so accepting it would shrink the table and
  // end the refresh. The unchanged 3 rows show that the category id is checked.
  post(9001, kDataFromNet);
  EXPECT_EQ(3, table().numberOfRowsInSection(0));
  // At noon the 08:00 programme alone makes one slot row and no picture row.
  post(kCategory, kDataFromCache);
  EXPECT_EQ(1, table().numberOfRowsInSection(0));
  // A cached answer fills the rows, but the network's answer is still to come, so the refresh goes
  // on.
  EXPECT_TRUE(list->isReloading());
}

}  // namespace
