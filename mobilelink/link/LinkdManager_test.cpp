/*
 * Drives the mobile link through whole scenarios against a test peer that plays the location
 * service and the link servers: logins, heartbeats, kicks, back-off, address rotation, application
 * states and text between two users. Time comes from a manual clock, so waits such as 4 or 32
 * seconds are stepped exactly, while runUntil lets real socket traffic arrive between the steps. A
 * test usually logs in, disturbs the peer, the network or the application, then counts the packets
 * the peer received and the status events a listener recorded. A restart of the process is
 * imitated by dropping the shared manager, location service and record. The last tests put the
 * link loop on a host thread of its own, where objects have to be created, inspected and destroyed
 * on that loop.
 */
#include "mobilelink/link/LinkdManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mobilelink/link/TransparentTransmitter.h"
#include "platform/core/Log.h"
#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/mobilelink/link/LinkTestFixture.h"

namespace {

// Records link events as short strings, the reason included, so a test can compare both order and
// number: a drop for reason 12 becomes "disconnected 12". One object can serve as status listener
// and kick handler at once.
struct StatusLog : LinkdStatusDelegate, LinkdKickOffDelegate {
  std::vector<std::string> events;
  std::vector<double> connectingAt;  // clock seconds
  int kicks = 0;
  bool allOnMain = true;
  void linkdConnecting() override {
    add("connecting");
    // The time is kept apart from the event text so that back-off gaps can be compared to the
    // clock.
    connectingAt.push_back(platform::Clock::current().monotonicMs() / 1000.0);
  }
  void linkdLoginSuccess() override { add("success"); }
  void linkdLoginFail(int r) override { add("fail " + std::to_string(r)); }
  void linkdDisconnected(int r) override { add("disconnected " + std::to_string(r)); }
  void linkdKickOff() override { ++kicks; }
  void add(std::string e) {
    // Once false this stays false, so a single event told off the main thread shows at the end of
    // a test. Kicks do not pass through here.
    allOnMain = allOnMain && platform::RunLoop::isMainThread();
    events.push_back(std::move(e));
  }
  size_t count(const std::string& e) const { return std::count(events.begin(), events.end(), e); }
};

// Keeps send results (message id and code) apart from received texts, so one client can check both
// directions of an exchange.
struct Inbox : TransparentTrasmitterDelegate {
  std::vector<std::pair<int32_t, int>> results;
  std::vector<std::pair<std::string, std::string>> texts;
  void onTransmitMessageRes(int32_t id, int code) override { results.emplace_back(id, code); }
  void onRecvTransmitMessage(const std::string& from, const std::string& msg) override { texts.emplace_back(from, msg); }
};

// Starts each test with an active application, because the heartbeat period and the address
// rotation depend on the application state.
class LinkdTest : public MobileLinkTest {
 protected:
  void SetUp() override {
    MobileLinkTest::SetUp();
    platform::Application::sharedApplication().becomeActive();
  }
  // Turns the asynchronous login into a call that returns its code. The -1 means "no answer yet";
  // if the wait runs out, the expectation fails and -1 is returned, which no caller expects.
  int connect(LinkdManager& m, int32_t authType) {
    int code = -1;
    m.connectWithAuthType(authType, [&](int c) { code = c; });
    EXPECT_TRUE(runUntil([&] { return code != -1; }));
    return code;
  }
  // A token login (auth type 1) of the shared manager. The credentials go into the record first,
  // since the login takes them from there rather than from its arguments.
  int loginAnn() {
    setUser("ann", "tok-a");
    return connect(LinkdManager::sharedInstance(), 1);
  }
  // Heartbeats the peer has received since the test began, over all links and users; a new login
  // does not start the count again.
  size_t pings() const { return peer.countOfUri(linkuri::kPingImLinkd); }
};

}  // namespace

TEST_F(LinkdTest, TokenLoginThenCookieLoginAfterARestart) {
  ASSERT_EQ(loginAnn(), 200);
  EXPECT_TRUE(LinkdManager::sharedInstance().isConnected());
  EXPECT_TRUE(peer.isOnline(annUid));

  // A new start of the process: the saved cookie, no saved addresses.
  LinkdManager::resetSharedObject();
  // The manager goes first: it holds plain pointers to the location service and the record dropped
  // after it.
  LbsManager::resetSharedObject();
  KivoConfig::resetSharedObject();
  // The peer must have noticed the end of the old link, or the later check for being online could
  // be met by the old session.
  EXPECT_TRUE(runUntil([&] { return !peer.isOnline(annUid); }));
  auto& linkd = LinkdManager::sharedInstance();
  EXPECT_TRUE(linkd.config().userData().isCookieValid());
  EXPECT_TRUE(linkd.config().userData().linkAddrs.empty());
  EXPECT_EQ(connect(linkd, 3), 200);
  EXPECT_TRUE(runUntil([&] { return peer.isOnline(annUid); }));
  const auto logins = peer.receivedOfUri(linkuri::kLoginLbs);
  // Both starts went through the location service: the first with the token, the second, having no
  // saved address, with the cookie (type 3). Each then made one link-server login of its own.
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(authTypeOf(logins[1]), 3);
  EXPECT_EQ(peer.countOfUri(linkuri::kPrepareLoginLinkd), 2u);
}

