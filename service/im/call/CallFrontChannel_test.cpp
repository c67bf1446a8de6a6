// The call front's channel-protocol road end to end: this process is Alice with the real road (its wrappers
// on a link signed in to the loopback front end, its media call session through the loopback media proxy);
// Bob is a second signed-in link whose session-call answers the test sends. The mobile link client is not
// started, so the front calls over the channel protocol at once. Every step reaches the front, which reports
// it with the call-log type of the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "media/facade/IntelligentMediaToolbox.h"
#include "platform/audio/AudioHardware.h"
#include "service/account/core/AuthWrapper.h"
#include "testing/support/service/im/call/CallTestSupport.h"
#include "service/im/call/SDKCallCore.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/call/CallFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/support/service/im/call/CallFrontTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

constexpr uint32_t kAlice = 1001;
constexpr uint32_t kBob = 1002;
constexpr auto kLong = std::chrono::seconds(30);

class CallFrontChannelTest : public callfronttest::FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    // The media library's call job runs on real time, as in the product.
    platform::Clock::install(std::make_shared<platform::RealClock>());
    ASSERT_TRUE(peer.start({0, 0, 0}));
    for (auto [name, uid] : {std::pair{"alice", kAlice}, std::pair{"bob", kBob}}) {
      kivotest::PeerAccount account;
      account.username = name;
      account.digest = std::string("pw-") + name;
      account.uid = uid;
      account.passport = name;
      accounts.addAccount(account);
    }
    ASSERT_TRUE(proxy.start({0}, {0}));
    kivotest::PeerCallProxy line;
    line.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) line.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) line.udpPorts.push_back(p);
    service.setProxies({line});
    auto& hardware = platform::audio::AudioHardware::sharedObject();
    hardware.setCaptureTone(440, 0.25f);
    hardware.setPlayoutMemory(1 << 20);

    aliceLink = signIn("alice", kAlice);
    bobLink = signIn("bob", kBob);
    storage = std::make_shared<CoreStorage>();
    storage->setLoggedIn(true);
    storage->authStorage()->setUid(kAlice);
    storage->authStorage()->setCookie(platform::Bytes{0x63, 0x6f, 0x6f, 0x6b});  // the login cookie
    road = std::make_unique<SDKCallCore>(std::make_unique<CallWrapper>(aliceLink),
                                         std::make_unique<VoIPWrapper>(aliceLink), storage);
    // The front over the real channel-protocol road in place of the fake one.
    front.reset();
    hybrid = std::make_unique<HybridCallCore>(*road, *kivo);
    front = std::make_unique<CallCore>(CallCore::Roads{road.get(), kivo.get(), hybrid.get(), client.get()});
    road->setDelegate(front.get());
    front->setDelegate(&reports);
    bobCall = std::make_unique<CallWrapper>(bobLink, &bob);
  }
  void TearDown() override {
    if (HasFailure())
      ADD_FAILURE() << "bob: " << ::testing::PrintToString(bob.calls)
                    << "\nalice: " << ::testing::PrintToString(reports.lines);
    front.reset();
    hybrid.reset();
    road.reset();
    bobCall.reset();
    IntelligentMediaToolbox::resetSharedObject();
    aliceLink.reset();
    bobLink.reset();
    peer.stop();
    proxy.stop();
    FrontTest::TearDown();
  }

  std::shared_ptr<ProtoLink> signIn(const std::string& name, uint32_t uid) {
    auto link = std::make_shared<ProtoLink>("127.0.0.1", peer.ports(), std::vector<std::string>{"127.0.0.1"},
                                            peer.ports());
    AuthWrapper auth(link);
    EXPECT_TRUE(link->connect());
    EXPECT_TRUE(runUntil([&] { return link->isConnected(); }, kLong));
    auth.login(name, "pw-" + name, false, "kivo-test", std::nullopt, 0, std::nullopt, 0, false, true, false,
               false);
    EXPECT_TRUE(runUntil(
        [&] {
          for (const auto& s : peer.sessions())
            if (s.open && accounts.sessionUid(s.id) == uid) return true;
          return false;
        },
        kLong));
    return link;
  }
  bool frontSays(const std::string& line) {
    return runUntil([&] { return std::count(reports.lines.begin(), reports.lines.end(), line) > 0; }, kLong);
  }
  bool bobHears(const std::string& prefix) {
    return runUntil([&] { return bob.has(prefix); }, kLong);
  }
  size_t ends() const { return reports.count("end "); }

  kivotest::FrontendPeer peer;
  kivotest::AccountFrontend accounts{peer};
  kivotest::CallFrontend service{peer, accounts};
  kivotest::MediaProxyPeer proxy;
  std::shared_ptr<ProtoLink> aliceLink, bobLink;
  std::shared_ptr<CoreStorage> storage;
  std::unique_ptr<SDKCallCore> road;
  std::unique_ptr<CallWrapper> bobCall;
  calltest::Recorder bob;
};

