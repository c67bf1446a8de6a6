// The room's video against the loopback front end and media proxy: scripted publishers in the lobby's
// speaker queue send H.264 through the proxy's channel relay, and the room opens, shows, turns, pauses and
// closes their video as a user sees it: by itself on Wi-Fi, after the question on mobile data, with the
// video button, full screen when the phone is turned sideways (the accelerometer readings injected), held
// by the rotation lock, paused in the background, and a second queued user's video in the auxiliary
// surface.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "media/device/RenderView.h"
#include "media/device/VideoOutputDevice.h"
#include "media/device/VideoRender.h"
#include "media/facade/VideoView.h"
#include "platform/device/Application.h"
#include "platform/device/MotionManager.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Alerts.h"
#include "service/shop/EntModel.h"
#include "service/statistics/StatisticModel.h"
#include "testing/peers/mediaproxy/ScriptedPublisher.h"
#include "testing/support/channelui/ChannelRoomTestSupport.h"
#include "ui/channel/ChannelInputViewController.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"

namespace chanuitest {
namespace {

// Keeps the ports of a service that went away, so that no other socket of the machine is given one of them
// before the service comes back on it. Bound and not listening, a TCP port refuses connections as a closed
// one does.
class HeldPorts {
 public:
  HeldPorts(const std::vector<uint16_t>& tcp, const std::vector<uint16_t>& udp) {
    for (auto [ports, type] : {std::pair{&tcp, SOCK_STREAM}, std::pair{&udp, SOCK_DGRAM}})
      for (uint16_t port : *ports) {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        fds_.push_back(fd);
        // A TCP port the service just closed may still have its connections in TIME_WAIT. Not on UDP: two
        // datagram sockets with SO_REUSEADDR share a port, and another's bind to port 0 could be given it.
        int one = 1;
        if (type == SOCK_STREAM) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) ++held_;
      }
    wanted_ = tcp.size() + udp.size();
  }
  ~HeldPorts() { release(); }
  bool holdsAll() const { return held_ == wanted_; }
  void release() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }

 private:
  std::vector<int> fds_;
  size_t held_ = 0, wanted_ = 0;
};

constexpr uint32_t kApp = 5;

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

class RoomVideoTest : public RoomScreenTest {
 protected:
  void SetUp() override {
    RoomScreenTest::SetUp();
    // The phone has launched the application and it is in front: video opens only then.
    ASSERT_TRUE(app().launch(nullptr));
  }
  void TearDown() override {
    for (auto& p : publishers) p->stop(false);
    RoomScreenTest::TearDown();
    publishers.clear();
    platform::MotionManager::setAcceleration({0, 0, -1});
  }

  platform::Application& app() { return platform::Application::sharedApplication(); }

  // The room on the lobby in its speaker-queue layout with these users queued.
  void enterQueueRoom(std::vector<uint32_t> queue) {
    enterHall();
    openRoom();
    setLobbyStyle(ChannelViewController::kStyleMicqueue);
    pushQueue(queue);
  }

  // A queued user starts sending video: his publisher is on air, then the front end announces the lobby's
  // video application and his stream.
  kivotest::ScriptedVideoPublisher& publish(uint32_t uid) {
    kivotest::VideoPublisherConfig config;
    config.uid = uid;
    config.subSid = kLobby;
    config.appId = kApp;
    publishers.push_back(std::make_unique<kivotest::ScriptedVideoPublisher>(*relay, config));
    auto& publisher = *publishers.back();
    EXPECT_TRUE(publisher.open());
    while (publisher.framesSent() == 0)
      if (!publisher.step()) break;
    return publisher;
  }
  void announce(const std::vector<uint32_t>& uids) {
    kivotest::PeerVideoApp videoApp;
    videoApp.appId = kApp;
    videoApp.userGroupId = uint64_t(kLobby) << 32 | kApp;
    videoApp.newProtocol = true;
    videoApp.proxies = {lobbyVideoProxy()};
    videoApp.timestamp = kTimestamp;
    ASSERT_TRUE(channels->video().pushVideoInfo(0, videoApp));
    std::vector<std::pair<uint64_t, uint32_t>> streams;
    for (const auto& p : publishers) streams.emplace_back(p->streamId(), kApp);
    ASSERT_TRUE(channels->video().pushVideoStreams(kLobby, streams));
    ASSERT_TRUE(runUntil([&] {
      for (uint32_t uid : uids)
        if (!channel().getVideoInfoByUid(uid)) return false;
      return true;
    }));
    driver.settle(kSettle);
  }

  int statusOf(uint32_t uid) {
    auto status = channel().getChannelUserVideoStatus(uid);
    return status ? status->videoStatus : ChannelUserVideoStatus::kNone;
  }

  // Lets the publishers send while the clock moves in small steps, until the condition holds.
  bool sendUntil(const std::function<bool()>& done, int rounds = 400) {
    for (int i = 0; i < rounds; ++i) {
      for (auto& p : publishers) p->step();
      runFor(0.02);
      if (done()) return true;
      runUntil(done, std::chrono::milliseconds(25));
      if (done()) return true;
    }
    return false;
  }
  bool playing(uint32_t uid) {
    return sendUntil([&] { return statusOf(uid) == ChannelUserVideoStatus::kPlaying; });
  }

