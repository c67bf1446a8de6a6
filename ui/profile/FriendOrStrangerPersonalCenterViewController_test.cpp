// Another user's homepage with alice signed in, against the loopback front end (IM service with bob as
// alice's buddy and carol a stranger) and the loopback live-show service: none for the own uid, the "more"
// panel of each kind and its actions, the buddy request with its policy answers, follow and unfollow with
// the service's result codes, and a report that is only logged.
#include "ui/profile/FriendOrStrangerPersonalCenterViewController.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "service/types/account/UserInfo.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRequestNames.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "testing/support/service/live/LiveHosts.h"
#include "ui/im/AddBuddyViewController.h"
#include "ui/im/ImConversation2ViewController.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/profile/PhotoAndWorksThumbView.h"
#include "ui/profile/RemarkViewController.h"

namespace {

using nlohmann::json;
using Screen = FriendOrStrangerPersonalCenterViewController;

constexpr uint32_t kCarolUid = 10003;
// The message types of the policy query, which the tests count at the peer, and of its answer, for
// which they queue result codes.
constexpr int kPolicyQuery = 189;
constexpr int kPolicyAnswer = 190;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

class OtherHomepageTest : public profiletest::ProfileScreenTest {
 protected:
  // The order matters: users, groups and live data are in place before the live peer starts, and
  // its hosts are redirected before launch, so that the app's first requests already meet the
  // loopback services.
  void SetUp() override {
    ProfileScreenTest::SetUp();
    // The buddy relation is entered on both sides. Carol is in neither group, which is what makes
    // her a stranger.
    im->setGroups(kAliceUid, {{1, "friends", {kBobUid}}});
    im->setGroups(kBobUid, {{1, "friends", {kAliceUid}}});
    kivotest::PeerImUser carol{kCarolUid, 101003, "carol", {}, {}};
    // Type 1 is the policy that asks for a confirmation of each request; its answer opens the add
    // screen.
    carol.policy.set_type(static_cast<KvProtos::BuddyVerifyType>(1));
    im->addUser(carol);
    ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    json data = live.data();
    // Alice starts with an empty list of followees, so carol's homepage first shows the follow
    // button.
    data["follows"][std::to_string(kAliceUid)] = json::array();
    live.setData(data);
    ASSERT_TRUE(live.start());
    // A live request counts as alice's only with her uid and a ticket that the front end itself
    // recognises as hers.
    live.setTicketChecker([this](int64_t uid, const std::string& ticket) {
      return uid == kAliceUid && frontend->checkToken("alice_pp", ticket).has_value();
    });
    livetest::pointLiveHostsAt(live);
    launch();
    AppModel::sharedObject().authModel()->login("alice", "password");
    ASSERT_TRUE(waitIm(kImLoggedinNotification));
    // The login notification does not yet mean that the own user information and the buddy list
    // are there. A homepage fixes its kind when it is created, so opening bob's too early would
    // make him a stranger.
    ASSERT_TRUE(runUntil([&] { return ImModel::sharedObject()->myInfo() && ImModel::sharedObject()->isFriendUid(kBobUid); }));
    // An empty list is an answer too: has_value() waits for the followees to have arrived, not for
    // there to be some.
    ASSERT_TRUE(runUntil([&] { return AppModel::sharedObject().liveModel()->myFollowees().has_value(); }));
    driver.settle();
  }
  void TearDown() override {
    // The test's own reference goes first, then the base takes the app down, and the live peer
    // stops last, so that it is still there for whatever the app does while closing.
    screen.reset();
    ProfileScreenTest::TearDown();
    live.stop();
  }

