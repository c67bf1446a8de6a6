// The entertainment model in a channel joined at the loopback front end's channel service: the template
// query 0.2 s after the applications are announced (once, however many announcements), the application
// version asked when the template needs it, the gift-type list filled from the downloaded configuration,
// the statistics of the entry, the activity query, a gift naming the joined top channel, a failed
// sub-channel switch and leaving the channel.
#include <gtest/gtest.h>

#include "kivo_cs.pb.h"
#include "platform/core/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/types/channel/PropsGiftInfo.h"
#include "service/http/HTTPCore.h"
#include "service/shop/EntModel.h"
#include "service/shop/GiftConfigModel.h"
#include "testing/fixture/Hex.h"
#include "testing/peers/frontend/EntertainmentService.h"
#include "testing/peers/http/GiftConfigHttp.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/support/service/channel/ChannelTestSupport.h"

namespace {

using KvProtos::KvProto;

class EntChannelTest : public channeltest::ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    ASSERT_TRUE(http.start());
    giftHost = std::make_unique<kivotest::GiftConfigHttp>(http);
    service = std::make_unique<kivotest::EntertainmentService>(peer);
    httpCore = std::make_unique<HTTPCore>();
    giftConfig = std::make_unique<GiftConfigModel>(*httpCore);
    EntModelHooks hooks;
    hooks.myUid = [] { return kAliceUid; };
    hooks.myNick = [] { return std::string("alice"); };
    hooks.isOnline = [](bool) { return true; };
    ent = std::make_unique<EntModel>(TransmitCore::sharedObject(), *giftConfig, hooks);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(&appTypes, kChannelAppTypeNotification, [this](const platform::Notification&) { ++appTypes; });
    center.addObserver(&appTypes, kGiftConfigCompletedNotification,
                       [this](const platform::Notification&) { ++configsCompleted; });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&appTypes);
    ent.reset();
    giftConfig.reset();
    httpCore.reset();
    service.reset();
    ChannelTest::TearDown();
    http.stop();
  }

  std::string url(const char* path) const { return http.baseUrl() + path; }
  size_t templateQueries() const { return requests(KvProto::SESSION_TEMPLATE_REQ).size(); }
  std::vector<kivotest::EntReceived> activityQueries() const {
    std::vector<kivotest::EntReceived> out;
    for (const auto& r : service->received())
      if (r.kind == 123 && r.minType == 1) out.push_back(r);
    return out;
  }
  // The amounts of the reported own paid gifts.
  std::vector<int64_t> giftAmounts() const {
    std::vector<int64_t> out;
    for (const auto& r : requests(KvProto::UPLOAD_STATISTICS))
      for (const auto& p : r.upload_statistics().packs())
        if (p.act() == "sjkivoentsendgift") out.push_back(p.p1());
    return out;
  }
  bool reported(const std::string& act) const {
    for (const auto& r : requests(KvProto::UPLOAD_STATISTICS))
      for (const auto& p : r.upload_statistics().packs())
        if (p.act() == act) return true;
    return false;
  }

  // Joins the hall, whose entertainment template (3) needs the application version (4); the props
  // configuration arrives and is downloaded.
  void enterEntertainmentChannel() {
    video().setTemplate(kLobby, KvProtos::TEMPLATE_TYPE_ENTERTAINMENT);
    video().setAppVersion(KvProtos::APP_TYPE_ENTERTAINMENT, 4);
    joinHall();
    ASSERT_TRUE(video().pushPropsConfig(url(kivotest::GiftConfigHttp::kV4Path),
                                        url(kivotest::GiftConfigHttp::kNormalPath),
                                        url(kivotest::GiftConfigHttp::kSpecialPath),
                                        url(kivotest::GiftConfigHttp::kFreePath)));
    ASSERT_TRUE(runUntil([&] { return configsCompleted == 4; }));
  }
  kivotest::ChannelVideoService& video() { return channels->video(); }

  kivotest::HttpPeer http;
  std::unique_ptr<kivotest::GiftConfigHttp> giftHost;
  std::unique_ptr<kivotest::EntertainmentService> service;
  std::unique_ptr<HTTPCore> httpCore;
  std::unique_ptr<GiftConfigModel> giftConfig;
  std::unique_ptr<EntModel> ent;
  int appTypes = 0;
  int configsCompleted = 0;
};