TEST_F(LinkdTest, ATokenLoginAskedWhileTheSavedCookieIsRefusedAfterARestartLogsIn) {
  ASSERT_EQ(loginAnn(), 200);
  // A new start of the process against servers that forgot the cookie they handed out.
  LinkdManager::resetSharedObject();
  LbsManager::resetSharedObject();
  KivoConfig::resetSharedObject();
  EXPECT_TRUE(runUntil([&] { return !peer.isOnline(annUid); }));
  // Done after the old link is gone, so the cookie is still in the client's record but no longer
  // accepted by the peer.
  peer.expireCookies();
  auto& linkd = LinkdManager::sharedInstance();
  // Becoming active tries the saved cookie at the location service; the login with the token comes meanwhile.
  linkd.applicationDidBecomeActive();
  // The case needs this overlap: the cookie login must still be waiting for its answer when the
  // token login is asked for.
  ASSERT_TRUE(linkd.isLBSConnecting());
  setUser("ann", "tok-a");
  int code = -1;
  linkd.connectWithAuthType(1, [&](int c) { code = c; });
  ASSERT_TRUE(runUntil([&] { return code != -1; }));
  EXPECT_EQ(code, 200);
  EXPECT_TRUE(runUntil([&] { return peer.isOnline(annUid); }));
  // The reconnector starts out with type 3; 1 shows that the token login took over as the way to
  // log in after a later drop.
  EXPECT_EQ(linkd.reconnector().authType(), 1);
}

// The network is looked at before the cookie: the same user without a cookie gets 7 with a network
// and 12 without one.
TEST_F(LinkdTest, CookieLoginWithoutACookieAnswers7AndWithoutNetwork12) {
  EXPECT_EQ(connect(LinkdManager::sharedInstance(), 3), LinkdManager::kResNoCookie);
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  int code = -1;
  LinkdManager::sharedInstance().connect([&](int c) { code = c; });
  // Read without running the loop: with no network the answer comes before connect returns.
  EXPECT_EQ(code, LinkdManager::kResNoNetwork);
  platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
}

// Steps through the count of unanswered heartbeats. The first two are answered; then the peer
// falls silent and heartbeats 3, 4, 5 and 6 bring the count to 4 with the link still up. The next
// one makes it 5 and drops the link with reason 10.
TEST_F(LinkdTest, HeartbeatsEveryFiveSecondsAndFiveUnansweredDropTheLink) {
  StatusLog status;
  LinkdManager::sharedInstance().addStatusListener(&status);
  ASSERT_EQ(loginAnn(), 200);
  auto& link = LinkdManager::sharedInstance().linkManager();
  // Waiting for a zero count as well as the packet makes sure that the answer has come back, so
  // the following steps start from a clean count.
  ASSERT_TRUE(runUntil([&] { return pings() == 1 && link.pingCount() == 0; }));
  runFor(4.9);
  EXPECT_EQ(pings(), 1u);
  runFor(0.1);
  // Comes 5 seconds after the first: 4.9 without a heartbeat, then the last 0.1.
  ASSERT_TRUE(runUntil([&] { return pings() == 2 && link.pingCount() == 0; }));

  peer.setSilent(true);
  for (size_t n = 3; n <= 6; ++n) {  // the answer to the second reset the count
    runFor(5);
    ASSERT_TRUE(runUntil([&] { return pings() == n; })) << n;
  }
  EXPECT_EQ(link.pingCount(), 4);
  EXPECT_EQ(status.count("disconnected 10"), 0u);
  runFor(5);  // the fifth unanswered heartbeat goes out and the link is dropped
  // The status is told on later turns of the loop, so the event is there only once the queued work
  // has run.
  runUntilIdle();
  EXPECT_EQ(status.count("disconnected 10"), 1u);
  // The reconnector logs in again at once.
  peer.setSilent(false);
  EXPECT_TRUE(runUntil([&] { return status.count("success") == 2; }));
}

// The period is worked out when asked for: 5 seconds for an active application, 7 after switching
// to the cellular profile, and 20 once the application is inactive, which outweighs the profile.
TEST_F(LinkdTest, HeartbeatPeriodFollowsTheProfileAndTheApplicationState) {
  EXPECT_EQ(LinkdLinkManager::pingInterval(), 5);
  KivoEnv::setWwan();
  EXPECT_EQ(LinkdLinkManager::pingInterval(), 7);
  platform::Application::sharedApplication().resignActive();
  EXPECT_EQ(LinkdLinkManager::pingInterval(), 20);
}

TEST_F(LinkdTest, ConnectionCheckIsAnsweredWithTheUid) {
  ASSERT_EQ(loginAnn(), 200);
  ASSERT_TRUE(peer.checkConn(annUid));
  ASSERT_TRUE(runUntil([&] { return peer.countOfUri(linkuri::kPingCheckConnRes) == 1; }));
  kivotest::MlReader r(peer.receivedOfUri(linkuri::kPingCheckConnRes)[0].body);
  int32_t uid = 0;
  // The uid is the first field of the answer's body.
  r.i32(&uid);
  EXPECT_EQ(uid, annUid);
}

// A kick is final: the cookie and the saved file go, and the reconnector is switched off, so
// another device that took over the login is not pushed out in turn.
TEST_F(LinkdTest, KickReportsReason9LogsOutAndDoesNotReconnect) {
  StatusLog status;
  auto& linkd = LinkdManager::sharedInstance();
  linkd.addStatusListener(&status);
  linkd.setKickOffHandler(&status);
  ASSERT_EQ(loginAnn(), 200);
  ASSERT_TRUE(peer.kick(annUid));
  ASSERT_TRUE(runUntil([&] { return status.kicks == 1; }));
  EXPECT_EQ(status.events.back(), "disconnected 9");
  EXPECT_FALSE(linkd.config().userData().isCookieValid());
  struct stat st {};
  // A result other than 0 means that the file can no longer be found.
  EXPECT_NE(stat(SDKUserData::getSaveFilePath().c_str(), &st), 0);
  // A reconnection after a drop would begin at once, so 30 seconds with no second link-server
  // login show that none was scheduled.
  runFor(30);
  EXPECT_EQ(peer.countOfUri(linkuri::kPrepareLoginLinkd), 1u);
  EXPECT_FALSE(linkd.reconnector().enable());
}

