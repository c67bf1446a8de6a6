#include "mobilelink/client/StatSdk.h"

#include <gtest/gtest.h>

#include <atomic>

#include "mobilelink/client/CallStat.h"
#include "mobilelink/client/StatSdkManager.h"
#include "mobilelink/link/KivoSockEnv.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/statcollector/StatCollectorPeer.h"
#include "testing/support/mobilelink/link/LinkTestFixture.h"

namespace {

class StatSdkTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    platform::UserDefaults::standard().setObject(StatisticsLinkManager::kAddrKey,
                                                 platform::Value(platform::Value::Array{platform::Value("127.0.0.1")}));
    config_.port = collector_.port();
    config_.secondHost.clear();
  }
  void TearDown() override {
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    KivoTest::TearDown();
  }
  static CallStat record(int32_t reason) {
    CallStat s;
    s.uid = 7;
    s.stopCallReason = reason;
    s.isCaller = true;
    return s;
  }
  // The stop reason of a received package (the first number entry, key 0).
  static int32_t reasonOf(const std::vector<uint8_t>& p) {
    return static_cast<int32_t>(p[30] | (p[31] << 8) | (p[32] << 16) | (p[33] << 24));
  }

  kivotest::StatCollectorPeer collector_;
  StatServerConfig config_;
};

TEST_F(StatSdkTest, ReportsWaitWithoutNetworkThenGoOutOldestFirst) {
  {
    platform::Reachability::setNetwork(platform::Reachability::Network::None);
    StatSdk sdk(config_, home());
    for (int32_t r : {0x100, 0x200, 0x300}) sdk.sendData(record(r));
    sdk.flush();
    EXPECT_EQ(sdk.historySize(), 3u);
  }
  EXPECT_EQ(collector_.connections(), 0);

  // The next start finds the three in the file; the fourth report reaches the server with them.
  platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
  StatSdk sdk(config_, home());
  EXPECT_EQ(sdk.historySize(), 3u);
  sdk.sendData(record(0x1600));
  ASSERT_TRUE(runUntil([&] { return collector_.packets().size() == 4 && collector_.closedConnections() == 1; }));
  const auto packets = collector_.packets();
  std::vector<int32_t> reasons;
  for (const auto& p : packets) reasons.push_back(reasonOf(p));
  EXPECT_EQ(reasons, (std::vector<int32_t>{0x100, 0x200, 0x300, 0x1600}));
  EXPECT_EQ(collector_.connections(), 1);
  ASSERT_TRUE(runUntil([&] { return sdk.historySize() == 0; }));
}

TEST_F(StatSdkTest, UnreachableServerKeepsTheReportInTheBoundedHistory) {
  config_.port = 1;  // nothing listens there
  StatSdk sdk(config_, home(), 2);
  for (int32_t r : {0x100, 0x200, 0x300}) {
    sdk.sendData(record(r));
    ASSERT_TRUE(runUntil([&] { return sdk.historySize() >= std::min<size_t>(2, r >> 8); }));
  }
  sdk.flush();
  EXPECT_EQ(sdk.historySize(), 2u);  // the oldest made room
  EXPECT_TRUE(collector_.packets().empty());
}

TEST_F(StatSdkTest, CallStartRecordIsSaved) {
  StatSdk sdk(config_, home());
  CallStat s = record(0x1200);
  s.sid = 99;
  sdk.logCallStart(s);
  auto read = sdk.loadLastCall();
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(*read == s);
}

}  // namespace

namespace {
class StatSdkManagerTest : public kivotest::KivoTest {};
}  // namespace

// A login on the request thread rewrites the user and application id while the main thread starts call
// records: each record takes both ids of one login, read where the login writes them.
TEST_F(StatSdkManagerTest, ACallRecordTakesBothIdsOfOneLoginWhileTheRequestThreadLogsIn) {
  KivoConfig config(platform::Paths::join(platform::Paths::documentsDirectory(), "stat-user.dat"));
  LinkHostThread host;
  StatSdkManager stats(nullptr, &config);
  constexpr int kLogins = 300;
  std::atomic<bool> done{false};
  LinkQueue::post([&config, &done] {
    for (int32_t i = 1; i <= kLogins; ++i)
      LinkQueue::post([&config, i] {
        config.userData().uid = i;
        config.userData().appId = i;
      });
    LinkQueue::post([&done] { done = true; });
  });
  int records = 0;
  // At least one record, however quickly the request thread gets through its logins.
  do {
    stats.initStat(false);
    ASSERT_EQ(stats.callStat()->uid, stats.callStat()->appType);
    ++records;
  } while (!done);
  stats.initStat(true);
  EXPECT_EQ(stats.callStat()->uid, kLogins);
  EXPECT_EQ(stats.callStat()->appType, kLogins);
  EXPECT_GT(records, 0);
}