  // The phone held so; the readings of the UI model (every 0.5 s) see it.
  void hold(double x, double y, double z) {
    platform::MotionManager::setAcceleration({x, y, z});
    step(ChannelUiModel::kAccelerometerUpdateInterval + 0.1);
    driver.settle(kSettle);
  }
  void holdSideways() { hold(0.9, 0.3, 0.1); }  // landscape right
  void holdUpright() { hold(0.1, -0.9, 0.2); }

  bool showsImage(const std::shared_ptr<platform::Image>& shown, const char* name) const {
    const auto picture = platform::imageNamed(name);
    return shown && picture && shown->size() == picture->size() && shown->pixels() == picture->pixels();
  }
  // The portrait video sits over the top of the room, just below the background button.
  void expectPortraitVideo() {
    ASSERT_NE(screen->videoView, nullptr);
    EXPECT_EQ(screen->videoView->frame(),
              platform::Rect(0, 0, ChannelViewController::kVideoWidth, ChannelViewController::kVideoHeight));
    const auto& order = screen->channelView->subviews();
    auto at = std::find(order.begin(), order.end(), screen->videoView);
    ASSERT_NE(at, order.end());
    ASSERT_NE(at + 1, order.end());
    EXPECT_EQ((at + 1)->get(), screen->imageButton.get());
    EXPECT_FALSE(screen->isFullScreenVideo());
    EXPECT_FALSE(app().isStatusBarHidden());
    EXPECT_EQ(app().statusBarStyle(), ChannelViewController::kStatusBarStylePortrait);
    EXPECT_EQ(app().statusBarOrientation(), kDeviceOrientationPortrait);
  }

  // On mobile data from the start, Bob's video arrives and the room asks before opening it; nothing opens
  // meanwhile.
  void askOnMobileData() {
    platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
    enterQueueRoom({kBob});
    ASSERT_FALSE(ui().getFlowRateWarningInformed());
    publish(kBob);
    announce({kBob});
    auto* alert = driver.topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), L("flow_warning"));
    EXPECT_EQ(alert->buttonTitleAtIndex(0), L("cancel"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "继续观看");
    EXPECT_EQ(static_cast<platform::AlertView*>(screen->alertView().get()), alert);
    EXPECT_EQ(screen->videoView, nullptr);
    EXPECT_EQ(statusOf(kBob), ChannelUserVideoStatus::kNone);
  }

  // Whether the primary surface's drawing is paused.
  bool surfacePaused() const {
    auto* surface = screen->videoView ? screen->videoView->primaryVideoDevice() : nullptr;
    if (!surface || !surface->outputDevice()) return false;
    int32_t paused = 0;
    surface->outputDevice()->GetParameter(kVideoOutputParamPause, &paused);
    return paused != 0;
  }

  // Bob and Carol queued, both sending: Bob's video in the primary surface, Carol's in the auxiliary one.
  void playTwoVideos() {
    enterQueueRoom({kBob, kCarol});
    publish(kBob);
    publish(kCarol);
    announce({kBob, kCarol});
    ASSERT_TRUE(sendUntil([&] {
      return statusOf(kBob) == ChannelUserVideoStatus::kPlaying &&
             statusOf(kCarol) == ChannelUserVideoStatus::kPlaying && screen->videoView &&
             screen->videoView->auxiliaryVideoStarted();
    }));
    driver.settle(kSettle);
  }

  // How closely the primary surface shows one of the publisher's pictures: the luma PSNR in dB of the
  // surface's pixels over the fitted picture against the best matching picture sent.
  double shownPsnr(const kivotest::ScriptedVideoPublisher& publisher, int width, int height) {
    auto* output = screen->videoView->primaryVideoDevice()->outputDevice();
    const auto shown = output->GetView()->surface()->picture();
    RenderView* view = RenderOfVideoOutput(output)->ViewOfLayer(LayerOfVideoOutput(output));
    const ViewDes* layer = view ? view->Layer(LayerOfVideoOutput(output)) : nullptr;
    if (!shown || !layer) return 0;
    const auto [left, bottom, right, top] = layer->viewport;
    const auto m = platform::PictureMapping::turnedAsDrawn(layer->rotation);
    const int H = shown->pixelHeight(), W = shown->pixelWidth();
    double best = 0;
    for (int n = 0; n < publisher.picturesEncoded(); ++n) {
      const std::string source = kivotest::ScriptedVideoPublisher::patternPicture(width, height, n);
      double squared = 0;
      int count = 0;
      for (int y = std::max(0, H - top); y < std::min(H, H - bottom); y += 2)
        for (int x = std::max(0, left); x < std::min(W, right); x += 2) {
          const double u = (x - left + 0.5) / (right - left), v = (y - (H - top) + 0.5) / (top - bottom);
          const int sx = std::clamp(int((m.a * u + m.b * v + m.c) * width), 0, width - 1);
          const int sy = std::clamp(int((m.d * u + m.e * v + m.f) * height), 0, height - 1);
          const uint32_t rgb = shown->pixelAt(x, y);
          const double luma = 16 + (65.481 * ((rgb >> 16) & 0xFF) + 128.553 * ((rgb >> 8) & 0xFF) +
                                    24.966 * (rgb & 0xFF)) / 255;
          const double d = luma - uint8_t(source[size_t(sy) * size_t(width) + size_t(sx)]);
          squared += d * d;
          ++count;
        }
      if (count) best = std::max(best, squared == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * count / squared));
    }
    return best;
  }

  std::vector<std::unique_ptr<kivotest::ScriptedVideoPublisher>> publishers;
};

