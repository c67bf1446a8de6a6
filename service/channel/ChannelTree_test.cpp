// Sub-channels and the tree against the loopback front end: moves with passwords, the permission checks, the
// result translation, settings updates, the tree built from pairs, counts, queue leaders, proxy changes,
// following a friend, and the stay totals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "service/channel/ChannelPasswordModel.h"

#include "testing/support/service/channel/ChannelTestSupport.h"
#include "utils/codec/HashUtils.h"

namespace {

using channeltest::ChannelTest;
using KvProtos::KvProto;

// Builds front end messages by hand. A test passes them to feed() and reads the model straight
// afterwards, so a result or push can be checked without a request or a wait.
class ChannelTreeTest : public ChannelTest {
 protected:
  // The result is a plain int so that a table can list wire codes. Without a subsid the field
  // stays absent, which is not the same as zero.
  KvProto move(int result, std::optional<uint32_t> subsid) {
    KvProto p;
    p.set_type(KvProto::SUB_SESSION_CHANGED);
    p.mutable_sub_session_changed()->set_result(static_cast<KvProtos::SubSessionChanged::Result>(result));
    if (subsid) p.mutable_sub_session_changed()->set_subsid(*subsid);
    return p;
  }
  // Copies the whole detail with its field presence, so a setting left unset in the argument is
  // absent on the wire and not sent as false or zero.
  KvProto detailChange(const KvProtos::SessionDetail& detail) {
    KvProto p;
    p.set_type(KvProto::SUB_SESSION_DETAIL_CHANGED);
    *p.mutable_sub_session_detail_changed()->mutable_detail() = detail;
    return p;
  }
};

TEST_F(ChannelTreeTest, AMoveWithAPasswordSendsItsDigestAndKeepsItForReentry) {
  joinHall();
  EXPECT_EQ(channel().changeSubChannel(kLobby, ""), ChannelModel::kChangeAlreadyThere);
  EXPECT_EQ(channel().changeSubChannel(kLocked, ""), ChannelModel::kChangeNeedsPassword);
  // Both answers above were decided locally: nothing was sent to the front end.
  EXPECT_TRUE(requests(KvProto::VISIT_SUBSESSION).empty());
  ASSERT_EQ(channel().changeSubChannel(kLocked, "0123"), ChannelModel::kChangeStarted);
  // Entering the hall already posted one notice, so the answer to this move is the second.
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification, 2));
  const auto visit = requests(KvProto::VISIT_SUBSESSION).at(0).visit_subsession();
  EXPECT_EQ(visit.subsid(), kLocked);
  EXPECT_EQ(visit.password_md5(), "eb197d37706d5a70ae5b8d02ddc9f27e");  // MD5 of "0123"
  const auto* changed = lastOf(kSubChannelChangedNotification);
  EXPECT_EQ(changed->info[kSubChannelChangedResultKey].asInt(), 0);
  // The result travels twice: in the info map and as a ChannelResultNumber in the sender. The cast
  // gives null for any other sender, so it is asserted before use.
  auto object = std::dynamic_pointer_cast<ChannelResultNumber>(changed->sender);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->intValue(), 0);
  EXPECT_EQ(channel().sid(), kLocked);
  // What is kept is the password as typed, not the digest that went over the wire.
  EXPECT_EQ(channel().keptChannelPassword(), "0123");
  // Each move asks for the new channel's settings; the tree is not asked for again.
  ASSERT_TRUE(waitForRequests(KvProto::SUB_SESSION_DETAIL_REQ, 2));
  EXPECT_EQ(requests(KvProto::SUB_SESSION_LIST_ALL_REQ).size(), 1u);
  // A wrong password is refused by the front end.
  ASSERT_EQ(channel().changeSubChannel(kLobby, ""), ChannelModel::kChangeStarted);
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification, 3));
  // The local check only asks for some password. Whether it is right is known from the front end's
  // answer, so the call still reports a started move and the refusal comes with the notice.
  ASSERT_EQ(channel().changeSubChannel(kLocked, "9999"), ChannelModel::kChangeStarted);
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification, 4));
  // Alice has no rank of 66 or more here, so the refusal is posted as 5; with such a rank it would
  // be 6, as the table in the next test shows.
  EXPECT_EQ(lastOf(kSubChannelChangedNotification)->info[kSubChannelChangedResultKey].asInt(), 5);
  EXPECT_EQ(channel().sid(), kLobby);
  EXPECT_TRUE(channel().quitChannel());
  EXPECT_FALSE(channel().keptChannelPassword().has_value());
}

