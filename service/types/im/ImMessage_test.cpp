/*
 * Checks the message's state rules, its change notification, its equality and sort order, and its
 * link to attachments. The state tests build a message with a preset state, call setMsgState, and
 * compare the stored state with what the shared recorder caught. The ordering tests change one
 * field at a time, so that each expectation rests on a single sort key.
 */
#include "service/types/im/ImMessage.h"

#include <gtest/gtest.h>

#include "service/types/im/ImMsgAttachment.h"
#include "testing/support/service/types/im/ImRecordsTestSupport.h"
#include "testing/fixture/KivoTest.h"

namespace {

class ImMessageTest : public kivotest::KivoTest {
 protected:
  // The start state goes in through the direct setter, so a case can begin from a state the rules
  // would refuse, and no notification is posted before the change under test.
  std::shared_ptr<ImMessage> message(std::optional<int32_t> type, std::optional<int32_t> direction,
                                     std::optional<int32_t> state,
                                     std::optional<int32_t> subType = std::nullopt) {
    auto m = std::make_shared<ImMessage>();
    m->setMsgType(type);
    m->setMsgDirection(direction);
    m->setMsgSubType(subType);
    m->setMsgStateDirectly(state);
    return m;
  }
  StateChangeRecorder recorder;
};

struct StateCase {
  std::optional<int32_t> type;
  std::optional<int32_t> subType;
  std::optional<int32_t> direction;
  std::optional<int32_t> oldState;
  int32_t newState;
  bool accepted;
  const char* log;  // the error line a refusal writes, or nullptr for a silent one
};

// Each row runs one setMsgState call on a new message. The refused values are chosen to separate
// the two reasons: 201 to 200 is in range but downward, so it is silent, while 100 to 200 on an
// incoming message is upward but outside 100 to 199, so it logs.
TEST_F(ImMessageTest, StateRulesByTypeAndDirection) {
  const int out = ImMessageDirectionOutgoing, in = ImMessageDirectionIncoming;
  const StateCase cases[] = {
      // outgoing chat messages: upward only, 204 -> 200 on a resend
      {1, 100, out, std::nullopt, 200, true, nullptr},
      {1, 100, out, 204, 200, true, nullptr},
      {1, 100, out, 201, 200, false, nullptr},
      {1, 100, out, 201, 150, false, "Invalid state(150) for an outgoing message"},
      {1, 100, out, 200, 204, true, nullptr},
      {1, 100, out, 203, 202, false, nullptr},
      {1, 100, out, 202, 202, false, nullptr},
      {3, 100, out, 201, 203, true, nullptr},
      // incoming chat messages: 100..199, upward only
      {1, 100, in, 100, 102, true, nullptr},
      {1, 100, in, 102, 101, false, nullptr},
      {1, 100, in, 100, 100, false, nullptr},
      {1, 100, in, std::nullopt, 100, true, nullptr},
      {3, 102, in, 100, 200, false, "Invalid state(200) for an incoming message"},
      // no direction: refused without a log
      {1, 100, std::nullopt, std::nullopt, 200, false, nullptr},
      // no type: incoming refuses everything, outgoing follows the chat rule
      {std::nullopt, std::nullopt, in, std::nullopt, 100, false, nullptr},
      {std::nullopt, std::nullopt, out, std::nullopt, 200, true, nullptr},
      {7, std::nullopt, out, 204, 200, true, nullptr},
      {7, std::nullopt, in, 100, 102, false, nullptr},
      // call logs: only incoming entries of sub-type 300 move
      {2, 300, in, 100, 101, true, nullptr},
      {2, 300, in, 101, 101, false, nullptr},
      {2, 300, in, 100, 250, false, "Invalid state(250) for an incoming call log"},
      {2, 200, in, 100, 101, false, nullptr},
      {2, 300, out, std::nullopt, 200, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type.value_or(-9) << " sub " << c.subType.value_or(-9)
                                    << " dir " << c.direction.value_or(-9) << " old "
                                    << c.oldState.value_or(-9) << " new " << c.newState);
    // The recorder outlives the rows; without this the counts and log lines of earlier rows would
    // leak into the next one.
    recorder.clear();
    auto m = message(c.type, c.direction, c.oldState, c.subType);
    m->setMsgState(c.newState);
    // A refusal must leave the old state as it was, and an absent one stays absent.
    EXPECT_EQ(m->msgState(), c.accepted ? std::optional<int32_t>(c.newState) : c.oldState);
    const auto changes = recorder.changes();
    // The fatal assertion keeps changes[0] below from being read when nothing was posted.
    ASSERT_EQ(changes.size(), c.accepted ? 1u : 0u);
    if (c.accepted) {
      EXPECT_EQ(changes[0].name, kImMessageStateChangeNotification);
      EXPECT_EQ(changes[0].sender, m.get());
      EXPECT_EQ(changes[0].oldState, c.oldState ? platform::Value(*c.oldState) : platform::Value::null());
    }
    if (c.log) {
      EXPECT_TRUE(recorder.log().contains(c.log));
    } else {
      // The streamed text is evaluated only on failure, when there is a line, so front() is not
      // called on an empty list.
      EXPECT_TRUE(recorder.log().lines().empty()) << recorder.log().lines().front();
    }
  }
}

// setMsgState would refuse 102 to 100 as a downward move; the direct setter stores it, and can
// also clear the state.
TEST_F(ImMessageTest, DirectSetterNeitherChecksNorPosts) {
  auto m = message(1, ImMessageDirectionIncoming, 102);
  m->setMsgStateDirectly(100);
  EXPECT_EQ(m->msgState(), 100);
  m->setMsgStateDirectly(std::nullopt);
  EXPECT_FALSE(m->msgState());
  EXPECT_TRUE(recorder.changes().empty());
}

// The observer calls msgState(), which takes stateLock_, so this depends on setMsgState letting go
// of that lock before it posts.
TEST_F(ImMessageTest, ObserverMayReadTheStateWhileTheChangeIsPosted) {
  auto m = message(1, ImMessageDirectionOutgoing, std::nullopt);
  std::optional<int32_t> seen;
  platform::NotificationCenter::defaultCenter().addObserver(
      &seen, kImMessageStateChangeNotification, [&](const platform::Notification&) { seen = m->msgState(); });
  m->setMsgState(200);
  EXPECT_EQ(seen, 200);
  // The observer is keyed by the address of a local and captures locals by reference, so it has to
  // be removed before they go out of scope.
  platform::NotificationCenter::defaultCenter().removeObserver(&seen);
}

TEST_F(ImMessageTest, NewMessageIsReceivedNow) {
  ImMessage m;
  EXPECT_EQ(m.recvTime(), platform::Date::now());
  EXPECT_FALSE(m.sendTime());
  EXPECT_FALSE(m.msgState());
}

TEST_F(ImMessageTest, EqualityNeedsPeerIdAndDirection) {
  ImMessage a, b;
  a.setPeerId(5);
  a.setMsgId(9);
  a.setMsgDirection(1);
  b.setPeerId(5);
  b.setMsgId(9);
  b.setMsgDirection(1);
  EXPECT_TRUE(a.isEqual(b));
  b.setMsgDirection(-1);
  EXPECT_FALSE(a.isEqual(b));
  b.setMsgDirection(1);
  b.setMsgId(10);
  EXPECT_FALSE(a.isEqual(b));
  // Two empty messages match in each field, yet they are unequal because equality requires a peer
  // and an id.
  EXPECT_FALSE(ImMessage().isEqual(ImMessage()));
}

TEST_F(ImMessageTest, CompareOrdersByReceiveThenSendTimeThenId) {
  auto at = [](double seconds) { return platform::Date::dateWithTimeIntervalSince1970(seconds); };
  ImMessage a, b;
  a.setRecvTime(at(100));
  b.setRecvTime(at(200));
  a.setSendTime(at(900));
  // The receive times decide, 100 before 200, although a has a send time of 900 and b has none.
  EXPECT_EQ(a.compare(b), std::weak_ordering::less);
  EXPECT_EQ(b.compare(a), std::weak_ordering::greater);
  b.setRecvTime(at(100));
  b.setSendTime(at(50));
  // With both received at 100 the send times decide, and 900 comes after 50.
  EXPECT_EQ(a.compare(b), std::weak_ordering::greater);
  b.setSendTime(at(900));
  a.setMsgId(7);
  b.setMsgId(7);
  // Places, times and ids now all tie, so neither comes first; the id of 8 set next breaks the
  // tie.
  EXPECT_EQ(a.compare(b), std::weak_ordering::equivalent);
  b.setMsgId(8);
  EXPECT_EQ(a.compare(b), std::weak_ordering::less);
  // An absent time counts as 1970.
  ImMessage none;
  // The constructor stamps recvTime with the current time, so it must be cleared to get the absent
  // case, which sorts as 0 against 100.
  none.setRecvTime(std::nullopt);
  EXPECT_EQ(none.compare(a), std::weak_ordering::less);
}

TEST_F(ImMessageTest, CompareOrdersByTheOrderTakenInBeforeAnyTime) {
  auto at = [](double seconds) { return platform::Date::dateWithTimeIntervalSince1970(seconds); };
  ImMessage text, reply, elsewhere;
  text.setTakenOrder(5);
  text.setRecvTime(at(200));  // stamped ahead of the clock
  reply.setTakenOrder(6);
  reply.setRecvTime(at(100));  // came after it, by a clock set back
  // Place 5 comes before place 6, though the receive times of 200 and 100 say the opposite.
  EXPECT_EQ(text.compare(reply), std::weak_ordering::less);
  EXPECT_EQ(reply.compare(text), std::weak_ordering::greater);
  // Without that order a message comes before those with one, whatever its times.
  elsewhere.setRecvTime(at(900));
  // Its receive time of 900 is the latest of the three and still does not count, because having no
  // place is settled first.
  EXPECT_EQ(elsewhere.compare(text), std::weak_ordering::less);
  EXPECT_EQ(reply.compare(elsewhere), std::weak_ordering::greater);
  // The same place (never in practice) leaves it to the times.
  reply.setTakenOrder(5);
  // Both places are 5, so the receive times decide and 100 precedes 200.
  EXPECT_EQ(reply.compare(text), std::weak_ordering::less);
}

// The message owns the attachment while the attachment refers back weakly. A strong reference back
// would form a cycle, and the message would survive the end of the inner scope.
TEST_F(ImMessageTest, AttachmentLosesItsMessageWhenTheMessageIsDestroyed) {
  auto attachment = std::make_shared<ImMsgAttachment>();
  {
    auto m = std::make_shared<ImMessage>();
    attachment->setMessage(m);
    m->setAttachmentList({attachment});
    EXPECT_EQ(attachment->message(), m);
  }
  EXPECT_EQ(attachment->message(), nullptr);
}

}  // namespace
