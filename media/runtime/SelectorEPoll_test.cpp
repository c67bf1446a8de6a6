/*
 * Drives the loop pass by pass on the test's own thread, with socketpairs for traffic and a clock
 * that the tests step forward themselves. The fake sockets and seconds timers append their names
 * to one shared log, and each test compares that log with the exact order it expects; takeLog()
 * empties it, so every comparison covers only what came since the last. Two tests run the loop on
 * a second thread and read the log after joining it. The TimerHandler cases call the timers
 * directly, with no loop at all.
 */
#include "media/runtime/SelectorEPoll.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/runtime/MachClock.h"
#include "platform/core/Log.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace {

using namespace kivomobile_network;
using namespace std::chrono_literals;

// A socket over one end of a socketpair that records what the loop calls.
class FakeSocket : public SocketBase {
 public:
  // Takes over fd and closes it later, but does not register itself: the loop knows the socket
  // only after SetEvent(). The loop and the log must outlive it.
  FakeSocket(SelectorEPoll* loop, int fd, std::vector<std::string>* log, std::string name)
      : SocketBase(1), loop_(loop), log_(log), name_(std::move(name)) {
    fd_ = fd;
  }
  ~FakeSocket() override {
    // Tells the loop first, since it keeps plain pointers and would otherwise call into a dead
    // object. The loop must therefore still exist when a socket goes.
    loop_->record_removed(this);
    close();
  }
  void checkTimeout(uint32_t) override { log_->push_back(name_ + ":timeout"); }
  int onReadable() override {
    log_->push_back(name_ + ":read");
    char buf[256];
    // Empties the socket without blocking, so that the next poll() does not report the same bytes
    // again. Several bytes waiting together thus make one read entry.
    while (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
    if (onRead) onRead();
    return 0;
  }
  int onWritable() override {
    log_->push_back(name_ + ":write");
    return 0;
  }
  void onError() override { log_->push_back(name_ + ":error"); }
  int close() override {
    // The -1 check makes a second close harmless, as when the destructor follows an explicit
    // close(); the number may belong to another descriptor by then.
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
    return 0;
  }
  int sendPacket(uint32_t, uint16_t, const kivomobile::sox::Marshallable&, uint32_t) override { return 0; }
  int sendBin(uint32_t, uint16_t, const void*, uint32_t) override { return 0; }
  UserConnData* getParamData() override { return nullptr; }
  void setTimeout(uint32_t) override {}

  std::function<void()> onRead;

 private:
  SelectorEPoll* loop_;
  std::vector<std::string>* log_;
  std::string name_;
};

// A seconds timer whose callback logs its name, runs the optional action and answers keep. With
// keep false the loop drops it after its first call.
class SecTimer : public TimerHandler {
 public:
  SecTimer(std::vector<std::string>* log, std::string name, bool keep = true)
      : log_(log), name_(std::move(name)), keep_(keep) {}
  bool Timer() override {
    log_->push_back(name_);
    if (action) action();
    return keep_;
  }
  std::function<void()> action;

 private:
  std::vector<std::string>* log_;
  std::string name_;
  bool keep_;
};

// A millisecond timer that counts its calls; the count is raised before the action runs.
class MsTimer : public TimerHandler2 {
 public:
  void Timer2() override {
    ++calls;
    if (action) action();
  }
  int calls = 0;
  std::function<void()> action;
};

class Prepare : public IPrepareTimerCheck {
 public:
  explicit Prepare(std::vector<std::string>* log) : log_(log) {}
  void prepareTimerCheck() override { log_->push_back("prepare"); }

