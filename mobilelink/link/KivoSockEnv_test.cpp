#include "mobilelink/link/KivoSockEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "mobilelink/link/KivoAsyncSocket.h"
#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/util/SdkUtil.h"
#include "mobilelink/wire/LinkMessages.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"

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
  size_t linesWith(const std::string& text) const {
    const auto lines = log.lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  kivotest::LogCapture log;
};

// Holds the socket thread inside a block until released.
class Blocker {
 public:
  explicit Blocker(KivoSockEnv& env) {
    env.post([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      inside_ = true;
      cv_.wait(lock, [this] { return released_; });
    });
  }
  ~Blocker() { release(); }
  bool inside() {
    std::lock_guard<std::mutex> lock(mutex_);
    return inside_;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool inside_ = false;
  bool released_ = false;
};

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

TEST_F(SockEnvTest, ABlockedSocketThreadIsReportedAtTheFourthTick) {
  KivoSockEnv& env = KivoSockEnv::instance();
  ASSERT_TRUE(runUntil([&] { return linesWith("WatchDog reset") == 1; }));
  Blocker blocker(env);
  ASSERT_TRUE(runUntil([&] { return blocker.inside(); }));
  runFor(30);
  EXPECT_TRUE(log.contains("WatchDog timer: count=3"));
  EXPECT_FALSE(log.contains("WatchDog exit"));
  runFor(10);
  EXPECT_TRUE(log.contains("WatchDog timer: count=4"));
  EXPECT_TRUE(log.contains("WatchDog exit"));
  EXPECT_EQ(KivoEnv::netWatchDog().stuckTicks(), 1u);
  // Once free, the thread's overdue timer sets the count back.
  blocker.release();
  ASSERT_TRUE(runUntil([&] { return KivoEnv::netWatchDog().count() == 0; }));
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
  PCS_LoginLbs req;
  req.appId = "app";
  req.authType = 1;
  req.userId = "ann";
  req.token = platform::Bytes{'t', 'o', 'k'};
  sock->sendData(ProtoUtil::packProto(linkuri::kLoginLbs, req)->data());
  ASSERT_TRUE(runUntil([&] { return owner.packets == 1; }));
  EXPECT_EQ(owner.offMain, 0);

  // A detached owner hears nothing more, though its socket still reports.
  events->detach();
  sock->sendData(ProtoUtil::packProto(linkuri::kLoginLbs, req)->data());
  ASSERT_TRUE(runUntil([&] { return peer.countOfUri(linkuri::kLoginLbs) == 2; }));
  // The answer and then the loss reach the forwarder in order; the socket lets go of it at the loss, and
  // the forwarded events let go of it once they have run.
  peer.stop();
  ASSERT_TRUE(runUntil([&] { return events.use_count() == 1; }));
  EXPECT_EQ(owner.packets, 1);
  EXPECT_EQ(owner.offMain, 0);
}