// A session call asked for as such, and a VoIP call to a callee of an older version, which falls back to
// the session call.
TEST_F(CallFrontChannelTest, ASessionCallAnsweredAndHungUpByThePeer) {
  service.setVoipVersion(kBob, 2);
  for (int32_t asked : {kCallProtoSession, kCallProtoVoIP}) {
    reports.lines.clear();
    bob.calls.clear();
    ASSERT_TRUE(front->call(kBob, asked));
    EXPECT_EQ(front->protoType(), asked);
    ASSERT_TRUE(bobHears("incoming 1001 ")) << asked;
    // The line is joined and the media session connected: the peer is alerted.
    ASSERT_TRUE(frontSays("alerting")) << asked;
    EXPECT_EQ(front->getCallDirection(), kCallDirectionOutgoing);
    // A session-call peer; a peer that answered the VoIP request with its version 2.
    EXPECT_EQ(front->getPeerClientType(), asked == kCallProtoSession ? 3 : 2);
    bobCall->callResponse(1, kAlice);
    ASSERT_TRUE(frontSays("established")) << asked;
    EXPECT_EQ(reports.lines, (Lines{"alerting", "accepted 1002", "established"}));
    EXPECT_EQ(front->getCallStat(), kCallStatTalking);
    bobCall->hungUp(kAlice, 3);
    ASSERT_TRUE(frontSays("end 10")) << asked;  // the peer hung up, outgoing
    EXPECT_FALSE(front->isTalking());
    EXPECT_EQ(ends(), 1u);
  }
}

TEST_F(CallFrontChannelTest, ARejectedSessionCallAndADeclinedIncomingOne) {
  ASSERT_TRUE(front->call(kBob, kCallProtoSession));
  ASSERT_TRUE(frontSays("alerting"));
  bobCall->callResponse(0, kAlice);
  ASSERT_TRUE(frontSays("end 2"));  // no answer
  EXPECT_EQ(ends(), 1u);

  // Bob calls; the front admits the call once its line is joined, and Alice declines it.
  reports.lines.clear();
  bobCall->call(kAlice);
  ASSERT_TRUE(bobHears("callok 1001 "));
  const std::string ok = bob.last("callok ");
  bobCall->notifyCallIsReady(kAlice, static_cast<uint32_t>(std::stoul(ok.substr(ok.rfind(' ') + 1))));
  ASSERT_TRUE(frontSays("sdkincoming 1002"));
  EXPECT_EQ(front->getCallDirection(), kCallDirectionIncoming);
  EXPECT_TRUE(front->hungUp(kBob));
  ASSERT_TRUE(frontSays("end 5"));  // declined
  ASSERT_TRUE(bobHears("response "));
  EXPECT_EQ(bob.last("response "), "response 2 1001");  // refused
  EXPECT_EQ(ends(), 1u);
}

}  // namespace
