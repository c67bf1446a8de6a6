// The room pushed on the application's navigation stack while the hall is joined over the loopback front
// end: pausing and resuming listening, sleep mode, quitting the channel, going back with the channel still
// joined, and the room's answers to the service's notices (a refused join, the account entering the
// channel from a computer, the video queue).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/Reachability.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Alerts.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/types/channel/ChannelVideoNotifications.h"
#include "service/statistics/StatisticModel.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/support/channelui/ChannelRoomTestSupport.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelPauseViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/shell/AlertView.h"
#include "ui/widgets/MessageBox.h"

namespace chanuitest {
namespace {

using KvProtos::KvProto;

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// The application delegate's navigation, with its guest check.
class RoomShell : public kivotest::FakeShellNavigator {
 public:
  using FakeShellNavigator::FakeShellNavigator;
  bool isGuest() override { return guest; }
  bool guest = false;
};

class RoomNoticesTest : public RoomScreenTest {
 protected:
  void TearDown() override {
    if (shell) shell->navigationController().setViewControllers({host}, false);
    screen.reset();
    shell.reset();
    MessageBox::resetSharedObject();
    RoomScreenTest::TearDown();
  }

  // The hall joined and the room pushed over the host screen, as the application delegate pushes it.
  void enter() {
    enterHall();
    shell = std::make_unique<RoomShell>(*window, host);
    screen = std::make_shared<ChannelViewController>();
    shell->pushViewController(screen, false);
    driver.settle(kSettle);
    dismissGuide();
    step(1.0);  // the channel's own notices of the join are announced
    driver.settle(kSettle);
  }
  bool roomOnTop() const { return shell->top() == screen.get(); }
  // The menu below the title bar, as the title's menu entry opens it.
  void openMenu() {
    screen->menuView->setHidden(false);
    screen->hideMenuViewButton->setHidden(false);
    driver.settle(kSettle);
  }
  platform::ActionSheet* sheet() const { return driver.topActionSheet(); }
  std::vector<std::string> entries(const platform::ActionSheet& s) const {
    std::vector<std::string> out;
    for (int i = 0; i < s.numberOfButtons(); ++i) out.push_back(s.buttonTitleAtIndex(i));
    return out;
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (auto* t : driver.findAll<ToastView>()) out.push_back(t->text());
    return out;
  }
  void pause() {
    screen->doPauseListen();
    step(ChannelViewController::kChannelBgAnimationSeconds);
    driver.settle(kSettle);
  }
  // The channel still joined: the model in it and the front end not asked to let the user go.
  bool stillJoined() { return channel().topSid() == kTop && peer.receivedOfType(KvProto::QUIT_SESSION_REQ).empty(); }