  // Goes through the delegate as the app does and takes the new top of the stack. The fixture
  // shares ownership of the screen, so the returned reference holds until the next open() or
  // TearDown().
  Screen& open(uint32_t uid) {
    delegate->showFriendOrStrangerInfoByUid(uid);
    driver.settle();
    screen = std::dynamic_pointer_cast<Screen>(delegate->navigationController()->viewControllers().back());
    EXPECT_TRUE(screen);
    return *screen;
  }
  // Opens the "more" panel and taps its button with the title.
  void act(const std::string& title) {
    ASSERT_TRUE(driver.tap(screen->moreButton.get())) << driver.lastError();
    driver.settle();
    ASSERT_TRUE(screen->moreActionView());
    ASSERT_TRUE(driver.tap(title)) << driver.lastError();
    driver.settle();
    // Choosing an action must also close the panel, which lets a test call act() several times in
    // a row on one screen.
    EXPECT_FALSE(screen->moreActionView());
  }
  std::shared_ptr<UserInfo> myInfo() const { return ImModel::sharedObject()->myInfo(); }
  std::vector<std::string> panelTitles() const {
    std::vector<std::string> out;
    // The driver finds every button in the window, those of the homepage included, so only the
    // ones inside the panel are kept, in the order in which they are found.
    for (auto* b : driver.findAll<platform::Button>())
      if (screen->moreActionView() && b->isDescendantOfView(screen->moreActionView().get()))
        out.push_back(b->titleForState(platform::ControlStateNormal));
    return out;
  }
  // True only with exactly one of the two buttons visible. With both shown or both hidden,
  // followShown() and unfollowShown() are both false, so a half-finished switch fails either
  // check.
  bool followShown() const { return !screen->followButton->isHidden() && screen->cancelFollowButton->isHidden(); }
  bool unfollowShown() const { return screen->followButton->isHidden() && !screen->cancelFollowButton->isHidden(); }
  // Follow and cancel go to the same path, so this counts both kinds together.
  size_t followRequests() const { return live.requestsTo(std::string(kivotest::LivePeer::kLivePrefix) + "/live/followv2").size(); }
  // Lets the shown toasts run out.
  void expireToasts() {
    // Moves the test clock past the display time and the fade, with a tenth of a second to spare.
    // Without this an old toast with the same text could satisfy the next wait.
    clock().advanceSeconds(MessageBox::kDuration + MessageBox::kFadeDuration + 0.1);
    driver.settle();
    EXPECT_TRUE(toasts().empty());
  }
  // Sets the result code the live peer gives for carol, separately for "follow" and "cancel"; the
  // rest of its data is written back unchanged.
  void setFollowCode(const char* kind, int code) {
    json data = live.data();
    data["followCodes"][kind][std::to_string(kCarolUid)] = code;
    live.setData(data);
  }

