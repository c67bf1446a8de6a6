// The join road end to end: the real link and account login against the loopback front end with its channel
// service, the real channel session facade logging in to the loopback media proxy, the real stores and
// statistics. Time-outs run on the manual clock.
#include <gtest/gtest.h>

#include "service/types/account/CoreStorage.h"
#include "service/statistics/StatisticModel.h"
#include "service/storage/channel/PrivateStorage.h"
#include "testing/peers/mediaproxy/ProxyWire.h"
#include "testing/support/service/channel/ChannelTestSupport.h"
#include "utils/codec/HashUtils.h"

namespace {

using channeltest::ChannelTest;
using KvProtos::KvProto;

// Takes the channel model through entering, staying in and leaving a channel, and checks both
// ends: the requests the front end received and the notifications the model posted. Most tests
// sign in with loginAlice and join themselves, while joinHall starts from inside the hall. The
// channels peer decides how joins are answered, so its settings have to be made before the join
// they are meant for. Waiting calls let the real traffic arrive; runFor moves the manual clock for
// time-outs. Request and notice counts are running totals, including those of joinHall.
class ChannelJoinTest : public ChannelTest {};

TEST_F(ChannelJoinTest, JoinOpensTheMediaMovesToTheLobbyBuildsTheTreeAndQuits) {
  loginAlice();
  // The 30 is the time-out in seconds, and the last argument goes out as check_other_client.
  ASSERT_TRUE(channel().joinChannel(kTop, 0, 30, false, true));
  // The request as written, and the start notice once it went out.
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 1));
  const auto join = requests(KvProto::JOIN_SESSION_REQ)[0].join_session_req();
  EXPECT_EQ(join.sid(), kTop);
  // Presence is checked apart from the value, since a field left out would read as false as well.
  EXPECT_TRUE(join.has_is_relogin());
  EXPECT_FALSE(join.is_relogin());
  EXPECT_TRUE(join.check_other_client());
  EXPECT_FALSE(join.has_isp_type());
  EXPECT_FALSE(join.has_extra_number());
  ASSERT_EQ(countOf(kChannelStartJoinNotification), 1u);
  EXPECT_EQ(lastOf(kChannelStartJoinNotification)->info[kChannelStartJoinTopSidKey].asInt(), kTop);

  // Success: the face request went out and the media session logged in with the account's uid and cookie.
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  const auto* success = lastOf(kChannelJoinSuccessedNotification);
  EXPECT_EQ(success->info[kTopSidKey].asInt(), kTop);
  EXPECT_EQ(success->info[kASidKey].asInt(), kAsid);
  EXPECT_EQ(success->sender.get(), &channel());
  auto names = namesPosted();
  // The wait above makes sure the success notice is in the list, so stepping one further stays in
  // range. The media notice has to be the very next one.
  auto at = std::find(names.begin(), names.end(), kChannelJoinSuccessedNotification);
  ASSERT_NE(at + 1, names.end());
  EXPECT_EQ(*(at + 1), kChannelMediaOpenedNotification);
  EXPECT_TRUE(waitForRequests(KvProto::SESSION_FACE_REQ, 1));
  const auto cookie = CoreStorage::sharedObject().authStorage()->cookie().value_or(platform::Bytes());
  // The login may come among other proxy messages, so all of them are searched for one with the
  // right uid and cookie.
  EXPECT_TRUE(proxy.waitFor([&](const std::vector<kivotest::ProxyMessage>& all) {
    for (const auto& m : all)
      if (m.uri == kivotest::proxyuri::kLoginMedia2 && m.uid == kAliceUid &&
          m.cookie == std::string(cookie.begin(), cookie.end()))
        return true;
    return false;
  }));
  EXPECT_EQ(channel().topSid(), kTop);
  EXPECT_EQ(channel().asid(), kAsid);
  EXPECT_EQ(channel().core().storage().textChatType, 2);

  // Confirmation and the move into the lobby: settings, counts, then the tree with its names.
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification));
  EXPECT_EQ(channel().sid(), kLobby);
  ASSERT_TRUE(waitForRequests(KvProto::SUB_SESSION_DETAIL_REQ, 1));
  EXPECT_EQ(requests(KvProto::SUB_SESSION_DETAIL_REQ)[0].sub_session_detail_req().subsid(), kLobby);
  ASSERT_TRUE(waitForRequests(KvProto::SUB_SESSION_LIST_ALL_REQ, 1));
  // The structure is announced more than once while it builds up. Waiting for the second notice
  // keeps the checks below from reading a half-built tree.
  ASSERT_TRUE(waitPosted(kChannelStructureChangedNotification, 2));
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_ONLINE_COUNT_REQ, 2));
  const auto counts = requests(KvProto::SESSION_ONLINE_COUNT_REQ);
  EXPECT_EQ(counts[0].session_online_count_req().sid(), kTop);
  EXPECT_EQ(std::vector<uint32_t>(counts[0].session_online_count_req().sids().begin(),
                                  counts[0].session_online_count_req().sids().end()),
            std::vector<uint32_t>{kLobby});
  // The first count request names the lobby alone; the second lists no sub-channel at all.
  EXPECT_EQ(counts[1].session_online_count_req().sids_size(), 0);
  const auto namesReq = requests(KvProto::SUB_SESSION_NAMES_REQ);
  ASSERT_EQ(namesReq.size(), 1u);
  std::vector<uint32_t> asked(namesReq[0].sub_session_names_req().sids().begin(),
                              namesReq[0].sub_session_names_req().sids().end());
  // The order in which the ids are asked for is no part of the contract, so they are sorted before
  // the comparison.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<uint32_t>{kTop, kLobby, kLocked, kDeep}));

  auto top = channel().topChannelInfo();
  ASSERT_TRUE(top);
  EXPECT_EQ(top->name(), "Loopback hall");
  ASSERT_EQ(top->children().size(), 2u);
  EXPECT_EQ(top->children()[0]->sid(), kLocked);  // sort 7 before sort 5
  EXPECT_EQ(top->children()[1]->sid(), kLobby);
  EXPECT_TRUE(top->children()[0]->hasPassword());
  ASSERT_EQ(top->children()[0]->children().size(), 1u);
  EXPECT_EQ(top->children()[0]->children()[0]->sid(), kDeep);
  EXPECT_EQ(channel().curChannelInfo()->name(), "Lobby");
  EXPECT_EQ(channel().iconUrl(), "http://img.kv/hall.png");

  // Heartbeats carry the channel and the sub-channel.
  const auto heartbeat = StatisticModel::sharedObject().heartbeatStatisticInfo();
  // The heartbeat holds signed ids, hence the casts.
  EXPECT_EQ(heartbeat->sid(), int32_t(kTop));
  EXPECT_EQ(heartbeat->sidsub(), int32_t(kLobby));

  // The visit is in the private store.
  std::optional<std::vector<int32_t>> recent;
  // The store answers through a callback. The optional tells an answer with an empty list from no
  // answer yet, and the wait below keeps the captured local alive until the callback has run.
  PrivateStorage::sharedObject()->queryRecentChannelWithCallbackBlock([&](PrivateStorage::ChannelList list) {
    recent.emplace();
    for (const auto& c : list) recent->push_back(c->sid().value_or(0));
  });
  ASSERT_TRUE(runUntil([&] { return recent.has_value(); }));
  EXPECT_EQ(*recent, std::vector<int32_t>{int32_t(kTop)});

  // Leaving.
  EXPECT_TRUE(channel().quitChannel());
  // Leaving posts its notice and clears the ids and the tree, and the front end is told as well.
  ASSERT_TRUE(waitForRequests(KvProto::QUIT_SESSION_REQ, 1));
  EXPECT_EQ(requests(KvProto::QUIT_SESSION_REQ)[0].quit_session_req().sid(), kTop);
  EXPECT_EQ(countOf(kChannelQuitNotification), 1u);
  EXPECT_EQ(channel().topSid(), 0u);
  EXPECT_EQ(channel().sid(), 0u);
  EXPECT_FALSE(channel().autoPlayVideo());
  EXPECT_EQ(channel().topChannelInfo(), nullptr);
  // With no channel left there is nothing to quit, so the second call returns false.
  EXPECT_FALSE(channel().quitChannel());

  // Entering again starts from nothing: the first counts ask only for the lobby.
  peer.clearReceived();
  ASSERT_TRUE(channel().joinChannel(kTop, 0, 30, false, true));
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_ONLINE_COUNT_REQ, 1));
  // The received list was cleared, so index 0 belongs to the new visit. Sub-channel ids kept from
  // the first visit would show up here beside the lobby.
  const auto first = requests(KvProto::SESSION_ONLINE_COUNT_REQ)[0].session_online_count_req();
  EXPECT_EQ(std::vector<uint32_t>(first.sids().begin(), first.sids().end()), std::vector<uint32_t>{kLobby});
}

