// The broadcast screen's controls in the launched application, against the loopback front end: camera and
// flash following the channel model's answers, the controls hidden and brought back during a programme,
// the network indicator, and the title row with its editing.
#include <gtest/gtest.h>

#include <string>

#include "platform/device/Reachability.h"
#include "platform/foundation/Bundle.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/types/channel/ChannelVideoNotifications.h"
#include "testing/support/live/LiveBroadcastScreenSupport.h"

namespace {

using LiveBroadcastControlsTest = livetest::LiveBroadcastScreenTest;
using Screen = LiveBroadcastViewController;

bool shown(const std::shared_ptr<platform::Button>& b) { return !b->isHidden(); }

// Whether a picture is one of a network kind's (the link's strength, measured from its round trips, may
// move between two reads).
bool isNetworkPicture(const std::shared_ptr<platform::Image>& image, int network) {
  for (int strength = 0; strength <= 3; ++strength)
    if (image && image == platform::imageNamed(Screen::networkStatusImageName(network, strength)))
      return true;
  return false;
}

TEST_F(LiveBroadcastControlsTest, CameraAndFlashButtonsFollowTheChannelModel) {
  openStarted();
  // The preview selected the rear camera with the flash off.
  EXPECT_TRUE(shown(screen->frontCameraButton));
  EXPECT_FALSE(shown(screen->rearCameraButton));
  EXPECT_TRUE(shown(screen->flashOpenButton));
  EXPECT_FALSE(shown(screen->flashCloseButton));
  EXPECT_FALSE(shown(screen->flashAutoButton));

  ASSERT_TRUE(driver.tap(screen->flashOpenButton.get())) << driver.lastError();
  EXPECT_TRUE(shown(screen->flashCloseButton));
  EXPECT_FALSE(shown(screen->flashOpenButton));
  ASSERT_TRUE(driver.tap(screen->flashCloseButton.get())) << driver.lastError();
  EXPECT_FALSE(shown(screen->flashCloseButton));
  EXPECT_TRUE(shown(screen->flashOpenButton));

  // The front camera offers no flash; back on the rear camera only the flash-open button shows.
  ASSERT_TRUE(driver.tap(screen->frontCameraButton.get())) << driver.lastError();
  EXPECT_FALSE(shown(screen->frontCameraButton));
  EXPECT_TRUE(shown(screen->rearCameraButton));
  EXPECT_FALSE(shown(screen->flashOpenButton));
  EXPECT_FALSE(shown(screen->flashCloseButton));
  EXPECT_FALSE(shown(screen->flashAutoButton));
  ASSERT_TRUE(driver.tap(screen->rearCameraButton.get())) << driver.lastError();
  EXPECT_TRUE(shown(screen->frontCameraButton));
  EXPECT_FALSE(shown(screen->rearCameraButton));
  EXPECT_TRUE(shown(screen->flashOpenButton));
  EXPECT_FALSE(shown(screen->flashCloseButton));

  // Automatic flash leaves only the flash-open button.
  screen->flashCloseButton->setHidden(false);
  screen->flashAutoButton->setHidden(false);
  screen->onFlashAutoButtonClicked();
  EXPECT_FALSE(shown(screen->flashCloseButton));
  EXPECT_FALSE(shown(screen->flashAutoButton));
  EXPECT_TRUE(shown(screen->flashOpenButton));
}

TEST_F(LiveBroadcastControlsTest, ASwitchTheChannelModelRefusesChangesNoButton) {
  openStarted();
  // Paused in the background, the camera is released and every switch is refused.
  platform::Application::sharedApplication().enterBackground();
  driver.settle(0.05);
  ASSERT_EQ(channel().liveState(), ChannelModel::kLivePaused);
  ASSERT_FALSE(channel().switchCamera(1));
  ASSERT_FALSE(channel().setCameraFlashlightMode(1));
  const bool before[] = {shown(screen->frontCameraButton), shown(screen->rearCameraButton),
                         shown(screen->flashOpenButton), shown(screen->flashCloseButton),
                         shown(screen->flashAutoButton)};
  screen->onFrontCamareButtonClicked();
  screen->onRearCameraButtonClicked();
  screen->onFlashOpenButtonClicked();
  screen->onFlashCloseButtonClicked();
  screen->onFlashAutoButtonClicked();
  const bool after[] = {shown(screen->frontCameraButton), shown(screen->rearCameraButton),
                        shown(screen->flashOpenButton), shown(screen->flashCloseButton),
                        shown(screen->flashAutoButton)};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(before[i], after[i]) << "button " << i;
}

TEST_F(LiveBroadcastControlsTest, ATapOnThePreviewHidesOrBringsBackTheControlsOnlyDuringAProgramme) {
  openStarted();
  enableRecording();
  // Before the programme a tap does nothing.
  ASSERT_TRUE(driver.tap(screen->contentView)) << driver.lastError();
  EXPECT_FALSE(screen->cameraView->isHidden());
  EXPECT_FALSE(screen->flashLightView->isHidden());
  ASSERT_TRUE(driver.tap(screen->startRecordButton)) << driver.lastError();
  runFor(1.0);
  // Shown and counting: a tap hides them at once, and they stay hidden.
  ASSERT_TRUE(driver.tap(screen->contentView)) << driver.lastError();
  EXPECT_TRUE(screen->cameraView->isHidden());
  EXPECT_TRUE(screen->flashLightView->isHidden());
  runFor(4.0);
  EXPECT_TRUE(screen->cameraView->isHidden());
  // Hidden: a tap brings them back for three seconds.
  ASSERT_TRUE(driver.tap(screen->contentView)) << driver.lastError();
  EXPECT_FALSE(screen->cameraView->isHidden());
  EXPECT_FALSE(screen->flashLightView->isHidden());
  runFor(2.0);
  EXPECT_FALSE(screen->cameraView->isHidden());
  runFor(1.0);
  EXPECT_TRUE(screen->cameraView->isHidden());
  EXPECT_TRUE(screen->flashLightView->isHidden());
}

TEST(LiveBroadcastNetworkImages, EachNetworkKindAndStrengthHasItsPicture) {
  struct Case {
    int network, strength;
    const char* image;  // null: none
  } cases[] = {
      {2, 0, "3g01.png"},
      {2, 1, "3g02.png"},
      {2, 2, "3g04.png"},
      {2, 3, "3g05.png"},
      {2, 4, nullptr},
      {1, 0, "xinhao_icon01.png"},
      {1, 1, "xinhao_icon01.png"},
      {1, 2, "xinhao_icon02.png"},
      {1, 3, "xinhao_icon03.png"},
      {1, -1, nullptr},
      {0, 0, nullptr},
      {0, 3, nullptr},
  };
  for (const auto& c : cases) {
    const char* got = Screen::networkStatusImageName(c.network, c.strength);
    EXPECT_EQ(got ? std::string(got) : "none", c.image ? std::string(c.image) : "none")
        << "network " << c.network << " strength " << c.strength;
  }
}

TEST_F(LiveBroadcastControlsTest, TheNetworkIndicatorShowsTheNetworkAndRedrawsOnlyOnAChange) {
  openStarted();
  EXPECT_FALSE(screen->networkStatusRefreshing());
  startProgramme();
  ASSERT_TRUE(screen->networkStatusRefreshing());
  EXPECT_TRUE(isNetworkPicture(screen->wifiStatusImg->image(), 1));
  // The refresh task keeps the picture of what it reads; a refresh that finds nothing changed since the
  // one before leaves the picture alone.
  runFor(Screen::kNetworkRefreshInterval + 0.1);
  ASSERT_TRUE(screen->networkStatusRefreshing());
  screen->handleNetworkStatusRefreshingTask();
  EXPECT_TRUE(isNetworkPicture(screen->wifiStatusImg->image(), 1));
  // The strength is the upload's own measure and may move between two refreshes on a loaded machine: the
  // check is made on a refresh between two equal readings of it.
  bool checked = false;
  for (int attempt = 0; attempt < 20 && !checked; ++attempt) {
    screen->handleNetworkStatusRefreshingTask();
    const int32_t before = channel().getLivingVideoSignalStrength();
    screen->wifiStatusImg->setImage(nullptr);
    screen->handleNetworkStatusRefreshingTask();
    if (channel().getLivingVideoSignalStrength() != before) continue;
    EXPECT_EQ(screen->wifiStatusImg->image(), nullptr) << "redrawn without a change";
    checked = true;
  }
  EXPECT_TRUE(checked) << "the strength never held still over a refresh";
  // Stopping the programme hides the live information and ends the refreshes.
  ASSERT_TRUE(driver.tap(screen->stopRecordButton)) << driver.lastError();
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(1)) << driver.lastError();
  EXPECT_TRUE(screen->liveInfoView->isHidden());
  EXPECT_FALSE(screen->networkStatusRefreshing());
}

