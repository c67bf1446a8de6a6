#include "media/audioengine/StatisticsUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "media/audioengine/SdkConfig.h"
#include "testing/support/media/audioengine/StatTestSupport.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"

namespace audiosdk {
namespace {

class ConnectCounter : public IPeerConnectListener {
 public:
  void onPeerConnected() override { ++count; }
  std::atomic<int> count{0};
};

class Records : public IMediaStatisticsListener {
 public:
  void onMediaStatistics(ConnMediaStat*) override { ++count; }
  std::atomic<int> count{0};
};

std::string voiceCount(uint32_t count, uint32_t uid) {
  PacketWriter w(PNotifyVoicePkgNum::uri);
  w.pack().push_uint32(count).push_uint32(uid);
  return w.finish();
}

class StatisticsUnitTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    unit.setUidSid(42, 500);
    unit.setMediaStatisticsListener(&records);
  }
  void TearDown() override {
    SdkConfig::releaseInstance();
    KivoTest::TearDown();
  }
  size_t pings() const { return ds.withUri(PP2pPing3::uri).size(); }
  std::vector<std::string> reports() const { return ds.withUri(PNotifyVideoPkgNum::uri); }

  FakeConnectionStat conn;
  FakePlayStat play;
  FakeSendStat send;
  RecordingDataSource ds;
  // The thread never wakes by itself during a test: stop() makes its one last pass.
  StatisticsUnit unit{&conn, &play, &ds, &send, 3600 * 1000};
  ConnectCounter connected;
  Records records;
};

TEST_F(StatisticsUnitTest, CalleeSniffsAtMostTwentyTimesUntilTheCallConnects) {
  unit.onStartConnect();
  unit.start();
  for (int i = 0; i < 25; ++i) unit.snifferTask()->onTimer();
  ASSERT_EQ(pings(), 20u);
  // Sub-session 500, uid 42, sequence 0, flag 1, one measure: value 0, round trip 0xFFFFFFFF.
  EXPECT_EQ(ds.withUri(PP2pPing3::uri)[0],
            kivotest::wire("27000000 02A10000 C800 F4010000 2A000000 00000000 01 01000000 0000000000000000 FFFFFFFF"));
  unit.onCallStart();
  unit.disablePeerHeartbeat();
  unit.stop();
  EXPECT_EQ(pings(), 20u);  // neither the sniffer nor the heartbeat ran in the last pass
  ASSERT_EQ(reports().size(), 1u);
  const ParsedReport r = *parseReport(reports()[0]);
  EXPECT_EQ(r.count, 66u);
  EXPECT_EQ(r[135], 0u);
  EXPECT_EQ(r[136], 0u);
  EXPECT_EQ(records.count, 0);  // no local pass in the last one
}

TEST_F(StatisticsUnitTest, CallerPingsThreeTimesWhenThePeerFirstAnswers) {
  unit.setCallRole(true, false);
  unit.setPeerConnectListener(&connected);
  unit.onStartConnect();
  unit.start();
  unit.peerResponseListener()->onPeerResponse(2);
  EXPECT_EQ(pings(), 3u);
  EXPECT_EQ(connected.count, 1);
  EXPECT_TRUE(unit.isCallConnected());
  unit.peerResponseListener()->onPeerResponse(2);
  EXPECT_EQ(pings(), 3u);
  EXPECT_EQ(connected.count, 1);
  unit.disablePeerHeartbeat();
  unit.stop();
  EXPECT_EQ(pings(), 3u);  // no sniffer for a caller
  const ParsedReport r = *parseReport(reports().at(0));
  EXPECT_EQ(r[135], 1u);
  EXPECT_EQ(r[136], 0u);
  // A new connection of the same call starts unconnected.
  unit.resetCallState();
  EXPECT_FALSE(unit.isCallConnected());
}

TEST_F(StatisticsUnitTest, GroupChatHasNoSnifferAndIsReportedEvenWhenEnabledDuringTheCall) {
  SdkConfig* config = SdkConfig::createInstance();
  unit.onStartConnect();
  config->setUseGroupChat(true);
  unit.start();
  unit.stop();  // the last pass: the heartbeat, still on, but no sniffer
  EXPECT_EQ(pings(), 1u);
  const ParsedReport r = *parseReport(reports().at(0));
  EXPECT_EQ(r[135], 0u);
  EXPECT_EQ(r[136], 1u);
}

