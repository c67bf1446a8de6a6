// Channel-protocol calls between two kivo-sdkcall-client processes signed in to the loopback front end: a
// VoIP call from the init request through the talk (each side's tone in the other's speaker) to the bye, the
// fall-back to the session call for a callee whose client does not take VoIP invitations, and a session
// call from the request to the cancel with the channel session quiet while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "testing/audio/ToneListener.h"
#include "testing/driver/DriverProcess.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/call/CallFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"

namespace {

using kivotest::DriverProcess;

constexpr uint32_t kAlice = 1001;
constexpr uint32_t kBob = 1002;
constexpr double kAliceHz = 440;
constexpr double kBobHz = 1000;
// Generous real-time limits: the machine may be loaded and the sanitizers slow.
constexpr int kLongMs = 60000;

// Terminate reasons as the clients print them.
const std::string kSelfCanceled = "end 8";
const std::string kPeerCanceled = "end 9";
const std::string kSelfHungUp = "end 10";
const std::string kPeerHungUp = "end 11";
const std::string kSelfRejected = "end 12";

class SDKCallEndToEndTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(frontend.start({0, 0, 0}));
    for (auto [name, uid] : {std::pair{"alice", kAlice}, std::pair{"bob", kBob}}) {
      kivotest::PeerAccount account;
      account.username = name;
      account.digest = std::string("pw-") + name;
      account.uid = uid;
      account.passport = name;
      accounts.addAccount(account);
    }
    ASSERT_TRUE(proxy.start({0}, {0}));
    relay = std::make_unique<kivotest::ChannelRelay>(proxy);
    kivotest::PeerCallProxy line;
    line.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) line.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) line.udpPorts.push_back(p);
    calls.setProxies({line});
    dir = kivotest::makeTempDir("sdkcall");
  }

  void TearDown() override {
    for (auto* c : {alice.get(), bob.get()})
      if (c) c->quit();
    alice.reset();
    bob.reset();
    proxy.stop();
    relay.reset();
    frontend.stop();
    kivotest::removeTree(dir);
    KivoTest::TearDown();
  }

  std::string wav(const std::string& name) const { return dir + "/" + name + ".wav"; }

  std::unique_ptr<DriverProcess> signIn(const std::string& name, double toneHz) {
    std::string ports;
    for (uint16_t p : frontend.ports()) ports += (ports.empty() ? "" : ",") + std::to_string(p);
    kivotest::removeTree(dir + "/" + name);
    auto client = std::make_unique<DriverProcess>(std::vector<std::string>{
        KIVO_SDKCALL_CLIENT, "--ports", ports, "--user", name, "--home", dir + "/" + name, "--tone",
        std::to_string(toneHz), "--wav", wav(name), "--log", dir + "/" + name + ".log"});
    EXPECT_FALSE(client->waitLine("ready", kLongMs).empty());
    EXPECT_EQ(client->ask("login", "login ", kLongMs), "login 1");
    return client;
  }

  // state <type> <status> <direction> <peer> <version> <mic> <bytes>, without the byte count.
  static std::string state(DriverProcess& c) {
    const std::string line = c.ask("state", "state ");
    return line.substr(0, line.rfind(' '));
  }
  static uint64_t bytes(DriverProcess& c) {
    const std::string line = c.ask("state", "state ");
    return std::stoull(line.substr(line.rfind(' ') + 1));
  }

  kivotest::FrontendPeer frontend;
  kivotest::AccountFrontend accounts{frontend};
  kivotest::CallFrontend calls{frontend, accounts};
  // The relay goes after the proxy has stopped: the proxy's thread calls into it.
  std::unique_ptr<kivotest::ChannelRelay> relay;
  kivotest::MediaProxyPeer proxy;
  std::string dir;
  std::unique_ptr<DriverProcess> alice, bob;
};

