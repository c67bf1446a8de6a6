// The room's input bar and text entry over the loopback front end: the slots for each channel style and
// queue position in portrait and turned full screen, the flower group's pie and count, the next user's
// pie, the speak button and the guest's speak tap, the bar hidden with the entertainment suite, and texts
// with smileys reaching the front end.
#include <gtest/gtest.h>

#include "platform/device/Application.h"
#include "platform/device/MotionManager.h"
#include "service/types/channel/ChannelGiftsNotifications.h"
#include "testing/support/channelui/ChannelEntScreenSupport.h"
#include "ui/channel/ChannelInputViewController.h"
#include "ui/channel/ChannelUiNotifications.h"
#include "ui/channel/InputChannelMessageView.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/CircleAnimationView.h"

namespace chanuitest {
namespace {

using KvProtos::KvProto;

class GuestCheck : public ShellNavigator {
 public:
  GuestCheck() { ShellNavigator::setCurrent(this); }
  ~GuestCheck() override { ShellNavigator::setCurrent(nullptr); }
  void showFriendOrStrangerInfoByUid(uint32_t) override {}
  bool isGuest() override {
    ++checks;
    return guest;
  }
  bool guest = false;
  int checks = 0;
};

class InputBarTest : public ChannelEntScreenTest {
 protected:
  void TearDown() override {
    if (bar) bar->view()->removeFromSuperview();
    bar.reset();
    if (entry) entry->removeFromSuperview();
    entry.reset();
    ChannelEntScreenTest::TearDown();
  }

  void open(bool fullScreen = false) {
    bar = std::make_shared<ChannelInputViewController>(ent);
    host->view()->addSubview(bar->view());
    bar->initFrameByView(fullScreen);
    driver.settle();
  }

  void setLobbyStyle(int style) {
    KvProtos::SessionDetail detail;
    detail.set_sid(kLobby);
    detail.set_style(static_cast<KvProtos::SessionDetail::Style>(style));
    const size_t seen = countOf(kSubChannelDetailChangedNotification);
    ASSERT_TRUE(channels->pushDetailChanged(detail));
    ASSERT_TRUE(waitPosted(kSubChannelDetailChangedNotification, seen + 1));
  }
  // The lobby's speaker queue; held (its countdown stands while the clock moves) unless asked.
  void setQueue(std::vector<uint32_t> uids, uint32_t total = 60, uint32_t elapsed = 0, bool held = true) {
    kivotest::PeerMicQueue queue;
    queue.muted = held;
    queue.total = total;
    queue.elapsed = elapsed;
    queue.uids = std::move(uids);
    room().setQueue(kLobby, queue);
    ASSERT_TRUE(room().pushQueueList(kLobby));
    ASSERT_TRUE(runUntil([&] {
      auto info = channel().curChannelInfo();
      return info && info->micqueueUsers() == queue.uids && info->micqueuInfo()->totoalTime == total &&
             info->micqueuInfo()->remainTime() == total - elapsed;
    }));
  }
  void enableFlowers() {
    ASSERT_TRUE(room().pushFlowerChannelConfig(kLobby, true));
    ASSERT_TRUE(runUntil([&] { return channel().flowerAppEnabled(); }));
  }

  // The x of each shown slot member, from the far end: message, flowers, gift, speak (-1: hidden).
  std::vector<float> slots() const {
    std::vector<float> out;
    for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
             bar->inputMessageButton, bar->flowerView, bar->giftButton, bar->speakView})
      out.push_back(v->isHidden() ? -1 : v->frame().origin.x);
    return out;
  }

  static bool showsPicture(const platform::Button& button, const char* name) {
    auto shown = button.backgroundImageForState(platform::ControlStateNormal);
    auto picture = platform::imageNamed(name);
    return shown && picture && shown->pixels() == picture->pixels();
  }

  std::shared_ptr<ChannelInputViewController> bar;
  std::shared_ptr<InputChannelMessageView> entry;
  GuestCheck navigator;
};

TEST_F(InputBarTest, WithoutASubChannelOnlyTheMessageButtonShows) {
  open();
  EXPECT_EQ(slots(), (std::vector<float>{264, -1, -1, -1}));
  EXPECT_EQ(bar->view()->frame(), platform::Rect(0, 404, 320, 56));
  shot("message-only");
}

