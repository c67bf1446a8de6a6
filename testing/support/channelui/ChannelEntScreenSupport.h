#pragma once
// Screen tests of the room's gift widgets: the loopback front end's entertainment service and the gift
// configuration served by the loopback HTTP peer over a channel screen test, with the entertainment model
// and the gift configuration made as the composition root makes them. Included by *_test.cpp only.
#include <memory>
#include <string>

#include "service/http/HTTPCore.h"
#include "service/link/TransmitCore.h"
#include "service/shop/EntModel.h"
#include "service/shop/GiftConfigModel.h"
#include "testing/peers/frontend/EntertainmentService.h"
#include "testing/peers/http/GiftConfigHttp.h"
#include "testing/support/channelui/ChannelRoomScreenSupport.h"

namespace chanuitest {

// The loopback entertainment service and gift configuration over a channel screen test, and the steps into
// the entertainment hall for a given entertainment model.
template <class Base>
class EntPeersTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    giftHost = std::make_unique<kivotest::GiftConfigHttp>(this->http);
    service = std::make_unique<kivotest::EntertainmentService>(this->peer);
    platform::NotificationCenter::defaultCenter().addObserver(
        &configsCompleted, kGiftConfigCompletedNotification,
        [this](const platform::Notification&) { ++configsCompleted; });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&configsCompleted);
    service.reset();
    Base::TearDown();
  }

  std::string url(const char* path) const { return this->http.baseUrl() + path; }
  kivotest::ChannelVideoService& video() { return this->channels->video(); }

  // Joins the hall, whose lobby runs the entertainment template with application version 4, downloads the
  // props configuration it announces and waits until the model lists the configured gifts (20 and 30).
  void enterEntertainmentChannel(EntModel& ent) {
    prepareEntertainmentLobby();
    this->enterHall();
    loadEntertainment(ent);
  }
  void prepareEntertainmentLobby() {
    video().setTemplate(Base::kLobby, KvProtos::TEMPLATE_TYPE_ENTERTAINMENT);
    video().setAppVersion(KvProtos::APP_TYPE_ENTERTAINMENT, 4);
  }
  // What follows the join: the props configuration and the gifts.
  void loadEntertainment(EntModel& ent) {
    ASSERT_TRUE(video().pushPropsConfig(
        url(kivotest::GiftConfigHttp::kV4Path), url(kivotest::GiftConfigHttp::kNormalPath),
        url(kivotest::GiftConfigHttp::kSpecialPath), url(kivotest::GiftConfigHttp::kFreePath)));
    ASSERT_TRUE(this->runUntil([&] { return configsCompleted == 4; }));
    ASSERT_TRUE(this->channels->room().pushAppAdded(KvProtos::APP_TYPE_ENTERTAINMENT));
    ASSERT_TRUE(this->runUntil([&] { return ent.templateQueryScheduled(); }));
    this->runFor(0.2);  // the template query waits for further announcements
    ASSERT_TRUE(this->runUntil([&] { return ent.giftTypeArray().has_value(); }));
  }

  std::unique_ptr<kivotest::GiftConfigHttp> giftHost;
  std::unique_ptr<kivotest::EntertainmentService> service;
  int configsCompleted = 0;
};

// The entertainment peers with the entertainment model and the gift configuration made as the composition
// root makes them, for tests of the gift widgets on their own.
class ChannelEntScreenTest : public EntPeersTest<ChannelRoomScreenTest> {
 protected:
  void SetUp() override {
    EntPeersTest::SetUp();
    httpCore = std::make_unique<HTTPCore>();
    giftConfig = std::make_shared<GiftConfigModel>(*httpCore);
    EntModelHooks hooks;
    hooks.myUid = [] { return kAliceUid; };
    hooks.myNick = [] { return std::string("alice"); };
    hooks.isOnline = [](bool) { return true; };
    ent = std::make_shared<EntModel>(TransmitCore::sharedObject(), *giftConfig, hooks);
  }
  void TearDown() override {
    // The widgets under test have gone with the test's own tear-down; the models go before the link.
    ent.reset();
    giftConfig.reset();
    httpCore.reset();
    EntPeersTest::TearDown();
  }

  void enterEntertainmentChannel() { EntPeersTest::enterEntertainmentChannel(*ent); }

  std::unique_ptr<HTTPCore> httpCore;
  std::shared_ptr<GiftConfigModel> giftConfig;
  std::shared_ptr<EntModel> ent;
};

}  // namespace chanuitest
