// The call model end to end: alice signed in through the account model with her IM and user-information
// models and the channel model, the call model made at start over the process's own call front, calling
// and called by bob, a second signed-in client whose session-call answers the test sends, through the
// loopback front end and media proxy; alice listens in the loopback hall meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "media/facade/IntelligentMediaToolbox.h"
#include "platform/audio/AudioHardware.h"
#include "platform/foundation/UserDefaults.h"
#include "service/channel/ChannelModel.h"
#include "testing/support/service/im/call/CallTestSupport.h"
#include "service/im/call/CallWrapper.h"
#include "service/im/call/KivoCallCore.h"
#include "testing/support/service/im/model/CallModelTestSupport.h"
#include "testing/peers/call/CallFrontend.h"
#include "testing/peers/frontend/ChannelFrontend.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/support/service/im/call/CallFrontTestSupport.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"

namespace {

using callmodeltest::soundsPlayed;
using callmodeltest::tonesPlayed;
using immodeltest::kAlice;
using immodeltest::kBob;
using immodeltest::kCarol;
using Lines = std::vector<std::string>;

constexpr uint32_t kHall = 1001;
constexpr uint32_t kLobby = 1002;
// Generous real-time limits: the media library's call job runs on real time and the machine may be loaded.
constexpr auto kLong = std::chrono::seconds(30);

class CallModelEndToEndTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    // The media library's call job runs on real time, as in the product.
    platform::Clock::install(std::make_shared<platform::RealClock>());
    ASSERT_TRUE(proxy.start({0}, {0}));
    calls = std::make_unique<kivotest::CallFrontend>(peer, *frontend);
    kivotest::PeerCallProxy line;
    line.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) line.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) line.udpPorts.push_back(p);
    calls->setProxies({line});
    channels = std::make_unique<kivotest::ChannelFrontend>(peer);
    kivotest::PeerChannel hall;
    hall.sid = kHall;
    hall.asid = 88;
    hall.name = "Loopback hall";
    hall.entrySid = kLobby;
    hall.subs = {{kLobby, kHall, "Lobby", "", 5, 0, false}};
    kivotest::PeerMediaProxy media;
    media.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) media.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) media.udpPorts.push_back(p);
    hall.proxies = {media};
    hall.timestamp = 0x5A5A0001;
    channels->addChannel(hall);
    auto& hardware = platform::audio::AudioHardware::sharedObject();
    hardware.setCaptureTone(440, 0.25f);
    hardware.setPlayoutMemory(1 << 20);
    platform::NotificationCenter::defaultCenter().addObserver(
        &joined, kChannelJoinSuccessedNotification, [this](const platform::Notification&) { joined = true; });
    // What the composition root does at start: the call model exists before anybody signs in.
    callModel = CallModel::shared();
    notes = std::make_unique<callmodeltest::CallNotes>();
  }
  void TearDown() override {
    if (HasFailure()) {
      std::string callLines;
      for (const auto& l : log->lines())
        if (l.find("MediaLibraryCallback") == std::string::npos) callLines += l + "\n";
      ADD_FAILURE() << "bob: " << ::testing::PrintToString(bob.calls)
                    << "\nalice: " << ::testing::PrintToString(notes->names()) << "\n"
                    << callLines;
    }
    platform::NotificationCenter::defaultCenter().removeObserver(&joined);
    notes.reset();
    bobCall.reset();
    callModel.reset();
    CallModel::resetSharedObject();
    ChannelModel::resetSharedObject();
    IntelligentMediaToolbox::resetSharedObject();
    ImModelTest::TearDown();
    proxy.stop();
  }

  // Bob signed in with his call wrapper; then alice, with bob's presence known, listening in the hall. Bob
  // goes first: his link's state changes are announced to alice's models too, as this process has two.
  void signInBoth() {
    bobCall = std::make_unique<CallWrapper>(signInPeer("bob").link, &bob);
    signInAlice();
    ASSERT_TRUE(runUntil(
        [&] {
          auto info = model->retrieveUserInfo(kBob);
          return info && info->status();
        },
        kLong));
    ASSERT_TRUE(ChannelModel::sharedObject().joinChannel(kHall, 0, 30, false, true));
    ASSERT_TRUE(runUntil([&] { return joined; }, kLong));
  }
  bool noted(const std::string& name, size_t n = 1) {
    return runUntil([&] { return notes->count(name) >= n; }, kLong);
  }
  bool bobHears(const std::string& prefix) {
    return runUntil([&] { return bob.has(prefix); }, kLong);
  }
  ChannelModel& channel() { return ChannelModel::sharedObject(); }
  bool crashMarker() { return platform::UserDefaults::standard().boolForKey(kCallCrashKey); }

  kivotest::MediaProxyPeer proxy;
  std::unique_ptr<kivotest::CallFrontend> calls;
  std::unique_ptr<kivotest::ChannelFrontend> channels;
  bool joined = false;
  std::shared_ptr<CallModel> callModel;
  std::unique_ptr<callmodeltest::CallNotes> notes;
  std::unique_ptr<CallWrapper> bobCall;
  calltest::Recorder bob;
};

