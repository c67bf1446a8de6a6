// The room screen pushed on a navigation stack while the hall is joined over the loopback front end: its
// layout chosen by the sub-channel's speaking style and chosen again on every change, the loading title
// before the channel is known, the speaker panel following the queue, the background fades, and the
// screen's deafness once its view is unloaded.
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "service/channel/types/ChannelNotifications.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/support/channelui/ChannelRoomScreenSupport.h"
#include "ui/channel/ChannelInputViewController.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelSpeakerListViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelViewController.h"

namespace chanuitest {
namespace {

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

class RoomScreenTest : public ChannelRoomScreenTest {
 protected:
  // Screen work is let run for short spans only: the link's heartbeats need the loopback front end's answers
  // in real time, so the clock must not leap ahead of them.
  static constexpr double kSettle = 0.3;

  void SetUp() override {
    ChannelRoomScreenTest::SetUp();
    // The loopback media proxy admits the user, so that the channel's media opens and stays open while the
    // screen's clock moves.
    relay = std::make_unique<kivotest::ChannelRelay>(proxy);
    relay->setSubChannel(kAliceUid, kLobby);
    proxy.setLogin([](const kivotest::ProxyMessage&) {
      kivotest::ProxyLoginPlan plan;
      plan.recorderPort = 4321;
      return plan;
    });
    // The move into the lobby follows the confirmation of the join, as it does on the service.
    kivotest::PeerJoinFollowUps followUps;
    followUps.delayMs = 200;
    channels->setJoinFollowUps(followUps);
  }
  void TearDown() override {
    if (navigation) navigation->setViewControllers({host}, false);
    screen.reset();
    navigation.reset();
    ChannelRoomScreenTest::TearDown();
    relay.reset();
  }

  // The room pushed over the host screen, as the application delegate pushes it.
  void openRoom() {
    navigation = std::make_shared<platform::NavigationController>(host);
    window->setRootViewController(navigation);
    screen = std::make_shared<ChannelViewController>();
    navigation->pushViewController(screen, false);
    driver.settle(kSettle);
    // The first visit's guide covers the room until it is tapped away.
    if (auto* guide = driver.findByAccessibilityLabel("ChannelGuide")) {
      ASSERT_TRUE(driver.tap(guide)) << driver.lastError();
      driver.settle(kSettle);
    }
  }

  // The lobby's speaking style as the service announces a change of its settings.
  void setLobbyStyle(int style) {
    ASSERT_TRUE(runUntil([&] { return channels->setSubChannelStyle(kLobby, style); }));
    ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo()->detail()->style == style; }));
    driver.settle(kSettle);
  }

  void pushQueue(std::vector<uint32_t> uids) {
    kivotest::PeerMicQueue queue;
    queue.uids = uids;
    queue.elapsed = 10;
    queue.total = 60;
    room().setQueue(kLobby, queue);
    ASSERT_TRUE(room().pushQueueList(kLobby));
    ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo()->micqueueUsers() == uids; }));
    driver.settle(kSettle);
  }

  bool showsPicture(const char* name) const {
    const auto& shown = screen->bgImage->image();
    const auto picture = platform::imageNamed(name);
    return shown && picture && shown->size() == picture->size() && shown->pixels() == picture->pixels();
  }
  std::string speakerStatus() const { return screen->currentSpeakerView->statusLabel->text(); }
  bool statusShown() const { return !screen->currentSpeakerView->statusLabel->isHidden(); }

  std::shared_ptr<platform::NavigationController> navigation;
  std::shared_ptr<ChannelViewController> screen;
  std::unique_ptr<kivotest::ChannelRelay> relay;
};