TEST_F(ChannelJoinTest, RefusedJoinsReportTheFrontEndsResult) {
  loginAlice();
  size_t failures = 0;
  for (int result : {1, 3, 6, 8}) {
    // One result is queued for each join, so the queue is empty after the loop and the join that
    // follows is accepted.
    channels->queueJoinResults({result});
    ASSERT_TRUE(channel().joinChannel(kTop, 0, 30, false, true));
    // The total rises with each pass; waiting for a fixed 1 would be met by the first refusal and
    // read an old notice.
    ASSERT_TRUE(waitPosted(kChannelJoinFailedNotification, ++failures));
    const auto* failed = lastOf(kChannelJoinFailedNotification);
    EXPECT_EQ(failed->info[kReasonKey].asInt(), result);
    EXPECT_EQ(failed->info[kChannelSidKey].asInt(), kTop);
    // A refused join must leave no channel behind, or the next pass would start from inside one.
    EXPECT_EQ(channel().topSid(), 0u);
  }
  EXPECT_EQ(countOf(kChannelJoinSuccessedNotification), 0u);
  // After "on another client" the user may take the channel over: the join then skips that check.
  ASSERT_TRUE(channel().joinChannel(kTop, 0, 30, false, false));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  // The last request is the one made after the four refusals.
  EXPECT_FALSE(requests(KvProto::JOIN_SESSION_REQ).back().join_session_req().check_other_client());
}