TEST_F(LiveBroadcastControlsTest, ARefreshAfterTheNetworkChangedRedrawsTheIndicator) {
  openStarted();
  startProgramme();
  screen->wifiStatusImg->setImage(nullptr);
  // The refresh that comes before the application has reacted to the new network.
  platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
  screen->handleNetworkStatusRefreshingTask();
  EXPECT_TRUE(isNetworkPicture(screen->wifiStatusImg->image(), 2));
  EXPECT_FALSE(screen->networkStatusChanged()) << "the redraw clears the mark";
  platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
}

class LiveBroadcastControlsOnMobileDataTest : public livetest::LiveBroadcastScreenTest {
 protected:
  platform::Reachability::Network network() const override {
    return platform::Reachability::Network::Cellular;
  }
};

TEST_F(LiveBroadcastControlsOnMobileDataTest, TheIndicatorShowsTheMobileDataPicture) {
  openStarted();
  enableRecording();
  ASSERT_TRUE(driver.tap(screen->startRecordButton)) << driver.lastError();
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(1)) << driver.lastError();
  ASSERT_FALSE(screen->liveInfoView->isHidden());
  EXPECT_TRUE(isNetworkPicture(screen->wifiStatusImg->image(), 2));
}

TEST_F(LiveBroadcastControlsTest, WithoutAChannelTheTitleRowSaysItIsLoading) {
  kivotest::PeerLiveStart none;
  none.unanswered = true;
  video().setLiveStart(none);
  open();
  ASSERT_EQ(channel().getChannelInfo(channel().sid()), nullptr);
  platform::NotificationCenter::defaultCenter().post(kSubChannelChangedNotification);
  EXPECT_EQ(screen->channelNameLabel->text(),
            platform::Bundle::mainBundle().localizedStringForKey("IsLoding", ""));
  EXPECT_EQ(screen->channelIDLabel->frame(), platform::Rect(5, 5, 0, 30));
  EXPECT_EQ(screen->titleLabel->frame(), platform::Rect(5, 5, Screen::kTitleRowWidth, 30));
  // Editing (behind the closed curtain, so started directly) begins from an empty title.
  screen->titleLabel->setText("left over");
  ASSERT_TRUE(screen->titleLabel->becomeFirstResponder());
  EXPECT_EQ(screen->titleLabel->text(), "");
  EXPECT_EQ(screen->oldTitleText(), "");
}