 private:
  std::vector<std::string>* log_;
};

class SelectorEPollTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // Start the loop's clock well past zero so that second timers have whole seconds behind them.
    kivomobile::MachClock::instance()->tick();
    clock().advanceSeconds(5);
    // Built only after the clock was moved, because the constructor takes the current time as the
    // starting point of both timer checks.
    loop_ = std::make_unique<SelectorEPoll>();
    loop_->init();
  }
  void TearDown() override {
    for (int fd : peers_) ::close(fd);
    // Sockets and timers local to a test body are gone by now. That is fine because no pass
    // follows and the loop's destructor does not follow the pointers it holds.
    loop_.reset();
    KivoTest::TearDown();
  }

  // A socket on one end of a fresh socketpair; the other end is returned through peer.
  std::unique_ptr<FakeSocket> makeSocket(const std::string& name, int* peer = nullptr) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The fixture keeps the far end open until TearDown, so a test sees a hang-up only when it
    // causes one itself.
    peers_.push_back(fds[1]);
    if (peer) *peer = fds[1];
    return std::make_unique<FakeSocket>(loop_.get(), fds[0], &log_, name);
  }

  void pass() { loop_->runOnce(); }
  std::vector<std::string> takeLog() {
    std::vector<std::string> out;
    out.swap(log_);
    return out;
  }

  std::unique_ptr<SelectorEPoll> loop_;
  std::vector<std::string> log_;
  std::vector<int> peers_;
};

using Log = std::vector<std::string>;

// A fresh socketpair has buffer space and is writable at once, so one byte from the peer makes the
// socket ready for both in the same pass.
TEST_F(SelectorEPollTest, ReadyForReadingAndWritingIsReadFirst) {
  int peer;
  auto s = makeSocket("s", &peer);
  loop_->SetEvent(s.get(), 0, kEventRead | kEventWrite);
  ASSERT_EQ(::send(peer, "x", 1, 0), 1);
  pass();
  EXPECT_EQ(takeLog(), (Log{"s:read", "s:write"}));
}

TEST_F(SelectorEPollTest, ReadCallbackThatClosesTheSocketSkipsItsWrite) {
  int peer;
  auto s = makeSocket("s", &peer);
  // Sets the descriptor to -1 while the object lives on. The loop checks for that between the two
  // callbacks, although poll() had reported the socket writable too.
  s->onRead = [&] { s->close(); };
  loop_->SetEvent(s.get(), 0, kEventRead | kEventWrite);
  ::send(peer, "x", 1, 0);
  pass();
  EXPECT_EQ(takeLog(), (Log{"s:read"}));
}

// The socket is writable as well as hung up, yet only the error is logged: the loop leaves a
// socket after onError().
TEST_F(SelectorEPollTest, HangUpWithoutReadInterestIsAnError) {
  int peer;
  auto s = makeSocket("s", &peer);
  loop_->SetEvent(s.get(), 0, kEventWrite);
  ::shutdown(peer, SHUT_RDWR);
  pass();
  EXPECT_EQ(takeLog(), (Log{"s:error"}));
}

TEST_F(SelectorEPollTest, DescriptorsAboveTheOldSetLimitAreServiced) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // Past 1024 when the process may open that many, else past 100.
  const int high = limit.rlim_cur > 1200 ? 1100 : 150;
  int peer;
  auto s = makeSocket("s", &peer);
  // Copies the descriptor to the lowest free number at or above high. Both numbers name the same
  // socket, so closing the low one below leaves the pair connected.
  const int moved = fcntl(s->fd(), F_DUPFD_CLOEXEC, high);
  ASSERT_GE(moved, high);
  s->close();
  auto highSocket = std::make_unique<FakeSocket>(loop_.get(), moved, &log_, "high");
  loop_->SetEvent(highSocket.get(), 0, kEventRead);
  ::send(peer, "x", 1, 0);
  pass();
  EXPECT_EQ(takeLog(), (Log{"high:read"}));
}

TEST_F(SelectorEPollTest, SocketDestroyedByAnEarlierCallbackIsNotCalled) {
  int peerA, peerB;
  auto a = makeSocket("a", &peerA);
  auto b = makeSocket("b", &peerB);
  // The loop walks its sockets in address order, so the one at the lower address is called first.
  // Which of the two that is differs from run to run and has to be found out here.
  FakeSocket* low = a.get() < b.get() ? a.get() : b.get();
  // A reference to the owning pointer, so that reset() in the callback really destroys the socket
  // while its readiness is still waiting in the pass.
  std::unique_ptr<FakeSocket>& victim = low == a.get() ? b : a;
  const std::string lowName = low == a.get() ? "a" : "b";
  low->onRead = [&] { victim.reset(); };
  loop_->SetEvent(a.get(), 0, kEventRead);
  loop_->SetEvent(b.get(), 0, kEventRead);
  ::send(peerA, "x", 1, 0);
  ::send(peerB, "x", 1, 0);
  pass();
  EXPECT_EQ(takeLog(), (Log{lowName + ":read"}));
  // Purged: later passes (and their second timeouts) never touch it again.
  clock().advanceSeconds(2);
  pass();
  EXPECT_EQ(takeLog(), (Log{lowName + ":timeout"}));
}

