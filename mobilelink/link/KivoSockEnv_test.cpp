#include "mobilelink/link/KivoSockEnv.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "mobilelink/link/KivoAsyncSocket.h"
#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/util/SdkUtil.h"
#include "mobilelink/wire/LinkMessages.h"
#include "platform/device/Application.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"
#include "testing/support/mobilelink/link/LinkTestFixture.h"

namespace {

class SockEnvTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    Debug::setDebug(true);
  }
  void TearDown() override {
    Debug::setDebug(false);
    KivoTest::TearDown();
  }
  void freeStuckThreadAt(const std::string& text, bool replaced);
  size_t linesWith(const std::string& text) const {
    const auto lines = log.lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  kivotest::LogCapture log;
};

// Holds the socket thread inside a block until released. The block shares its state, so the blocker may
// go while the freed thread is still leaving the block.
class Blocker {
 public:
  explicit Blocker(KivoSockEnv& env) : state_(std::make_shared<State>()) {
    env.post([state = state_] {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->inside = true;
      state->cv.wait(lock, [&state] { return state->released; });
    });
  }
  ~Blocker() { release(); }
  bool inside() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->inside;
  }
  void release() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->released = true;
    state_->cv.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool inside = false;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};

platform::Bytes loginPacket() {
  PCS_LoginLbs req;
  req.appId = "app";
  req.authType = 1;
  req.userId = "ann";
  req.token = platform::Bytes{'t', 'o', 'k'};
  return ProtoUtil::packProto(linkuri::kLoginLbs, req)->data();
}

// How many threads of this process carry the name.
size_t threadsNamed(const std::string& name) {
  size_t n = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++n;
  }
  closedir(dir);
  return n;
}

// Runs a block whenever a log line holds the text (on the thread that logs it).
class OnLogLine : public platform::LogWriter {
 public:
  OnLogLine(std::string text, std::function<void()> action)
      : text_(std::move(text)), action_(std::move(action)) {}
  void write(const platform::LogRecord&, const std::string& line) override {
    if (line.find(text_) != std::string::npos) action_();
  }

 private:
  std::string text_;
  std::function<void()> action_;
};

// A socket's events, counted, with whether each came on the socket thread in service.
struct Counted : KivoAsyncSocketDelegate {
  std::atomic<int> connected{0}, failed{0}, lost{0}, offThread{0};
  void kivosockConnected(KivoAsyncSocket&) override { note(connected); }
  void kivosockConnectFail(KivoAsyncSocket&) override { note(failed); }
  void kivosockDisconnected(KivoAsyncSocket&) override { note(lost); }
  void kivosock(KivoAsyncSocket&, const platform::Bytes&) override {}
  void note(std::atomic<int>& counter) {
    if (!KivoSockEnv::instanceShared()->isCurrent()) ++offThread;
    ++counter;
  }
};

std::shared_ptr<KivoAsyncSocket> openCiphered(Counted& events, uint16_t port) {
  auto sock = KivoAsyncSocket::initWithHost("127.0.0.1", port);
  sock->setEnableCrypt(true);
  sock->setDataDelegate(&events);
  sock->connect();
  return sock;
}

}  // namespace

TEST_F(SockEnvTest, WatchDogCountsTicksAndReportsTheFourthWithoutAReset) {
  WatchDog dog;
  dog.start();
  dog.start();  // already running: no second timer
  EXPECT_EQ(linesWith("WatchDog start"), 1u);
  runFor(30);
  EXPECT_EQ(dog.count(), 3u);
  EXPECT_FALSE(log.contains("WatchDog exit"));
  EXPECT_EQ(dog.stuckTicks(), 0u);
  runFor(10);
  EXPECT_EQ(dog.count(), 4u);
  EXPECT_TRUE(log.contains("WatchDog timer: count=4"));
  EXPECT_EQ(linesWith("WatchDog exit"), 1u);
  EXPECT_EQ(dog.stuckTicks(), 1u);

  dog.reset();
  EXPECT_EQ(dog.count(), 0u);
  runFor(10);
  EXPECT_EQ(dog.count(), 1u);
  dog.stop();
  runFor(60);
  EXPECT_EQ(dog.count(), 0u);
  EXPECT_EQ(linesWith("WatchDog exit"), 1u);
}