TEST_F(ChannelJoinTest, NoAnswerFailsAtTheTimeOut) {
  loginAlice();
  channels->setAnswerJoins(false);
  ASSERT_TRUE(channel().joinChannel(kTop, 0, 0, false, true));  // below 1: 30 s
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 1));
  // The two steps stop just short of the limit and just past it, at 29.9 s and 30.1 s, to show
  // that a time-out of 0 became 30 s.
  runFor(29.9);
  EXPECT_EQ(countOf(kChannelJoinFailedNotification), 0u);
  runFor(0.2);
  ASSERT_EQ(countOf(kChannelJoinFailedNotification), 1u);
  const auto* failed = lastOf(kChannelJoinFailedNotification);
  // A join without an answer reports -1, while a refusal hands on the front end's own result.
  EXPECT_EQ(failed->info[kReasonKey].asInt(), -1);
  EXPECT_EQ(failed->info[kChannelSidKey].asInt(), kTop);
  // The user was never in the channel, so no quit notice goes out with the failure.
  EXPECT_EQ(countOf(kChannelQuitNotification), 0u);
  EXPECT_FALSE(channel().core().isJoining());
}

TEST_F(ChannelJoinTest, AnAnswerForAnotherChannelIsAnOlderJoinsAndIgnored) {
  loginAlice();
  // The answer will name 1005 although kTop is asked for.
  channels->setJoinAnswerSid(1005);
  ASSERT_TRUE(channel().joinChannel(kTop, 0, 30, false, true));
  ASSERT_TRUE(runUntil([&] { return log->contains("an older join's, ignored"); }));
  EXPECT_EQ(channel().topSid(), 0u);
  // The face request follows an accepted answer, so its absence shows that the ignored one had no
  // side effects.
  EXPECT_TRUE(requests(KvProto::SESSION_FACE_REQ).empty());
  // Ignoring an answer neither ends the join nor stops its time-out, which still fires after the
  // full 30 s.
  runFor(30);
  ASSERT_EQ(countOf(kChannelJoinFailedNotification), 1u);
  EXPECT_EQ(lastOf(kChannelJoinFailedNotification)->info[kReasonKey].asInt(), -1);
  EXPECT_EQ(countOf(kChannelJoinSuccessedNotification), 0u);
}