  std::unique_ptr<RoomShell> shell;
};

// ---------------------------------------------------------------------------------------------------------
// Listening

TEST_F(RoomNoticesTest, TheListeningEntryOffersPauseAndTheTogglesOfTextAndVoiceButNothingToAGuest) {
  enter();
  shell->guest = true;
  openMenu();
  ASSERT_TRUE(driver.tap("暂停收听")) << driver.lastError();
  EXPECT_EQ(sheet(), nullptr);

  shell->guest = false;
  channel().setVoiceEnabled(false);
  ASSERT_TRUE(driver.tap("暂停收听")) << driver.lastError();
  ASSERT_NE(sheet(), nullptr);
  EXPECT_EQ(sheet(), screen->currentActionSheet.get());
  EXPECT_EQ(sheet()->title(), "选择省流量模式");
  EXPECT_EQ(entries(*sheet()), (std::vector<std::string>{"暂停收听（挂机）", "关闭文字", "开启声音", L("cancel")}));
  EXPECT_EQ(sheet()->cancelButtonIndex(), 3);
  channel().setVoiceEnabled(true);
}

TEST_F(RoomNoticesTest, PausingFoldsTheRoomUnderThePauseViewWhichCountsUpAndResumingBringsItBack) {
  enter();
  setLobbyStyle(ChannelViewController::kStyleMicqueue);
  pushQueue({kBob});
  auto& list = *screen->micqueueViewController->view();
  list.setHidden(false);
  list.setAlpha(1.0f);  // a list at full opacity is faded to the usual, not to nothing
  const auto& panel = *screen->currentSpeakerView->view();
  ASSERT_EQ(panel.frame(), platform::Rect(0, 180, 320, 60));
  // The pause bit as the sheet's pause entry marks it, beside the text bit.
  StatisticModel::sharedObject().setChannelDisableType(1);
  StatisticModel::sharedObject().setChannelDisableType(8);

  pause();
  EXPECT_TRUE(channel().isSuspend());
  ASSERT_NE(screen->channelPauseViewController, nullptr);
  auto pauseView = screen->channelPauseViewController;
  EXPECT_EQ(pauseView->view()->superview(), screen->view().get());
  EXPECT_FALSE(pauseView->needShowCancelSleepMode());
  EXPECT_EQ(panel.frame(), platform::Rect(0, 223, 320, 0));
  EXPECT_FLOAT_EQ(panel.alpha(), 0.0f);
  EXPECT_FLOAT_EQ(list.alpha(), ChannelViewController::kQueueListAlpha);
  EXPECT_EQ(channel().channelTexts().back()->content.empty(), false);  // the local line that listening paused
  step(3.0);
  EXPECT_EQ(pauseView->timeIntervalLabel->text(),
            ChannelPauseViewController::pauseText(channel().totalSuspendTime(), false));
  EXPECT_GE(channel().totalSuspendTime(), 2u);
  shot("paused");

  ASSERT_TRUE(driver.tap("继续收听")) << driver.lastError();
  step(ChannelViewController::kChannelBgAnimationSeconds);
  driver.settle(kSettle);
  EXPECT_FALSE(channel().isSuspend());
  EXPECT_EQ(screen->channelPauseViewController, nullptr);
  EXPECT_EQ(pauseView->view()->superview(), nullptr);
  EXPECT_EQ(panel.frame(), platform::Rect(0, 180, 320, 60));
  EXPECT_FLOAT_EQ(panel.alpha(), 1.0f);
  EXPECT_FLOAT_EQ(list.alpha(), 0.0f);
  EXPECT_EQ(StatisticModel::sharedObject().heartbeatStatisticInfo()->mode(), 1);
  EXPECT_TRUE(screen->textDisableIconView->isHidden());
  EXPECT_TRUE(stillJoined());
}

TEST_F(RoomNoticesTest, PausingEndsSleepModeAndTellsThePauseViewOnlyWhenSleepModeWasOn) {
  enter();
  for (bool sleeping : {true, false}) {
    SCOPED_TRACE(sleeping);
    if (sleeping) {
      ui().activeSleepMode(1800);
      step(1.0);
      ASSERT_FALSE(screen->sleepModeIconView->isHidden());
    }
    pause();
    ASSERT_NE(screen->channelPauseViewController, nullptr);
    EXPECT_EQ(screen->channelPauseViewController->needShowCancelSleepMode(), sleeping);
    EXPECT_FALSE(ui().sleepModeActive());
    EXPECT_TRUE(screen->sleepModeIconView->isHidden());
    step(2.0);  // no sleep check runs any more
    EXPECT_TRUE(screen->sleepModeIconView->isHidden());
    ASSERT_TRUE(driver.tap("继续收听")) << driver.lastError();
    step(ChannelViewController::kChannelBgAnimationSeconds);
    ASSERT_EQ(screen->channelPauseViewController, nullptr);
  }
}

TEST_F(RoomNoticesTest, BackFromThePauseViewKeepsTheChannelJoinedAndPausedAndTheRoomPausesAgainWhenShown) {
  enter();
  pause();
  // The cover hides the room's title bar: nothing of it shows through "返回".
  auto* back = driver.findByText("返回");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->convertRectToView(back->bounds(), nullptr)
                  .intersects(screen->titleLabel->convertRectToView(screen->titleLabel->bounds(), nullptr)))
      << "the room's title lies under it";
  EXPECT_THAT(driver.showingThrough(back, nullptr, true), ::testing::IsEmpty());
  ASSERT_TRUE(driver.tap("返回")) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_FALSE(roomOnTop());
  EXPECT_EQ(shell->top(), host.get());
  EXPECT_TRUE(stillJoined());
  EXPECT_TRUE(channel().isSuspend());

