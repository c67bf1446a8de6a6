/*
 * Checks the state moves of attachments and buddy requests, the equality of buddy requests, and
 * the display name and last message time of a user. The state tests drive setState on shared
 * objects and read the posted changes and log lines from the fixture's recorder. The transition
 * table is tested apart from that, through the static canChangeState.
 */
#include "service/types/im/ImMsgAttachment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "service/types/im/BuddyRequest.h"
#include "service/types/im/ImMessage.h"
#include "testing/support/service/types/im/ImRecordsTestSupport.h"
#include "service/types/im/ImUserInfo.h"
#include "testing/fixture/KivoTest.h"

namespace {

class ImRecordStateTest : public kivotest::KivoTest {
 protected:
  StateChangeRecorder recorder;
};

TEST_F(ImRecordStateTest, AttachmentTransitionTable) {
  // Every new state against every old state of the table: what is accepted is exactly what is listed.
  const std::vector<std::pair<int32_t, std::vector<int32_t>>> allowed = {
      {101, {100, 102}},
      {102, {101, 103, 104}},
      {103, {101}},
      {104, {103}},
      {200, {100, 101, 102, 103, 104, 200, 201, 202}},
      {201, {200, 202}},
      {202, {201}},
      {203, {201}},
      {100, {}},
  };
  const int32_t states[] = {100, 101, 102, 103, 104, 200, 201, 202, 203};
  for (const auto& [next, from] : allowed) {
    for (int32_t old : states) {
      const bool expected = std::find(from.begin(), from.end(), old) != from.end();
      EXPECT_EQ(ImMsgAttachment::canChangeState(old, next), expected) << old << " -> " << next;
    }
  }
}

TEST_F(ImRecordStateTest, AttachmentChangesPostOrLogRefusal) {
  auto a = std::make_shared<ImMsgAttachment>();
  a->setState(150);  // any first state
  EXPECT_EQ(a->state(), 150);
  // Only 101 leads to 103, so from 150 the move is refused and the state stays.
  a->setState(103);
  EXPECT_EQ(a->state(), 150);
  EXPECT_TRUE(recorder.log().contains("Failed to change message attachment state from 150 to 103"));

  auto b = std::make_shared<ImMsgAttachment>();
  b->setState(103);
  // Drops the post of the first state, so the three changes counted below are 103 to 104, 104 to
  // 102 and 102 to 101.
  recorder.clear();
  b->setState(104);
  b->setState(102);
  b->setState(101);
  EXPECT_EQ(b->state(), 101);
  const auto changes = recorder.changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].name, kImMsgAttachmentStateChangeNotification);
  EXPECT_EQ(changes[0].sender, b.get());
  EXPECT_EQ(changes[0].oldState, platform::Value(103));
  EXPECT_EQ(changes[2].oldState, platform::Value(102));

  auto sent = std::make_shared<ImMsgAttachment>();
  sent->setState(203);
  // 203 is the one state in the table that cannot go back to 200.
  sent->setState(200);
  EXPECT_EQ(sent->state(), 203);
}

TEST_F(ImRecordStateTest, FirstAttachmentStateCarriesTheNullMarker) {
  auto a = std::make_shared<ImMsgAttachment>();
  a->setState(100);
  ASSERT_EQ(recorder.changes().size(), 1u);
  EXPECT_TRUE(recorder.changes()[0].oldState.isNull());
}

TEST_F(ImRecordStateTest, BuddyRequestLeavesPendingOnce) {
  auto r = std::make_shared<BuddyRequest>();
  r->setState(0);
  r->setState(0);  // pending to pending: refused
  r->setState(1);
  r->setState(0);
  r->setState(2);
  EXPECT_EQ(r->state(), 1);
  const auto changes = recorder.changes();
  // Five calls give two posts: absent to 0 and 0 to 1. The repeated 0 and both moves away from 1
  // are refused, and the log is expected to stay empty, unlike for a refused attachment move.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].name, kBuddyRequestStateChangeNotification);
  EXPECT_TRUE(changes[0].oldState.isNull());
  EXPECT_EQ(changes[1].oldState, platform::Value(0));
  EXPECT_TRUE(recorder.log().lines().empty());

  auto fresh = std::make_shared<BuddyRequest>();
  fresh->setState(3);  // any first state
  EXPECT_EQ(fresh->state(), 3);
}

TEST_F(ImRecordStateTest, BuddyRequestsEqualByPeerAndDirection) {
  auto user = [](uint32_t uid) {
    auto info = std::make_shared<ImUserInfo>();
    auto base = std::make_shared<UserInfo>();
    base->setUid(uid);
    info->setBaseInfo(base);
    return info;
  };
  BuddyRequest a, b;
  a.setPeerInfo(user(4));
  a.setDirection(1);
  b.setPeerInfo(user(4));
  b.setDirection(1);
  // Only a differing message text is added here, and the requests must still be equal.
  b.setVerificationMsg("hi");
  EXPECT_TRUE(a.isEqual(b));
  b.setDirection(-1);
  EXPECT_FALSE(a.isEqual(b));
  b.setDirection(1);
  b.setPeerInfo(user(5));
  EXPECT_FALSE(a.isEqual(b));
}

TEST_F(ImRecordStateTest, UserDisplayNamePrefersANonEmptyRemark) {
  ImUserInfo info;
  EXPECT_FALSE(info.getDispName());
  auto base = std::make_shared<UserInfo>();
  base->setUid(8);
  base->setNickName("nick");
  info.setBaseInfo(base);
  EXPECT_EQ(info.getDispName(), "nick");
  // base is changed after it was handed to info, so these checks also expect info to see later
  // changes to it. An empty remark must not hide the nickname.
  base->setRemark("");
  EXPECT_EQ(info.getDispName(), "nick");
  base->setRemark("friend");
  EXPECT_EQ(info.getDispName(), "friend");
  EXPECT_NE(info.description().find("user:8, name:nick, addr="), std::string::npos);

  EXPECT_FALSE(info.lastMessageTime());
  auto m = std::make_shared<ImMessage>();
  m->setRecvTime(platform::Date::dateWithTimeIntervalSince1970(77));
  info.setLastMessage(m);
  // The time expected is the receive time of the last message; before one was set it was absent.
  EXPECT_EQ(info.lastMessageTime(), platform::Date::dateWithTimeIntervalSince1970(77));
}

}  // namespace
