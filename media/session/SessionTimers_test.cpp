// The session job's clocks with the time passed in: what each tick is due to do, the network switches
// counted between two quality reports, the forced reconnect's countdown and the spacing of the two reports.
#include "media/session/SessionTimers.h"

#include <gtest/gtest.h>

namespace {

TEST(SessionTimersTest, TheNetworkIsSampledMoreThanASecondAfterTheLastSample) {
  SessionTimers t;
  EXPECT_FALSE(t.NetworkCheckDue(1000));  // exactly one second after the start is not yet due
  EXPECT_TRUE(t.NetworkCheckDue(1001));
  EXPECT_FALSE(t.NetworkCheckDue(1500));
  EXPECT_FALSE(t.NetworkCheckDue(2001));
  EXPECT_TRUE(t.NetworkCheckDue(2002));
  // The tick counter wraps with the platform's: a sample after the wrap is still spaced by a second.
  EXPECT_TRUE(t.NetworkCheckDue(0xFFFFFF00u));
  EXPECT_FALSE(t.NetworkCheckDue(0xFFFFFF00u + 1000));
  EXPECT_TRUE(t.NetworkCheckDue(0xFFFFFF00u + 1001));
}

TEST(SessionTimersTest, OnlyAChangeToAnotherKnownNetworkTypeCountsAsASwitch) {
  struct Step {
    int32_t type;
    uint32_t switches;
  };
  // Wi-Fi is 3, 3G 2, 0 none or unknown.
  const Step steps[] = {{0, 0}, {3, 1}, {3, 1}, {0, 1}, {3, 1}, {2, 2}, {0, 2}, {3, 3}};
  SessionTimers t;
  for (const Step& s : steps) {
    t.NoteNetworkType(s.type);
    EXPECT_EQ(t.NetworkSwitches(), s.switches) << "type " << s.type;
  }
  t.ResetNetworkSwitches();
  EXPECT_EQ(t.NetworkSwitches(), 0u);
  t.NoteNetworkType(3);  // the last known type is kept across the report
  EXPECT_EQ(t.NetworkSwitches(), 0u);
}

TEST(SessionTimersTest, TheQualityReportIsDueEveryTwoHundredTicks) {
  SessionTimers t;
  int due = 0;
  for (int i = 0; i < 600; ++i) {
    t.Tick();
    if (t.QualityReportDue()) {
      ++due;
      EXPECT_EQ(t.Ticks() % 200, 0u);
    }
  }
  EXPECT_EQ(due, 3);
}

TEST(SessionTimersTest, TheForcedReconnectRunsWhenItsCountdownReachesZero) {
  SessionTimers t;
  EXPECT_EQ(t.ForceCountdown(), -1);
  EXPECT_FALSE(t.CountDownForceConnect());  // idle
  t.ArmForceConnect(3);
  EXPECT_FALSE(t.CountDownForceConnect());
  EXPECT_FALSE(t.CountDownForceConnect());
  EXPECT_EQ(t.ForceCountdown(), 1);
  EXPECT_TRUE(t.CountDownForceConnect());
  EXPECT_EQ(t.ForceCountdown(), -1);
  EXPECT_FALSE(t.CountDownForceConnect());
  t.ArmForceConnect(0);  // a delay under one tick runs at the next tick
  EXPECT_TRUE(t.CountDownForceConnect());
}

TEST(SessionTimersTest, TheCountReportAndTheReceptionLogKeepTheirSpacing) {
  SessionTimers t;
  t.SetCountReportTick(10000);
  EXPECT_FALSE(t.CountReportDue(70000));
  EXPECT_TRUE(t.CountReportDue(70001));
  EXPECT_FALSE(t.CountReportDue(130001));
  EXPECT_TRUE(t.CountReportDue(130002));
  // A count tick ahead of now (set at activation) makes the first report due at once.
  t.SetCountReportTick(200000 + SessionTimers::kCountReportMs);
  EXPECT_TRUE(t.CountReportDue(200000));

  t.SetReceptionLogTick(5000);
  EXPECT_EQ(t.ReceptionLogDue(11000), 0u);
  EXPECT_EQ(t.ReceptionLogDue(11001), 6001u);
  EXPECT_EQ(t.ReceptionLogDue(12000), 0u);
  EXPECT_EQ(t.ReceptionLogDue(20000), 8999u);
}

}  // namespace
