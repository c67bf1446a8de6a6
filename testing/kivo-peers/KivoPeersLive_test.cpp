// The live-show service as kivo-peers runs it: the client's defaults name its fixed port, and its default
// data set, served on a port the system picks with the four hosts rewritten to it, reaches the live web
// client whole.
#include <gtest/gtest.h>

#include "platform/foundation/Configuration.h"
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
  // The defaults: all four hosts on the one port of kivo-peers' live-show service.
  const LiveConfig defaults = LiveConfig::defaults();
  EXPECT_EQ(defaults.liveHost, "http://127.0.0.1:18090/lv");
  EXPECT_EQ(defaults.programHost, "http://127.0.0.1:18090/pg");
  EXPECT_EQ(defaults.categoryHost, "http://127.0.0.1:18090/ct");
  EXPECT_EQ(defaults.liveWorldHost, "http://127.0.0.1:18090/lw");
  EXPECT_EQ(LiveConfig::current().liveHost, defaults.liveHost);  // no configuration in a fresh home

  ASSERT_TRUE(peer.loadDataFile(kivotest::LivePeer::defaultDataFile()));
  ASSERT_TRUE(peer.start());
  platform::Value live;
  live.set("liveHost", peer.liveHost());
  live.set("programHost", peer.programHost());
  live.set("categoryHost", peer.categoryHost());
  live.set("liveWorldHost", peer.liveWorldHost());
  platform::Value root;
  root.set("live", live);
  platform::Configuration::sharedObject().setRoot(root);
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
}

}  // namespace