TEST_F(StatisticsUnitTest, CaptureStartedBeforeTheFirstLoginKeepsTheHeartbeatOff) {
  unit.setCallRole(true, false);
  unit.onCallStart();
  unit.disablePeerHeartbeat();
  unit.start();
  unit.stop();
  EXPECT_EQ(pings(), 0u);
  unit.resetCallState();  // a new connection: capture is started again when it comes
  unit.start();
  unit.stop();
  EXPECT_EQ(pings(), 1u);
}

TEST_F(StatisticsUnitTest, ACalleeOutsideGroupChatSniffsInTheLastPassToo) {
  unit.onStartConnect();
  unit.start();
  unit.stop();
  EXPECT_EQ(pings(), 2u);  // heartbeat and sniffer
}

TEST_F(StatisticsUnitTest, EachStopOfAStartedUnitSendsOneCallOverReport) {
  unit.stop();
  EXPECT_TRUE(reports().empty());
  unit.start();
  unit.stop();
  unit.stop();
  EXPECT_EQ(reports().size(), 1u);
  // Started again after a disconnect: the first run's call-over task is gone.
  unit.start();
  EXPECT_NE(unit.localStatistics(), nullptr);
  unit.stop();
  EXPECT_EQ(reports().size(), 2u);
}

TEST_F(StatisticsUnitTest, VoicePacketCountsAreAnsweredWithThePacketsReceived) {
  struct Step {
    uint32_t serverCount;
    uint32_t received;
    bool frontEndChanged;
    uint32_t svrSent, clientRecv;
  };
  const Step steps[] = {
      {1000, 50, false, 1000, 50},
      {1100, 80, false, 100, 30},
      {900, 80, false, 0, 0},     // counts that went down give 0, not a negative figure
      {950, 90, true, 950, 90},   // a new server: its full count and the links' full count
  };
  for (const Step& s : steps) {
    if (s.frontEndChanged) unit.frontEndListener()->onFrontEndChanged();
    conn.received = s.received;
    const std::string packet = voiceCount(s.serverCount, 42);
    unit.onUriData(int(PNotifyVoicePkgNum::uri), packet.data(), int(packet.size()), 1);
    const auto answers = ds.withUri(PNotifyVoicePkgLoss::uri);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back().size(), 26u);
    EXPECT_EQ(le32At(answers.back(), 10), s.svrSent) << s.serverCount;
    EXPECT_EQ(le32At(answers.back(), 14), s.clientRecv) << s.serverCount;
    EXPECT_EQ(le32At(answers.back(), 22), 42u);
  }
}

TEST_F(StatisticsUnitTest, ForeignShortAndRandomCountsAreIgnored) {
  const std::string other = voiceCount(10, 43);
  unit.onUriData(int(PNotifyVoicePkgNum::uri), other.data(), int(other.size()), 1);
  const std::string mine = voiceCount(10, 42);
  unit.onUriData(int(PNotifyVoicePkgLoss::uri), mine.data(), int(mine.size()), 1);  // not the count's uri
  for (size_t n = 0; n < mine.size(); ++n) unit.onUriData(int(PNotifyVoicePkgNum::uri), mine.data(), int(n), 1);
  EXPECT_TRUE(ds.withUri(PNotifyVoicePkgLoss::uri).empty());
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string junk(rng() % 40, '\0');
    for (char& c : junk) c = char(rng());
    unit.onUriData(int(PNotifyVoicePkgNum::uri), junk.data(), int(junk.size()), 1);
  }
}

// Fills items the way the media client does: only the counters of the link's own kind.
class KindOnlyConnStat : public FakeConnectionStat {
 public:
  void getLinkStats(LinkStatItem* items, int, int* count) override {
    if (tcp) {
      items[0].tcpBytesRead = 1000;
    } else {
      items[0].isUdp = 1;
      items[0].udpBytesRead = 300;
    }
    *count = 1;
  }
  bool tcp = true;
};

TEST_F(StatisticsUnitTest, ALinkSlotNowHoldingAnotherKindOfLinkAddsNoStaleBytes) {
  KindOnlyConnStat kinds;
  StatisticsUnit u(&kinds, nullptr, nullptr, nullptr, 3600 * 1000);
  const LinkStatItem* items = nullptr;
  int count = 0;
  u.getLinkStats(&items, &count);
  kinds.tcp = false;
  u.getLinkStats(&items, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(items[0].tcpBytesRead + items[0].udpBytesRead, 300u);
}

}  // namespace
}  // namespace audiosdk
