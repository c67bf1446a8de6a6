// The live-show service as kivo-peers runs it: its default data set on the default port, reached by the
// live web client with no configuration at all. It runs alone: the port is the fixed one of kivo-peers.
#include <gtest/gtest.h>

#include "service/http/HTTPCore.h"
#include "service/live/LiveConfig.h"
#include "service/live/LiveCore.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/live/LivePeer.h"

namespace {

class Recorder : public LiveCoreDelegate {
 public:
  Categories categories;
  Lives hottest;
  int errors = 0;
  void onLiveCategoryRequested(const Categories& c, int64_t) override { categories = c; }
  void onRequestHottestLive(const Lives& lives) override { hottest = lives; }
  void onError(const platform::Error&, const platform::Value&) override { ++errors; }
};

class KivoPeersLiveTest : public kivotest::KivoTest {
 protected:
  void TearDown() override {
    KivoTest::TearDown();
    peer.stop();
  }
  kivotest::LivePeer peer;
};

TEST_F(KivoPeersLiveTest, TheDefaultConfigurationReachesTheDefaultDataSet) {
  const std::string host = LiveConfig::defaults().liveHost;
  const uint16_t port = static_cast<uint16_t>(std::stoi(host.substr(host.rfind(':') + 1)));
  ASSERT_TRUE(peer.loadDataFile(kivotest::LivePeer::defaultDataFile()));
  ASSERT_TRUE(peer.start(port)) << "port " << port << " is taken";
  Recorder recorder;
  {
    LiveCore core(HTTPCore::sharedObject());
    core.setDelegate(&recorder);
    core.requestLiveCategory();
    core.requestHottestLive(0);
    ASSERT_TRUE(runUntil([&] { return !recorder.categories.empty() && !recorder.hottest.empty(); }));
  }
  EXPECT_EQ(0, recorder.errors);
  EXPECT_EQ(peer.data()["categories"].size(), recorder.categories.size());
  EXPECT_EQ(peer.data()["lives"].size(), recorder.hottest.size());
  EXPECT_EQ(LiveConfig::defaults().liveHost, peer.liveHost());
}

}  // namespace