TEST_F(InputBarTest, SlotsFollowTheStyleAndTheQueuePosition) {
  enterHall();
  open();
  // A free channel: no flowers; the microphone is free to take.
  EXPECT_EQ(slots(), (std::vector<float>{264, -1, -1, 208}));
  shot("free");

  setLobbyStyle(2);
  enableFlowers();
  setQueue({kBob});  // not queued: the flowers for bob, no microphone
  EXPECT_EQ(slots(), (std::vector<float>{264, 208, -1, -1}));
  setQueue({kBob, kAliceUid});  // next: the flowers and the waiting pie
  EXPECT_EQ(slots(), (std::vector<float>{264, 208, -1, 152}));
  EXPECT_TRUE(bar->speakButton->isHidden());
  EXPECT_FALSE(bar->micAnimationView->isHidden());
  shot("queue-next");
  setQueue({kAliceUid, kBob}, 60, 0, false);  // holding the microphone: no flowers to himself
  ASSERT_TRUE(runUntil([&] { return channel().canTakeMic(); }));
  EXPECT_EQ(slots(), (std::vector<float>{264, -1, -1, 208}));
  EXPECT_FALSE(bar->speakButton->isHidden());

  setLobbyStyle(1);  // chairman: no flowers and no gift
  EXPECT_TRUE(bar->flowerView->isHidden());
  EXPECT_TRUE(bar->sendFlowerButton->isHidden());
  EXPECT_TRUE(bar->giftButton->isHidden());
}

TEST_F(InputBarTest, TurnedFullScreenTheBarRunsAlongTheEdgeWithoutTheMessageButton) {
  ASSERT_TRUE(platform::Application::sharedApplication().launch(nullptr));
  ui().startAccelerometerUpdate();
  platform::MotionManager::setAcceleration({0.9, 0.3, 0.1});  // landscape right
  runFor(ChannelUiModel::kAccelerometerUpdateInterval);
  ASSERT_EQ(ui().getCurrentDisplayOrientation(), kDeviceOrientationLandscapeRight);
  enterHall();
  setLobbyStyle(2);
  enableFlowers();
  setQueue({kBob});
  open(true);
  const platform::Rect app = platform::Screen::mainScreen().applicationFrame();
  const platform::Rect frame = bar->view()->frame();
  EXPECT_EQ(frame, platform::Rect(320 - 56, 0, 56, app.height()));  // the whole right edge
  // The bar is as long as the edge: the flower group takes the message button's place at its far end.
  EXPECT_EQ(slots(), (std::vector<float>{-1, app.height() - 56, -1, -1}));
  // Drawn, the bar runs the whole edge; over the full-screen picture it has no ground of its own, so what
  // lies under it shows between its buttons.
  const auto drawn = driver.drawnArea(bar->view().get());
  EXPECT_EQ(drawn.pixels, static_cast<int>(56 * app.height()));
  EXPECT_FLOAT_EQ(bar->view()->backgroundColor().alpha, 0);
  EXPECT_GT(drawn.red + drawn.green + drawn.blue, 1.2f);
  shot("full-screen-right");

  // The room hides the entertainment suite when the video is touched: the bar goes with it.
  EXPECT_EQ(bar->view()->alpha(), 1);
  ent->setIsHideEntSuitefullScreen(true);
  bar->initFrameByView(true);
  EXPECT_EQ(bar->view()->alpha(), 0);

  bar->switchFullScreen(false);
  driver.settle();
  EXPECT_EQ(bar->view()->alpha(), 1);
  EXPECT_EQ(bar->view()->frame(), platform::Rect(0, 404, 320, 56));
  EXPECT_EQ(slots(), (std::vector<float>{264, 208, -1, -1}));
  ui().stopAccelerometerUpdate();
}