TEST_F(SDKCallEndToEndTest, AVoipCallRingsIsAnsweredCarriesVoiceBothWaysAndEndsWithTheBye) {
  alice = signIn("alice", kAliceHz);
  bob = signIn("bob", kBobHz);

  alice->send("call 1002 2");
  // The callee rings once its media session is up; the caller alerts once the callee is in the session,
  // and opens its microphone.
  ASSERT_EQ(bob->waitLine("request ", kLongMs), "request 1001");
  ASSERT_EQ(alice->waitLine("prepared", kLongMs), "prepared");
  EXPECT_EQ(state(*bob), "state 2 1 2 1001 3 0");
  EXPECT_EQ(state(*alice), "state 4 2 1 1002 3 1");

  bob->send("accept");
  ASSERT_EQ(bob->waitLine("established ", kLongMs), "established 1001");
  ASSERT_EQ(alice->waitLine("accepted ", kLongMs), "accepted 1002");
  EXPECT_EQ(state(*alice), "state 5 4 1 1002 3 1");
  EXPECT_EQ(state(*bob), "state 5 4 2 1001 3 1");

  // The talk: each side's tone plays in the other's speaker.
  EXPECT_TRUE(kivotest::waitUntil([&] { return kivotest::hearsTone(wav("bob"), kAliceHz, kBobHz); },
                                  std::chrono::milliseconds(kLongMs), std::chrono::milliseconds(100)));
  EXPECT_TRUE(kivotest::waitUntil([&] { return kivotest::hearsTone(wav("alice"), kBobHz, kAliceHz); },
                                  std::chrono::milliseconds(kLongMs), std::chrono::milliseconds(100)));

  alice->send("hangup");
  ASSERT_EQ(alice->waitLine("end ", kLongMs), kSelfHungUp);
  ASSERT_EQ(bob->waitLine("end ", kLongMs), kPeerHungUp);
  for (auto* c : {alice.get(), bob.get()}) {
    EXPECT_EQ(state(*c), "state 0 0 0 0 0 0");
    // The byte count of the released call session stays readable.
    EXPECT_GT(bytes(*c), 0u);
  }
  // Init, init result confirmed, invitation taken (the two sides confirm and take in either order), answer,
  // answer confirmed, bye, bye confirmed, and the callee's own bye as its call ends (the caller, idle by
  // then, drops it).
  EXPECT_TRUE(kivotest::waitUntil([&] { return calls.voipKinds().size() >= 8; }));
  std::vector<int32_t> kinds = calls.voipKinds();
  ASSERT_EQ(kinds.size(), 8u);
  std::sort(kinds.begin() + 1, kinds.begin() + 3);
  EXPECT_EQ(kinds, (std::vector<int32_t>{1, 6, 8, 9, 10, 11, 12, 11}));
  EXPECT_EQ(alice->count("end "), 1u);
  EXPECT_EQ(bob->count("end "), 1u);
}

TEST_F(SDKCallEndToEndTest, ACalleeWithoutVoipGetsASessionCallThatItRejects) {
  calls.setVoipVersion(kBob, 2);
  alice = signIn("alice", kAliceHz);
  bob = signIn("bob", kBobHz);

  alice->send("call 1002 2");
  ASSERT_EQ(bob->waitLine("request ", kLongMs), "request 1001");
  ASSERT_EQ(alice->waitLine("prepared", kLongMs), "prepared");
  // Both sides speak the session call now; the caller's microphone waits for the answer.
  EXPECT_EQ(state(*alice), "state 4 2 1 1002 2 0");
  EXPECT_EQ(state(*bob), "state 2 1 2 1001 2 0");
  EXPECT_EQ(calls.voipKinds(), std::vector<int32_t>{1});

  bob->send("hangup");
  ASSERT_EQ(bob->waitLine("end ", kLongMs), kSelfRejected);
  ASSERT_EQ(alice->waitLine("rejected ", kLongMs), "rejected 1002");
  EXPECT_EQ(state(*alice), "state 0 0 0 0 0 0");
  EXPECT_EQ(state(*bob), "state 0 0 0 0 0 0");
  EXPECT_EQ(alice->count("end "), 0u);
}

TEST_F(SDKCallEndToEndTest, ASessionCallFromTheRequestToTheCancelQuietsTheChannelMeanwhile) {
  alice = signIn("alice", kAliceHz);
  bob = signIn("bob", kBobHz);
  EXPECT_EQ(alice->ask("channel", "channel "), "channel 1");
  EXPECT_EQ(bob->ask("channel", "channel "), "channel 1");

  alice->send("call 1002 3");
  ASSERT_EQ(bob->waitLine("request ", kLongMs), "request 1001");
  ASSERT_EQ(alice->waitLine("prepared", kLongMs), "prepared");
  EXPECT_EQ(state(*alice), "state 4 2 1 1002 1 0");
  EXPECT_EQ(alice->ask("channel", "channel "), "channel 0");
  EXPECT_EQ(bob->ask("channel", "channel "), "channel 0");

  alice->send("hangup");
  ASSERT_EQ(alice->waitLine("end ", kLongMs), kSelfCanceled);
  ASSERT_EQ(bob->waitLine("end ", kLongMs), kPeerCanceled);
  EXPECT_EQ(alice->ask("channel", "channel "), "channel 1");
  EXPECT_EQ(bob->ask("channel", "channel "), "channel 1");
  EXPECT_TRUE(calls.voipKinds().empty());
}

}  // namespace
