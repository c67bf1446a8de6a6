// The channel UI model's join entry points, the switch list and leaving, against the channel client over the
// loopback front end under the manual clock.
#include <functional>

#include "testing/support/channelui/ChannelUiTestSupport.h"

namespace chanuitest {
namespace {

using KvProtos::KvProto;

class ChannelUiJoinTest : public ChannelUiTest {
 protected:
  // Needs at least one join request to have been sent, so tests wait for the request before
  // calling it. The result is a copy and stays valid when more requests follow.
  KvProtos::JoinSessionReq lastJoin() const {
    return requests(KvProto::JOIN_SESSION_REQ).back().join_session_req();
  }
  // Counts since the start of the test, which is why the table test compares against a count taken
  // before each row.
  size_t joinsSent() const { return requests(KvProto::JOIN_SESSION_REQ).size(); }
};

// The rows run in order on one model and build on each other. trackJoinChannel joins kOther while
// remembering kTop, and restoreTrackedChannel then joins that kTop. Both leave the switch list
// alone, so it still holds the kTop entry put there by joinChannelLive.
TEST_F(ChannelUiJoinTest, EachEntryPointAsksForItsJoinWithTheThirtySecondTimeOut) {
  loginAlice();
  channels->setAnswerJoins(false);  // each join stays under way until the next replaces it
  constexpr uint32_t kFriend = 10009;
  struct Row {
    const char* name;
    std::function<void(ChannelUiModel&)> act;
    uint32_t sid, subSid;
    bool checkOtherClient;
    bool sleepCancelled;
    std::vector<int64_t> list;  // the sids of the switch list afterwards
  } rows[] = {
      {"joinChannel", [](ChannelUiModel& m) { m.joinChannel(kTop); }, kTop, 0, true, true, {kTop}},
      {"joinChannelAndKickOtherClient",
       [](ChannelUiModel& m) { m.joinChannelAndKickOtherClient(kOther); },
       kOther,
       0,
       false,
       true,
       {kOther}},
      {"joinChannelWithSid",
       [](ChannelUiModel& m) { EXPECT_TRUE(m.joinChannelWithSid(kTop, kFriend)); },
       kTop,
       0,
       true,
       true,
       {kTop}},
      {"joinChannelLive",
       [](ChannelUiModel& m) { m.joinChannelLive(live(kTop, kDeep, 51, 7)); },
       kTop,
       kDeep,
       true,
       true,
       {kTop}},
      {"trackJoinChannel",
       [](ChannelUiModel& m) { EXPECT_TRUE(m.trackJoinChannel(kOther, kTop)); },
       kOther,
       0,
       true,
       false,
       {kTop}},
      {"restoreTrackedChannel",
       [](ChannelUiModel& m) { m.restoreTrackedChannel(); },
       kTop,
       0,
       true,
       false,
       {kTop}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = joinsSent();
    // Sleep mode is switched on anew for each row, so that the check below can tell an entry point
    // that cancels it from one that leaves it running.
    ui().activeSleepMode(1800);
    row.act(ui());
    ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, before + 1));
    EXPECT_EQ(lastJoin().sid(), row.sid);
    EXPECT_FALSE(lastJoin().is_relogin());
    EXPECT_EQ(lastJoin().check_other_client(), row.checkOtherClient);
    // The sub-channel is read from the start notification. Only the live join carries one, kDeep;
    // the other rows expect 0.
    EXPECT_EQ(lastOf(kChannelStartJoinNotification)->info[kChannelStartJoinSubSidKey].asInt(), row.subSid);
    EXPECT_EQ(ui().sleepModeActive(), !row.sleepCancelled);
    std::vector<int64_t> sids;
    for (const auto& entry : ui().channelIdHistory()) sids.push_back(entry->sid().value_or(0));
    EXPECT_EQ(sids, row.list);
    ui().cancelSleepMode();
  }
  // Going back used up the remembered channel. The five joins that were replaced before an answer
  // posted no failure either.
  EXPECT_EQ(ui().lastTrackSid(), 0u);
  EXPECT_EQ(countOf(kChannelJoinFailedNotification), 0u);
  // The live join names its category for the statistics.
  ASSERT_TRUE(waitPacks("sjkivoclasschan", 1));
  // The 7 is the last argument given to live() in the joinChannelLive row.
  EXPECT_EQ(packs("sjkivoclasschan")[0].p1(), 7u);
  EXPECT_EQ(packs("sjkivoclasschan")[0].p2(), 1u);