TEST_F(SelectorEPollTest, SocketWithoutInterestStillGetsSecondTimeouts) {
  int peer;
  auto s = makeSocket("s", &peer);
  // Registers with no interest bits. The byte sent next is never read, but the socket takes part
  // in the timeout checks.
  loop_->SetEvent(s.get(), 0, 0);
  ::send(peer, "x", 1, 0);
  clock().advance(1000ms);
  pass();  // exactly 1000 ms: not yet a second pass
  EXPECT_EQ(takeLog(), Log{});
  clock().advance(1ms);
  pass();
  EXPECT_EQ(takeLog(), (Log{"s:timeout"}));
}

TEST_F(SelectorEPollTest, SetEventClearsThenSets) {
  auto s = makeSocket("s");
  loop_->SetEvent(s.get(), 0, kEventWrite);
  // The same bit is in both arguments. It survives because clearing comes before setting.
  loop_->SetEvent(s.get(), kEventWrite, kEventWrite);
  EXPECT_EQ(s->events.load(), kEventWrite);
  // 4 is neither the read nor the write bit, so the call changes no interest.
  loop_->SetEvent(s.get(), 4, 4);
  EXPECT_EQ(s->events.load(), kEventWrite);
  loop_->SetEvent(s.get(), kEventWrite, kEventRead);
  EXPECT_EQ(s->events.load(), kEventRead);
  loop_->SetEvent(nullptr, 0, 1);  // ignored
}

TEST_F(SelectorEPollTest, SocketRegisteredAgainAtARemovedAddressStaysRegistered) {
  int peer;
  auto s = makeSocket("s", &peer);
  loop_->record_removed(s.get());  // as if an earlier socket at this address was destroyed in this pass
  // The address is marked as removed, so this registration goes to the waiting set. The first pass
  // does not poll it, the purge at its end moves it over, and the unread byte is found by the
  // second pass.
  loop_->SetEvent(s.get(), 0, kEventRead);
  EXPECT_TRUE(loop_->isRemoved(s.get()));
  ::send(peer, "x", 1, 0);
  pass();  // still taken for the destroyed one during this pass
  EXPECT_EQ(takeLog(), Log{});
  EXPECT_FALSE(loop_->isRemoved(s.get()));
  pass();
  EXPECT_EQ(takeLog(), (Log{"s:read"}));
}

TEST_F(SelectorEPollTest, AddedTimerIsCheckedAtTheNextPass) {
  kivotest::LogCapture memory;
  // The message looked for below is logged at level D, which a minimum of Info would suppress.
  platform::Logger::setMinimumLevel(platform::LogLevel::Debug);
  // The clock is at least 5 s along, so with last 0 and period 1 the timer is due in the immediate
  // pass.
  SecTimer t(&log_, "t");  // no InitTimer: period 1, last 0
  loop_->addTimerHandler(&t);
  pass();
  memory.stop();
  platform::Logger::setMinimumLevel(platform::LogLevel::Info);
  EXPECT_EQ(takeLog(), (Log{"t"}));
  EXPECT_TRUE(memory->contains("selector:timer check immediately."));

  pass();  // no second pass yet, nothing queued
  EXPECT_EQ(takeLog(), Log{});
  clock().advance(1001ms);
  pass();
  EXPECT_EQ(takeLog(), (Log{"t"}));
}

TEST_F(SelectorEPollTest, TimerAnsweringFalseIsDropped) {
  SecTimer once(&log_, "once", false);
  // With period 0 the timer would be due in every timer pass; a single entry after two passes
  // shows that it was dropped.
  once.InitTimer(0);
  loop_->addTimerHandler(&once);
  pass();
  clock().advance(1001ms);
  pass();
  EXPECT_EQ(takeLog(), (Log{"once"}));
}