TEST_F(LinkdTest, PushModeSendsOneSleepBeatAndStopsTheHeartbeat) {
  auto& linkd = LinkdManager::sharedInstance();
  // This flag selects push mode in the background; the background test without it keeps a slow
  // heartbeat instead.
  linkd.config().userData().keepBackground = true;
  ASSERT_EQ(loginAnn(), 200);
  ASSERT_TRUE(runUntil([&] { return pings() == 1; }));
  platform::Application::sharedApplication().enterBackground();
  ASSERT_TRUE(runUntil([&] { return peer.countOfUri(linkuri::kIMSleepPing) == 1; }));
  EXPECT_TRUE(platform::Application::sharedApplication().hasKeepAliveHandler());
  // Long enough for three heartbeats even at the background period of 20 seconds, so an unchanged
  // count means that the timer has stopped.
  runFor(60);
  EXPECT_EQ(pings(), 1u);
  // The keep-alive handler logs in if needed and sends the next sleep beat.
  platform::Application::sharedApplication().fireKeepAliveHandler();
  ASSERT_TRUE(runUntil([&] { return peer.countOfUri(linkuri::kIMSleepPing) == 2; }));
  // Back in front: the heartbeat starts again.
  platform::Application::sharedApplication().enterForeground();
  ASSERT_TRUE(runUntil([&] { return pings() == 2; }));
  EXPECT_FALSE(platform::Application::sharedApplication().hasKeepAliveHandler());
}

TEST_F(LinkdTest, BackgroundWithoutKeepAliveKeepsTheSlowHeartbeat) {
  ASSERT_EQ(loginAnn(), 200);
  ASSERT_TRUE(runUntil([&] { return pings() == 1; }));
  platform::Application::sharedApplication().enterBackground();
  runUntilIdle();
  EXPECT_EQ(peer.countOfUri(linkuri::kIMSleepPing), 0u);
  // 20 seconds is the period of an application that is not active.
  runFor(20);
  EXPECT_TRUE(runUntil([&] { return pings() == 2; }));
}

// Checks the moments of the attempts with a reconnector started by hand. The first two fall on the
// same clock time t0, and the waits of 4, 8, 16 and 32 seconds put the others at t0 + 4, + 12, +
// 28 and + 60.
TEST_F(LinkdTest, BackOffReconnectsAtOnceTwiceThenDoublesTheWait) {
  StatusLog status;
  auto& linkd = LinkdManager::sharedInstance();
  linkd.addStatusListener(&status);
  auto& data = linkd.config().userData();
  // A cookie, a uid and a known address together lead straight to the link server. Without the
  // cookie the attempt would end with 7 before opening a connection.
  data.cookie = {1, 2, 3};
  data.uid = annUid;
  // The address is stored with its first octet in the lowest byte: 7f, 00, 00, 01 is 127.0.0.1.
  // Nothing accepts connections on the port, so each attempt is refused.
  data.linkAddrs = {IpInfo(0x0100007f, {deadPort()}, {})};
  platform::Application::sharedApplication().enterBackground();  // the same address is tried each time
  runUntilIdle();
  linkd.reconnector().scheduleNext();
  ASSERT_TRUE(runUntil([&] { return status.connectingAt.size() == 2 && status.count("disconnected 12") == 2; }));
  const double t0 = status.connectingAt[0];
  // An exact comparison works because the clock stands still while the loop runs.
  EXPECT_EQ(status.connectingAt[1], t0);
  double expected = t0;
  for (double gap : {4.0, 8.0, 16.0, 32.0}) {
    const size_t before = status.connectingAt.size();
    // Half a second before the attempt is due nothing may have started; the second step then lands
    // exactly on it.
    runFor(gap - 0.5);
    EXPECT_EQ(status.connectingAt.size(), before) << gap;
    runFor(0.5);
    expected += gap;
    const size_t want = before + 1;
    // The refusal comes from the socket thread; the next wait counts from when it reached the manager.
    ASSERT_TRUE(runUntil([&] { return status.connectingAt.size() == want && status.count("disconnected 12") == want; }))
        << gap;
    EXPECT_DOUBLE_EQ(status.connectingAt.back(), expected);
  }
}

namespace {
// Counts attempts by their log line, because an attempt that fails at the location service raises
// no link event that a listener could count.
size_t reconnectAttempts(const kivotest::LogCapture& log) {
  const auto lines = log.lines();
  return std::count_if(lines.begin(), lines.end(),
                       [](const std::string& l) { return l.find("Do reconnect in foreground") != std::string::npos; });
}
}  // namespace

