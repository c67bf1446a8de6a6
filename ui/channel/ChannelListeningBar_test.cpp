// The listening bar hosted on a screen while the hall is joined over the loopback front end: the channel's
// number, name and count, the speaker's name, picture and wave, the menu in the window and its quit, and
// the tap that asks for the room.
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/ui/PangoTextMetrics.h"
#include "service/types/channel/ChannelNotifications.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/ScriptedPublisher.h"
#include "testing/support/channelui/ChannelRoomScreenSupport.h"
#include "ui/channel/ChannelListeningBarController.h"
#include "ui/shell/ShellNavigator.h"

namespace chanuitest {
namespace {

// Records the joins the bar asks of the application delegate.
class JoinRecorder : public ShellNavigator {
 public:
  JoinRecorder() { ShellNavigator::setCurrent(this); }
  ~JoinRecorder() override { ShellNavigator::setCurrent(nullptr); }
  void showFriendOrStrangerInfoByUid(uint32_t) override {}
  void joinChannel(int32_t sid) override { joins.push_back(sid); }
  std::vector<int32_t> joins;
};

class ListeningBarTest : public ChannelRoomScreenTest {
 protected:
  void SetUp() override {
    ChannelRoomScreenTest::SetUp();
    bar = std::make_shared<ChannelListeningBarController>();
    auto frame = bar->view()->frame();
    frame.origin = {140, 2};
    bar->view()->setFrame(frame);
    host->view()->addSubview(bar->view());
  }
  void TearDown() override {
    if (bar && bar->channelMenu) bar->channelMenu->removeFromSuperview();
    bar.reset();
    ChannelRoomScreenTest::TearDown();
    relay.reset();
  }

  // Steps the manual clock and waits for the proxy in turns until `pred` holds.
  bool waitWithClock(const std::function<bool()>& pred) {
    for (int i = 0; i < 400; ++i) {
      runFor(0.02);
      if (pred()) return true;
      runUntil(pred, std::chrono::milliseconds(25));
      if (pred()) return true;
    }
    return false;
  }

  // Alice speaks in the lobby (the hall's free-talk sub-channel), through the loopback media proxy.
  void aliceSpeaks() {
    relay = std::make_unique<kivotest::ChannelRelay>(proxy);
    relay->setSubChannel(kAliceUid, kLobby);
    proxy.setLogin([](const kivotest::ProxyMessage&) {
      kivotest::ProxyLoginPlan plan;
      plan.recorderPort = 4321;
      return plan;
    });
    enterHall();
    ASSERT_TRUE(waitWithClock([&] { return channel().core().channelSession()->uploadPort() != 0; }));
    ASSERT_TRUE(channel().startSpeak());
  }

  // A user record as the front end answers a record query.
  static KvProtos::KvProto userRecord(uint32_t uid, const std::string& nick) {
    KvProtos::KvProto p;
    p.set_type(KvProtos::KvProto::SESSION_USER_INFO_ACK);
    auto* ack = p.mutable_session_user_info_ack();
    ack->set_result(KvProtos::SessionUserInfoAck::RESULT_SUCCESS);
    auto* user = ack->add_users()->mutable_user();
    user->set_uid(uid);
    user->set_nick_name(nick);
    return p;
  }

  std::vector<float> barHeights() const {
    std::vector<float> out;
    for (const auto& v : bar->volumnViews) {
      EXPECT_FLOAT_EQ(v->frame().origin.y + v->frame().size.height, 13);
      out.push_back(v->frame().size.height);
    }
    return out;
  }
  bool showsDefaultLogo() const {
    const auto& image = bar->speakerPortrait->image();
    return image && image->size() == platform::imageNamed(ChannelListeningBarController::kDefaultLogoImage)->size();
  }

