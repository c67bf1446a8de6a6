/*
 * Checks that a directory user whose presence follows his sign-ins goes from offline to online and
 * back, and that another signed-in client is pushed each change. The fixture starts a loopback
 * peer with two accounts and puts only bob into the directory; plain clients then sign in with the
 * shared digest. The pushes are read from alice's client, so she has to be signed in before bob
 * comes.
 */
#include "testing/peers/im/DirectoryFrontend.h"

#include <gtest/gtest.h>

#include <optional>

#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/PlainFrontendClient.h"

namespace kivotest {
namespace {

constexpr uint32_t kAlice = 10002;
constexpr uint32_t kBob = 10003;
const char* const kDigest = "0123456789abcdef0123456789abcdef01234567";

class DirectoryPresenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.start());
    for (auto [name, uid] : {std::pair{"alice", kAlice}, std::pair{"bob", kBob}}) {
      PeerAccount account;
      account.username = name;
      account.digest = kDigest;
      account.uid = uid;
      account.passport = name;
      accounts.addAccount(account);
    }
    PeerDirectoryUser bob;
    bob.uid = kBob;
    bob.nick = "bob";
    bob.presenceFollowsSignIns = true;
    directory.addUser(bob);
  }
  void TearDown() override { peer.stop(); }

  // A failing ASSERT leaves only this helper, not the test that called it.
  static void signIn(PlainClient& client, const char* name) {
    ASSERT_TRUE(client.connected());
    KvProto login = envelope(KvProto::LOGIN_REQ);
    login.mutable_login_req()->set_username(name);
    login.mutable_login_req()->set_password(kDigest);
    login.mutable_login_req()->set_device_id("phone");
    ASSERT_TRUE(client.send(login));
    auto ack = client.next(KvProto::LOGIN_ACK);
    ASSERT_TRUE(ack);
    ASSERT_EQ(ack->login_ack().result(), 0);
  }
  // The state of the next presence change a client is told.
  static std::optional<int> toldState(PlainClient& client) {
    auto change = client.next(173);
    // An empty result compares unequal to the expected state, so a push that never comes fails the
    // test.
    if (!change) return std::nullopt;
    EXPECT_EQ(change->im_user_status_change().status().uid(), kBob);
    return change->im_user_status_change().status().state();
  }

  // The order matters: both services take a reference to the peer, so it is built first and
  // destroyed last.
  FrontendPeer peer;
  AccountFrontend accounts{peer};
  DirectoryFrontend directory{peer, accounts};
};

// Bob is offline until a client signs in as him; the others signed in are told when he comes and goes.
TEST_F(DirectoryPresenceTest, APresenceThatFollowsSignInsIsToldToTheOthersAsItChanges) {
  EXPECT_EQ(directory.user(kBob)->state, 2);
  PlainClient alice(peer);
  signIn(alice, "alice");
  {
    PlainClient bob(peer);
    signIn(bob, "bob");
    EXPECT_EQ(toldState(alice), 0);
    EXPECT_EQ(directory.user(kBob)->state, 0);
    bob.close();
  }
  EXPECT_EQ(toldState(alice), 2);
  EXPECT_EQ(directory.user(kBob)->state, 2);
}

}  // namespace
}  // namespace kivotest