TEST_F(RoomVideoTest, OnWifiTheAnchorsVideoOpensByItselfAndTheVideoButtonClosesAndOpensIt) {
  enterQueueRoom({kBob});
  auto& stats = *StatisticModel::sharedObject().heartbeatStatisticInfo();
  // Nobody sends video yet: no view, no button.
  EXPECT_EQ(screen->videoView, nullptr);
  EXPECT_TRUE(screen->videoBtnView->isHidden());

  auto& bob = publish(kBob);
  announce({kBob});
  // Opened at once, loading: the waiting caption, the group hidden, the screen kept on.
  expectPortraitVideo();
  EXPECT_EQ(statusOf(kBob), ChannelUserVideoStatus::kLoading);
  EXPECT_FALSE(screen->videoView->waitingTextLabel()->isHidden());
  EXPECT_EQ(screen->videoView->waitingTextLabel()->text(), ChannelViewController::kVideoLoadingText);
  EXPECT_TRUE(screen->videoBtnView->isHidden());
  EXPECT_TRUE(app().isIdleTimerDisabled());

  // The first picture: playing, the caption gone, the button to close it, the chat below the video.
  ASSERT_TRUE(playing(kBob)) << "no picture was drawn";
  driver.settle(kSettle);
  EXPECT_TRUE(screen->videoView->primaryVideoStarted());
  EXPECT_EQ(screen->videoView->primaryVideoInfo()->getUid(), kBob);
  EXPECT_TRUE(screen->videoView->waitingTextLabel()->isHidden());
  EXPECT_FALSE(screen->videoBtnView->isHidden());
  EXPECT_TRUE(showsImage(screen->videoStateImage->image(), ChannelViewController::kVideoOpenPicture));
  // The screen shows his pictures as he sent them.
  EXPECT_TRUE(sendUntil([&] { return shownPsnr(bob, 176, 144) > 28; }, 100)) << shownPsnr(bob, 176, 144) << " dB";
  EXPECT_EQ(stats.stp(), 2);
  const auto app = platform::Screen::mainScreen().applicationFrame();
  EXPECT_EQ(screen->channelTextTableView->frame().origin.y, ChannelViewController::kChatTop);
  EXPECT_FLOAT_EQ(screen->channelTextTableView->frame().size.height,
                  app.height() - ChannelViewController::kChatTop);
  shot("portrait");

  // The button closes it: the stream and its status go, and the video no longer opens by itself.
  ASSERT_TRUE(driver.tap(screen->videoBtn.get())) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_EQ(screen->videoView, nullptr);
  EXPECT_EQ(channel().getChannelUserVideoStatus(kBob), nullptr);
  EXPECT_FALSE(channel().autoPlayVideo());
  EXPECT_FALSE(this->app().isIdleTimerDisabled());
  EXPECT_EQ(stats.vop(), 0);
  EXPECT_FALSE(screen->videoBtnView->isHidden());
  EXPECT_TRUE(showsImage(screen->videoStateImage->image(), ChannelViewController::kVideoClosedPicture));
  // The hint blinks while the video is there and closed: lit and dark in turn, a step each. Where in its blink
  // the settle left it depends on how far the settle moved the clock: the checks start as it goes dark.
  const double blinkStep = ChannelViewController::kHintStepSeconds;
  auto hintReaches = [&](float alpha) {
    for (double moved = 0; moved <= 2 * blinkStep; moved += 0.05) {
      if (screen->videoAnimationImage->alpha() == alpha) return true;
      step(0.05);
    }
    return false;
  };
  ASSERT_TRUE(hintReaches(1.0f));
  ASSERT_TRUE(hintReaches(0.0f));
  step(blinkStep / 2);
  EXPECT_FLOAT_EQ(screen->videoAnimationImage->alpha(), 0.0f);
  step(blinkStep);
  EXPECT_FLOAT_EQ(screen->videoAnimationImage->alpha(), 1.0f);
  screen->tryOpenVideo();
  EXPECT_EQ(screen->videoView, nullptr);
  shot("closed");

  // And opens it again.
  ASSERT_TRUE(driver.tap(screen->videoBtn.get())) << driver.lastError();
  driver.settle(kSettle);
  expectPortraitVideo();
  EXPECT_EQ(stats.vop(), 1);
  ASSERT_TRUE(playing(kBob));
  EXPECT_TRUE(channel().autoPlayVideo());
}

