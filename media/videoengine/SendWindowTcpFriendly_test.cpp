#include "media/videoengine/SendWindowTcpFriendly.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/LinkPacketRingBuffer.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"
#include "testing/support/media/videoengine/RateControlTestSupport.h"
#include "media/videoengine/SendWindowTcpFriendlyModified.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

using testsupport::cutPacket;
using testsupport::engineNowMs;

// 955 payload bytes + 17 header bytes + 28 for IP and UDP: 1000 bytes on the link.
constexpr size_t kThousand = 955;

template <class Window>
class TcpFriendlyFixture : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    CongestionControlSettings::instance().setMode(1);
    window_.setEncoder(&encoder_);
    window_.setControl(&hub_);  // 800000 bit/s: X_inst 100000 bytes/s
    start_ = engineNowMs();
  }
  void at(int32_t ms) {
    const int32_t wait = start_ + ms - engineNowMs();
    if (wait > 0) clock().advance(std::chrono::milliseconds(wait));
  }
  int32_t now() const { return engineNowMs() - start_; }
  void addFrame(uint16_t seq, uint8_t type, uint32_t frameSeq, int count, bool interleave = false) {
    for (int i = 0; i < count; ++i) {
      auto p = cutPacket(uint16_t(seq + 2 * i), type, frameSeq, i == 0, i == count - 1, kThousand);
      if (interleave) p->setInterleaveMode();
      window_.addNewFrame(p);
    }
  }
  std::shared_ptr<SendInfo> step() { return window_.getNextSendInfo(engineNowMs()); }
  // Send steps every millisecond until `ms` (the no-feedback timer left out); answers the video sequence numbers
  // sent.
  std::vector<int> runUntil(int32_t ms, std::vector<std::shared_ptr<SendInfo>>* infos = nullptr) {
    std::vector<int> sent;
    while (true) {
      while (auto info = step()) {
        sent.push_back(info->packet->seq);
        if (infos) infos->push_back(info);
      }
      if (now() >= ms) break;
      at(now() + 1);
    }
    return sent;
  }
  PPackVideoStreamDataAck ackOf(uint16_t linkSeq, uint16_t p = 0, uint8_t history = 0) {
    PPackVideoStreamDataAck a;
    a.timestampWord = uint32_t(linkSeq) | (uint32_t(p) << 16);
    a.history = history;
    return a;
  }

  testsupport::FakeRto rto_;
  testsupport::FakeRateControl hub_;
  testsupport::FakeWindowListener encoder_;
  Window window_{&rto_};
  int32_t start_ = 0;
};

using SendWindowTcpFriendlyTest = TcpFriendlyFixture<SendWindowTcpFriendly>;
using SendWindowTcpFriendlyModifiedTest = TcpFriendlyFixture<SendWindowTcpFriendlyModified>;
using Seqs = std::vector<int>;

TEST_F(SendWindowTcpFriendlyTest, PacketsArePacedAtTheInstantaneousRate) {
  addFrame(2, 1, 1, 4);
  std::vector<int32_t> times;
  for (int ms = 0; ms <= 40; ++ms) {
    at(ms);
    if (step()) times.push_back(now());
  }
  // The first at once, the second after 5 + 10 + 5 ms, later ones 10 ms apart.
  EXPECT_EQ(times, (std::vector<int32_t>{0, 20, 30, 40}));
}

TEST_F(SendWindowTcpFriendlyTest, TransmissionsCarryLinkNumberAndRoundTrip) {
  addFrame(2, 1, 1, 2);
  auto a = step();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->sendCount, 0);
  EXPECT_EQ(a->sendStamp, int32_t(uint32_t(a->linkSeq) | (1000u << 16)));  // the initial round trip
  EXPECT_EQ(a->packet->getTimestamp(), uint32_t(a->sendStamp));
  at(20);
  auto b = step();
  ASSERT_TRUE(b);
  EXPECT_EQ(uint16_t(b->linkSeq - a->linkSeq), 1);
}

TEST_F(SendWindowTcpFriendlyTest, NothingBeforeTheFirstKeyFrame) {
  addFrame(2, 2, 1, 2);
  EXPECT_EQ(encoder_.requests, (std::vector<bool>{true, true}));
  EXPECT_EQ(window_.getPendingCount(), 0);
  addFrame(6, 1, 2, 1);
  EXPECT_EQ(encoder_.requests.back(), false);  // the request is withdrawn by the key frame
  EXPECT_EQ(window_.getPendingCount(), 1);
}

