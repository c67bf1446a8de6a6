#include "media/videoengine/SendWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"
#include "testing/support/media/videoengine/RateControlTestSupport.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

using testsupport::cutPacket;
using testsupport::engineNowMs;

class SendWindowTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    start_ = engineNowMs();
  }
  void at(int32_t ms) {
    const int32_t wait = start_ + ms - engineNowMs();
    if (wait > 0) clock().advance(std::chrono::milliseconds(wait));
  }
  // A frame of `count` packets numbered from seq in steps of 2.
  void addFrame(uint16_t seq, uint8_t type, uint32_t frameSeq, int count) {
    for (int i = 0; i < count; ++i) {
      window_.addNewFrame(cutPacket(uint16_t(seq + 2 * i), type, frameSeq, i == 0, i == count - 1));
    }
  }
  // One send step as the sender takes it: answers the sequence number sent, or -1.
  int sendStep() {
    auto info = window_.getNextSendInfo(engineNowMs());
    if (!info) return -1;
    const int seq = info->packet->seq;
    window_.saveResend(info, info->sendStamp);
    return seq;
  }
  std::vector<int> sendAll() {
    std::vector<int> sent;
    for (int s = sendStep(); s != -1; s = sendStep()) sent.push_back(s);
    return sent;
  }
  void ack(uint16_t seq, uint8_t history = 0) {
    PPackVideoStreamDataAck a;
    a.seq = seq;
    a.history = history;
    window_.onAck(a);
  }

  testsupport::FakeRto rto_;
  testsupport::RecordingSendDone done_;
  SendWindow window_{&rto_, &done_};
  int32_t start_ = 0;
};

using Seqs = std::vector<int>;

TEST_F(SendWindowTest, NewPacketsLeaveAtOnceAndParityIsReleasedOnceSent) {
  EXPECT_EQ(sendStep(), -1);
  addFrame(2, 1, 1, 3);
  window_.addNewFrame(cutPacket(2, 0, 0, false, false));  // the frame's parity
  EXPECT_EQ(sendAll(), (Seqs{2, 4, 6, 2}));
  EXPECT_EQ(window_.getPendingCount(), 3);
  sendStep();
  EXPECT_EQ(done_.done, std::vector<uint16_t>{2});  // the parity, without any acknowledgement
  EXPECT_EQ(window_.getFreeFrameCount(), 11);
}

TEST_F(SendWindowTest, ResendsAfterTheTimeOutPlusTheFirstResendDelay) {
  at(100);
  auto p = cutPacket(2, 1, 1, true, true);
  p->addDelay = 50;
  window_.addNewFrame(p);
  addFrame(4, 2, 2, 1);
  EXPECT_EQ(sendAll(), (Seqs{2, 4}));
  at(401);
  EXPECT_EQ(sendStep(), 4);  // 100 + 300 < 401: due; the protected one waits 50 ms more
  at(450);
  EXPECT_EQ(sendStep(), -1);
  at(451);
  EXPECT_EQ(sendStep(), 2);
  at(751);
  EXPECT_EQ(sendStep(), 4);
  at(752);
  EXPECT_EQ(sendStep(), 2);  // the extra delay applies to the first resend only
}

TEST_F(SendWindowTest, DueStrictlyAfterTheTimeOut) {
  at(100);
  addFrame(2, 1, 1, 1);
  sendStep();
  at(400);
  EXPECT_EQ(sendStep(), -1);
  at(401);
  EXPECT_EQ(sendStep(), 2);
}

TEST_F(SendWindowTest, FourthTransmissionGivesUpAndDropsTheFramesThatDependOnIt) {
  addFrame(2, 1, 1, 2);   // key frame 2, 4
  addFrame(6, 2, 2, 2);   // 6, 8
  addFrame(10, 2, 3, 1);  // 10
  addFrame(12, 1, 4, 1);  // next key frame
  sendAll();
  ack(4, 0x01);  // the key frame arrived
  ack(8);
  ack(10);
  ack(12);
  // 6 is never acknowledged: three resends; recording the fourth transmission gives it up.
  for (int i = 1; i <= 2; ++i) {
    at(400 * i);
    EXPECT_EQ(sendStep(), 6);
  }
  EXPECT_EQ(window_.getGiveUpCount(), 0);
  at(1200);
  EXPECT_EQ(sendStep(), 6);
  EXPECT_EQ(window_.getGiveUpCount(), 1);
  at(1600);
  EXPECT_EQ(sendStep(), -1);
  EXPECT_EQ(window_.getPendingCount(), 0);
  EXPECT_EQ(done_.done, (std::vector<uint16_t>{2, 4, 6, 8, 10, 12}));
  EXPECT_EQ(window_.getFreeFrameCount(), 12);
}