TEST_F(RoomVideoTest, OnMobileDataTheVideoOpensOnlyAfterTheUserChoosesToGoOn) {
  askOnMobileData();
  shot("question");
  ASSERT_TRUE(driver.clickAlertButton("继续观看")) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_EQ(screen->alertView(), nullptr);
  EXPECT_TRUE(ui().getFlowRateWarningInformed());
  expectPortraitVideo();
  EXPECT_TRUE(playing(kBob));
}

TEST_F(RoomVideoTest, OnMobileDataCancellingTheQuestionLeavesTheVideoClosedAndAsksNoMore) {
  askOnMobileData();
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(0)) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_EQ(screen->alertView(), nullptr);
  EXPECT_TRUE(ui().getFlowRateWarningInformed());  // asked once, whatever the answer
  EXPECT_EQ(screen->videoView, nullptr);
  EXPECT_FALSE(channel().autoPlayVideo());
  EXPECT_EQ(statusOf(kBob), ChannelUserVideoStatus::kNone);
  // The user may still open it with the button, now without a question.
  ASSERT_TRUE(driver.tap(screen->videoBtn.get())) << driver.lastError();
  EXPECT_EQ(driver.topAlert(), nullptr);
  expectPortraitVideo();
}

TEST_F(RoomVideoTest, AMoveToMobileDataStopsTheVideoButKeepsItsAutomaticOpeningWhichThenAsks) {
  enterQueueRoom({kBob});
  publish(kBob);
  announce({kBob});
  ASSERT_TRUE(playing(kBob));
  platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
  runUntilIdle();
  EXPECT_EQ(screen->videoView, nullptr);
  EXPECT_EQ(statusOf(kBob), ChannelUserVideoStatus::kNone);
  EXPECT_TRUE(channel().autoPlayVideo());
  EXPECT_FALSE(app().isIdleTimerDisabled());
  // The next automatic opening (the channel's media opening again over mobile data) asks first.
  ASSERT_TRUE(runUntil([&] { return driver.topAlert() != nullptr; }));
  EXPECT_EQ(driver.topAlert()->message(), L("flow_warning"));
  EXPECT_EQ(screen->videoView, nullptr);
}

TEST_F(RoomVideoTest, TurningThePhoneSidewaysFillsTheScreenAndBackAndTheLockHoldsTheDisplay) {
  enterQueueRoom({kBob});
  publish(kBob);
  announce({kBob});
  ASSERT_TRUE(playing(kBob));
  driver.settle(kSettle);

  // Sideways: the video fills the screen with the status bar hidden and turned, the input bar over it.
  holdSideways();
  ASSERT_TRUE(screen->isFullScreenVideo());
  ASSERT_NE(screen->videoView, nullptr);
  EXPECT_TRUE(app().isStatusBarHidden());
  EXPECT_EQ(app().statusBarStyle(), ChannelViewController::kStatusBarStyleFullScreen);
  EXPECT_EQ(app().statusBarOrientation(), kDeviceOrientationLandscapeRight);
  EXPECT_EQ(screen->videoView->currentAngle(), 1);
  EXPECT_EQ(screen->videoView->frame().size, platform::Screen::mainScreen().applicationFrame().size);
  EXPECT_EQ(screen->channelView->subviews().back().get(), screen->inputButtonViewController->view().get());
  // The lock shows on the video for two seconds.
  EXPECT_FALSE(screen->lockRotate->isHidden());
  EXPECT_EQ(screen->lockRotate->superview(), screen->videoView.get());
  EXPECT_EQ(screen->lockRotate->frame().size, (platform::Size{50, 50}));
  shot("full-screen");
  step(ChannelViewController::kLockShownSeconds);
  EXPECT_TRUE(screen->lockRotate->isHidden());

  // A tap on the video shows the status bar for three seconds and fades the overlays out.
  auto* touch = driver.findByAccessibilityLabel("VideoTouch");
  ASSERT_NE(touch, nullptr);
  ASSERT_TRUE(driver.tap(touch)) << driver.lastError();
  driver.settle(1.0);
  EXPECT_FALSE(app().isStatusBarHidden());
  EXPECT_FLOAT_EQ(screen->inputButtonViewController->view()->alpha(), 0);
  EXPECT_TRUE(AppModel::sharedObject().entModel()->isHideEntSuitefullScreen());
  step(ChannelViewController::kStatusBarShownSeconds);
  EXPECT_TRUE(app().isStatusBarHidden());

  // Upright again: portrait, the status bar back.
  holdUpright();
  expectPortraitVideo();

  // Locked, a turn keeps the display; the lock shows so that the user can let it turn.
  ASSERT_TRUE(driver.tap(screen->lockRotate.get())) << driver.lastError();
  EXPECT_TRUE(ui().isRotateLock());
  EXPECT_TRUE(showsImage(screen->lockRotate->imageForState(platform::ControlStateNormal),
                         ChannelViewController::kLockNormalPicture));
  step(ChannelViewController::kLockShownSeconds);
  EXPECT_TRUE(screen->lockRotate->isHidden());
  holdSideways();
  EXPECT_EQ(ui().getCurrentOrientation(), kDeviceOrientationLandscapeRight);
  expectPortraitVideo();
  EXPECT_FALSE(screen->lockRotate->isHidden());
  EXPECT_EQ(screen->lockRotate->superview(), screen->view().get());
  // Unlocked, the display follows the phone.
  ASSERT_TRUE(driver.tap(screen->lockRotate.get())) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_FALSE(ui().isRotateLock());
  EXPECT_TRUE(screen->isFullScreenVideo());
  EXPECT_TRUE(showsImage(screen->lockRotate->imageForState(platform::ControlStateNormal),
                         ChannelViewController::kUnlockNormalPicture));

  // While the room's menu is open the video keeps its mode.
  holdUpright();
  ASSERT_FALSE(screen->isFullScreenVideo());
  screen->menuView->setHidden(false);
  holdSideways();
  EXPECT_FALSE(screen->isFullScreenVideo());
  expectPortraitVideo();
}