class LiveBroadcastTitleTest : public livetest::LiveBroadcastScreenTest {
 protected:
  void SetUp() override {
    LiveBroadcastScreenTest::SetUp();
    // The channel's names come after its tree, each tree followed by one names request; a late answer
    // would overwrite a title being changed, so the test edits only once all have landed.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kChannelStructureChangedNotification, [this](const platform::Notification&) { ++structures; });
    openStarted();
    ASSERT_TRUE(runUntil([&] {
      const size_t names = peer.receivedOfType(KvProtos::KvProto::SUB_SESSION_NAMES_REQ).size();
      return names > 0 && structures >= 2 * names;
    }));
    auto info = channel().getChannelInfo(channel().sid());
    ASSERT_TRUE(info && info->name());
    oldName = *info->name();
    ASSERT_FALSE(oldName.empty());
    driver.settle(0.1);
    ASSERT_EQ(screen->channelNameLabel->text(), oldName);
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    LiveBroadcastScreenTest::TearDown();
  }
  // Starts editing and types a title in place of the shown one.
  void edit(const std::string& title) {
    ASSERT_TRUE(driver.tap(screen->titleLabel.get())) << driver.lastError();
    ASSERT_TRUE(screen->titleLabel->isFirstResponder());
    EXPECT_EQ(screen->titleLabel->text(), oldName);
    EXPECT_EQ(screen->oldTitleText(), oldName);
    EXPECT_EQ(screen->channelNameLabel->text(), "");
    ASSERT_TRUE(driver.clear(screen->titleLabel.get())) << driver.lastError();
    if (!title.empty()) {
      ASSERT_TRUE(driver.type(screen->titleLabel.get(), title)) << driver.lastError();
    }
  }
  size_t titleRequests() const {
    return peer.receivedOfType(KvProtos::KvProto::UPDATE_VIDEO_DESCRIPTION_REQ).size();
  }
  std::vector<platform::ProgressHud*> huds() const {
    return driver.findAll<platform::ProgressHud>(screen->view().get());
  }
  std::string oldName;
  size_t structures = 0;
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(LiveBroadcastTitleTest, TheTitleRowShowsTheChannelAndItsName) {
  EXPECT_EQ(screen->channelIDLabel->text(), "ID:" + std::to_string(channel().sid()));
  EXPECT_EQ(screen->channelNameLabel->text(), oldName);
  const float w = screen->channelIDLabel->frame().size.width;
  EXPECT_GT(w, 0);
  EXPECT_EQ(screen->titleLabel->frame(), platform::Rect(w + 10, 5, Screen::kTitleRowWidth - w, 30));
  EXPECT_EQ(screen->channelNameLabel->frame(), screen->titleLabel->frame());
  EXPECT_EQ(screen->titleLabel->text(), "");
}

TEST_F(LiveBroadcastTitleTest, ATitleOfOneOrFortyOneCharactersIsRefusedAndTheKeyboardStays) {
  for (const std::string& title : {std::string("x"), repeat("x", 41), repeat("名", 41)}) {
    SCOPED_TRACE(title);
    edit(title);
    ASSERT_TRUE(driver.pressReturn(screen->titleLabel.get())) << driver.lastError();
    EXPECT_TRUE(toastShown(Screen::kTitleLengthWarning));
    EXPECT_TRUE(screen->titleLabel->isFirstResponder());
    EXPECT_EQ(screen->titleLabel->text(), title);
    EXPECT_EQ(titleRequests(), 0u);
    EXPECT_TRUE(huds().empty());
    screen->titleLabel->resignFirstResponder();
    screen->titleLabel->setText("");
    screen->channelNameLabel->setText(oldName);
    driver.settle(3);
  }
}

TEST_F(LiveBroadcastTitleTest, AnUnchangedTitleClosesTheEditingAndSendsNothing) {
  ASSERT_TRUE(driver.tap(screen->titleLabel.get())) << driver.lastError();
  ASSERT_TRUE(driver.pressReturn(screen->titleLabel.get())) << driver.lastError();
  EXPECT_FALSE(screen->titleLabel->isFirstResponder());
  EXPECT_EQ(screen->channelNameLabel->text(), oldName);
  EXPECT_EQ(screen->titleLabel->text(), "");
  runFor(1.0);
  EXPECT_EQ(titleRequests(), 0u);
  EXPECT_TRUE(huds().empty());
}

TEST_F(LiveBroadcastTitleTest, AChangedTitleGoesToTheFrontEndBehindTheWaitingView) {
  // Forty characters of three bytes each: counted as characters, the title fits.
  const std::string title = repeat("新", 40);
  edit(title);
  shot("title_editing");
  ASSERT_TRUE(driver.pressReturn(screen->titleLabel.get())) << driver.lastError();
  EXPECT_FALSE(screen->titleLabel->isFirstResponder());
  EXPECT_EQ(screen->channelNameLabel->text(), title);
  if (countOf(kUpdateVideoLiveDescriptionResultNotification) == 0) {  // the answer is still on its way
    auto shownHuds = huds();
    ASSERT_EQ(shownHuds.size(), 1u);
    EXPECT_EQ(shownHuds[0]->labelText(), "正在提交，请稍候");
  }
  ASSERT_TRUE(waitPosted(kUpdateVideoLiveDescriptionResultNotification));
  driver.settle(0.1);
  auto sent = peer.receivedOfType(KvProtos::KvProto::UPDATE_VIDEO_DESCRIPTION_REQ);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].proto.update_video_description_req().description(), title);
  EXPECT_FALSE(sent[0].proto.update_video_description_req().has_tag());
  EXPECT_TRUE(huds().empty());
  EXPECT_TRUE(toastShown("修改成功"));
  EXPECT_EQ(screen->channelNameLabel->text(), title);
}

TEST_F(LiveBroadcastTitleTest, ARefusedTitleShowsTheFailureAndTheOldNameComesBack) {
  video().queueDescriptionResults({1});
  edit("Evening show");
  ASSERT_TRUE(driver.pressReturn(screen->titleLabel.get())) << driver.lastError();
  ASSERT_TRUE(waitPosted(kUpdateVideoLiveDescriptionResultNotification));
  driver.settle(0.1);
  EXPECT_TRUE(huds().empty());
  EXPECT_TRUE(toastShown("修改失败"));
  EXPECT_FALSE(toastShown("修改成功"));
  EXPECT_EQ(screen->channelNameLabel->text(), oldName);
}

}  // namespace
