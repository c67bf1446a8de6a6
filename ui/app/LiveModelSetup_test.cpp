// The composition root's live-model step, with the channel room's hook-up the application's delegate
// registers, against the loopback live-show service: the channel room's switch list receives the
// recommendations for the watched live through the model and asks again after 900 s, and a live start is
// shown by the status-bar notifier.
#include "ui/shell/LiveModelSetup.h"

#include <gtest/gtest.h>

#include "platform/device/Application.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "service/http/HTTPCore.h"
#include "service/live/LiveModel.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/live/LivePeer.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/shell/StatusBarNotifier.h"
#include "utils/files/FileUtils.h"

namespace {

class LiveModelSetupTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    ASSERT_TRUE(peer.start());
    platform::Value live;
    live.set("liveHost", peer.liveHost());
    live.set("programHost", peer.programHost());
    live.set("categoryHost", peer.categoryHost());
    live.set("liveWorldHost", peer.liveWorldHost());
    platform::Value root = platform::Configuration::sharedObject().root();
    root.set("live", live);
    platform::Configuration::sharedObject().setRoot(root);
    // The directory tree the application's start-up makes.
    ASSERT_TRUE(platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryDbs)));
    platform::Application::sharedApplication().launch(nullptr);
    // The application's delegate registers the channel room's side of the live model when it is made.
    delegate = std::make_shared<Kivo2AppDelegate>();
    liveCore = std::make_unique<LiveCore>(HTTPCore::sharedObject());
    showCore = std::make_unique<LiveShowCore>();
    model = LiveModelSetup::createHookedLiveModel(*liveCore, *showCore);
  }
  void TearDown() override {
    model.reset();
    ChannelUiModel::resetSharedObject();
    platform::DispatchQueue::drainAll();
    showCore.reset();
    liveCore.reset();
    delegate.reset();
    KivoTest::TearDown();
    peer.stop();
  }
  size_t recommendRequests() const { return peer.requestsTo("/lv/live/recommendList").size(); }

  kivotest::LivePeer peer;
  std::shared_ptr<Kivo2AppDelegate> delegate;
  std::unique_ptr<LiveCore> liveCore;
  std::unique_ptr<LiveShowCore> showCore;
  std::shared_ptr<LiveModel> model;
};

TEST_F(LiveModelSetupTest, TheSwitchListGetsTheRecommendationsOfTheWatchedLiveEveryNineHundredSeconds) {
  auto watched = std::make_shared<LiveInfo>();
  watched->setLiveId(20001);
  watched->setSid(1001);
  watched->setSubSid(1003);
  auto& room = ChannelUiModel::sharedObject();
  room.resetSwitchChannelInfo(watched);
  ASSERT_TRUE(runUntil([&] { return room.channelIdHistory().size() == 3; }));
  const auto asked = peer.requestsTo("/lv/live/recommendList");
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("20001", asked[0].param("liveId"));
  EXPECT_EQ("1001", asked[0].param("sid"));
  EXPECT_EQ("1003", asked[0].param("subSid"));
  EXPECT_EQ(20003, room.channelIdHistory()[1]->liveId().value_or(0));
  runFor(899);
  EXPECT_EQ(1u, recommendRequests());
  runFor(2);
  ASSERT_TRUE(runUntil([&] { return recommendRequests() == 2; }));
  // The model's current-live hook reads the room.
  EXPECT_EQ(watched, room.getCurrentLiveInfo());
}

TEST_F(LiveModelSetupTest, ALiveStartIsShownOnTheStatusBarWhileActive) {
  auto live = std::make_shared<LiveInfo>();
  live->setSid(1001);
  live->setSubSid(1003);
  live->setLiveName("夜间歌会");
  model->notifyLiveStart(live);
  const auto& shown = StatusBarNotifier::sharedObject().displayingInfo();
  ASSERT_TRUE(shown);
  EXPECT_NE(std::string::npos, shown->msg.find("夜间歌会"));
  EXPECT_EQ("LiveLocalNotification", shown->userInfo["type"].asString());
  EXPECT_EQ(1003, shown->userInfo["subsid"].asInt());
  EXPECT_FALSE(model->liveNotifiedInBackground());
}

TEST(LiveModelSetupImageTypeTest, TallScreensAskForTheLargerThumbnails) {
  EXPECT_EQ(240, LiveModelSetup::liveImageTypeForScreenHeight(568));
  EXPECT_EQ(240, LiveModelSetup::liveImageTypeForScreenHeight(667));
  EXPECT_EQ(120, LiveModelSetup::liveImageTypeForScreenHeight(480));
}

}  // namespace
