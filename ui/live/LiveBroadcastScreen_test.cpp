// The broadcast screen in the launched application, against the loopback front end and media proxy: the
// start and its answers, the curtain, the mic-queue question, the programme, stopping, pause and resume, and
// the notices that end the live; and the audience lists. The screen sits in a host screen on the
// application's navigation stack, as the broadcast shell would hold it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/im/model/CallModel.h"
#include "service/live/LiveModel.h"
#include "service/shop/GiftConfigModel.h"
#include "service/statistics/StatisticModel.h"
#include "service/storage/channel/MyChannelInfo.h"
#include "testing/peers/http/GiftConfigHttp.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/mediaproxy/UploadRelay.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/live/LiveBroadcastScreenSupport.h"
#include "testing/support/service/channel/ChannelVideoTestSupport.h"
#include "ui/live/LiveBroadcastViewController.h"
#include "ui/live/LiveGiftItemView.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/AppModel.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/widgets/MessageBox.h"

namespace {

using platform::Value;
using Screen = LiveBroadcastViewController;

using LiveBroadcastScreenTest = livetest::LiveBroadcastScreenTest;

// The fixture's front end answers what the signed-in application asks at its login.
TEST_F(LiveBroadcastScreenTest, EveryRequestOfTheLoginIsAnswered) {
  // Two request types are passed along to the fixture's check; the comparison prints the remainder
  // if something is left over.
  EXPECT_EQ(unansweredAfter({KvProtos::KvProto::GET_ONLINE_STATUS_REQ, KvProtos::KvProto::TRANSMIT_DATA_SEND}),
            "");
}

// Follows one successful start from the closed curtain to the time after the time-out. The records
// are cleared first, so a curtain animation found later belongs to this opening.
TEST_F(LiveBroadcastScreenTest, AStartedLiveOpensTheCurtainOnThePreviewWithTheHintAndTheViewerLimit) {
  platform::Animations::clearRecords();
  auto& defaults = platform::UserDefaults::standard();
  // With 2 showings counted, this opening is the last that shows the viewer limit message; the
  // counter is expected at 3 further down.
  defaults.setInteger(Screen::kMaxViewMessageShowTimesKey, 2);
  // The answer is laid ready before open, because opening the screen sends the start request by
  // itself.
  answerStart(0);
  open();
  EXPECT_FALSE(screen->curtainView->isHidden());
  shot("curtain_closed");
  ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification));
  // Gives the curtain's animation time to run out before the positions and the hidden flag are
  // read.
  runFor(0.5);
  driver.settle(0.1);
  bool curtain = false;
  for (const auto& r : platform::Animations::records())
    curtain = curtain || r.name == Screen::kCurtainAnimation;
  EXPECT_TRUE(curtain);
  EXPECT_TRUE(screen->curtainView->isHidden());
  // The halves end as mirror images, the same distance left and right of zero.
  EXPECT_EQ(screen->curtainLeft->frame().origin.x, -Screen::kCurtainOpenX);
  EXPECT_EQ(screen->curtainRight->frame().origin.x, Screen::kCurtainOpenX);
  EXPECT_FALSE(screen->contentView->subviews().empty()) << "no camera preview";
  EXPECT_FALSE(screen->uploadBtnTipsView->isHidden());
  {
    // Over the brightest picture the camera's words stay readable: they stand on dark discs.
    auto bright = std::make_shared<platform::View>(screen->contentView->bounds());
    // A white view stands in for the brightest possible picture. It is removed again afterwards,
    // so the later checks see the ordinary preview.
    bright->setBackgroundColor(platform::Color::whiteColor());
    screen->contentView->addSubview(bright);
    for (platform::Button* b : {screen->frontCameraButton.get(), screen->flashOpenButton.get()}) {
      const auto words = driver.drawnArea(b->titleLabel());
      ASSERT_GT(words.pixels, 0) << b->currentTitle();
      // Compares the lightest with the darkest drawn spot. White words straight on the white view
      // would give almost no difference; the dark disc has to provide more than 0.4.
      EXPECT_GT(words.lightest - words.darkest, 0.4f) << b->currentTitle();
    }
    bright->removeFromSuperview();
    // Each count of the bottom bar follows a picture that says what it counts, on its line.
    for (platform::Label* count : {screen->onlineNumberLabel.get(), screen->flowerNumberLabel.get()}) {
      SCOPED_TRACE(count->accessibilityLabel());
      // Looks for a visible picture that ends at most 6 points before the number and whose middle
      // lies within the number's height. For the people count the picture ends at 18 and the label
      // starts at 21, a gap of 3.
      const platform::ImageView* icon = nullptr;
      for (const auto& v : screen->flowerAndOnlineView->subviews()) {
        auto* image = dynamic_cast<platform::ImageView*>(v.get());
        const auto f = v->frame();
        if (image && image->displayedImage() && !v->isHidden() && f.maxX() <= count->frame().minX() &&
            f.maxX() >= count->frame().minX() - 6 && f.midY() > count->frame().minY() &&
            f.midY() < count->frame().maxY())
          icon = image;
      }
      ASSERT_NE(icon, nullptr);
      const auto drawn = driver.drawnArea(icon);
      EXPECT_GT(drawn.lightest - drawn.darkest, 0.2f) << "the picture is drawn";
    }
  }
  // The start button is drawn as the red record dot, not as a blank square.
  const auto start = driver.drawnArea(screen->startRecordButton, 8);
  // Makes sure something was drawn at all before the colours are compared.
  ASSERT_GT(start.pixels, 0);
  EXPECT_GT(start.red, start.green + 0.3f);
  EXPECT_TRUE(platform::Application::sharedApplication().isIdleTimerDisabled());
  EXPECT_TRUE(toastShown("赶快召集朋友来围观吧（最多500人）"));
  {
    // The toast and the hint show at once, and both read: neither lies over the other.
    const ToastView* shown = nullptr;
    // Other toasts may be on screen, so the one with the viewer limit text is picked out.
    for (auto* t : driver.findAll<ToastView>())
      if (t->text() == "赶快召集朋友来围观吧（最多500人）") shown = t;
    ASSERT_NE(shown, nullptr);
    const auto& hint = screen->uploadBtnTipsView;
    // Toast and hint sit in different parent views; both rectangles are converted to the same
    // target before they are tested for overlap.
    const platform::Rect toast = shown->convertRectToView(shown->bounds(), nullptr);
    const platform::Rect tips = hint->convertRectToView(hint->bounds(), nullptr);
    EXPECT_FALSE(toast.intersects(tips)) << toast.x() << "," << toast.y() << " " << toast.width() << "x"
                                         << toast.height() << " over " << tips.x() << "," << tips.y();
    EXPECT_NE(driver.findByText("点击开始直播"), nullptr) << driver.screenTextJoined();
  }
  EXPECT_EQ(defaults.integerForKey(Screen::kMaxViewMessageShowTimesKey), 3);
  EXPECT_EQ(screen->openLiveStatus(), 0);
  shot("curtain_open");
  // The start carried the web token, which no log line shows.
  auto starts = peer.receivedOfType(KvProtos::KvProto::VIDEO_START_REQ);
  // Exactly one request: the opening must not send the start twice.
  ASSERT_EQ(starts.size(), 1u);
  const std::string token = starts[0].proto.video_start_req().ticket();
  // An empty token would make the search in the log below meaningless.
  ASSERT_FALSE(token.empty());
  EXPECT_FALSE(log->contains(token));
  // The time-out was cancelled by the answer.
  runFor(Screen::kStartTimeout + 1);
  EXPECT_TRUE(onStack());
}