  kivotest::LivePeer live;
  std::shared_ptr<Screen> screen;
};

// The own uid is refused twice over: the delegate pushes nothing, and the factory itself returns
// null.
TEST_F(OtherHomepageTest, TheOwnUidGetsNoScreenAndTheRelationIsFixedAtCreation) {
  kivotest::LogCapture log;
  const size_t before = stackSize();
  delegate->showFriendOrStrangerInfoByUid(kAliceUid);
  driver.settle();
  EXPECT_EQ(stackSize(), before);
  EXPECT_EQ(Screen::initWithUid(kAliceUid), nullptr);
  EXPECT_TRUE(log.contains("This is me!"));

  EXPECT_EQ(open(kBobUid).ownerType(), kPersonalCenterOwnerBuddy);
  EXPECT_EQ(top(), screen.get());
  EXPECT_EQ(screen->navigationItem().titleView->visibleTexts().front(), L("kivoer_homepage"));
  EXPECT_EQ(screen->channelHeaderTitleLabel->text(), L("kivoer_channel"));
  // Created without being shown: the relation is known from the creation alone, with no view
  // loaded by the test.
  EXPECT_EQ(Screen::initWithUid(kCarolUid)->ownerType(), kPersonalCenterOwnerStranger);
}

// Each case goes through both ways of closing the panel, first the "more" button again, then a tap
// beside the panel's buttons.
TEST_F(OtherHomepageTest, EachKindOffersItsOwnPanelWhichTheButtonAndTheBackgroundTakeAway) {
  struct Case {
    uint32_t uid;
    const char* panelClass;
    std::vector<std::string> titles;
  };
  for (const Case& c : {Case{kBobUid, "FriendMoreActionView", {"发起聊天", "修改备注", "删除好友", "举报"}},
                        Case{kCarolUid, "StrangerMoreActionView", {"加为好友", "加入黑名单", "举报"}}}) {
    SCOPED_TRACE(c.panelClass);
    open(c.uid);
    ASSERT_TRUE(driver.tap(screen->moreButton.get()));
    driver.settle();
    ASSERT_TRUE(screen->moreActionView());
    EXPECT_EQ(screen->moreActionView()->className(), c.panelClass);
    // The panel covers the whole view, so a tap beside its buttons lands on the panel and not on
    // the homepage beneath.
    EXPECT_EQ(screen->moreActionView()->frame(), screen->view()->bounds());
    EXPECT_EQ(panelTitles(), c.titles);
    shot(std::string("other_homepage_") + c.panelClass);
    // There is no settle() before the next check: the screen must let go of the panel during the
    // tap itself.
    ASSERT_TRUE(driver.tap(screen->moreButton.get()));
    EXPECT_FALSE(screen->moreActionView());
    // A tap on the background outside the buttons.
    ASSERT_TRUE(driver.tap(screen->moreButton.get()));
    driver.settle();
    ASSERT_TRUE(driver.tapAt(platform::Point{20, 300})) << driver.lastError();
    driver.settle();
    EXPECT_FALSE(screen->moreActionView());
    // The background tap closes the panel only; the homepage stays on top.
    EXPECT_EQ(top(), screen.get());
    // Back to the starting stack, so that the second case does not open above the first one's
    // homepage.
    delegate->popViewController(nullptr, false);
    driver.settle();
  }
}

TEST_F(OtherHomepageTest, ABuddysPanelChatsChangesTheRemarkAndDeletesReturningPastAConversation) {
  open(kBobUid);
  act("发起聊天");
  auto* chat = topAs<ImConversation2ViewController>();
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->peerId(), std::optional<uint32_t>(kBobUid));
  // From the conversation to the homepage again, then the remark screen.
  const auto below = delegate->navigationController()->viewControllers().size() - 2;
  auto* beforeChat = delegate->navigationController()->viewControllers()[below].get();
  open(kBobUid);
  act("修改备注");
  ASSERT_NE(topAs<RemarkViewController>(), nullptr);
  delegate->popViewController(nullptr, false);
  driver.settle();

  // Stack: ..., A, conversation, homepage: deleting bob returns to A.
  act("删除好友");
  // The app's buddy list changes only some time after the tap, so the test waits for it before it
  // looks at the stack.
  ASSERT_TRUE(runUntil([&] { return !ImModel::sharedObject()->isFriendUid(kBobUid); }));
  driver.settle();
  EXPECT_EQ(top(), beforeChat);
  // The deletion must reach the service as well: bob may be in none of alice's groups there,
  // whatever the app's own list says.
  ASSERT_TRUE(runUntil([&] {
    for (const auto& g : im->groups(kAliceUid))
      for (auto uid : g.uids)
        if (uid == kBobUid) return false;
    return true;
  }));
}

