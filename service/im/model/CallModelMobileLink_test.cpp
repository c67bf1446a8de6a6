// The call model over the mobile link end to end: this process is Ann, with the call model made over the
// process's own call front and the mobile link SDK logged in through the loopback location service and link
// server; Bob is a kivo-call-client process. Voice goes through the loopback media server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mobilelink/client/KivoSdkOptions.h"
#include "mobilelink/link/LbsManager.h"
#include "platform/audio/AudioHardware.h"
#include "platform/core/Dispatch.h"
#include "platform/device/Application.h"
#include "platform/foundation/UserDefaults.h"
#include "service/types/account/CoreStorage.h"
#include "testing/support/service/im/model/CallModelTestSupport.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "testing/audio/ToneWav.h"
#include "testing/driver/DriverProcess.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaserver/MediaServerPeer.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"
#include "testing/peers/statcollector/StatCollectorPeer.h"
#include "testing/peers/videoproxy/VideoProxyPeer.h"

namespace {

using callmodeltest::soundsPlayed;
using callmodeltest::tonesPlayed;
using Lines = std::vector<std::string>;

// The users are known to the mobile link by their uid as decimal text.
constexpr uint32_t kAnn = 5001;  // this process
constexpr uint32_t kBob = 5002;  // the kivo-call-client process
// Generous real-time limits: the machine may be loaded and the sanitizers slow.
constexpr auto kLong = std::chrono::seconds(60);

class CallModelMobileLinkTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // The engines and the link run on real time here, as in the product.
    platform::Clock::install(std::make_shared<platform::RealClock>());
    for (const char* name : {"ann", "bob"})
      ASSERT_TRUE(kivotest::writeToneWav(home() + "/" + name + "-mic.wav", name[0] == 'a' ? 440 : 1000));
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

    // Ann's account: the user-information model of her uid caches Bob, online on platform 1.
    CoreStorage::sharedObject().authStorage()->setUid(kAnn);
    auto info = std::make_shared<UserInfo>();
    info->setUid(kBob);
    bobInfo = UserInfoModel::sharedObject()->updateUserInfo(info);
    auto status = std::make_shared<UserStatus>();
    status->setPlatform(1);
    bobInfo->setStatus(status);

    callModel = CallModel::shared();
    notes = std::make_unique<callmodeltest::CallNotes>();
    int code = -1;
    KivoMobileSDK::getSDKClient().login("app", "secret", 1, std::to_string(kAnn), "tok-a",
                                        [&](int c) { code = c; });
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
      ADD_FAILURE() << "bob: " << said << "\nann: " << ::testing::PrintToString(notes->names());
    }
    notes.reset();
    callModel.reset();
    CallModel::resetSharedObject();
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

  std::string bobSays(const std::string& prefix) {
    runUntil([&] { return bob->count(prefix) >= 1; }, kLong);
    const Lines said = bob->linesWith(prefix);
    return said.empty() ? "" : said.front();
  }
  bool noted(const std::string& name, size_t n = 1) {
    return runUntil([&] { return notes->count(name) >= n; }, kLong);
  }

  kivotest::MobileLinkPeer link;
  kivotest::MediaServerPeer media;
  kivotest::VideoProxyPeer video;
  kivotest::StatCollectorPeer collector;
  std::unique_ptr<kivotest::DriverProcess> bob;
  std::shared_ptr<UserInfo> bobInfo;
  std::shared_ptr<CallModel> callModel;
  std::unique_ptr<callmodeltest::CallNotes> notes;
};

TEST_F(CallModelMobileLinkTest, AnIncomingCallOutlivesThePeerGoingOfflineThenAnOutgoingOneEnds) {
  bob->send("call 5001 0");
  ASSERT_TRUE(noted(kIncomingCallNotification));
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(kCallCrashKey));
  EXPECT_EQ(tonesPlayed(), Lines{"call_ring+"});
  EXPECT_TRUE(callModel->callStatistic()->mIsNewKivoCall);
  ASSERT_TRUE(noted(kKivoCallMediaSdkInitedNotification));
  callModel->acceptCall(1);
  ASSERT_TRUE(noted(kCallEstablishedNotification));
  EXPECT_EQ(bobSays("established"), "established");
  EXPECT_EQ(callModel->getPeerClientType(), 1);

  // The mobile link watches its own peer: Bob's cached status going offline ends nothing.
  bobInfo->status()->setState(2);
  platform::NotificationCenter::defaultCenter().post(kUserStatusChangedNotification, nullptr);
  runUntilIdle();
  EXPECT_EQ(notes->count(kCallEndNotification), 0u);
  EXPECT_EQ(callModel->getCallStat(), kCallStatTalking);

  bob->send("hangup");
  ASSERT_TRUE(noted(kCallEndNotification));
  EXPECT_EQ(notes->lastEnd(), "CallEnd 9 2");  // call ended by the peer, incoming
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(kCallCrashKey));
  EXPECT_EQ(soundsPlayed(), Lines{"call_finished"});

  // Bob online again; Ann calls him on the mobile link, where he is online, and hangs up once he answered.
  bobInfo->status()->setState(0);
  ASSERT_TRUE(callModel->call(kBob));
  ASSERT_TRUE(noted(kOutgoingCallAlertingNotification));
  EXPECT_EQ(tonesPlayed().back(), "call_ringback+");
  ASSERT_TRUE(runUntil([&] { return bob->count("mediainit") >= 2; }, kLong));  // this call's
  bob->send("answer 0");
  ASSERT_TRUE(noted(kCallEstablishedNotification, 2));
  EXPECT_EQ(tonesPlayed().back(), "call_ringback");
  EXPECT_TRUE(callModel->hungUpCall());
  ASSERT_TRUE(noted(kCallEndNotification, 2));
  EXPECT_EQ(notes->lastEnd(), "CallEnd 7 1");  // call ended, outgoing: no end sound
  EXPECT_EQ(soundsPlayed(), Lines{"call_finished"});
  EXPECT_EQ(notes->count(kPauseChannelNotification), 2u);
  EXPECT_EQ(notes->count(kResumeChannelNotification), 2u);
  EXPECT_TRUE(callModel->callStatistic()->mIsNewKivoCall);
}

}  // namespace
