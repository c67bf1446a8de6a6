// The followees-and-fans screen with alice signed in, against the loopback live-show service: the tab
// titles and counts, live anchors first, the fan list's loading row and paging, unfollowing by a swipe
// on the own list only, the live button's join, rows opening homepages, and failures keeping what shows.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/ui/Layouts.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRenderer.h"
#include "testing/support/service/live/LiveHosts.h"
#include "service/types/account/UserInfo.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRequestNames.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/profile/FolloweesAndFansViewController.h"
#include "ui/profile/FriendOrStrangerPersonalCenterViewController.h"

namespace {

using nlohmann::json;
using platform::IndexPath;

constexpr int64_t kCarolUid = 10003;

// Each test starts with alice logged in, the service's data in place and the recorded posts
// observed. A test then calls open() to show the screen and settleUntil() to wait for answers. The
// live model sends its requests on its own time, so a check made straight after an action can
// still see the old state.
class FolloweesAndFansTest : public profiletest::ProfileScreenTest {
 protected:
  void SetUp() override {
    ProfileScreenTest::SetUp();
    // Alice (10001) follows ten anchors, three of them live now, and has 60 fans; carol follows one.
    json users = json::array();
    json lives = json::array();
    json follows = json::object();
    json aliceFollows = json::array();
    // For i = 2 the anchor is 30002, live at sid 5002 and subSid 7. The live ones sit at 2, 5 and
    // 8, neither first nor adjacent, so the list shows them on top only if something reorders it.
    for (int i = 0; i < 10; ++i) {
      const int64_t anchor = 30000 + i;
      users.push_back({{"uid", anchor}, {"nick", "anchor" + std::to_string(i)}, {"sex", i % 2}, {"flowerNum", i},
                       {"isVip", i == 1 ? 1 : 0}});
      aliceFollows.push_back(anchor);
      if (i == 2 || i == 5 || i == 8)
        lives.push_back({{"sid", 5000 + i}, {"subSid", 7}, {"liveId", anchor}, {"users", 10}, {"tabId", 11}});
    }
    follows[std::to_string(kAliceUid)] = aliceFollows;
    // Each of the uids 40000 to 40059 follows alice alone. Sixty is more than the 50 fans that one
    // page brings, which the paging test relies on.
    for (int i = 0; i < 60; ++i) follows[std::to_string(40000 + i)] = json::array({kAliceUid});
    // Carol follows 30001, who is not live, and nobody's list names carol, so her fan list comes
    // back empty.
    follows[std::to_string(kCarolUid)] = json::array({30001});
    // The default data is loaded first and three of its keys are replaced, which keeps the rest of
    // what the service needs. All of it is in place before the service starts and before the login
    // sends the first requests.
    ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    json data = live.data();
    data["users"] = users;
    data["lives"] = lives;
    data["follows"] = follows;
    live.setData(data);
    ASSERT_TRUE(live.start());
    // Alice is the one user let in, and only with a ticket that the frontend itself knows for her.
    live.setTicketChecker([this](int64_t uid, const std::string& ticket) {
      return uid == kAliceUid && frontend->checkToken("alice_pp", ticket).has_value();
    });
    livetest::pointLiveHostsAt(live);
    for (const char* name : {kOtherFolloweeRequestedNotification, kOtherFanCountRequestedNotification})
      platform::NotificationCenter::defaultCenter().addObserver(&livePosts, name, [this](const platform::Notification& n) {
        livePosts.push_back(n.name);
      });
    launch();
    AppModel::sharedObject().authModel()->login("alice", "password");
    ASSERT_TRUE(waitIm(kImLoggedinNotification));
    ASSERT_TRUE(runUntil([&] { return ImModel::sharedObject()->myInfo() != nullptr; }));
    // The live model asks for the own followees at the login; that answer is in before a test holds one.
    ASSERT_TRUE(runUntil([&] { return AppModel::sharedObject().liveModel()->myFollowees().has_value(); }));
    // Lets the login's remaining screen work finish, so that a test's first open() or holdNext()
    // starts from a quiet state.
    driver.settle();
  }
  // The observer goes first because its callback writes into this fixture. The screen is released
  // before the base tears the application down, and the service stops last so that it is still
  // there while both go.
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&livePosts);
    screen.reset();
    ProfileScreenTest::TearDown();
    live.stop();
  }

  // A null owner opens alice's own lists. The reference stays valid while the screen member holds
  // the controller, so a second call in one test would end the first reference.
  FolloweesAndFansViewController& open(std::shared_ptr<UserInfo> owner = nullptr) {
    screen = std::make_shared<FolloweesAndFansViewController>(std::move(owner));
    delegate->pushViewController(screen, true);
    driver.settle();
    EXPECT_EQ(top(), screen.get());
    return *screen;
  }
  std::shared_ptr<UserInfo> carol() {
    auto user = std::make_shared<UserInfo>();
    user->setUid(static_cast<uint32_t>(kCarolUid));
    return user;
  }
  std::string followeeTitle() const { return screen->followeeButton->titleForState(platform::ControlStateNormal); }
  std::string fansTitle() const { return screen->fansButton->titleForState(platform::ControlStateNormal); }
  // Counts every request to the path since the service started, the login's included. Tests
  // therefore compare with a count taken earlier instead of expecting an absolute number.
  size_t asked(const std::string& path) const { return live.requestsTo(std::string(kivotest::LivePeer::kLivePrefix) + path).size(); }
  // Requests of the path about carol.
  size_t askedAboutCarol(const std::string& path) const {
    // The uid filter leaves out requests about alice that go to the same paths.
    size_t n = 0;
    for (const auto& r : live.requestsTo(std::string(kivotest::LivePeer::kLivePrefix) + path))
      n += r.param("uid") == std::to_string(kCarolUid);
    return n;
  }
  // Waits until the live model has answered and the screen has redrawn.
  bool settleUntil(const std::function<bool()>& done) {
    // The result is kept across the settling, so a timeout still reaches the caller's assertion
    // while the screen is brought up to date either way.
    const bool ok = runUntil(done);
    driver.settle();
    return ok;
  }
  // The row is scrolled into view first so that the table has a cell for it. The result is null
  // when the row holds another kind of cell, such as a placeholder or the loading row. The table
  // keeps the cell; the pointer is not to be held across a reload.
  FolloweesAndFansCell* userCell(platform::TableView& table, int row) {
    driver.scrollToRow(&table, IndexPath::forRow(row, 0));
    driver.settle();
    return dynamic_cast<FolloweesAndFansCell*>(table.cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
  }

  // Knows just the two names observed in SetUp; any other name counts as 0.
  size_t postsOf(const std::string& name) const { return std::count(livePosts.begin(), livePosts.end(), name); }

  kivotest::LivePeer live;
  std::shared_ptr<FolloweesAndFansViewController> screen;
  // The names of the observed posts in order of arrival. Its address is also the observer key that
  // TearDown removes.
  std::vector<std::string> livePosts;
};