TEST_F(ChannelTreeTest, RefusedMovesAreToldInTheScreensTerms) {
  joinHall();
  // server is the code on the wire and posted the one the screens get. Codes 1 to 4 pass
  // unchanged. Code 5 splits on the own rank and the target: it becomes 6 when the rank is at
  // least 66 and the target has a password, otherwise it stays 5. Since 6 is then taken, code 6
  // moves to 7. A rank on the top channel counts below it too: 100 on kTop gives 6 for kLocked.
  struct Case {
    int server;
    std::vector<std::pair<uint32_t, int32_t>> roles;
    uint32_t target;
    int posted;
  };
  const std::vector<Case> cases = {
      {1, {}, kLocked, 1},
      {2, {}, kLocked, 2},
      {3, {}, kLocked, 3},
      {4, {}, kLocked, 4},
      {5, {{kLocked, 50}}, kLocked, 5},  // below 66: no permission
      {5, {{kLocked, 66}}, kLocked, 6},  // 66 with a password: the password was wrong
      {5, {{kTop, 100}}, kLocked, 6},
      {5, {{kDeep, 66}}, kDeep, 5},  // no password on the target
      {6, {}, kLocked, 7},           // the sub-channel charges for entry
  };
  for (const auto& c : cases) {
    setOwnRoles(c.roles);
    // Counted after the roles are set, so that only the fed message can account for the one extra
    // notice.
    const size_t before = countOf(kSubChannelChangedNotification);
    EXPECT_TRUE(feed(move(c.server, c.target)));
    ASSERT_EQ(countOf(kSubChannelChangedNotification), before + 1);
    const auto* changed = lastOf(kSubChannelChangedNotification);
    EXPECT_EQ(changed->info[kSubChannelChangedResultKey].asInt(), c.posted) << c.server;
    auto object = std::dynamic_pointer_cast<ChannelResultNumber>(changed->sender);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->intValue(), c.posted);
    // The message names the target, but a refused move must not make it the current sub-channel.
    EXPECT_EQ(channel().sid(), kLobby);
  }
}

TEST_F(ChannelTreeTest, PermissionChecksFollowTheSettingsAndTheRole) {
  joinHall();
  // Each call sends only the sid and the fields that fill sets, so settings from earlier calls
  // stay in force.
  auto set = [&](uint32_t sid, auto fill) {
    KvProtos::SessionDetail d;
    d.set_sid(sid);
    fill(d);
    feed(detailChange(d));
  };
  EXPECT_EQ(channel().checkChangeSubChannelPermission(kDeep), 0);
  EXPECT_EQ(channel().checkChangeSubChannelPermission(kLocked), 3);
  setOwnRoles({{kLocked, 150}});  // a sub-channel owner below the top channel ranks 175
  EXPECT_EQ(channel().checkChangeSubChannelPermission(kLocked), 0);
  setOwnRoles({});
  set(kDeep, [](auto& d) { d.set_guest_cannot_enter(true); });
  EXPECT_EQ(channel().checkChangeSubChannelPermission(kDeep), 4);
  EXPECT_EQ(channel().changeSubChannel(kDeep, ""), 4);
  setOwnRoles({{kDeep, 66}});
  EXPECT_EQ(channel().checkChangeSubChannelPermission(kDeep), 0);
  setOwnRoles({});
  set(kTop, [](auto& d) { d.set_sub_member_only(true); });
  // The limit sits on kTop yet bars a guest from kLobby, which has none of its own.
  EXPECT_EQ(channel().checkChangeSubChannelPermission(kLobby), 4);
  set(kTop, [](auto& d) {
    // Must be turned off explicitly: an absent field would leave the earlier true in place, and
    // the two limits would mix.
    d.set_sub_member_only(false);
    d.set_forbidden_guest_in_top_channel(true);
  });
  EXPECT_EQ(channel().checkChangeSubChannelPermission(kTop), 5);
  setOwnRoles({{kTop, 100}});
  EXPECT_EQ(channel().checkChangeSubChannelPermission(kTop), 0);
  EXPECT_TRUE(requests(KvProto::VISIT_SUBSESSION).empty());
}

