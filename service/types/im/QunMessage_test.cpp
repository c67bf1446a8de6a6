/*
 * Checks the group records by setting fields directly and reading back what is derived from them:
 * attachments from tagged text, equality, dates and log texts. The last two tests cover how a
 * conversation takes in messages and how local ids advance with the fixture's clock.
 */
#include "service/types/im/QunMessage.h"

#include <gtest/gtest.h>

#include "service/types/im/LocalMessageId.h"
#include "service/types/im/QunConversation.h"
#include "service/types/im/QunInfo.h"
#include "testing/fixture/KivoTest.h"

namespace {

class QunRecordsTest : public kivotest::KivoTest {};

TEST_F(QunRecordsTest, PictureTagsBecomeAttachments) {
  QunMessage m;
  m.setText("a[zqimg]u1[/zqimg]b[zqimg]u2[/zqimg]");
  m.createIncomingMessageAttachementInfo();
  auto list = m.attachmentList();
  ASSERT_EQ(list.size(), 2u);
  // The pair starts after "a" and spans 7 + 2 + 8 = 17 units; "b" sits at 18, so the second pair
  // starts at 19.
  EXPECT_EQ(list[0]->rangeInMessage(), (TextRange{1, 17}));
  EXPECT_EQ(list[1]->rangeInMessage(), (TextRange{19, 17}));
  EXPECT_EQ(list[0]->remoteUrl(), "u1");
  EXPECT_EQ(list[1]->remoteUrl(), "u2");
  for (const auto& a : list) {
    EXPECT_EQ(a->type(), 1);
    EXPECT_EQ(a->state(), 100);
  }
  // A second parse of the same message must replace the first list: still two entries, now in the
  // upload state.
  m.createOutgoingMessageAttachementInfo();
  list = m.attachmentList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->state(), 200);
  EXPECT_EQ(list[1]->state(), 200);
}

TEST_F(QunRecordsTest, PictureTagEdgeCases) {
  struct Case {
    std::optional<std::string> text;
    std::vector<std::pair<TextRange, std::string>> expected;
  };
  // Each row gives a text and the ranges and contents expected from it, in text order. The nested
  // row spans 7+1+7+1+8+1+8 = 33 units.
  const Case cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {"plain text", {}},
      {"x[zqimg]open", {}},
      // A later opening tag without its closing tag ends the scan; the pairs before it stay.
      {"[zqimg]a[/zqimg][zqimg]b", {{{0, 16}, "a"}}},
      {"[/zqimg][zqimg]u[/zqimg]", {{{8, 16}, "u"}}},
      // Nested pairs belong to the outer one.
      {"[zqimg]a[zqimg]b[/zqimg]c[/zqimg]", {{{0, 33}, "a[zqimg]b[/zqimg]c"}}},
      // Ranges count UTF-16 units: "é" is one unit, "😀" two.
      {"é😀[zqimg]p[/zqimg]", {{{3, 16}, "p"}}},
  };
  for (const auto& c : cases) {
    QunMessage m;
    m.setText(c.text);
    m.setAttachmentList({std::make_shared<QunMsgAttachment>()});  // replaced, not appended to
    m.createIncomingMessageAttachementInfo();
    const auto list = m.attachmentList();
    // Stops the test on a wrong count, since the loop below indexes the expected pairs by the
    // list's size.
    ASSERT_EQ(list.size(), c.expected.size()) << c.text.value_or("(null)");
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i]->rangeInMessage(), c.expected[i].first);
      EXPECT_EQ(list[i]->remoteUrl(), c.expected[i].second);
    }
  }
}

TEST_F(QunRecordsTest, EqualityOfGroupsAndMessages) {
  QunInfo a, b;
  a.setQunId(12);
  a.setName("one");
  b.setQunId(12);
  b.setName("two");
  EXPECT_TRUE(a.isEqual(b));
  b.setQunId(13);
  EXPECT_FALSE(a.isEqual(b));
  // A message is no QunInfo, so the cast inside isEqual gives null and the answer is false.
  EXPECT_FALSE(a.isEqual(QunMessage()));

  QunMessage x, y;
  x.setMsgId(0x100000005ULL);
  y.setMsgId(0x200000005ULL);
  EXPECT_TRUE(x.isEqual(y));  // only the low 32 bits count
  y.setMsgId(6);
  EXPECT_FALSE(x.isEqual(y));
  // The ids differ here, yet compare gives 0: its result cannot stand in for isEqual.
  EXPECT_EQ(x.compare(y), 0);
}

TEST_F(QunRecordsTest, DerivedTimeAndDescriptions) {
  QunInfo q;
  EXPECT_EQ(q.lastMessageTime(), platform::Date());
  // This value exceeds the signed 32-bit maximum, 2147483647, so a detour through int32_t would
  // turn the date negative.
  q.setLastMsgTimestamp(4000000000u);
  EXPECT_EQ(q.lastMessageTime().timeIntervalSince1970(), 4000000000.0);
  q.setQunId(3);
  q.setAutoReceive(true);
  q.setName("n");
  // The unread count was never set and prints as "(null)", not 0; the flag prints as 1.
  EXPECT_EQ(q.description(), "QunId:3,autoReceive=1,lastTime=4000000000,name=n,unreadMsgCount=(null)");

  QunMessage m;
  m.setQunId(3);
  m.setMsgId(9);
  m.setSenderUid(4);
  m.setSendTime(5);
  m.setText("t");
  EXPECT_EQ(m.description(), "QunId:3,msgId:9,sender:4,sendTime=5");
  EXPECT_EQ(m.debugDescription(), "QunId:3,msgId:9,senderUid:4,text:t,sendTime=5");
}

TEST_F(QunRecordsTest, ConversationPrependsNewMessagesOnly) {
  QunConversation conversation(std::make_shared<QunInfo>());
  auto make = [](std::optional<uint64_t> id) {
    auto m = std::make_shared<QunMessage>();
    m->setMsgId(id);
    return m;
  };
  // Message 2 goes in, then 1 in front of it; the repeated 2 and the message without an id leave
  // the list at 1, 2.
  conversation.appendMessageToTop(make(2));
  conversation.appendMessageToTop(make(1));
  conversation.appendMessageToTop(make(2));             // already listed
  conversation.appendMessageToTop(make(std::nullopt));  // no id
  const auto list = conversation.messageList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->msgId(), 1u);
  EXPECT_EQ(list[1]->msgId(), 2u);
}

TEST_F(QunRecordsTest, LocalIdsNeverRepeatWithinOneSecond) {
  const auto now = static_cast<uint32_t>(clock().nowSeconds());
  EXPECT_EQ(LocalMessageId::next(), now);
  // The clock stands still between these calls, so each id is the previous one plus one.
  EXPECT_EQ(LocalMessageId::next(), now + 1);
  EXPECT_EQ(LocalMessageId::next(), now + 2);
  clock().advanceSeconds(10);
  // The clock has now passed the last id, now + 2, so the id follows the clock again.
  EXPECT_EQ(LocalMessageId::next(), now + 10);
  // A stored id ahead of the clock moves later ids past it; one too far ahead is no local id.
  LocalMessageId::noteUsed(now + 20);
  LocalMessageId::noteUsed(now + 10 + LocalMessageId::kMaxLeadSeconds + 1);
  LocalMessageId::noteUsed(now);  // older: no effect
  // 21 is the noted 20 plus one, which holds only if the two later notes changed nothing.
  EXPECT_EQ(LocalMessageId::next(), now + 21);
}

}  // namespace