TEST_F(ChannelJoinTest, WithoutAMoveAfterTheConfirmationTheClientLeavesAndEntersAgain) {
  loginAlice();
  // The join is confirmed, but no move into a sub-channel follows.
  channels->setJoinFollowUps({true, false, 0});
  ASSERT_TRUE(channel().joinChannel(kTop, 0, 30, false, true));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  // The wait for a move runs from the confirmation, so that has to be in before the clock is
  // advanced.
  ASSERT_TRUE(runUntil([&] { return channel().core().storage().realSid == kTop; }));
  // The client gives the move 5 s: nothing has happened at 4.9 s, and at 5.1 s it leaves.
  runFor(4.9);
  EXPECT_TRUE(requests(KvProto::QUIT_SESSION_REQ).empty());
  runFor(0.2);
  ASSERT_TRUE(waitForRequests(KvProto::QUIT_SESSION_REQ, 1));
  // Leaving and entering again are two steps with a pause between them, so there is still one join
  // request here.
  EXPECT_EQ(requests(KvProto::JOIN_SESSION_REQ).size(), 1u);
  runFor(3);
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 2));
  const auto again = requests(KvProto::JOIN_SESSION_REQ)[1].join_session_req();
  EXPECT_EQ(again.sid(), kTop);
  // The second join is marked as a relogin, unlike the first.
  EXPECT_TRUE(again.is_relogin());
  EXPECT_EQ(countOf(kChannelStartJoinNotification), 2u);
  // The front end was told to quit, but observers see only a second start notice, since the user
  // is meant to stay in the channel.
  EXPECT_EQ(countOf(kChannelQuitNotification), 0u);
}

TEST_F(ChannelJoinTest, AJoinThatCannotBeSentIsRefusedWithoutANotice) {
  // Not signed in: the link is down.
  EXPECT_FALSE(channel().joinChannel(kTop, 0, 30, false, true));
  EXPECT_FALSE(channel().core().isJoining());
  // Running past the 30 s shows that the refused call left no timer behind that would report a
  // failure later.
  runFor(31);
  EXPECT_TRUE(posted.empty());
}

// An accepted answer is only half of a join: success is announced once the media session has
// opened, and the time-out covers that part too.
TEST_F(ChannelJoinTest, AnAcceptedJoinWhoseMediaNeverOpensIsLeftAtTheTimeOut) {
  loginAlice();
  kivotest::PeerChannel mute;
  mute.sid = 1010;
  mute.asid = 90;
  mute.name = "No proxies";  // the media session has nowhere to log in
  channels->addChannel(mute);
  ASSERT_TRUE(channel().joinChannel(1010, 0, 30, false, true));
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_FACE_REQ, 1));
  // The channel id is set as soon as the answer is accepted, before any success notice, so a
  // failure from here on has to take it back.
  EXPECT_EQ(channel().topSid(), 1010u);
  runFor(30);
  ASSERT_EQ(countOf(kChannelJoinFailedNotification), 1u);
  EXPECT_EQ(lastOf(kChannelJoinFailedNotification)->info[kReasonKey].asInt(), -1);
  // The front end already counts the user as inside, so it has to be told. When no answer came at
  // all, there was no such need.
  ASSERT_TRUE(waitForRequests(KvProto::QUIT_SESSION_REQ, 1));
  EXPECT_EQ(requests(KvProto::QUIT_SESSION_REQ)[0].quit_session_req().sid(), 1010u);
  EXPECT_EQ(countOf(kChannelQuitNotification), 0u);
  EXPECT_EQ(countOf(kChannelJoinSuccessedNotification), 0u);
  EXPECT_EQ(channel().topSid(), 0u);
}

