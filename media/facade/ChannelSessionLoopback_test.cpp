// The channel session facade over the real jobs: two facades join the same sub-channel of the loopback
// media proxy over real sockets, log in, exchange a text through the proxy's relay, pause and resume, and
// open a video link, every delegate call on the main thread; and a broadcast shows the real recorder's
// camera preview in its container.
#include <atomic>
#include <mutex>
#include <thread>

#include "media/cache/CacheSessionState.h"
#include "media/device/AudioSession.h"
#include "media/facade/ChannelSession.h"
#include "media/link/MediaLinkTypes.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/startup/MediaStartup.h"
#include "platform/audio/AudioHardware.h"
#include "platform/video/Camera.h"
#include "platform/video/GL.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/facade/FacadeTestSupport.h"

namespace {

using facadetest::RecordingDelegate;

constexpr uint32_t kTopSid = 2002;
constexpr uint32_t kSubSid = 5;
constexpr uint32_t kVideoApp = 3;

int LinesStarting(const std::string& prefix) {
  int n = 0;
  for (const auto& line : mediatest::Lines()) n += line.text.rfind(prefix, 0) == 0;
  return n;
}

bool Has(const RecordingDelegate& d, const std::string& name) {
  for (const auto& c : d.calls())
    if (c.name == name) return true;
  return false;
}

class ChannelSessionLoopbackTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
    InstallSessionJobServices();
    platform::audio::AudioHardware::sharedObject().setStepMode(true);
    platform::audio::AudioHardware::sharedObject().setPlayoutMemory(1 << 20);
    platform::video::CameraHardware::sharedObject().setStepMode(true);
    platform::gl::GL::resetRecording();
    ASSERT_TRUE(RestartAudioSessionForTesting());
    SetMediaJobMaker(kMediaJobTypeAVRecorder, [](MediaLibrary::ObserverAnchor* anchor, const void* record,
                                                 MediaLibrary::MediaJobBase** job) {
      *job = new MJAVRecorderImp(anchor, static_cast<const MJAVRecorderRecord*>(record));
      return 0;
    });
    SetMediaJobMaker(kMediaJobTypeSession, [](MediaLibrary::ObserverAnchor* anchor, const void* record,
                                              MediaLibrary::MediaJobBase** job) {
      *job = new MediaJobSessionImp(anchor, *static_cast<const MediaJobSessionRecord*>(record));
      return 0;
    });
    proxy.setLogin([this](const kivotest::ProxyMessage&) {
      kivotest::ProxyLoginPlan plan;
      plan.recorderPort = recorderPort.load();
      return plan;
    });
    ASSERT_TRUE(proxy.start({0}, {0}));
    relay = std::make_unique<kivotest::ChannelRelay>(proxy);
    for (uint32_t uid : {1001u, 1002u}) relay->setSubChannel(uid, kSubSid);
  }
  void TearDown() override {
    first.reset();
    second.reset();
    // The released links end on the socket thread: every one is gone before the proxy is.
    EXPECT_TRUE(runUntil(
        [] { return LinesStarting("MediaLink::MediaLink,") == LinesStarting("MediaLink::~MediaLink"); }));
    proxy.stop();
    relay.reset();
    SetMediaJobMaker(kMediaJobTypeSession, nullptr);
    SetMediaJobMaker(kMediaJobTypeAVRecorder, nullptr);
    platform::gl::GL::resetRecording();
    SetCacheSessionAnswers({});
    SetMediaLinkSessionStore(nullptr);
    ResetAudioSessionForTesting();
    KivoTest::TearDown();
  }

  std::vector<MediaProxyInfo> proxies() const {
    MediaProxyInfo p;
    p.ipv4 = int32_t(proxy.address());
    for (uint16_t port : proxy.tcpPorts()) p.tcpPorts.push_back(port);
    for (uint16_t port : proxy.udpPorts()) p.udpPorts.push_back(port);
    return {p};
  }
  std::shared_ptr<ChannelSession> join(uint32_t uid, RecordingDelegate* delegate) {
    auto session = std::make_shared<ChannelSession>();
    session->setDelegate(delegate);
    session->connect(proxies(), uid, kTopSid, kSubSid, platform::Bytes{'c', 'o', 'o', 'k'}, 7, nullptr);
    return session;
  }
  // Waits in real time for a peer's answer while the manual clock moves the job's delayed deliveries on.
  bool waitFor(const std::function<bool()>& pred) {
    for (int i = 0; i < 400; ++i) {
      runFor(0.02);
      if (pred()) return true;
      runUntil(pred, std::chrono::milliseconds(25));
      if (pred()) return true;
    }
    return false;
  }

  std::atomic<uint16_t> recorderPort{4321};
  kivotest::MediaProxyPeer proxy;
  std::unique_ptr<kivotest::ChannelRelay> relay;
  RecordingDelegate firstDelegate, secondDelegate;
  std::shared_ptr<ChannelSession> first, second;
};