TEST_F(RoomVideoTest, WithTheVideoPlayingTheSpeakerRowShowsBelowThePictureOnceTheTitleBarGoes) {
  enterQueueRoom({kBob});
  publish(kBob);
  announce({kBob});
  ASSERT_TRUE(playing(kBob));
  driver.settle(kSettle);
  auto& panel = *screen->currentSpeakerView;
  ASSERT_FALSE(panel.nameLabel->isHidden());
  ASSERT_FALSE(panel.nameLabel->text().empty());
  // The title bar goes by itself while the video plays; the panel folds off the picture's lower edge.
  step(ChannelViewController::kHideStatusDelay + 0.6);
  ASSERT_TRUE(screen->statusBarHidden());
  ASSERT_EQ(panel.view()->frame(), platform::Rect(0, ChannelViewController::kChatTop, 320, 0));
  // Its row is read and drawn just below the picture, white on its own dark ground over the chat.
  const auto* name = driver.findByText(panel.nameLabel->text());
  ASSERT_EQ(name, panel.nameLabel.get()) << driver.screenTextJoined();
  const platform::Rect video = screen->videoView->convertRectToView(screen->videoView->bounds(), nullptr);
  const platform::Rect row = panel.nameLabel->convertRectToView(panel.nameLabel->bounds(), nullptr);
  EXPECT_GE(row.minY(), video.maxY());
  const auto drawn = driver.drawnArea(panel.nameLabel.get());
  EXPECT_GT(drawn.lightest, 0.97f);
  EXPECT_LT(drawn.darkest, 0.6f);
  EXPECT_NE(driver.findByText("关注"), nullptr);
  // And a touch where it is drawn reaches it.
  auto* detail = driver.findByAccessibilityLabel("SpeakerDetail");
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(driver.whyUnreachable(detail), "");
  shot("speaker-below-video");

  // Without the video the folded panel draws nothing over the chat.
  screen->videoBtnPressed();  // its button faded out with the title bar
  driver.settle(kSettle);
  ASSERT_EQ(screen->videoView, nullptr);
  EXPECT_EQ(driver.findByText(panel.nameLabel->text()), nullptr);
  EXPECT_LT(driver.drawnArea(panel.nameLabel.get()).lightest, 0.97f);
}

TEST_F(RoomVideoTest, TheOpenSpeakerQueueHidesTheFoldedRowAndLooksTheSameAfterAJoinAndALeave) {
  enterQueueRoom({kBob});
  setOwnRoles({{kTop, 100}});  // a member of the hall, who may queue
  room().setUidLookup([this](uint64_t session) { return frontend->sessionUid(session); });
  struct Member : ShellNavigator {
    Member() { ShellNavigator::setCurrent(this); }
    ~Member() override { ShellNavigator::setCurrent(nullptr); }
    void showFriendOrStrangerInfoByUid(uint32_t) override {}
    bool isGuest() override { return false; }
  } signedIn;
  publish(kBob);
  announce({kBob});
  ASSERT_TRUE(playing(kBob));
  driver.settle(kSettle);
  auto& panel = *screen->currentSpeakerView;
  step(ChannelViewController::kHideStatusDelay + 0.6);
  ASSERT_TRUE(screen->statusBarHidden());
  ASSERT_EQ(driver.findByText(panel.nameLabel->text()), panel.nameLabel.get());

  // The folded row's queue button opens the queue over the row's place: nothing of the row is seen in it.
  ASSERT_TRUE(driver.tap(panel.micqueueBtn.get())) << driver.lastError();
  driver.settle(kSettle);
  const auto& list = screen->micqueueViewController->view();
  ASSERT_FALSE(list->isHidden());
  const platform::Rect listFrame = list->convertRectToView(list->bounds(), nullptr);
  auto rowInList = [&] {
    std::vector<std::string> seen;
    for (platform::View* v : driver.visibleViews(panel.view().get()))
      if (v->convertRectToView(v->bounds(), nullptr).intersects(listFrame))
        seen.push_back(v->className() + (v->visibleTexts().empty() ? "" : " " + v->visibleTexts().front()));
    return seen;
  };
  EXPECT_EQ(rowInList(), std::vector<std::string>{});
  EXPECT_EQ(driver.findByText("关注"), nullptr);
  const auto& bar = screen->inputButtonViewController->view();
  EXPECT_FLOAT_EQ(bar->alpha(), 0);
  const auto first = driver.drawnArea(bar.get());
  shot("queue-over-folded-row");

  // Queued and out again: the same open queue looks as it did, with the input bar still away under it.
  auto title = [&] { return screen->micqueueViewController->micButton->titleForState(platform::ControlStateNormal); };
  ASSERT_EQ(title(), ChannelMicqueueViewController::kJoinTitle);
  ASSERT_TRUE(driver.tap(ChannelMicqueueViewController::kJoinTitle)) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return channel().selfPositionInMicqueue() == 1; }));
  driver.settle(kSettle);
  ASSERT_EQ(title(), ChannelMicqueueViewController::kLeaveTitle);
  ASSERT_TRUE(driver.tap(ChannelMicqueueViewController::kLeaveTitle)) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo()->micqueueUsers() == std::vector<uint32_t>{kBob}; }));
  driver.settle(kSettle);
  ASSERT_FALSE(list->isHidden());
  ASSERT_EQ(title(), ChannelMicqueueViewController::kJoinTitle);
  EXPECT_FLOAT_EQ(bar->alpha(), 0);
  EXPECT_EQ(rowInList(), std::vector<std::string>{});
  const auto again = driver.drawnArea(bar.get());
  EXPECT_FLOAT_EQ(again.red, first.red);
  EXPECT_FLOAT_EQ(again.green, first.green);
  EXPECT_FLOAT_EQ(again.blue, first.blue);
  EXPECT_FLOAT_EQ(again.lightest, first.lightest);
  shot("queue-after-leaving");

  // Closed, the row shows below the picture again.
  screen->onMicqueueSwitch();
  driver.settle(kSettle);
  EXPECT_EQ(driver.findByText(panel.nameLabel->text()), panel.nameLabel.get());
}