// Follows one back-off for three kinds of failure. With the drop at t0, attempts 1 and 2 run at
// t0, the third at t0 + 4, the fourth at t0 + 12 and the fifth at t0 + 28. The sixth, at t0 + 60,
// meets the repaired peer and logs in.
TEST_F(LinkdTest, EveryFailedReconnectionSchedulesTheNextOnTheBackOff) {
  // breakServer has to end the present link as well as make later logins fail, since the drop is
  // what sets the reconnector going.
  struct Case {
    const char* name;
    std::function<void()> breakServer;
    std::function<void()> repairServer;
  };
  const Case cases[] = {
      // The location service is down as well: each attempt ends with its login failing (2), no link event.
      {"servers down", [this] { peer.halt(); }, [this] { ASSERT_TRUE(peer.restart()); }},
      // The link server refuses the cookie login: each attempt ends with a login failure (8).
      {"prepare-login refused",
       [this] {
         // The refusal is set before the link is closed, because the first reconnection follows
         // the drop at once and would otherwise succeed.
         peer.setPrepareLoginResult(500);
         peer.closeLinkd(annUid);
       },
       [this] { peer.setPrepareLoginResult(200); }},
      // The link server is unreachable: each attempt ends with its socket closed (12), told as a disconnection
      // as well as to the attempt; it schedules once.
      {"link server refuses connections",
       [this] {
         // The dead address has to be in the list before the drop, for the reconnection starts
         // immediately.
         peer.setLinkdList({{"127.0.0.1", {deadPort()}}});
         peer.closeLinkd(annUid);
       },
       [this] { peer.setLinkdList({{"127.0.0.1", {linkdPort}}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fetched anew in each pass: the end of the pass destroys the shared manager, and references
    // to it do not outlive that.
    auto& linkd = LinkdManager::sharedInstance();
    ASSERT_EQ(loginAnn(), 200);
    auto& reconnector = linkd.reconnector();
    // Starts after the login, so the lines counted belong to this case's reconnections.
    kivotest::LogCapture log;
    Debug::setDebug(true);
    c.breakServer();
    // The clock does not move on its own, so both immediate attempts happen at t0 and the due
    // times can be compared exactly.
    const double t0 = clockSeconds();
    // At once twice, then 4, 8, 16 and 32 s after the attempt before.
    double due = t0 + 4;
    // The third attempt being scheduled for t0 + 4 tells that the first two have ended in failure.
    ASSERT_TRUE(runUntil([&] { return reconnector.scheduledAt() == due; }));
    size_t attempts = 2;
    EXPECT_EQ(reconnectAttempts(log), attempts);
    for (double gap : {8.0, 16.0, 32.0}) {
      // One second early the count must be unchanged; this catches an attempt that was scheduled
      // twice or too soon.
      runClockTo(due - 1);
      EXPECT_EQ(reconnectAttempts(log), attempts) << gap;
      runClockTo(due);
      // After the attempt at t0 + 4 the next is due at t0 + 12, then at t0 + 28 and t0 + 60.
      due += gap;
      ASSERT_TRUE(runUntil([&] { return reconnector.scheduledAt() == due; })) << gap;
      EXPECT_EQ(reconnectAttempts(log), ++attempts) << gap;
    }
    EXPECT_FALSE(linkd.isConnected());
    // Repaired, the next scheduled attempt logs in and the back-off starts over.
    c.repairServer();
    runClockTo(due);
    ASSERT_TRUE(runUntil([&] { return linkd.isConnected(); }));
    runUntilIdle();  // the reconnector hears of the login on a later turn
    EXPECT_EQ(reconnectAttempts(log), 6u);
    EXPECT_FALSE(reconnector.scheduledAt());
    // Asking for the interval also moves it on to the next step; that does no harm here, as the
    // manager is dropped right after.
    EXPECT_EQ(reconnector.getInterval(), 0);
    log.stop();
    // The next case needs a fresh login and a back-off at its first step, so the shared objects
    // are dropped, the manager before what it points to.
    LinkdManager::resetSharedObject();
    LbsManager::resetSharedObject();
    KivoConfig::resetSharedObject();
    // Otherwise the next case could take this session for its own.
    ASSERT_TRUE(runUntil([&] { return !peer.isOnline(annUid); }));
  }
}

TEST_F(LinkdTest, AFailedReconnectionOnRegainingTheNetworkGoesOnWithTheBackOff) {
  auto& linkd = LinkdManager::sharedInstance();
  ASSERT_EQ(loginAnn(), 200);
  // The network goes before the peer, so the drop finds nothing to reconnect over.
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  peer.halt();
  runUntilIdle();
  ASSERT_TRUE(runUntil([&] { return linkd.linkdStatus() == LinkdLinkManager::kDisconnected; }));
  runClockTo(clockSeconds() + 30);
  EXPECT_FALSE(linkd.reconnector().scheduledAt());  // no network: nothing is tried
  kivotest::LogCapture log;
  Debug::setDebug(true);
  platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
  const double t0 = clockSeconds();
  // The connection of the regained network fails, then the back-off goes on: at once twice, then 4 s later.
  ASSERT_TRUE(runUntil([&] { return linkd.reconnector().scheduledAt() == t0 + 4; }));
  // The connection made for the regained network is not counted among these; the two lines are the
  // immediate attempts of the back-off that its failure started.
  EXPECT_EQ(reconnectAttempts(log), 2u);
  // The peer is back before t0 + 4, so the third back-off attempt is the one that logs in.
  ASSERT_TRUE(peer.restart());
  runClockTo(t0 + 4);
  EXPECT_TRUE(runUntil([&] { return linkd.isConnected(); }));
}

TEST_F(LinkdTest, ACookieRefusedOnReconnectingLogsInAgainWithTheTokenOfTheLastLogin) {
  auto& linkd = LinkdManager::sharedInstance();
  ASSERT_EQ(loginAnn(), 200);
  // Forgotten before the link is closed, so the reconnection that follows at once already presents
  // a refused cookie.
  peer.expireCookies();  // a server that forgot its cookies while the link was down
  peer.closeLinkd(annUid);
  ASSERT_TRUE(runUntil([&] { return peer.isOnline(annUid) && linkd.isConnected(); }));
  std::vector<int32_t> authTypes;
  for (const auto& login : peer.receivedOfUri(linkuri::kLoginLbs)) authTypes.push_back(authTypeOf(login));
  // The first login used the token, the reconnection tried the cookie (3) and was refused, and the
  // token (1) was used again without the application asking.
  EXPECT_EQ(authTypes, (std::vector<int32_t>{1, 3, 1}));
  EXPECT_EQ(linkd.reconnector().authType(), 1);
}

TEST_F(LinkdTest, BackOffIntervalsAreCappedAndResetByALogin) {
  // A separate reconnector that gets its events from the direct calls below, so the manager's own
  // one does not disturb the sequence.
  LinkdReconnector r(&LinkdManager::sharedInstance());
  std::vector<double> got;
  for (int i = 0; i < 13; ++i) got.push_back(r.getInterval());
  // Each call returns the current step and prepares the next: 0, then 2, then doubled. After 512
  // the doubling would give 1024, which the cap turns into 600 from there on.
  EXPECT_EQ(got, (std::vector<double>{0, 2, 4, 8, 16, 32, 64, 128, 256, 512, 600, 600, 600}));
  r.linkdLoginSuccess();
  EXPECT_EQ(r.getInterval(), 0);
  r.setEnable(false);
  kivotest::LogCapture log;
  Debug::setDebug(true);
  // Reason 12 asks for a reconnection and leaves one line saying that it is not enabled. Reason 9,
  // the kick, does not get as far as scheduling, which is why exactly one line is counted.
  r.linkdDisconnected(12);
  r.linkdDisconnected(9);
  EXPECT_TRUE(log.contains("scheduleNext but not enabled"));
  const auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("scheduleNext") != std::string::npos; }),
            1);
}

TEST_F(LinkdTest, AddressListInterleavesServersAndRotatesOnlyInTheForeground) {
  auto& linkd = LinkdManager::sharedInstance();
  // The first octet sits in the lowest byte, so 0x0100000a reads 0a, 00, 00, 01.
  const uint32_t a = 0x0100000a, b = 0x0200000a, c = 0x0300000a;  // 10.0.0.1, 10.0.0.2, 10.0.0.3
  linkd.parseIpInfos({IpInfo(a, {1, 2}, {}), IpInfo(b, {1, 2}, {}), IpInfo(c, {1, 2}, {})});
  linkd.parseIpInfos({IpInfo(b, {2}, {})});  // already known
  std::vector<std::string> order;
  for (const auto& p : linkd.linkdAddrs()) order.push_back(p.host + ":" + std::to_string(p.port));
  EXPECT_EQ(order, (std::vector<std::string>{"10.0.0.1:2", "10.0.0.2:2", "10.0.0.3:2", "10.0.0.1:1", "10.0.0.2:1",
                                             "10.0.0.3:1"}));
  // In the foreground an address is taken off the list as it is handed out.
  EXPECT_EQ(linkd.getNextAddr()->host, "10.0.0.3");
  EXPECT_EQ(linkd.getNextAddr()->host, "10.0.0.2");
  // In the background the address stays on the list, so the same one is returned twice.
  platform::Application::sharedApplication().enterBackground();
  EXPECT_EQ(linkd.getNextAddr()->host, "10.0.0.1");
  EXPECT_EQ(linkd.getNextAddr()->host, "10.0.0.1");
}

TEST_F(LinkdTest, LosingTheNetworkEmptiesTheAddressListAndRegainingItReconnects) {
  StatusLog status;
  auto& linkd = LinkdManager::sharedInstance();
  linkd.addStatusListener(&status);
  ASSERT_EQ(loginAnn(), 200);
  // Makes sure the list holds something before the network goes, so that its emptying can be seen.
  linkd.parseIpInfos({IpInfo(0x0100000a, {1}, {})});
  EXPECT_FALSE(linkd.linkdAddrs().empty());
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  runUntilIdle();
  EXPECT_TRUE(linkd.linkdAddrs().empty());
  peer.closeLinkd(annUid);
  ASSERT_TRUE(runUntil([&] { return status.count("disconnected 12") == 1; }));
  runFor(10);
  // The one success is the login at the start.
  EXPECT_EQ(status.count("success"), 1u);  // no network: no reconnection
  platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
  EXPECT_TRUE(runUntil([&] { return status.count("success") == 2; }));
  // The regained network is cellular, and the read time-out follows the new profile.
  EXPECT_EQ(KivoEnv::ipReadTimeout(), 15);
}

TEST_F(LinkdTest, RefusedPrepareLoginReportsReason8AndAMissingLoginAnswerTimesOut) {
  StatusLog status;
  auto& linkd = LinkdManager::sharedInstance();
  linkd.addStatusListener(&status);
  // Keeps the reconnector from making logins of its own, which would disturb the counts and the
  // codes below.
  linkd.disableReconnect();
  peer.setPrepareLoginResult(500);
  EXPECT_EQ(loginAnn(), 8);
  peer.setPrepareLoginResult(200);
  peer.setLoginAnswer(false);
  int code = -1;
  // Auth type 3 works here although the first login failed: the location service had already
  // handed out a cookie before the link server refused.
  linkd.connect([&](int c) { code = c; });
  // The time-out is measured from about here, so the test waits until the login request has
  // reached the peer.
  ASSERT_TRUE(runUntil([&] { return peer.countOfUri(linkuri::kLoginLinkd) == 1; }));
  runFor(9.9);
  EXPECT_EQ(code, -1);
  // Passes the 10 second mark: no answer at 9.9, time-out code 2 by 10.1.
  runFor(0.2);
  EXPECT_EQ(code, 2);
}

// A login time-out belongs to the connection that started it. The first connection asks at T and
// is dropped; the second logs in at about T + 6. At T + 11 the first time-out has come due, and it
// must not bring down the second link.
TEST_F(LinkdTest, ALateLoginTimeoutOfADroppedConnectionLeavesTheNewOneAlone) {
  StatusLog status;
  auto& linkd = LinkdManager::sharedInstance();
  linkd.addStatusListener(&status);
  ASSERT_EQ(loginAnn(), 200);
  linkd.disconnect();
  linkd.disableReconnect();
  peer.setLoginAnswer(false);
  auto& link = linkd.linkManager();
  // Connects on the link manager directly, so no location login or address choice comes between
  // the steps.
  ASSERT_TRUE(link.connectHost("127.0.0.1", linkdPort));
  ASSERT_TRUE(runUntil([&] { return peer.countOfUri(linkuri::kLoginLinkd) == 2; }));
  peer.closeAll();
  // The client's own disconnect above counts under another reason (11), so this one is the close
  // by the peer.
  ASSERT_TRUE(runUntil([&] { return status.count("disconnected 12") == 1; }));
  runFor(6);
  peer.setLoginAnswer(true);
  ASSERT_TRUE(link.connectHost("127.0.0.1", linkdPort));
  ASSERT_TRUE(runUntil([&] { return link.linkdStatus() == LinkdLinkManager::kLoggedIn; }));
  runFor(5);  // the dropped connection's login time-out is due now
  EXPECT_EQ(link.linkdStatus(), LinkdLinkManager::kLoggedIn);
  EXPECT_EQ(status.count("fail 2"), 0u);
}

TEST_F(LinkdTest, SecondConnectWhileConnectingIsRefused) {
  auto& link = LinkdManager::sharedInstance().linkManager();
  // The link manager is used without a login before it, so the record is given a cookie by hand.
  KivoConfig::sharedInstance().userData().cookie = {1};
  ASSERT_TRUE(link.connectHost("127.0.0.1", linkdPort));
  EXPECT_FALSE(link.connectHost("127.0.0.1", linkdPort));
  kivotest::LogCapture log;
  Debug::setDebug(true);
  link.disconnect();
  EXPECT_TRUE(log.contains("already disconnected"));
  // The disconnect finds no established link, logs so and leaves the attempt under way as it was.
  EXPECT_EQ(link.linkdStatus(), LinkdLinkManager::kConnecting);
}

namespace {
// A second user of the same process: its own record, location service and link-server manager.
struct SecondClient {
  explicit SecondClient(const std::string& home)
      : config(platform::Paths::join(home, "bob.dat")), lbs(&config), linkd(&config, &lbs), trasmitter(&linkd, &config) {
    trasmitter.setDelegate(&inbox);
  }
  // The order of these members matters: each of the following three is built with pointers to ones
  // declared before it, and destruction runs the other way round.
  KivoConfig config;
  LbsManager lbs;
  LinkdManager linkd;
  TransparentTrasmitter trasmitter;
  Inbox inbox;
};
}  // namespace

TEST_F(LinkdTest, ATransparentTextTravelsBetweenTwoClients) {
  ASSERT_EQ(loginAnn(), 200);
  TransparentTrasmitter ann(&LinkdManager::sharedInstance());
  Inbox annInbox;
  ann.setDelegate(&annInbox);
  SecondClient bob(home());
  bob.config.userData().name = "bob";
  bob.config.userData().token = "tok-b";
  ASSERT_EQ(connect(bob.linkd, 1), 200);

  // The returned id is what ties the later result to this message.
  const int32_t id = ann.transparentMsg("hello bob", "bob");
  ASSERT_TRUE(runUntil([&] { return !bob.inbox.texts.empty() && !annInbox.results.empty(); }));
  EXPECT_EQ(bob.inbox.texts[0], (std::pair<std::string, std::string>{"ann", "hello bob"}));
  // The result 200 is Ann's outcome for the message, told under the id she got when sending.
  EXPECT_EQ(annInbox.results[0], (std::pair<int32_t, int>{id, 200}));
  // Bob's own acknowledgement reaches Ann and finds nothing left to report.
  ASSERT_TRUE(runUntil([&] { return peer.countOfUri(linkuri::kForwardToUser) == 2; }));
  // Gives a repeated send or a late time-out the time to show up; the result must stay the only
  // one and nothing may remain pending.
  runFor(12);
  EXPECT_EQ(annInbox.results.size(), 1u);
  EXPECT_EQ(ann.pendingCount(), 0u);

  // And back, by uid as well as name is what the server relays on.
  bob.trasmitter.transparentMsg("hi ann", "ann");
  ASSERT_TRUE(runUntil([&] { return annInbox.texts.size() == 1; }));
  EXPECT_EQ(annInbox.texts[0].first, "bob");
}

TEST_F(LinkdTest, OfflineTextIsDeliveredAfterLoginAndAcknowledged) {
  ASSERT_EQ(loginAnn(), 200);
  TransparentTrasmitter ann(&LinkdManager::sharedInstance());
  Inbox annInbox;
  ann.setDelegate(&annInbox);
  ann.transparentMsg("while you were away", "bob");
  // Both sides are awaited before Bob exists: the peer holds the text for him, and Ann has her
  // result although he is away.
  ASSERT_TRUE(runUntil([&] { return peer.offlineCount(bobUid) == 1 && !annInbox.results.empty(); }));

  SecondClient bob(home());
  bob.config.userData().name = "bob";
  bob.config.userData().token = "tok-b";
  ASSERT_EQ(connect(bob.linkd, 1), 200);
  ASSERT_TRUE(runUntil([&] { return bob.inbox.texts.size() == 1; }));
  EXPECT_EQ(bob.inbox.texts[0].second, "while you were away");
  // The peer lets go of the stored text once Bob acknowledges it; until then it would be offered
  // again.
  EXPECT_TRUE(runUntil([&] { return peer.offlineCount(bobUid) == 0; }));
  // Ann's login, with nothing waiting for her, sent no acknowledgement; the one counted is Bob's.
  EXPECT_EQ(peer.countOfUri(linkuri::kOfflineMsgAck), 1u);
}

TEST_F(LinkdTest, NoSecretTokenOrCookieReachesTheLog) {
  kivotest::LogCapture log;
  Debug::setDebug(true);
  setUser("ann", "tok-a");
  KivoConfig::sharedInstance().userData().appSecret = "S3CR3T-app";
  ASSERT_EQ(connect(LinkdManager::sharedInstance(), 1), 200);
  TransparentTrasmitter ann(&LinkdManager::sharedInstance());
  ann.transparentMsg("private words", "bob");
  runUntilIdle();
  Debug::setDebug(false);
  const auto cookie = KivoConfig::sharedInstance().userData().cookie;
  // Also guards the search below: an empty cookie would be found in any line and fail the test for
  // the wrong reason.
  ASSERT_FALSE(cookie.empty());
  const std::string cookieText(cookie.begin(), cookie.end());
  // The cookie is searched for in hex too, since binary data is often logged that way: the byte 10
  // becomes "0a".
  std::string cookieHex;
  for (uint8_t b : cookie) {
    // Two hex digits and the terminating zero.
    char h[3];
    snprintf(h, sizeof h, "%02x", b);
    cookieHex += h;
  }
  const auto lines = log.lines();
  // Without enough lines the search would pass simply because nothing was logged.
  EXPECT_GT(lines.size(), 20u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("tok-a"), std::string::npos) << line;
    EXPECT_EQ(line.find("S3CR3T"), std::string::npos) << line;
    EXPECT_EQ(line.find("private words"), std::string::npos) << line;
    EXPECT_EQ(line.find(cookieText), std::string::npos) << line;
    EXPECT_EQ(line.find(cookieHex), std::string::npos) << line;
  }
}