TEST_F(LiveBroadcastScreenTest, TheViewerLimitMessageStopsAfterThreeShowings) {
  // The counter already stands at the limit, so the message must stay away. The second value marks
  // the start button as used, which keeps the hint hidden.
  platform::UserDefaults::standard().setInteger(Screen::kMaxViewMessageShowTimesKey, 3);
  platform::UserDefaults::standard().setInteger(Screen::kStartButtonShownKey, 1);
  openStarted();
  EXPECT_FALSE(toastShown("赶快召集朋友来围观吧（最多500人）"));
  EXPECT_TRUE(screen->uploadBtnTipsView->isHidden());
}

TEST_F(LiveBroadcastScreenTest, RefusedStartsLeaveWithTheirWindowErrors) {
  // Pairs each refusal code with the text the user reads.
  struct Case {
    int ackResult;
    const char* text;
  };
  const Case cases[] = {
      {KvProtos::VideoStartAck::RESULT_PERMISSION_FROZEN, "账号直播权限被冻结，直播失败。"},
      {KvProtos::VideoStartAck::RESULT_CREATE_ROOM_FAILED, "创建直播间失败。"},
      {KvProtos::VideoStartAck::RESULT_STORAGE_FULL, "直播存储空间已满，请先删除部分作品"},
      {KvProtos::VideoStartAck::RESULT_FAILURE_1, "直播开始失败。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Counted before the screen opens, so that the wait for one more cannot be met by a notice of
    // an earlier round.
    const size_t before = countOf(kChannelVideoLiveStartResultNotification);
    answerStart(c.ackResult);
    open();
    ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification, before + 1));
    driver.settle(0.1);
    EXPECT_FALSE(onStack());
    EXPECT_TRUE(toastShown(c.text));
    EXPECT_TRUE(log->contains("error start video with result:"));
    // Leaving after a refusal must also give the idle timer back, or the phone would stay awake on
    // the next screen.
    EXPECT_FALSE(platform::Application::sharedApplication().isIdleTimerDisabled());
    // Host and screen are released and the toast runs out, so the next round starts with neither
    // an old screen nor an old text.
    host.reset();
    screen.reset();
    runFor(MessageBox::kDuration + 1);
  }
}

TEST_F(LiveBroadcastScreenTest, NoAnswerWithinTwentySecondsLeavesWithTheTimeOutMessage) {
  // The peer takes the start request and stays silent, which leaves the time-out as the one way
  // forward.
  kivotest::PeerLiveStart silence;
  silence.unanswered = true;
  video().setLiveStart(silence);
  open();
  // The request must have gone out before the time is measured.
  ASSERT_TRUE(runUntil([&] { return startRequests() == 1; }));
  // Checked half a second before the limit and, after one more second, half a second past it. This
  // catches a time-out that comes early as well as one that does not come.
  runFor(Screen::kStartTimeout - 0.5);
  EXPECT_TRUE(onStack());
  runFor(1.0);
  driver.settle(0.1);
  EXPECT_FALSE(onStack());
  EXPECT_TRUE(toastShown("连接直播服务器超时，退出直播。"));
}

TEST_F(LiveBroadcastScreenTest, ALiveWithoutARoomOffersTheOwnChannelsAndStartsInTheChosenOne) {
  // Three guilds: the two entered with 255 are to be offered, the one with 100 is joined but not
  // the user's own and must be missing from the table.
  channels->directory().setGuilds(kAliceUid, {kivotest::PeerGuild{kTop, 11, "Own hall", 255, 0, ""},
                                              kivotest::PeerGuild{2001, 22, "Joined hall", 100, 0, ""},
                                              kivotest::PeerGuild{kLive, 33, "Own live room", 255, 0, ""}});
  // The first start is refused for want of a room, which is what brings up the channel choice.
  answerStart(KvProtos::VideoStartAck::RESULT_NO_VIDEO_ROOM);
  open();
  ASSERT_TRUE(waitWithClock([&] { return screen->bondingChannelView->superview() != nullptr; }));
  runFor(0.5);
  driver.settle(0.1);
  ASSERT_EQ(screen->myChannel().size(), 2u);
  auto* table = screen->bondingChannelTable.get();
  ASSERT_EQ(table->numberOfRowsInSection(0), 2);
  EXPECT_TRUE(driver.findByText("Own live room"));
  EXPECT_TRUE(driver.findByText("ID:" + std::to_string(kLive)));
  EXPECT_FALSE(driver.findByText("Joined hall"));
  shot("channel_choice");
  // Switched to success before the tap, since choosing a row sends the second start at once.
  answerStart(0);
  // The order of the offered channels is not taken for granted; the row of the live channel is
  // looked up.
  int row = screen->myChannel()[0]->sid() == int32_t(kLive) ? 0 : 1;
  ASSERT_TRUE(driver.tapRow(table, platform::IndexPath::forRow(row, 0))) << driver.lastError();
  // The answer may already have arrived during the tap. The waiting flag and the progress display
  // can be checked just as long as the second result has not been posted.
  if (countOf(kChannelVideoLiveStartResultNotification) == 1) {  // the answer is still on its way
    EXPECT_TRUE(screen->bondingWaitAck());
    auto huds = driver.findAll<platform::ProgressHud>(screen->view().get());
    ASSERT_EQ(huds.size(), 1u);
    EXPECT_EQ(huds[0]->labelText(), "绑定频道中......");
  }
  driver.tapRow(table, platform::IndexPath::forRow(1 - row, 0));  // ignored while the first is in flight
  ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification, 2));
  runFor(0.5);
  auto starts = peer.receivedOfType(KvProtos::KvProto::VIDEO_START_REQ);
  // Two in all, the refused one and the one for the chosen row. A third would mean the tap on the
  // other row had also been sent.
  ASSERT_EQ(starts.size(), 2u);
  // The chosen channel goes out both as the room to bind and as the channel of the live. The mic
  // queue is left alone, because nobody was asked about it.
  EXPECT_EQ(starts[1].proto.video_start_req().bind_room_id(), kLive);
  EXPECT_EQ(starts[1].proto.video_start_req().sid(), kLive);
  EXPECT_FALSE(starts[1].proto.video_start_req().kick_all_micqueue());
  // The choice is taken out of the view tree again, not merely hidden.
  EXPECT_EQ(screen->bondingChannelView->superview(), nullptr);
  EXPECT_FALSE(screen->bondingWaitAck());
  EXPECT_TRUE(driver.findAll<platform::ProgressHud>(screen->view().get()).empty());
  EXPECT_TRUE(onStack());
}