TEST_F(ChannelTreeTest, SettingsChangesApplyOnlyTheFieldsPresent) {
  joinHall();
  // The lobby's own settings have to be in first: they supply the sort of 5 checked below, and an
  // answer arriving later could overwrite the pushed style.
  ASSERT_TRUE(runUntil([&] {
    auto lobby = channel().getChannelInfo(kLobby);
    return lobby && lobby->detail();
  }));
  posted.clear();
  KvProtos::SessionDetail d;
  d.set_sid(kLobby);
  d.set_style(KvProtos::SessionDetail::STYLE_MICQUEUE);
  ASSERT_TRUE(feed(detailChange(d)));
  // Taken once and read again after each later push, so the model has to update this object in
  // place; a replaced one would leave the pointer with old values.
  auto lobby = channel().getChannelInfo(kLobby);
  EXPECT_EQ(lobby->detail()->style, 2);
  EXPECT_EQ(lobby->name(), "Lobby");
  EXPECT_EQ(lobby->detail()->sort, 5);
  // Without the clear, the style would still be set and the second push would not show what an
  // absent field does.
  d.Clear();
  d.set_sid(kLobby);
  d.set_guest_cannot_speak(true);
  ASSERT_TRUE(feed(detailChange(d)));
  EXPECT_EQ(lobby->detail()->style, 2);  // no style given: the old one stays
  EXPECT_TRUE(lobby->detail()->guestCannotSpeak);
  ASSERT_EQ(countOf(kSubChannelDetailChangedNotification), 2u);
  const auto* changed = lastOf(kSubChannelDetailChangedNotification);
  EXPECT_EQ(changed->info[kSidKey].asInt(), kLobby);
  EXPECT_EQ(changed->sender, nullptr);
  // Text modes: from the front end's push.
  KvProto mode;
  mode.set_type(KvProto::SESSION_TEXT_LIMIT_MODE_CHANGED);
  mode.mutable_session_text_limit_mode_changed()->set_sid(kLobby);
  mode.mutable_session_text_limit_mode_changed()->set_mode(
      KvProtos::SessionTextLimitModeChanged::TEXT_LIMIT_MODE_GUEST_DISABLED);
  ASSERT_TRUE(feed(mode));
  EXPECT_EQ(lobby->textMode(), 3);
}

TEST_F(ChannelTreeTest, TheTreeIsBuiltFromPairsInAnyOrderWithoutDuplicates) {
  joinHall();
  KvProto p;
  p.set_type(KvProto::SUB_SESSION_LIST_ALL_ACK);
  auto* ack = p.mutable_sub_session_list_all_ack();
  ack->set_result(KvProtos::SubSessionListAllAck::RESULT_SUCCESS);
  // Pairs are {sid, parent}. 2002 and 2003 come before 2001 is placed, {2002, 2001} comes twice,
  // kTop's parent is no channel of this tree, and kDeep moves from kLocked to kLobby.
  const std::vector<std::pair<uint32_t, uint32_t>> pairs = {{2002, 2001},   {2003, 2002},        {2001, kTop},
                                                            {2002, 2001},   {kTop, 0xFFFFFFFFu}, {2004, kTop},
                                                            {kDeep, kLobby}};
  for (const auto& [sid, pid] : pairs) {
    auto* pair = ack->add_pairs();
    pair->set_sid(sid);
    pair->set_pid(pid);
  }
  ASSERT_TRUE(feed(p));
  auto top = channel().topChannelInfo();
  auto sids = [](const std::shared_ptr<ChannelBaseInfo>& info) {
    std::vector<uint32_t> out;
    for (const auto& c : info->children()) out.push_back(c->sid());
    std::sort(out.begin(), out.end());
    return out;
  };
  // kLocked is in no pair and still stays under the top: a new answer is merged into the tree
  // held, not put in its place.
  EXPECT_EQ(sids(top), (std::vector<uint32_t>{kLobby, kLocked, 2001, 2004}));
  EXPECT_EQ(sids(channel().getChannelInfo(2001)), std::vector<uint32_t>{2002});
  EXPECT_EQ(sids(channel().getChannelInfo(2002)), std::vector<uint32_t>{2003});
  // A channel that moved leaves its old parent.
  EXPECT_EQ(sids(channel().getChannelInfo(kLobby)), std::vector<uint32_t>{kDeep});
  EXPECT_TRUE(channel().getChannelInfo(kLocked)->children().empty());
  // Names sort the children by their sort value, larger first, negative last.
  KvProto n;
  n.set_type(KvProto::SUB_SESSION_NAMES_ACK);
  auto* names = n.mutable_sub_session_names_ack();
  names->set_result(KvProtos::SubSessionNamesAck::RESULT_SUCCESS);
  for (const auto& [sid, sort] :
       std::vector<std::pair<uint32_t, int32_t>>{{2001, -3}, {2004, 9}, {kLobby, 5}, {kLocked, 7}}) {
    auto* entry = names->add_names();
    entry->set_sid(sid);
    entry->set_sort(sort);
  }
  ASSERT_TRUE(feed(n));
  // Read directly, since the sids helper sorts by id and would hide the order. The sort values 9,
  // 7, 5 and -3 give 2004, kLocked, kLobby, 2001.
  std::vector<uint32_t> order;
  for (const auto& c : top->children()) order.push_back(c->sid());
  EXPECT_EQ(order, (std::vector<uint32_t>{2004, kLocked, kLobby, 2001}));
  // A refused tree changes nothing.
  ack->set_result(KvProtos::SubSessionListAllAck::RESULT_FAILURE_1);
  ack->clear_pairs();
  const size_t structure = countOf(kChannelStructureChangedNotification);
  ASSERT_TRUE(feed(p));
  EXPECT_EQ(countOf(kChannelStructureChangedNotification), structure);
}

