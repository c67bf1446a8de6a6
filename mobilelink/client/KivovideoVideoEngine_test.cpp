// The video engine adapter over the real engine: two instances log in to the loopback video proxy over real
// sockets, send camera pictures to each other and report them through the adapter's getters and callback.
// The engines' timers run on the manual clock, moved in small steps while their threads run.
#include <gtest/gtest.h>

#include <memory>

#include "mobilelink/client/VideoEngine.h"
#include "testing/peers/videoproxy/VideoEngineLoopbackTest.h"

namespace {

using kivotest::VideoProxyPeer;
constexpr int kConnected = 0;
constexpr int kFirstRemotePicture = 2;

class KivovideoVideoEngineTest : public kivotest::VideoEngineLoopbackTest {
 protected:
  void releaseEngines() override {
    a.reset();
    b.reset();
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
  ASSERT_TRUE(advanceUntil([&] { return sawA(kConnected) && sawB(kConnected); }, 300));
  EXPECT_EQ(proxy.loggedInParties(), 2u);
  a->resumeCapture();
  b->resumeCapture();
  ASSERT_TRUE(advanceUntil([&] { return a->playedFrameCount() >= 5 && b->playedFrameCount() >= 5; }, 3000, true))
      << "played A " << a->playedFrameCount() << " B " << b->playedFrameCount();

  EXPECT_TRUE(sawB(kFirstRemotePicture));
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