TEST_F(FolloweesAndFansTest, OwnListsCountTheirEntriesAndPutTheLiveAnchorsFirst) {
  auto& s = open();
  EXPECT_TRUE(s.isMySelf());
  // Both titles are awaited because the two counts come from separate answers, in no fixed order.
  ASSERT_TRUE(settleUntil([&] { return followeeTitle() == "我的关注(10)" && fansTitle() == "我的粉丝(60)"; }));
  ASSERT_TRUE(s.followeesList());
  const auto& list = *s.followeesList();
  // With three anchors live, rows 0 to 2 must carry a sidSsid and rows 3 to 9 none.
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->sidSsid().has_value(), i < 3) << i;
  EXPECT_EQ(list[0]->uid(), 30002);  // the order within the live ones is kept
  auto* liveCell = userCell(*s.followeeTableView, 0);
  ASSERT_NE(liveCell, nullptr);
  EXPECT_FALSE(liveCell->livingButtonView->isHidden());
  EXPECT_EQ(liveCell->accessoryType, platform::TableViewCellAccessoryType::None);
  // Row 3 is the first anchor who is not live; the disclosure arrow stands where a live row has
  // its button.
  auto* quiet = userCell(*s.followeeTableView, 3);
  EXPECT_TRUE(quiet->livingButtonView->isHidden());
  EXPECT_EQ(quiet->accessoryType, platform::TableViewCellAccessoryType::DisclosureIndicator);
  shot("own-followees");
}