TEST_F(CallModelEndToEndTest, AnOutgoingCallPausesTheChannelRingsBackAndEndsWithItsSound) {
  signInBoth();
  // Carol is known to no cache of alice's: no call, nothing posted.
  EXPECT_FALSE(callModel->call(kCarol));

  EXPECT_FALSE(channel().isSuspend());
  ASSERT_TRUE(callModel->call(kBob));
  EXPECT_EQ(notes->names(), Lines{kPauseChannelNotification});
  EXPECT_TRUE(channel().isSuspend());
  ASSERT_TRUE(bobHears("incoming 10001 "));  // a peer on platform 1: the session call
  ASSERT_TRUE(noted(kOutgoingCallAlertingNotification));
  EXPECT_EQ(tonesPlayed(), Lines{"call_ringback+"});

  bobCall->callResponse(1, kAlice);
  ASSERT_TRUE(noted(kCallEstablishedNotification));
  EXPECT_EQ(tonesPlayed(), Lines{"call_ringback"});
  EXPECT_TRUE(callModel->hasTalked());
  EXPECT_EQ(callModel->getCallStat(), kCallStatTalking);

  bobCall->hungUp(kAlice, 3);
  ASSERT_TRUE(noted(kCallEndNotification));
  EXPECT_EQ(notes->names(), (Lines{kPauseChannelNotification, kOutgoingCallAlertingNotification,
                                   kOutgoingCallAcceptedNotification, kCallEstablishedNotification,
                                   kResumeChannelNotification, kCallEndNotification}));
  EXPECT_EQ(notes->lastEnd(), "CallEnd 10 1");  // the peer hung up, outgoing
  EXPECT_EQ(notes->last(kCallEndNotification)->sender.get(), callModel.get());
  EXPECT_EQ(soundsPlayed(), Lines{"call_finished"});
  EXPECT_FALSE(channel().isSuspend());  // listening before the call: listening again

  const auto stat = callModel->callStatistic();
  EXPECT_EQ(stat->mFromUid, kAlice);
  EXPECT_EQ(stat->mToUid, kBob);
  EXPECT_EQ(stat->mRemoteNetType, 1);  // bob's status as alice's buddy list knows it
  EXPECT_TRUE(stat->mOutgoing);
  EXPECT_TRUE(stat->mRecvAlerting);
  EXPECT_TRUE(stat->mHasEstablished);
  EXPECT_FALSE(stat->mIsNewKivoCall);

  // A channel the user paused stays paused after a call that alice cancels while it rings.
  channel().setIsSuspend(true);
  bob.calls.clear();
  ASSERT_TRUE(callModel->call(kBob));
  ASSERT_TRUE(bobHears("incoming 10001 "));
  ASSERT_TRUE(noted(kOutgoingCallAlertingNotification, 2));
  EXPECT_TRUE(callModel->hungUpCall());
  ASSERT_TRUE(noted(kCallEndNotification, 2));
  EXPECT_EQ(notes->lastEnd(), "CallEnd 3 1");  // cancelled: no sound
  EXPECT_EQ(soundsPlayed(), Lines{"call_finished"});
  EXPECT_TRUE(channel().isSuspend());
  ASSERT_TRUE(bobHears("event "));
}