TEST_F(LiveBroadcastScreenTest, ALiveWithoutARoomAndWithoutOwnChannelsLeavesAfterTenSeconds) {
  // Three refusals are queued, so that repeated requests for the guilds fail as well and the list
  // stays empty.
  channels->directory().queueResults(KvProtos::KvProto::GUILD_ACK, {1, 1, 1});  // the guilds are refused
  answerStart(KvProtos::VideoStartAck::RESULT_NO_VIDEO_ROOM);
  open();
  ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification));
  // Waits until the refusals have been taken in; after that the screen can leave by its time-out
  // alone.
  ASSERT_TRUE(runUntil([&] { return log->contains("guilds refused"); }));
  // Again half a second on either side of the limit: still there before it, gone after it.
  runFor(Screen::kMyChannelTimeout - 0.5);
  EXPECT_TRUE(onStack());
  runFor(1.0);
  driver.settle(0.1);
  EXPECT_FALSE(onStack());
  EXPECT_TRUE(toastShown("获取创建频道超时，退出直播。"));
}

TEST_F(LiveBroadcastScreenTest, AnOccupiedMicQueueAsksAndContinuingSendsTheStartThatClearsIt) {
  // This result is a question to the user and not a refusal: the screen stays and shows an alert.
  answerStart(KvProtos::VideoStartAck::RESULT_MICQUEUE_IN_THE_WAY);
  open();
  ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification));
  runFor(0.5);
  driver.settle(0.1);
  auto* alert = dynamic_cast<AlertView*>(driver.topAlert());
  ASSERT_NE(alert, nullptr);
  // The tag decides which question an answer belongs to, so the test checks it along with the
  // words.
  EXPECT_EQ(alert->tag(), Screen::kAlertKickMicQueue);
  EXPECT_EQ(alert->message(), "当前麦序已经有人，直播会清空麦序，你要继续直播吗？");
  // The next start is to succeed; the answer must be ready before button 1 sends it.
  answerStart(0);
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(1)) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return startRequests() == 2; }));
  // The second request is the one that carries the consent to clear the queue.
  EXPECT_TRUE(
      peer.receivedOfType(KvProtos::KvProto::VIDEO_START_REQ)[1].proto.video_start_req().kick_all_micqueue());
  ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification, 2));
  runFor(0.5);
  EXPECT_TRUE(onStack());
  EXPECT_FALSE(screen->contentView->subviews().empty());
}

TEST_F(LiveBroadcastScreenTest, GivingUpTheMicQueueLeaves) {
  answerStart(KvProtos::VideoStartAck::RESULT_MICQUEUE_IN_THE_WAY);
  open();
  ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification));
  runFor(0.5);
  // Pressed by its title here, while the test above uses the index of the other button.
  ASSERT_TRUE(driver.clickAlertButton("放弃")) << driver.lastError();
  driver.settle(0.1);
  EXPECT_FALSE(onStack());
  // Still the single request of the opening: giving up must not send another start.
  EXPECT_EQ(startRequests(), 1u);
}

TEST_F(LiveBroadcastScreenTest, WithoutANetworkTheStartButtonSaysTheNetworkIsPoor) {
  openStarted();
  // A recording is made possible first, so that the missing network is the reason for the message.
  // Without this step the button would show its other text, the one about trying later.
  enableRecording();
  // Without a network the link soon drops and the live ends; the button is pressed before that.
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  // The handler is called directly, so no time passes between the loss of the network and the
  // press.
  screen->onStartRecordButtonClicked();
  EXPECT_TRUE(toastShown("网络不给力"));
  EXPECT_TRUE(screen->stopRecordButton->isHidden());
  // The press counts as the button's first use even though no programme began.
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey(Screen::kStartButtonShownKey), 1);
}

// The same fixture on a mobile connection: the override changes the network the test runs with and
// leaves the rest alone.
class LiveBroadcastOnMobileDataTest : public LiveBroadcastScreenTest {
 protected:
  platform::Reachability::Network network() const override {
    return platform::Reachability::Network::Cellular;
  }
};

TEST_F(LiveBroadcastOnMobileDataTest, TheStartButtonWarnsFirst) {
  // The programme must wait for the answer to the alert. The stop button is therefore checked
  // twice, hidden while the question is open and visible after button 1.
  openStarted();
  enableRecording();
  ASSERT_TRUE(driver.tap(screen->startRecordButton)) << driver.lastError();
  auto* alert = driver.topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->tag(), Screen::kAlertMobileData);
  EXPECT_TRUE(screen->stopRecordButton->isHidden());
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(1));
  EXPECT_FALSE(screen->stopRecordButton->isHidden());
  // During a programme the close button is gone, which leaves the stop button as the way to end
  // it.
  EXPECT_TRUE(screen->closeButton->isHidden());
  EXPECT_EQ(screen->liveInfoLabel->text(), "live: 00:00");
}

TEST_F(LiveBroadcastScreenTest, WithoutARecordingTheStartButtonSaysTryAgainLater) {
  openStarted();  // the live's video is not announced yet, so no programme can be recorded
  ASSERT_TRUE(driver.tap(screen->startRecordButton)) << driver.lastError();
  // The longer of the two network messages: a network is there, but the recording is not.
  EXPECT_TRUE(toastShown("网络不给力，请稍后再试。"));
  EXPECT_TRUE(screen->stopRecordButton->isHidden());
}