// The columns (in points, on the drawn screen) between the first and the last dark pixel inside a view: the
// ink of its text.
std::pair<float, float> inkColumns(const platform::View& view) {
  // Drawn at scale 1, one pixel is one point, so the view's converted frame can index the picture
  // directly.
  auto picture = platform::renderScreen(1);
  const platform::Rect r = view.convertRectToView(view.bounds(), nullptr);
  int first = -1, last = -1;
  for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x)
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
      const uint32_t p = picture->pixelAt(x, y);
      // Brightness from 0 for black to 1 for white, with red in bits 16 to 23, green in 8 to 15
      // and blue in 0 to 7. Anything below one half counts as ink.
      const float luminance =
          (0.299f * ((p >> 16) & 0xFF) + 0.587f * ((p >> 8) & 0xFF) + 0.114f * (p & 0xFF)) / 255.0f;
      if (luminance < 0.5f) {
        if (first < 0) first = x;
        // The right edge is exclusive, to compare with a rectangle's maxX: ink in columns 10 to 19
        // gives 10 and 20.
        last = x + 1;
        // One dark pixel settles the column; this leaves the inner loop and goes on with the next
        // x.
        break;
      }
    }
  // A view without ink gives -1 for both, which the caller's check that right exceeds left turns
  // into a failure.
  return {static_cast<float>(first), static_cast<float>(last)};
}

TEST_F(FolloweesAndFansTest, TheDrawnUnderlineSpansTheTitleOfTheCurrentTab) {
  // Installed before the screen opens, so that its titles are measured with real text metrics from
  // the start and the underline can be compared with the drawn glyphs.
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto& s = open();
  ASSERT_TRUE(settleUntil([&] { return followeeTitle() == "我的关注(10)" && fansTitle() == "我的粉丝(60)"; }));
  for (platform::Button* tab : {s.followeeButton.get(), s.fansButton.get()}) {
    ASSERT_TRUE(driver.tap(tab)) << driver.lastError();
    driver.settle();
    const auto [left, right] = inkColumns(*tab->titleLabel());
    ASSERT_GT(right, left);
    const platform::Rect line = s.blueBottomImage->convertRectToView(s.blueBottomImage->bounds(), nullptr);
    // Four points of slack cover the gap between a title's measured width and its visible ink.
    EXPECT_NEAR(line.minX(), left, 4) << tab->titleForState(platform::ControlStateNormal);
    EXPECT_NEAR(line.maxX(), right, 4) << tab->titleForState(platform::ControlStateNormal);
    const auto drawn = driver.drawnArea(s.blueBottomImage.get());
    ASSERT_GT(drawn.pixels, 0);
    EXPECT_GT(drawn.blue, drawn.red + 0.2f);
  }
  shot("underline");
}

TEST_F(FolloweesAndFansTest, TheFanListPagesThroughItsLoadingRowOnceWhileALoadRuns) {
  auto& s = open();
  ASSERT_TRUE(settleUntil([&] { return fansTitle() == "我的粉丝(60)"; }));
  // Taken after the titles have settled, so the difference counts what the tab and the loading row
  // ask for.
  const size_t before = asked("/homepage/myFans");
  ASSERT_TRUE(driver.tap(s.fansButton.get()));
  ASSERT_TRUE(settleUntil([&] { return s.fansList().has_value(); }));
  EXPECT_EQ(asked("/homepage/myFans"), before + 1);
  EXPECT_TRUE(s.followeeTableView->isHidden());
  EXPECT_FALSE(s.fanTableView->isHidden());
  const int first = static_cast<int>(s.fansList()->size());
  ASSERT_EQ(first, 50);
  // From the list read, the title counts the fans held until the count's answer comes again.
  EXPECT_EQ(fansTitle(), "我的粉丝(50)");
  ASSERT_EQ(s.fanTableView->numberOfRowsInSection(0), first + 1);  // the loading row
  // Showing the loading row loads the next page, once however often it shows while loading.
  live.holdNext(std::string(kivotest::LivePeer::kLivePrefix) + "/homepage/myFans", "page");
  driver.scrollToRow(s.fanTableView.get(), IndexPath::forRow(first, 0));
  driver.settle();
  // Reloading builds the loading row again while its request is still held, which would send a
  // second one if showing the row were enough to load.
  s.fanTableView->reloadData();
  driver.settle();
  EXPECT_TRUE(s.fansLoadingMoreCell->isLoading());
  ASSERT_TRUE(runUntil([&] { return asked("/homepage/myFans") == before + 2; }));
  // Leaves time for a duplicate request to arrive before the count is checked again.
  runFor(0.3);
  EXPECT_EQ(asked("/homepage/myFans"), before + 2);
  live.release("page");
  ASSERT_TRUE(settleUntil([&] { return s.fansList()->size() == 60u; }));
  EXPECT_FALSE(s.fansLoadingMoreCell->isLoading());
  // All 60 fans are held now, so the loading row is gone and the rows equal the fans.
  EXPECT_EQ(s.fanTableView->numberOfRowsInSection(0), 60);
  shot("own-fans");
}