TEST_F(ChannelSessionLoopbackTest, TwoFacadesLogInExchangeATextPauseAndResumeOnTheMainThread) {
  first = join(1001, &firstDelegate);
  EXPECT_EQ(firstDelegate.names(), std::vector<std::string>{"logined"});
  ASSERT_TRUE(waitFor([&] { return first->uploadPort() == 4321 && first->mediaIP() != 0; }));
  second = join(1002, &secondDelegate);
  ASSERT_TRUE(waitFor([&] { return second->uploadPort() == 4321; }));

  // A text of the first reaches the second through the proxy's relay.
  TextChatInfo text;
  text.text = "hello";
  ASSERT_TRUE(first->sendText(&text, 0));
  ASSERT_TRUE(waitFor([&] { return Has(secondDelegate, "text"); }));
  for (const auto& c : secondDelegate.calls())
    if (c.name == "text") {
      EXPECT_EQ(c.text, "hello");
      EXPECT_EQ(c.value, 1001u);
      EXPECT_EQ(c.channel, kSubSid);
    }

  // Paused, the job gives its links up; resumed, it logs in again (the proxy now answers another port).
  first->pause();
  EXPECT_EQ(first->sessionJob()->GetState(), kMediaJobStateNotActived);
  recorderPort = 4322;
  first->resume();
  EXPECT_NE(first->sessionJob()->GetState(), kMediaJobStateNotActived);
  ASSERT_TRUE(waitFor([&] { return first->uploadPort() == 4322; }));

  // A video proxy list made alive opens the video link, which the delegate hears of.
  first->prepareVideoWithServerList(proxies(), 9, kVideoApp, 0, true);
  ASSERT_TRUE(waitFor([&] { return Has(firstDelegate, "videoLinkConnected"); }));

  for (const auto& c : firstDelegate.calls()) EXPECT_TRUE(c.onMainThread) << c.name;
  for (const auto& c : secondDelegate.calls()) EXPECT_TRUE(c.onMainThread) << c.name;
  EXPECT_FALSE(Has(firstDelegate, "loginFailed"));
}

TEST_F(ChannelSessionLoopbackTest, TheOpenedMicrophoneIsUploadedToTheProxyUntilItIsClosed) {
  auto& hardware = platform::audio::AudioHardware::sharedObject();
  hardware.setCaptureTone(440, 0.5f);
  first = join(1001, &firstDelegate);
  ASSERT_TRUE(waitFor([&] { return first->uploadPort() == 4321; }));
  ASSERT_TRUE(first->openMic());
  EXPECT_TRUE(first->isMicOpened());
  ASSERT_TRUE(waitFor([&] {
    hardware.pumpPeriods(1);
    return relay->voiceFrom(1001).size() >= 3;
  }));
  EXPECT_TRUE(first->closeMic());
  EXPECT_FALSE(first->isMicOpened());
  for (const auto& c : firstDelegate.calls()) EXPECT_TRUE(c.onMainThread) << c.name;
}

TEST_F(ChannelSessionLoopbackTest, AChannelWithoutMediaProxiesFailsItsLoginAndCanConnectAgain) {
  first = std::make_shared<ChannelSession>();
  first->setDelegate(&firstDelegate);
  first->connect({}, 1001, kTopSid, kSubSid, platform::Bytes{'c'}, 7, nullptr);
  EXPECT_EQ(firstDelegate.names(), std::vector<std::string>{"loginFailed"});
  EXPECT_EQ(first->sessionJob()->GetState(), kMediaJobStateNotActived);
  // Given proxies, the same facade logs in with a new job.
  first->connect(proxies(), 1001, kTopSid, kSubSid, platform::Bytes{'c'}, 8, nullptr);
  EXPECT_EQ(firstDelegate.names(), (std::vector<std::string>{"loginFailed", "logined"}));
  ASSERT_TRUE(waitFor([&] { return first->uploadPort() == 4321; }));
}

TEST_F(ChannelSessionLoopbackTest, ABroadcastShowsTheCameraPreviewInItsContainerAndItsStopClosesBothCaptures) {
  first = std::make_shared<ChannelSession>();
  first->setDelegate(&firstDelegate);
  MediaLibrary::MediaJobAVRecorder* recorder = first->recorderJob();
  ASSERT_NE(recorder, nullptr);
  EXPECT_FALSE(first->switchCamera(true));  // no camera before a broadcast

  std::shared_ptr<VideoView> container = first->videoRecordStartWithSize(platform::Size{320, 480}, 0, 1);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(first->videoContainerView(), container);
  EXPECT_TRUE(recorder->IsCaptureStarted(true));
  EXPECT_TRUE(recorder->IsCaptureStarted(false));
  // The preview is the larger side square; a container as wide as the screen puts it on the screen's top.
  const std::shared_ptr<platform::View> preview = first->videoPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->superview(), container.get());
  EXPECT_EQ(preview->frame(), platform::Rect(0, 0, 480, 480));
  EXPECT_TRUE(first->switchCamera(true));
  EXPECT_TRUE(first->setCameraFlashlightMode(1));

  first->videoRecordStop();
  EXPECT_EQ(preview->superview(), nullptr);
  EXPECT_EQ(first->videoContainerView(), nullptr);
  EXPECT_EQ(first->videoPreview(), nullptr);
  EXPECT_FALSE(recorder->IsCaptureStarted(true));
  EXPECT_FALSE(recorder->IsCaptureStarted(false));
  EXPECT_TRUE(firstDelegate.calls().empty());
}

}  // namespace