// Walks through the programme's seconds one by one: lit after the first, unlit after the second,
// controls hidden after the third. The elapsed time must agree at each stop.
TEST_F(LiveBroadcastScreenTest, TheProgrammeTicksBlinksHidesTheControlsAndAsksForTheAudience) {
  openStarted();
  startProgramme();
  shot("live_with_controls");
  // Taken before the clock runs, so that a later increase shows a request for the audience made
  // during the programme.
  const size_t counts = peer.receivedOfType(KvProtos::KvProto::SESSION_ONLINE_COUNT_REQ).size();
  runFor(1.0);
  EXPECT_EQ(screen->stopRecordButton->imageForState(platform::ControlStateNormal),
            platform::imageNamed(Screen::kStopImageOn));
  const auto lit = driver.drawnArea(screen->stopRecordButton, 8);  // the lit record dot
  ASSERT_GT(lit.pixels, 0);
  // Red must outweigh green by 0.3, which tells the lit dot from a white or grey blank.
  EXPECT_GT(lit.red, lit.green + 0.3f);
  runFor(1.0);
  EXPECT_EQ(screen->stopRecordButton->imageForState(platform::ControlStateNormal),
            platform::imageNamed(Screen::kStopImageOff));
  EXPECT_FALSE(screen->cameraView->isHidden());
  runFor(1.0);
  EXPECT_TRUE(screen->cameraView->isHidden());
  EXPECT_TRUE(screen->flashLightView->isHidden());
  EXPECT_EQ(screen->liveInfoLabel->text(), "live: 00:03");
  // A tap on the preview brings the controls back.
  ASSERT_TRUE(driver.tap(screen->contentView)) << driver.lastError();
  EXPECT_FALSE(screen->cameraView->isHidden());
  // 3 seconds have passed and 47 more make 50, which the counter and the label must both show.
  runLiveFor(47);
  EXPECT_EQ(screen->recordTimeLong(), 50u);
  EXPECT_EQ(screen->liveInfoLabel->text(), "live: 00:50");
  EXPECT_TRUE(runUntil(
      [&] { return peer.receivedOfType(KvProtos::KvProto::SESSION_ONLINE_COUNT_REQ).size() > counts; }));
}

TEST_F(LiveBroadcastScreenTest, StoppingAShortLiveAsksWithTheShortTextAndPops) {
  openStarted();
  startProgramme();
  // Exactly 60 seconds still counts as short; the test for the longer live uses 61. Together they
  // fix the boundary.
  runLiveFor(60);
  ASSERT_EQ(screen->recordTimeLong(), 60u);
  ASSERT_TRUE(driver.tap(screen->stopRecordButton));
  auto* alert = driver.topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->tag(), Screen::kAlertStopShort);
  EXPECT_EQ(alert->message(), "直播不足一分钟，结束将不保存为作品，确认要结束当前直播？");
  // The mark for a kept work must be unset, since a short live is not saved.
  EXPECT_FALSE(AppModel::sharedObject().liveModel()->isLiveBroadCast());
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(1));
  driver.settle(0.1);
  EXPECT_FALSE(onStack());
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveNone);
  // Leaving restores what the broadcast changed for the whole application: the idle timer and the
  // status bar.
  EXPECT_FALSE(platform::Application::sharedApplication().isIdleTimerDisabled());
  EXPECT_FALSE(platform::Application::sharedApplication().isStatusBarHidden());
  // The stop request may arrive a little later than the screen leaves, so the test waits for it.
  EXPECT_TRUE(runUntil([&] { return peer.receivedOfType(KvProtos::KvProto::VIDEO_STOP_REQ).size() >= 1; }));
  // Not kept as a work: no photo wall opens.
  ASSERT_NE(delegate->topViewController(), nullptr);
  EXPECT_NE(delegate->topViewController()->className(), "PhotoAndWorksViewController");
}

TEST_F(LiveBroadcastScreenTest, TheProgrammesPicturesReachTheMediaProxyAndTheEndIsReported) {
  kivotest::UploadRelay uploads(proxy);
  openStarted();
  startProgramme();
  // The group number has the sub-channel in the upper 32 bits and the app in the lower ones:
  // sub-channel 5 and app 2 give 0x0000000500000002. The cast comes before the shift, because
  // shifting a 32-bit value by 32 is undefined.
  const uint64_t group = uint64_t(kLiveSub) << 32 | kLiveApp;
  // Pictures of other groups may reach the relay too; the wait ends at the first packet of this
  // live.
  ASSERT_TRUE(waitWithClock([&] {
    for (const auto& packet : uploads.videoArrivals())
      if (packet.userGroupId == group) return true;
    return false;
  })) << "no camera picture reached the proxy";
  // A known peak, so that the report can be checked for exactly this number.
  screen->setTopOnlineCount(7);
  // Read before the stop, to be compared with the duration in the report.
  const uint32_t seconds = screen->recordTimeLong();
  ASSERT_TRUE(driver.tap(screen->stopRecordButton));
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(1));
  // The report goes out after the confirmation, so it is awaited before its fields are read.
  ASSERT_TRUE(waitPacks("sjkivoendlive", 1));
  const auto report = packs("sjkivoendlive")[0];
  EXPECT_EQ(report.sid(), kLiveSub);
  EXPECT_EQ(report.tts(), seconds);
  EXPECT_EQ(report.p1(), 7u);
  EXPECT_GE(packs("sjkivoonliview").size(), 1u);
}

TEST_F(LiveBroadcastScreenTest, StoppingALongerLiveAsksWithTheOtherTextAndMarksTheWorks) {
  openStarted();
  startProgramme();
  // One second past the boundary, which changes the alert's tag and text and marks the live as a
  // work.
  runLiveFor(61);
  ASSERT_TRUE(driver.tap(screen->stopRecordButton));
  auto* alert = driver.topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->tag(), Screen::kAlertStopLong);
  EXPECT_EQ(alert->message(), "你要结束当前直播？");
  // Already set while the question is open. It is cleared again once the photo wall has opened, as
  // the last checks show.
  EXPECT_TRUE(AppModel::sharedObject().liveModel()->isLiveBroadCast());
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(1));
  driver.settle(0.1);
  EXPECT_FALSE(onStack());
  // The own photo wall opens, pushed over the screen the broadcast left, and asks for the works again.
  auto* wall = delegate->topViewController();
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->className(), "PhotoAndWorksViewController");
  EXPECT_FALSE(AppModel::sharedObject().liveModel()->isLiveBroadCast());
  EXPECT_FALSE(log->contains("no opener of the photo wall"));
}

TEST_F(LiveBroadcastScreenTest, CancellingTheStopAlertKeepsTheProgramme) {
  openStarted();
  startProgramme();
  runFor(5.0);
  ASSERT_TRUE(driver.tap(screen->stopRecordButton));
  // Button 0 is the refusal. The count goes on to 5 + 1 = 6, so neither the alert nor its closing
  // sets the elapsed time back.
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(0));
  runFor(1.0);
  EXPECT_TRUE(onStack());
  EXPECT_EQ(screen->recordTimeLong(), 6u);
}