TEST_F(SendWindowTcpFriendlyTest, AcknowledgementsNameLinkNumbersAndCarryTheLossRate) {
  addFrame(2, 1, 1, 3);
  std::vector<std::shared_ptr<SendInfo>> infos;
  runUntil(100, &infos);
  ASSERT_EQ(infos.size(), 3u);
  at(150);
  auto ack = ackOf(infos[2]->linkSeq, 100, 0x03);  // also the two before
  EXPECT_EQ(window_.onAck(ack), 0);
  EXPECT_EQ(ack.timestampWord, uint32_t(start_ + 30));  // rewritten to the send time of that transmission
  EXPECT_TRUE(ack.isValidTimeStamp());
  EXPECT_EQ(window_.getPendingCount(), 3);  // the records leave at the next pick
  runUntil(151);
  EXPECT_EQ(window_.getPendingCount(), 0);
  // The feedback: R = 120 ms, p = 100 (1 %): X = 1000 * 1000 / (120 * 0.089).
  EXPECT_EQ(window_.senderSide().rtt(), 120);
  EXPECT_EQ(window_.senderSide().calcRate(), 93632);
  ASSERT_EQ(hub_.samples.size(), 1u);
  EXPECT_EQ(hub_.samples[0], window_.senderSide().instRate());
  // A transmission no longer held: the acknowledgement is marked invalid.
  auto stale = ackOf(infos[2]->linkSeq);
  window_.onAck(stale);
  EXPECT_FALSE(stale.isValidTimeStamp());
}

TEST_F(SendWindowTcpFriendlyTest, UnacknowledgedPacketIsSentFourTimesThenGivenUp) {
  addFrame(2, 1, 1, 1);
  std::vector<int32_t> times;
  for (int ms = 0; ms <= 1400; ++ms) {
    at(ms);
    if (auto info = step()) times.push_back(now());
  }
  EXPECT_EQ(times, (std::vector<int32_t>{0, 301, 602, 903}));
  EXPECT_EQ(window_.getGiveUpCount(), 1);
  EXPECT_EQ(window_.getPendingCount(), 0);
  EXPECT_EQ(encoder_.requests.back(), true);  // the broken group asks for a key frame
}

TEST_F(SendWindowTcpFriendlyTest, LateAcknowledgementOfAnEarlierTransmission) {
  addFrame(2, 1, 1, 1);
  at(1);
  auto first = step();
  at(302);
  auto resend = step();
  ASSERT_TRUE(resend);
  EXPECT_EQ(resend->sendCount, 1);
  at(352);
  auto late = ackOf(first->linkSeq);
  EXPECT_EQ(window_.onAck(late), 50);
  addFrame(4, 2, 2, 1);
  at(400);
  auto next = step();
  ASSERT_TRUE(next);
  at(420);
  auto latest = ackOf(next->linkSeq);
  EXPECT_EQ(window_.onAck(latest), 0);
}

TEST_F(SendWindowTcpFriendlyTest, InterleavedChainsBreakApart) {
  for (bool interleave : {true, false}) {
    SendWindowTcpFriendly w(&rto_);
    w.setEncoder(&encoder_);
    w.setControl(&hub_);
    auto frame = [&](uint32_t d) {
      auto p = cutPacket(uint16_t(2 + 2 * d), d == 0 ? 1 : 2, 10 + d, true, true, kThousand);
      if (interleave && d > 0) p->setInterleaveMode();
      w.addNewFrame(p);
    };
    auto drain = [&](int ms) {
      std::vector<std::shared_ptr<SendInfo>> infos;
      for (int i = 0; i < ms; ++i) {
        clock().advance(std::chrono::milliseconds(1));
        if (auto info = w.getNextSendInfo(0)) infos.push_back(info);
      }
      return infos;
    };
    for (uint32_t d = 0; d <= 3; ++d) frame(d);
    // All four leave; all but the frame at distance 3 are acknowledged, and it is given up after three
    // resends.
    for (const auto& info : drain(100)) {
      if (info->packet->frameSeq != 13) {
        auto a = ackOf(info->linkSeq);
        w.onAck(a);
      }
    }
    drain(1500);
    EXPECT_EQ(w.getGiveUpCount(), 1);
    for (uint32_t d = 4; d <= 7; ++d) frame(d);
    std::vector<uint32_t> sent;
    for (const auto& info : drain(200)) sent.push_back(info->packet->frameSeq);
    if (interleave) {
      EXPECT_EQ(sent, (std::vector<uint32_t>{14, 16}));  // the even chain goes on
    } else {
      EXPECT_TRUE(sent.empty());
    }
    w.clear();
  }
}

TEST_F(SendWindowTcpFriendlyTest, EncoderWaitsWhileMoreThan99MsAreQueued) {
  EXPECT_EQ(window_.getFreeFrameCount(), 1);
  addFrame(2, 1, 1, 12);  // 12000 bytes: 120 ms at 100000 bytes/s
  EXPECT_EQ(window_.getFreeFrameCount(), 0);
  runUntil(20);  // two hand-outs leave 100 ms queued
  EXPECT_EQ(window_.getFreeFrameCount(), 0);
  runUntil(30);  // 90 ms queued
  EXPECT_EQ(window_.getFreeFrameCount(), 1);
  EXPECT_EQ(encoder_.wakes, 1);
}