TEST_F(RoomVideoTest, OverTheFullScreenPictureTheInputBarShowsOnlyItsButtons) {
  enterQueueRoom({kBob});
  publish(kBob);
  announce({kBob});
  ASSERT_TRUE(playing(kBob));
  driver.settle(kSettle);
  const auto& bar = screen->inputButtonViewController->view();
  const float ground = bar->backgroundColor().alpha;
  ASSERT_GT(ground, 0.5f);  // the strip below the chat has its ground

  holdSideways();
  ASSERT_TRUE(screen->isFullScreenVideo());
  step(ChannelViewController::kFullScreenFollowDelay + 0.3);
  const auto app = platform::Screen::mainScreen().applicationFrame();
  EXPECT_EQ(bar->frame(), platform::Rect(app.width() - 56, 0, 56, app.height()));
  EXPECT_TRUE(screen->inputButtonViewController->inputMessageButton->isHidden());
  // Where no button sits the picture shows through the bar.
  EXPECT_FLOAT_EQ(bar->backgroundColor().alpha, 0);
  shot("full-screen-bar");

  holdUpright();
  step(ChannelViewController::kFullScreenFollowDelay + 0.3);
  EXPECT_FLOAT_EQ(bar->backgroundColor().alpha, ground);
}

TEST_F(RoomVideoTest, TheGiftPickerTurnsWithTheFullScreenVideoAndOpensCentredAcrossIt) {
  enterQueueRoom({kBob});
  publish(kBob);
  announce({kBob});
  ASSERT_TRUE(playing(kBob));
  const auto app = platform::Screen::mainScreen().applicationFrame();
  // Open in portrait, over the bottom of the room.
  screen->giftButtonPressed();
  driver.settle(kSettle);
  ASSERT_NE(screen->channelGiftViewController, nullptr);
  const auto& picker = screen->channelGiftViewController->view();
  ASSERT_EQ(picker->frame(), platform::Rect(0, app.height() - 265, 320, 265));

  // Turned sideways the room goes full screen and the picker goes with it: closed, turned as the video is.
  holdSideways();  // landscape right
  ASSERT_TRUE(screen->isFullScreenVideo());
  const auto full = platform::Screen::mainScreen().applicationFrame();  // no status bar now
  EXPECT_FALSE(picker->transform().isIdentity());
  EXPECT_FLOAT_EQ(picker->frame().x(), full.width());  // just beside the screen
  EXPECT_EQ(picker->frame().size, (platform::Size{265, 320}));

  // Opened again it lies across the screen's middle, its long side along the screen's height.
  screen->giftButtonPressed();
  driver.settle(kSettle);
  EXPECT_EQ(picker->frame(), platform::Rect(full.width() / 2 - 132.5f, full.height() / 2 - 160, 265, 320));
  const auto* send = driver.findByAccessibilityLabel("GiftSend");
  ASSERT_NE(send, nullptr);
  const platform::Rect drawn = send->convertRectToView(send->bounds(), nullptr);
  EXPECT_GT(drawn.height(), drawn.width());  // its title reads along the turned edge
  shot("gift-full-screen");

  // Upright, the room leaves full screen and parks the picker below the screen again.
  holdUpright();
  EXPECT_FALSE(screen->isFullScreenVideo());
  EXPECT_TRUE(picker->transform().isIdentity());
  EXPECT_EQ(picker->frame().size, (platform::Size{320, 265}));
  EXPECT_GE(picker->frame().y(), app.height());
}

