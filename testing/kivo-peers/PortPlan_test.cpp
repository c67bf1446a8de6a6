#include "testing/kivo-peers/PortPlan.h"

#include <gtest/gtest.h>

#include "mobilelink/link/LbsManager.h"
#include "platform/foundation/Configuration.h"
#include "service/channel/ChannelDirectorySettings.h"
#include "service/http/HTTPCoreSettings.h"
#include "service/live/LiveConfig.h"
#include "service/plugin/PluginConfig.h"
#include "service/shop/ShopConfig.h"
#include "service/statistics/StatisticConfig.h"
#include "testing/fixture/KivoTest.h"

namespace kivotest {
namespace {

BoundPorts somePorts() {
  BoundPorts ports;
  ports.http = 41001;
  ports.frontend = {41010, 41011, 41012};
  ports.liveBase = "http://127.0.0.1:41020";
  ports.paymentGateway = 41030;
  ports.mobileLinkLocation = {41040, 41041, 41042};
  ports.callStatistics = 41050;
  ports.authorityFile = "/tmp/run/authority.pem";
  return ports;
}

class PortPlanTest : public KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    auto parsed = platform::Value::fromJson(clientConfiguration(somePorts()));
    ASSERT_TRUE(parsed && parsed->isDictionary());
    root_ = *parsed;
    platform::Configuration::sharedObject().setRoot(root_);
  }
  platform::Value root_;
};

TEST(PortPlan, TheFreePlanAsksForAsManyPortsAsTheFixedOneAllChosenByTheSystem) {
  const PortPlan fixed = PortPlan::fixed(), free = PortPlan::free();
  EXPECT_EQ(fixed.http, 18080);
  EXPECT_EQ(fixed.frontend.size(), 7u);
  EXPECT_TRUE(fixed.mobileLinkFixed);
  EXPECT_FALSE(free.mobileLinkFixed);
  EXPECT_EQ(free.frontend.size(), fixed.frontend.size());
  EXPECT_EQ(free.mediaTcp.size(), fixed.mediaTcp.size());
  EXPECT_EQ(free.mediaUdp.size(), fixed.mediaUdp.size());
  for (const auto* list : {&free.frontend, &free.mediaTcp, &free.mediaUdp})
    for (uint16_t port : *list) EXPECT_EQ(port, 0);
  EXPECT_EQ(free.http + free.live + free.paymentGateway, 0);
}

// The client's own readers find the bound ports, so no default port of the loopback peers is used.
TEST_F(PortPlanTest, TheClientsSettingsNameTheBoundPorts) {
  EXPECT_EQ(HTTPCoreSettings::portraitUploadPort(), 41001u);
  EXPECT_EQ(HTTPCoreSettings::channelDirectoryURL(), "http://127.0.0.1:41001");
  EXPECT_EQ(ChannelDirectorySettings::onlineCountURL(), "http://127.0.0.1:41001/channel/online_count");
  EXPECT_EQ(LiveConfig::current().liveHost, "http://127.0.0.1:41020/lv");
  EXPECT_EQ(LiveConfig::current().liveWorldHost, "http://127.0.0.1:41020/lw");
  EXPECT_EQ(ShopConfig::current().gatewayHost, "https://127.0.0.1:41030");
  EXPECT_EQ(ShopConfig::current().productListHost, "http://127.0.0.1:41001");
  EXPECT_EQ(StatisticConfig::current().collectorHost, "127.0.0.1:41001");
  EXPECT_EQ(PluginConfig::current().baseUrl, "http://127.0.0.1:41001/plugin");
  for (uint32_t index = 0; index < 3; ++index) {
    const LbsEnvironment env = LbsLinkManager::environment(index);
    EXPECT_EQ(env.host, "127.0.0.1") << index;
    EXPECT_EQ(env.ports, (std::vector<int32_t>{41040, 41041, 41042})) << index;
  }
}

TEST_F(PortPlanTest, TheFrontEndTheCallStatisticsAndTheTrustedAuthorityAreNamed) {
  const platform::Value& frontend = root_["frontend"];
  EXPECT_EQ(frontend["host"].asString(), "127.0.0.1");
  ASSERT_EQ(frontend["ports"].size(), 3u);
  EXPECT_EQ(frontend["ports"].at(2).asInt(), 41012);
  EXPECT_EQ(frontend["fallbackPorts"].at(0).asInt(), 41010);
  EXPECT_EQ(frontend["fallbackAddresses"].size(), 3u);
  EXPECT_EQ(root_["mobilelink"]["callStatistics"]["port"].asInt(), 41050);
  EXPECT_EQ(root_["http"]["attachmentPort"].asInt(), 41001);
  EXPECT_EQ(root_["tls"]["trustedRoots"].at(0).asString(), "/tmp/run/authority.pem");
  EXPECT_FALSE(root_["device"]["pushToken"].asString().empty());
}

}  // namespace
}  // namespace kivotest