  // The last join was never answered: the channel model gives up after 30 s.
  runFor(29.9);
  EXPECT_EQ(countOf(kChannelJoinFailedNotification), 0u);
  runFor(0.2);
  ASSERT_EQ(countOf(kChannelJoinFailedNotification), 1u);
  // A join that runs out of time carries reason -1, while one that could not be sent carries 1, as
  // the next test shows.
  EXPECT_EQ(lastOf(kChannelJoinFailedNotification)->info[kReasonKey].asInt(), -1);
}

// The order of the rows matters here too: restoreTrackedChannel needs the channel kept by
// trackJoinChannel, and restoreSwitchChannel follows a step made by joinLastChannel. The two
// stepping calls return true although no join goes out, so their result does not tell whether the
// join was sent.
TEST_F(ChannelUiJoinTest, ARefusedJoinPostsReasonOneOnlyAfterTheCallHasReturned) {
  // Not signed in: the channel model cannot send any join.
  struct Row {
    const char* name;
    std::function<void(ChannelUiModel&)> act;
  } rows[] = {
      {"joinChannel", [](ChannelUiModel& m) { m.joinChannel(kTop); }},
      {"joinChannelAndKickOtherClient", [](ChannelUiModel& m) { m.joinChannelAndKickOtherClient(kTop); }},
      {"joinChannelWithSid", [](ChannelUiModel& m) { EXPECT_FALSE(m.joinChannelWithSid(kTop, 10009)); }},
      {"joinChannelLive", [](ChannelUiModel& m) { m.joinChannelLive(live(kTop, kLobby, 3)); }},
      {"trackJoinChannel", [](ChannelUiModel& m) { EXPECT_FALSE(m.trackJoinChannel(kOther, kTop)); }},
      {"restoreTrackedChannel", [](ChannelUiModel& m) { m.restoreTrackedChannel(); }},
      {"joinNextChannel", [](ChannelUiModel& m) { EXPECT_TRUE(m.joinNextChannel()); }},
      {"joinLastChannel", [](ChannelUiModel& m) { EXPECT_TRUE(m.joinLastChannel()); }},
      {"restoreSwitchChannel", [](ChannelUiModel& m) { EXPECT_FALSE(m.restoreSwitchChannel()); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Gives the list a second entry to step to; with a single entry joinNextChannel returns false
    // and posts nothing.
    if (std::string(row.name) == "joinNextChannel") recommend({live(kOther, 5, 61)});
    if (std::string(row.name) == "restoreTrackedChannel") {
      // The refused tracked join kept the channel to return to.
      EXPECT_EQ(ui().lastTrackSid(), kTop);
    }
    const size_t before = countOf(kChannelJoinFailedNotification);
    size_t duringCall = 0;
    // This observer lives only for the length of the call, with the counter's address as its key.
    // A notification posted before the call returns would raise the counter; one posted later,
    // while the loop runs until idle, is seen only by the overall count.
    platform::NotificationCenter::defaultCenter().addObserver(
        &duringCall, kChannelJoinFailedNotification, [&](const platform::Notification&) { ++duringCall; });
    row.act(ui());
    platform::NotificationCenter::defaultCenter().removeObserver(&duringCall);
    EXPECT_EQ(duringCall, 0u);
    runUntilIdle();
    ASSERT_EQ(countOf(kChannelJoinFailedNotification), before + 1);
    const auto* failed = lastOf(kChannelJoinFailedNotification);
    EXPECT_EQ(failed->info[kReasonKey].asInt(), 1);
    EXPECT_EQ(failed->sender, nullptr);
  }
  EXPECT_EQ(ui().lastTrackSid(), 0u);
  EXPECT_EQ(joinsSent(), 0u);
  // Without a remembered channel nothing is asked and nothing posted.
  ui().restoreTrackedChannel();
  runUntilIdle();
  // One failure for each of the nine rows; the extra restoreTrackedChannel call added none.
  EXPECT_EQ(countOf(kChannelJoinFailedNotification), 9u);
  EXPECT_TRUE(log->contains("RestoreTrackedChannel lastSid = 0"));
}

TEST_F(ChannelUiJoinTest, RecommendedShowsAreAppendedOnceAndAnnounced) {
  ui().resetSwitchChannelInfo(live(kTop, 0, 40));
  recommend({live(kOther, 5, 41), live(kOther, 6, 40), live(kOther, 5, 42), live(kTop, 7, 43)});
  ASSERT_EQ(ui().channelIdHistory().size(), 3u);  // 40 is listed, and 42 shares sub-channel 5 with 41
  EXPECT_EQ(ui().channelIdHistory()[1]->liveId(), 41);
  EXPECT_EQ(ui().channelIdHistory()[2]->liveId(), 43);
  // Two shows were appended, but the whole answer is announced once.
  ASSERT_EQ(uiCount(kChannelSwitchLiveListChangedNotification), 1u);
  EXPECT_EQ(uiNamed(kChannelSwitchLiveListChangedNotification)[0].sender, nullptr);
  // An answer that appends nothing, and one without a list, post nothing.
  recommend({live(kOther, 6, 41), live(kOther, 7, 44)});
  platform::NotificationCenter::defaultCenter().post(kRecommentLiveListReceivedNotification);
  EXPECT_EQ(ui().channelIdHistory().size(), 3u);
  EXPECT_EQ(uiCount(kChannelSwitchLiveListChangedNotification), 1u);
}

// Joins stay unanswered throughout, so the indexes checked here move when a step is asked for, not
// when a join succeeds.
TEST_F(ChannelUiJoinTest, TheSwitchListStepsBothWaysAndGoesBackAfterAFailedSwitch) {
  loginAlice();
  channels->setAnswerJoins(false);
  ui().joinChannel(kTop);
  EXPECT_FALSE(ui().lastChannelJoinable());
  EXPECT_FALSE(ui().nextChannelJoinable());  // a list of one entry
  EXPECT_FALSE(ui().joinNextChannel());
  EXPECT_FALSE(ui().joinLastChannel());
  // Nothing has been switched yet, so there is no entry to go back to.
  EXPECT_FALSE(ui().restoreSwitchChannel());
  recommend({live(kOther, 5, 71), live(kTop, kDeep, 72)});
  ASSERT_TRUE(ui().nextChannelJoinable());

  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 1));
  ui().activeSleepMode(1800);
  EXPECT_TRUE(ui().joinNextChannel());  // entry 1, with its sub-channel, sleep mode left alone
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 2));
  EXPECT_EQ(lastJoin().sid(), kOther);
  EXPECT_EQ(lastOf(kChannelStartJoinNotification)->info[kChannelStartJoinSubSidKey].asInt(), 5);
  EXPECT_TRUE(ui().sleepModeActive());
  EXPECT_TRUE(ui().joinNextChannel());  // entry 2
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 3));
  EXPECT_EQ(lastOf(kChannelStartJoinNotification)->info[kChannelStartJoinSubSidKey].asInt(), kDeep);
  EXPECT_EQ(ui().currentChannelIndex(), 2u);
  EXPECT_EQ(ui().getCurrentLiveInfo()->liveId(), 72);
  // Entry 2 is the last of three, and the list does not wrap round to the first.
  EXPECT_FALSE(ui().nextChannelJoinable());
  EXPECT_FALSE(ui().joinNextChannel());

  // Back from 2 to 1, remembering 2; the way back joins without the sub-channel and cancels sleep mode.
  EXPECT_TRUE(ui().joinLastChannel());
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 4));
  EXPECT_EQ(lastJoin().sid(), kOther);
  EXPECT_EQ(lastOf(kChannelStartJoinNotification)->info[kChannelStartJoinSubSidKey].asInt(), 0);
  EXPECT_EQ(ui().currentChannelIndex(), 1u);
  EXPECT_EQ(ui().lastChannelIndex(), 2u);
  EXPECT_FALSE(ui().sleepModeActive());
  // The switch failed: restore goes back to entry 2 once.
  EXPECT_TRUE(ui().restoreSwitchChannel());
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 5));
  EXPECT_EQ(lastJoin().sid(), kTop);
  // Entry 2 has sub-channel kDeep, yet going back to it asks for the channel alone, as
  // joinLastChannel did.
  EXPECT_EQ(lastOf(kChannelStartJoinNotification)->info[kChannelStartJoinSubSidKey].asInt(), 0);
  EXPECT_EQ(ui().currentChannelIndex(), 2u);
  EXPECT_FALSE(ui().restoreSwitchChannel());
  // One first join, two steps forward, one back and one restore make five; the calls that returned
  // false sent nothing.
  EXPECT_EQ(joinsSent(), 5u);
  runUntilIdle();
  EXPECT_EQ(countOf(kChannelJoinFailedNotification), 0u);
}

