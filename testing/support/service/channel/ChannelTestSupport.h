#pragma once
// Test support for the channel client: the account stack's loopback front end with the channel service
// added, a loopback media proxy named by the channels' join answers, the shared channel model, and a
// recorder of the channel notifications. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelResultNumber.h"
#include "testing/peers/frontend/ChannelFrontend.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/support/service/account/core/AccountTestSupport.h"

namespace channeltest {

struct Posted {
  std::string name;
  std::shared_ptr<platform::Object> sender;
  platform::Value info;
};

inline const std::vector<std::string>& channelNotificationNames() {
  static const std::vector<std::string> names = {
      kChannelStartJoinNotification,
      kChannelJoinSuccessedNotification,
      kChannelJoinFailedNotification,
      kChannelMediaOpenedNotification,
      kChannelQuitNotification,
      kChannelEventNotification,
      kJoinChannelRejectNotification,
      kChannelKickedByOtherClientNotification,
      kSubChannelChangedNotification,
      kChannelFollowChangeSubErrorNotification,
      kSubChannelDetailChangedNotification,
      kChannelStructureChangedNotification,
      kChannelOnlineUserCountChangedNotification,
      kChannelUserListChangedNotification,
      kChannelUserInfoNotfication,
      kChannelMyRoleChangedNotification,
  };
  return names;
}

class ChannelTest : public accounttest::AccountTest {
 protected:
  static constexpr uint32_t kTop = 1001;
  static constexpr uint32_t kAsid = 88;
  static constexpr uint32_t kLobby = 1002;   // sort 5, where a join puts the user
  static constexpr uint32_t kLocked = 1003;  // sort 7, password "0123"
  static constexpr uint32_t kDeep = 1004;    // below kLocked
  static constexpr uint32_t kTimestamp = 0x5A5A0001;
  static constexpr const char* kAliceNick = "alice";

  void SetUp() override {
    AccountTest::SetUp();
    ASSERT_TRUE(proxy.start({0}, {0}));
    channels = std::make_unique<kivotest::ChannelFrontend>(peer);
    kivotest::PeerChannel top;
    top.sid = kTop;
    top.asid = kAsid;
    top.name = "Loopback hall";
    top.logo = "http://img.kv/hall.png";
    top.entrySid = kLobby;
    top.subs = {{kLobby, kTop, "Lobby", "", 5, 0, false},
                {kLocked, kTop, "Locked", "0123", 7, 2, false},
                {kDeep, kLocked, "Deep", "", 0, 1, false}};
    kivotest::PeerMediaProxy media;
    media.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) media.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) media.udpPorts.push_back(p);
    top.proxies = {media};
    top.timestamp = kTimestamp;
    top.textChatType = 2;
    top.counts = {{kTop, 3}, {kLobby, 2}, {kLocked, 1}};
    channels->addChannel(top);
    // The service names a connection's user as the account service signed him in, with his card.
    channels->setUidLookup([this](uint64_t session) { return frontend->sessionUid(session); });
    kivotest::PeerChannelUser me;
    me.uid = kAliceUid;
    me.nickname = kAliceNick;
    channels->addUser(me);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& name : channelNotificationNames()) {
      center.addObserver(this, name, [this](const platform::Notification& n) {
        posted.push_back({n.name, n.sender, n.userInfo});
      });
    }
  }

  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    posted.clear();  // the senders: the model goes with its reset, before the media library stops
    ChannelModel::resetSharedObject();
    AccountTest::TearDown();
    proxy.stop();
  }

  ChannelModel& channel() { return ChannelModel::sharedObject(); }

  size_t countOf(const std::string& name) const {
    size_t n = 0;
    for (const auto& p : posted) n += p.name == name;
    return n;
  }
  const Posted* lastOf(const std::string& name) const {
    for (auto it = posted.rbegin(); it != posted.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  std::vector<std::string> namesPosted() const {
    std::vector<std::string> out;
    for (const auto& p : posted) out.push_back(p.name);
    return out;
  }
  // Waits until every online-count query the front end has received (at least `atLeast`) has been
  // answered: an answer still on its way rebuilds what shows the counts after the test has looked.
  bool waitCountQueriesAnswered(size_t atLeast = 0) {
    return runUntil([&] {
      const size_t answered = countOf(kChannelOnlineUserCountChangedNotification);
      return answered >= atLeast && answered >= peer.receivedOfType(KvProtos::KvProto::SESSION_ONLINE_COUNT_REQ).size();
    });
  }
  bool waitPosted(const std::string& name, size_t n = 1) {
    return runUntil([&] { return countOf(name) >= n; });
  }
  // Waits in real time for the peers while the manual clock moves delayed work (animations, media jobs) on.
  bool waitWithClock(const std::function<bool()>& pred, int rounds = 400) {
    for (int i = 0; i < rounds; ++i) {
      runFor(0.02);
      if (pred()) return true;
      runUntil(pred, std::chrono::milliseconds(25));
      if (pred()) return true;
    }
    return false;
  }

  // Hands an envelope to the channel wrapper as the link would; answers whether it was taken.
  bool feed(const KvProtos::KvProto& proto) {
    return channel().core().wrapper().handleProtocol(ProxyProtocol::protocolWithKvProto(proto));
  }

  // The statistics packs of one act the front end received.
  std::vector<KvProtos::StatisticsPack> packs(const std::string& act) const {
    std::vector<KvProtos::StatisticsPack> out;
    for (const auto& r : peer.receivedOfType(KvProtos::KvProto::UPLOAD_STATISTICS))
      for (const auto& p : r.proto.upload_statistics().packs())
        if (p.act() == act) out.push_back(p);
    return out;
  }
  bool waitPacks(const std::string& act, size_t n) {
    return runUntil([&] { return packs(act).size() >= n; });
  }

  // Signs in, joins the hall and waits until the tree with its names and the own record are in.
  void joinHall() {
    loginAlice();
    ASSERT_TRUE(channel().joinChannel(kTop, 0, 30, false, true));
    ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
    ASSERT_TRUE(waitPosted(kChannelStructureChangedNotification, 2));
    ASSERT_TRUE(runUntil([&] { return countOf(kChannelOnlineUserCountChangedNotification) >= 2; }));
    ASSERT_TRUE(waitOwnRecord());
  }
  // The own record the model asks for on entering a sub-channel.
  bool waitOwnRecord() {
    return runUntil([&] { return channel().sid() != 0 && channel().ownUser() != nullptr; });
  }

  // Own records: the account's uid with these role entries, as a user-record answer brings them.
  void setOwnRoles(const std::vector<std::pair<uint32_t, int32_t>>& roles) {
    KvProtos::KvProto p;
    p.set_type(KvProtos::KvProto::SESSION_USER_INFO_ACK);
    auto* ack = p.mutable_session_user_info_ack();
    ack->set_result(KvProtos::SessionUserInfoAck::RESULT_SUCCESS);
    auto* user = ack->add_users();
    user->mutable_user()->set_uid(kAliceUid);
    for (const auto& [sid, rank] : roles) {
      auto* role = user->add_roles();
      role->set_sid(sid);
      role->set_role(static_cast<KvProtos::SessionRole>(rank));
    }
    feed(p);
  }

  kivotest::MediaProxyPeer proxy;
  std::unique_ptr<kivotest::ChannelFrontend> channels;
  std::vector<Posted> posted;
};

}  // namespace channeltest