TEST_F(ChannelJoinTest, ALiveVideoJoinTakesAnAnswerForAnotherChannelAndHasNoWatchdog) {
  loginAlice();
  kivotest::PeerChannel live;
  live.sid = 1020;
  live.asid = 91;
  live.name = "Live";
  live.appType = 3;
  // Builds a single proxy entry from the loopback proxy's address and ports, so that this
  // channel's media can open.
  live.proxies = {[&] {
    kivotest::PeerMediaProxy p;
    p.ipv4 = proxy.address();
    for (uint16_t port : proxy.tcpPorts()) p.tcpPorts.push_back(port);
    for (uint16_t port : proxy.udpPorts()) p.udpPorts.push_back(port);
    return p;
  }()};
  channels->addChannel(live);
  // Asked for 1020, answered for 1021. An ordinary join drops such an answer; a live-video join
  // takes it and goes on under the new id.
  channels->setJoinAnswerSid(1021);
  ASSERT_TRUE(channel().joinChannel(1020, 0, 30, false, true));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  EXPECT_EQ(lastOf(kChannelJoinSuccessedNotification)->info[kTopSidKey].asInt(), 1021);
  EXPECT_TRUE(channel().core().isLiveVideo());
  // A confirmation without a move: no leaving in live-video sessions.
  KvProto real;
  real.set_type(KvProto::JOIN_SESSION_REAL);
  // The confirmation names yet another id, and the session stores it as it comes.
  real.mutable_join_session_real()->set_sid(5);
  ASSERT_TRUE(feed(real));
  EXPECT_EQ(channel().core().storage().realSid, 5u);
  // Twice the 5 s after which an ordinary session would have left.
  runFor(10);
  EXPECT_TRUE(requests(KvProto::QUIT_SESSION_REQ).empty());
}

TEST_F(ChannelJoinTest, LosingTheLoginDuringAJoinEndsItWithReasonOne) {
  loginAlice();
  channels->setAnswerJoins(false);
  ASSERT_TRUE(channel().joinChannel(kTop, 0, 30, false, true));
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 1));
  dropLink();
  ASSERT_TRUE(waitPosted(kChannelJoinFailedNotification));
  // The lost login ends the join at once with its own reason, 1, instead of waiting for the
  // time-out and its -1.
  EXPECT_EQ(lastOf(kChannelJoinFailedNotification)->info[kReasonKey].asInt(), 1);
  // The time-out of the ended join must not fire as well, or the user would be told twice.
  runFor(30);
  EXPECT_EQ(countOf(kChannelJoinFailedNotification), 1u);
}

TEST_F(ChannelJoinTest, BackOnlineInAChannelEntersItAgainWithoutLeaving) {
  joinHall();
  platform::Value::Dictionary info;
  info[kLoginStateLoggedinKey] = platform::Value(true);
  // Only the login notification is posted by hand; the link itself stays up. This isolates the
  // model's reaction to being logged in again while it is in a channel.
  platform::NotificationCenter::defaultCenter().post(kLoginStateNotification, nullptr, platform::Value(info));
  ASSERT_TRUE(waitForRequests(KvProto::JOIN_SESSION_REQ, 2));
  const auto again = requests(KvProto::JOIN_SESSION_REQ)[1].join_session_req();
  EXPECT_EQ(again.sid(), kTop);
  // The channel was never left, so the join goes out as a relogin and no quit request comes before
  // it.
  EXPECT_TRUE(again.is_relogin());
  EXPECT_TRUE(again.check_other_client());
  EXPECT_TRUE(requests(KvProto::QUIT_SESSION_REQ).empty());
  // The second success counts on top of the one from joinHall.
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification, 2));
  EXPECT_EQ(channel().topSid(), kTop);
  EXPECT_EQ(countOf(kChannelQuitNotification), 0u);
}

