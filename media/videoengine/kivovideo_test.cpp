// The function interface and the client object's events, without a network.
#include "media/videoengine/kivovideo.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "media/videoengine/CaptureController.h"
#include "media/videoengine/DrawController.h"
#include "media/videoengine/VideoClient.h"
#include "testing/fixture/KivoTest.h"
#include "platform/core/Log.h"
#include "testing/fixture/LogCapture.h"

namespace {

std::mutex g_mutex;
std::vector<int> g_events;
void record(int code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_events.push_back(code);
}
std::vector<int> events() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_events;
}

class KivoVideoTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_events.clear();
    }
    kivovideo_createVideoSdkIns(&handle);
    kivovideo_setMsgCallback(handle, record);
  }
  void TearDown() override {
    if (handle) kivovideo_releaseVideoSdkIns(&handle);
    KivoTest::TearDown();
  }
  VideoSdkHandle* handle = nullptr;
};

TEST(KivoVideoLossRate, PercentOfLostAmongLostAndValid) {
  EXPECT_EQ(kivovideoLossRate(0, 0), -1);
  EXPECT_EQ(kivovideoLossRate(5, 95), 5);
  EXPECT_EQ(kivovideoLossRate(1, 2), 33);
}

TEST_F(KivoVideoTest, DefaultsAndGettersBeforeAnyCall) {
  EXPECT_EQ(handle->params->initCodeRate, 100000);
  EXPECT_EQ(handle->params->maxCodeRate, 400000);
  EXPECT_EQ(kivovideo_getLossRate(handle), -1);
  EXPECT_EQ(kivovideo_getRtt(handle), -1);
  EXPECT_EQ(kivovideo_getCameraOpenWidth(handle), 320);
  EXPECT_EQ(kivovideo_getPlayedFrameCount(handle), 0);
  kivovideo_releaseVideoSdkIns(&handle);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(KivoVideoTest, ViewsAreStoredButNotSetUpWhileOneIsMissing) {
  VideoHostView preview({0, 0, 100, 100});
  kivovideo_setView(handle, &preview, nullptr);
  EXPECT_EQ(handle->previewView, &preview);
  EXPECT_EQ(handle->remoteView, nullptr);
  EXPECT_EQ(handle->client->getDrawController()->previewGlView(), nullptr);
  VideoHostView remote({0, 0, 320, 480});
  kivovideo_setFrontBorderWidth(handle, 20);
  kivovideo_setView(handle, &preview, &remote);
  ASSERT_NE(handle->client->getDrawController()->previewGlView(), nullptr);
  EXPECT_EQ(handle->client->getDrawController()->previewGlView()->frame().width, 60);
  kivovideo_releaseVideoSdkIns(&handle);
}

TEST_F(KivoVideoTest, FixingTheUvPlanePositionTurnsSwappingOffOnBothControllers) {
  kivovideo_fixUVPlanePosition(handle, true);
  EXPECT_FALSE(handle->client->getDrawController()->swapUVPlane());
  EXPECT_FALSE(handle->client->getCaptureController()->swapUVPlane());
  kivovideo_fixUVPlanePosition(handle, false);
  EXPECT_TRUE(handle->client->getDrawController()->swapUVPlane());
  EXPECT_TRUE(handle->client->getCaptureController()->swapUVPlane());
}

TEST_F(KivoVideoTest, FirstShownFrameIsAnnouncedOnceUntilTheFlagIsCleared) {
  std::string picture(320 * 240 * 3 / 2, '\0');
  auto* client = handle->client;
  for (int i = 0; i < 2; ++i) client->onFrameDecoded(0, reinterpret_cast<const uint8_t*>(picture.data()), 320, 240);
  kivovideo_clearIFrameFlag(handle);
  client->onFrameDecoded(0, reinterpret_cast<const uint8_t*>(picture.data()), 320, 240);
  EXPECT_EQ(events(), (std::vector<int>{2, 2}));
  EXPECT_EQ(kivovideo_getPlayedFrameCount(handle), 3);
}

TEST_F(KivoVideoTest, ConnectionEventsBecomeMessagesAndStopSilencesThem) {
  auto* client = handle->client;
  client->onVSConnected();
  client->onVSReConnecting();
  client->onVSReGet();
  client->onVSDisConnected();
  client->onVSConnected();
  client->onVideoQuality(true);
  client->onVideoQuality(false);
  EXPECT_EQ(events(), (std::vector<int>{0, 7, 8, 1, 0, 5, 6}));
  kivotest::LogCapture logs;
  const platform::LogLevel level = platform::Logger::minimumLevel();
  platform::Logger::setMinimumLevel(platform::LogLevel::Debug);
  client->stopEveryThing();
  client->onVSConnected();
  client->onVSDisConnected();
  EXPECT_EQ(events().size(), 7u);
  platform::Logger::setMinimumLevel(level);
  EXPECT_TRUE(logs.contains("[W][VideoClient.cpp(")) << "the warning of a stopped client";
  EXPECT_TRUE(logs.contains("# video client already stopped."));
}

}  // namespace