// Checks two sides of the guard against double queries: a second request during a running query
// sends nothing, and every answer, a refusal included, frees the way for the next query.
TEST_F(OtherHomepageTest, AddingAStrangerAsksOncePerAnswerAndFollowsThePolicyResult) {
  open(kCarolUid);
  // Twice before the answer: one query; the answer's policy (confirm each request) opens the add screen.
  // (Called straight after each other, so that no answer can come in between.)
  screen->requestAddBuddy();
  screen->requestAddBuddy();
  ASSERT_TRUE(runUntil([&] { return topAs<AddBuddyViewController>() != nullptr; }));
  EXPECT_EQ(peer.receivedOfType(kPolicyQuery).size(), 1u);
  delegate->popViewController(nullptr, false);
  driver.settle();

  const std::vector<std::pair<int, std::string>> results = {
      {1, "QueryImBuddyConfirmationPolicyResultUnknownError"},
      {2, "QueryImBuddyConfirmationPolicyResultInvalidRequest"},
      {3, "QueryImBuddyConfirmationPolicyResultServerFailure"},
      {4, "QueryImBuddyConfirmationPolicyResultInBlackList"},
      {5, "QueryImBuddyConfirmationPolicyResultTryTooMuchToday"},
      {6, "QueryImBuddyConfirmationPolicyResultTooManyBuddiesForMyself"},
      {7, "QueryImBuddyConfirmationPolicyResultTooManyBuddiesForPeer"},
  };
  for (const auto& [result, key] : results) {
    SCOPED_TRACE(result);
    // Queued before the tap, so that the answer to this query is the one that carries the result.
    im->queueResults(kPolicyAnswer, {result});
    const size_t asked = peer.receivedOfType(kPolicyQuery).size();
    act("加为好友");
    // The init capture gives the lambda a real variable to refer to; before C++20 a structured
    // binding cannot be captured directly.
    ASSERT_TRUE(runUntil([&, &key = key] { return toastShown(L(key)); }));
    // Exactly one more query per attempt. If a failed answer left the guard set, the second result
    // in the list would already get no query and no toast.
    EXPECT_EQ(peer.receivedOfType(kPolicyQuery).size(), asked + 1);
    EXPECT_EQ(top(), screen.get());
  }
}

TEST_F(OtherHomepageTest, AStrangerWhoAcceptsNobodyIsRefusedAndTheBlackListReachesTheService) {
  kivotest::PeerImUser dave{10004, 101004, "dave", {}, {}};
  // Type 2 refuses everybody: the app answers with a toast and does not open the add screen.
  dave.policy.set_type(static_cast<KvProtos::BuddyVerifyType>(2));
  im->addUser(dave);
  open(10004);
  act("加为好友");
  ASSERT_TRUE(runUntil([&] { return toastShown(L("add_buddy_user_reject_all")); }));
  EXPECT_EQ(top(), screen.get());

  act("加入黑名单");
  // Reads the service's list, so a change made only inside the app would not pass.
  ASSERT_TRUE(runUntil([&] {
    auto list = im->blackList(kAliceUid);
    return std::find(list.begin(), list.end(), 10004u) != list.end();
  }));
}

TEST_F(OtherHomepageTest, AStrangerAskingForExperienceIsOfferedTheRequestOnlyWithEnoughOfIt) {
  kivotest::PeerImUser erin{10005, 101005, "erin", {}, {}};
  erin.policy.set_type(static_cast<KvProtos::BuddyVerifyType>(3));
  // Type 3 goes with a least experience, here 300, which the app compares with the user's own.
  erin.policy.set_minimal_experience(300);
  im->addUser(erin);
  open(10005);
  // One below the limit. The value is set directly on the model, and the toast names the required
  // 300, not the 299.
  myInfo()->setExperience(299);
  act("加为好友");
  ASSERT_TRUE(runUntil([&] { return toastShown(localizedFormat("add_buddy_min_exp_limit", "300")); }));
  EXPECT_EQ(top(), screen.get());
  // The limit itself is enough: 300 against 300 opens the add screen.
  myInfo()->setExperience(300);
  act("加为好友");
  ASSERT_TRUE(runUntil([&] { return topAs<AddBuddyViewController>() != nullptr; }));
}