TEST_F(SockEnvTest, TheSocketThreadsTimerKeepsTheWatchDogDown) {
  KivoSockEnv& env = KivoSockEnv::instance();
  ASSERT_TRUE(runUntil([&] { return linesWith("WatchDog reset") == 1; }));  // at once on start
  // Step the clock 8 seconds at a time and let the socket thread run its timer after each step: the main
  // loop's ticks at 10, 20, 30 and 40 seconds each find the count just reset (at 40 the two are due
  // together, so the last step to 48 makes the order of that pair plain).
  for (size_t step = 1; step <= 6; ++step) {
    runFor(8);
    ASSERT_TRUE(runUntil([&] { return linesWith("WatchDog reset") == step + 1; })) << step;
  }
  EXPECT_EQ(linesWith("WatchDog timer: count=1"), 4u);
  EXPECT_FALSE(log.contains("WatchDog timer: count=2"));
  EXPECT_FALSE(log.contains("WatchDog exit"));
  EXPECT_EQ(KivoEnv::netWatchDog().count(), 0u);
  EXPECT_NE(env.pthread(), pthread_t{});
}

TEST_F(SockEnvTest, WatchDogCallsItsStuckHandlerOnceAndCountsAgainFromZero) {
  WatchDog dog;
  int calls = 0;
  dog.setStuckHandler([&] {
    ++calls;
    EXPECT_EQ(dog.count(), 0u);  // called with the lock released
  });
  dog.start();
  runFor(40);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(linesWith("WatchDog exit"), 1u);
  runFor(30);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dog.count(), 3u);
  runFor(10);
  EXPECT_EQ(calls, 2);
  dog.stop();
}

TEST_F(SockEnvTest, AStuckSocketThreadIsReplacedAndItsSocketsAreReportedLost) {
  kivotest::MobileLinkPeer peer;
  const uint16_t port = peer.addLbs();
  ASSERT_TRUE(peer.start());
  auto stuck = KivoSockEnv::instanceShared();
  ASSERT_TRUE(runUntil([&] { return linesWith("WatchDog reset") == 1; }));
  Counted first;
  auto sock = openCiphered(first, port);
  ASSERT_TRUE(runUntil([&] { return first.connected == 1; }));
  Blocker blocker(*stuck);
  ASSERT_TRUE(runUntil([&] { return blocker.inside(); }));

  runFor(30);
  EXPECT_EQ(KivoSockEnv::instanceShared().get(), stuck.get());
  EXPECT_FALSE(log.contains("WatchDog exit"));
  runFor(10);
  EXPECT_TRUE(log.contains("WatchDog timer: count=4"));
  EXPECT_TRUE(log.contains("WatchDog exit"));
  auto fresh = KivoSockEnv::instanceShared();
  EXPECT_NE(fresh.get(), stuck.get());
  // The owner hears the loss from the new thread while the old one is still held.
  ASSERT_TRUE(runUntil([&] { return first.lost == 1; }));
  EXPECT_EQ(first.offThread, 0);
  EXPECT_EQ(threadsNamed(KivoSockEnv::kThreadName), 2u);
  ASSERT_TRUE(runUntil([&] { return KivoEnv::netWatchDog().count() == 0; }));  // the new thread's timer

  // New connections work on the new thread.
  Counted second;
  auto sock2 = openCiphered(second, port);
  ASSERT_TRUE(runUntil([&] { return second.connected == 1; }));
  EXPECT_EQ(second.offThread, 0);
  // Work for the frozen socket goes nowhere.
  sock->sendData(loginPacket());

  // Freed, the old thread ends; dropping the frozen socket closes its connection.
  blocker.release();
  ASSERT_TRUE(runUntil([&] { return threadsNamed(KivoSockEnv::kThreadName) == 1; }));
  sock.reset();
  ASSERT_TRUE(runUntil([&] { return peer.openConnections() == 1; }));
  EXPECT_EQ(peer.countOfUri(linkuri::kLoginLbs), 0u);  // the server read up to the close: nothing was sent
  sock2->sendData(loginPacket());
  ASSERT_TRUE(runUntil([&] { return peer.countOfUri(linkuri::kLoginLbs) == 1; }));
  EXPECT_EQ(first.lost, 1);
  EXPECT_EQ(first.connected + first.failed, 1);
  // The answer may be reaching the listener on the socket thread right now: the socket lets go of it
  // (waiting for a call in progress) before the listener goes.
  sock2->setDataDelegate(nullptr);
}

