#pragma once
// Screen tests of the room itself: the room pushed over a host screen on a navigation stack while the hall
// is joined over the loopback front end, with the loopback media proxy admitting the user; the chat table's
// helpers. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Configuration.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelText.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/support/channelui/ChannelRoomScreenSupport.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelTextCell.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/shell/AppModel.h"

namespace chanuitest {

class RoomScreenTest : public ChannelRoomScreenTest {
 protected:
  // Screen work is let run for short spans only: the link's heartbeats need the loopback front end's answers
  // in real time, so the clock must not leap ahead of them.
  static constexpr double kSettle = 0.3;

  // Moves the clock in small steps, letting the loopback peers answer what is owed in between (the link
  // drops a connection whose heartbeat is not answered within five seconds of the clock).
  void step(double seconds) { runForAnswered(seconds, 0.05); }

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
    // The application's live model asks the live-show service for the shows a step to the next channel
    // offers: here that is the fixture's HTTP peer, which knows none, never a service on the default
    // address that may run beside the test.
    platform::Value liveHosts;
    for (const char* role : {"liveHost", "programHost", "categoryHost", "liveWorldHost"})
      liveHosts.set(role, platform::Value(http.baseUrl() + "/no-live-service"));
    platform::Value config = platform::Configuration::sharedObject().root();
    config.set("live", liveHosts);
    platform::Configuration::sharedObject().setRoot(config);
    // The application's models exist before anyone signs in, as at start-up: the room reaches them, and
    // made later they would sign the saved account in again under the test.
    model();
    AppModel::sharedObject();
  }
  void TearDown() override {
    if (navigation) navigation->setViewControllers({host}, false);
    screen.reset();
    navigation.reset();
    ChannelCategoryModel::resetSharedObject();  // the room's favourite state holds the test's link
    AppModel::releaseSharedObjects();
    ChannelRoomScreenTest::TearDown();
    relay.reset();
  }

  // The room pushed over the host screen, as the application delegate pushes it.
  void openRoom() {
    navigation = std::make_shared<platform::NavigationController>(host);
    navigation->setNavigationBarHidden(true, false);  // as the application's controller does over the room
    window->setRootViewController(navigation);
    screen = std::make_shared<ChannelViewController>();
    navigation->pushViewController(screen, false);
    driver.settle(kSettle);
    dismissGuide();
  }

  // The first visit's guide covers the room until it is tapped away.
  void dismissGuide() {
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

  // The loopback media proxy serving as the video proxy of the lobby's video.
  kivotest::PeerVideoProxy lobbyVideoProxy() {
    kivotest::PeerVideoProxy video;
    video.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) video.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) video.udpPorts.push_back(p);
    return video;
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

class RoomChatTest : public RoomScreenTest {
 protected:
  void enterRoom() {
    enterHall();
    openRoom();
    step(1.0);  // the channel's own notices of the join are announced
    driver.settle(kSettle);
  }
  int rows() { return screen->channelTextTableView->numberOfRowsInSection(0); }
  // Bob's line as the service relays it, and the channel model's announcement a second later.
  void bobSays(const std::string& text) {
    const size_t lines = channel().channelTexts().size();
    ASSERT_TRUE(room().pushText(kLobby, kBob, text));
    ASSERT_TRUE(runUntil([&] {
      const auto& all = channel().channelTexts();
      return all.size() > lines || (all.size() == 200 && all.back()->content == text);
    }));
  }
  bool atNewestLine() {
    auto& table = *screen->channelTextTableView;
    const float bottom = table.contentOffset().y + table.frame().size.height;
    return table.contentSize().height <= table.frame().size.height ||
           std::fabs(bottom - table.contentSize().height) < 1.0f;
  }
  bool shows(const std::string& text) {
    for (const auto& l : screen->channelText())
      if (l->content == text) return true;
    return false;
  }
  ChannelTextCell* cellOfRow(int r) {
    auto row = screen->channelTextTableView->cellForRowAtIndexPath({0, r});
    return row ? dynamic_cast<ChannelTextCell*>(row->contentView()->viewWithTag(ChannelViewController::kChatCellTag))
               : nullptr;
  }
};

}  // namespace chanuitest
