// Two engines through the loopback video proxy over real sockets, driven through the function interface:
// log-in, camera pictures encoded and sent, lost packets asked again from the proxy's cache, frames decoded
// and drawn on the recording GL backend; the direct path once it is faster than the proxy. The engines'
// timers run on the manual clock, moved in small steps while their threads run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/DrawController.h"
#include "media/videoengine/MsgListener.h"
#include "media/videoengine/P2pHolePuncher.h"
#include "media/videoengine/StatRecords.h"
#include "media/videoengine/VideoClient.h"
#include "media/videoengine/VideoConnector.h"
#include "media/videoengine/VideoReceiverImpl.h"
#include "media/videoengine/kivovideo.h"
#include "platform/video/Camera.h"
#include "testing/peers/videoproxy/VideoEngineLoopbackTest.h"

namespace videosdk {
namespace {

using kivotest::VideoProxyPeer;
using namespace std::chrono_literals;

class VideoCallLoopbackTest : public kivotest::VideoEngineLoopbackTest {
 protected:
  void releaseEngines() override {
    for (VideoSdkHandle** h : {&a, &b})
      if (*h) kivovideo_releaseVideoSdkIns(h);
  }

  VideoSdkHandle* makeEngine(uint32_t uid, void (*callback)(int), bool caller) {
    VideoSdkHandle* h = nullptr;
    kivovideo_createVideoSdkIns(&h);
    kivovideo_setInitCodeRate(h, 100000);
    kivovideo_setCodeRateRange(h, 1000, 2000000);
    kivovideo_setInitFrameRate(h, 10);
    kivovideo_setCodecType(h, 0);
    kivovideo_setPreferEncodeResolution(h, 320, 240);
    kivovideo_setPreviewEncodeResolutionSelectionMode(h, 0);
    kivovideo_setMsgCallback(h, callback);
    kivovideo_fixUVPlanePosition(h, true);
    kivovideo_setIsCaller(h, caller);
    const std::vector<uint16_t> ports = proxy.udpPorts();
    VideoProxyAddr addr{VideoProxyPeer::loopbackIp(), int32_t(ports.size()), ports.data(), 0, nullptr};
    const std::string cookie = "cookie";
    kivovideo_prepare(h, uid, kSid, uid, 99, 1234, reinterpret_cast<const uint8_t*>(cookie.data()),
                      uint32_t(cookie.size()), &addr, 1);
    return h;
  }

