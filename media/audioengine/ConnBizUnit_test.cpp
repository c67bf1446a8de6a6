/*
 * Tests the unit against media servers on loopback, with the loop run by the test thread and a
 * clock that the tests advance. The fixture builds and starts the unit, pump() gives server
 * threads real time to answer, and second() moves timers on. Results are read from the recorded
 * reports, the server's message counts and the log.
 */
#include "media/audioengine/ConnBizUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "media/audioengine/MediaMessages.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/mediaserver/MediaServerPeer.h"

namespace audiosdk {
namespace {

using kivotest::MediaServerPeer;
using namespace std::chrono_literals;

// Stands in for both listeners and keeps the reports in order, so a test can compare the whole
// sequence. It answers no address request, so the list changes only when a test does it.
struct Recorder : IMediaNetworkListener, IRequestMSListener {
  void onNetworkStateChange(int state, int code) override { reports.push_back({state, code}); }
  void onRequestMS() override { ++requests; }
  std::vector<std::pair<int, int>> reports;
  int requests = 0;
};

// The unit on a loop driven by the test thread, against loopback media servers.
class ConnBizUnitTest : public kivotest::KivoTest {
 protected:
  void make(const std::vector<IPInfo>& addrs) {
    // Passing the address of a parameter is fine, since the unit copies the list in its
    // constructor.
    unit = std::make_unique<ConnBizUnit>(&looper, &info, &addrs);
    unit->setMediaNetworkListener(&recorder);
    unit->setMediaAddrsRegetListener(&recorder);
    unit->start();
  }
  void TearDown() override {
    if (unit) {
      // Closing is flagged first, so links that fail during the stop do not start a recovery.
      unit->setClosing();
      unit->stop();
      unit.reset();
    }
    KivoTest::TearDown();
  }
  // Runs passes for a while of real time (answers come from the servers' threads).
  void pump(std::chrono::milliseconds d = 100ms) {
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) looper.runOnce();
  }
  void second() {
    // Slightly more than a second, so that a timer due in whole seconds is surely past its limit.
    clock().advance(1001ms);
    pump(30ms);
  }
  static IPInfo addr(const std::vector<uint16_t>& udp, std::vector<uint16_t> tcp = {}) {
    IPInfo a;
    a.ip = MediaServerPeer::loopbackIp();
    a.udpPorts = udp;
    a.tcpPorts = std::move(tcp);
    return a;
  }

  NetworkLooper looper;
  LoginInfo info;
  Recorder recorder;
  std::unique_ptr<ConnBizUnit> unit;
};

TEST_F(ConnBizUnitTest, SameAddressTwiceIsCheckedOnceAndASingleGroupAsksForNewAddresses) {
  kivotest::LogCapture log;
  MediaServerPeer server;
  ASSERT_TRUE(server.start(1, false));
  make({addr(server.udpPorts()), addr(server.udpPorts())});
  pump(300ms);
  // Each port appears in two entries, but the second link has the same key and is dropped before
  // it sends a check.
  EXPECT_EQ(server.count(PMediaProxyCheck::uri), 1);
  ASSERT_EQ(recorder.reports, (std::vector<std::pair<int, int>>{{CONNECTED, STATE_CHANGED}}));
  // Four steps pass the 3-second check timeout; as a single group cannot supply a slave, one
  // request for addresses follows.
  for (int s = 0; s < 4; ++s) second();
  EXPECT_TRUE(log.contains("checking timeout, only prime chosen, request new MS addr"));
  EXPECT_EQ(recorder.requests, 1);
}

TEST_F(ConnBizUnitTest, TcpAttemptsUseTheLastPortAndEndDisconnectedWhenUsedUp) {
  kivotest::LogCapture log;
  MediaServerPeer server;
  ASSERT_TRUE(server.start(1, true));
  // Blocked UDP forces the fallback to TCP, and the closed key exchange makes that attempt fail.
  server.setUdpBlocked(true);
  server.setKeyExchange(MediaServerPeer::KeyExchange::Close);
  make({addr(server.udpPorts(), {server.tcpPort()})});
  pump(100ms);
  // Stops as soon as the exchange is seen, so that the pause before the next attempt is not used
  // up here.
  for (int s = 0; s < 4 && server.count(PExchangeKey::uri) == 0; ++s) second();
  pump(200ms);
  ASSERT_EQ(server.count(PExchangeKey::uri), 1);
  // The closed key exchange is reported; the list has no TCP port left, so the next attempt (after a
  // pause, TCP attempts are 5 s apart) finds it used up.
  for (int s = 0; s < 8; ++s) second();
  EXPECT_TRUE(log.contains("tcp addrs used out, notify DISCONNECTED."));
  ASSERT_FALSE(recorder.reports.empty());
  EXPECT_EQ(recorder.reports.back(), (std::pair<int, int>{DISCONNECTED, STATE_CHANGED}));
}

TEST_F(ConnBizUnitTest, ConnectionNumberAcceptsOnlyOneOrTwoAndEmptyListsAreRefused) {
  kivotest::LogCapture log;
  // The loop is never run in this test, so the armed timers do not fire and the calls are judged
  // by their direct effect.
  make({});
  unit->setConnectionNumber(3);
  IPInfo kept = addr({9});
  unit->onResetAddress({kept});
  unit->onResetAddress({});  // refused: the list stays
  ASSERT_EQ(unit->addresses().size(), 1u);
  EXPECT_EQ(unit->addresses()[0].udpPorts, kept.udpPorts);
  unit->setConnectionNumber(2);
  EXPECT_TRUE(log.contains("setConnectionNumber:2"));
}

}  // namespace
}  // namespace audiosdk
