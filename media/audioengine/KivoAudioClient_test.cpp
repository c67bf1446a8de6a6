#include "media/audioengine/KivoAudioClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "media/audioengine/SdkConfig.h"
#include "media/audioengine/kivomedia.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace audiosdk {
namespace {

using namespace std::chrono_literals;

std::vector<int> g_codes;
void record(int code) { g_codes.push_back(code); }

class KivoAudioClientTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    g_codes.clear();
    kivomedia_createSdkIns(&handle);
    kivomedia_set_msg_callback(handle, record);
  }
  void TearDown() override {
    kivomedia_releaseSdkIns(&handle);
    KivoTest::TearDown();
  }
  KivoAudioClient& client() { return *static_cast<KivoAudioClient*>(handle->client); }
  void report(int intervalMs, int read, int write, int rttMs = 0, int rttRS60 = 0, float loss = 0) {
    ConnMediaStat s;
    s.intervalMs = intervalMs;
    s.bytesReadPerSecond = read;
    s.bytesWritePerSecond = write;
    s.rttMs = rttMs;
    s.rttRs = rttRS60;
    s.playLossRate = loss;
    client().mediaStatisticsHandler()->onMediaStatistics(&s);
  }
  MediaSDKHandle* handle = nullptr;
};

TEST_F(KivoAudioClientTest, ConnectionStatesBecomeHostEvents) {
  for (int state : std::vector<int>{CONNECTED, CONNECTED_TCP, CONNECTED, P2P_CONNECTED, P2P_DISCONNECTED, CONNECTING, DISCONNECTED, 9})
    client().onNetworkStateChange(state, STATE_CHANGED);
  EXPECT_EQ(g_codes, (std::vector<int>{0, 1, 0, 10, 11, 2, 3}));
  client().onNetworkStateChange(CONNECTED, STATE_CHANGED);
  client().onNetworkStateChange(P2P_CONNECTED, STATE_CHANGED);
  EXPECT_EQ(client().networkState(), CONNECTED);  // the direct path does not change it
}

TEST_F(KivoAudioClientTest, NewAddressListIsAskedForAtMostOnceInThreeSeconds) {
  kivotest::LogCapture log;
  clock().advance(10s);
  client().requestMSHandler()->onRequestMS();
  clock().advance(1s);
  client().requestMSHandler()->onRequestMS();
  EXPECT_EQ(g_codes, (std::vector<int>{MEDIA_REGET_MS_LIST}));
  clock().advance(2001ms);
  client().requestMSHandler()->onRequestMS();
  EXPECT_EQ(g_codes.size(), 2u);
}

TEST_F(KivoAudioClientTest, FiguresFromTheStatisticsReports) {
  EXPECT_EQ(kivomedia_get_rttMs(handle), -1);
  EXPECT_EQ(kivomedia_get_bytes_read_per_second(handle), 0);
  report(1000, 5000, 100);
  EXPECT_EQ(kivomedia_get_bytes_read_per_second(handle), 5000);
  report(1000, 3000, 100, 80, 0, 0.049f);
  EXPECT_EQ(kivomedia_get_rtt(handle), -1);  // one of the two figures is not above 0
  EXPECT_EQ(kivomedia_get_play_loss_rate(handle), 4);
  report(1000, 6000, 100, 80, 20);
  report(1000, 9000, 400);  // the fourth overwrites the oldest
  EXPECT_EQ(kivomedia_get_bytes_read_per_second(handle), 6000);
  EXPECT_EQ(kivomedia_get_bytes_write_per_second(handle), 200);
  EXPECT_EQ(kivomedia_get_bytes_read(handle), 23000);
  EXPECT_EQ(kivomedia_get_rttMs(handle), 0);
}

TEST_F(KivoAudioClientTest, SettingsStartFromTheirDefaultsAtEveryCreation) {
  SdkConfig* config = SdkConfig::getInstance();
  ASSERT_NE(config, nullptr);
  EXPECT_FALSE(config->isChatQVoiceExHeaderZip());
  EXPECT_TRUE(config->isFixCompactHeader());
  EXPECT_EQ(config->getPeerAliveThreshold(), 10);
  EXPECT_EQ(config->getJBMinDelay(), 80);
  EXPECT_EQ(config->getJBMaxDelay(), 1000);
  EXPECT_EQ(config->getPlayerMaxCount(), 5);
  kivomedia_enable_compact_voice_header(handle, 0x101);  // only the low byte counts
  EXPECT_TRUE(config->isChatQVoiceExHeaderZip());
  kivomedia_enable_group_chat(handle, 0x100);
  EXPECT_FALSE(config->isUseGroupChat());
  kivomedia_set_jitter_config(handle, 60, 120, 900, 3000);
  kivomedia_enable_peer_alive_check(handle, 1, 20);
  EXPECT_EQ(config->getJBMaxDelay(), 900);
  EXPECT_TRUE(config->isPeerAliveEnabled());
  EXPECT_EQ(config->getPeerAliveThreshold(), 20);

  MediaSDKHandle* second = nullptr;
  kivomedia_createSdkIns(&second);
  EXPECT_FALSE(SdkConfig::getInstance()->isChatQVoiceExHeaderZip());
  kivomedia_releaseSdkIns(&second);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(SdkConfig::getInstance(), nullptr);
  MediaSDKHandle* none = nullptr;
  kivomedia_releaseSdkIns(&none);  // only clears the settings
  kivomedia_createSdkIns(&second);
  kivomedia_releaseSdkIns(&second);
}

TEST_F(KivoAudioClientTest, TheHostTellsTheStatisticsWhoPlacedTheCall) {
  EXPECT_FALSE(client().statisticsUnit().isCaller());
  kivomedia_set_call_role(handle, 0x201, 0);  // only the low byte counts
  EXPECT_TRUE(client().statisticsUnit().isCaller());
  kivomedia_set_call_role(handle, 0x100, 1);
  EXPECT_FALSE(client().statisticsUnit().isCaller());
}

TEST_F(KivoAudioClientTest, AddressListsAreCopiedFromTheHostRecords) {
  const uint16_t udp[] = {8000, 8001};
  const kivomedia_ip_info addrs[] = {{0x0100007F, 2, udp, 0, nullptr}};
  kivomedia_update_ms(handle, addrs, 1);
  kivomedia_update_ms(handle, nullptr, 0);  // an empty list is stored for the next connect
  kivomedia_disconnect(handle);             // without a connect: refused, nothing happens
  EXPECT_EQ(g_codes.size(), 0u);
}

TEST(KivoMediaDeathTest, InvalidArgumentsStopTheProcess) {
  MediaSDKHandle* handle = nullptr;
  EXPECT_DEATH(kivomedia_connect(nullptr), "");
  kivomedia_createSdkIns(&handle);
  EXPECT_DEATH(kivomedia_set_encoder_type(handle, 2, 3), "");
  EXPECT_DEATH(kivomedia_set_encoder_type(handle, 7, 2), "");
  kivomedia_releaseSdkIns(&handle);
}

}  // namespace
}  // namespace audiosdk