TEST_F(InputBarTest, TheFlowerGroupShowsTheGrowingFlowerOrTheReadyCount) {
  enterHall();
  setLobbyStyle(2);
  enableFlowers();
  setQueue({kBob});
  ASSERT_TRUE(room().pushFlowerConfig(0, 100, 5));  // none ready, one grows in 100 s
  ASSERT_TRUE(room().pushFlowerSync(0, 63));        // and has grown for 37 s
  ASSERT_TRUE(runUntil([&] { return channel().flowerCount() > 0; }));
  open();
  EXPECT_DOUBLE_EQ(channel().flowerCount(), 0.37);
  EXPECT_EQ(bar->flowerAnimationView->mPercent(), 37);
  EXPECT_FALSE(bar->flowerAnimationView->isHidden());
  EXPECT_TRUE(bar->sendFlowerButton->isHidden());
  EXPECT_EQ(bar->flowerCountLabel->text(), "0");
  shot("flower-growing");

  ASSERT_TRUE(room().pushFlowerSync(3, 10));  // three ready, the fourth 10 s from grown
  ASSERT_TRUE(runUntil([&] { return channel().flowerCount() >= 3; }));
  runFor(ChannelInputViewController::kRefreshInterval);
  EXPECT_EQ(bar->flowerCountLabel->text(), "3");
  EXPECT_FALSE(bar->sendFlowerButton->isHidden());
  EXPECT_TRUE(bar->flowerAnimationView->isHidden());
  shot("flowers-ready");
}

TEST_F(InputBarTest, DraggingTheFlowerGroupSendsTheReadyFlowersToTheSpeaker) {
  enterHall();
  setLobbyStyle(2);
  enableFlowers();
  setQueue({kBob});
  ASSERT_TRUE(room().pushFlowerConfig(3, 100, 5));
  ASSERT_TRUE(runUntil([&] { return channel().flowerCount() >= 3; }));
  open();
  bar->addPanAction();
  bar->addPanAction();  // installing again replaces the recogniser: one drag sends once
  ASSERT_EQ(bar->flowerView->gestureRecognizers().size(), 1u);
  std::vector<platform::Value> moves, ends;
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(&moves, kChannelInputSendFlowerDragPosRefresh,
                     [&](const platform::Notification& n) { moves.push_back(n.userInfo); });
  center.addObserver(&moves, kChannelInputSendFlowerDragFlowerEnd,
                     [&](const platform::Notification& n) { ends.push_back(n.userInfo); });
  ASSERT_TRUE(driver.drag(bar->flowerView.get(), -40, -120));
  center.removeObserver(&moves);
  ASSERT_FALSE(moves.empty());
  ASSERT_EQ(ends.size(), 1u);
  const auto& end = ends[0].asArray();
  ASSERT_EQ(end.size(), 3u);
  EXPECT_NEAR(end[0].asDouble(), 0 - 40, 1);  // the bar's x plus the drag
  EXPECT_NEAR(end[1].asDouble(), 404 - 120, 1);
  EXPECT_EQ(end[2].asInt(), 3);
  ASSERT_TRUE(waitForRequests(KvProto::FLOWER_GIFT_REQ, 1));
  ASSERT_EQ(requests(KvProto::FLOWER_GIFT_REQ).size(), 1u);
  EXPECT_EQ(requests(KvProto::FLOWER_GIFT_REQ)[0].flower_gift_req().to_uid(), kBob);
  EXPECT_EQ(requests(KvProto::FLOWER_GIFT_REQ)[0].flower_gift_req().count(), 3u);
  // Nothing ready is left: the group shows the growing flower again.
  EXPECT_TRUE(bar->sendFlowerButton->isHidden());
  EXPECT_EQ(bar->flowerCountLabel->text(), "0");

  bar->removePanAction();
  EXPECT_TRUE(bar->flowerView->gestureRecognizers().empty());
}

TEST_F(InputBarTest, TheNextUsersPieFillsOverTheSpeakersLastThirtySeconds) {
  enterHall();
  setLobbyStyle(2);
  open();
  const struct {
    uint32_t total, elapsed;
    int percent;
  } cases[] = {{20, 15, 75}, {300, 100, 0}, {0, 0, 0}, {60, 45, 50}};
  for (const auto& c : cases) {
    setQueue({kBob, kAliceUid}, c.total, c.elapsed);
    runFor(ChannelInputViewController::kRefreshInterval);
    EXPECT_EQ(bar->micAnimationView->mPercent(), c.percent) << c.total << " " << c.elapsed;
  }
}