TEST_F(LiveBroadcastScreenTest, TheBackgroundPausesAndBecomingActiveResumesHalfASecondLater) {
  openStarted();
  startProgramme();
  runFor(2.0);
  auto& app = platform::Application::sharedApplication();
  app.enterBackground();
  // Going to the background pauses the live and ends the programme: the preview is emptied, the
  // start button is back and the elapsed time is 0.
  EXPECT_EQ(channel().liveState(), ChannelModel::kLivePaused);
  EXPECT_TRUE(screen->contentView->subviews().empty());
  EXPECT_FALSE(screen->startRecordButton->isHidden());
  EXPECT_TRUE(screen->stopRecordButton->isHidden());
  EXPECT_EQ(screen->recordTimeLong(), 0u);
  EXPECT_FALSE(platform::Application::sharedApplication().isIdleTimerDisabled());
  app.enterForeground();
  // 0.4 seconds is just short of the delay and 0.4 + 0.2 is just past it, which pins the resume to
  // about half a second.
  runFor(0.4);
  EXPECT_EQ(channel().liveState(), ChannelModel::kLivePaused);
  runFor(0.2);
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveLiving);
  EXPECT_FALSE(screen->contentView->subviews().empty());
  // The preview comes back but the programme does not: the user has to press start again.
  EXPECT_FALSE(screen->startRecordButton->isHidden());
  EXPECT_TRUE(onStack());
}

TEST_F(LiveBroadcastScreenTest, AResumeThatFindsNoCameraLeaves) {
  openStarted();
  auto& app = platform::Application::sharedApplication();
  app.enterBackground();
  ASSERT_EQ(channel().liveState(), ChannelModel::kLivePaused);
  // Back for a moment and away again: the resume comes while the camera is not to be had.
  app.enterForeground();
  app.enterBackground();
  // The delayed resume falls due while the application is in the background, and its failure ends
  // the live instead of leaving it paused.
  runFor(Screen::kResumeDelay + 0.1);
  driver.settle(0.1);
  EXPECT_FALSE(onStack());
  EXPECT_TRUE(toastShown("重启摄像头失败!"));
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveNone);
}

TEST_F(LiveBroadcastScreenTest, EachTerminationLeavesWithItsText) {
  struct Case {
    // The administrator is optional, because one of the four reasons concerns a particular person.
    uint32_t reason;
    std::optional<uint32_t> admin;
    const char* text;
  };
  const Case cases[] = {
      {1, std::nullopt, "直播结束（麦序时间已结束)"},
      {2, 424242, "直播结束（你被管理员从麦上移除）"},  // an administrator without a known nickname
      {3, std::nullopt, "直播结束（管理员清空麦序）"},
      {9, std::nullopt, "未知错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each termination removes the screen from the stack, so every round opens and starts a new
    // one.
    openStarted();
    Value::Dictionary info;
    info[kVideoLiveTerminateParamTerminateReason] = Value(static_cast<long long>(c.reason));
    // Without an administrator the key is left out altogether instead of being set to 0.
    if (c.admin) info[kVideoLiveTerminateParamAdminUid] = Value(static_cast<long long>(*c.admin));
    platform::NotificationCenter::defaultCenter().post(kVideoLiveTerminateNotification, nullptr,
                                                       Value(std::move(info)));
    driver.settle(0.1);
    EXPECT_FALSE(onStack());
    EXPECT_TRUE(toastShown(c.text));
    host.reset();
    screen.reset();
    // Waits until the toast is gone, so that the next round cannot find the text of this one.
    runFor(MessageBox::kDuration + 1);
  }
  // An unknown reason shows the general text to the user and leaves its number in the log.
  EXPECT_TRUE(log->contains("Unexptected terminate reason: 9"));
}

TEST_F(LiveBroadcastScreenTest, ABrokenLinkAndALoginChangeLeaveWithTheirTexts) {
  openStarted();
  // Posted without an object or details: the name of the notice alone must be enough to make the
  // screen leave.
  platform::NotificationCenter::defaultCenter().post(kVideoLiveLinkBrokenNotification, nullptr);
  driver.settle(0.1);
  EXPECT_FALSE(onStack());
  EXPECT_TRUE(toastShown("直播中断，请在稳定的网络下重试！"));
  // The first screen is released and its toast runs out before the second half starts a live of
  // its own.
  host.reset();
  screen.reset();
  runFor(MessageBox::kDuration + 1);
  openStarted();
  platform::NotificationCenter::defaultCenter().post(kLoginStateNotification, nullptr);
  driver.settle(0.1);
  EXPECT_FALSE(onStack());
  EXPECT_TRUE(toastShown("网络异常，直播中断"));
}

TEST_F(LiveBroadcastScreenTest, APunishmentThatMustStopEndsTheProgrammeAndShowsTheServersMessage) {
  openStarted();
  startProgramme();
  // The message is shown as it stands, never read as a format.
  ASSERT_TRUE(video().pushPunish(1, std::string("违规 %s %d"), true));
  // The notice travels through the peer, so the alert appears some time after the push.
  ASSERT_TRUE(runUntil([&] { return driver.topAlert() != nullptr; }));
  auto* alert = driver.topAlert();
  EXPECT_EQ(alert->tag(), Screen::kAlertPunished);
  EXPECT_EQ(alert->message(), "违规 %s %d");
  EXPECT_EQ(alert->title(),
            platform::Bundle::mainBundle().localizedStringForKey("live_punish_alert_titile0", ""));
  // The programme has ended as soon as the alert is up; the screen itself leaves after the user
  // has answered.
  EXPECT_TRUE(screen->stopRecordButton->isHidden());
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(0));
  driver.settle(0.1);
  EXPECT_FALSE(onStack());
}

TEST_F(LiveBroadcastScreenTest, ThePunishmentsDetailButtonOpensTheLiveRules) {
  openStarted();
  // Sent without a message and without the demand to stop. The alert then has an empty text, and
  // the live goes on after the answer.
  ASSERT_TRUE(video().pushPunish(2, std::nullopt, false));
  ASSERT_TRUE(runUntil([&] { return driver.topAlert() != nullptr; }));
  EXPECT_EQ(driver.topAlert()->message(), "");
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(1));
  const auto urls = platform::Application::sharedApplication().openedURLs();
  ASSERT_FALSE(urls.empty());
  // Just the path is compared, so the host and what follows the fragment sign may vary.
  EXPECT_NE(urls.back().find("/zone/notice/index.html#"), std::string::npos);
  EXPECT_TRUE(onStack());
}

TEST_F(LiveBroadcastScreenTest, AnIncomingCallEndsTheProgramme) {
  openStarted();
  startProgramme();
  // The checks follow at once, without running the clock: the programme has to end within the
  // notice itself.
  platform::NotificationCenter::defaultCenter().post(kIncomingCallNotification, nullptr);
  EXPECT_TRUE(screen->stopRecordButton->isHidden());
  EXPECT_FALSE(screen->startRecordButton->isHidden());
  EXPECT_FALSE(screen->closeButton->isHidden());
}