// Each request cancels the opposite one still queued. The timer added last is called in the
// immediate pass and again a second later, hence two entries; the one removed last is never
// called.
TEST_F(SelectorEPollTest, LatestOfAddAndRemoveBeforeThePassWins) {
  SecTimer added(&log_, "added"), removed(&log_, "removed");
  added.InitTimer(0);
  removed.InitTimer(0);
  loop_->addTimerHandler(&removed);
  loop_->removeTimerHandler(&removed);
  loop_->removeTimerHandler(&added);
  loop_->addTimerHandler(&added);
  pass();
  clock().advance(1001ms);
  pass();
  EXPECT_EQ(takeLog(), (Log{"added", "added"}));
}

TEST_F(SelectorEPollTest, TimerRemovedByAnEarlierCallbackOfThePassIsSkipped) {
  SecTimer a(&log_, "a"), b(&log_, "b");
  a.InitTimer(0);
  b.InitTimer(0);
  // Timers are called in address order too, so the lower one has to do the removing for the higher
  // one to be still pending.
  SecTimer* low = &a < &b ? &a : &b;
  SecTimer* high = low == &a ? &b : &a;
  low->action = [&] { loop_->removeTimerHandler(high); };
  loop_->addTimerHandler(&a);
  loop_->addTimerHandler(&b);
  pass();
  EXPECT_EQ(takeLog(), (Log{low == &a ? "a" : "b"}));
}

// A callback that waits for a lock another thread holds while that thread adds and removes timers: the
// callbacks run without the selector's lock, so the other thread is not stuck behind the pass.
TEST_F(SelectorEPollTest, TimerCallbackWaitingForALockDoesNotBlockAddOrRemoveFromItsHolder) {
  std::mutex ownerLock;
  std::atomic<bool> entered{false};
  // Needs no atomic: the loop thread writes it, and this thread reads it only after join().
  bool gotLock = false;
  SecTimer waiting(&log_, "waiting", false), other(&log_, "other");
  waiting.InitTimer(0);
  waiting.action = [&] {
    entered = true;
    // Bounded so that a regression fails the test instead of hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (!(gotLock = ownerLock.try_lock()) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(1ms);
    if (gotLock) ownerLock.unlock();
  };
  loop_->addTimerHandler(&waiting);

  // Taken before the thread starts, so the callback cannot get the lock until it is released
  // below.
  ownerLock.lock();
  std::thread loopThread([&] { pass(); });
  while (!entered) std::this_thread::yield();
  // The callback is running and waiting at this point. If the pass held the timer lock, this call
  // would block with ownerLock taken, and the callback would give up after 30 s with gotLock
  // false.
  loop_->addTimerHandler(&other);
  loop_->removeTimerHandler(&other);
  ownerLock.unlock();
  loopThread.join();
  EXPECT_TRUE(gotLock);
  EXPECT_EQ(takeLog(), (Log{"waiting"}));
}

TEST_F(SelectorEPollTest, SecondTimerFiresWhenItsPeriodHasPassed) {
  SecTimer t(&log_, "t");
  t.InitTimer(3);
  loop_->addTimerHandler(&t);
  pass();  // immediate pass: 0 s of 3
  for (int i = 0; i < 2; ++i) {
    // Steps of 1001 ms, because a second pass needs more than 1000. Two steps bring the timer to 2
    // s of its 3, the third makes it due.
    clock().advance(1001ms);
    pass();
  }
  EXPECT_EQ(takeLog(), Log{});
  clock().advance(1001ms);
  pass();
  EXPECT_EQ(takeLog(), (Log{"t"}));
}

TEST_F(SelectorEPollTest, PrepareHandlerRunsBeforeEveryTimerPass) {
  Prepare prepare(&log_);
  SecTimer t(&log_, "t");
  t.InitTimer(0);
  loop_->setTimerPrepareHandler(&prepare);
  loop_->addTimerHandler(&t);
  pass();
  clock().advance(1001ms);
  pass();
  // Clearing the handler ends the prepare calls only, so the third pass logs t alone.
  loop_->setTimerPrepareHandler(nullptr);
  clock().advance(1001ms);
  pass();
  EXPECT_EQ(takeLog(), (Log{"prepare", "t", "prepare", "t", "t"}));
}