// Blocks the socket thread, frees it when a log line with the text is written during the watchdog's fourth
// tick, and checks that one socket thread is left, serving connections and keeping the watchdog down.
void SockEnvTest::freeStuckThreadAt(const std::string& text, bool replaced) {
  kivotest::MobileLinkPeer peer;
  const uint16_t port = peer.addLbs();
  ASSERT_TRUE(peer.start());
  auto stuck = KivoSockEnv::instanceShared();
  ASSERT_TRUE(runUntil([&] { return linesWith("WatchDog reset") == 1; }));
  auto blocker = std::make_shared<Blocker>(*stuck);
  struct FreeAtExit {
    std::shared_ptr<Blocker> blocker;
    ~FreeAtExit() { blocker->release(); }  // also when a check fails before the log line came
  } freeAtExit{blocker};
  ASSERT_TRUE(runUntil([&] { return blocker->inside(); }));
  runFor(30);
  platform::Logger::addWriter(std::make_shared<OnLogLine>(text, [blocker] { blocker->release(); }));
  runFor(10);
  ASSERT_TRUE(log.contains("WatchDog exit"));
  auto now = KivoSockEnv::instanceShared();
  EXPECT_EQ(now != stuck, replaced);
  EXPECT_EQ(log.contains("socket thread answered"), !replaced);
  ASSERT_TRUE(runUntil([&] { return threadsNamed(KivoSockEnv::kThreadName) == 1; }));
  EXPECT_TRUE(now->serves(now->generation()));
  Counted events;
  auto sock = openCiphered(events, port);
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  EXPECT_EQ(events.offThread, 0);
  for (int i = 0; i < 6; ++i) {
    const size_t resets = linesWith("WatchDog reset");
    runFor(8);
    ASSERT_TRUE(runUntil([&] { return linesWith("WatchDog reset") > resets; })) << i;
  }
  EXPECT_EQ(linesWith("WatchDog exit"), 1u);
  EXPECT_EQ(threadsNamed(KivoSockEnv::kThreadName), 1u);
}

TEST_F(SockEnvTest, AThreadFreedAsTheWatchDogGivesUpAnswersAndIsKept) {
  freeStuckThreadAt("WatchDog exit", false);
}

TEST_F(SockEnvTest, AThreadFreedWhileItIsBeingReplacedEndsAndLeavesOneSocketThread) {
  freeStuckThreadAt("socket thread replaced", true);
}

TEST_F(SockEnvTest, ASecondStartIsRefused) {
  KivoSockEnv& env = KivoSockEnv::instance();
  EXPECT_FALSE(log.contains("socket thread already running!"));
  env.start();
  EXPECT_TRUE(log.contains("socket thread already running!"));
  EXPECT_EQ(&KivoSockEnv::instance(), &env);
  EXPECT_TRUE(KivoEnv::netWatchDog().isRunning());
}

namespace {
// An owner of a socket: records where its events arrive.
struct Owner : KivoAsyncSocketDelegate {
  int connected = 0, packets = 0, offMain = 0;
  void kivosockConnected(KivoAsyncSocket&) override { note(connected); }
  void kivosockConnectFail(KivoAsyncSocket&) override { ++offMain; }
  void kivosockDisconnected(KivoAsyncSocket&) override { ++offMain; }
  void kivosock(KivoAsyncSocket&, const platform::Bytes&) override { note(packets); }
  void note(int& counter) {
    if (!platform::RunLoop::isMainThread()) ++offMain;
    ++counter;
  }
};
}  // namespace

namespace {

struct LinkStatus : LinkdStatusDelegate {
  std::atomic<int> successes{0}, socketLosses{0};
  void linkdConnecting() override {}
  void linkdLoginSuccess() override { ++successes; }
  void linkdLoginFail(int) override {}
  void linkdDisconnected(int reason) override {
    if (reason == LinkdLinkManager::kReasonSocket) ++socketLosses;
  }
};

class SocketThreadRestartTest : public MobileLinkTest {};

}  // namespace

