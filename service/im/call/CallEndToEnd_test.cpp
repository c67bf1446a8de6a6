// Two clients signed in to the loopback front end with the real link and account login, calling each
// other through the VoIP signalling and through the session-call signalling.
#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "service/account/core/AuthWrapper.h"
#include "testing/support/service/im/call/CallTestSupport.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/call/CallFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace {

// Carries whole calls between two signed-in clients over loopback, with service playing the server
// side of the call signalling. A test sends a request through one client's wrapper, waits until a
// line with the expected prefix reaches the other client's recorder, and then compares the full
// line. Call ids and session ids arise during the run, so the expected text is built from what the
// service or an earlier line gave. Both clients must be signed in before the first call.
constexpr uint32_t kAlice = 1001;
constexpr uint32_t kBob = 1002;
constexpr uint32_t kLoopback = 0x0100007f;  // 127.0.0.1, first octet lowest
// The text form of the proxy that SetUp hands to the service: 16777343 is kLoopback in decimal.
// Address and ports must change in both places together.
const char* kProxies = "[16777343/0 tcp(18100,18101) udp(18110)]";

// The wrappers share one link, and both call wrappers report to one recorder, so its list keeps
// VoIP and session reports together in order of arrival.
struct Client {
  std::shared_ptr<ProtoLink> link;
  std::unique_ptr<VoIPWrapper> voip;
  std::unique_ptr<CallWrapper> call;
  std::unique_ptr<AuthWrapper> auth;
  calltest::Recorder reports;
};

// from is the sender of the message, not the caller of the call, so the callee's replies carry the
// two uids the other way round.
VoIPHeader header(const std::string& uuid, uint32_t from, uint32_t to) {
  VoIPHeader h;
  h.uuid = uuid;
  h.fromUid = from;
  h.toUid = to;
  return h;
}

class CallEndToEndTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start({0, 0, 0}));
    for (auto [name, uid] : {std::pair{"alice", kAlice}, std::pair{"bob", kBob}}) {
      kivotest::PeerAccount account;
      account.username = name;
      // Must equal the password that signIn builds from the same name, or the login would not
      // match the account.
      account.digest = std::string("pw-") + name;
      account.uid = uid;
      account.passport = name;
      accounts.addAccount(account);
    }
    service.setProxies({{kLoopback, {18100, 18101}, {18110}, 0}});
  }
  void TearDown() override {
    // The clients and their links go first, while the peer they are connected to still runs.
    clients.clear();
    peer.stop();
    KivoTest::TearDown();
  }

  // Asks the server side, and wants an open session as well as the uid, so a closed session of the
  // same user does not count.
  bool signedIn(uint32_t uid) const {
    for (const auto& s : peer.sessions())
      if (s.open && accounts.sessionUid(s.id) == uid) return true;
    return false;
  }

  Client& signIn(const std::string& name, uint32_t uid) {
    auto client = std::make_unique<Client>();
    // The ports come from the running peer, so signIn works only after SetUp has started it.
    client->link = std::make_shared<ProtoLink>("127.0.0.1", peer.ports(),
                                               std::vector<std::string>{"127.0.0.1"}, peer.ports());
    client->voip = std::make_unique<VoIPWrapper>(client->link, &client->reports);
    client->call = std::make_unique<CallWrapper>(client->link, &client->reports);
    client->auth = std::make_unique<AuthWrapper>(client->link);
    EXPECT_TRUE(client->link->connect());
    EXPECT_TRUE(runUntil([&] { return client->link->isConnected(); }));
    client->auth->login(name, "pw-" + name, false, "kivo-test", std::nullopt, 0, std::nullopt, 0, false, true,
                        false, false);
    // Waits until the server knows the uid, not just until the login was sent: a call placed
    // earlier could find no callee.
    EXPECT_TRUE(runUntil([&] { return signedIn(uid); }));
    clients.push_back(std::move(client));
    // The reference survives later sign-ins: the vector may move its unique_ptrs, but the Client
    // they own stays where it is.
    return *clients.back();
  }

  // Lines are kept, so one that came earlier satisfies the wait at once. The space at the end of a
  // prefix matters: "answer " does not match "answerack ".
  bool wait(Client& c, const std::string& prefix) {
    return runUntil([&] { return c.reports.has(prefix); });
  }

  kivotest::FrontendPeer peer;
  kivotest::AccountFrontend accounts{peer};
  kivotest::CallFrontend service{peer, accounts};
  std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(CallEndToEndTest, AVoipCallFromTheInitRequestToTheByeAcknowledgement) {
  Client& alice = signIn("alice", kAlice);
  Client& bob = signIn("bob", kBob);
  service.setFrameSettings(1, 2, 8);
  // The ts= parts of the reports are compared with this as exact text, so it is read from the
  // platform clock rather than from the system.
  const std::string now = std::to_string(static_cast<uint32_t>(platform::Clock::current().nowSeconds()));

  VoIPCapability cap;
  // The one field that is set: it appears as 'speex' in the callee's invitation, while the
  // caller's own init result shows nil there.
  cap.audioCodecList = "speex";
  alice.voip->requestVoipCall({kBob}, cap);
  ASSERT_TRUE(wait(bob, "invite "));
  ASSERT_TRUE(wait(alice, "initresult "));
  ASSERT_EQ(service.voipCalls().size(), 1u);
  // The uuid and session id are not known beforehand, so they are taken from the service's record
  // of the call.
  const auto call = service.voipCalls()[0];
  const std::string uuid = call.uuid;
  const std::string sid = std::to_string(call.topSid);
  EXPECT_EQ(alice.reports.calls,
            (std::vector<std::string>{"initack " + uuid + " v3",
                                      "initresult " + uuid + " {novideo 0 nil nil nil nil} sid=" + sid +
                                          " ts=" + now + " " + kProxies + " 1/2/8"}));
  EXPECT_EQ(bob.reports.calls,
            std::vector<std::string>{"invite " + uuid + " from=1001 {novideo 0 nil 'speex' nil nil} sid=" +
                                     sid + " ts=" + now + " " + kProxies + " 1/2/8"});

  alice.voip->replyVoipInitResult(uuid);
  bob.voip->replyVoipInvite(uuid, 1);
  // Waiting for each message at the other side before the next is sent keeps the order of the
  // kinds checked below.
  ASSERT_TRUE(wait(alice, "inviteack "));
  bob.voip->answerVoipInvite(header(uuid, kBob, kAlice), 1);
  ASSERT_TRUE(wait(alice, "answer "));
  alice.voip->replyVoipInviteAnswer(header(uuid, kAlice, kBob));
  ASSERT_TRUE(wait(bob, "answerack "));
  alice.voip->voipBye(header(uuid, kAlice, kBob));
  ASSERT_TRUE(wait(bob, "bye "));
  bob.voip->voipByeAck(header(uuid, kBob, kAlice));
  ASSERT_TRUE(wait(alice, "byeack "));

  EXPECT_EQ(alice.reports.last("inviteack "), "inviteack " + uuid + " 1");
  EXPECT_EQ(alice.reports.last("answer "), "answer " + uuid + " 1");
  EXPECT_EQ(bob.reports.last("answerack "), "answerack " + uuid);
  EXPECT_EQ(bob.reports.last("bye "), "bye " + uuid);
  EXPECT_EQ(alice.reports.last("byeack "), "byeack " + uuid);
  // Seven kinds for the seven messages the two clients sent, from the init request (1) to the bye
  // acknowledgement (12). The reply to the check below adds the eighth, kind 4.
  EXPECT_EQ(service.voipKinds(), (std::vector<int32_t>{1, 6, 8, 9, 10, 11, 12}));

  // The service checks the callee's capability; its answer reaches the service.
  KvProtos::VoipHeader check;
  check.set_uuid(uuid);
  check.set_from_uid(kAlice);
  check.set_to_uid(kBob);
  ASSERT_TRUE(service.sendVoipCheck(kBob, check));
  ASSERT_TRUE(wait(bob, "check "));
  EXPECT_EQ(bob.reports.last("check "), "check '" + uuid + "'/1001/1002");
  bob.voip->replyVoipCheck(header(uuid, kBob, kAlice), cap);
  EXPECT_TRUE(runUntil([&] { return service.voipKinds().size() == 8; }));
  EXPECT_EQ(service.voipKinds().back(), 4);
}