TEST_F(EntChannelTest, OneTemplateQueryGoesOutAFifthOfASecondAfterTheAnnouncements) {
  enterEntertainmentChannel();
  for (int type : {KvProtos::APP_TYPE_ENTERTAINMENT, KvProtos::APP_TYPE_GIFT, KvProtos::APP_TYPE_ENTERTAINMENT})
    ASSERT_TRUE(channels->room().pushAppAdded(type));
  ASSERT_TRUE(runUntil([&] { return appTypes == 3; }));
  EXPECT_EQ(2, ent->appType());  // the last of the entertainment kinds announced
  runFor(0.19);
  EXPECT_EQ(0u, templateQueries());
  runFor(0.02);
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_TEMPLATE_REQ, 1));
  EXPECT_EQ(kLobby, requests(KvProto::SESSION_TEMPLATE_REQ)[0].session_template_req().subsid());

  // The template answer asks for the application version, whose answer fills the gift-type list from the
  // downloaded configuration; the entry is reported.
  ASSERT_TRUE(waitForRequests(KvProto::APP_INFO_REQ, 1));
  EXPECT_EQ(KvProtos::APP_TYPE_ENTERTAINMENT, requests(KvProto::APP_INFO_REQ)[0].app_info_req().app_type());
  ASSERT_TRUE(runUntil([&] { return ent->appVersion() == 4; }));
  EXPECT_EQ(3, ent->templateType());
  EXPECT_EQ((std::vector<uint32_t>{20, 30}), ent->giftTypeArray());
  ASSERT_TRUE(runUntil([&] { return reported("sjkivoentjoinchannel"); }));
  // Still the one template query: the version request went out after anything sent before it.
  EXPECT_EQ(1u, templateQueries());

  // The activity query follows the template by 0.3 s, naming the top channel and the sub-channel.
  runFor(0.3);
  ASSERT_TRUE(runUntil([&] { return activityQueries().size() == 1; }));
  const std::string q = activityQueries()[0].payload;
  EXPECT_NE(std::string::npos, q.find(kivotest::wire("0600") + "subSid" + kivotest::wire("ea030000")));
  EXPECT_NE(std::string::npos, q.find(kivotest::wire("0600") + "topSid" + kivotest::wire("e9030000")));
}

TEST_F(EntChannelTest, AGiftInAJoinedChannelNamesItsTopChannel) {
  enterEntertainmentChannel();
  ent->sendGift(20, 10002, "bob", 1);
  ASSERT_TRUE(runUntil([&] { return !service->received().empty(); }));
  const auto gift = kivotest::EntertainmentService::readGiftRequest(service->received()[0].payload);
  ASSERT_TRUE(gift);
  EXPECT_EQ(kTop, gift->topSid);
  EXPECT_EQ(kAliceUid, gift->fromUid);
  EXPECT_EQ("alice", gift->fromNickName);
  EXPECT_EQ(10002u, gift->toUid);
  EXPECT_EQ("bob", gift->toNickName);
}

TEST_F(EntChannelTest, AFailedSwitchChangesNothingAndLeavingResetsTheChannel) {
  enterEntertainmentChannel();
  ASSERT_TRUE(channels->room().pushAppAdded(KvProtos::APP_TYPE_GIFT));
  ASSERT_TRUE(runUntil([&] { return appTypes == 1; }));
  runFor(0.2);
  ASSERT_TRUE(runUntil([&] { return ent->templateType() == 3 && ent->giftTypeArray().has_value(); }));

  ASSERT_EQ(ChannelModel::kChangeStarted, channel().changeSubChannel(kLocked, "9999"));
  ASSERT_TRUE(runUntil([&] {
    const auto* changed = lastOf(kSubChannelChangedNotification);
    return changed && changed->info[kSubChannelChangedResultKey].asInt() == 5;
  }));
  EXPECT_EQ(7, ent->appType());
  EXPECT_EQ(3, ent->templateType());
  EXPECT_EQ(4u, ent->appVersion());

  ent->setSendGiftType(30);
  ent->setSendGiftCount(5);
  ASSERT_TRUE(channel().quitChannel());
  ASSERT_TRUE(waitPosted(kChannelQuitNotification));
  EXPECT_EQ(0, ent->appType());
  EXPECT_EQ(0, ent->templateType());
  EXPECT_EQ(0u, ent->appVersion());
  EXPECT_FALSE(ent->giftTypeArray());
  EXPECT_EQ(30, platform::UserDefaults::standard().integerForKey("SendGiftType"));
  EXPECT_EQ(5, platform::UserDefaults::standard().integerForKey("SendGiftCount"));
  // The activity query of the channel left never goes out.
  runFor(1);
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  EXPECT_TRUE(activityQueries().empty());
}

// The channel service's props-gift broadcasts are announced in order; only the user's own paid gifts are counted,
// at the configuration's price.
TEST_F(EntChannelTest, ReceivedGiftsAreAnnouncedInOrderAndOnlyTheUsersOwnPaidOnesCounted) {
  enterEntertainmentChannel();
  std::vector<uint32_t> from;
  platform::NotificationCenter::defaultCenter().addObserver(&from, kGiftEventNotification, [&](const platform::Notification& n) {
    from.push_back(std::dynamic_pointer_cast<PropsGiftInfo>(n.userInfo[kGiftEventKey].asObject())->fromUid);
  });
  ASSERT_TRUE(video().pushPropsGifts(std::nullopt, {{20, 2, kAliceUid, 10002, "alice", "bob"},
                                                    {20, 1, 10002, kAliceUid, "bob", "alice"}}));
  ASSERT_TRUE(video().pushPropsGifts(KvProtos::PropsGiftNotify::TYPE_FREE, {{7, 1, kAliceUid, 10002, "alice", "bob"}}));
  ASSERT_TRUE(runUntil([&] { return from.size() == 3; }));
  platform::NotificationCenter::defaultCenter().removeObserver(&from);
  EXPECT_EQ((std::vector<uint32_t>{kAliceUid, 10002, kAliceUid}), from);
  // The activity query goes out after any report of the three gifts, on the same link.
  ent->queryChannelActivity();
  ASSERT_TRUE(runUntil([&] { return !activityQueries().empty(); }));
  EXPECT_EQ(std::vector<int64_t>{20}, giftAmounts());  // two roses at 10
}

}  // namespace
