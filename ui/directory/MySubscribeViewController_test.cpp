// My subscriptions against the loopback live-show service: the requests and read marks of an account,
// the three sections with their badges, taps, the delete titles and requests by row kind, the edit button,
// the inert list of a guest and the header for nothing on air.
#include "ui/directory/MySubscribeViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "ui/directory/DirectoryLayouts.h"
#include "testing/support/directory/LiveListTestSupport.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

namespace {

using platform::IndexPath;

class MySubscribeTest : public directorytest::LiveListScreenTest {
 protected:
  // The window lets go of the navigation controller first, then the two fixture pointers are
  // dropped, so the screen is gone before the base fixture takes down what the screen ran against.
  void TearDown() override {
    window->setRootViewController(nullptr);
    nav.reset();
    screen.reset();
    LiveListScreenTest::TearDown();
  }
  // Builds the screen on the fixture's model inside a navigation controller. Login must come
  // before this, because viewDidLoad reads the login type once and does not look again.
  void open() {
    screen = std::make_shared<MySubscribeViewController>(model);
    nav = std::make_shared<platform::NavigationController>(screen);
    window->setRootViewController(nav);
    driver.settle();
  }
  // Opens the screen for alice and waits for both answers.
  void openForAlice() {
    // Logs in first so that the screen takes the user's path. Both notifications are awaited
    // because they answer separate requests and either may come last; the header is settled only
    // after both. A failed assertion here leaves this helper, not the calling test.
    loginAlice();
    open();
    ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
    ASSERT_TRUE(waitPost(kMyFolloweeRequestedNotification));
    settle();
    driver.settle(1);
  }
  RecommendChannelTableSubscribeView& list() { return *screen->tableViewSubscribe; }
  platform::TableView& table() { return *list().tableView(); }
  // Scrolls first, since a table keeps cells only for rows in view. The pointer belongs to the
  // table and the cell may be reused after another scroll, so finish with one result before asking
  // for the next.
  platform::TableViewCell* cell(int section, int row) {
    driver.scrollToRow(&table(), IndexPath::forRow(row, section));
    driver.settle(1);
    return table().cellForRowAtIndexPath(IndexPath::forRow(row, section));
  }
  // The row of section 0 showing the live of that anchor, or -1.
  int liveRow(int liveId) {
    // Looks the live up in the list's own data, so the answer holds only until a row is removed or
    // the data is renewed.
    const auto& lives = list().subscriteData()->playingLiveInMyFollows();
    for (size_t i = 0; i < lives.size(); ++i)
      if (lives[i]->liveId().value_or(0) == liveId) return static_cast<int>(i);
    return -1;
  }