TEST_F(LiveBroadcastScreenTest, AReturnToTheRootDismissesTheAlertWithoutAnswer) {
  openStarted();
  startProgramme();
  // Brings up the stop question, whose unanswered dismissal is the point of this test.
  ASSERT_TRUE(driver.tap(screen->stopRecordButton));
  ASSERT_NE(screen->currentAlert(), nullptr);
  platform::NotificationCenter::defaultCenter().post(kViewControllerPopToRootNotification, nullptr);
  driver.settle(0.1);
  EXPECT_EQ(screen->currentAlert(), nullptr);
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveLiving);  // button 0 was not answered as a stop
  // What the dismissal left running is ended by the parent's call, which also gives the idle timer
  // back.
  screen->closeByParent();
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveNone);
  EXPECT_FALSE(platform::Application::sharedApplication().isIdleTimerDisabled());
}

TEST_F(LiveBroadcastScreenTest, ComingBackFromAnotherScreenRestartsThePreviewHalfASecondLater) {
  openStarted();
  // An empty screen is pushed over the broadcast and taken off again, without animation, so that
  // the pause comes from the covering alone.
  auto other = std::make_shared<platform::ViewController>();
  delegate->pushViewController(other, false);
  driver.settle(0.1);
  delegate->popViewController(other.get(), false);
  driver.settle(0.05);
  EXPECT_EQ(channel().liveState(), ChannelModel::kLivePaused);
  // Past the half second delay: the live must be running again with a picture in the preview.
  runFor(0.6);
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveLiving);
  EXPECT_FALSE(screen->contentView->subviews().empty());
}

// ---------------------------------------------------------------------------------------------------------
// Audience, chat and gifts.

std::shared_ptr<PropsGiftInfo> gift(uint32_t n) {
  // Count and nickname are both made from the number, so a notice can be recognised in the list
  // and on the strip: gift(50) comes from "fan50".
  auto g = std::make_shared<PropsGiftInfo>();
  g->giftType = 1;
  g->count = n;
  g->fromNickName = "fan" + std::to_string(n);
  return g;
}

TEST_F(LiveBroadcastScreenTest, GiftNoticesKeepTheNewestFortyAndRedrawEveryTwoSeconds) {
  openStarted();
  // Posts one notice with n gifts numbered upwards from the first argument. Each gift is cast to
  // the base object class to fit into a Value, and the channel is given as the sender.
  auto post = [&](uint32_t from, uint32_t n) {
    Value::Array items;
    for (uint32_t i = 0; i < n; ++i)
      items.push_back(Value(std::static_pointer_cast<platform::Object>(gift(from + i))));
    Value::Dictionary info;
    info[kPropsGiftItemsKey] = Value(std::move(items));
    platform::NotificationCenter::defaultCenter().post(kPropsGiftNotifyNotification,
                                                       channel().shared_from_this(), Value(std::move(info)));
  };
  EXPECT_TRUE(screen->giftFolderView->isHidden());
  // Gifts 1 to 50 arrive at once; the newest forty remain, so the list begins with 11.
  post(1, 50);
  ASSERT_NE(screen->giftList(), nullptr);
  ASSERT_EQ(screen->giftList()->size(), 40u);
  EXPECT_EQ(screen->giftList()->front()->count, 11u);
  EXPECT_FALSE(screen->giftFolderView->isHidden());
  EXPECT_FALSE(screen->leftBottomSepLine->isHidden());
  // Once the gift strip shows, the chat strip starts right after the separating line, at 160 + 1 =
  // 161 in the layout.
  EXPECT_EQ(screen->textFolderView->frame().origin.x,
            screen->leftBottomSepLine->frame().origin.x + screen->leftBottomSepLine->frame().size.width);
  EXPECT_EQ(screen->latestGiftItemView->nickLabel->text(), "fan50");
  // Ten more push out the ten oldest, so the list now begins with 21. The strip still shows fan50,
  // because data is taken in at once but drawn at intervals.
  post(51, 10);
  EXPECT_EQ(screen->giftList()->size(), 40u);
  EXPECT_EQ(screen->giftList()->front()->count, 21u);
  EXPECT_EQ(screen->latestGiftItemView->nickLabel->text(), "fan50");  // until the next redraw
  runFor(Screen::kGiftRedrawInterval + 0.1);
  EXPECT_EQ(screen->latestGiftItemView->nickLabel->text(), "fan60");
  ASSERT_TRUE(driver.tap(screen->giftButton.get())) << driver.lastError();
  EXPECT_FALSE(screen->giftView->isHidden());
  EXPECT_EQ(screen->giftTableView->numberOfRowsInSection(0), 40);
  shot("gift_panel");
  // The cover closes the panel, and the folded strip is there again.
  ASSERT_TRUE(driver.tap(screen->screenButton.get())) << driver.lastError();
  EXPECT_TRUE(screen->giftView->isHidden());
  EXPECT_FALSE(screen->giftFolderView->isHidden());
}

TEST_F(LiveBroadcastScreenTest, TheViewersShowNobleIconsAndTheGuestName) {
  // A nickname of one control character has nothing to show; the viewer list must replace it with
  // the guest name.
  channels->addUser({kBob, "\x01", 0, {}, kLive, kLiveSub});
  channels->addUser({kCarol, "carol", 0, {}, kLive, kLiveSub});
  openStarted();
  ASSERT_TRUE(room().pushAppAdded(ChannelModel::kNobleAppType));
  kivotest::PeerNobles nobles;
  // The three lists belong together by position: the first uid has the first grade and the first
  // nickname.
  nobles.uids = {kCarol};
  nobles.grades = {3};
  nobles.nicks = {"carol"};
  ASSERT_TRUE(room().pushNobles(nobles));
  // Opening the viewers asks for the room's users.
  ASSERT_TRUE(driver.tap(screen->friendButton.get())) << driver.lastError();
  ASSERT_TRUE(waitWithClock([&] { return screen->watchList().size() >= 3; }));
  // The grade arrives separately from the user list, so it is awaited before the icons are
  // checked.
  ASSERT_TRUE(waitWithClock([&] {
    auto user = channel().getUserInfo(kCarol);
    return user && user->nobleGrade == 3;
  }));
  // The start's toast has gone: its solid ground would cover the marks it lies over.
  runFor(MessageBox::kDuration + 1);
  EXPECT_FALSE(screen->friendView->isHidden());
  EXPECT_FALSE(screen->screenButton->isHidden());
  auto* table = screen->friendTableView.get();
  bool guest = false, noble = false;
  for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
    // A cell exists while its row is on screen, so each row is scrolled into view before it is
    // read.
    ASSERT_TRUE(driver.scrollToRow(table, platform::IndexPath::forRow(row, 0)));
    auto* cell = table->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0));
    ASSERT_NE(cell, nullptr);
    // Name and icon have no outlets in the cell and are found by their tags, 22 and 11.
    auto* name = dynamic_cast<platform::Label*>(cell->contentView()->viewWithTag(22));
    auto* icon = dynamic_cast<platform::ImageView*>(cell->contentView()->viewWithTag(11));
    EXPECT_NE(name->text(), "\x01");
    // Each mark is drawn as a shape on the dark panel, not as a plain square: the person light.
    const auto mark = driver.drawnArea(icon);
    EXPECT_GT(mark.lightest - mark.darkest, 0.1f) << name->text();
    if (name->text() == Screen::kGuestDisplayName) {
      guest = true;
      EXPECT_GT(mark.lightest, 0.8f);
    }
    if (name->text() == "carol") {
      // Grade 3 must lead to the picture numbered 3, in its own frame.
      noble = icon->image() == platform::imageNamed("nobel_3.png");
      EXPECT_EQ(icon->frame(), platform::Rect(4, 6, 16, 16));
    }
  }
  EXPECT_TRUE(guest);
  EXPECT_TRUE(noble);
  shot("viewer_panel");
  ASSERT_TRUE(driver.tap(screen->screenButton.get()));
  EXPECT_TRUE(screen->friendView->isHidden());
}