TEST_F(CallEndToEndTest, ACalleeOfAnOlderVersionGetsNoVoipInvitation) {
  Client& alice = signIn("alice", kAlice);
  Client& bob = signIn("bob", kBob);
  service.setVoipVersion(kBob, 2);
  alice.voip->requestVoipCall({kBob}, VoIPCapability{});
  ASSERT_TRUE(wait(alice, "initack "));
  // Comparing the whole list also shows that no init result followed. The callee's version 2
  // appears as v2, where the full call above had v3.
  EXPECT_EQ(alice.reports.calls, std::vector<std::string>{"initack " + service.voipCalls()[0].uuid + " v2"});

  // The call falls back to the session call; the invitation that bob then receives is the session's.
  alice.call->call(kBob);
  ASSERT_TRUE(wait(bob, "incoming "));
  // Both kinds of signalling report to the same recorder, so a single line proves that no VoIP
  // invitation came before the session's.
  EXPECT_EQ(bob.reports.calls.size(), 1u);
}

TEST_F(CallEndToEndTest, ASessionCallFromTheRequestToTheCancel) {
  Client& alice = signIn("alice", kAlice);
  Client& bob = signIn("bob", kBob);
  const std::string now = std::to_string(static_cast<uint32_t>(platform::Clock::current().nowSeconds()));

  alice.call->call(kBob);
  ASSERT_TRUE(wait(alice, "callok "));
  ASSERT_TRUE(wait(bob, "incoming "));
  const std::string okLine = alice.reports.last("callok ");
  // The session id is the last word of the line: "callok 1002 37" would give "37". The check that
  // follows then covers the words before it.
  const std::string sid = okLine.substr(okLine.rfind(' ') + 1);
  EXPECT_EQ(okLine, "callok 1002 " + sid);
  EXPECT_EQ(bob.reports.last("incoming "), "incoming 1001 " + sid + " v3");

  // The caller alone says it is ready, and both sides are told that they joined, each line naming
  // the other's uid.
  alice.call->notifyCallIsReady(kBob, static_cast<uint32_t>(std::stoul(sid)));
  ASSERT_TRUE(wait(alice, "joined "));
  ASSERT_TRUE(wait(bob, "joined "));
  EXPECT_EQ(alice.reports.last("joined "),
            "joined 1002 " + std::string(kProxies) + " sid=" + sid + " ts=" + now);
  EXPECT_EQ(bob.reports.last("joined "),
            "joined 1001 " + std::string(kProxies) + " sid=" + sid + " ts=" + now);

  bob.call->callResponse(1, kAlice);
  ASSERT_TRUE(wait(alice, "response "));
  EXPECT_EQ(alice.reports.last("response "), "response 1 1002");

  ASSERT_TRUE(service.sendMediaInfoChanged(kBob, 0, 77));
  ASSERT_TRUE(service.sendPeerCapability(kBob, kAlice, true, false));
  // The media report was sent to the same client before this one, so waiting for the later line is
  // enough to read both.
  ASSERT_TRUE(wait(bob, "peercap "));
  EXPECT_EQ(bob.reports.last("media "), "media 0 " + std::string(kProxies) + " ts=77");
  EXPECT_EQ(bob.reports.last("peercap "), "peercap 1001 YES NO");

  alice.call->hungUp(kBob, 1);
  ASSERT_TRUE(wait(alice, "canceled"));
  ASSERT_TRUE(wait(bob, "event "));
  EXPECT_EQ(bob.reports.last("event "), "event 1 1001");
}

TEST_F(CallEndToEndTest, ARefusedSessionCallReachesTheCallerAsBusy) {
  Client& alice = signIn("alice", kAlice);
  Client& bob = signIn("bob", kBob);
  // The queued value is the result of the next call request: 0 lets it through to the callee,
  // while the 2 queued further down makes it fail.
  service.queueResults(112, {0});
  alice.call->call(kBob);
  ASSERT_TRUE(wait(bob, "incoming "));
  bob.call->callResponse(2, kAlice);
  // The refusal takes two messages. The response reaches the caller with its value 2 unchanged,
  // but the hang-up with 2 arrives as event 5, where a hang-up with 1 in the previous test arrived
  // as event 1.
  bob.call->hungUp(kAlice, 2);
  ASSERT_TRUE(wait(alice, "event "));
  EXPECT_EQ(alice.reports.last("response "), "response 2 1002");
  EXPECT_EQ(alice.reports.last("event "), "event 5 1002");
  ASSERT_TRUE(wait(bob, "canceled"));

  // A failed call request reports the failure alone.
  service.queueResults(112, {2});
  alice.call->call(kBob);
  ASSERT_TRUE(wait(alice, "callfailed"));
}

}  // namespace