TEST_F(FolloweesAndFansTest, AnotherUsersListsAreTheirsAndOfferNoDeletion) {
  const std::string anchors = std::string(kivotest::LivePeer::kLivePrefix) + "/homepage/myAnchors";
  const std::string fanCount = std::string(kivotest::LivePeer::kLivePrefix) + "/homepage/myFansNum";
  // Both holds share one name, so a single release frees both answers. They are set before the
  // screen opens because opening it sends the requests.
  live.holdNext(anchors, "answers");
  live.holdNext(fanCount, "answers");
  auto& s = open(carol());
  EXPECT_FALSE(s.isMySelf());
  ASSERT_TRUE(runUntil([&] {
    return askedAboutCarol("/homepage/myAnchors") == 1 && askedAboutCarol("/homepage/myFansNum") == 1;
  }));
  driver.settle();
  // While the answers are held the lists are unknown, and the titles show 0.
  EXPECT_EQ(followeeTitle(), "TA的关注(0)");
  EXPECT_EQ(fansTitle(), "TA的粉丝(0)");
  live.release("answers");
  ASSERT_TRUE(settleUntil([&] { return followeeTitle() == "TA的关注(1)"; }));
  EXPECT_EQ(s.emptyFansPrompt->text(), "TA还没有粉丝");
  auto* cell = userCell(*s.followeeTableView, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->nicknameLabel->text(), "anchor1");
  EXPECT_FALSE(s.followeeTableView->dataSource()->canEditRowAtIndexPath(*s.followeeTableView, IndexPath::forRow(0, 0)));
  ASSERT_TRUE(driver.tap(s.fansButton.get()));
  ASSERT_TRUE(settleUntil([&] { return s.fansList().has_value(); }));
  EXPECT_EQ(s.fanTableView->numberOfRowsInSection(0), 1);  // the placeholder
  EXPECT_FALSE(s.fanTableView->dataSource()->canEditRowAtIndexPath(*s.fanTableView, IndexPath::forRow(0, 0)));
  shot("other-fans-empty");
}

TEST_F(FolloweesAndFansTest, ASwipeUnfollowsAtTheServiceAndTheListFollowsTheAnswer) {
  auto& s = open();
  ASSERT_TRUE(settleUntil([&] { return followeeTitle() == "我的关注(10)"; }));
  auto& table = *s.followeeTableView;
  ASSERT_TRUE(table.dataSource()->canEditRowAtIndexPath(table, IndexPath::forRow(0, 0)));
  EXPECT_EQ(table.tableDelegate()->titleForDeleteConfirmationButtonForRowAtIndexPath(table, IndexPath::forRow(0, 0)),
            "取消关注");
  // The uid is copied before the deletion, as index 0 means another anchor once the list has
  // changed.
  const auto first = (*s.followeesList())[0]->uid();
  table.dataSource()->commitEditingStyle(table, platform::TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 0));
  // The title going from 10 to 9 marks the point where the list has taken in the service's answer.
  ASSERT_TRUE(settleUntil([&] { return followeeTitle() == "我的关注(9)"; }));
  EXPECT_TRUE(toastShown(platform::Bundle::mainBundle().localizedStringForKey("del_fan", "")));
  for (const auto& f : *s.followeesList()) EXPECT_NE(f->uid(), first);
}

