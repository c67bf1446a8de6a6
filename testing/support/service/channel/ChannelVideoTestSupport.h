#pragma once
// Test support for channel video, the own live, applications and props: the room fixture with a live-video
// channel added and this feature's notifications recorded as well. Included by *_test.cpp only.
#include <string>
#include <vector>

#include "testing/support/service/channel/ChannelRoomTestSupport.h"

namespace channeltest {

inline const std::vector<std::string>& videoNotificationNames() {
  static const std::vector<std::string> names = {
      kChannelVideoStatusChangedNotification,
      kChannelVideoStreamArrived,
      kChannelVideoQueuePositionNotification,
      kVideoViewReleasedNotification,
      kChannelVideoLiveStartResultNotification,
      kUpdateVideoLiveDescriptionResultNotification,
      kQueryVideoRoomResultNotification,
      kBindVideoRoomResultNotification,
      kChannelVideoPunishNotification,
      kVideoLiveTerminateNotification,
      kVideoLiveLinkBrokenNotification,
      kPropsGiftNotifyNotification,
      kChannelVadaVorGiftPropsNotification,
      kPropsConfigNotifyNotification,
      kChannelTemplateNotification,
      kChannelAppInfoNotification,
      kChannelAppTypeNotification,
      kAppRemovedNotification,
  };
  return names;
}

class ChannelVideoTest : public ChannelRoomTest {
 protected:
  static constexpr uint32_t kLive = 3001;     // a live-video channel
  static constexpr uint32_t kLiveSub = 3002;  // where its joins put the user
  static constexpr uint32_t kLiveApp = 7;
  static constexpr const char* kTicket = "web-token-7f3a";

  void SetUp() override {
    ChannelRoomTest::SetUp();
    kivotest::PeerChannel live;
    live.sid = kLive;
    live.asid = 301;
    live.name = "Live room";
    live.entrySid = kLiveSub;
    live.subs = {{kLiveSub, kLive, "On air", "", 0, 0, false}};
    live.proxies = {mediaProxy()};
    live.timestamp = kTimestamp;
    live.appType = ChannelCore::kAppTypeLiveVideo;
    live.textChatType = 2;
    channels->addChannel(live);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& name : videoNotificationNames())
      center.addObserver(this, name, [this](const platform::Notification& n) {
        posted.push_back({n.name, n.sender, n.userInfo});
      });
  }

  kivotest::PeerMediaProxy mediaProxy() {
    kivotest::PeerMediaProxy media;
    media.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) media.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) media.udpPorts.push_back(p);
    return media;
  }
  kivotest::PeerVideoProxy videoProxy() {
    kivotest::PeerVideoProxy video;
    video.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) video.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) video.udpPorts.push_back(p);
    return video;
  }

  kivotest::ChannelVideoService& video() { return channels->video(); }
  kivotest::ChannelRoomService& room() { return channels->room(); }

  // Starts a live that the front end accepts with these figures, and waits until its channel is joined.
  void startLive(uint32_t appId = kLiveApp, const std::string& programId = "7_evening") {
    kivotest::PeerLiveStart answer;
    answer.sid = kLive;
    answer.subsid = kLiveSub;
    answer.programId = programId;
    answer.maxViewerCount = 500;
    answer.appId = appId;
    answer.liveRoomType = 1;
    video().setLiveStart(answer);
    channel().videoLiveStart(nullptr, kTicket, false);
    ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification));
    ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
    ASSERT_TRUE(runUntil([&] { return channel().sid() == kLiveSub; }));
  }

  uint32_t numberOf(const Posted* p, const char* key) const {
    return p && p->info[key].isNumber() ? uint32_t(p->info[key].asInt()) : 0xFFFFFFFF;
  }
};

}  // namespace channeltest
