// Sleep mode and the mobile-data warning flag of the channel UI model, under the manual clock.
#include "platform/device/Reachability.h"
#include "service/link/NetworkInfo.h"
#include "testing/support/channelui/ChannelUiTestSupport.h"

namespace chanuitest {
namespace {

using KvProtos::KvProto;

class ChannelUiSleepModeTest : public ChannelUiTest {
 protected:
  std::vector<std::string> timesLeft() const {
    std::vector<std::string> out;
    for (const auto& p : uiNamed(kUserSignatureSleepModeNotification)) {
      EXPECT_EQ(p.sender, nullptr);
      out.push_back(p.info[kSleepModeTimeKey].asString());
    }
    return out;
  }
};

TEST_F(ChannelUiSleepModeTest, PostsTheTimeLeftEverySecondAndEndsAtTheFirstCheckPastItsLength) {
  const double start = platform::Clock::current().now();
  ui().activeSleepMode(1800);
  EXPECT_TRUE(ui().sleepModeActive());
  EXPECT_DOUBLE_EQ(ui().sleepModeStartTime(), start);
  EXPECT_DOUBLE_EQ(ui().sleepModeTimeoutInterval(), 1800);
  // The checks come a second apart on the run loop and read the wall clock, which has moved 0.1 s more.
  clock().setNow(start + 0.1);
  runFor(0.99);
  EXPECT_TRUE(timesLeft().empty());
  runFor(0.01);
  EXPECT_EQ(timesLeft(), std::vector<std::string>{"29:58"});  // 1798.9 s left

  runFor(1798);  // 1799.1 s since the start
  EXPECT_EQ(timesLeft().size(), 1799u);
  EXPECT_EQ(timesLeft().back(), "00:00");
  EXPECT_EQ(uiCount(kUserSignatureSleepModeTimeoutNotification), 0u);
  runFor(1);  // 1800.1 s: past its length
  EXPECT_EQ(timesLeft().size(), 1799u);
  ASSERT_EQ(uiCount(kUserSignatureSleepModeTimeoutNotification), 1u);
  EXPECT_EQ(uiNamed(kUserSignatureSleepModeTimeoutNotification)[0].sender, nullptr);
  EXPECT_TRUE(log->contains("sleepModeTimeout need to exit channel"));
  runUntilIdle();
  EXPECT_FALSE(ui().sleepModeActive());
  runFor(10);
  EXPECT_EQ(timesLeft().size(), 1799u);
  EXPECT_EQ(uiCount(kUserSignatureSleepModeTimeoutNotification), 1u);
}

TEST_F(ChannelUiSleepModeTest, ItsEndLeavesTheChannelWithTheStayReport) {
  enterHall();
  recommend({live(kOther, 5, 81)});
  ui().activeSleepMode(3);
  runFor(3);
  EXPECT_EQ(timesLeft(), (std::vector<std::string>{"00:02", "00:01", "00:00"}));
  EXPECT_EQ(countOf(kChannelQuitNotification), 0u);
  runFor(1);
  EXPECT_EQ(countOf(kChannelQuitNotification), 1u);
  EXPECT_EQ(uiCount(kUserSignatureSleepModeTimeoutNotification), 1u);
  EXPECT_EQ(channel().topSid(), 0u);
  EXPECT_TRUE(ui().channelIdHistory().empty());
  EXPECT_FALSE(ui().sleepModeActive());
  ASSERT_TRUE(waitPacks("sjkivoChanExit", 1));
  EXPECT_EQ(packs("sjkivoChanExit")[0].tts(), 4u);
}

TEST_F(ChannelUiSleepModeTest, MinutesAreNotLimitedToAnHour) {
  ui().activeSleepMode(5400);
  runFor(1);
  EXPECT_EQ(timesLeft(), std::vector<std::string>{"89:59"});
}

TEST_F(ChannelUiSleepModeTest, CancellingOrAnyChannelQuitStopsTheChecks) {
  enterHall();
  ui().activeSleepMode(1800);
  runFor(3);
  EXPECT_EQ(timesLeft().size(), 3u);
  ui().cancelSleepMode();
  EXPECT_FALSE(ui().sleepModeActive());
  EXPECT_EQ(ui().sleepModeStartTime(), 0);
  EXPECT_EQ(ui().sleepModeTimeoutInterval(), 0);
  runFor(5);
  EXPECT_EQ(timesLeft().size(), 3u);

  // The channel model leaving on its own (a switch) ends sleep mode too.
  ui().activeSleepMode(1800);
  runFor(2);
  ASSERT_TRUE(channel().quitChannel());
  EXPECT_FALSE(ui().sleepModeActive());
  runFor(5);
  EXPECT_EQ(timesLeft().size(), 5u);
  EXPECT_EQ(uiCount(kUserSignatureSleepModeTimeoutNotification), 0u);
}

class ChannelUiNetworkTest : public ChannelUiTest {
 protected:
  void moveTo(platform::Reachability::Network network) {
    platform::Reachability::setNetwork(network);
    runUntilIdle();
  }
};

TEST_F(ChannelUiNetworkTest, MovesBetweenWifiAndMobileDataSetAndClearTheFlagOncePerChange) {
  EXPECT_TRUE(ui().getFlowRateWarningInformed());  // on Wi-Fi at the start
  moveTo(platform::Reachability::Network::Cellular);
  EXPECT_FALSE(ui().getFlowRateWarningInformed());
  ASSERT_EQ(uiCount(kNetworkStateChangeBetweenWifiAnd3G), 1u);
  EXPECT_EQ(uiNamed(kNetworkStateChangeBetweenWifiAnd3G)[0].sender.get(), &ui());
  // The user chose to go on with video; the same state announced again changes nothing.
  ui().setFlowRateWarningInformed();
  platform::NotificationCenter::defaultCenter().post(kNetworkStateNotification);
  EXPECT_TRUE(ui().getFlowRateWarningInformed());
  EXPECT_EQ(uiCount(kNetworkStateChangeBetweenWifiAnd3G), 1u);
  // A new channel warns again while on mobile data.
  ui().resetSwitchChannelInfo(live(kTop));
  EXPECT_FALSE(ui().getFlowRateWarningInformed());

  // No network changes nothing.
  moveTo(platform::Reachability::Network::None);
  EXPECT_FALSE(ui().getFlowRateWarningInformed());
  EXPECT_EQ(uiCount(kNetworkStateChangeBetweenWifiAnd3G), 1u);

  // Wi-Fi: the flag, and video opens by itself again.
  channel().setAutoPlayVideo(false);
  moveTo(platform::Reachability::Network::Wifi);
  EXPECT_TRUE(ui().getFlowRateWarningInformed());
  EXPECT_TRUE(channel().autoPlayVideo());
  EXPECT_EQ(uiCount(kNetworkStateChangeBetweenWifiAnd3G), 2u);
  channel().setAutoPlayVideo(false);
  platform::NotificationCenter::defaultCenter().post(kNetworkStateNotification);
  EXPECT_FALSE(channel().autoPlayVideo());
  EXPECT_EQ(uiCount(kNetworkStateChangeBetweenWifiAnd3G), 2u);
  ui().resetSwitchChannelInfo(nullptr);
  EXPECT_TRUE(ui().getFlowRateWarningInformed());
}

TEST_F(ChannelUiNetworkTest, StartingOnMobileDataTheFlagIsClear) {
  platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
  EXPECT_FALSE(ui().getFlowRateWarningInformed());
}

}  // namespace
}  // namespace chanuitest
