// The video engine adapter over the real engine: two instances log in to the loopback video proxy over real
// sockets, send camera pictures to each other and report them through the adapter's getters and callback.
// The engines' timers run on the manual clock, moved in small steps while their threads run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/GLView.h"
#include "mobilelink/client/VideoEngine.h"
#include "platform/video/Camera.h"
#include "platform/video/GL.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/videoproxy/VideoProxyPeer.h"

namespace {

using kivotest::VideoProxyPeer;
using namespace std::chrono_literals;

constexpr int kConnected = 0;
constexpr int kFirstRemotePicture = 2;

std::mutex g_mutex;
std::vector<int> g_eventsA, g_eventsB;
void recordA(int code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_eventsA.push_back(code);
}
void recordB(int code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_eventsB.push_back(code);
}
bool saw(const std::vector<int>& events, int code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return std::find(events.begin(), events.end(), code) != events.end();
}

class KivovideoVideoEngineTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_eventsA.clear();
      g_eventsB.clear();
    }
    platform::gl::GL::resetRecording();
    platform::video::CameraHardware::sharedObject().setStepMode(true);
    ASSERT_TRUE(proxy.start(2));
  }
  void TearDown() override {
    a.reset();
    b.reset();
    proxy.stop();
    videosdk::CongestionControlSettings::resetSharedObject();
    KivoTest::TearDown();
  }

  std::unique_ptr<VideoEngine> makeEngine(uint32_t uid, VideoEngine::MsgCallback callback, bool caller) {
    auto e = makeKivovideoVideoEngine();
    e->createInstance();
    e->setInitCodeRate(100000);
    e->setCodeRateRange(1000, 2000000);
    e->setInitFrameRate(10);
    e->setCodecType(0);
    e->setPreferEncodeResolution(320, 240);
    e->setPreviewEncodeResolutionSelectionMode(0);
    e->setMsgCallback(callback);
    e->fixUVPlanePosition(true);
    e->setIsCaller(caller);
    MediaIpInfo server;
    server.ip = VideoProxyPeer::loopbackIp();
    server.udpPorts = proxy.udpPorts();
    e->prepare(uid, 7, 99, 1234, platform::Bytes{'c', 'o', 'o', 'k', 'i', 'e'}, {server});
    return e;
  }

  bool advanceUntil(const std::function<bool()>& pred, int maxSteps, bool pump = false) {
    for (int i = 0; i < maxSteps; ++i) {
      if (pred()) return true;
      if (pump && i % 7 == 0) platform::video::CameraHardware::sharedObject().pumpFrames(1);
      clock().advance(10ms);
      std::this_thread::sleep_for(2ms);
    }
    return pred();
  }

  VideoHostView previewA{{0, 0, 120, 160}}, remoteA{{0, 0, 320, 480}};
  VideoHostView previewB{{0, 0, 120, 160}}, remoteB{{0, 0, 320, 480}};
  VideoProxyPeer proxy;
  std::unique_ptr<VideoEngine> a, b;
};

TEST_F(KivovideoVideoEngineTest, TwoInstancesExchangePicturesThroughTheProxy) {
  a = makeEngine(1, recordA, true);
  b = makeEngine(2, recordB, false);
  a->setFrontBorderWidth(240);
  a->setView(&previewA, &remoteA);
  b->setView(&previewB, &remoteB);
  a->connectVS();
  b->connectVS();
  ASSERT_TRUE(advanceUntil([&] { return saw(g_eventsA, kConnected) && saw(g_eventsB, kConnected); }, 300));
  EXPECT_EQ(proxy.loggedInParties(), 2u);
  a->resumeCapture();
  b->resumeCapture();
  ASSERT_TRUE(advanceUntil([&] { return a->playedFrameCount() >= 5 && b->playedFrameCount() >= 5; }, 3000, true))
      << "played A " << a->playedFrameCount() << " B " << b->playedFrameCount();

  EXPECT_TRUE(saw(g_eventsB, kFirstRemotePicture));
  EXPECT_EQ(b->remoteWidth(), 320);
  EXPECT_EQ(b->remoteHeight(), 240);
  EXPECT_GT(a->encodeFrameCount(), 0);
  // The traffic counters are taken on the engine's statistics pass, which may come after the pictures.
  EXPECT_TRUE(advanceUntil([&] { return a->bytesSend() > 0 && b->bytesRecv() > 0; }, 3000, true))
      << "sent " << a->bytesSend() << " received " << b->bytesRecv();

  a->stopStat();
  a->releaseInstance();
  EXPECT_FALSE(a->hasInstance());
  a->releaseInstance();  // a second release is harmless
}

}  // namespace
