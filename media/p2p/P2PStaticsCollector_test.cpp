#include "media/p2p/P2PStaticsCollector.h"

#include <gtest/gtest.h>

#include "media/protocol/QualityStatistics.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/p2p/P2PTestSupport.h"

namespace {

class P2PStaticsCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::StartLibrary();
    identity.uid = 100, identity.topSid = 1, identity.subSid = 9;
    host.subStreams = 3;
  }
  p2ptest::FakeHost host;
  P2PSessionIdentity identity;
};

TEST_F(P2PStaticsCollectorTest, RunningAverageAndTheGateOfLatestDelays) {
  P2PStaticsCollector c(7, identity, &host);
  for (uint32_t d : {400u, 600u, 200u}) c.addSubStreamDelay(1, d);
  EXPECT_EQ(c.subStreamAverageDelay(1), 350u);  // 400, 500, 350
  c.setSubStreamDelay(55, 1, 700);  // no sync value for the stream: not kept
  EXPECT_EQ(c.latestDelay(1), 0u);
  c.setStreamSyncValue(55, 100);
  c.setSubStreamDelay(55, 1, 700);
  EXPECT_EQ(c.latestDelay(1), 700u);
  c.addSubStreamDelay(250, 5);  // outside the tables: ignored
  c.addUploadCount(250, 5);
}

TEST_F(P2PStaticsCollectorTest, ReportCarriesTheFiguresAndStartsANewCycle) {
  P2PStaticsCollector c(7, identity, &host);
  c.addSentBytes(0, 160000);
  c.addReceivedBytes(160001);
  for (uint32_t ssid = 0; ssid < 3; ++ssid) c.addUploadCount(ssid, std::vector<uint32_t>{4, 7, 5}[ssid]);
  c.setTotalPeerNum(3);
  c.setPassivePeerNum(0);
  mediatest::ClearLines();
  ProtocolPtr<ProtocolPP2PStaticsPkg3> report(c.PP2PStatics(false));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->userGroupId, uint64_t(9) << 32 | 7);
  EXPECT_EQ(report->statistics.at(5), 160000u);
  EXPECT_EQ(report->statistics2.at(87), 0u);
  EXPECT_EQ(report->statistics2.at(88), 1u);
  EXPECT_EQ(report->statistics2.at(89), 3u);
  EXPECT_EQ(report->statistics.at(25), 1u);  // no passive peer
  for (uint32_t key : {16u, 20u, 27u, 28u}) EXPECT_EQ(report->statistics.at(key), 0u) << key;
  EXPECT_TRUE(mediatest::HasLine("uploadTimes 4 7 5 3"));
  EXPECT_FALSE(mediatest::HasLine("PP2PStatics: sid 1, subSid 9"));  // built but not sent: not logged

  ProtocolPtr<ProtocolPP2PStaticsPkg3> next(c.PP2PStatics(true));
  EXPECT_EQ(next->statistics.at(5), 0u);
  EXPECT_EQ(next->statistics.at(22), 3u);  // node counts stay
  EXPECT_EQ(c.takeReceivedBytes(), 160001u);  // the session's own count is not the cycle's
}

}  // namespace