TEST_F(ChannelJoinTest, RemovalEventsLeaveAndRefuseTheRejoin) {
  joinHall();
  ASSERT_TRUE(channels->pushSessionEvent(2));
  ASSERT_TRUE(waitPosted(kChannelEventNotification));
  EXPECT_EQ(lastOf(kChannelEventNotification)->info[kChannelEventTypeKey].asInt(), 2);
  // Being removed posts three things: the event with its number, the refusal to rejoin and the
  // quit notice.
  EXPECT_EQ(countOf(kJoinChannelRejectNotification), 1u);
  EXPECT_EQ(countOf(kChannelQuitNotification), 1u);
  EXPECT_EQ(channel().topSid(), 0u);
  // The front end gets a quit request even though the removal came from its side.
  ASSERT_TRUE(waitForRequests(KvProto::QUIT_SESSION_REQ, 1));
}

TEST_F(ChannelJoinTest, AMoveToTheParentKeepsTheUserIn) {
  joinHall();
  KvProto p;
  p.set_type(KvProto::SESSION_EVENT);
  p.mutable_session_event()->set_event(KvProtos::SessionEvent::EVENT_MOVE_TO_PARENT);
  EXPECT_TRUE(feed(p));
  // The event is announced like a removal, but it leads to neither the refusal nor a quit.
  EXPECT_EQ(countOf(kChannelEventNotification), 1u);
  EXPECT_EQ(countOf(kJoinChannelRejectNotification), 0u);
  EXPECT_EQ(channel().topSid(), kTop);
}

TEST_F(ChannelJoinTest, AnotherClientTakingTheChannelEndsItButTheEnvelopeIsDeclined) {
  joinHall();
  KvProto p;
  p.set_type(KvProto::IM_USER_CHANNEL_CHANGED);
  auto* changed = p.mutable_im_user_channel_changed();
  // The first pass differs from the second only in the uid, so the uid alone decides whether this
  // client is meant.
  changed->set_uid(12345);  // a buddy's channel change says nothing about this client
  changed->set_sid(kTop);
  changed->set_kicked(true);
  EXPECT_FALSE(feed(p));
  EXPECT_EQ(channel().topSid(), kTop);
  changed->set_uid(kAliceUid);
  // The envelope is acted upon and still declined, so other handlers can read the same message;
  // the return value says nothing about whether the channel ended.
  EXPECT_FALSE(feed(p));
  EXPECT_EQ(countOf(kChannelKickedByOtherClientNotification), 1u);
  EXPECT_EQ(countOf(kChannelQuitNotification), 1u);
  EXPECT_EQ(channel().topSid(), 0u);
}

TEST_F(ChannelJoinTest, AJoinAnswerWithoutAResultIsNeverASuccess) {
  loginAlice();
  // With the front end silent, the answer fed below is the only one the join gets.
  channels->setAnswerJoins(false);
  ASSERT_TRUE(channel().joinChannel(kTop, 0, 30, false, true));
  KvProto p;
  p.set_type(KvProto::JOIN_SESSION_ACK);
  // Both ids match the join, so the missing result is all that can keep it from succeeding. An
  // unset field reads as its default, which is why presence has to be checked.
  p.mutable_join_session_ack()->set_sid(kTop);
  p.mutable_join_session_ack()->set_asid(kAsid);
  EXPECT_TRUE(feed(p));
  // The answer is taken but settles nothing, and the join stays open.
  EXPECT_TRUE(channel().core().isJoining());
  EXPECT_EQ(channel().topSid(), 0u);
  EXPECT_EQ(countOf(kChannelJoinSuccessedNotification), 0u);
}

}  // namespace