  std::shared_ptr<MySubscribeViewController> screen;
  std::shared_ptr<platform::NavigationController> nav;
};

// Fills the model with unread notices first, because the read mark can be observed only when the
// count falls from above zero.
TEST_F(MySubscribeTest, ForAnAccountTheFolloweesAndTheContentAreAskedForAndTheNoticesMarkedRead) {
  loginAlice();
  model->requestNewMySubcribeLive();
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
  ASSERT_TRUE(runUntil([&] { return model->subscribeNotifyInfo()->countOfNewShows() > 0; }));
  // These counts are taken after the first request has been answered, so what is compared later
  // comes from opening the screen.
  const size_t badges = postsOf(kIconBadgeShouldChangeNotification);
  const size_t contentAsked = requestsTo(lv("/live/queryLivesAndPrograms"));
  const size_t followeesAsked = requestsTo(lv("/homepage/myAnchors"));
  open();
  EXPECT_EQ(0, model->subscribeNotifyInfo()->countOfNewShows());
  EXPECT_GT(postsOf(kIconBadgeShouldChangeNotification), badges);
  // Requests reach the service some time after the screen opens, so they are waited for, while the
  // read mark above is checked at once.
  ASSERT_TRUE(runUntil([&] { return requestsTo(lv("/homepage/myAnchors")) > followeesAsked; }));
  ASSERT_TRUE(runUntil([&] { return requestsTo(lv("/live/queryLivesAndPrograms")) > contentAsked; }));
  auto* title = dynamic_cast<Kivo2NavigationTitleView*>(screen->navigationItem().titleView.get());
  ASSERT_NE(nullptr, title);
  EXPECT_EQ("直播通知", title->title());
}

// Expects 3, 1 and 1 rows, then checks one cell of each section and taps one row of each.
TEST_F(MySubscribeTest, TheThreeSectionsShowTheLivesTheProgrammesOnAirAndTheComingOnesAndTapsJoin) {
  openForAlice();
  ASSERT_NE(nullptr, list().subscriteData());
  ASSERT_EQ(3, table().numberOfSections());
  EXPECT_EQ(3, table().numberOfRowsInSection(0));
  EXPECT_EQ(1, table().numberOfRowsInSection(1));
  EXPECT_EQ(1, table().numberOfRowsInSection(2));
  auto* onAir = dynamic_cast<RecommendChannelTableViewSubscribeProgramCell*>(cell(1, 0));
  ASSERT_NE(nullptr, onAir);
  EXPECT_EQ("Cup final", onAir->liveName->text());
  EXPECT_EQ("recommendchannelcell_live.png", onAir->badgeName());
  // The clock tells the two programme rows apart: shown on air, hidden for one to come, where
  // subcCount2 shows instead.
  EXPECT_FALSE(onAir->clock->isHidden());
  auto* coming = dynamic_cast<RecommendChannelTableViewSubscribeProgramCell*>(cell(2, 0));
  ASSERT_NE(nullptr, coming);
  EXPECT_EQ("民谣之夜", coming->liveName->text());
  EXPECT_EQ("recommendchannelcell_yugao.png", coming->badgeName());
  EXPECT_TRUE(coming->clock->isHidden());
  EXPECT_FALSE(coming->subcCount2->isHidden());
  auto* first = dynamic_cast<RecommendChannelTableViewSubscribeLiveCell*>(cell(0, 0));
  ASSERT_NE(nullptr, first);
  EXPECT_FALSE(first->anchorName->text().empty());
  shot("sections");

  // forRow takes the row first and the section second, so (0, 1) below is the first programme on
  // air.
  ASSERT_TRUE(driver.tapRow(&table(), IndexPath::forRow(0, 0))) << driver.lastError();
  ASSERT_EQ(1u, navigator.joinedLives.size());
  // Compares the pointers: the navigator must get the very record the list holds.
  EXPECT_EQ(list().subscriteData()->playingLiveInMyFollows()[0], navigator.joinedLives[0]);
  ASSERT_TRUE(driver.tapRow(&table(), IndexPath::forRow(0, 1))) << driver.lastError();
  EXPECT_EQ(std::vector<int32_t>{4001}, navigator.joinedSids);
  // A programme to come must join nothing, so both counts stay at 1 from the two taps before.
  ASSERT_TRUE(driver.tapRow(&table(), IndexPath::forRow(0, 2))) << driver.lastError();
  EXPECT_EQ(1u, navigator.joinedSids.size());
  EXPECT_EQ(1u, navigator.joinedLives.size());
  EXPECT_FALSE(table().indexPathForSelectedRow().has_value());
}

TEST_F(MySubscribeTest, TheProgrammeRowsDrawTheirBadgesAndMarksAsPicturesNotFilledBoxes) {
  openForAlice();
  // Read from the drawn screen: each badge carries a white mark, each small mark lies on the white row with
  // the row showing between its strokes.
  for (int section : {1, 2}) {
    auto* row = dynamic_cast<RecommendChannelTableViewSubscribeProgramCell*>(cell(section, 0));
    ASSERT_NE(nullptr, row);
    driver.settle();
    // Brightness tells a picture from a plain box: a white box would have nothing dark and a dark
    // box nothing near white, so both limits are needed.
    const auto badge = driver.drawnArea(row->live.get());
    ASSERT_GT(badge.pixels, 0) << "section " << section;
    EXPECT_GT(badge.nearWhitePixels, 0) << "section " << section;
    EXPECT_LT(badge.darkest, 0.8f) << "section " << section;
    std::vector<platform::ImageView*> marks{row->subcCount2.get()};
    // Picks the marks that setPlaying leaves visible: two on air, one to come. A hidden mark would
    // fail the check in the loop.
    if (section == 1) marks = {row->subcCount.get(), row->clock.get()};
    for (auto* icon : marks) {
      ASSERT_FALSE(icon->isHidden());
      const auto drawn = driver.drawnArea(icon);
      ASSERT_GT(drawn.pixels, 0) << "section " << section;
      EXPECT_GT(drawn.nearWhitePixels, 0) << "section " << section;
      EXPECT_LT(drawn.darkest, 0.7f) << "section " << section;
    }
  }
}

// Runs three deletions, one for each request kind: a subscribed live, a programme and a followed
// live.
TEST_F(MySubscribeTest, DeleteTitlesFollowTheRowKindAndDeletingSendsTheMatchingRequest) {
  openForAlice();
  const int followed = liveRow(20001), subscribed = liveRow(20003);
  ASSERT_GE(followed, 0);
  ASSERT_GE(subscribed, 0);
  // The notice kind the live was subscribed under, which the cancellation names.
  list().subscriteData()->playingLiveInMyFollows()[subscribed]->setCateId(1001);
  struct Case {
    IndexPath path;
    const char* title;
    std::string request;
  };
  // The paths are worked out once, before any deletion. The first case removes the subscribed
  // live, so the third path stays right only while the followed live stands above it in the list.
  const std::vector<Case> cases = {
      {IndexPath::forRow(subscribed, 0), "取消订阅", lv("/live/noticeSubscribe")},
      {IndexPath::forRow(0, 2), "取消订阅", lv("/live/subscribe")},
      {IndexPath::forRow(liveRow(20001), 0), "取消关注", lv("/live/followv2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const int rowsBefore = table().numberOfRowsInSection(c.path.section);
    const size_t sent = requestsTo(c.request);
    // Brings the row into view, as the swipe needs it on screen.
    ASSERT_NE(nullptr, cell(c.path.section, c.path.row));
    ASSERT_TRUE(table().swipeToDelete(c.path));
    driver.settle();
    ASSERT_NE(nullptr, driver.findByText(c.title)) << driver.screenTextJoined();
    if (c.path.section == 0 && c.path.row == followed) shot("delete-button");
    ASSERT_TRUE(driver.tap(c.title)) << driver.lastError();
    // Exactly one request may go out. The row count is awaited separately because the row leaves
    // only after the answer.
    ASSERT_TRUE(runUntil([&] { return requestsTo(c.request) == sent + 1; }));
    ASSERT_TRUE(runUntil([&] { return table().numberOfRowsInSection(c.path.section) == rowsBefore - 1; }));
    driver.settle(1);
  }
}

TEST_F(MySubscribeTest, AFailedUnfollowToastsAndARowOfAnotherKindSendsNothing) {
  openForAlice();
  // The refusal is scripted and also held back, which keeps the request in flight long enough to
  // test the row in that state. Releasing it lets the error through.
  live.scriptNext(lv("/live/followv2"), kivotest::HttpResponse::json(R"({"code":4,"message":"no"})"));
  live.holdNext(lv("/live/followv2"), "answer");
  const IndexPath path = IndexPath::forRow(liveRow(20001), 0);
  ASSERT_NE(nullptr, cell(0, path.row));
  ASSERT_TRUE(table().swipeToDelete(path));
  driver.settle();
  ASSERT_TRUE(driver.tap("取消关注")) << driver.lastError();
  // In flight the row cannot be deleted again.
  EXPECT_FALSE(list().canEditRowAtIndexPath(table(), path));
  live.release("answer");
  ASSERT_TRUE(runUntil([&] { return toastShown("取消关注失败，请重试。"); }));
  // A refused unfollow keeps the row, so the section still has its three.
  EXPECT_EQ(3, table().numberOfRowsInSection(0));

  // A live whose kind is neither followed nor subscribed.
  list().subscriteData()->playingLiveInMyFollows()[0]->setSubscribeType(3);
  const size_t before = live.requestCount();
  // Calls the handler directly, so that its choice by kind is tested without the swipe. Comparing
  // the total request count catches a request of any sort.
  list().commitEditingStyle(table(), platform::TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 0));
  settle();
  EXPECT_EQ(before, live.requestCount());
}

TEST_F(MySubscribeTest, TheEditButtonSwitchesBetweenEditAndDone) {
  openForAlice();
  ASSERT_NE(nullptr, screen->editButton);
  EXPECT_EQ("编辑", screen->editButton->titleForState(platform::ControlStateNormal));
  ASSERT_TRUE(driver.tap(screen->editButton.get())) << driver.lastError();
  EXPECT_TRUE(table().isEditing());
  EXPECT_EQ("完成", screen->editButton->titleForState(platform::ControlStateNormal));
  // The highlighted title is checked too, since the handler sets it separately from the normal
  // one.
  EXPECT_EQ("完成", screen->editButton->titleForState(platform::ControlStateHighlighted));
  ASSERT_TRUE(driver.tap(screen->editButton.get())) << driver.lastError();
  EXPECT_FALSE(table().isEditing());
  EXPECT_EQ("编辑", screen->editButton->titleForState(platform::ControlStateNormal));
}

// No login comes before open(), so viewDidLoad takes the guest's path. The header stays away
// because checkEmpty demands a user login.
TEST_F(MySubscribeTest, AGuestsListSendsNothingAndTakesNoTouch) {
  const size_t before = live.requestCount();
  open();
  settle();
  EXPECT_EQ(before, live.requestCount());
  EXPECT_FALSE(list().isUserInteractionEnabled());
  EXPECT_EQ(nullptr, table().tableHeaderView());
}

TEST_F(MySubscribeTest, WithNothingOnAirTheHeaderShowsOnlyWhenTheUserFollowsSomeone) {
  nlohmann::json data = live.data();
  // Removes the lives and the reservations but keeps the followees, so that only the number of
  // followees decides about the header.
  data["lives"] = nlohmann::json::array();
  data["reservations"] = nlohmann::json::object();
  live.setData(data);
  openForAlice();
  EXPECT_EQ(2, list().myFollowCount());
  ASSERT_NE(nullptr, list().noPlayingLive());
  EXPECT_EQ(list().noPlayingLive(), table().tableHeaderView());
  shot("nothing-on-air");
  // Discards the first screen so that the second starts with no header and a count of zero.
  window->setRootViewController(nullptr);
  nav.reset();
  screen.reset();

  data["follows"][std::to_string(kAliceUid)] = nlohmann::json::array();
  live.setData(data);
  // Clears the recorded notifications, so that the waits below are met by the second screen's
  // answers and not by the first's.
  modelPosts.clear();
  open();
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
  ASSERT_TRUE(waitPost(kMyFolloweeRequestedNotification));
  settle();
  EXPECT_EQ(0, list().myFollowCount());
  EXPECT_EQ(nullptr, table().tableHeaderView());
}

// Fills the cells directly, without a table, from records with most fields unset. Missing numbers
// and times must give empty texts, not "0" or a lone unit.
TEST_F(MySubscribeTest, NullFieldsOfTheServiceShowEmptyLabels) {
  registerDirectoryLayouts();
  auto objects = platform::Layouts::loadNibNamed(kSubscribeCellLayout, nullptr);
  auto programRow = platform::Layouts::first<RecommendChannelTableViewSubscribeProgramCell>(objects);
  auto liveRow = platform::Layouts::first<RecommendChannelTableViewSubscribeLiveCell>(objects);
  ASSERT_NE(nullptr, programRow);
  ASSERT_NE(nullptr, liveRow);
  auto program = std::make_shared<ProgramInfo>();
  program->setAid(9);
  program->setName("夜读");
  programRow->setLiveModel(model.get());
  programRow->setProgramInfo(program);
  EXPECT_EQ("夜读", programRow->liveName->text());
  EXPECT_EQ("", programRow->onlineUserCount->text());
  EXPECT_EQ("", programRow->liveTime->text());
  // The same record is filled in and set again, which shows that the labels are renewed on each
  // call.
  program->setUsers(7);
  program->setStart(1766080000000);
  programRow->setProgramInfo(program);
  EXPECT_EQ("7", programRow->onlineUserCount->text());
  // Checks only that a text appears, not what it says.
  EXPECT_FALSE(programRow->liveTime->text().empty());

  auto info = std::make_shared<LiveInfo>();
  liveRow->setLiveModel(model.get());
  liveRow->setLiveInfo(info);
  EXPECT_EQ("", liveRow->anchorName->text());
  EXPECT_EQ("", liveRow->onlineUserCount->text());
  EXPECT_EQ("", liveRow->liveTime->text());
  // A live without a category still gets a category text, unlike the other labels.
  EXPECT_EQ("稀奇", liveRow->catName->text());
  info->setLiveTime(12);
  liveRow->setLiveInfo(info);
  EXPECT_EQ("12 min", liveRow->liveTime->text());
}

}  // namespace