TEST_F(LinkdTest, LaunchIntoTheBackgroundConnectsWhenAskedToStayReachable) {
  auto& linkd = LinkdManager::sharedInstance();
  ASSERT_EQ(loginAnn(), 200);
  // Ends the link but keeps the cookie, which the launch into the background needs to log in
  // again.
  linkd.disconnect();
  platform::Application::sharedApplication().enterBackground();
  runUntilIdle();

  // Not asked to stay reachable, the launch registers no keep-alive handler.
  linkd.config().userData().keepBackground = false;
  linkd.applicationDidFinishLaunching();
  EXPECT_FALSE(platform::Application::sharedApplication().hasKeepAliveHandler());

  linkd.config().userData().keepBackground = true;
  linkd.applicationDidFinishLaunching();
  EXPECT_TRUE(platform::Application::sharedApplication().hasKeepAliveHandler());
  ASSERT_TRUE(runUntil([&] { return linkd.isConnected(); }));
  EXPECT_TRUE(linkd.linkManager().isPushMode());  // logged in while in the background
  ASSERT_TRUE(runUntil([&] { return peer.countOfUri(linkuri::kIMSleepPing) == 1; }));

  // Without a cookie the keep-alive handler removes itself.
  linkd.config().userData().cookie.clear();
  platform::Application::sharedApplication().fireKeepAliveHandler();
  EXPECT_FALSE(platform::Application::sharedApplication().hasKeepAliveHandler());
}