TEST_F(ChannelTreeTest, CountsAndQueueLeadersComeFromTheirQueries) {
  joinHall();
  EXPECT_EQ(channel().getChannelInfo(kTop)->count(), 3u);
  // The lobby's two and alice, who is in it.
  EXPECT_EQ(channel().getChannelInfo(kLobby)->count(), 3u);
  // The top channel and its direct children: 3 + 3 leaves 1 for kLocked, and kDeep, one level
  // lower, is not in the sum.
  EXPECT_EQ(channel().topChannelInfo()->allUserCount(), 7u);
  ASSERT_TRUE(channel().queryChannelOnlineCount());
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_ONLINE_COUNT_REQ, 3));
  const auto last = requests(KvProto::SESSION_ONLINE_COUNT_REQ).back().session_online_count_req();
  EXPECT_EQ(last.sid(), kTop);
  EXPECT_EQ(last.sids_size(), 0);

  // The queue leaders are asked for only from the top channel itself.
  EXPECT_FALSE(channel().queryAllSubChannelTopMicqueueUser(kTop));
  ASSERT_EQ(channel().changeSubChannel(kTop, ""), 0);
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification, 2));
  ASSERT_EQ(channel().sid(), kTop);
  // Plants an old leader. The answer below does not list kDeep, so it must be reset to 0 and not
  // keep 5.
  channel().getChannelInfo(kDeep)->setTopMicqueueUid(5);
  KvProto status;
  status.set_type(KvProto::SESSION_MICQUEUE_STATUS_ACK);
  status.mutable_session_micqueue_status_ack()->set_sid(kTop);
  auto* s = status.mutable_session_micqueue_status_ack()->add_statuses();
  s->set_subsid(kLobby);
  s->set_uid(777);
  ASSERT_TRUE(channel().queryAllSubChannelTopMicqueueUser(kTop));
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_MICQUEUE_STATUS_REQ, 1));
  EXPECT_EQ(requests(KvProto::SESSION_MICQUEUE_STATUS_REQ)[0].session_micqueue_status_req().sid(), kTop);
  ASSERT_TRUE(feed(status));
  EXPECT_EQ(channel().getChannelInfo(kLobby)->topMicqueueUid(), 777u);
  EXPECT_EQ(channel().getChannelInfo(kDeep)->topMicqueueUid(), 0u);
  // An answer about another top channel is dropped.
  status.mutable_session_micqueue_status_ack()->set_sid(4242);
  s->set_uid(888);
  ASSERT_TRUE(feed(status));
  EXPECT_EQ(channel().getChannelInfo(kLobby)->topMicqueueUid(), 777u);
}