TEST_F(LiveBroadcastScreenTest, TheChatListShowsTheLastTwentyLinesAndWaitsWhileHeld) {
  openStarted();
  ASSERT_TRUE(driver.tap(screen->textButton.get())) << driver.lastError();
  EXPECT_FALSE(screen->textView->isHidden());
  // While the chat panel is open the folded strip is hidden, since both show the same lines.
  EXPECT_TRUE(screen->textFolderView->isHidden());
  for (int i = 1; i <= 25; ++i) ASSERT_TRUE(room().pushText(kLiveSub, kBob, "line " + std::to_string(i)));
  ASSERT_TRUE(waitWithClock([&] { return channel().channelTexts().size() >= 25; }));
  runFor(1.5);
  ASSERT_EQ(screen->channelText().size(), Screen::kMaxChatLines);
  EXPECT_EQ(screen->channelText().front()->content, "line 6");
  EXPECT_EQ(screen->channelText().back()->content, "line 25");
  EXPECT_EQ(screen->channelTopText()->text(), "line 25");
  shot("chat_panel");
  // After a drag the list holds new lines until 3 s after the drag ended. (The screen is turned a quarter
  // turn, so a drag along the screen's width scrolls the list.)
  ASSERT_TRUE(driver.drag(screen->textTableView.get(), -60, 0, 0.5, 10));
  const size_t notices = countOf(kChannelTextChangedNotification);
  ASSERT_TRUE(room().pushText(kLiveSub, kBob, "line 26"));
  ASSERT_TRUE(waitWithClock([&] { return countOf(kChannelTextChangedNotification) > notices; }));
  EXPECT_EQ(screen->channelText().back()->content, "line 25");
  EXPECT_FALSE(screen->textView->isHidden());
  // Once the hold is over, the line that was kept back appears without a further message.
  runFor(Screen::kRefreshHoldDelay);
  EXPECT_EQ(screen->channelText().back()->content, "line 26");
}

TEST_F(LiveBroadcastScreenTest, DuringAProgrammeTheNewestLineIsRedrawnAtMostEveryThreeSeconds) {
  openStarted();
  // The line before the programme is the comparison: it must be drawn as soon as its notice comes.
  const size_t notices = countOf(kChannelTextChangedNotification);
  ASSERT_TRUE(room().pushText(kLiveSub, kBob, "before"));
  ASSERT_TRUE(waitWithClock([&] { return countOf(kChannelTextChangedNotification) > notices; }));
  EXPECT_EQ(screen->channelTopText()->text(), "before");  // before the programme: at once
  startProgramme();
  runFor(1.0);
  for (const char* line : {"one", "two", "three"}) ASSERT_TRUE(room().pushText(kLiveSub, kBob, line));
  // Four texts in all, "before" and the three new ones, and at least one notice about them.
  ASSERT_TRUE(waitWithClock([&] {
    return channel().channelTexts().size() >= 4 && countOf(kChannelTextChangedNotification) > notices + 1;
  }));
  // Guards the next check: if three seconds had already passed, the redraw would be due and the
  // old line could not be expected.
  ASSERT_LT(screen->textUpdatedTime(), Screen::kTopTextRedrawSeconds);
  EXPECT_EQ(screen->channelTopText()->text(), "before");
  runFor(Screen::kTopTextRedrawSeconds + 0.1);
  // The redraw takes the newest line; "one" and "two" are passed over.
  EXPECT_EQ(screen->channelTopText()->text(), "three");
}

TEST_F(LiveBroadcastScreenTest, TheViewerHighlightRunsAtMostThreeTimesAndNeverWithTwentyOnline) {
  auto& defaults = platform::UserDefaults::standard();
  // Two runs are on record, so this one is the last permitted and raises the counter to 3.
  defaults.setInteger(Screen::kHighlightShowTimesKey, 2);
  openStarted();
  startProgramme();
  EXPECT_FALSE(screen->friendHighlightImg->isHidden());
  EXPECT_EQ(defaults.integerForKey(Screen::kHighlightShowTimesKey), 3);
  // The highlight moves on every half second; the extra tenth makes sure the last step has been
  // taken.
  runFor(0.5 * Screen::kHighlightSteps + 0.1);
  EXPECT_TRUE(screen->friendHighlightImg->isHidden());
  EXPECT_EQ(screen->friendHighlightTimer(), Screen::kHighlightSteps);
}

TEST_F(LiveBroadcastScreenTest, TheViewerHighlightStaysOffAfterThreeRuns) {
  platform::UserDefaults::standard().setInteger(Screen::kHighlightShowTimesKey, 3);
  openStarted();
  startProgramme();
  EXPECT_TRUE(screen->friendHighlightImg->isHidden());
  // The timer stands at its finished value from the start, and the counter is not raised, since no
  // run took place.
  EXPECT_EQ(screen->friendHighlightTimer(), Screen::kHighlightDone);
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey(Screen::kHighlightShowTimesKey), 3);
}

TEST_F(LiveBroadcastScreenTest, TheViewerHighlightStaysOffWithTwentyOnline) {
  // Uids 20001 to 20020 are twenty viewers, enough to reach the limit without counting the
  // broadcaster.
  for (uint32_t uid = 20001; uid <= 20020; ++uid) channels->addUser({uid, "viewer", 0, {}, kLive, kLiveSub});
  openStarted();
  ASSERT_TRUE(driver.tap(screen->friendButton.get())) << driver.lastError();
  // The programme may start only after the count has arrived, because the highlight is decided
  // when the programme begins.
  ASSERT_TRUE(waitWithClock([&] {
    auto info = channel().curChannelInfo();
    return info && info->count() >= 20;
  }));
  // Closes the viewer panel that was opened to fetch the count.
  screen->touchedScreen();
  startProgramme();
  EXPECT_TRUE(screen->friendHighlightImg->isHidden());
  // A run that is held back by the audience's size does not use up one of the three.
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey(Screen::kHighlightShowTimesKey), 0);
  EXPECT_GE(screen->topOnlineCount(), 20);
  EXPECT_EQ(screen->onlineNumberLabel->text(), std::to_string(channel().curChannelInfo()->count()));
}