TEST_F(RoomVideoTest, TurningThePhoneWithoutQueuedVideoStopsTheReadingsAndChangesNothingElse) {
  enterQueueRoom({kBob});
  publish(kBob);
  announce({kBob});
  ASSERT_TRUE(playing(kBob));
  // Bob leaves the queue: nobody queued has video, though the readings still run.
  pushQueue({});
  holdSideways();
  EXPECT_FALSE(screen->isFullScreenVideo());
  EXPECT_FALSE(app().isStatusBarHidden());
  EXPECT_TRUE(ui().startAccelerometerUpdate());  // they had stopped
  ui().stopAccelerometerUpdate();
}

TEST_F(RoomVideoTest, TheBackgroundPausesTheVideoAndBecomingActiveResumesIt) {
  enterQueueRoom({kBob});
  publish(kBob);
  announce({kBob});
  ASSERT_TRUE(playing(kBob));
  driver.settle(kSettle);
  holdSideways();
  ASSERT_TRUE(screen->isFullScreenVideo());

  app().enterBackground();
  driver.settle(kSettle);
  EXPECT_TRUE(screen->isVideoPaused());
  EXPECT_TRUE(screen->textRefreshHeld());
  EXPECT_FALSE(app().isIdleTimerDisabled());
  EXPECT_FALSE(app().isStatusBarHidden());
  EXPECT_EQ(app().statusBarOrientation(), kDeviceOrientationPortrait);
  ASSERT_NE(screen->videoView, nullptr);
  EXPECT_TRUE(surfacePaused());

  // Coming to the front asks for the speaker queue, and its answer refreshes the room, which opens a closed
  // video anew by itself: the answer is let in here, or it could reopen the video after bob stops below.
  struct QueueChanges {
    size_t count = 0;
    ~QueueChanges() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
  } queueChanges;
  platform::NotificationCenter::defaultCenter().addObserver(
      &queueChanges, kChannelMicqueueChangedNotification,
      [&](const platform::Notification&) { ++queueChanges.count; });
  const size_t queueAsked = peer.receivedOfType(KvProtos::KvProto::SESSION_MICQUEUE_REQ).size();
  app().enterForeground();
  ASSERT_TRUE(runUntil([&] {
    return peer.receivedOfType(KvProtos::KvProto::SESSION_MICQUEUE_REQ).size() > queueAsked &&
           queueChanges.count > 0;
  }));
  driver.settle(kSettle);
  EXPECT_FALSE(screen->isVideoPaused());
  EXPECT_TRUE(app().isIdleTimerDisabled());
  EXPECT_TRUE(app().isStatusBarHidden());  // still full screen
  EXPECT_EQ(app().statusBarOrientation(), kDeviceOrientationLandscapeRight);
  EXPECT_FALSE(screen->textRefreshHeld());
  ASSERT_NE(screen->videoView, nullptr);
  EXPECT_FALSE(surfacePaused());
  EXPECT_EQ(statusOf(kBob), ChannelUserVideoStatus::kPlaying);

  // Bob stops his stream: the view stays while its surface still holds the stream. With the video then
  // neither paused nor running, becoming active closes that view and its full screen (the video may then
  // open anew by itself, as before).
  // The stop goes to the stream's subscribers: the resumed video is subscribed again first.
  auto& bob = *publishers.front();
  ASSERT_TRUE(sendUntil([&] {
    return relay->subscriptions(kAliceUid, static_cast<uint32_t>(bob.userGroupId())).count(bob.streamId()) > 0;
  }));
  bob.stop(true);
  ASSERT_TRUE(sendUntil([&] { return statusOf(kBob) == ChannelUserVideoStatus::kNone; }));
  driver.settle(kSettle);
  ASSERT_NE(screen->videoView, nullptr);
  EXPECT_TRUE(screen->isFullScreenVideo());
  std::weak_ptr<VideoView> stopped = screen->videoView;
  app().enterBackground();
  EXPECT_FALSE(screen->isVideoPaused());
  app().enterForeground();
  EXPECT_EQ(stopped.lock(), nullptr);
  EXPECT_FALSE(screen->isFullScreenVideo());
  EXPECT_FALSE(app().isStatusBarHidden());
  EXPECT_EQ(app().statusBarOrientation(), kDeviceOrientationPortrait);
}

TEST_F(RoomVideoTest, ASecondQueuedUsersVideoFillsTheAuxiliarySurfaceAndClosingClosesBoth) {
  ASSERT_NO_FATAL_FAILURE(playTwoVideos());
  ASSERT_NE(screen->videoView, nullptr);
  EXPECT_EQ(screen->videoView->primaryVideoInfo()->getUid(), kBob);
  ASSERT_TRUE(screen->videoView->auxiliaryVideoInfo().has_value());
  EXPECT_EQ(screen->videoView->auxiliaryVideoInfo()->getUid(), kCarol);
  EXPECT_TRUE(screen->videoView->auxiliaryVideoStarted());
  shot("two-videos");

  ASSERT_TRUE(driver.tap(screen->videoBtn.get())) << driver.lastError();
  EXPECT_EQ(screen->videoView, nullptr);
  EXPECT_EQ(channel().getChannelUserVideoStatus(kBob), nullptr);
  EXPECT_EQ(channel().getChannelUserVideoStatus(kCarol), nullptr);
}

