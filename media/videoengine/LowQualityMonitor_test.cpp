#include "media/videoengine/LowQualityMonitor.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "media/runtime/SelectorEPoll.h"
#include "testing/fixture/KivoTest.h"

namespace {

using videosdk::LowQualityMonitor;

class ScriptedRates : public videosdk::LowQualityMonitorListener {
 public:
  void onVideoQuality(bool low) override { verdicts.push_back(low); }
  int32_t recvCodeRate() override {
    const int32_t r = rates.empty() ? 0 : rates.front();
    if (!rates.empty()) rates.pop_front();
    return r;
  }
  int32_t sendCodeRate() override { return 0; }

  std::deque<int32_t> rates;
  std::vector<bool> verdicts;
};

class LowQualityMonitorTest : public kivotest::KivoTest {
 protected:
  // Seconds with the given receive code rates, each a tick of the monitor.
  void seconds(std::vector<int32_t> rates) {
    for (int32_t r : rates) {
      listener.rates.push_back(r);
      monitor.Timer();
    }
  }
  kivomobile_network::SelectorEPoll selector;
  ScriptedRates listener;
  LowQualityMonitor monitor{&selector, &listener};
};

TEST_F(LowQualityMonitorTest, DefaultWindowNeedsSevenLowSecondsOfEight) {
  monitor.startMonitor();
  seconds({0, 0, 0, 0, 0, 0, 90000});  // 7 of 7 so far, no verdict before 8
  EXPECT_TRUE(listener.verdicts.empty());
  seconds({0});
  ASSERT_EQ(listener.verdicts, std::vector<bool>{true});  // 7 of 8: 87 %
  seconds({0, 0, 0, 0, 0, 0, 90000, 90000});              // 6 of 8: 75 %
  EXPECT_EQ(listener.verdicts, (std::vector<bool>{true, false}));
  seconds({80000, 80000, 80000, 80000, 80000, 80000, 80000, 79999});  // at the threshold is not low
  EXPECT_EQ(listener.verdicts, (std::vector<bool>{true, false, false}));
}

TEST_F(LowQualityMonitorTest, ShareEqualToThePercentageIsNormal) {
  monitor.setLowQualityMonitor(50000, 50, 6);
  monitor.startMonitor();
  seconds({0, 0, 0, 60000, 60000, 60000});
  EXPECT_EQ(listener.verdicts, std::vector<bool>{false});
  seconds({0, 0, 0, 0, 60000, 60000});
  EXPECT_EQ(listener.verdicts, (std::vector<bool>{false, true}));
}

TEST_F(LowQualityMonitorTest, ShortWindowsBecomeSixSeconds) {
  monitor.setLowQualityMonitor(80000, 80, 3);
  seconds({0, 0, 0, 0, 0});
  EXPECT_TRUE(listener.verdicts.empty());
  seconds({0});
  EXPECT_EQ(listener.verdicts.size(), 1u);
  monitor.setLowQualityMonitor(80000, 80, 10);
  seconds({0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(listener.verdicts.size(), 1u);
  seconds({0});
  EXPECT_EQ(listener.verdicts.size(), 2u);
}

TEST_F(LowQualityMonitorTest, SettingsChangedMidWindowKeepTheCounts) {
  seconds({0, 0, 0, 0, 0});
  monitor.setLowQualityMonitor(80000, 80, 6);  // five seconds gathered stay
  seconds({0});
  EXPECT_EQ(listener.verdicts, std::vector<bool>{true});
}

TEST_F(LowQualityMonitorTest, StartAndStopRestartTheWindowAndRegisterOnce) {
  seconds({0, 0, 0, 0, 0});
  monitor.startMonitor();  // counts reset
  monitor.startMonitor();  // nothing more
  EXPECT_TRUE(monitor.isMonitoring());
  // The loop calls the timer once per second pass, however often it was started.
  for (uint32_t second = 1000; second < 1008; ++second) {
    listener.rates.push_back(0);
    selector.processTimers(second);
  }
  EXPECT_EQ(listener.verdicts, std::vector<bool>{true});
  EXPECT_TRUE(listener.rates.empty());
  monitor.stopMonitor();
  monitor.stopMonitor();
  EXPECT_FALSE(monitor.isMonitoring());
  listener.rates.push_back(0);
  selector.processTimers(1009);
  EXPECT_EQ(listener.rates.size(), 1u);  // not called once removed
}

}  // namespace