TEST_F(SendWindowTest, AckBitsAcknowledgeTheEightPacketsBefore) {
  addFrame(990, 2, 1, 6);  // 990 ... 1000
  sendAll();
  ack(1000, 0x05);  // also 998 and 994
  at(400);
  EXPECT_EQ(sendAll(), (Seqs{990, 992, 996}));
}

TEST_F(SendWindowTest, OutOfOrderAcknowledgementsReleaseTogether) {
  addFrame(2, 1, 1, 2);
  addFrame(6, 2, 2, 2);
  sendAll();
  ack(8);
  ack(6);
  ack(4);
  EXPECT_TRUE(done_.done.empty());
  EXPECT_EQ(window_.getFreeFrameCount(), 10);
  ack(2);
  EXPECT_EQ(done_.done, (std::vector<uint16_t>{2, 4, 6, 8}));
  EXPECT_EQ(window_.getFreeFrameCount(), 12);
}

TEST_F(SendWindowTest, GivingUpKeepsTheLastKeyFrameAndDropsUpToTheNext) {
  addFrame(2, 1, 1, 1);   // key frame
  addFrame(4, 2, 2, 2);   // 4, 6
  addFrame(8, 2, 3, 1);   // 8
  addFrame(10, 1, 4, 1);  // next key frame
  sendAll();
  for (int i = 1; i <= 4; ++i) {
    at(400 * i);
    sendAll();
  }
  // Everything went unacknowledged; the key frame was given up first and took everything up to the next
  // key frame; then the next key frame's own give-up took it.
  EXPECT_EQ(window_.getGiveUpCount(), 2);
  EXPECT_EQ(window_.getPendingCount(), 0);
}

TEST_F(SendWindowTest, GivingUpAfterAKeyFrameKeepsIt) {
  addFrame(2, 1, 1, 1);
  addFrame(4, 2, 2, 2);
  addFrame(8, 1, 3, 1);
  addFrame(10, 2, 4, 1);
  sendAll();
  ack(8);
  ack(10);
  for (int i = 1; i <= 4; ++i) {
    at(400 * i);
    sendAll();
  }
  // 2 (key frame) and its frame 4, 6 are given up in turn; 8 and 10 were acknowledged.
  EXPECT_EQ(window_.getPendingCount(), 0);
  EXPECT_EQ(done_.done, (std::vector<uint16_t>{2, 4, 6, 8, 10}));
}

TEST_F(SendWindowTest, FreeFrameCountCanGoNegative) {
  addFrame(2, 1, 1, 1);
  addFrame(4, 2, 2, 1);
  addFrame(6, 2, 3, 1);
  window_.setFrameCountLimit(1);
  EXPECT_EQ(window_.getFreeFrameCount(), -2);
}

TEST_F(SendWindowTest, AParityNeverSentIsNotReleasedAsIfItHadBeen) {
  addFrame(2, 2, 1, 1);
  EXPECT_EQ(sendStep(), 2);
  window_.addNewFrame(cutPacket(40, 0, 0, false, false));  // a held-back group's parity, not yet sent
  addFrame(42, 1, 2, 1);
  ack(2);  // releases 2; the parity behind it waits for its hand-out
  EXPECT_EQ(done_.done, std::vector<uint16_t>{2});
  EXPECT_EQ(sendStep(), 40);
  EXPECT_EQ(sendStep(), 42);
  EXPECT_EQ(done_.done, (std::vector<uint16_t>{2, 40}));
}

TEST_F(SendWindowTest, ClearDropsEverything) {
  addFrame(2, 1, 1, 3);
  sendAll();
  window_.clear();
  EXPECT_EQ(window_.getPendingCount(), 0);
  EXPECT_EQ(window_.getFreeFrameCount(), 12);
  EXPECT_EQ(sendStep(), -1);
}

}  // namespace
}  // namespace videosdk