TEST_F(OtherHomepageTest, AGuestIsOfferedTheLoginInsteadOfFollowingAddingOrBlackListing) {
  auto& auth = *AppModel::sharedObject().authModel();
  auth.logout();
  driver.settle();
  // Counted beforehand and awaited as guests + 1, so that a notification from an earlier anonymous
  // login cannot end the wait.
  const size_t guests = count(kAnonymousLoginSucceededNotification);
  auth.anonymousLogin();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification, guests + 1));
  driver.settle();
  open(kCarolUid);
  // Both counts are taken after the guest's homepage has opened, so that only requests caused by
  // the three taps would show.
  const size_t policies = peer.receivedOfType(kPolicyQuery).size();
  const size_t follows = followRequests();
  // Tells whether the login offer is on top and, if so, cancels it. The cancelling is needed
  // between the steps, as a sheet left open would pass for the next action's offer.
  auto offered = [&] {
    auto* sheet = driver.topActionSheet();
    if (!sheet || sheet->title() != L("FunctionNeedLoginUser")) return false;
    sheet->clickButtonAtIndex(sheet->cancelButtonIndex());
    driver.settle();
    return true;
  };
  ASSERT_TRUE(driver.tap(screen->followButton.get()));
  EXPECT_TRUE(offered());
  act("加为好友");
  EXPECT_TRUE(offered());
  act("加入黑名单");
  EXPECT_TRUE(offered());
  // Half a second for a request sent by mistake to arrive; comparing at once could miss it.
  runFor(0.5);
  EXPECT_EQ(followRequests(), follows);
  EXPECT_EQ(peer.receivedOfType(kPolicyQuery).size(), policies);
  EXPECT_TRUE(im->blackList(kAliceUid).empty());
}

TEST_F(OtherHomepageTest, TheUsersGuildsAndWorksFillTheListAndTheBadge) {
  // Two guilds, which have to become two rows of the list's section 2.
  channels->directory().setGuilds(kCarolUid, {{4001, 40001, "carol's hall", 255, 0, ""}, {4002, 40002, "study", 0, 0, ""}});
  json data = live.data();
  json records = json::array();
  for (int i = 0; i < 3; ++i)
    records.push_back({{"sid", 4001}, {"subSid", 4001}, {"liveId", kCarolUid}, {"liveName", "show " + std::to_string(i)},
                       {"recordId", "rec-c-" + std::to_string(i)}, {"decodeStatus", 1}, {"start", 1765900000000 + i}});
  data["records"][std::to_string(kCarolUid)] = records;
  live.setData(data);

  // The number 101003 under the title comes with this directory entry, so it is added before the
  // homepage opens and asks for it.
  kivotest::PeerDirectoryUser listed;
  listed.uid = kCarolUid;
  listed.imid = 101003;
  listed.nick = "carol";
  directory->addUser(listed);

  auto& s = open(kCarolUid);
  // The user's number arrives with the user information and goes under the title.
  ASSERT_TRUE(runUntil([&] {
    auto texts = s.navigationItem().titleView->visibleTexts();
    return std::find(texts.begin(), texts.end(), "Kivo号:101003") != texts.end();
  }));
  // Guilds and works come in separate answers whose order is not fixed, so each has its own wait.
  ASSERT_TRUE(runUntil([&] { return s.channelArray().size() == 2; }));
  ASSERT_TRUE(runUntil([&] { return s.photoAndWorksThumbView->photoAndWorksTotalCount() == 3; }));
  EXPECT_TRUE(s.favoriteArray().empty());
  driver.settle();
  // Section 1 holds the favourites, none here, and section 2 the user's guilds.
  EXPECT_EQ(s.numberOfRowsInSection(*s.contentTableView, 1), 0);
  EXPECT_EQ(s.numberOfRowsInSection(*s.contentTableView, 2), 2);
  shot("other_homepage");

  // A works answer about someone else leaves the badge alone.
  platform::Value::Dictionary other{{kLiveID, platform::Value(int64_t{kBobUid})},
                                    {kLiveData, platform::Value(platform::Value::Array(9))}};
  // Posted by hand for bob with nine entries: a handler that did not compare the uid would change
  // the badge from 3 to 9.
  platform::NotificationCenter::defaultCenter().post(kLivesByUidRequestedNotification, nullptr, platform::Value(other));
  EXPECT_EQ(s.photoAndWorksThumbView->photoAndWorksTotalCount(), 3u);
}

