/*
 * Checks how the mobile client turns link events, login answers and calls into listener callbacks,
 * with a fake road in place of the link. Each fixture test drives client_ directly, then lets
 * runUntilIdle deliver what the client queued, and compares the recorded strings with the expected
 * order. FakeRoad answers logins inside the call but keeps the user-state handler for the test to
 * fire. The road's config is shared with the client, so a test changes saved login data there. The
 * last test leaves the fixture's client aside and asks for the process-wide one from several
 * threads.
 */
#include "mobilelink/client/KivoMobileClient.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/NotificationCenter.h"
#include "testing/fixture/KivoTest.h"

namespace {

// Scripted road: a test sets results before a login and reads logins and envs afterwards. Results
// are not consumed, so a test that logs in again with a new script must put logins back to 0.
class FakeRoad : public ClientRoad {
 public:
  explicit FakeRoad(const std::string& path) : config_(path) {}
  std::vector<int> results;  // answers of successive logins, the last repeated
  int logins = 0;
  std::vector<int> envs;
  std::function<void(const std::string&, int)> queryHandler;

  void login(const std::string&, const std::string&, int env, int, const std::string&, const std::string&,
             std::function<void(int)> handler) override {
    envs.push_back(env);
    // With results {2, 2, 200} the first two logins get 2 and the third and later ones 200. The
    // empty check comes first because size() - 1 would wrap around on an empty vector.
    const int r = results.empty() ? 200 : results[std::min<size_t>(logins, results.size() - 1)];
    // Counted before the handler runs, so a login made from inside the handler already gets the
    // next result.
    ++logins;
    handler(r);
  }
  void logout() override { config_.userData().clear(); }
  void stop() override {}
  bool isConnected() override { return false; }
  KivoConfig& config() override { return config_; }
  // Only the latest handler is kept; a test calls it to play the link's answer with a code of its
  // choice.
  void queryUserState(const std::string&, std::function<void(const std::string&, int)> h) override { queryHandler = h; }
  int32_t transparentMsg(const std::string&, const std::string&) override { return 42; }

 private:
  KivoConfig config_;
};

// Writes every callback it records as one string, so a single vector comparison checks kind,
// arguments and order together.
class Listener : public ClientListener {
 public:
  explicit Listener(bool missed = false, KivoMobileClientImpl* client = nullptr) : missed_(missed), client_(client) {}
  std::vector<std::string> events;
  // Starts as true so that a false can only come from the kick callback having run with a client
  // set.
  bool cookieValidWhenKicked = true;
  void onClientStarted() override { events.push_back("started"); }
  void onClientConnecting() override { events.push_back("connecting"); }
  void onClientFailed(int r) override { events.push_back("failed " + std::to_string(r)); }
  void onClientDisconnected() override { events.push_back("disconnected"); }
  void onClientKicked() override {
    events.push_back("kicked");
    // Sampled inside the callback, because a check after the loop has drained could not tell
    // whether the wipe came before or after it.
    if (client_) cookieValidWhenKicked = client_->isCookieValid();
  }
  void onClientTransmitMsg(int32_t id, int r) override { events.push_back("res " + std::to_string(id) + " " + std::to_string(r)); }
  void onClientRecv(const std::string& u, const std::string& m) override { events.push_back("recv " + u + " " + m); }
  void onSdkIncomingCall(const std::shared_ptr<Call>&) override { events.push_back("incoming"); }
  void onIncomingGroupCall(const std::shared_ptr<Call>&) override {}
  void onUserQueryResult(const std::string& u, int s) override { events.push_back("state " + u + " " + std::to_string(s)); }
  // The client asks this before it reports a missed call, so the constructor flag decides whether
  // onMissedIncomingCall is heard.
  bool implementsMissedIncomingCall() const override { return missed_; }
  void onMissedIncomingCall(const std::string& n) override { events.push_back("missed " + n); }

 private:
  bool missed_;
  KivoMobileClientImpl* client_;
};

class ClientTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    road_ = std::make_unique<FakeRoad>(home() + "/user.dat");
    client_ = std::make_unique<KivoMobileClientImpl>(road_.get(), nullptr);
  }
  void TearDown() override {
    // The client holds a raw pointer to the road, so it goes first, while road_ still exists.
    client_.reset();
    KivoTest::TearDown();
  }
  std::unique_ptr<FakeRoad> road_;
  std::unique_ptr<KivoMobileClientImpl> client_;
};

TEST_F(ClientTest, LoginRetriesThreeTimesAndAnswersOnce) {
  const struct {
    std::vector<int> results;
    int logins;
    int answer;
  } cases[] = {{{12, 8, 2, 14, 200}, 4, 14}, {{2, 2, 200}, 3, 200}, {{200}, 1, 200}};
  for (const auto& c : cases) {
    road_->results = c.results;
    road_->logins = 0;
    std::vector<int> answers;
    client_->login("app", "secret", 0, "alice", "", [&](int r) { answers.push_back(r); });
    // The handler refers to the local answers, so the queue is drained before the vector goes out
    // of scope.
    runUntilIdle();
    EXPECT_EQ(road_->logins, c.logins);
    EXPECT_EQ(answers, std::vector<int>{c.answer});
  }
  EXPECT_EQ(road_->envs.front(), 2);  // environment choice 1 selects address set 2
  client_->setEnvType(0);
  client_->login("app", "secret", 0, "alice", "", [](int) {});
  // Read without draining the loop: the first attempt reaches the road within the login call
  // itself.
  EXPECT_EQ(road_->envs.back(), 1);
}