TEST_F(ChannelTreeTest, ProxyChangesReplaceAddAndRemoveEntries) {
  joinHall();
  auto proxyOf = [](uint32_t ip) {
    kivotest::PeerMediaProxy p;
    p.ipv4 = ip;
    p.tcpPorts = {1};
    return p;
  };
  // Type 1 adds, -1 removes and 0 replaces the whole list. Without a ts the field is left out.
  auto push = [&](int type, std::vector<kivotest::PeerMediaProxy> list, std::optional<uint32_t> ts) {
    KvProto p;
    p.set_type(KvProto::SESSION_MEDIA_INFO_CHANGED);
    auto* c = p.mutable_session_media_info_changed();
    c->set_type(static_cast<KvProtos::SessionMediaInfoChanged::Type>(type));
    for (const auto& e : list) {
      auto* s = c->add_media_proxies();
      s->set_ipv4(e.ipv4);
      for (uint32_t port : e.tcpPorts) s->mutable_tcp_ports()->add_port(port);
    }
    if (ts) c->set_timestamp(*ts);
    return feed(p);
  };
  const auto& record = channel().core().storage();
  ASSERT_EQ(record.proxies.size(), 1u);
  // The sum is 0x0200007F, an address not held yet, so the list goes from 1 to 2; removing the
  // same address brings it back to 1.
  ASSERT_TRUE(push(1, {proxyOf(0x0100007F + 0x01000000)}, std::nullopt));
  EXPECT_EQ(record.proxies.size(), 2u);
  ASSERT_TRUE(push(-1, {proxyOf(0x0100007F + 0x01000000)}, 77u));
  EXPECT_EQ(record.proxies.size(), 1u);
  EXPECT_EQ(record.lastTimestamp, 77u);
  EXPECT_EQ(record.timestamp, kTimestamp);
  ASSERT_TRUE(push(0, {proxyOf(1), proxyOf(2)}, std::nullopt));
  EXPECT_EQ(record.proxies.size(), 2u);
  EXPECT_EQ(record.proxies[1].ipv4, 2);
}

TEST_F(ChannelTreeTest, AJoinIntoASubChannelMovesThereWithTheRememberedPassword) {
  loginAlice();
  channel().channelPassword()->saveChannelPassword(int32_t(kLocked), "0123");
  ASSERT_TRUE(channel().joinChannel(kTop, kLocked, 30, false, true));
  EXPECT_EQ(lastOf(kChannelStartJoinNotification)->info[kChannelStartJoinSubSidKey].asInt(), kLocked);
  // One notice for entering the channel, a second for the move into kLocked that follows it.
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification, 2));
  EXPECT_EQ(channel().sid(), kLocked);
  const auto visits = requests(KvProto::VISIT_SUBSESSION);
  // The entry itself is no visit, so the single one is the move, and it carries the saved
  // password's digest though the caller gave none.
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_EQ(visits[0].visit_subsession().password_md5(), HashUtils::md5HexString("0123"));
}