TEST_F(ChannelUiJoinTest, TheRecommendationsAreAskedForTheWatchedEntryEveryNineHundredSeconds) {
  std::vector<std::vector<int32_t>> asked;
  // Must be set before the list is reset, because the reset asks at once. The live id comes first
  // here, whereas live() takes it third.
  ui().setRecommendListRequest([&](int32_t liveId, int32_t sid, int32_t subSid) {
    asked.push_back({liveId, sid, subSid});
  });
  ui().resetSwitchChannelInfo(live(kTop, 0, 40));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::vector<int32_t>{40, kTop, 0}));
  recommend({live(kOther, 5, 41)});
  // 899 s and then 2 s end at 901 s, just past the 900 s interval. The second request still names
  // entry 40, since appending a show does not change the watched entry.
  runFor(899);
  EXPECT_EQ(asked.size(), 1u);
  runFor(2);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], (std::vector<int32_t>{40, kTop, 0}));
  // A quit empties the list and ends the refresh.
  EXPECT_FALSE(ui().quitChannel());
  EXPECT_TRUE(ui().channelIdHistory().empty());
  // Long enough for two more requests if the refresh were still running.
  runFor(1800);
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ChannelUiJoinTest, LeavingReportsTheStayWithTheFiveTotalsAndEmptiesTheList) {
  enterHall();
  recommend({live(kOther, 5, 81)});
  ASSERT_EQ(ui().channelIdHistory().size(), 2u);
  runFor(10);                                           // in the lobby, free talk
  ASSERT_EQ(channel().changeSubChannel(kDeep, ""), 0);  // a chairman channel
  // Entering the hall accounts for the first of the two changes, so this waits for the move to
  // kDeep.
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification, 2));
  ASSERT_TRUE(runUntil([&] { return channel().getChannelInfo(kDeep)->detail() != nullptr; }));
  runFor(20);  // the stay there is still running when the user leaves

  EXPECT_TRUE(ui().quitChannel());
  ASSERT_TRUE(waitPacks("sjkivoChanExit", 1));
  const auto report = packs("sjkivoChanExit")[0];
  EXPECT_EQ(report.sid(), kTop);
  // The total covers both stays: 10 s of free talk plus 20 s in the chairman channel. The second
  // part shows that a stay still running is counted up to the moment of leaving.
  EXPECT_EQ(report.tts(), 30u);   // listened, not paused
  EXPECT_EQ(report.tts1(), 0u);   // paused
  EXPECT_EQ(report.tts2(), 10u);  // free talk
  EXPECT_EQ(report.tts3(), 0u);   // speaker queue
  EXPECT_EQ(report.tts4(), 20u);  // chairman
  EXPECT_TRUE(ui().channelIdHistory().empty());
  EXPECT_EQ(channel().topSid(), 0u);
  ASSERT_TRUE(waitForRequests(KvProto::QUIT_SESSION_REQ, 1));
  EXPECT_EQ(countOf(kChannelQuitNotification), 1u);
  // Leaving also resets the running total, so the next channel starts from zero.
  EXPECT_EQ(channel().statTotalUnsuspendTime(), 0);
  // Not in a channel: nothing to report or leave.
  EXPECT_FALSE(ui().quitChannel());
  runUntilIdle();
  EXPECT_EQ(packs("sjkivoChanExit").size(), 1u);
}