TEST_F(RoomScreenTest, ARoomOpenedBeforeTheChannelIsKnownShowsTheLoadingTitleAndBuildsItsLayoutAtTheNextNotice) {
  loginAlice();
  openRoom();
  EXPECT_EQ(screen->titleLabel->text(), L("IsLoding"));
  EXPECT_TRUE(screen->channelUserCountLabel->isHidden());
  EXPECT_TRUE(screen->channelCountImg->isHidden());
  EXPECT_EQ(screen->currentSpeakerView, nullptr);
  EXPECT_EQ(screen->inputButtonViewController, nullptr);
  EXPECT_TRUE(screen->shouldHideNavigationBar());
  EXPECT_TRUE(screen->forbiddenRightSlidingBack());
  shot("loading");

  ui().joinChannel(kTop);
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification));
  ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo() && channel().curChannelInfo()->detail(); }));
  driver.settle(kSettle);
  ASSERT_NE(screen->currentSpeakerView, nullptr);
  EXPECT_EQ(screen->titleLabel->text(), "Lobby");
  EXPECT_FALSE(screen->channelUserCountLabel->isHidden());
  EXPECT_EQ(screen->channelUserCountLabel->text(), std::to_string(channel().curChannelInfo()->count()));
  // Free talk with nobody speaking: the panel's status line, no speaker list rows, the free background.
  ASSERT_NE(screen->speakerListView, nullptr);
  EXPECT_FALSE(screen->currentSpeakerView->view()->isHidden());
  EXPECT_TRUE(screen->speakerListView->view()->isHidden());
  EXPECT_TRUE(statusShown());
  EXPECT_EQ(speakerStatus(), L("FreeChannelSpeak"));
  EXPECT_EQ(screen->currentBgUrl(), ChannelViewController::kFreeBackground);
  EXPECT_TRUE(showsPicture(ChannelViewController::kFreeBackground));
  // The input bar at the bottom and the chat table between the video area and the bar.
  ASSERT_NE(screen->inputButtonViewController, nullptr);
  const auto app = platform::Screen::mainScreen().applicationFrame();
  const auto bar = screen->inputButtonViewController->view()->frame();
  EXPECT_FLOAT_EQ(bar.origin.y + bar.size.height, app.height());
  EXPECT_EQ(screen->channelTextTableView->frame(),
            platform::Rect(0, ChannelViewController::kChatTop, app.width(), app.height() - 240 - bar.size.height));
  EXPECT_FLOAT_EQ(screen->channelTextOrginY(), 240);
  // The menu, the video group and the sleep mark stay above every child view.
  const auto& order = screen->channelView->subviews();
  EXPECT_EQ(order.back().get(), screen->menuView.get());
  EXPECT_EQ(order[order.size() - 2].get(), screen->hideMenuViewButton.get());
  shot("free");
}

TEST_F(RoomScreenTest, EachSpeakingStyleHasItsLayoutStatusLineAndBackgroundAndAChangeChoosesAgain) {
  enterHall();
  openRoom();
  struct Row {
    int style;
    const char* background;
    const char* status;
    bool queueList;
    const char* picture;
  } rows[] = {
      // A guest may not join the queue.
      {ChannelViewController::kStyleMicqueue, ChannelViewController::kEmptyQueueBackground, "VisitorCantTakeMic", true,
       "queue"},
      {ChannelViewController::kStyleChairman, ChannelViewController::kChairmanBackground, "ChairmanVoiceOnly", false,
       "chairman"},
      {ChannelViewController::kStyleFree, ChannelViewController::kFreeBackground, "FreeChannelSpeak", false, "free"},
  };
  for (const auto& row : rows) {
    setLobbyStyle(row.style);
    EXPECT_EQ(screen->currentBgUrl(), row.background) << row.picture;
    EXPECT_TRUE(showsPicture(row.background)) << row.picture;
    EXPECT_EQ(speakerStatus(), L(row.status)) << row.picture;
    EXPECT_FALSE(screen->currentSpeakerView->view()->isHidden()) << row.picture;
    if (row.queueList) {
      ASSERT_NE(screen->micqueueViewController, nullptr);
    }
    if (screen->micqueueViewController) {
      // Made hidden and kept hidden by the other styles, at the alpha of its next showing.
      EXPECT_TRUE(screen->micqueueViewController->view()->isHidden()) << row.picture;
      EXPECT_FLOAT_EQ(screen->micqueueViewController->view()->alpha(), ChannelViewController::kQueueListAlpha);
    }
    EXPECT_FLOAT_EQ(screen->inputButtonViewController->view()->alpha(), 1) << row.picture;
    shot(row.picture);
  }
  // Settings of another sub-channel leave the layout alone.
  ASSERT_TRUE(channels->setSubChannelStyle(kLocked, ChannelViewController::kStyleChairman));
  ASSERT_TRUE(runUntil([&] {
    auto locked = channel().getChannelInfo(kLocked);
    return locked && locked->detail() && locked->detail()->style == ChannelViewController::kStyleChairman;
  }));
  driver.settle(kSettle);
  EXPECT_EQ(screen->currentBgUrl(), ChannelViewController::kFreeBackground);
}

