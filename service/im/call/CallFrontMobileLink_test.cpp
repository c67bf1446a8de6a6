// The call front's mobile-link road end to end: this process is one user, with the mobile link SDK built
// with its own defaults (its audio engine and codec choice), a microphone read from a WAV file and a
// speaker written to one; the other user is a kivo-call-client process. Both log in through the loopback
// location service and link server; voice goes through the loopback media server. Every call event reaches
// the front, which reports it to its delegate with the call-log type of the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "mobilelink/client/KivoSdkOptions.h"
#include "mobilelink/link/LbsManager.h"
#include "platform/audio/AudioHardware.h"
#include "platform/core/Dispatch.h"
#include "platform/device/Application.h"
#include "testing/audio/ToneListener.h"
#include "testing/audio/ToneWav.h"
#include "testing/driver/DriverProcess.h"
#include "testing/peers/mediaserver/MediaServerPeer.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"
#include "testing/peers/statcollector/StatCollectorPeer.h"
#include "testing/peers/videoproxy/VideoProxyPeer.h"
#include "testing/support/service/im/call/CallFrontTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// The users are known to the mobile link by their uid as decimal text.
constexpr uint32_t kAnn = 5001;  // this process
constexpr uint32_t kBob = 5002;  // the kivo-call-client process
constexpr double kAnnHz = 440;
constexpr double kBobHz = 1000;
// Generous real-time limits: the machine may be loaded and the sanitizers slow.
constexpr auto kLong = std::chrono::seconds(60);

class CallFrontMobileLinkTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // The engines and the link run on real time here, as in the product.
    platform::Clock::install(std::make_shared<platform::RealClock>());
    for (auto [name, hz] : {std::pair{"ann", kAnnHz}, std::pair{"bob", kBobHz}})
      ASSERT_TRUE(kivotest::writeToneWav(home() + "/" + name + "-mic.wav", hz));
    const uint16_t lbsPort = link.addLbs();
    ASSERT_NE(lbsPort, 0);
    ASSERT_NE(link.addLinkd(), 0);
    link.addUser(std::to_string(kAnn), "tok-a");
    link.addUser(std::to_string(kBob), "tok-b");
    ASSERT_TRUE(media.start(2, true));
    ASSERT_TRUE(video.start(2, false));
    link.setProxyPorts({{media.tcpPort()}, media.udpPorts()}, {{}, video.udpPorts()});
    ASSERT_TRUE(link.start());

    bob = std::make_unique<kivotest::DriverProcess>(std::vector<std::string>{
        KIVO_CALL_CLIENT, "--lbs", std::to_string(lbsPort), "--user", std::to_string(kBob), "--token",
        "tok-b", "--stat", std::to_string(collector.port()), "--home", home() + "/bob", "--mic",
        home() + "/bob-mic.wav", "--wav", home() + "/bob-speaker.wav"});
    ASSERT_TRUE(bob->started());

    platform::Application::sharedApplication().becomeActive();
    auto& hardware = platform::audio::AudioHardware::sharedObject();
    ASSERT_TRUE(hardware.setCaptureFile(home() + "/ann-mic.wav", true));
    ASSERT_TRUE(hardware.setPlayoutFile(home() + "/ann-speaker.wav"));
    LbsLinkManager::setEnvironment(2, {"127.0.0.1", "127.0.0.1", {lbsPort}});
    KivoSdkOptions options;
    options.statServer.port = collector.port();
    setKivoSdkOptions(options);

    client = &KivoMobileSDK::getSDKClient();
    kivo = std::make_unique<KivoCallCore>(nullptr, *client);
    hybrid = std::make_unique<HybridCallCore>(sdk, *kivo);
    front = std::make_unique<CallCore>(CallCore::Roads{&sdk, kivo.get(), hybrid.get(), client});
    sdk.front = front.get();
    front->setDelegate(&reports);

    int code = -1;
    client->login("app", "secret", 1, std::to_string(kAnn), "tok-a", [&](int c) { code = c; });
    ASSERT_TRUE(runUntil([&] { return code != -1; }, kLong));
    ASSERT_EQ(code, 200);
    ASSERT_TRUE(runUntil([&] { return bob->count("ready") == 1; }, kLong));
    bob->send("login");
    ASSERT_TRUE(runUntil([&] { return bob->count("login ") == 1; }, kLong));
    ASSERT_EQ(bob->linesWith("login "), Lines{"login 200"});
  }

  void TearDown() override {
    if (HasFailure() && bob) {
      std::string said;
      for (const std::string& l : bob->lines()) said += l + " | ";
      ADD_FAILURE() << "bob: " << said << "\nann: " << ::testing::PrintToString(reports.lines);
    }
    front.reset();
    hybrid.reset();
    kivo.reset();
    if (bob) bob->quit();
    bob.reset();
    // The engines stop with the SDK, before the speaker's file is closed and the servers go.
    KivoMobileSDK::resetSharedObject();
    platform::DispatchQueue::drainAll();
    platform::audio::AudioHardware::sharedObject().closePlayout();
    link.stop();
    media.stop();
    video.stop();
    KivoTest::TearDown();
    LbsLinkManager::resetEnvironments();
    setKivoSdkOptions({});
  }

  // Runs this process's main loop until Bob has said a line with the prefix; answers it.
  std::string bobSays(const std::string& prefix) {
    runUntil([&] { return bob->count(prefix) >= 1; }, kLong);
    const Lines said = bob->linesWith(prefix);
    return said.empty() ? "" : said.front();
  }
  bool frontSays(const std::string& line) {
    return runUntil(
        [&] { return std::find(reports.lines.begin(), reports.lines.end(), line) != reports.lines.end(); },
        kLong);
  }
  bool hears(const std::string& who, double hz, double otherHz) {
    return runUntil([&] { return kivotest::hearsTone(home() + "/" + who + "-speaker.wav", hz, otherHz); },
                    kLong);
  }

  kivotest::MobileLinkPeer link;
  kivotest::MediaServerPeer media;
  kivotest::VideoProxyPeer video;
  kivotest::StatCollectorPeer collector;
  std::unique_ptr<kivotest::DriverProcess> bob;
  KivoMobileClientImpl* client = nullptr;
  callfronttest::FakeSdkRoad sdk;
  std::unique_ptr<KivoCallCore> kivo;
  std::unique_ptr<HybridCallCore> hybrid;
  std::unique_ptr<CallCore> front;
  callfronttest::Reports reports;
};