  static constexpr uint32_t kSid = 7;
  VideoSdkHandle* a = nullptr;
  VideoSdkHandle* b = nullptr;
};

TEST_F(VideoCallLoopbackTest, VideoFlowsThroughTheProxyWithLossAndDownlinkResends) {
  proxy.setLoss(0.1, 42);
  a = makeEngine(1, recordA, true);
  b = makeEngine(2, recordB, false);
  kivovideo_setView(a, &previewA, &remoteA);
  kivovideo_setView(b, &previewB, &remoteB);
  kivovideo_connectVS(a);
  kivovideo_connectVS(b);
  ASSERT_TRUE(advanceUntil([&] { return sawA(kMsgConnected) && sawB(kMsgConnected); }, 300));
  EXPECT_EQ(proxy.loggedInParties(), 2u);
  kivovideo_resumeCapture(a);
  kivovideo_resumeCapture(b);

  // B's remote picture is drawn into its remote GL view. The recording keeps only the newest draws of all the
  // views, so the draws of that view are counted while the pictures flow, not after.
  GLView* view = b->client->getDrawController()->remoteGlView();
  ASSERT_NE(view, nullptr);
  auto& gl = platform::gl::GL::api();
  auto remoteDraws = [&] {
    platform::MutexLock lock(gl.mutex());
    return std::count_if(gl.recording().draws.begin(), gl.recording().draws.end(),
                         [&](const platform::gl::DrawRecord& d) { return d.textures[0] == view->textures()[0]; });
  };
  ASSERT_TRUE(advanceUntil(
      [&] {
        return kivovideo_getPlayedFrameCount(b) >= 15 && kivovideo_getPlayedFrameCount(a) >= 15 &&
               proxy.resendsAnswered() > 0 && remoteDraws() >= 10;
      },
      3000, true))
      << "played A " << kivovideo_getPlayedFrameCount(a) << " B " << kivovideo_getPlayedFrameCount(b)
      << " dropped " << proxy.dropped() << " resends " << proxy.resendsAnswered() << " drawn " << remoteDraws();

  EXPECT_TRUE(sawB(kMsgFirstRemotePicture));
  EXPECT_GT(proxy.dropped(), 0);
  EXPECT_GT(kivovideo_getLossPackageCount(b) + proxy.resendsAnswered(), 0);
  EXPECT_EQ(kivovideo_getRemoteWidth(b), 320);
  EXPECT_EQ(kivovideo_getRemoteHeight(b), 240);
  // Its pictures: 320 x 240 luma and two 160 x 120 chroma textures.
  platform::MutexLock lock(gl.mutex());
  EXPECT_EQ(gl.recording().textures[view->textures()[0]].width, 320);
  EXPECT_EQ(gl.recording().textures[view->textures()[0]].height, 240);
  EXPECT_EQ(gl.recording().textures[view->textures()[1]].width, 160);
}

TEST_F(VideoCallLoopbackTest, TheFinalStatisticsReportReachesTheProxyWhenTheEngineIsReleased) {
  a = makeEngine(1, recordA, true);
  kivovideo_connectVS(a);
  ASSERT_TRUE(advanceUntil([&] { return sawA(kMsgConnected); }, 300));
  const int before = proxy.count(PNotifyVideoPkgNumToMS::uri);
  kivovideo_releaseVideoSdkIns(&a);
  EXPECT_TRUE(advanceUntil([&] { return proxy.count(PNotifyVideoPkgNumToMS::uri) == before + 1; }, 300));
}

TEST_F(VideoCallLoopbackTest, VideoMovesToTheDirectPathWhenItsRoundTripBeatsTheProxys) {
  // Everything through the proxy arrives late; the direct path between the two engines does not. The round
  // trips are seen on the manual clock, which moves a step per pass of this test: the proxy's delay must span
  // several passes even on a loaded machine, or an answer comes within the pass of its question and both
  // paths measure 0 (a sample the engine does not count).
  proxy.setSendDelayMs(60);
  a = makeEngine(1, recordA, true);
  b = makeEngine(2, recordB, false);
  // As the call's host sets them up: the receiver acknowledges the peer's packets itself, which the direct
  // path needs (the proxy acknowledges only what it relays).
  for (VideoSdkHandle* h : {a, b}) {
    kivovideo_enableP2pInServer(h, true);
    kivovideo_enableP2pPunch(h, true, VideoProxyPeer::loopbackIp());
  }
  kivovideo_setView(a, &previewA, &remoteA);
  kivovideo_setView(b, &previewB, &remoteB);
  kivovideo_connectVS(a);
  kivovideo_connectVS(b);
  ASSERT_TRUE(advanceUntil([&] { return sawA(kMsgConnected) && sawB(kMsgConnected); }, 600));
  kivovideo_resumeCapture(a);
  kivovideo_resumeCapture(b);

  // A picture every tenth pass only: encoding one is what makes a pass long under the sanitizers.
  ASSERT_TRUE(advanceUntil([&] { return sawA(kMsgP2pEstablished) && sawB(kMsgP2pEstablished); },
                           1500, true, 50ms, 10))
      << "rtt A " << kivovideo_getRtt(a);
  EXPECT_TRUE(a->client->getNetStatProvider()->hasP2pPath());
  EXPECT_TRUE(b->client->getNetStatProvider()->hasP2pPath());
  EXPECT_GE(proxy.count(0x520A02), 2);  // both asked the proxy to introduce them

  // From now on the pictures travel the direct path: the proxy relays no more video. Pictures on their way at
  // the switch (in the engines' queues or held by the proxy's delay) are played first.
  // The player paces its frames in real time: the clock moves no faster than real time here (a picture every
  // 30 ms), or frames due meanwhile pile up and are dropped at the next key frame.
  const int playedAtSwitch = kivovideo_getPlayedFrameCount(b);
  ASSERT_TRUE(
      advanceUntil([&] { return kivovideo_getPlayedFrameCount(b) >= playedAtSwitch + 2; }, 5000, true, 2ms, 15));
  const int relayedBefore = proxy.relayed();
  const int playedBefore = kivovideo_getPlayedFrameCount(b);
  ASSERT_TRUE(
      advanceUntil([&] { return kivovideo_getPlayedFrameCount(b) >= playedBefore + 10; }, 5000, true, 2ms, 15));
  EXPECT_LE(proxy.relayed(), relayedBefore + 5);
  EXPECT_GT(b->client->getNetStatProvider()->getP2pLastTime(), 0);
}

}  // namespace
}  // namespace videosdk