  std::shared_ptr<ChannelListeningBarController> bar;
  std::unique_ptr<kivotest::ChannelRelay> relay;
};

TEST_F(ListeningBarTest, WithNobodySpeakingShowsTheChannelAndNoWave) {
  EXPECT_EQ(bar->speakerNickname->text(), "");
  enterHall();
  ASSERT_TRUE(waitPosted(kChannelOnlineUserCountChangedNotification, 2));
  EXPECT_EQ(bar->asid->text(), "88");
  EXPECT_EQ(bar->onlineCount->text(), "3人在线");
  // The hall's name comes with its structure, after the join: the bar shows it as soon as it is known.
  ASSERT_TRUE(runUntil([&] { return channel().topChannelInfo() && channel().topChannelInfo()->name(); }));
  EXPECT_EQ(bar->speakerNickname->text(), "Loopback hall");
  // The hall names a logo that is not stored here: the default picture.
  EXPECT_TRUE(showsDefaultLogo());
  EXPECT_EQ(bar->speakerUid(), 0u);
  EXPECT_FALSE(bar->isWaveRunning());
  EXPECT_EQ(barHeights(), (std::vector<float>{1, 5, 9, 3}));
  EXPECT_FLOAT_EQ(bar->portraitContainerView->layer().cornerRadius, 13);
  EXPECT_FLOAT_EQ(bar->portraitContainerView->layer().borderWidth, 3);
  EXPECT_FLOAT_EQ(bar->speakerPortrait->layer().cornerRadius, 10);
  shot("nobody-speaking");
}

TEST_F(ListeningBarTest, TheNumberAndTheOnlineCountAreDrawnWholeWithinTheBar) {
  enterHall();
  ASSERT_TRUE(waitPosted(kChannelOnlineUserCountChangedNotification, 2));
  ASSERT_TRUE(runUntil([&] { return channel().topChannelInfo() && channel().topChannelInfo()->name(); }));
  // Measured as the screen sets its texts.
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  platform::PangoTextMetrics pango;
  const platform::Locale locale = platform::Locale::currentLocale();
  // The hall's count as the front end gives it, up to a large hall's, in both languages.
  struct Case {
    const char* locale;
    uint32_t count;
    const char* text;
  } cases[] = {
      {"en_US", 3, "3 online"},
      {"en_US", 12345, "12345 online"},
      {"zh_CN", 12345, "12345人在线"},
  };
  const platform::View& root = *bar->view();
  auto* menuButton = dynamic_cast<platform::Button*>(driver.findByAccessibilityLabel("ListeningBarMenu"));
  ASSERT_NE(menuButton, nullptr);
  const platform::Rect arrow = menuButton->convertRectToView(menuButton->imageView()->frame(), bar->view().get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    platform::Locale::setCurrentLocale(platform::Locale(c.locale));
    channel().topChannelInfo()->setCount(c.count);
    bar->updateListeningBar();
    driver.settle();
    ASSERT_EQ(bar->onlineCount->text(), c.text);
    int found = 0;
    for (const auto& drawn : driver.drawnTexts()) {
      const platform::Label* label = drawn.text == c.text ? bar->onlineCount.get()
                                     : drawn.text == "88" ? bar->asid.get()
                                                          : nullptr;
      if (!label) continue;
      ++found;
      SCOPED_TRACE(drawn.text);
      const platform::Size ink = pango.sizeOfText(drawn.text, drawn.font);
      EXPECT_LE(ink.width, drawn.rect.width());
      EXPECT_GE(drawn.font.pointSize, 6);
      // Inside the bar, and clear of the menu arrow's picture.
      const platform::Rect text = label->convertRectToView(
          platform::Rect(drawn.rect.x(), drawn.rect.y(), ink.width, drawn.rect.height()), bar->view().get());
      EXPECT_GE(text.minX(), 0);
      EXPECT_LE(text.maxX(), root.bounds().width());
      EXPECT_LE(text.maxY(), root.bounds().height());
      EXPECT_FALSE(text.intersects(arrow)) << "the arrow's picture covers the text";
    }
    EXPECT_EQ(found, 2);
    shot(std::string("count-") + c.locale + "-" + std::to_string(c.count));
  }
  platform::Locale::setCurrentLocale(locale);
}

TEST_F(ListeningBarTest, TheSpeakerWavesAndHisPictureReplacesTheLogoWhenFetched) {
  // Alice's portrait, served by the loopback HTTP peer once the UI model asks for it.
  kivotest::PeerDirectoryUser alice;
  alice.uid = kAliceUid;
  alice.imid = 101001;
  alice.nick = "alice";
  alice.portraitUrl = http.baseUrl() + "/portrait/get_pic.php/alice.jpg";
  directory->addUser(alice);
  std::string portrait;
  ASSERT_TRUE(platform::readFile(platform::Bundle::mainBundle().pathForResource("channel_guide", "png"), &portrait));
  gallery->addFile("/portrait/get_pic.php/alice.jpg", portrait);

  aliceSpeaks();
  ASSERT_TRUE(waitOwnRecord());
  EXPECT_EQ(bar->speakerUid(), kAliceUid);
  EXPECT_TRUE(bar->isWaveRunning());
  EXPECT_TRUE(showsDefaultLogo());  // no picture of hers yet
  // Her own record came on entering: her name shows at once. A record of someone else changes nothing; a
  // new one of hers renames her.
  EXPECT_EQ(bar->speakerNickname->text(), "alice");
  ASSERT_TRUE(feed(userRecord(kBob, "bob")));
  EXPECT_EQ(bar->speakerNickname->text(), "alice");
  ASSERT_TRUE(feed(userRecord(kAliceUid, "Alice W.")));
  EXPECT_EQ(bar->speakerNickname->text(), "Alice W.");
  for (int tick = 0; tick < 6; ++tick) {
    for (float h : barHeights()) {
      EXPECT_GE(h, 0);
      EXPECT_LE(h, 12);
    }
    runFor(ChannelListeningBarController::kWaveInterval);
  }
  // Her picture arrives; a picture announced for someone else changes nothing.
  ASSERT_TRUE(waitWithClock([&] { return !showsDefaultLogo(); }));
  const auto shown = bar->speakerPortrait->image();
  platform::Value::Dictionary other;
  other[kUserPhotoFetchedUidKey] = platform::Value(int64_t{kBob});
  other[kUserPhotoFetchedPathKey] = platform::Value(
      platform::Bundle::mainBundle().pathForResource(ChannelListeningBarController::kPortraitPlaceholderImage, ""));
  platform::NotificationCenter::defaultCenter().post(kUserPhotoFetchedNotification, nullptr,
                                                     platform::Value(std::move(other)));
  EXPECT_EQ(bar->speakerPortrait->image(), shown);
  shot("alice-speaking");

  channel().stopSpeak();
  EXPECT_EQ(bar->speakerUid(), 0u);
  EXPECT_FALSE(bar->isWaveRunning());
  EXPECT_EQ(barHeights(), (std::vector<float>{1, 5, 9, 3}));
  EXPECT_EQ(bar->speakerNickname->text(), "Loopback hall");
  EXPECT_TRUE(showsDefaultLogo());
}

TEST_F(ListeningBarTest, PausingStopsTheWaveAtItsRestAndResumingWithASpeakerStartsIt) {
  aliceSpeaks();
  channel().stopSpeak();
  kivotest::VoicePublisherConfig voice;
  voice.uid = kBob;
  voice.subSid = kLobby;
  kivotest::ScriptedVoicePublisher bob(*relay, voice);
  ASSERT_TRUE(bob.open());
  ASSERT_TRUE(waitWithClock([&] {
    bob.step();
    return bar->speakerUid() == kBob;
  }));
  EXPECT_TRUE(bar->isWaveRunning());

  channel().setIsSuspend(true);
  EXPECT_FALSE(bar->isWaveRunning());
  EXPECT_EQ(barHeights(), (std::vector<float>{1, 5, 9, 3}));
  runFor(2);
  EXPECT_EQ(barHeights(), (std::vector<float>{1, 5, 9, 3}));
  channel().setIsSuspend(false);
  ASSERT_TRUE(waitWithClock([&] {
    bob.step();
    return bar->speakerUid() == kBob && bar->isWaveRunning();
  }));
  bob.stop(true);
}

TEST_F(ListeningBarTest, TheMenuOpensBelowTheStatusBarAndItsQuitLeavesTheChannel) {
  JoinRecorder delegate;
  enterHall();
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("ListeningBarMenu")));
  driver.settle();
  ASSERT_EQ(bar->channelMenu->superview(), window.get());
  EXPECT_FALSE(bar->channelMenu->isHidden());
  EXPECT_FLOAT_EQ(bar->channelMenu->frame().origin.y, 64);
  shot("menu-open");
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("ListeningBarMenu")));
  driver.settle();
  EXPECT_TRUE(bar->channelMenu->isHidden());
  EXPECT_FLOAT_EQ(bar->channelMenu->frame().origin.y, 64);  // moved once, when first added

  // A tap on the bar asks the delegate for the room of the joined channel; it closes an open menu and opens
  // none, as the room comes over the screen.
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("ListeningBar")));
  driver.settle();
  EXPECT_EQ(delegate.joins, std::vector<int32_t>{int32_t(kTop)});
  EXPECT_TRUE(bar->channelMenu->isHidden());
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("ListeningBarMenu")));
  driver.settle();
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("ListeningBar")));
  driver.settle();
  EXPECT_EQ(delegate.joins.size(), 2u);
  EXPECT_TRUE(bar->channelMenu->isHidden());
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("ListeningBarMenu")));
  driver.settle();
  EXPECT_FALSE(bar->channelMenu->isHidden());

  ASSERT_TRUE(driver.tap("退出频道"));
  driver.settle();
  EXPECT_TRUE(log->contains("quit channel by clicking quit channel button in listening bar"));
  EXPECT_EQ(channel().topSid(), 0u);
  EXPECT_GE(countOf(kChannelQuitNotification), 1u);
  EXPECT_TRUE(bar->channelMenu->isHidden());
  EXPECT_FALSE(bar->isWaveRunning());
}

TEST_F(ListeningBarTest, ABarInNoViewOpensNoMenuAndSaysSo) {
  enterHall();
  bar->view()->removeFromSuperview();
  bar->onShowHideChannelInfoBarButtonClicked();
  driver.settle();
  EXPECT_TRUE(log->contains("Super view of listening bar is not found!"));
  EXPECT_TRUE(bar->channelMenu->isHidden());
  bar->collapseChannelInfoPane();
  EXPECT_TRUE(log->contains("Super view of listening bar is not found! view is loaded=1"));
  bar->didReceiveMemoryWarning();
  EXPECT_TRUE(log->contains("Channel listening bar receives memory warning."));
  EXPECT_TRUE(bar->isViewLoaded());
}

}  // namespace
}  // namespace chanuitest