TEST_F(InputBarTest, TheSpeakButtonTakesAndReleasesTheMicrophoneButAGuestOnlyGetsTheLoginOffer) {
  enterHall();
  open();
  ASSERT_FALSE(bar->speakView->isHidden());
  navigator.guest = true;
  ASSERT_TRUE(driver.tap(bar->speakButton.get()));
  EXPECT_EQ(navigator.checks, 1);
  EXPECT_FALSE(bar->speakButton->isSelected());
  EXPECT_FALSE(channel().isUserSpeaking(kAliceUid));

  EXPECT_TRUE(showsPicture(*bar->speakButton, ChannelInputViewController::kMicImage));

  navigator.guest = false;
  ASSERT_TRUE(driver.tap(bar->speakButton.get()));
  EXPECT_EQ(navigator.checks, 2);
  EXPECT_TRUE(bar->speakButton->isSelected());
  EXPECT_TRUE(channel().isUserSpeaking(kAliceUid));
  EXPECT_TRUE(bar->speakLight->isHidden());
  EXPECT_TRUE(showsPicture(*bar->speakButton, ChannelInputViewController::kMicSpeakingImage));
  shot("speaking");
  ASSERT_TRUE(driver.tap(bar->speakButton.get()));
  EXPECT_FALSE(bar->speakButton->isSelected());
  EXPECT_FALSE(channel().isUserSpeaking(kAliceUid));
  EXPECT_TRUE(showsPicture(*bar->speakButton, ChannelInputViewController::kMicImage));
}

TEST_F(InputBarTest, TheMessageButtonAsksTheRoomForTheTextEntry) {
  int asked = 0;
  platform::NotificationCenter::defaultCenter().addObserver(&asked, kChannelInputRequestNofitification,
                                                            [&](const auto&) { ++asked; });
  open();
  ASSERT_TRUE(driver.tap(bar->inputMessageButton.get()));
  platform::NotificationCenter::defaultCenter().removeObserver(&asked);
  EXPECT_EQ(asked, 1);
}

class TextEntryTest : public InputBarTest {
 protected:
  void openEntry() {
    entry = std::make_shared<InputChannelMessageView>(platform::Rect(0, 416, 320, 0));
    host->view()->addSubview(entry);
    entry->setFrame(platform::Rect(0, 220, 320, 44));  // where the room shows it, above the keyboard
    driver.settle();
  }
};

TEST_F(TextEntryTest, ASmileysDisplayTextAndLettersGoAsItsCodeAndTheFieldEmpties) {
  enterHall();
  openEntry();
  EXPECT_EQ(entry->myTextField->placeholder(), "");
  EXPECT_FALSE(entry->sendButton->isEnabled());
  // Read from the drawn screen: "发送" stands out from its button whether or not there is a line to send.
  const auto contrast = [&] {
    const auto area = driver.drawnArea(entry->sendButton->titleLabel());
    return area.pixels > 0 ? area.lightest - area.darkest : 0.0f;
  };
  EXPECT_GT(contrast(), 0.4f) << "with nothing to send";
  ASSERT_TRUE(driver.type(entry->myTextField.get(), "[微笑]hi"));
  EXPECT_TRUE(entry->sendButton->isEnabled());
  EXPECT_GT(contrast(), 0.4f) << "with a line to send";
  shot("typed");
  ASSERT_TRUE(driver.tap(entry->sendButton.get()));
  EXPECT_EQ(entry->myTextField->text(), "");
  EXPECT_FALSE(entry->sendButton->isEnabled());
  ASSERT_TRUE(waitForRequests(KvProto::TEXT_CHAT_PUBLISH, 1));
  EXPECT_EQ(requests(KvProto::TEXT_CHAT_PUBLISH)[0].text_chat_publish().text(),
            std::string("/\0{\0w\0x\0h\0i\0", 12));
}

TEST_F(TextEntryTest, ASmileyPickedFromThePickerIsAppendedAndTheKeyboardComesBack) {
  enterHall();
  openEntry();
  ASSERT_TRUE(entry->mSmileIconView);  // made on the turn after the entry
  ASSERT_TRUE(driver.type(entry->myTextField.get(), "ok"));
  ASSERT_TRUE(driver.tap(entry->buttonChangeSmileAndKeyboard.get()));
  EXPECT_EQ(entry->myTextField->inputView(), entry->mSmileIconView);
  EXPECT_TRUE(entry->myTextField->isFirstResponder());
  shot("picker");
  entry->keyboardInputSmile("[撇嘴]");  // the picker's tap on its second smiley
  EXPECT_EQ(entry->myTextField->text(), "ok[撇嘴]");
  EXPECT_EQ(entry->myTextField->inputView(), nullptr);
  EXPECT_TRUE(entry->myTextField->isFirstResponder());
  EXPECT_TRUE(entry->sendButton->isEnabled());
}

}  // namespace
}  // namespace chanuitest