TEST_F(CallModelEndToEndTest, AnIncomingCallIsAnsweredAndACallMissedMeanwhileIsWrittenDown) {
  signInBoth();
  bobCall->call(kAlice);
  ASSERT_TRUE(bobHears("callok 10001 "));
  const std::string ok = bob.last("callok ");
  bobCall->notifyCallIsReady(kAlice, static_cast<uint32_t>(std::stoul(ok.substr(ok.rfind(' ') + 1))));
  ASSERT_TRUE(noted(kIncomingCallNotification));
  EXPECT_EQ(notes->names(), (Lines{kPauseChannelNotification, kIncomingCallNotification}));
  EXPECT_TRUE(crashMarker());
  EXPECT_EQ(tonesPlayed(), Lines{"call_ring+"});
  EXPECT_TRUE(callModel->isIncoming());
  EXPECT_TRUE(channel().isSuspend());
  ASSERT_TRUE(callModel->peerInfo());
  EXPECT_EQ(callModel->peerInfo()->uid(), kBob);

  callModel->acceptCall(1);
  EXPECT_EQ(tonesPlayed(), Lines{"call_ring"});
  ASSERT_TRUE(bobHears("response "));
  EXPECT_EQ(bob.last("response "), "response 1 10001");
  ASSERT_TRUE(noted(kCallEstablishedNotification));

  // Carol calls over the mobile link meanwhile: the front refuses her call and the model writes it down.
  auto carolCall = std::make_shared<callfronttest::FakeCall>(std::to_string(kCarol), 0, callstate::kRinging);
  ASSERT_NE(KivoCallCore::sharedInstance(), nullptr);
  KivoCallCore::sharedInstance()->onSdkIncomingCall(carolCall);
  EXPECT_EQ(carolCall->asked.back(), "hangup " + std::to_string(hangupreason::kBusy));
  ImMessageList missed;
  ASSERT_TRUE(runUntil(
      [&] {
        missed = storedMessages(kCarol);
        return !missed.empty();
      },
      kLong));
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0]->msgText(), CallModel::kMissedCallLog);
  EXPECT_EQ(missed[0]->msgSubType(), 300);
  EXPECT_EQ(missed[0]->msgDirection(), ImMessageDirectionIncoming);
  EXPECT_EQ(notes->count(kIncomingCallNotification), 1u);

  EXPECT_TRUE(callModel->hungUpCall());
  ASSERT_TRUE(noted(kCallEndNotification));
  EXPECT_EQ(notes->lastEnd(), "CallEnd 8 2");  // ended by alice, incoming
  EXPECT_FALSE(crashMarker());
  EXPECT_FALSE(channel().isSuspend());
  ASSERT_TRUE(bobHears("event "));
}

TEST_F(CallModelEndToEndTest, ThePeerGoingOfflineEndsTheRingingCall) {
  signInBoth();
  ASSERT_TRUE(callModel->call(kBob));
  ASSERT_TRUE(noted(kOutgoingCallAlertingNotification));
  ASSERT_TRUE(directory->pushStatus(kAlice, kBob, 2));
  ASSERT_TRUE(noted(kCallEndNotification));
  EXPECT_EQ(notes->lastEnd(), "CallEnd 4 1");  // not connected, outgoing
  EXPECT_FALSE(callModel->callCore().isTalking());
  EXPECT_FALSE(channel().isSuspend());
  ASSERT_TRUE(bobHears("event "));  // the call was ended with the service too
  // Offline now: the next call is not placed.
  EXPECT_FALSE(callModel->call(kBob));
  EXPECT_EQ(notes->count(kPauseChannelNotification), 1u);
}

}  // namespace
