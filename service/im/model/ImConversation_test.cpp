// The conversation's list: messages kept in message order, no message twice, pages merged and sorted.
#include "service/im/model/ImConversation.h"

#include <gtest/gtest.h>

#include "testing/fixture/KivoTest.h"

namespace {

std::shared_ptr<ImMessage> message(uint32_t id, double recvSeconds,
                                   int32_t direction = ImMessageDirectionIncoming) {
  auto m = std::make_shared<ImMessage>();
  m->setPeerId(7u);
  m->setMsgId(id);
  m->setMsgDirection(direction);
  m->setRecvTime(platform::Date::dateWithTimeIntervalSince1970(recvSeconds));
  m->setSendTime(platform::Date::dateWithTimeIntervalSince1970(recvSeconds));
  return m;
}

std::vector<uint32_t> ids(const ImConversation& c) {
  std::vector<uint32_t> out;
  for (const auto& m : c.messageList()) out.push_back(*m->msgId());
  return out;
}

std::shared_ptr<ImUserInfo> peer() {
  auto info = std::make_shared<UserInfo>();
  info->setUid(7u);
  auto user = std::make_shared<ImUserInfo>();
  user->setBaseInfo(info);
  return user;
}

class ImConversationTest : public kivotest::KivoTest {};

TEST_F(ImConversationTest, AMergedMessageTakesItsPlaceByTime) {
  ImConversation c(peer());
  EXPECT_TRUE(c.hasMoreMessagesInStorage());
  struct Case {
    uint32_t id;
    double at;
    std::vector<uint32_t> after;
  };
  const Case cases[] = {
      {2, 200, {2}},              // into an empty list
      {4, 400, {2, 4}},           // newer than all: last
      {1, 100, {1, 2, 4}},        // older than all: first
      {3, 300, {1, 2, 3, 4}},     // between two
      {5, 300, {1, 2, 3, 5, 4}},  // same time, larger id: after the smaller id
  };
  for (const auto& k : cases) {
    EXPECT_TRUE(c.mergeMessage(message(k.id, k.at)));
    EXPECT_EQ(ids(c), k.after) << "id " << k.id;
  }
  // The same message again (same peer, id and direction) is refused; another direction is another message.
  EXPECT_FALSE(c.mergeMessage(message(3, 300)));
  EXPECT_EQ(c.messageList().size(), 5u);
  EXPECT_TRUE(c.mergeMessage(message(3, 50, ImMessageDirectionOutgoing)));
  EXPECT_EQ(ids(c).front(), 3u);
}

TEST_F(ImConversationTest, AMergedListAddsOnlyNewMessagesAndSorts) {
  ImConversation c(peer());
  const auto first = c.mergeMessageList({message(5, 500), message(3, 300)});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(ids(c), (std::vector<uint32_t>{3, 5}));
  const auto second = c.mergeMessageList({message(5, 500), message(4, 400), message(1, 100)});
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(*second[0]->msgId(), 4u);
  EXPECT_EQ(ids(c), (std::vector<uint32_t>{1, 3, 4, 5}));
  EXPECT_TRUE(c.mergeMessageList({message(1, 100), message(4, 400)}).empty());
  EXPECT_EQ(ids(c), (std::vector<uint32_t>{1, 3, 4, 5}));
}

TEST_F(ImConversationTest, RemovingOutsideTheListDoesNothing) {
  ImConversation c(peer());
  c.mergeMessageList({message(1, 100), message(2, 200)});
  c.removeMessageAtIndex(-1);
  c.removeMessageAtIndex(2);
  EXPECT_EQ(ids(c), (std::vector<uint32_t>{1, 2}));
  c.removeMessageAtIndex(0);  // no model without a signed-in user: only the list changes
  EXPECT_EQ(ids(c), (std::vector<uint32_t>{2}));
  ImConversation same(peer());
  EXPECT_TRUE(c.isEqual(same));
}

}  // namespace
