#pragma once
// Test support of the channel UI model: the channel client's loopback front end (two channels) with the
// services a login meets (its user directory, IM, phone book and sharing), the loopback HTTP peer serving
// pictures, and a recorder of what the UI model and the channel model post. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/foundation/Configuration.h"
#include "service/live/LiveRequestNames.h"
#include "service/storage/live/LiveInfo.h"
#include "testing/peers/http/GalleryHttp.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/login/LoginServices.h"
#include "testing/support/service/channel/ChannelTestSupport.h"
#include "ui/channel/ChannelUiModel.h"

namespace chanuitest {

inline const std::vector<std::string>& uiNotificationNames() {
  static const std::vector<std::string> names = {
      kChannelSwitchLiveListChangedNotification,
      kNetworkStateChangeBetweenWifiAnd3G,
      kUserSignatureSleepModeNotification,
      kUserSignatureSleepModeTimeoutNotification,
      kUserPhotoFetchedNotification,
      kUserSignatureFetchedNotification,
  };
  return names;
}

inline std::shared_ptr<LiveInfo> live(std::optional<int64_t> sid,
                                      std::optional<int64_t> subSid = std::nullopt,
                                      std::optional<int64_t> liveId = std::nullopt,
                                      std::optional<int64_t> cateId = std::nullopt) {
  auto l = std::make_shared<LiveInfo>();
  l->setSid(sid);
  l->setSubSid(subSid);
  l->setLiveId(liveId);
  l->setCateId(cateId);
  return l;
}

class ChannelUiTest : public channeltest::ChannelTest {
 protected:
  static constexpr uint32_t kOther = 2001;  // a second channel, entered in its top channel
  static constexpr uint32_t kBob = 10002;
  static constexpr uint32_t kCarol = 10003;

  void SetUp() override {
    ChannelTest::SetUp();
    ASSERT_TRUE(http.start());
    gallery = std::make_unique<kivotest::GalleryHttp>(http);
    loginServices = std::make_unique<kivotest::LoginServices>(peer, *frontend);
    directory = &loginServices->directory();
    loginServices->im().addUser({kAliceUid, 101001, kAliceNick, {}, {}});
    kivotest::PeerDirectoryUser alice;
    alice.uid = kAliceUid;
    alice.imid = 101001;
    alice.nick = "alice";
    directory->addUser(alice);
    kivotest::PeerProxyLists lists;
    lists.pictureDownload = {gallery->albumProxyUrl()};
    frontend->setProxyLists(lists);

    kivotest::PeerChannel other;
    other.sid = kOther;
    other.asid = 99;
    other.name = "Other hall";
    kivotest::PeerMediaProxy media;
    media.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) media.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) media.udpPorts.push_back(p);
    other.proxies = {media};
    other.timestamp = kTimestamp;
    channels->addChannel(other);

    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& name : uiNotificationNames()) {
      center.addObserver(&ui_, name, [this](const platform::Notification& n) {
        seenUi.push_back({n.name, n.sender, n.userInfo});
      });
    }
  }

  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&ui_);
    seenUi.clear();
    ChannelTest::TearDown();
    http.stop();
  }

  ChannelUiModel& ui() { return ChannelUiModel::sharedObject(); }
  kivotest::ChannelRoomService& room() { return channels->room(); }

  size_t uiCount(const std::string& name) const {
    size_t n = 0;
    for (const auto& p : seenUi) n += p.name == name;
    return n;
  }
  std::vector<channeltest::Posted> uiNamed(const std::string& name) const {
    std::vector<channeltest::Posted> out;
    for (const auto& p : seenUi)
      if (p.name == name) out.push_back(p);
    return out;
  }

  // Posts recommended shows as the live model announces them.
  void recommend(const std::vector<std::shared_ptr<LiveInfo>>& lives, int64_t forLiveId = 0) {
    platform::Value::Array values;
    for (const auto& l : lives)
      values.push_back(platform::Value(std::static_pointer_cast<platform::Object>(l)));
    platform::Value::Dictionary info;
    info[kLiveDataKey] = platform::Value(std::move(values));
    info[kLiveContextLiveID] = platform::Value(static_cast<long long>(forLiveId));
    platform::NotificationCenter::defaultCenter().post(kRecommentLiveListReceivedNotification, nullptr,
                                                       platform::Value(std::move(info)));
  }

  // Joins the hall through the UI model and waits until the tree with its details is in.
  void enterHall() {
    loginAlice();
    joinHall();
  }
  // The same for a user already signed in.
  void joinHall() {
    ui().joinChannel(kTop);
    ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
    ASSERT_TRUE(waitPosted(kSubChannelChangedNotification));
    ASSERT_TRUE(runUntil([&] {
      auto lobby = channel().getChannelInfo(kLobby);
      return lobby && lobby->detail();
    }));
    ASSERT_TRUE(waitOwnRecord());
  }

  kivotest::HttpPeer http;
  std::unique_ptr<kivotest::GalleryHttp> gallery;
  std::unique_ptr<kivotest::LoginServices> loginServices;
  kivotest::DirectoryFrontend* directory = nullptr;
  std::vector<channeltest::Posted> seenUi;

 private:
  int ui_ = 0;  // the recorder's observer key
};

}  // namespace chanuitest