TEST_F(FolloweesAndFansTest, TheLiveButtonJoinsItsChannelAndAMalformedPlaceJoinsNothing) {
  auto& s = open();
  ASSERT_TRUE(settleUntil([&] { return followeeTitle() == "我的关注(10)"; }));
  auto* cell = userCell(*s.followeeTableView, 0);
  ASSERT_NE(cell, nullptr);
  const size_t joins = countOf(kChannelStartJoinNotification);
  ASSERT_TRUE(driver.tap(cell->livingButtonView.get())) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return countOf(kChannelStartJoinNotification) > joins; }));
  // In turn: the second part missing, the second not a number, the first not a number, and one
  // part too many.
  for (const char* bad : {"5002", "5002:x", "a:7", "5002:7:1"}) {
    // A fresh capture for each value, so that a line logged for an earlier one cannot satisfy the
    // check.
    kivotest::LogCapture logs;
    auto record = std::make_shared<MyFolloweeInfo>();
    record->setSidSsid(std::string(bad));
    // Built without the layout, so its outlets are null; setting the record and tapping must both
    // work on such a bare cell.
    FolloweesAndFansCell probe;
    probe.setFolloweeInfo(record);
    const size_t before = countOf(kChannelStartJoinNotification);
    probe.onLivingButtonTapped();
    driver.settle();
    EXPECT_EQ(countOf(kChannelStartJoinNotification), before) << bad;
    EXPECT_TRUE(logs.contains(std::string("Invalid sidSsid (") + bad + ") returned.")) << bad;
  }
}

TEST_F(FolloweesAndFansTest, ARowOpensTheUsersHomepage) {
  auto& s = open();
  ASSERT_TRUE(settleUntil([&] { return followeeTitle() == "我的关注(10)"; }));
  // Row 3 is the first anchor who is not live.
  ASSERT_TRUE(driver.tapRow(s.followeeTableView.get(), IndexPath::forRow(3, 0))) << driver.lastError();
  driver.settle();
  const auto uid = (*s.followeesList())[3]->uid().value_or(0);
  auto* homepage = topAs<FriendOrStrangerPersonalCenterViewController>();
  ASSERT_NE(homepage, nullptr);
  EXPECT_EQ(homepage->uidInternal(), std::optional<uint32_t>(static_cast<uint32_t>(uid)));
}

// With the service unreachable, each list and count is asked for once; the failures ask nothing more until
// the screen shows again.
TEST_F(FolloweesAndFansTest, FailedRequestsKeepWhatShowsAndAskNothingMoreUntilTheNextAppearance) {
  // Stopped after SetUp has logged in, so only the screen's own requests fail. TearDown stops the
  // service a second time.
  live.stop();
  auto& s = open(carol());
  ASSERT_TRUE(runUntil([&] {
    return postsOf(kOtherFolloweeRequestedNotification) >= 1 && postsOf(kOtherFanCountRequestedNotification) >= 1;
  }));
  // A second of running gives any repeated request time to fail and post again, which the exact
  // counts below would show.
  runFor(1);
  driver.settle();
  EXPECT_EQ(postsOf(kOtherFolloweeRequestedNotification), 1u);
  EXPECT_EQ(postsOf(kOtherFanCountRequestedNotification), 1u);
  EXPECT_EQ(followeeTitle(), "TA的关注(0)");
  EXPECT_EQ(fansTitle(), "TA的粉丝(0)");
  // A failed request leaves the list unset rather than empty, yet the table still shows its one
  // placeholder row.
  EXPECT_FALSE(s.followeesList());
  EXPECT_EQ(s.followeeTableView->numberOfRowsInSection(0), 1);
  EXPECT_EQ(s.emptyFolloweesPrompt->text(), "TA还未关注任何人");
  // Shown again: asked anew.
  delegate->pushViewController(std::make_shared<platform::ViewController>(), false);
  driver.settle();
  // Popping the plain controller makes the screen appear again, and each request is sent and fails
  // once more.
  delegate->popViewController(nullptr, false);
  driver.settle();
  EXPECT_TRUE(runUntil([&] {
    return postsOf(kOtherFolloweeRequestedNotification) == 2 && postsOf(kOtherFanCountRequestedNotification) == 2;
  }));
}

}  // namespace
