/*
 * Drives the channel room model without network traffic for each case: a static builder makes a
 * KvProto envelope, feed() from ChannelTest hands it straight to the channel wrapper, and the
 * notifications that follow land in the inherited posted vector. A test normally calls
 * enterLobby() first, so that there is a current sub-channel with settings to change. It then
 * notes posted.size() as a mark, feeds envelopes, and reads the outcome through roomNamesSince()
 * or queueOf().
 */
#pragma once
// Test support for the channel room: the channel fixture with the room's notifications recorded as well,
// builders of the room's envelopes, and set-ups of the current sub-channel's settings and the own roles.
// Included by *_test.cpp only.
#include <string>
#include <vector>

#include "testing/support/service/channel/ChannelTestSupport.h"

namespace channeltest {

// One list serves both sides: SetUp observes these names and roomNamesSince() lets just these
// through, so a name added here is recorded and reported together.
inline const std::vector<std::string>& roomNotificationNames() {
  static const std::vector<std::string> names = {
      kChannelCanTakeMicChangedNotification,
      kChannelUserSpeakingChangedNotification,
      kChannelMicqueueChangedNotification,
      kChannelMicqueueSelfJoinNotification,
      kChannelMicqueueMuteNotification,
      kChannelMicqueueForbiddenNotification,
      kChannelMicqueueTimeChangedNotification,
      kChannelMicqueueSingerFlowerChangedNotification,
      kChannelFreeTalkUserListChangedNotification,
      kChannelFreeTalkUserListInfoChangedNotification,
      kSessionChorusListChanged,
      kSessionChorusInviteNotification,
      kChannelTextChangedNotification,
      kChannelSuspendModeChangedNotification,
  };
  return names;
}

// Needs no TearDown of its own: the observers are registered under this, the key that
// ChannelTest::TearDown removes, and that same call clears posted.
class ChannelRoomTest : public ChannelTest {
 protected:
  using KvProto = KvProtos::KvProto;

  void SetUp() override {
    // Must run first, since it creates the channels and frontend objects used below.
    ChannelTest::SetUp();
    // The room knows a connection's user as the account service signed him in.
    channels->room().setUidLookup([this](uint64_t session) { return frontend->sessionUid(session); });
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& name : roomNotificationNames())
      center.addObserver(this, name, [this](const platform::Notification& n) {
        // Goes into the same vector as the base fixture's channel notifications, so the order
        // between the two kinds is kept.
        posted.push_back({n.name, n.sender, n.userInfo});
      });
  }