TEST_F(SendWindowTcpFriendlyTest, PacketsOlderThanFiveSecondsAreGivenUp) {
  rto_.value = 100000;  // no resend within the test
  addFrame(2, 1, 1, 1);
  runUntil(10);
  at(5000);
  runUntil(5000);
  EXPECT_EQ(window_.getGiveUpCount(), 0);
  at(5001);
  runUntil(5001);
  EXPECT_EQ(window_.getGiveUpCount(), 1);
}

TEST_F(SendWindowTcpFriendlyModifiedTest, SendIntervalIsAtLeastTwoMilliseconds) {
  SendWindowTcpFriendlyModified fast(&rto_);
  testsupport::FakeRateControl hub;
  hub.initCodeRate = 8000000;  // 1 000 000 bytes/s
  fast.setControl(&hub);
  fast.addNewFrame(cutPacket(2, 1, 1, true, true, kThousand));
  ASSERT_TRUE(fast.getNextSendInfo(0));
  EXPECT_EQ(fast.stats().send_interval_ms, 2);
}

TEST_F(SendWindowTcpFriendlyModifiedTest, FirstAcknowledgementOpensTheInitialWindow) {
  addFrame(2, 1, 1, 2);
  std::vector<std::shared_ptr<SendInfo>> infos;
  runUntil(30, &infos);
  ASSERT_EQ(infos.size(), 2u);
  at(120);
  auto a = ackOf(infos[0]->linkSeq);
  window_.onAck(a);
  // R = 120 ms, W = min(4 s, max(2 s, 4380)) = 4000 bytes: X = 33333 bytes/s.
  EXPECT_EQ(window_.senderSideModified().rtt(), 120);
  EXPECT_EQ(window_.senderSideModified().allowedRate(), 33333);
  EXPECT_EQ(hub_.samples.back(), 33333);
}

TEST_F(SendWindowTcpFriendlyModifiedTest, AfterAPauseAtMostOneRoundTripLeavesAtOnce) {
  addFrame(2, 1, 1, 1);
  std::vector<std::shared_ptr<SendInfo>> infos;
  runUntil(10, &infos);
  at(100);
  auto a = ackOf(infos[0]->linkSeq);
  window_.onAck(a);  // R = 100 ms
  ASSERT_EQ(window_.senderSideModified().rtt(), 100);
  at(2100);
  addFrame(4, 2, 2, 40);
  int backToBack = 0;
  while (step()) ++backToBack;
  // X_inst is 40000 bytes/s, 25 ms per 1000-byte packet: the schedule restarts one round trip back, so
  // about 100 ms worth (less the 5 ms slack of the due test) leave at once instead of 2 s worth.
  EXPECT_EQ(backToBack, 3);
}

TEST(LinkPacketRingBufferTest, RingKeepsConsecutiveTransmissions) {
  LinkPacketRingBuffer ring;
  auto link = [](uint16_t seq, int32_t sendTime, int32_t interval) {
    auto l = std::make_shared<LinkSendInfo>();
    l->linkSeq = seq;
    l->sendTime = sendTime;
    l->interval = interval;
    return l;
  };
  for (int i = 0; i < 10000; ++i) ring.push(link(uint16_t(65000 + i), i * 10, 10));
  EXPECT_EQ(ring.count(), 9999);
  EXPECT_FALSE(ring.get(65000));  // overwritten
  EXPECT_TRUE(ring.get(65001));
  EXPECT_EQ(ring.get(uint16_t(65000 + 9999))->sendTime, 99990);
  // Full speed: the intervals cover the time between the two transmissions.
  EXPECT_TRUE(ring.isSendInFullSpeed(uint16_t(65000 + 10), uint16_t(65000 + 20)));
  ring.get(uint16_t(65000 + 15))->interval = 0;
  EXPECT_TRUE(ring.isSendInFullSpeed(uint16_t(65000 + 10), uint16_t(65000 + 20)));  // the last one's own counts
  ring.get(uint16_t(65000 + 16))->interval = 0;
  EXPECT_FALSE(ring.isSendInFullSpeed(uint16_t(65000 + 10), uint16_t(65000 + 20)));
  EXPECT_FALSE(ring.isSendInFullSpeed(uint16_t(65000 + 20), uint16_t(65000 + 10)));  // wrong order
  // A transmission that does not follow the newest restarts the ring.
  ring.push(link(7, 0, 10));
  EXPECT_EQ(ring.count(), 1);
  EXPECT_FALSE(ring.get(uint16_t(65000 + 20)));
}

}  // namespace
}  // namespace videosdk