TEST_F(CallFrontMobileLinkTest, AnOutgoingCallWithVoiceBothWaysHungUpByTheCaller) {
  // Bob is online on the mobile link: the front calls him there (the road places video calls).
  ASSERT_TRUE(front->call(kBob, kCallProtoVoIP));
  EXPECT_EQ(bobSays("incoming "), "incoming 5001 1");
  ASSERT_TRUE(frontSays("alerting"));
  EXPECT_EQ(front->protoType(), kCallProtoKivo);
  EXPECT_EQ(front->getPeerClientType(), 1);
  EXPECT_EQ(front->getCallStat(), kCallStatOutgoing);
  EXPECT_TRUE(sdk.asked.empty());
  ASSERT_EQ(bobSays("mediainit"), "mediainit");
  bob->send("answer 0");
  ASSERT_TRUE(frontSays("accepted 5002"));
  ASSERT_TRUE(frontSays("established"));
  EXPECT_EQ(front->getCallStat(), kCallStatTalking);
  EXPECT_EQ(front->getCallType(), 1);  // Bob answered with voice only
  EXPECT_TRUE(front->isVideoSupported());

  EXPECT_TRUE(hears("bob", kAnnHz, kBobHz)) << "Bob did not hear Ann";
  EXPECT_TRUE(hears("ann", kBobHz, kAnnHz)) << "Ann did not hear Bob";
  EXPECT_GT(front->getNetworkDataTraffic(), 0);
  EXPECT_GE(front->getSignalStrength(), 2);  // a loopback round trip

  EXPECT_TRUE(front->hungUp(kBob));
  EXPECT_EQ(reports.lines.back(), "end 7");  // call ended, outgoing
  EXPECT_EQ(bobSays("remoteended "), "remoteended 4 1600");
  EXPECT_FALSE(front->isTalking());
  EXPECT_EQ(reports.count("end "), 1u);  // the mobile link's own end of the call is not a second one
  EXPECT_EQ(reports.lines.front(), "mediainit");
  EXPECT_EQ(std::count(reports.lines.begin(), reports.lines.end(), "alerting"), 1);
}

TEST_F(CallFrontMobileLinkTest, AnIncomingCallHungUpByThePeerThenARejection) {
  bob->send("call 5001 0");
  ASSERT_TRUE(frontSays("kivoincoming 5002"));
  EXPECT_EQ(front->getCallDirection(), kCallDirectionIncoming);
  ASSERT_TRUE(frontSays("mediainit"));
  front->accept(kBob, 1);
  ASSERT_TRUE(frontSays("established"));
  EXPECT_EQ(bobSays("established"), "established");
  EXPECT_TRUE(hears("ann", kBobHz, kAnnHz)) << "Ann did not hear Bob";
  bob->send("hangup");
  ASSERT_TRUE(frontSays("end 9"));  // call ended by the peer, incoming
  EXPECT_FALSE(front->isTalking());

  // Ann calls; Bob rejects the ringing call: after alerting that is no answer.
  reports.lines.clear();
  ASSERT_TRUE(front->call(kBob, kCallProtoVoIP));
  EXPECT_EQ(bobSays("incoming "), "incoming 5001 1");
  ASSERT_TRUE(frontSays("alerting"));
  bob->send("hangup");
  ASSERT_TRUE(frontSays("end 2"));
  EXPECT_EQ(std::count_if(reports.lines.begin(), reports.lines.end(),
                          [](const std::string& l) { return l.rfind("end ", 0) == 0; }),
            1);
  EXPECT_EQ(front->callLogType(), 2);
}

}  // namespace