TEST_F(LiveBroadcastScreenTest, TheGiftListWaitsWhileItIsScrolled) {
  openStarted();
  // One gift comes first: it creates the list and brings up the strip whose button is tapped next.
  ASSERT_TRUE(video().pushPropsGifts(std::nullopt, {{1, 5, kBob, kAliceUid, "bob", "alice"}}));
  ASSERT_TRUE(runUntil([&] { return screen->giftList() != nullptr; }));
  ASSERT_TRUE(driver.tap(screen->giftButton.get())) << driver.lastError();
  std::vector<kivotest::PeerPropsGift> many;
  for (uint32_t i = 0; i < 12; ++i) many.push_back({1, i + 1, kBob, kAliceUid, "bob", "alice"});
  ASSERT_TRUE(video().pushPropsGifts(std::nullopt, many));
  // 1 + 12 = 13 gifts in the data; the table follows with the next redraw.
  ASSERT_TRUE(runUntil([&] { return screen->giftList()->size() == 13; }));
  runFor(Screen::kGiftRedrawInterval + 0.1);
  ASSERT_EQ(screen->giftTableView->numberOfRowsInSection(0), 13);
  // A drag holds the list: later notices are not drawn until 3 s after it.
  ASSERT_TRUE(driver.drag(screen->giftTableView.get(), -60, 0, 0.5, 10));
  ASSERT_TRUE(video().pushPropsGifts(std::nullopt, {{1, 99, kCarol, kAliceUid, "carol", "alice"}}));
  // The data already has 14 entries while the table must stay at 13, which separates receiving a
  // gift from drawing it.
  ASSERT_TRUE(runUntil([&] { return screen->giftList()->size() == 14; }));
  runFor(Screen::kGiftRedrawInterval + 0.1);
  EXPECT_EQ(screen->giftTableView->numberOfRowsInSection(0), 13);
  // The hold and one more redraw interval have to pass before the table catches up.
  runFor(Screen::kRefreshHoldDelay + Screen::kGiftRedrawInterval);
  EXPECT_EQ(screen->giftTableView->numberOfRowsInSection(0), 14);
  EXPECT_EQ(screen->latestGiftItemView->nickLabel->text(), "carol");
}

// The props configuration from the loopback configuration host: a gift item shows the configured picture,
// and a gift the configuration does not know keeps the item's picture and name.
class LiveBroadcastGiftConfigTest : public LiveBroadcastScreenTest {
 protected:
  void SetUp() override {
    LiveBroadcastScreenTest::SetUp();
    ASSERT_TRUE(http.start());
    giftHost = std::make_unique<kivotest::GiftConfigHttp>(http);
  }
  void TearDown() override {
    // The screen is torn down while the configuration host is still running. The host object goes
    // next, since it was built on the server, and the server stops last.
    LiveBroadcastScreenTest::TearDown();
    giftHost.reset();
    http.stop();
  }
  std::string url(const char* path) const { return http.baseUrl() + path; }

  // Declared before the host object and therefore destroyed after it, as the host was constructed
  // from it.
  kivotest::HttpPeer http;
  std::unique_ptr<kivotest::GiftConfigHttp> giftHost;
};

TEST_F(LiveBroadcastGiftConfigTest, AGiftItemShowsTheConfiguredPicture) {
  openStarted();
  int completed = 0;
  // The counter's address identifies the observer. The block refers to the local variable, so the
  // observer is removed before the function ends.
  platform::NotificationCenter::defaultCenter().addObserver(
      &completed, kGiftConfigCompletedNotification, [&](const platform::Notification&) { ++completed; });
  ASSERT_TRUE(video().pushPropsConfig(
      url(kivotest::GiftConfigHttp::kV4Path), url(kivotest::GiftConfigHttp::kNormalPath),
      url(kivotest::GiftConfigHttp::kSpecialPath), url(kivotest::GiftConfigHttp::kFreePath)));
  // Four addresses are pushed and four completions are awaited, one for each configuration.
  ASSERT_TRUE(runUntil([&] { return completed == 4; }));
  platform::NotificationCenter::defaultCenter().removeObserver(&completed);
  const auto& config = AppModel::sharedObject().giftConfigModel();
  // The configuration can be complete before the picture has been loaded, so the icon is awaited
  // on its own.
  ASSERT_TRUE(runUntil([&] {
    auto item = config->giftConfitItemWithGiftType(20, false);
    return item && item->icon();
  }));
  auto known = gift(2);
  known->giftType = 20;
  auto item = LiveGiftItemView::newWithPropsGiftInfo(known);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->giftImageView->image(), config->giftConfitItemWithGiftType(20, false)->icon());
  EXPECT_FALSE(item->giftImageView->isHidden());
  // Picture and name share one place in the item; with a configured picture the name stays hidden.
  EXPECT_TRUE(item->giftNameLabel->isHidden());
  // An unknown gift leaves what the item showed.
  auto unknown = gift(3);
  unknown->giftType = 999;
  // The reload succeeds for an unknown type as well: the sender changes to fan3, and the picture
  // of type 20 remains.
  ASSERT_TRUE(item->reloadPropsGiftInfo(unknown));
  EXPECT_EQ(item->nickLabel->text(), "fan3");
  EXPECT_EQ(item->giftImageView->image(), config->giftConfitItemWithGiftType(20, false)->icon());
}

TEST_F(LiveBroadcastScreenTest, AGiftItemRefusesWhatIsNoGiftNotice) {
  EXPECT_EQ(LiveGiftItemView::newWithPropsGiftInfo(nullptr), nullptr);
  // Null and an object of another class are both refused with null. The live's info object serves
  // here merely as something that is no gift notice.
  EXPECT_EQ(LiveGiftItemView::newWithPropsGiftInfo(std::make_shared<VideoLiveInfo>()), nullptr);
  EXPECT_TRUE(log->contains("propsGiftInfo is not kind of PropsGiftInfo."));
  auto item = LiveGiftItemView::newWithPropsGiftInfo(gift(3));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->nickLabel->text(), "fan3");
  // Looks just for the digit, so the wording around the count may change.
  EXPECT_NE(item->giftCountLabel->text().find('3'), std::string::npos);
}

}  // namespace