TEST_F(LinkdTest, GlobalLoginReusesTheSavedCookieAndLogoutClearsIt) {
  int code = -1;
  KivoGlobals::login("app", "secret", 2, 1, "ann", "tok-a", [&](int c) { code = c; });
  ASSERT_TRUE(runUntil([&] { return code != -1; }));
  EXPECT_EQ(code, 200);
  code = -1;
  KivoGlobals::login("app", "secret", 2, 1, "ann", "tok-a", [&](int c) { code = c; });
  // The answer is there without running the loop, since no server is asked.
  EXPECT_EQ(code, 200);  // already logged in

  // The link goes but the saved login stays, so the next call takes the cookie road through the
  // location service.
  LinkdManager::sharedInstance().disconnect();
  code = -1;
  KivoGlobals::login("app", "secret", 2, 1, "ann", "", [&](int c) { code = c; });
  ASSERT_TRUE(runUntil([&] { return code != -1; }));
  EXPECT_EQ(code, 200);
  EXPECT_EQ(peer.countOfUri(linkuri::kLoginLbs), 2u);  // the second with the cookie

  KivoGlobals::logout();
  // These checks follow without running the loop: called on the link loop, as here, logout has
  // done its work when it returns.
  EXPECT_FALSE(LinkdManager::sharedInstance().isConnected());
  EXPECT_FALSE(KivoConfig::sharedInstance().userData().isCookieValid());
  EXPECT_FALSE(LinkdManager::sharedInstance().reconnector().enable());
}