  // Joins the hall and waits until the lobby's settings are in.
  void enterLobby() {
    joinHall();
    // The join alone is not enough: the settings arrive separately, and a test that changes them
    // needs the first set in place.
    ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo() && channel().curChannelInfo()->detail(); }));
    ASSERT_EQ(channel().sid(), kLobby);
  }

  // The names posted since the mark, room names only.
  std::vector<std::string> roomNamesSince(size_t mark) const {
    std::vector<std::string> out;
    const auto& room = roomNotificationNames();
    // The mark is an index into posted, taken before the action under test. With mark 10 and 12
    // entries, entries 10 and 11 are examined; a mark equal to the size gives an empty result.
    for (size_t i = mark; i < posted.size(); ++i)
      if (std::find(room.begin(), room.end(), posted[i].name) != room.end()) out.push_back(posted[i].name);
    return out;
  }

  // A settings change of a channel, as the front end pushes it.
  static KvProto detailChange(uint32_t sid, const std::function<void(KvProtos::SessionDetail&)>& fill) {
    KvProto p;
    p.set_type(KvProto::SUB_SESSION_DETAIL_CHANGED);
    auto* detail = p.mutable_sub_session_detail_changed()->mutable_detail();
    detail->set_sid(sid);
    // Runs after the sid is set, so the callback can replace even that; fields it leaves alone
    // stay unset in the message.
    fill(*detail);
    return p;
  }
  void setStyle(uint32_t sid, int style) {
    // The setters drop feed()'s answer; a test that checks whether an envelope was taken calls
    // feed() itself.
    feed(
        detailChange(sid, [&](auto& d) { d.set_style(static_cast<KvProtos::SessionDetail::Style>(style)); }));
  }
  void setTextMode(uint32_t sid, int mode) {
    KvProto p;
    p.set_type(KvProto::SESSION_TEXT_LIMIT_MODE_CHANGED);
    auto* m = p.mutable_session_text_limit_mode_changed();
    m->set_sid(sid);
    m->set_mode(static_cast<KvProtos::SessionTextLimitModeChanged::TextLimitMode>(mode));
    feed(p);
  }
  void setCapability(uint32_t sid, KvProtos::SessionUserCapability capability) {
    KvProto p;
    p.set_type(KvProto::SESSION_USER_CAPABILITY_CHANGED);
    auto* m = p.mutable_session_user_capability_changed();
    // Always the signed-in account, so this changes the own capability in the given channel.
    m->set_uid(kAliceUid);
    m->set_sid(sid);
    m->set_capability(capability);
    feed(p);
  }

  // Speaker queue envelopes.
  static KvProto queueList(uint32_t subsid, bool muted, uint32_t elapsed, uint32_t total,
                           const std::vector<uint32_t>& uids, bool disabled = false) {
    KvProto p;
    p.set_type(KvProto::SESSION_MICQUEUE_LIST_NOTIFY);
    auto* m = p.mutable_session_micqueue_list_notify();
    m->set_subsid(subsid);
    auto* info = m->mutable_info();
    info->set_muted(muted);
    info->set_disabled(disabled);
    info->set_elapsed_time(elapsed);
    info->set_total_time(total);
    // Appended in the order given, which is the queue order the envelope carries; an empty list
    // sends a queue without users.
    for (uint32_t uid : uids) info->add_uids(uid);
    return p;
  }
  static KvProto queueTurn(uint32_t subsid, uint32_t uid, uint32_t total) {
    KvProto p;
    p.set_type(KvProto::SESSION_MICQUEUE_TURN);
    auto* m = p.mutable_session_micqueue_turn();
    m->set_subsid(subsid);
    m->set_uid(uid);
    m->set_total_time(total);
    return p;
  }
  static KvProto queueMute(uint32_t subsid, bool muted, uint32_t remain) {
    KvProto p;
    p.set_type(KvProto::SESSION_MICQUEUE_MUTE);
    auto* m = p.mutable_session_micqueue_mute();
    m->set_subsid(subsid);
    m->set_admin_uid(1);
    m->set_muted(muted);
    m->set_remain_time(remain);
    return p;
  }
  static KvProto queueTimeout(uint32_t subsid, uint32_t uid) {
    KvProto p;
    p.set_type(KvProto::SESSION_MICQUEUE_TIMEOUT);
    auto* m = p.mutable_session_micqueue_timeout();
    m->set_subsid(subsid);
    m->set_uid(uid);
    return p;
  }
  static KvProto chorusList(uint32_t subsid, uint32_t first, int type, const std::vector<uint32_t>& uids) {
    KvProto p;
    p.set_type(KvProto::SESSION_CHORUS_LIST_CHANGED);
    auto* m = p.mutable_session_chorus_list_changed();
    m->set_subsid(subsid);
    // Carried in its own field and not added to uids; a caller who wants it in the list as well
    // passes it there too.
    m->set_first_mic_uid(first);
    m->set_change_type(static_cast<KvProtos::SessionChorusListChanged::ChangedType>(type));
    for (uint32_t uid : uids) m->add_uids(uid);
    return p;
  }
  static KvProto textNotify(std::optional<uint32_t> uid, std::optional<uint32_t> subsid,
                            std::optional<std::string> bytes) {
    KvProto p;
    p.set_type(KvProto::TEXT_CHAT_NOTIFY);
    auto* m = p.mutable_text_chat_notify();
    // An empty optional leaves the field absent, which differs from sending 0 or an empty text.
    if (uid) m->set_uid(*uid);
    if (subsid) m->set_subsid(*subsid);
    if (bytes) m->set_text(*bytes);
    return p;
  }

  std::vector<uint32_t> queueOf(uint32_t sid) const {
    auto info = ChannelModel::sharedObject().getChannelInfo(sid);
    // A channel the model does not know reads as an empty queue.
    return info ? info->micqueueUsers() : std::vector<uint32_t>{};
  }
};

}  // namespace channeltest
