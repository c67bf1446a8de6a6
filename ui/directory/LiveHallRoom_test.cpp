// The room of a channel joined from the live hall in the launched application, against the loopback front
// end and live-show service: leaving it with its back control keeps the channel, whose listening bar in the
// hall's navigation bar brings the room back and opens the menu that quits the channel; and the speaker
// panel's follow button follows the first of the queue at the live service and unfollows him again.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/ui/PangoTextMetrics.h"
#include "testing/support/directory/LiveHallTestSupport.h"
#include "ui/channel/ChannelListeningBarController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/widgets/MessageBox.h"

namespace {

using directorytest::LiveHallTest;

class LiveHallRoomTest : public LiveHallTest {
 protected:
  void SetUp() override {
    LiveHallTest::SetUp();
    // The live service takes alice's web tokens, issued to her passport.
    live.setTicketChecker([this](int64_t uid, const std::string& ticket) {
      return uid == kAliceUid && frontend->checkToken("alice_pp", ticket).has_value();
    });
  }

  ChannelViewController* shownRoom() { return dynamic_cast<ChannelViewController*>(delegate->topViewController()); }

  // Alice signs in on the hall and joins the hall channel through the application delegate, as a channel
  // link does: the room comes up once the lobby is known.
  void enterRoom() {
    launch();
    loginAlice();
    delegate->joinChannel(static_cast<int32_t>(kTop));
    ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
    ASSERT_TRUE(runUntil([&] {
      driver.settle(0.1);
      return shownRoom() && shownRoom()->titleLabel->text() == "Lobby";
    })) << driver.describe();
    driver.settle();  // the waiting view fades and the push ends before the room takes touches
    if (auto* guide = driver.findByAccessibilityLabel("ChannelGuide")) {
      ASSERT_TRUE(driver.tap(guide)) << driver.lastError();
      driver.settle();
    }
  }

  void leaveRoomWithItsBackControl() {
    ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("RoomBack"))) << driver.lastError();
    driver.settle();
    ASSERT_EQ(shownRoom(), nullptr);
  }

  // Whether the live service holds that alice follows the user.
  bool aliceFollows(uint32_t uid) {
    const nlohmann::json data = live.data();
    const std::string alice = std::to_string(kAliceUid);
    if (!data.contains("follows") || !data["follows"].contains(alice)) return false;
    const auto& list = data["follows"][alice];
    return std::find(list.begin(), list.end(), nlohmann::json(uid)) != list.end();
  }
};

TEST_F(LiveHallRoomTest, TheRoomsBackControlKeepsTheChannelAndTheHallsListeningBarBringsTheSameRoomBack) {
  enterRoom();
  const size_t quits = countOf(kChannelQuitNotification);
  shot("room");

  leaveRoomWithItsBackControl();
  EXPECT_EQ(center().currentCenterViewController(), hall());
  EXPECT_EQ(channel().topSid(), kTop);
  EXPECT_EQ(channel().sid(), kLobby);
  EXPECT_EQ(countOf(kChannelQuitNotification), quits);
  ASSERT_NE(hall()->channelListeningBarController(), nullptr);
  EXPECT_EQ(rightItemView(), hall()->channelListeningBarController()->view().get());
  EXPECT_EQ(hall()->channelListeningBarController()->speakerNickname->text(), "Loopback hall");
  shot("hall-with-listening-bar");

  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("ListeningBar"))) << driver.lastError();
  driver.settle();
  ASSERT_NE(shownRoom(), nullptr);
  EXPECT_EQ(shownRoom()->titleLabel->text(), "Lobby");
  EXPECT_EQ(channel().sid(), kLobby);
  EXPECT_EQ(countOf(kChannelJoinSuccessedNotification), 1u);  // the same channel: no second join
  EXPECT_EQ(countOf(kChannelQuitNotification), quits);
  // The bar's menu stays closed: nothing of the hall hangs over the room.
  EXPECT_TRUE(!hall()->channelListeningBarController()->channelMenu->superview() ||
              hall()->channelListeningBarController()->channelMenu->isHidden());
  EXPECT_EQ(driver.findByText("退出频道"), nullptr);
  shot("room-again");
}

TEST_F(LiveHallRoomTest, TheListeningBarsMenuOpensInTheHallAndItsQuitLeavesTheChannel) {
  enterRoom();
  leaveRoomWithItsBackControl();
  auto* bar = hall()->channelListeningBarController();
  ASSERT_NE(bar, nullptr);
  // The bar lies within its bar item, on the screen.
  EXPECT_LE(bar->view()->frame().size.width, 76);

  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("ListeningBarMenu"))) << driver.lastError();
  driver.settle();
  EXPECT_FALSE(bar->channelMenu->isHidden());
  shot("menu-open");
  ASSERT_TRUE(driver.tap("退出频道")) << driver.lastError();
  ASSERT_TRUE(waitPosted(kChannelQuitNotification));
  driver.settle();
  EXPECT_EQ(channel().topSid(), 0u);
  EXPECT_TRUE(bar->channelMenu->isHidden());
  EXPECT_EQ(rightItemView(), hall()->broadcastButton.get());
  EXPECT_EQ(shownRoom(), nullptr);
  shot("quit");
}

TEST_F(LiveHallRoomTest, TheSpeakerPanelsFollowButtonFollowsTheFirstOfTheQueueAndASecondTapUnfollows) {
  enterRoom();
  ASSERT_TRUE(runUntil([&] { return channels->setSubChannelStyle(kLobby, 2); }));
  ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo()->detail()->style == 2; }));
  kivotest::PeerMicQueue queue;
  queue.uids = {kBob};
  queue.elapsed = 10;
  queue.total = 60;
  room().setQueue(kLobby, queue);
  ASSERT_TRUE(room().pushQueueList(kLobby));
  ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo()->micqueueUsers() == queue.uids; }));

  // The panel shows bob and asks the live service whether alice follows him; the answer enables the button.
  auto* panel = shownRoom()->currentSpeakerView.get();
  ASSERT_NE(panel, nullptr);
  auto* follow = panel->followSpeakerButton.get();
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.1);
    return follow->isEnabled();
  })) << "the follow status never came";
  EXPECT_FALSE(follow->isHidden());
  EXPECT_FALSE(follow->isSelected());
  EXPECT_FALSE(aliceFollows(kBob));

  ASSERT_TRUE(driver.tap(follow)) << driver.lastError();
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.1);
    return follow->isSelected();
  }));
  EXPECT_TRUE(aliceFollows(kBob));
  // The followed mark is drawn whole, measured as the screen sets its text.
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  follow->setNeedsLayout();
  driver.settle();
  platform::PangoTextMetrics pango;
  bool markDrawn = false;
  for (const auto& text : driver.drawnTexts()) {
    if (text.text != "已关注") continue;
    markDrawn = true;
    EXPECT_LE(pango.sizeOfText(text.text, text.font).width, text.rect.width());
  }
  EXPECT_TRUE(markDrawn);
  shot("followed");
  driver.settle(MessageBox::kDuration + MessageBox::kFadeDuration);

  ASSERT_TRUE(driver.tap(follow)) << driver.lastError();
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.1);
    return !follow->isSelected();
  }));
  EXPECT_FALSE(aliceFollows(kBob));
  EXPECT_TRUE(follow->isEnabled());
}

}  // namespace
