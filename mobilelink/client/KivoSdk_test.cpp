// The SDK over the loopback link servers with its request thread: the link managers live on "kivocall-req"
// and the client's listeners hear everything on the main thread.
#include <gtest/gtest.h>

#include <algorithm>

#include "mobilelink/client/KivoMobileClient.h"
#include "mobilelink/client/KivoReqEnv.h"
#include "platform/device/Application.h"
#include "testing/support/mobilelink/link/LinkTestFixture.h"

namespace {

// Records the client's events and whether each arrived on the main thread.
class Events : public ClientListener {
 public:
  std::vector<std::string> events;
  bool allOnMain = true;
  bool has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  bool hasPrefix(const std::string& p) const {
    return std::any_of(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(p, 0) == 0; });
  }
  void onClientStarted() override { add("started"); }
  void onClientConnecting() override { add("connecting"); }
  void onClientFailed(int r) override { add("failed " + std::to_string(r)); }
  void onClientDisconnected() override { add("disconnected"); }
  void onClientKicked() override { add("kicked"); }
  void onClientTransmitMsg(int32_t id, int r) override { add("res " + std::to_string(id) + " " + std::to_string(r)); }
  void onClientRecv(const std::string& u, const std::string& m) override { add("recv " + u + " " + m); }
  void onSdkIncomingCall(const std::shared_ptr<Call>&) override { add("incoming"); }
  void onIncomingGroupCall(const std::shared_ptr<Call>&) override {}
  void onUserQueryResult(const std::string& u, int s) override { add("state " + u + " " + std::to_string(s)); }

 private:
  void add(std::string e) {
    allOnMain = allOnMain && platform::RunLoop::isMainThread();
    events.push_back(std::move(e));
  }
};

class SdkRequestThreadTest : public MobileLinkTest {
 protected:
  void SetUp() override {
    MobileLinkTest::SetUp();
    platform::Application::sharedApplication().becomeActive();
  }
  void TearDown() override {
    if (bob) LinkQueue::runAndWait([&] { bob.reset(); });
    KivoMobileSDK::resetSharedObject();  // the managers go on the request thread, before the servers stop
    MobileLinkTest::TearDown();
  }
  // Real waits for the servers and the request thread; generous for a loaded machine under sanitizers.
  bool waitFor(const std::function<bool()>& pred) { return runUntil(pred, std::chrono::seconds(60)); }

  std::unique_ptr<LinkUser> bob;
};

}  // namespace

TEST_F(SdkRequestThreadTest, LinkRunsOnTheRequestThreadAndTheClientHearsOnTheMainThread) {
  KivoMobileClientImpl& client = KivoMobileSDK::getSDKClient();
  ASSERT_TRUE(LinkQueue::hasHost());
  EXPECT_EQ(&LinkQueue::loop(), KivoReqEnv::instance().runLoop());
  Events ann;
  client.addClientListener(&ann);

  int code = -1;
  bool handlerOnMain = false;
  client.login("app", "secret", 1, "ann", "tok-a", [&](int c) {
    handlerOnMain = platform::RunLoop::isMainThread();
    code = c;
  });
  ASSERT_TRUE(waitFor([&] { return ann.has("started"); }));
  EXPECT_EQ(code, 200);  // the handler runs before the listeners hear of the login
  EXPECT_TRUE(handlerOnMain);
  EXPECT_TRUE(ann.has("connecting"));
  EXPECT_TRUE(client.isStarted());
  EXPECT_EQ(client.userId(), "ann");
  EXPECT_TRUE(client.isCookieValid());

  LinkQueue::runAndWait([&] { bob = std::make_unique<LinkUser>(home(), "bob", "tok-b"); });
  int bobCode = -1;
  bob->linkd.connectWithAuthType(1, [&](int c) { bobCode = c; });
  ASSERT_TRUE(waitFor([&] { return bobCode != -1; }));
  ASSERT_EQ(bobCode, 200);

  client.queryUserState("bob");
  ASSERT_TRUE(waitFor([&] { return ann.has("state bob 2"); }));

  // The text goes out from the request thread; the first acknowledgement (the server's or Bob's) answers it.
  const int32_t id = client.transmit("bob", "hello");
  ASSERT_GE(id, 0);
  ASSERT_TRUE(waitFor([&] { return ann.hasPrefix("res " + std::to_string(id) + " "); }));
  EXPECT_TRUE(ann.has("res " + std::to_string(id) + " 0") || ann.has("res " + std::to_string(id) + " 200"));
  ASSERT_TRUE(waitFor([&] { return !bob->receivedTexts().empty(); }));
  EXPECT_EQ(bob->receivedTexts(), (std::vector<std::pair<std::string, std::string>>{{"ann", "hello"}}));
  LinkQueue::runAndWait([&] { EXPECT_TRUE(bob->allOnLinkLoop); });

  client.logout();
  ASSERT_TRUE(waitFor([&] { return !client.isStarted() && !peer.isOnline(annUid); }));
  EXPECT_FALSE(client.isCookieValid());
  EXPECT_TRUE(ann.allOnMain);
}
