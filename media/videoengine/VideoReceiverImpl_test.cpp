#include "media/videoengine/VideoReceiverImpl.h"

#include <gtest/gtest.h>

#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"
#include "media/videoengine/PlayStat.h"
#include "media/videoengine/VideoConnInterfaces.h"
#include "media/videoengine/VideoId.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

class RawSender : public IVideoRawSender {
 public:
  int sendRawData(const char* data, int length) override {
    sent.emplace_back(data, size_t(length));
    return length;
  }
  int sendRawDataPreferP2p(const char* data, int length) override {
    log->push_back("send");
    return sendRawData(data, length);
  }
  std::vector<std::string> sent;
  std::vector<std::string>* log = nullptr;
};

class InfoListener : public PeerExchangeInfoListener {
 public:
  void onPeerExchangeInfo(const PeerExchangeInfo& info) override {
    log->push_back(info.isAutoFleshEnabled() ? "flesh" : "plain");
  }
  std::vector<std::string>* log = nullptr;
};

class VideoReceiverImplTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    raw.log = &log;
    listener.log = &log;
    receiver = std::make_unique<VideoReceiverImpl>(nullptr, nullptr, &raw, &videoId);
    receiver->setPeerExchangeInfoListener(&listener);
  }
  void TearDown() override {
    receiver.reset();
    KivoTest::TearDown();
  }
  void receive(const PPackVideoStreamData& p) {
    kivomobile::sox::PackBuffer buffer;
    kivomobile::sox::Pack pack(buffer);
    p.marshal(pack);
    receiver->onData(PPackVideoStreamData::kCompactType, pack.data(), pack.size());
  }
  static PPackVideoStreamData packet(uint16_t seq, bool p2p, uint8_t type = 2) {
    PPackVideoStreamData p;
    p.setFrameType(type);
    if (p2p) p.setP2pPacket();
    p.seq = seq;
    p.frameSeq = 1;
    p.setTimestamp(0x01020304);
    p.payload = "abcdef";
    return p;
  }
  static PPackVideoStreamDataAck ack(const std::string& bytes) {
    PPackVideoStreamDataAck a;
    a.unmarshal(kivomobile::sox::Unpack(bytes.data(), uint32_t(bytes.size())));
    return a;
  }

  VideoId videoId;
  std::vector<std::string> log;
  RawSender raw;
  InfoListener listener;
  std::unique_ptr<VideoReceiverImpl> receiver;
};

TEST_F(VideoReceiverImplTest, ASoundPacketIsAcknowledgedAsSoundAndGoesNoFurther) {
  PPackVideoStreamData p = packet(40, false);
  p.codecType = PPackVideoStreamData::kSoundBit;
  receive(p);
  ASSERT_EQ(raw.sent.size(), 1u);
  EXPECT_EQ(raw.sent[0], (std::string{char(0xA6), 0x00, 0x00, char(0x88), 40, 0, 0, 0, 0, 0}));
  EXPECT_EQ(receiver->pktsVideoReadAll(), 1u);
}

TEST_F(VideoReceiverImplTest, DirectPathPacketsAreEachAcknowledgedWithTheHistoryOfTheEightBefore) {
  for (uint16_t seq : {194, 196, 200}) receive(packet(seq, true));
  ASSERT_EQ(raw.sent.size(), 3u);
  const PPackVideoStreamDataAck last = ack(raw.sent[2]);
  EXPECT_EQ(last.seq, 200);
  EXPECT_EQ(last.ackFlag, 0x80);
  EXPECT_EQ(last.history, 0x06);  // 198 missing, 196 and 194 arrived
  EXPECT_EQ(last.timestampWord, 0x01020304u);
}

TEST_F(VideoReceiverImplTest, ProxyRelayedPacketsAreNotAcknowledgedButTrackedForResends) {
  receive(packet(10, false));
  receive(packet(16, false));
  EXPECT_TRUE(raw.sent.empty());
  receiver->resendController().onTimer();
  EXPECT_EQ(receiver->resendController().lastSeq(), 16);
  EXPECT_EQ(receiver->resendController().pending().size(), 2u);  // 12 and 14 are missing
}

TEST_F(VideoReceiverImplTest, ResentAndParityPacketsCountOnlyAsReceived) {
  PPackVideoStreamData resent = packet(10, false);
  resent.setResendPack();
  receive(resent);
  receive(packet(12, false, 0));
  receive(packet(14, false));
  EXPECT_EQ(receiver->pktsVideoReadAll(), 3u);
  EXPECT_EQ(receiver->pktsVideoReadNoDup(), 1u);
}

TEST_F(VideoReceiverImplTest, CongestionControlledPacketIsAcknowledgedWithItsLinkNumberAndTheLossValue) {
  PPackVideoStreamData p = packet(50, true);
  p.setCongestionControl();
  p.setTimestamp(0x00640007);  // round trip 100 ms, link number 7
  receive(p);
  ASSERT_EQ(raw.sent.size(), 1u);
  const PPackVideoStreamDataAck a = ack(raw.sent[0]);
  EXPECT_EQ(a.seq, 50);
  EXPECT_EQ(a.timestampWord & 0xFFFF, 7u);
  EXPECT_EQ(a.ackFlag, 0x80);
}

TEST_F(VideoReceiverImplTest, PeerInformationReachesTheListenerBeforeItIsAcknowledged) {
  const std::string info = {14, 0, 0, 0, 2, 0, 0, 0, char(200), 0, 1, 0, 0, 0};
  EXPECT_TRUE(receiver->onData(2, info.data(), uint32_t(info.size())));
  EXPECT_EQ(log, (std::vector<std::string>{"flesh", "send"}));
  ASSERT_EQ(raw.sent.size(), 1u);
  EXPECT_EQ(raw.sent[0], (std::string{10, 0, 0, 0, 3, 0, 0, 0, char(200), 0}));
}

TEST_F(VideoReceiverImplTest, PlayerRefusesPacketsOutsideAShowAndKnowsNoPlayedFrameBetweenShows) {
  auto p = std::make_shared<PPackVideoStreamData>(packet(2, false));
  EXPECT_FALSE(receiver->player().onVideoPacket(p));
  EXPECT_EQ(receiver->player().lastPlaySeq(), -1);
  receiver->start();
  EXPECT_TRUE(receiver->player().isShowing());
  EXPECT_TRUE(receiver->player().onVideoPacket(p));
  receiver->start();  // a second start replaces the show
  EXPECT_TRUE(receiver->player().isShowing());
  receiver->stop();
  EXPECT_FALSE(receiver->player().isShowing());
  EXPECT_EQ(receiver->player().lastPlaySeq(), -1);
  PlayStat stat;
  receiver->player().getPlayStat(stat);
  EXPECT_EQ(stat.framePlayed, -1);
}

}  // namespace
}  // namespace videosdk