TEST_F(ChannelTreeTest, RememberedPasswordsLiveOwnerOnlyApartFromTheDefaultsAndAnOldClearOneMovesThere) {
  ChannelPasswordModel passwords;
  passwords.saveChannelPassword(1002, "s3cret-1002");
  EXPECT_EQ(passwords.getChannelPassword(1002), "s3cret-1002");
  EXPECT_FALSE(passwords.getChannelPassword(1003));
  struct stat st {};
  ASSERT_EQ(::stat(ChannelPasswordModel::storePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto inDefaults = [] {
    std::string text;
    // Flushes first, so the file searched holds whatever is in memory; otherwise a leaked password
    // could go unnoticed.
    platform::UserDefaults::standard().synchronize();
    platform::readFile(platform::UserDefaults::standard().path(), &text);
    return text;
  };
  EXPECT_EQ(inDefaults().find("s3cret"), std::string::npos);

  // A password an older build kept in the clear is read once more and moved out of the defaults.
  platform::UserDefaults::standard().setString(ChannelPasswordModel::keyForSid(1004), "s3cret-1004");
  // Puts the old entry on disk, so that the later search of the file proves its removal.
  platform::UserDefaults::standard().synchronize();
  EXPECT_EQ(passwords.getChannelPassword(1004), "s3cret-1004");
  EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(ChannelPasswordModel::keyForSid(1004)));
  EXPECT_EQ(inDefaults().find("s3cret"), std::string::npos);
  // New model objects have to find both, so the values come from the store and not from the object
  // used above.
  EXPECT_EQ(ChannelPasswordModel().getChannelPassword(1004), "s3cret-1004");
  EXPECT_EQ(ChannelPasswordModel().getChannelPassword(1002), "s3cret-1002");
}

TEST_F(ChannelTreeTest, FollowingAFriendIntoHisSubChannel) {
  loginAlice();
  constexpr uint32_t kFriend = 20002;
  channels->setUserPlace(kFriend, kTop, kDeep);
  // Alice is only logged in: the follow has to look up the friend's place, join the channel and
  // then move to kDeep.
  ASSERT_TRUE(channel().followChannelWithFriendId(kTop, kFriend));
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_USER_SUBSESSION_REQ, 1));
  EXPECT_EQ(requests(KvProto::SESSION_USER_SUBSESSION_REQ)[0].session_user_subsession_req().uid(), kFriend);
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification, 2));
  EXPECT_EQ(channel().sid(), kDeep);
  EXPECT_FALSE(requests(KvProto::VISIT_SUBSESSION).at(0).visit_subsession().has_password_md5());

  // He is in another channel: the follow fails.
  channels->setUserPlace(kFriend, 4242, 1);
  ASSERT_TRUE(channel().followChannelWithFriendId(kTop, kFriend));
  ASSERT_TRUE(waitPosted(kChannelFollowChangeSubErrorNotification));

  // The move is refused: the follow error replaces the sub-channel notice.
  channels->setUserPlace(kFriend, kTop, kLobby);
  channels->queueMoveResults({4});
  const size_t moves = countOf(kSubChannelChangedNotification);
  // kAsid reaches the same channel as kTop here; the queued 4 refuses the visit.
  ASSERT_TRUE(channel().followChannelWithFriendId(kAsid, kFriend));
  ASSERT_TRUE(waitPosted(kChannelFollowChangeSubErrorNotification, 2));
  EXPECT_EQ(lastOf(kChannelFollowChangeSubErrorNotification)->info[kSubChannelChangedResultKey].asInt(), 4);
  EXPECT_EQ(countOf(kSubChannelChangedNotification), moves);
  EXPECT_EQ(channel().sid(), kDeep);

  // Following into a known sub-channel of the joined channel is a plain move.
  ASSERT_TRUE(channel().followChannelWithSubSid(kTop, kLobby));
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification, moves + 1));
  EXPECT_EQ(channel().sid(), kLobby);

  // Already with him: the follow ends without a move.
  ASSERT_TRUE(channel().followChannelWithFriendId(kTop, kFriend));
  ASSERT_TRUE(waitPosted(kChannelFollowChangeSubErrorNotification, 3));
  EXPECT_EQ(lastOf(kChannelFollowChangeSubErrorNotification)->info[kSubChannelChangedResultKey].asInt(),
            ChannelModel::kChangeAlreadyThere);
}

TEST_F(ChannelTreeTest, StayTotalsAddUpByTheStyleOfEachSubChannel) {
  joinHall();
  // Time is booked by the sub-channel's style, so the clock runs on only once the settings with
  // that style are in.
  ASSERT_TRUE(runUntil([&] {
    auto lobby = channel().getChannelInfo(kLobby);
    return lobby && lobby->detail();
  }));
  runFor(10);
  ASSERT_EQ(channel().changeSubChannel(kDeep, ""), 0);  // a chairman channel
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification, 2));
  ASSERT_TRUE(runUntil([&] { return channel().getChannelInfo(kDeep)->detail() != nullptr; }));
  runFor(20);
  ASSERT_TRUE(channel().quitChannel());
  // 10 in the lobby as free talk and 20 in kDeep as chairman time make 30 in all; quitting closes
  // the last stretch.
  EXPECT_EQ(channel().statTotalUnsuspendTime(), 30);
  EXPECT_EQ(channel().statTotalFreeTalkTime(), 10);
  EXPECT_EQ(channel().statTotalChairmanTime(), 20);
  EXPECT_EQ(channel().statTotalMicqueueTime(), 0);
  EXPECT_EQ(channel().statTotalSuspendTime(), 0);
  // The totals outlive the quit and stay readable until this call.
  channel().statClear();
  EXPECT_EQ(channel().statTotalUnsuspendTime(), 0);
  EXPECT_EQ(channel().statTotalChairmanTime(), 0);
}

}  // namespace