// While a location login is under way a further login must not fall back to the saved cookie, even
// a valid one. It stores the credentials it was given and joins the login already running, so both
// callers get that outcome.
TEST_F(LinkdTest, GlobalLoginDuringALocationLoginStoresTheNewCredentialsInsteadOfUsingTheCookie) {
  int code = -1;
  KivoGlobals::login("app", "secret", 2, 1, "ann", "tok-a", [&](int c) { code = c; });
  ASSERT_TRUE(runUntil([&] { return code != -1; }));
  ASSERT_EQ(code, 200);
  auto& linkd = LinkdManager::sharedInstance();
  linkd.disconnect();
  runUntilIdle();  // the disconnect's own outcome is delivered before the next login starts
  ASSERT_TRUE(KivoConfig::sharedInstance().userData().isCookieValid());

  KivoConfig::sharedInstance().userData().token.clear();  // only the credentials road stores it again
  std::vector<int> codes;
  linkd.connectWithAuthType(1, [&](int c) { codes.push_back(c); });
  ASSERT_TRUE(linkd.isLBSConnecting());
  kivotest::LogCapture log;
  Debug::setDebug(true);
  const platform::LogLevel level = platform::Logger::minimumLevel();
  // The lines looked for below may be under the usual level. The level is shared by the whole
  // process, so it is put back at the end.
  platform::Logger::setMinimumLevel(platform::LogLevel::Debug);
  KivoGlobals::login("app", "secret", 2, 1, "ann", "tok-a", [&](int c) { codes.push_back(c); });
  EXPECT_EQ(KivoConfig::sharedInstance().userData().token, "tok-a");  // not the cookie road
  EXPECT_TRUE(log.contains("LBS logining"));
  ASSERT_TRUE(runUntil([&] { return codes.size() == 2; }));
  EXPECT_EQ(codes, (std::vector<int>{200, 200}));
  // One for the login at the start and one shared by the two requests.
  EXPECT_EQ(peer.countOfUri(linkuri::kLoginLbs), 2u);  // both wait for the one location login under way
  EXPECT_TRUE(log.contains("linkd connectWithAuthType1 resCode=200"));
  platform::Logger::setMinimumLevel(level);
}

