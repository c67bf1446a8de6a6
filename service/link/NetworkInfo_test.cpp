// The network state: the mapping of reachability flags, and the notification on each reachability change.
#include "service/link/NetworkInfo.h"

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "testing/fixture/KivoTest.h"

namespace {

using namespace platform;

// The cases follow the order of the tests in stateForFlags: reachable or not, then cellular, then
// the connection flags. The fifth shows that cellular wins over a connection that needs the user,
// the last that InterventionRequired counts for nothing without ConnectionRequired.
TEST(NetworkInfoFlagsTest, MapsFlagsToStates) {
  const struct {
    uint32_t flags;
    int32_t state;
  } cases[] = {
      {0, 0},
      {kReachabilityIsWWAN, 0},  // cellular but not reachable
      {kReachabilityReachable, 1},
      {kReachabilityReachable | kReachabilityIsWWAN, 2},
      {kReachabilityReachable | kReachabilityIsWWAN | kReachabilityConnectionRequired |
           kReachabilityInterventionRequired,
       2},
      {kReachabilityReachable | kReachabilityConnectionRequired, 0},
      {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnDemand, 1},
      {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnTraffic, 1},
      {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnDemand |
           kReachabilityInterventionRequired,
       0},
      {kReachabilityReachable | kReachabilityInterventionRequired, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(NetworkInfo::stateForFlags(c.flags), c.state) << std::hex << c.flags;
}

// Records the state and the sender of each notification, in order of arrival, so that a test can
// compare the whole sequence at its end.
class NetworkInfoTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // Set before the observer is added, so both tests start from Wi-Fi and the recorded list holds
    // only what they change themselves.
    Reachability::setNetwork(Reachability::Network::Wifi);
    NotificationCenter::defaultCenter().addObserver(
        this, kNetworkStateNotification, [this](const Notification& n) {
          // The fallback -1 is no valid state, so a notification without the key shows up as a
          // mismatch in the expected list.
          states.push_back(
              static_cast<int32_t>(n.userInfo[kNetworkStateNotificationUserInfoKeyState].asInt(-1)));
          senders.push_back(n.sender.get());
        });
  }
  void TearDown() override {
    // The observer's closure writes into this fixture, so it has to be removed before the fixture
    // is destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
    KivoTest::TearDown();
  }
  std::vector<int32_t> states;
  std::vector<const void*> senders;
};

TEST_F(NetworkInfoTest, AnnouncesEachChangeOfState) {
  NetworkInfo& info = NetworkInfo::sharedObject();
  EXPECT_EQ(info.networkState(), kNetworkStateWifi);
  Reachability::setNetwork(Reachability::Network::Cellular);
  // The callback comes through the main queue; draining it after each change gives that change its
  // own entry in the list.
  runUntilIdle();
  EXPECT_EQ(info.networkState(), kNetworkStateCellular);
  Reachability::setNetwork(Reachability::Network::None);
  runUntilIdle();
  EXPECT_EQ(info.networkState(), kNetworkStateNotReachable);
  Reachability::setNetwork(Reachability::Network::Wifi);
  runUntilIdle();
  // Cellular, none and Wi-Fi again; the Wi-Fi state of the start was never a change and is absent.
  EXPECT_EQ(states, (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(senders[0], &info);
}

TEST_F(NetworkInfoTest, FlagChangesThatKeepTheStateAreAnnouncedToo) {
  // Called only to bring the watcher into being, since nothing is posted without one.
  NetworkInfo::sharedObject();
  // Still Wi-Fi, only other bits differ (another network of the same kind): announced with the same state.
  Reachability::setNetworkFlags(kReachabilityReachable | kReachabilityIsDirect);
  runUntilIdle();
  // ConnectionRequired alone would give 0; ConnectionOnTraffic without InterventionRequired keeps
  // the state at 1.
  Reachability::setNetworkFlags(kReachabilityReachable | kReachabilityConnectionRequired |
                                kReachabilityConnectionOnTraffic);
  runUntilIdle();
  Reachability::setNetworkFlags(kReachabilityReachable | kReachabilityConnectionRequired);  // now 0
  runUntilIdle();
  EXPECT_EQ(states, (std::vector<int32_t>{1, 1, 0}));
}

}  // namespace
