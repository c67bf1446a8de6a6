// Channel users and roles: the batched record query, the user list, role and capability changes, the role
// rule, and the user count rule of a channel.
#include <gtest/gtest.h>

#include "testing/support/service/channel/ChannelTestSupport.h"

namespace {

using channeltest::ChannelTest;
using KvProtos::KvProto;

// Keeps the roles in the order given: the cases below put the top channel's entry first in one
// place and last in another, and the result must not depend on it.
std::shared_ptr<ChannelUserInfo> userWith(std::vector<std::pair<uint32_t, int32_t>> roles) {
  auto user = std::make_shared<ChannelUserInfo>();
  user->uid = 1;
  for (const auto& [sid, rank] : roles) user->roles.push_back({sid, rank});
  return user;
}

// With no known users the online count is used. From 1 to 99 known users their number wins: 3
// known and 150 online give 3. From 100 on the larger of the two is used: 100 known give 500 with
// 500 online but stay 100 with 50 online.
TEST(ChannelBaseInfoCount, KnownUsersOrTheOnlineCount) {
  struct Case {
    size_t known;
    uint32_t online;
    uint32_t count;
  };
  const std::vector<Case> cases = {
      {0, 0, 0},     {0, 150, 150},   {1, 0, 1},      {3, 150, 3},
      {99, 500, 99}, {100, 500, 500}, {100, 50, 100}, {150, 150, 150},
  };
  for (const auto& c : cases) {
    ChannelBaseInfo info;
    info.setCount(c.online);
    // The list repeats one pointer; the cases expect each repeat to count as a user, so nothing
    // may be dropped as a duplicate.
    std::vector<std::shared_ptr<ChannelUserInfo>> users(c.known, std::make_shared<ChannelUserInfo>());
    info.setUsers(users);
    EXPECT_EQ(info.count(), c.count) << c.known << " known, " << c.online << " online";
  }
  // All users: the channel and its direct children, not deeper ones.
  auto top = std::make_shared<ChannelBaseInfo>();
  top->setCount(4);
  auto child = std::make_shared<ChannelBaseInfo>();
  child->setCount(6);
  auto grandchild = std::make_shared<ChannelBaseInfo>();
  grandchild->setCount(100);
  child->mutableChildren().push_back(grandchild);
  top->mutableChildren().push_back(child);
  // 4 + 6, without the grandchild's 100. Seen from the child, the grandchild is direct and gives 6
  // + 100.
  EXPECT_EQ(top->allUserCount(), 10u);
  EXPECT_EQ(child->allUserCount(), 106u);
}

class ChannelUsersTest : public ChannelTest {};

TEST_F(ChannelUsersTest, RolesFollowTheRuleOfTheTree) {
  joinHall();
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, int32_t>> roles;
    uint32_t channel;
    int32_t role;
  };
  // 25 is the rank when no entry applies or the channel is unknown. Below the top, an entry under
  // 150 counts only in its own channel. A 150 entry directly under the top becomes 175 there and
  // below, and 100 in the top and in siblings; one level deeper it stays 150. An entry on the top
  // reaches down the tree, and the higher of it and the channel's own wins: 100 on kTop beats 88
  // in kLobby, and 200 beats 100 in either order.
  const std::vector<Case> cases = {
      {"no entries", {}, kLobby, 25},
      {"unknown channel", {{kTop, 100}}, 9999, 25},
      {"entry on an unknown channel", {{5555, 255}}, kLobby, 25},
      {"own entry", {{kLobby, 66}}, kLobby, 66},
      {"entry elsewhere below 150", {{kLobby, 66}}, kLocked, 25},
      {"sub-owner below the top: in his channel", {{kLocked, 150}}, kLocked, 175},
      {"sub-owner below the top: below his channel", {{kLocked, 150}}, kDeep, 175},
      {"sub-owner below the top: in the top channel", {{kLocked, 150}}, kTop, 100},
      {"sub-owner below the top: in a sibling", {{kLocked, 150}}, kLobby, 100},
      {"sub-owner one level deeper", {{kDeep, 150}}, kDeep, 150},
      {"owner of the top channel", {{kTop, 200}, {kLobby, 100}}, kLobby, 200},
      {"owner of the top channel, deep", {{kLobby, 100}, {kTop, 200}}, kDeep, 200},
      {"member of the top, lower in the channel", {{kTop, 100}, {kLobby, 88}}, kLobby, 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(channel().getRoleForUser(userWith(c.roles), c.channel), c.role) << c.what;
  // No record is treated as a guest with no entries.
  EXPECT_EQ(channel().getRoleForUser(nullptr, kLobby), 25);
}

TEST_F(ChannelUsersTest, MissingRecordsAreAskedForInOneBatch) {
  joinHall();
  for (uint32_t uid : {30001u, 30002u, 30003u}) {
    kivotest::PeerChannelUser user;
    user.uid = uid;
    user.nickname = "user" + std::to_string(uid);
    channels->addUser(user);
  }
  // A miss returns null and puts the uid into the next batch. 30001 is asked for twice but must
  // appear once in the request, in the order of first asking.
  EXPECT_EQ(channel().getUserInfo(30001), nullptr);
  EXPECT_EQ(channel().getUserInfo(30002), nullptr);
  EXPECT_EQ(channel().getUserInfo(30001), nullptr);
  EXPECT_EQ(channel().getUserInfo(30003), nullptr);
  const size_t before = requests(KvProto::SESSION_USER_INFO_REQ).size();  // the own record's
  const size_t records = countOf(kChannelUserInfoNotfication);
  // The batch goes out about 0.2 seconds after the misses: nothing yet at 0.19, sent by 0.21.
  runFor(0.19);
  EXPECT_EQ(requests(KvProto::SESSION_USER_INFO_REQ).size(), before);
  runFor(0.02);
  ASSERT_TRUE(waitPosted(kChannelUserInfoNotfication, records + 1));
  const auto asked = requests(KvProto::SESSION_USER_INFO_REQ);
  ASSERT_EQ(asked.size(), before + 1);
  EXPECT_EQ(std::vector<uint32_t>(asked.back().session_user_info_req().uids().begin(),
                                  asked.back().session_user_info_req().uids().end()),
            (std::vector<uint32_t>{30001, 30002, 30003}));
  const auto& values = lastOf(kChannelUserInfoNotfication)->info[kChannelUserInfoValues];
  ASSERT_EQ(values.size(), 3u);
  auto first = std::dynamic_pointer_cast<ChannelUserInfo>(values.at(0).asObject());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->nickname, "user30001");
  ASSERT_TRUE(channel().getUserInfo(30002));
  EXPECT_EQ(channel().getUserInfo(30002)->nickname, "user30002");

  // One uid listed twice: the first record counts.
  KvProto p;
  p.set_type(KvProto::SESSION_USER_INFO_ACK);
  auto* ack = p.mutable_session_user_info_ack();
  ack->set_result(KvProtos::SessionUserInfoAck::RESULT_SUCCESS);
  for (const char* nick : {"first", "second"}) {
    auto* u = ack->add_users();
    u->mutable_user()->set_uid(30009);
    u->mutable_user()->set_nick_name(nick);
  }
  ack->add_users();  // without its card: skipped
  ASSERT_TRUE(feed(p));
  EXPECT_EQ(channel().getUserInfo(30009)->nickname, "first");
  // Three entries went in: the repeat and the one without a card are both left out.
  EXPECT_EQ(lastOf(kChannelUserInfoNotfication)->info[kChannelUserInfoValues].size(), 1u);
}

TEST_F(ChannelUsersTest, TheOwnRecordIsAskedForOnEnteringAndGivesTheOwnNameAndRank) {
  kivotest::PeerChannelUser member;
  member.uid = kAliceUid;
  member.nickname = kAliceNick;
  member.roles = {{kTop, 100}};
  channels->addUser(member);
  loginAlice();
  ASSERT_TRUE(channel().joinChannel(kTop, 0, 30, false, true));
  // A subsid of 0 names no sub-channel; the join then ends in kLobby.
  ASSERT_TRUE(runUntil([&] { return channel().sid() == kLobby; }));
  ASSERT_TRUE(waitPosted(kChannelMyRoleChangedNotification));
  const auto asked = requests(KvProto::SESSION_USER_INFO_REQ);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(std::vector<uint32_t>(asked[0].session_user_info_req().uids().begin(),
                                  asked[0].session_user_info_req().uids().end()),
            std::vector<uint32_t>{kAliceUid});
  ASSERT_NE(channel().ownUser(), nullptr);
  EXPECT_EQ(channel().ownUser()->nickname, kAliceNick);
  // The rank comes from the entry on kTop, which also counts in the lobby.
  EXPECT_EQ(channel().myRole(), 100);
  // Moving on within the channel asks for nothing more: the record holds every channel of the tree.
  channel().changeSubChannel(kLocked, "0123");
  ASSERT_TRUE(runUntil([&] { return channel().sid() == kLocked; }));
  // Leaves time for a batched query to go out, had the move queued one, before the requests are
  // counted.
  runFor(0.2);
  ASSERT_TRUE(channel().querySubChannelAllUserInfos());  // goes after anything sent before it
  ASSERT_TRUE(waitForRequests(KvProto::SUB_SESSION_USER_LIST_REQ, 1));
  EXPECT_EQ(requests(KvProto::SESSION_USER_INFO_REQ).size(), 1u);
  // The first own line carries the nickname.
  EXPECT_EQ(channel().sendText("hello", nullptr), ChannelModel::kTextSent);
  ASSERT_FALSE(channel().channelTexts().empty());
  EXPECT_EQ(channel().channelTexts().back()->name, kAliceNick);
}

TEST_F(ChannelUsersTest, TheUserListIsSortedByRankAndHoldsTheOwnUser) {
  joinHall();
  // Puts the user into the lobby on the peer's side only; the model learns of him through the list
  // query.
  auto add = [&](uint32_t uid, const char* nick, std::vector<std::pair<uint32_t, int32_t>> roles) {
    kivotest::PeerChannelUser user;
    user.uid = uid;
    user.nickname = nick;
    user.roles = std::move(roles);
    user.sid = kTop;
    user.subsid = kLobby;
    channels->addUser(user);
  };
  add(30001, "b", {{kLobby, 66}});
  add(30002, "a", {{kTop, 200}});
  add(30003, "c", {});
  add(30004, "a2", {});
  ASSERT_TRUE(channel().querySubChannelAllUserInfos());
  ASSERT_TRUE(waitPosted(kChannelUserListChangedNotification));
  EXPECT_EQ(requests(KvProto::SUB_SESSION_USER_LIST_REQ)[0].sub_session_user_list_req().subsid(), kLobby);
  std::vector<uint32_t> order;
  // Ranks 200 and 66 come first. The three without a role all rank 25 and are ordered by nickname:
  // a2, then alice, then c.
  for (const auto& u : channel().curChannelInfo()->users()) order.push_back(u->uid);
  // alice is in the lobby: the service lists her with her card.
  EXPECT_EQ(order, (std::vector<uint32_t>{30002, 30001, 30004, kAliceUid, 30003}));
  EXPECT_EQ(lastOf(kChannelUserListChangedNotification)->sender, nullptr);
  // Five users are known, fewer than 100, so the count is the length of the list.
  EXPECT_EQ(channel().curChannelInfo()->count(), 5u);
  // A list without the own user gets him added.
  KvProto without;
  without.set_type(KvProto::SUB_SESSION_USER_LIST_ACK);
  without.mutable_sub_session_user_list_ack()->set_result(KvProtos::SubSessionUserListAck::RESULT_SUCCESS);
  without.mutable_sub_session_user_list_ack()->set_subsid(kLobby);
  auto* listed = without.mutable_sub_session_user_list_ack()->add_users();
  listed->mutable_user()->set_uid(30003);
  listed->mutable_user()->set_nick_name("c");
  ASSERT_TRUE(feed(without));
  order.clear();
  for (const auto& u : channel().curChannelInfo()->users()) order.push_back(u->uid);
  // Both rank 25, so alice is sorted in by nickname and not appended at the end.
  EXPECT_EQ(order, (std::vector<uint32_t>{kAliceUid, 30003}));
  EXPECT_EQ(channel().curChannelInfo()->users().front()->nickname, kAliceNick);
  // A list of another channel is ignored.
  const size_t lists = countOf(kChannelUserListChangedNotification);
  KvProto p;
  p.set_type(KvProto::SUB_SESSION_USER_LIST_ACK);
  p.mutable_sub_session_user_list_ack()->set_result(KvProtos::SubSessionUserListAck::RESULT_SUCCESS);
  p.mutable_sub_session_user_list_ack()->set_subsid(kLocked);
  ASSERT_TRUE(feed(p));
  EXPECT_EQ(countOf(kChannelUserListChangedNotification), lists);
}

TEST_F(ChannelUsersTest, RoleChangesReplaceOrUpdateEntries) {
  joinHall();
  setOwnRoles({{kLobby, 66}, {kDeep, 88}});
  // Leaves the field out when no role is given, which the model must treat as no change rather
  // than as rank 0.
  auto roleChange = [&](uint32_t uid, uint32_t sid, std::optional<int32_t> role) {
    KvProto p;
    p.set_type(KvProto::SESSION_USER_ROLE_CHANGED);
    auto* c = p.mutable_session_user_role_changed();
    c->set_uid(uid);
    c->set_sid(sid);
    if (role) c->set_role(static_cast<KvProtos::SessionRole>(*role));
    return feed(p);
  };
  // Reads the record anew on each call, so every check sees the roles after the latest push.
  auto entries = [&] {
    std::vector<std::pair<uint32_t, int32_t>> out;
    for (const auto& e : channel().getUserInfo(kAliceUid)->roles) out.push_back({e.sid, e.rank});
    return out;
  };
  EXPECT_EQ(countOf(kChannelMyRoleChangedNotification), 1u);  // 66 in the lobby, from the record
  // An entry already held gets its new rank in place; kDeep keeps its own.
  ASSERT_TRUE(roleChange(kAliceUid, kLobby, 100));
  EXPECT_EQ(entries(), (std::vector<std::pair<uint32_t, int32_t>>{{kLobby, 100}, {kDeep, 88}}));
  EXPECT_EQ(countOf(kChannelMyRoleChangedNotification), 2u);
  // 50 in a channel without an entry is added beside the others.
  ASSERT_TRUE(roleChange(kAliceUid, kLocked, 50));
  EXPECT_EQ(entries().size(), 3u);
  // 230 clears the other entries and stays as the only one; the 100 on the top channel below does
  // the same.
  ASSERT_TRUE(roleChange(kAliceUid, kLocked, 230));
  EXPECT_EQ(entries(), (std::vector<std::pair<uint32_t, int32_t>>{{kLocked, 230}}));
  ASSERT_TRUE(roleChange(kAliceUid, kTop, 100));
  EXPECT_EQ(entries(), (std::vector<std::pair<uint32_t, int32_t>>{{kTop, 100}}));
  // One from the record and one for each of the four applied changes, including those in kLocked,
  // where alice is not.
  EXPECT_EQ(countOf(kChannelMyRoleChangedNotification), 5u);
  // Without its role, or for a user not held: nothing changes.
  ASSERT_TRUE(roleChange(kAliceUid, kLobby, std::nullopt));
  ASSERT_TRUE(roleChange(31337, kLobby, 255));
  EXPECT_EQ(entries(), (std::vector<std::pair<uint32_t, int32_t>>{{kTop, 100}}));
  EXPECT_EQ(channel().getUserInfo(31337), nullptr);
  EXPECT_EQ(countOf(kChannelMyRoleChangedNotification), 5u);
}

TEST_F(ChannelUsersTest, CapabilityChangesOfTheOwnUserBarTextAndVoice) {
  joinHall();
  auto capability = [&](uint32_t uid, uint32_t sid, KvProtos::SessionUserCapability c) {
    KvProto p;
    p.set_type(KvProto::SESSION_USER_CAPABILITY_CHANGED);
    auto* m = p.mutable_session_user_capability_changed();
    m->set_uid(uid);
    m->set_sid(sid);
    m->set_capability(c);
    return feed(p);
  };
  ASSERT_TRUE(capability(kAliceUid, kLobby, KvProtos::SESSION_USER_CAPABILITY_TEXT_BARRED));
  ASSERT_TRUE(capability(kAliceUid, kDeep, KvProtos::SESSION_USER_CAPABILITY_VOICE_BARRED));
  // About another user, so kLocked must show up in neither set.
  ASSERT_TRUE(capability(31337, kLocked, KvProtos::SESSION_USER_CAPABILITY_TEXT_BARRED));
  EXPECT_EQ(channel().textBarredSids(), std::set<uint32_t>{kLobby});
  EXPECT_EQ(channel().voiceBarredSids(), std::set<uint32_t>{kDeep});
  // Each freed message takes its sid out of the matching set, leaving both empty.
  ASSERT_TRUE(capability(kAliceUid, kLobby, KvProtos::SESSION_USER_CAPABILITY_TEXT_FREED));
  ASSERT_TRUE(capability(kAliceUid, kDeep, KvProtos::SESSION_USER_CAPABILITY_VOICE_FREED));
  EXPECT_TRUE(channel().textBarredSids().empty());
  EXPECT_TRUE(channel().voiceBarredSids().empty());
}

}  // namespace