TEST_F(SelectorEPollTest, MillisecondTimerNeedsMoreThanTenMillisecondsBetweenChecks) {
  MsTimer t;
  t.InitTimer2(10);
  loop_->addTimerHandler2(&t);
  clock().advance(10ms);
  pass();
  EXPECT_EQ(t.calls, 0);  // 10 ms is not more than the loop's tick
  // The pass at 10 ms did not move the loop's last check, so this step makes the difference 11 and
  // the check runs.
  clock().advance(1ms);
  pass();
  EXPECT_EQ(t.calls, 1);
  clock().advance(500ms);
  pass();
  EXPECT_EQ(t.calls, 2);  // once per pass however long it was
}

TEST_F(SelectorEPollTest, RemovedMillisecondTimerIsNotCalledEvenLaterInTheSameCheck) {
  MsTimer a, b;
  a.InitTimer2(10);
  b.InitTimer2(10);
  MsTimer* low = &a < &b ? &a : &b;
  MsTimer* high = low == &a ? &b : &a;
  // Both timers are due and already in the check's snapshot. The higher one is skipped because the
  // loop looks it up again just before calling.
  low->action = [&] { loop_->removeTimerHandler2(high); };
  loop_->addTimerHandler2(&a);
  loop_->addTimerHandler2(&b);
  clock().advance(11ms);
  pass();
  EXPECT_EQ(low->calls, 1);
  EXPECT_EQ(high->calls, 0);
  loop_->removeTimerHandler2(low);
  clock().advance(11ms);
  pass();
  EXPECT_EQ(low->calls, 1);
}

TEST(TimerHandler2Test, LastAheadOfNowCallsNothing) {
  MsTimer t;
  t.interval = 10;
  t.last = 1000;
  // Here now is 10 ms behind last. A bare unsigned difference would be huge and fire, so the check
  // has to tell this from the wrapped tick tried further down.
  t.TimerCheck2(990);
  t.TimerCheck2(1009);
  EXPECT_EQ(t.calls, 0);
  t.TimerCheck2(1010);
  EXPECT_EQ(t.calls, 1);
  EXPECT_EQ(t.last, 1010u);
  t.last = 0xFFFFFFF0u;
  t.TimerCheck2(5);  // the 32-bit tick wrapped: 21 ms have passed
  EXPECT_EQ(t.calls, 2);
}

TEST(TimerHandlerTest, FiresWhenThePeriodHasPassedAndAnswersTheCallback) {
  std::vector<std::string> log;
  SecTimer t(&log, "t");
  t.period = 2;
  t.last = 10;
  // Only 1 s of 2 has passed. A timer that is not due must answer true as well, or the loop would
  // drop it while it waits.
  EXPECT_TRUE(t.TimerCheck(11));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(t.TimerCheck(12));
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(t.last, 12u);
  SecTimer once(&log, "once", false);
  once.period = 0;
  EXPECT_FALSE(once.TimerCheck(0));
}

TEST_F(SelectorEPollTest, StopEndsRunOnItsThread) {
  int peer;
  auto s = makeSocket("s", &peer);
  std::atomic<int> reads{0};
  s->onRead = [&] { ++reads; };
  loop_->SetEvent(s.get(), 0, kEventRead);
  std::atomic<bool> returned{false};
  std::thread thread([&] {
    loop_->run();
    returned = true;
  });
  // Each read is served by a later pass than the one before: run is still passing until it is stopped.
  bool served = true;
  // Waits for each read before sending the next byte, since bytes that arrive together would be
  // drained in one read and the count would never reach i.
  for (int i = 1; i <= 3 && served; ++i)
    served = ::send(peer, "x", 1, 0) == 1 && kivotest::waitUntil([&] { return reads == i; });
  EXPECT_TRUE(served) << "run returned after " << reads << " reads";
  EXPECT_FALSE(returned.load());
  loop_->stop();
  thread.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(takeLog(), (Log{"s:read", "s:read", "s:read"}));

  // Stopped before run: run returns without a pass.
  SecTimer t(&log_, "t");
  // The running flag is still false after stop() and only init() sets it again, so the queued
  // timer is not called.
  loop_->addTimerHandler(&t);
  loop_->run();
  EXPECT_EQ(takeLog(), Log{});
}

}  // namespace