// Requests made during a location login join the waiting handlers: two answers come out of one
// location login and one link-server login.
TEST_F(LinkdTest, ARequestDuringTheLocationLoginWaitsForTheSameOutcome) {
  setUser("ann", "tok-a");
  std::vector<int> codes;
  auto& linkd = LinkdManager::sharedInstance();
  linkd.connectWithAuthType(1, [&](int c) { codes.push_back(c); });
  linkd.connectWithAuthType(1, [&](int c) { codes.push_back(c); });
  ASSERT_TRUE(runUntil([&] { return codes.size() == 2; }));
  EXPECT_EQ(codes, (std::vector<int>{200, 200}));
  EXPECT_EQ(peer.countOfUri(linkuri::kLoginLbs), 1u);
  EXPECT_EQ(peer.countOfUri(linkuri::kPrepareLoginLinkd), 1u);
}

// ---- the link on a host thread of its own ----

using LinkQueueHostTest = kivotest::KivoTest;

TEST_F(LinkQueueHostTest, WorkHandedOverRunsOnTheHostInOrderAndResultsComeBackOnTheMainThread) {
  // From here to the end of the scope the link loop belongs to another thread, so the main thread
  // is no longer on it.
  LinkHostThread host;
  EXPECT_FALSE(LinkQueue::isCurrent());
  EXPECT_NE(&LinkQueue::loop(), &platform::RunLoop::main());
  bool onHost = false;
  ASSERT_TRUE(LinkQueue::runAndWait([&] { onHost = LinkQueue::isCurrent() && !platform::RunLoop::isMainThread(); }));
  EXPECT_TRUE(onHost);

  // Written on the host thread alone and without a lock, which is why it is read there as well at
  // the end.
  std::vector<int> order;
  std::atomic<bool> back{false};
  bool backOnMain = false;
  for (int i = 0; i < 3; ++i) LinkQueue::run([&order, i] { order.push_back(i); });
  LinkQueue::post([&] {
    order.push_back(3);
    LinkQueue::toMain([&] {
      backOnMain = platform::RunLoop::isMainThread();
      back = true;
    });
  });
  // The blocks refer to locals of this test, so it waits for the last of them before going on.
  EXPECT_TRUE(runUntil([&] { return back.load(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(backOnMain);
  // Work queued from one thread keeps its order, whether handed over with run or with post.
  LinkQueue::runAndWait([&] { EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3})); });
}

namespace {
// Runs the scenarios with the link loop on a real second thread. The users are touched through
// calls that may come from any thread, or inside runAndWait.
class LinkdOnHostTest : public LinkdTest {
 protected:
  void TearDown() override {
    // The users live on the link loop and must be destroyed there, which needs the host thread
    // still running; it is stopped next, and the shared fixture is taken down last.
    LinkQueue::runAndWait([&] {
      ann.reset();
      bob.reset();
    });
    host.reset();
    LinkdTest::TearDown();
  }
  // Real waits for the servers and the host thread; generous for a loaded machine under sanitizers.
  bool waitFor(const std::function<bool()>& pred) { return runUntil(pred, std::chrono::seconds(60)); }
  // The handler is answered on the main thread, where this function waits too, so a plain int is
  // enough.
  int connectOnHost(LinkUser& user) {
    int code = -1;
    user.linkd.connectWithAuthType(1, [&](int c) { code = c; });
    EXPECT_TRUE(waitFor([&] { return code != -1; }));
    return code;
  }

  // Created with the fixture object, thus before SetUp runs, so the setup already finds the host
  // loop in place.
  std::unique_ptr<LinkHostThread> host = std::make_unique<LinkHostThread>();
  std::unique_ptr<LinkUser> ann;
  std::unique_ptr<LinkUser> bob;
};
}  // namespace

TEST_F(LinkdOnHostTest, LinkWorksOnItsHostThreadWithItsTimersOnTheManualClock) {
  LinkQueue::runAndWait([&] {
    ann = std::make_unique<LinkUser>(home(), "ann", "tok-a");
    bob = std::make_unique<LinkUser>(home(), "bob", "tok-b");
  });
  StatusLog status;
  ann->linkd.addStatusListener(&status);
  ASSERT_EQ(connectOnHost(*ann), 200);
  EXPECT_TRUE(ann->linkd.isConnected());

  // The first heartbeat goes with the login; the next is a timer of the host loop, due 5 s later on the
  // manual clock.
  ASSERT_TRUE(waitFor([&] { return pings() == 1; }));
  clock().advanceSeconds(4.9);
  // Moving the clock runs nothing by itself; an empty round trip gives the host loop a turn at the
  // new time before the count is read.
  LinkQueue::runAndWait([] {});
  EXPECT_EQ(pings(), 1u);
  clock().advanceSeconds(0.1);
  ASSERT_TRUE(waitFor([&] { return pings() == 2; }));

  ASSERT_EQ(connectOnHost(*bob), 200);
  EXPECT_GE(ann->trasmitter.transparentMsg("hello bob", "bob"), 0);
  ASSERT_TRUE(waitFor([&] { return !bob->receivedTexts().empty(); }));
  EXPECT_EQ(bob->receivedTexts()[0], (std::pair<std::string, std::string>{"ann", "hello bob"}));
  // The flag is written on the link loop, so it is read there.
  LinkQueue::runAndWait([&] { EXPECT_TRUE(bob->allOnLinkLoop); });

  ann->linkd.disconnect();
  ASSERT_TRUE(waitFor([&] { return status.count("disconnected 11") == 1; }));
  // The complete list shows each event told once and in order, with 11 as the reason of the
  // client's own disconnect.
  EXPECT_EQ(status.events, (std::vector<std::string>{"connecting", "success", "disconnected 11"}));
  EXPECT_TRUE(status.allOnMain);
  // The listener is a local of this test while Ann lives until TearDown, so it must be removed
  // before it goes out of scope.
  ann->linkd.removeStatusListener(&status);
}