TEST_F(RoomVideoTest, ATapOnTheSecondVideoSwapsTheSurfacesAndLeavesTheTitleBarWhileATapBesideItTogglesTheBar) {
  ASSERT_NO_FATAL_FAILURE(playTwoVideos());
  ASSERT_NE(screen->videoView, nullptr);
  auto* auxiliary = screen->videoView->auxiliaryVideoDevice();
  ASSERT_TRUE(auxiliary && auxiliary->wrapperView());
  const platform::Rect small = auxiliary->wrapperView()->convertRectToView(auxiliary->wrapperView()->bounds(), nullptr);
  const float barY = screen->titleBgView->frame().origin.y;

  // Inside the small surface, clear of the speaker panel below the video: the two streams change places.
  ASSERT_TRUE(driver.tapAt({small.midX(), small.origin.y + 10})) << driver.lastError();
  step(ChannelViewController::kTitleBarSeconds);
  driver.settle(kSettle);
  EXPECT_EQ(screen->videoView->primaryVideoInfo()->getUid(), kCarol);
  EXPECT_EQ(screen->videoView->auxiliaryVideoInfo()->getUid(), kBob);
  EXPECT_EQ(screen->titleBgView->frame().origin.y, barY);

  // Beside it, on the background: the title bar is hidden or shown, and the streams stay.
  ASSERT_TRUE(driver.tapAt({small.maxX() + 60, small.origin.y + 10})) << driver.lastError();
  step(ChannelViewController::kTitleBarSeconds);
  driver.settle(kSettle);
  EXPECT_NE(screen->titleBgView->frame().origin.y, barY);
  EXPECT_EQ(screen->videoView->primaryVideoInfo()->getUid(), kCarol);
}

// The front end and the video proxy go away in the middle of the room and come back on their addresses:
// the client signs in and enters the channel again, and the room opens the anchor's video before the
// service names its video servers again. His pictures play again once they are named.
TEST_F(RoomVideoTest, AfterTheServiceComesBackTheAnchorsVideoPlaysAgain) {
  enterQueueRoom({kBob});
  publish(kBob);
  announce({kBob});
  ASSERT_TRUE(playing(kBob));
  const size_t joins = peer.receivedOfType(KvProtos::KvProto::JOIN_SESSION_REQ).size();
  const std::vector<uint16_t> frontendPorts = peer.ports();
  const std::vector<uint16_t> tcp = proxy.tcpPorts(), udp = proxy.udpPorts();
  peer.stop();
  proxy.stop();
  std::vector<uint16_t> heldTcp = frontendPorts;
  heldTcp.insert(heldTcp.end(), tcp.begin(), tcp.end());
  HeldPorts held(heldTcp, udp);
  ASSERT_TRUE(held.holdsAll());
  step(3);
  held.release();
  ASSERT_TRUE(peer.start(frontendPorts));
  ASSERT_TRUE(proxy.start(tcp, udp));

  // The client's own reconnection takes seconds of its clock.
  const auto reopened = [&] {
    return peer.receivedOfType(KvProtos::KvProto::JOIN_SESSION_REQ).size() > joins &&
           channel().core().storage().opened && statusOf(kBob) == ChannelUserVideoStatus::kLoading;
  };
  for (int i = 0; i < 600 && !reopened(); ++i) step(0.1);
  ASSERT_TRUE(reopened()) << "the room did not enter the channel and open the video again";
  announce({kBob});
  ASSERT_TRUE(playing(kBob)) << "no picture after the service came back";
  driver.settle(kSettle);
  ASSERT_NE(screen->videoView, nullptr);
  EXPECT_TRUE(screen->videoView->primaryVideoStarted());
  EXPECT_TRUE(screen->videoView->waitingTextLabel()->isHidden());
}

TEST_F(RoomVideoTest, ASubChannelChangeReleasesTheVideoOfTheOldSubChannel) {
  enterQueueRoom({kBob});
  publish(kBob);
  announce({kBob});
  ASSERT_TRUE(playing(kBob));
  std::weak_ptr<VideoView> old = screen->videoView;
  ASSERT_EQ(channel().changeSubChannel(kDeep, ""), 0);
  ASSERT_TRUE(runUntil([&] { return channel().sid() == kDeep; }));
  driver.settle(kSettle);
  EXPECT_EQ(screen->videoView, nullptr);
  EXPECT_EQ(old.lock(), nullptr);
  EXPECT_TRUE(screen->videoBtnView->isHidden());
  // The screen may sleep again and the readings have stopped.
  EXPECT_FALSE(app().isIdleTimerDisabled());
  EXPECT_TRUE(ui().startAccelerometerUpdate());
  ui().stopAccelerometerUpdate();
}

}  // namespace
}  // namespace chanuitest