TEST_F(RoomScreenTest, TheQueueMovesTheSpeakerPanelAndTheQueueListOpensOverTheInputBar) {
  enterHall();
  openRoom();
  setLobbyStyle(ChannelViewController::kStyleMicqueue);
  pushQueue({kBob});
  EXPECT_EQ(screen->currentSpeakerView->uid(), kBob);
  EXPECT_FALSE(screen->currentSpeakerView->nameLabel->isHidden());
  EXPECT_FALSE(statusShown());
  // Without a downloaded photo of the first queued user the empty-queue background stays.
  EXPECT_EQ(screen->currentBgUrl(), ChannelViewController::kEmptyQueueBackground);

  // The panel's queue button opens the list over the input bar; a second press closes it again.
  ASSERT_TRUE(driver.tap(screen->currentSpeakerView->micqueueBtn.get())) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_FALSE(screen->micqueueViewController->view()->isHidden());
  EXPECT_FLOAT_EQ(screen->inputButtonViewController->view()->alpha(), 0);
  EXPECT_EQ(screen->channelView->subviews().back().get(), screen->micqueueViewController->view().get());
  shot("queue-open");
  screen->onMicqueueSwitch();
  EXPECT_TRUE(screen->micqueueViewController->view()->isHidden());
  EXPECT_FLOAT_EQ(screen->inputButtonViewController->view()->alpha(), 1);

  // The queue emptied: the status line of an empty queue, once she is a member of the hall who may join it.
  pushQueue({});
  EXPECT_EQ(speakerStatus(), L("VisitorCantTakeMic"));
  setOwnRoles({{kTop, 100}});
  driver.settle(kSettle);
  EXPECT_TRUE(statusShown());
  EXPECT_EQ(speakerStatus(), L("MicQueueAndEmptyQueue"));
}

TEST_F(RoomScreenTest, TwoBackgroundChangesDuringOneFadeEndOnTheLatestWithOneFadeOutAndOneFadeIn) {
  enterHall();
  openRoom();
  ASSERT_TRUE(runUntil([&] { return countOf(kSubChannelDetailChangedNotification) >= 2; }));
  driver.settle(kSettle);
  platform::Animations::clearRecords();
  screen->setBgImageWithAnimation(ChannelViewController::kChairmanBackground);
  EXPECT_TRUE(screen->isBgAnimated());
  EXPECT_FLOAT_EQ(screen->bgImage->alpha(), 0.1f);
  screen->setBgImageWithAnimation(ChannelViewController::kEmptyQueueBackground);
  // The same name again changes nothing.
  screen->setBgImageWithAnimation(ChannelViewController::kEmptyQueueBackground);
  runFor(1.2);
  driver.settle(kSettle);
  EXPECT_FALSE(screen->isBgAnimated());
  EXPECT_EQ(screen->currentBgUrl(), ChannelViewController::kEmptyQueueBackground);
  EXPECT_TRUE(showsPicture(ChannelViewController::kEmptyQueueBackground));
  EXPECT_FLOAT_EQ(screen->bgImage->alpha(), 1);
  size_t fades = 0;
  for (const auto& r : platform::Animations::records()) fades += r.name == ChannelViewController::kBgFadeAnimation;
  EXPECT_EQ(fades, 2u);
}

TEST_F(RoomScreenTest, AfterItsViewIsUnloadedTheRoomObservesNothingUntilTheViewLoadsAgain) {
  enterHall();
  openRoom();
  navigation->popViewControllerAnimated(false);
  driver.settle(kSettle);
  screen->didReceiveMemoryWarning();
  ASSERT_FALSE(screen->isViewLoaded());
  EXPECT_EQ(screen->currentSpeakerView, nullptr);
  setLobbyStyle(ChannelViewController::kStyleChairman);
  EXPECT_EQ(screen->currentSpeakerView, nullptr);
  EXPECT_EQ(screen->inputButtonViewController, nullptr);

  // Shown again, it builds the layout of the present style.
  navigation->pushViewController(screen, false);
  driver.settle(kSettle);
  ASSERT_NE(screen->currentSpeakerView, nullptr);
  EXPECT_EQ(screen->currentBgUrl(), ChannelViewController::kChairmanBackground);
}

}  // namespace
}  // namespace chanuitest