TEST_F(OtherHomepageTest, FollowAndUnfollowAnswersGiveTheirToastsAndButtons) {
  open(kCarolUid);
  EXPECT_TRUE(followShown());
  ASSERT_TRUE(driver.tap(screen->followButton.get()));
  ASSERT_TRUE(runUntil([&] { return toastShown(L("add_fan")); }));
  EXPECT_TRUE(unfollowShown());
  expireToasts();
  ASSERT_TRUE(driver.tap(screen->cancelFollowButton.get()));
  ASSERT_TRUE(runUntil([&] { return toastShown(L("del_fan")); }));
  EXPECT_TRUE(followShown());

  struct Case {
    const char* kind;
    int code;
    std::string toast;
    bool followedAfter;
  };
  // Code -100 for a follow and -101 for a cancel count as done: success toast, buttons switched.
  // The others give an error toast and leave the buttons as they were, so a failed cancel still
  // counts as followed.
  const std::vector<Case> cases = {
      {"follow", -100, L("add_fan"), true},        {"cancel", -101, L("del_fan"), false},
      {"follow", -99, L("add_fan_too_many"), false}, {"follow", 7, L("add_fan_error"), false},
      {"cancel", 7, L("del_fan_error"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.code));
    // The buttons as they are before the request.
    const bool follow = std::string(c.kind) == "follow";
    // Set by hand because a case may need the opposite of what the last one left: the failed
    // follow with code 7 leaves the follow button, while the cancel after it needs the other.
    if (follow) screen->cancelFollowButton->setHidden(true), screen->followButton->setHidden(false);
    else screen->cancelFollowButton->setHidden(false), screen->followButton->setHidden(true);
    setFollowCode(c.kind, c.code);
    expireToasts();
    const size_t sent = followRequests();
    ASSERT_TRUE(driver.tap(follow ? screen->followButton.get() : screen->cancelFollowButton.get()));
    ASSERT_TRUE(runUntil([&] { return toastShown(c.toast); }));
    EXPECT_EQ(followRequests(), sent + 1);
    EXPECT_EQ(unfollowShown(), c.followedAfter);
    EXPECT_EQ(followShown(), !c.followedAfter);
  }

  // An answer about another user changes nothing here.
  const bool hidden = screen->followButton->isHidden();
  // Carries only bob's uid. The screen has to compare it before it touches a button or shows a
  // toast.
  platform::Value::Dictionary other{{kLiveID, platform::Value(int64_t{kBobUid})}};
  expireToasts();
  platform::NotificationCenter::defaultCenter().post(kFollowLiveRequestedNotification, nullptr, platform::Value(other));
  driver.settle();
  EXPECT_EQ(screen->followButton->isHidden(), hidden);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(OtherHomepageTest, AReportIsLoggedAndNeverShownAsSent) {
  kivotest::LogCapture log;
  // The minimum level is shared by the whole process, so the old one is kept and put back at the
  // end.
  const auto level = platform::Logger::minimumLevel();
  platform::Logger::setMinimumLevel(platform::LogLevel::Info);
  for (uint32_t uid : {kBobUid, kCarolUid}) {
    open(uid);
    act("举报");
    ASSERT_TRUE(driver.topActionSheet());
    EXPECT_EQ(driver.topActionSheet()->title(), Screen::kInformSheetTitle);
    ASSERT_TRUE(driver.clickActionSheetButton(Screen::kInformVulgar)) << driver.lastError();
    driver.settle();
    EXPECT_FALSE(screen->informActionSheet());
    // No success message may appear, nor any other toast: the log line with the uid and the chosen
    // reason is all that comes of it.
    EXPECT_FALSE(toastShown("举报成功"));
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(log.contains(std::string("report about user ") + std::to_string(uid) + ": " + Screen::kInformVulgar));
  }
  platform::Logger::setMinimumLevel(level);
}

}  // namespace