TEST_F(SocketThreadRestartTest, AfterAStuckSocketThreadIsReplacedTheUserIsBackOnline) {
  platform::Application::sharedApplication().becomeActive();
  setUser("ann", "tok-a");
  auto& linkd = LinkdManager::sharedInstance();
  LinkStatus status;
  linkd.addStatusListener(&status);
  int code = -1;
  linkd.connectWithAuthType(1, [&](int c) { code = c; });
  ASSERT_TRUE(runUntil([&] { return code != -1; }));
  ASSERT_EQ(code, 200);
  ASSERT_TRUE(runUntil([&] { return peer.isOnline(annUid); }));
  // In the background the heartbeat is slow (20 s), so it is the watchdog that notices the stuck thread.
  platform::Application::sharedApplication().enterBackground();
  runUntilIdle();

  auto stuck = KivoSockEnv::instanceShared();
  Blocker blocker(*stuck);
  ASSERT_TRUE(runUntil([&] { return blocker.inside(); }));
  runFor(40);
  EXPECT_NE(KivoSockEnv::instanceShared().get(), stuck.get());
  // The link is reported lost, and the reconnection logs in again through the new thread.
  ASSERT_TRUE(runUntil([&] { return status.socketLosses == 1; }));
  ASSERT_TRUE(runUntil([&] { return status.successes == 2 && linkd.isConnected(); }));
  EXPECT_EQ(peer.countOfUri(linkuri::kLoginLinkd), 2u);
  EXPECT_TRUE(peer.isOnline(annUid));

  blocker.release();
  ASSERT_TRUE(runUntil([&] { return threadsNamed(KivoSockEnv::kThreadName) == 1; }));
  linkd.removeStatusListener(&status);
}

TEST_F(SockEnvTest, OwnersHearTheirSocketsEventsOnTheirOwnQueue) {
  kivotest::MobileLinkPeer peer;
  const uint16_t port = peer.addLbs();
  peer.addUser("ann", "tok");
  peer.start();
  Owner owner;
  auto events = SockEventForwarder::create(&owner, LinkQueue::post);
  auto sock = KivoAsyncSocket::initWithHost("127.0.0.1", port);
  sock->setEnableCrypt(true);
  sock->setDataDelegate(events);
  sock->connect();
  ASSERT_TRUE(runUntil([&] { return owner.connected == 1; }));
  sock->sendData(loginPacket());
  ASSERT_TRUE(runUntil([&] { return owner.packets == 1; }));
  EXPECT_EQ(owner.offMain, 0);

  // A detached owner hears nothing more, though its socket still reports.
  events->detach();
  sock->sendData(loginPacket());
  ASSERT_TRUE(runUntil([&] { return peer.countOfUri(linkuri::kLoginLbs) == 2; }));
  // The answer and then the loss reach the forwarder in order; the socket lets go of it at the loss, and
  // the forwarded events let go of it once they have run.
  peer.stop();
  ASSERT_TRUE(runUntil([&] { return events.use_count() == 1; }));
  EXPECT_EQ(owner.packets, 1);
  EXPECT_EQ(owner.offMain, 0);
}

// Sockets let go on the main thread while another thread stops their socket thread: each either drops
// its watch from the still running loop or, once the loop is stopping, only closes its descriptor; none
// reaches into a loop that is being freed (the sanitizer builds catch that).
TEST_F(SockEnvTest, SocketsDroppedWhileTheirThreadStopsLeaveItsLoopAlone) {
  kivotest::MobileLinkPeer peer;
  const uint16_t port = peer.addLbs();
  ASSERT_TRUE(peer.start());
  for (int round = 0; round < 4; ++round) {
    constexpr int kSockets = 8;
    Counted events;
    std::vector<std::shared_ptr<KivoAsyncSocket>> socks;
    for (int i = 0; i < kSockets; ++i) socks.push_back(openCiphered(events, port));
    ASSERT_TRUE(runUntil([&] { return events.connected == kSockets; }));
    for (auto& s : socks) s->setDataDelegate(nullptr);
    std::atomic<bool> go{false};
    std::thread stopper([&go] {
      while (!go) std::this_thread::yield();
      KivoSockEnv::resetSharedObject();
    });
    go = true;
    while (!socks.empty()) socks.pop_back();
    stopper.join();
    ASSERT_TRUE(runUntil([&] { return peer.openConnections() == 0; }));
  }
}