  // The room comes back paused: its pause view over it.
  shell->pushViewController(screen, false);
  driver.settle(kSettle);
  ASSERT_NE(screen->channelPauseViewController, nullptr);
  EXPECT_EQ(screen->channelPauseViewController->view()->superview(), screen->view().get());
  EXPECT_TRUE(channel().isSuspend());
}

// ---------------------------------------------------------------------------------------------------------
// Sleep mode

TEST_F(RoomNoticesTest, TheSleepEntryOffersTheTimesOrTheWayOutAndTheOpenSheetTellsTheTimeLeft) {
  enter();
  openMenu();
  ASSERT_TRUE(driver.tap("睡眠模式")) << driver.lastError();
  ASSERT_NE(sheet(), nullptr);
  EXPECT_EQ(sheet(), screen->sleepActionSheet.get());
  EXPECT_EQ(sheet()->title(), "到达设定的时间后将自动退出频道");
  EXPECT_EQ(entries(*sheet()), (std::vector<std::string>{"30分钟", "60分钟", "90分钟", L("cancel")}));
  // The offer of times keeps its title while the time runs.
  ui().activeSleepMode(1800);
  step(1.0);
  EXPECT_EQ(sheet()->title(), "到达设定的时间后将自动退出频道");
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel"))) << driver.lastError();
  driver.settle(kSettle);

  openMenu();  // a cancelled sheet closes the menu
  ASSERT_TRUE(driver.tap("睡眠模式")) << driver.lastError();
  ASSERT_NE(sheet(), nullptr);
  EXPECT_EQ(sheet()->title(), "睡眠模式已开启");
  EXPECT_EQ(entries(*sheet()), (std::vector<std::string>{"关闭睡眠模式", L("cancel")}));
  step(1.0);
  driver.settle(kSettle);
  // Retitled with the time left, still beginning as the sheet of an active sleep mode.
  const std::string left = screen->sleepModeLabel->text();
  ASSERT_EQ(left.rfind("29:5", 0), 0u) << left;
  std::string expected = L("SleepActionSheed");
  expected.replace(expected.find("%@"), 2, left);
  EXPECT_EQ(sheet()->title(), expected);
  EXPECT_EQ(sheet()->title().rfind("睡眠模式已开启", 0), 0u);
  EXPECT_NE(driver.findByText(expected), nullptr);
  shot("sleep-sheet");
  ui().cancelSleepMode();
}

TEST_F(RoomNoticesTest, TheEndOfSleepModeQuitsTheChannelWithOneStayReportAndLeavesTheRoom) {
  enter();
  ui().activeSleepMode(3);
  step(2.0);
  EXPECT_FALSE(screen->sleepModeIconView->isHidden());
  step(2.5);
  driver.settle(kSettle);
  EXPECT_TRUE(screen->sleepModeIconView->isHidden());
  EXPECT_FALSE(roomOnTop());
  EXPECT_EQ(channel().topSid(), 0u);
  ASSERT_TRUE(waitPacks("sjkivoChanExit", 1));
  ASSERT_TRUE(waitForRequests(KvProto::QUIT_SESSION_REQ, 1));
  runUntilIdle();
  EXPECT_EQ(packs("sjkivoChanExit").size(), 1u);
  EXPECT_FALSE(ui().sleepModeActive());
}

// ---------------------------------------------------------------------------------------------------------
// Quitting and going back

TEST_F(RoomNoticesTest, QuittingEndsSleepModeLeavesTheChannelReportsTheStayAndPopsTheRoom) {
  enter();
  runFor(5);
  ui().activeSleepMode(1800);
  openMenu();
  ASSERT_TRUE(driver.tap("退出频道")) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_FALSE(ui().sleepModeActive());
  EXPECT_FALSE(roomOnTop());
  EXPECT_EQ(channel().topSid(), 0u);
  ASSERT_TRUE(waitPacks("sjkivoChanExit", 1));
  EXPECT_EQ(packs("sjkivoChanExit")[0].sid(), kTop);
  EXPECT_GE(packs("sjkivoChanExit")[0].tts(), 5u);
  EXPECT_EQ(channel().statTotalUnsuspendTime(), 0);
  ASSERT_TRUE(waitForRequests(KvProto::QUIT_SESSION_REQ, 1));
  // Gone: the room hears nothing more.
  platform::NotificationCenter::defaultCenter().post(kChannelKickedByOtherClientNotification);
  driver.settle(kSettle);
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_EQ(screen->alertView(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Notices

TEST_F(RoomNoticesTest, AJoinTheServiceRefusesClosesTheOpenSheetsAndLeavesTheRoomWithoutAMessage) {
  enter();
  openMenu();
  ASSERT_TRUE(driver.tap("睡眠模式")) << driver.lastError();
  auto sleepSheet = screen->sleepActionSheet;
  ASSERT_NE(sleepSheet, nullptr);
  screen->onPauseListen();  // the listening sheet too, as the menu's entry opens it
  auto listenSheet = screen->currentActionSheet;
  ASSERT_NE(listenSheet, nullptr);
  ASSERT_TRUE(channels->pushSessionEvent(2));
  ASSERT_TRUE(waitPosted(kJoinChannelRejectNotification));
  driver.settle(kSettle);
  EXPECT_FALSE(sleepSheet->isVisible());
  EXPECT_FALSE(listenSheet->isVisible());
  EXPECT_EQ(screen->sleepActionSheet, nullptr);
  EXPECT_EQ(screen->currentActionSheet, nullptr);
  EXPECT_EQ(driver.topActionSheet(), nullptr);
  EXPECT_FALSE(roomOnTop());
  EXPECT_EQ(channel().topSid(), 0u);
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_TRUE(toasts().empty());
  ASSERT_TRUE(waitPacks("sjkivoChanExit", 1));
}

TEST_F(RoomNoticesTest, TheChannelEnteredFromAComputerShowsOneAlertWhoseButtonGoesBack) {
  enter();
  KvProto p;
  p.set_type(KvProto::IM_USER_CHANNEL_CHANGED);
  auto* changed = p.mutable_im_user_channel_changed();
  changed->set_uid(kAliceUid);
  changed->set_sid(kTop);
  changed->set_kicked(true);
  feed(p);
  driver.settle(kSettle);
  ASSERT_NE(driver.topAlert(), nullptr);
  auto* alert = driver.topAlert();
  EXPECT_EQ(alert, screen->alertView().get());
  EXPECT_EQ(screen->alertView()->iTag(), ChannelViewController::kKickedAlertTag);
  EXPECT_EQ(alert->title(), "");
  EXPECT_EQ(alert->message(), "您已在电脑端登录频道" + screen->titleLabel->text() + "，手机端已退出频道。");
  EXPECT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(channel().topSid(), 0u);
  shot("kicked-alert");

  // A second notice while the alert is up changes nothing.
  platform::NotificationCenter::defaultCenter().post(kChannelKickedByOtherClientNotification);
  driver.settle(kSettle);
  EXPECT_EQ(driver.topAlert(), alert);
  EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1u);

  ASSERT_TRUE(driver.clickAlertButton("我知道了")) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_EQ(screen->alertView(), nullptr);
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_FALSE(roomOnTop());
}

// The stack is the room's only owner, and the control or alert that takes the room away is still calling
// it: the room goes once it is off the stack, holding nothing that keeps it.
TEST_F(RoomNoticesTest, ARoomOwnedOnlyByTheStackGoesWithTheTapThatTakesItAway) {
  for (const char* way : {"alert", "quit", "pause back"}) {
    SCOPED_TRACE(way);
    if (channel().topSid() == 0) enterHall();
    if (!shell) shell = std::make_unique<RoomShell>(*window, host);
    screen = std::make_shared<ChannelViewController>();
    shell->pushViewController(screen, false);
    driver.settle(kSettle);
    dismissGuide();
    std::weak_ptr<ChannelViewController> room = screen;
    const std::string w = way;
    if (w == "alert") {
      platform::NotificationCenter::defaultCenter().post(kChannelKickedByOtherClientNotification);
      screen.reset();
      ASSERT_TRUE(driver.clickAlertButton("我知道了")) << driver.lastError();
    } else if (w == "quit") {
      screen->menuView->setHidden(false);
      screen->hideMenuViewButton->setHidden(false);
      driver.settle(kSettle);
      screen.reset();
      ASSERT_TRUE(driver.tap("退出频道")) << driver.lastError();
    } else {
      screen->doPauseListen();
      screen.reset();
      ASSERT_TRUE(driver.tap("返回")) << driver.lastError();
    }
    driver.settle(kSettle);
    EXPECT_EQ(shell->top(), host.get());
    EXPECT_TRUE(room.expired());
  }
}

TEST_F(RoomNoticesTest, TheVideoQueueNoticesTellThePlaceOrTheTurn) {
  enter();
  struct Case {
    std::optional<uint32_t> position;
    const char* toast;
  };
  const std::vector<Case> cases = {
      {3, "看视频的队列已满，您排在第3位"},
      {0, "您已经排到，可以观看视频了。"},
      {7, "看视频的队列已满，您排在第7位"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(channels->video().pushQueuePosition(c.position, false));
    ASSERT_TRUE(runUntil([&] { return !toasts().empty(); })) << c.toast;
    EXPECT_EQ(toasts(), std::vector<std::string>{c.toast});
    runFor(MessageBox::kDuration + MessageBox::kFadeDuration);
    driver.settle(kSettle);
  }
  // A notice without its place: the user still waits.
  platform::NotificationCenter::defaultCenter().post(kChannelVideoQueuePositionNotification);
  driver.settle(0.1);
  EXPECT_EQ(toasts(), std::vector<std::string>{"看视频的队列已满，您排在第0位"});
}

// ---------------------------------------------------------------------------------------------------------
// Video on mobile data

class RoomFlowWarningTest : public RoomNoticesTest {
 protected:
  // On mobile data, with Bob at the head of the queue sending video.
  void bobSendsVideo() {
    // The move to another network opens the link again and the channel is joined again on it; what the
    // front end sends meanwhile would go to the closed connection.
    const size_t joins = countOf(kChannelJoinSuccessedNotification);
    platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
    ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification, joins + 1));
    ASSERT_TRUE(runUntil([&] { return channel().sid() == kLobby; }));
    driver.settle(kSettle);
    ASSERT_FALSE(ui().getFlowRateWarningInformed());
    setLobbyStyle(ChannelViewController::kStyleMicqueue);
    pushQueue({kBob});
    ASSERT_TRUE(channels->video().pushVideoStreams(kLobby, {{uint64_t(kBob) << 32 | 1, 5}}));
    ASSERT_TRUE(runUntil([&] { return channel().getVideoInfoByUid(kBob).has_value(); }));
    driver.settle(kSettle);
  }
};

TEST_F(RoomFlowWarningTest, VideoOnMobileDataIsAskedForOnceWhileTheRoomIsOnTopAndContinuingOpensIt) {
  enter();
  // Nobody sends video: nothing to ask.
  screen->openVideoWithDataFlowInquery();
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_EQ(StatisticModel::sharedObject().heartbeatStatisticInfo()->vop(), 1);
  bobSendsVideo();
  EXPECT_EQ(screen->getAnchorUserId(), kBob);
  EXPECT_TRUE(screen->hasCouldPlayedVideo());
  EXPECT_EQ(screen->getAnchorVideoStatus(), 0);

  // Covered by another screen: not asked, and the video stays closed.
  auto cover = std::make_shared<platform::ViewController>();
  shell->pushViewController(cover, false);
  driver.settle(kSettle);
  screen->openVideoWithDataFlowInquery();
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_EQ(screen->alertView(), nullptr);
  shell->popViewController(cover.get(), false);
  driver.settle(kSettle);

  screen->openVideoWithDataFlowInquery();
  auto* alert = driver.topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert, screen->alertView().get());
  EXPECT_EQ(screen->alertView()->iTag(), ChannelViewController::kFlowWarningAlertTag);
  EXPECT_EQ(alert->message(), L("flow_warning"));
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), L("cancel"));
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "继续观看");
  // While one alert is kept no second one comes.
  screen->openVideoWithDataFlowInquery();
  EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1u);

  ASSERT_TRUE(driver.clickAlertButton("继续观看")) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_TRUE(ui().getFlowRateWarningInformed());
  EXPECT_TRUE(channel().autoPlayVideo());
  EXPECT_EQ(screen->alertView(), nullptr);
  // Answered once: the video opens without asking again.
  screen->openVideoWithDataFlowInquery();
  EXPECT_EQ(driver.topAlert(), nullptr);
}

TEST_F(RoomFlowWarningTest, AnyClickOnARoomAlertDropsTheKeptOneAndCancellingTheQuestionStillCountsAsAnswered) {
  enter();
  bobSendsVideo();
  screen->openVideoWithDataFlowInquery();
  ASSERT_NE(screen->alertView(), nullptr);
  // Another kind of room alert answered meanwhile: the kept question is let go.
  auto money = std::make_shared<AlertView>("", "money", screen.get(), "OK");
  money->setITag(61442);  // the gift side's not-enough-money alert
  money->show();
  ASSERT_TRUE(money->clickButtonAtIndex(0));
  EXPECT_EQ(screen->alertView(), nullptr);
  EXPECT_FALSE(ui().getFlowRateWarningInformed());

  ASSERT_TRUE(driver.clickAlertButton(L("cancel"))) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_TRUE(ui().getFlowRateWarningInformed());
  EXPECT_EQ(driver.topAlert(), nullptr);
}

}  // namespace
}  // namespace chanuitest