TEST_F(ChannelUiJoinTest, AJoinWhileInAnotherChannelReportsTheOldChannelsStay) {
  enterHall();
  runFor(12);
  ui().joinChannel(kOther);
  ASSERT_TRUE(waitPacks("sjkivoChanExit", 1));
  // The report names the channel being left, not the one being joined, with the 12 s spent there.
  EXPECT_EQ(packs("sjkivoChanExit")[0].sid(), kTop);
  EXPECT_EQ(packs("sjkivoChanExit")[0].tts(), 12u);
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 2));
  EXPECT_EQ(lastJoin().sid(), kOther);
  ASSERT_EQ(ui().channelIdHistory().size(), 1u);
  EXPECT_EQ(ui().channelIdHistory()[0]->sid(), kOther);
  // A tracked join and a friend join send no report of their own.
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification, 2));
  EXPECT_TRUE(ui().trackJoinChannel(kTop, kOther));
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 3));
  EXPECT_TRUE(ui().joinChannelWithSid(kOther, kBob));
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 4));
  runUntilIdle();
  EXPECT_EQ(packs("sjkivoChanExit").size(), 1u);
}

// The test never calls quitChannel: logging out alone must send the report, leave the channel and
// empty the list.
TEST_F(ChannelUiJoinTest, LogoutLeavesTheChannel) {
  enterHall();
  auto& auth = AuthModel::sharedObject();
  auth.logout();
  ASSERT_TRUE(waitPacks("sjkivoChanExit", 1));
  EXPECT_EQ(channel().topSid(), 0u);
  EXPECT_TRUE(ui().channelIdHistory().empty());
  EXPECT_TRUE(log->contains("quit channel on logout"));
}

}  // namespace
}  // namespace chanuitest