TEST_F(ClientTest, LinkEventsReachListenersOnLaterTurns) {
  Listener a;
  client_->addClientListener(&a);
  client_->addClientListener(&a);  // held once
  client_->linkdConnecting();
  client_->linkdLoginFail(8);
  client_->linkdDisconnected(11);  // asked for by this side: not reported
  client_->linkdDisconnected(12);
  client_->linkdLoginSuccess();
  // Nothing may arrive inside the linkd calls; listeners hear only once the loop turns.
  EXPECT_TRUE(a.events.empty());
  runUntilIdle();
  EXPECT_EQ(a.events, (std::vector<std::string>{"connecting", "failed 8", "disconnected", "started"}));
}

TEST_F(ClientTest, KickOffWipesTheLoginBeforeListenersHear) {
  // Gives the login a cookie, so that there is something for the kick to wipe.
  road_->config().userData().cookie = {1, 2, 3};
  Listener a(false, client_.get());
  client_->addClientListener(&a);
  client_->linkdDisconnected(9);
  client_->linkdKickOff();
  runUntilIdle();
  EXPECT_EQ(a.events, (std::vector<std::string>{"disconnected", "kicked"}));
  EXPECT_FALSE(a.cookieValidWhenKicked);
}

TEST_F(ClientTest, UserStateCodesBecomeStates) {
  const struct {
    int code, state;
  } cases[] = {{4, 2}, {0, 1}, {3, 0}, {5, 0}};
  Listener a;
  client_->addClientListener(&a);
  for (const auto& c : cases) {
    client_->queryUserState("bob");
    // Plays the answer by hand: code 4 becomes state 2, 0 becomes 1, and both 3 and 5 fall to 0.
    road_->queryHandler("bob", c.code);
  }
  runUntilIdle();
  EXPECT_EQ(a.events, (std::vector<std::string>{"state bob 2", "state bob 1", "state bob 0", "state bob 0"}));
}

TEST_F(ClientTest, MissedCallsOnlyToListenersThatWantThem) {
  Listener plain, wanting(true);
  client_->addClientListener(&plain);
  client_->addClientListener(&wanting);
  client_->onMissedIncomingCall("carol");
  client_->onIncomingCall(std::make_shared<InternalCall>());
  runUntilIdle();
  EXPECT_EQ(plain.events, std::vector<std::string>{"incoming"});
  EXPECT_EQ(wanting.events, (std::vector<std::string>{"missed carol", "incoming"}));
}

TEST_F(ClientTest, TransparentMessagesWithAndWithoutANotificationName) {
  Listener a;
  client_->addClientListener(&a);
  std::vector<platform::Value> posted;
  // Registered before either message, so the first half also proves that nothing is posted while
  // no name is set.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, "kivo.transmit", [&](const platform::Notification& n) { posted.push_back(n.userInfo); });
  client_->onRecvTransmitMessage("bob", "hi");
  runUntilIdle();
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(a.events, std::vector<std::string>{"recv bob hi"});

  // Changed on the live config after the client was built: the name is looked up for each message,
  // and the listener still hears the result beside the posting.
  road_->config().userData().notificationAction = "kivo.transmit";
  client_->onTransmitMessageRes(42, 4);
  runUntilIdle();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0]["message_id"].asInt(), 42);
  EXPECT_EQ(posted[0]["message_res"].asInt(), 4);
  EXPECT_EQ(a.events.back(), "res 42 4");
  EXPECT_EQ(client_->transmit("bob", "x"), 42);
  // The default center outlives this test and the block refers to the local posted, so the
  // observer is taken out here.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(ClientTest, RemovedListenerHearsNothingQueued) {
  Listener a;
  client_->addClientListener(&a);
  client_->linkdConnecting();
  // The connecting event is already queued at this point, so removal must also hold for events
  // handed over earlier.
  client_->removeClientListener(&a);
  runUntilIdle();
  EXPECT_TRUE(a.events.empty());
  EXPECT_EQ(KivoMobileSDK::version(), "kivomobile_ios_v0.2");
}

}  // namespace

namespace {

TEST_F(ClientTest, OneSdkClientForTheProcess) {
  KivoMobileClientImpl* seen[3] = {};
  std::vector<std::thread> callers;
  // Each thread writes its own array element, and the joins below make those writes visible before
  // the comparison.
  for (auto& slot : seen) callers.emplace_back([&slot] { slot = &KivoMobileSDK::getSDKClient(); });
  for (auto& t : callers) t.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[1], seen[2]);
  EXPECT_FALSE(seen[0]->isStarted());
  EXPECT_EQ(seen[0]->envType(), 1);
}

}  // namespace
