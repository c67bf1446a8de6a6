#include "testing/peers/frontend/ChannelRoomService.h"

#include <algorithm>
#include <deque>
#include <set>

#include "kivo_soc.pb.h"
#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {
namespace {

using KvProtos::KvProto;

// One envelope on its way out: to a connection, or (0) to the one the client is using.
struct Outgoing {
  uint64_t session = 0;
  KvProto proto;
};

void erase(std::vector<uint32_t>& list, uint32_t uid) {
  list.erase(std::remove(list.begin(), list.end(), uid), list.end());
}

bool contains(const std::vector<uint32_t>& list, uint32_t uid) {
  return std::find(list.begin(), list.end(), uid) != list.end();
}

// UTF-8 to UTF-16LE, as the server writes chat text; malformed bytes become U+FFFD.
std::string utf16le(const std::string& utf8) {
  std::string out;
  auto put = [&out](uint32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  };
  size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 || (c >> 4) == 14 || (c >> 3) == 30) {
      const size_t need = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      if (i + need <= utf8.size()) {
        uint32_t v = c & (0x7F >> need);
        bool ok = true;
        for (size_t k = 1; k < need; ++k) {
          const auto b = static_cast<uint8_t>(utf8[i + k]);
          if ((b >> 6) != 2) ok = false;
          v = (v << 6) | (b & 0x3F);
        }
        if (ok) {
          cp = v;
          len = need;
        }
      }
    }
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
    i += len;
  }
  return out;
}

}  // namespace

struct ChannelRoomService::State {
  FrontendPeer* peer = nullptr;
  Directory directory;

  mutable platform::Mutex mutex;
  std::function<uint32_t(uint64_t)> uidLookup GUARDED_BY(mutex);
  std::map<uint64_t, uint32_t> learnedUids GUARDED_BY(mutex);
  std::map<uint32_t, PeerMicQueue> queues GUARDED_BY(mutex);
  bool applyQueueRequests GUARDED_BY(mutex) = true;
  uint32_t ackNumber GUARDED_BY(mutex) = 0;
  std::vector<std::pair<uint32_t, int>> chorusResponses GUARDED_BY(mutex);
  bool echoText GUARDED_BY(mutex) = true;
  std::deque<int> subscribeResults GUARDED_BY(mutex);
  std::map<uint64_t, bool> subscribed GUARDED_BY(mutex);
  std::map<uint64_t, bool> ignoresPush GUARDED_BY(mutex);
  std::map<uint32_t, uint32_t> flowerTally GUARDED_BY(mutex);
  std::map<uint32_t, std::vector<std::string>> cards GUARDED_BY(mutex);
  std::map<uint32_t, std::vector<std::string>> photos GUARDED_BY(mutex);
  std::vector<std::vector<uint32_t>> photoRequests GUARDED_BY(mutex);
  std::vector<RoomSent> sent GUARDED_BY(mutex);

  // --- delivery (never under the lock: the peer's lock is taken by send)

  std::vector<uint64_t> membersOf(uint32_t sid) const {
    return directory.sessionsInChannelOf ? directory.sessionsInChannelOf(sid) : std::vector<uint64_t>{};
  }

  // Sends each envelope; session 0 means the connection the client is using. True when any went out.
  bool deliver(const std::vector<Outgoing>& out) EXCLUDES(mutex) {
    bool any = false;
    for (const Outgoing& o : out) {
      uint64_t target = o.session;
      if (target == 0) {
        auto latest = peer->latestKeyedSession();
        if (!latest) continue;
        target = *latest;
      }
      {
        // Recorded before it leaves, so a client that has read it finds it in the record.
        platform::MutexLock lock(mutex);
        sent.push_back({target, o.proto});
      }
      any = peer->send(target, o.proto) || any;
    }
    return any;
  }

  // The envelope to every connection of the channel holding `sid`, or to the client's connection.
  bool broadcast(uint32_t sid, const KvProto& proto) EXCLUDES(mutex) {
    std::vector<Outgoing> out;
    for (uint64_t session : membersOf(sid)) out.push_back({session, proto});
    if (out.empty()) out.push_back({0, proto});
    return deliver(out);
  }

  // The lookup asks another service: called without this lock.
  uint32_t uidOf(uint64_t session) EXCLUDES(mutex) {
    std::function<uint32_t(uint64_t)> lookup;
    {
      platform::MutexLock lock(mutex);
      lookup = uidLookup;
    }
    if (lookup) {
      if (uint32_t uid = lookup(session)) return uid;
    }
    platform::MutexLock lock(mutex);
    auto it = learnedUids.find(session);
    return it == learnedUids.end() ? 0 : it->second;
  }

  // --- the server's queue

  static void turnTo(PeerMicQueue& q, uint32_t uid, uint32_t total) {
    auto it = std::find(q.uids.begin(), q.uids.end(), uid);
    if (it == q.uids.end()) {
      q.uids.insert(q.uids.begin(), uid);
    } else {
      q.uids.erase(q.uids.begin(), it);
    }
    q.total = total;
    q.elapsed = 0;
    q.chorus.clear();
  }

  static void timeOut(PeerMicQueue& q, uint32_t uid) {
    auto it = std::find(q.uids.begin(), q.uids.end(), uid);
    if (it == q.uids.end()) return;
    q.uids.erase(q.uids.begin(), it + 1);
    q.elapsed = 0;
    q.chorus.clear();
  }

  static void remove(PeerMicQueue& q, uint32_t uid) {
    if (q.uids.empty()) return;
    const bool wasFirst = q.uids.front() == uid;
    erase(q.uids, uid);
    if (wasFirst) {
      q.elapsed = 0;
      q.chorus.clear();
    }
  }

  static void fillInfo(KvProtos::SessionMicqueueInfo* info, const PeerMicQueue& q) {
    info->set_muted(q.muted);
    info->set_disabled(q.disabled);
    info->set_elapsed_time(q.elapsed);
    info->set_total_time(q.total);
    for (uint32_t uid : q.uids) info->add_uids(uid);
  }

  KvProto queueAck(uint32_t subsid) REQUIRES(mutex) {
    const PeerMicQueue& q = queues[subsid];
    KvProto out;
    out.set_type(KvProto::SESSION_MICQUEUE_ACK);
    auto* ack = out.mutable_session_micqueue_ack();
    ack->set_number(++ackNumber);
    ack->set_subsid(subsid);
    auto* info = ack->mutable_info();
    info->set_muted(q.muted);
    info->set_disabled(q.disabled);
    // The full-state answer carries no elapsed time: what is left stands in for the total.
    info->set_total_time(q.total > q.elapsed ? q.total - q.elapsed : 0);
    for (uint32_t uid : q.uids) info->add_uids(uid);
    return out;
  }

  // --- handlers (peer thread)

  void onQueueJoinOrLeave(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    const bool join = in.type() == KvProto::SESSION_MICQUEUE_JOIN;
    if (join ? !in.has_session_micqueue_join() : !in.has_session_micqueue_leave()) return;
    const uint32_t subsid = join ? in.session_micqueue_join().subsid() : in.session_micqueue_leave().subsid();
    const auto& uids = join ? in.session_micqueue_join().uids() : in.session_micqueue_leave().uids();
    KvProto out;
    {
      platform::MutexLock lock(mutex);
      if (!uids.empty()) learnedUids[session.id()] = uids[0];
      if (!applyQueueRequests) return;
      PeerMicQueue& q = queues[subsid];
      if (join && q.disabled) return;
      std::vector<uint32_t> applied;
      for (uint32_t uid : uids) {
        if (join && !contains(q.uids, uid)) {
          q.uids.push_back(uid);
          if (q.uids.size() == 1) q.elapsed = 0;
          applied.push_back(uid);
        } else if (!join && contains(q.uids, uid)) {
          remove(q, uid);
          applied.push_back(uid);
        }
      }
      if (applied.empty()) return;
      out = in;
      if (join) {
        out.mutable_session_micqueue_join()->clear_uids();
        for (uint32_t uid : applied) out.mutable_session_micqueue_join()->add_uids(uid);
      } else {
        out.mutable_session_micqueue_leave()->clear_uids();
        for (uint32_t uid : applied) out.mutable_session_micqueue_leave()->add_uids(uid);
      }
    }
    broadcast(subsid, out);
  }

  void onQueueReq(const KvProto&, FrontendSession& session) EXCLUDES(mutex) {
    const uint32_t subsid = directory.placeOf ? directory.placeOf(session.id()).second : 0;
    KvProto out;
    {
      platform::MutexLock lock(mutex);
      out = queueAck(subsid);
    }
    deliver({{session.id(), out}});
  }

  void onChorusResponse(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    if (!in.has_session_chorus_invited_response()) return;
    const auto& answer = in.session_chorus_invited_response();
    const uint32_t uid = uidOf(session.id());
    KvProto out;
    {
      platform::MutexLock lock(mutex);
      chorusResponses.emplace_back(uid, static_cast<int>(answer.response()));
      if (answer.response() != KvProtos::SessionChorusInvitedResponse::RESPONSE_ACCEPT || uid == 0) return;
      PeerMicQueue& q = queues[answer.subsid()];
      if (q.uids.empty() || q.uids.front() != answer.first_mic_uid() || contains(q.chorus, uid)) return;
      q.chorus.push_back(uid);
      out.set_type(KvProto::SESSION_CHORUS_LIST_CHANGED);
      auto* changed = out.mutable_session_chorus_list_changed();
      changed->set_subsid(answer.subsid());
      changed->set_first_mic_uid(answer.first_mic_uid());
      changed->set_change_type(KvProtos::SessionChorusListChanged::CHANGED_TYPE_ADD);
      changed->add_uids(uid);
    }
    broadcast(answer.subsid(), out);
  }

  void onTextPublish(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    if (!in.has_text_chat_publish()) return;
    const auto& publish = in.text_chat_publish();
    if (!publish.has_subsid() || !publish.has_text()) return;
    std::vector<uint64_t> inSub;
    for (uint64_t member : membersOf(publish.subsid()))
      if (directory.placeOf && directory.placeOf(member).second == publish.subsid()) inSub.push_back(member);
    const uint32_t uid = uidOf(session.id());
    std::vector<Outgoing> out;
    {
      platform::MutexLock lock(mutex);
      KvProto notice;
      notice.set_type(KvProto::TEXT_CHAT_NOTIFY);
      auto* n = notice.mutable_text_chat_notify();
      n->set_uid(uid);
      n->set_subsid(publish.subsid());
      n->set_text(publish.text());
      for (uint64_t member : inSub) {
        if (member == session.id() && !echoText) continue;
        auto sub = subscribed.find(member);
        if (sub != subscribed.end() && !sub->second) continue;
        out.push_back({member, notice});
      }
    }
    deliver(out);
  }

  void onSubscribe(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    KvProto out;
    {
      platform::MutexLock lock(mutex);
      int result = 0;
      if (!subscribeResults.empty()) {
        result = subscribeResults.front();
        subscribeResults.pop_front();
      }
      if (result == 0) subscribed[session.id()] = in.subscribe_session_push_req().subscribe();
      out.set_type(KvProto::SUBSCRIBE_SESSION_PUSH_ACK);
      out.mutable_subscribe_session_push_ack()->set_result(
          static_cast<KvProtos::SubscribeSessionPushAck::Result>(result));
    }
    deliver({{session.id(), out}});
  }

  void onIgnorePush(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    if (!in.has_update_ignore_push_req()) return;
    const auto& req = in.update_ignore_push_req();
    if (req.push_type() != KvProtos::PUSH_TYPE_CHANNEL) return;
    KvProto out;
    {
      platform::MutexLock lock(mutex);
      if (req.push_type() == KvProtos::PUSH_TYPE_CHANNEL) ignoresPush[session.id()] = req.ignore();
      out.set_type(KvProto::UPDATE_IGNORE_PUSH_ACK);
      auto* ack = out.mutable_update_ignore_push_ack();
      ack->set_result(KvProtos::UpdateIgnorePushAck::RESULT_SUCCESS);
      ack->set_push_type(req.push_type());
      ack->set_ignore(req.ignore());
    }
    deliver({{session.id(), out}});
  }

  void onFlowerGift(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    if (!in.has_flower_gift_req()) return;
    const auto& gift = in.flower_gift_req();
    if (!gift.has_to_uid() || gift.count() == 0) return;
    const uint32_t subsid = directory.placeOf ? directory.placeOf(session.id()).second : 0;
    const uint32_t from = uidOf(session.id());
    KvProto card;
    KvProto notice;
    {
      platform::MutexLock lock(mutex);
      const uint32_t total = flowerTally[gift.to_uid()] += gift.count();
      card.set_type(KvProto::CARD_MICQUEUE_NOTIFY);
      card.mutable_card_micqueue_notify()->set_uid(gift.to_uid());
      card.mutable_card_micqueue_notify()->set_count(total);
      notice.set_type(KvProto::FLOWER_GIFT_NOTIFY);
      auto* item = notice.mutable_flower_gift_notify()->add_gifts();
      item->set_from_uid(from);
      item->set_count(gift.count());
      item->set_number(total);
    }
    broadcast(subsid, card);
    broadcast(subsid, notice);
  }

  void onCardReq(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    KvProto out;
    {
      platform::MutexLock lock(mutex);
      out.set_type(KvProto::SESSION_CARD_ACK);
      auto* ack = out.mutable_session_card_ack();
      for (uint32_t uid : in.session_card_req().uids()) {
        auto it = cards.find(uid);
        if (it == cards.end()) continue;
        auto* card = ack->add_cards();
        card->set_uid(uid);
        for (const auto& url : it->second) card->add_image_urls(url);
      }
    }
    deliver({{session.id(), out}});
  }

  void onTransmit(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    if (!in.has_transmit_data_send()) return;
    const auto& send = in.transmit_data_send();
    if (send.type() != KvProtos::TRANSMIT_TYPE_SOCIAL) return;
    KvSocProtos::KvSoc request;
    if (!request.ParseFromString(send.data()) || request.type() != KvSocProtos::KvSoc::SOC_SINGER_PHOTO_REQ ||
        !request.has_singer_photo_req())
      return;
    KvSocProtos::KvSoc answer;
    {
      platform::MutexLock lock(mutex);
      const auto& uids = request.singer_photo_req().uids();
      photoRequests.emplace_back(uids.begin(), uids.end());
      answer.set_type(KvSocProtos::KvSoc::SOC_SINGER_PHOTO_ACK);
      auto* ack = answer.mutable_singer_photo_ack();
      for (uint32_t uid : uids) {
        auto it = photos.find(uid);
        if (it == photos.end()) continue;
        auto* info = ack->add_photos();
        info->set_uid(uid);
        for (const auto& url : it->second) info->add_photo_urls(url);
      }
    }
    KvProto out;
    out.set_type(KvProto::TRANSMIT_DATA_NOTIFY);
    out.mutable_transmit_data_notify()->set_type(KvProtos::TRANSMIT_TYPE_SOCIAL);
    out.mutable_transmit_data_notify()->set_data(answer.SerializeAsString());
    deliver({{session.id(), out}});
  }
};

ChannelRoomService::ChannelRoomService(FrontendPeer& peer, Directory directory)
    : state_(std::make_shared<State>()), peer_(peer) {
  state_->peer = &peer;
  state_->directory = std::move(directory);
  auto s = state_;
  auto bind = [&](KvProto::Type type, void (State::*handler)(const KvProto&, FrontendSession&)) {
    peer_.onType(type, [s, handler](const KvProto& in, FrontendSession& session) {
      (s.get()->*handler)(in, session);
    });
  };
  bind(KvProto::SESSION_MICQUEUE_JOIN, &State::onQueueJoinOrLeave);
  bind(KvProto::SESSION_MICQUEUE_LEAVE, &State::onQueueJoinOrLeave);
  bind(KvProto::SESSION_MICQUEUE_REQ, &State::onQueueReq);
  bind(KvProto::SESSION_CHORUS_INVITED_RESPONSE, &State::onChorusResponse);
  bind(KvProto::TEXT_CHAT_PUBLISH, &State::onTextPublish);
  bind(KvProto::SUBSCRIBE_SESSION_PUSH_REQ, &State::onSubscribe);
  bind(KvProto::FLOWER_GIFT_REQ, &State::onFlowerGift);
  bind(KvProto::SESSION_CARD_REQ, &State::onCardReq);
  // Shared with the IM service (213) and the user directory (279): each answers only its own requests.
  for (auto [type, handler] : {std::pair{KvProto::UPDATE_IGNORE_PUSH_REQ, &State::onIgnorePush},
                               std::pair{KvProto::TRANSMIT_DATA_SEND, &State::onTransmit}})
    peer_.alsoOnType(type, [s, handler = handler](const KvProto& in, FrontendSession& session) {
      (s.get()->*handler)(in, session);
    });
}

// The handlers hold the state, so they stay valid after this object is gone.
ChannelRoomService::~ChannelRoomService() = default;

void ChannelRoomService::setUidLookup(std::function<uint32_t(uint64_t)> lookup) {
  platform::MutexLock lock(state_->mutex);
  state_->uidLookup = std::move(lookup);
}

// --- speaker queue

void ChannelRoomService::setQueue(uint32_t subsid, PeerMicQueue queue) {
  platform::MutexLock lock(state_->mutex);
  state_->queues[subsid] = std::move(queue);
}

PeerMicQueue ChannelRoomService::queue(uint32_t subsid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->queues.find(subsid);
  return it == state_->queues.end() ? PeerMicQueue{} : it->second;
}

void ChannelRoomService::setApplyQueueRequests(bool apply) {
  platform::MutexLock lock(state_->mutex);
  state_->applyQueueRequests = apply;
}

bool ChannelRoomService::pushQueueList(uint32_t subsid) {
  KvProto out;
  {
    platform::MutexLock lock(state_->mutex);
    out.set_type(KvProto::SESSION_MICQUEUE_LIST_NOTIFY);
    out.mutable_session_micqueue_list_notify()->set_subsid(subsid);
    State::fillInfo(out.mutable_session_micqueue_list_notify()->mutable_info(), state_->queues[subsid]);
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueAck(uint32_t subsid) {
  KvProto out;
  {
    platform::MutexLock lock(state_->mutex);
    out = state_->queueAck(subsid);
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueDisable(uint32_t subsid, bool disabled, uint32_t adminUid) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_DISABLE);
  auto* m = out.mutable_session_micqueue_disable();
  m->set_subsid(subsid);
  m->set_admin_uid(adminUid);
  m->set_disabled(disabled);
  {
    platform::MutexLock lock(state_->mutex);
    state_->queues[subsid].disabled = disabled;
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueDrag(uint32_t subsid, uint32_t uid, uint32_t adminUid) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_DRAG);
  auto* m = out.mutable_session_micqueue_drag();
  m->set_subsid(subsid);
  m->set_admin_uid(adminUid);
  m->set_uid(uid);
  {
    platform::MutexLock lock(state_->mutex);
    auto& q = state_->queues[subsid];
    if (!contains(q.uids, uid)) q.uids.push_back(uid);
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueLeave(uint32_t subsid, uint32_t uid) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_LEAVE);
  out.mutable_session_micqueue_leave()->set_subsid(subsid);
  out.mutable_session_micqueue_leave()->add_uids(uid);
  {
    platform::MutexLock lock(state_->mutex);
    State::remove(state_->queues[subsid], uid);
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueJoin(uint32_t subsid, uint32_t uid) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_JOIN);
  out.mutable_session_micqueue_join()->set_subsid(subsid);
  out.mutable_session_micqueue_join()->add_uids(uid);
  {
    platform::MutexLock lock(state_->mutex);
    auto& q = state_->queues[subsid];
    if (!contains(q.uids, uid)) q.uids.push_back(uid);
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueKick(uint32_t subsid, uint32_t uid, uint32_t adminUid) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_KICK);
  auto* m = out.mutable_session_micqueue_kick();
  m->set_subsid(subsid);
  m->set_admin_uid(adminUid);
  m->set_uid(uid);
  {
    platform::MutexLock lock(state_->mutex);
    State::remove(state_->queues[subsid], uid);
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueKickAll(uint32_t subsid, uint32_t adminUid) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_KICK_ALL);
  out.mutable_session_micqueue_kick_all()->set_subsid(subsid);
  out.mutable_session_micqueue_kick_all()->set_admin_uid(adminUid);
  {
    platform::MutexLock lock(state_->mutex);
    auto& q = state_->queues[subsid];
    q.uids.clear();
    q.chorus.clear();
    q.elapsed = 0;
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueDoubleTime(uint32_t subsid, uint32_t uid, uint32_t remainTime,
                                             uint32_t adminUid) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_DOUBLE_TIME);
  auto* m = out.mutable_session_micqueue_double_time();
  m->set_subsid(subsid);
  m->set_admin_uid(adminUid);
  m->set_uid(uid);
  m->set_remain_time(remainTime);
  {
    platform::MutexLock lock(state_->mutex);
    auto& q = state_->queues[subsid];
    q.total = q.elapsed + remainTime;
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueMute(uint32_t subsid, bool muted, uint32_t adminUid) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_MUTE);
  auto* m = out.mutable_session_micqueue_mute();
  m->set_subsid(subsid);
  m->set_admin_uid(adminUid);
  m->set_muted(muted);
  {
    platform::MutexLock lock(state_->mutex);
    auto& q = state_->queues[subsid];
    q.muted = muted;
    m->set_remain_time(q.total > q.elapsed ? q.total - q.elapsed : 0);
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueMove(uint32_t subsid, uint32_t uid, bool down) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_MOVE);
  auto* m = out.mutable_session_micqueue_move();
  m->set_subsid(subsid);
  m->set_uid(uid);
  m->set_down(down);
  {
    platform::MutexLock lock(state_->mutex);
    auto& uids = state_->queues[subsid].uids;
    auto it = std::find(uids.begin(), uids.end(), uid);
    if (it != uids.end()) {
      if (down && it + 1 != uids.end()) std::iter_swap(it, it + 1);
      if (!down && it != uids.begin()) std::iter_swap(it, it - 1);
    }
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueTurn(uint32_t subsid, uint32_t uid, uint32_t totalTime) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_TURN);
  auto* m = out.mutable_session_micqueue_turn();
  m->set_subsid(subsid);
  m->set_uid(uid);
  m->set_total_time(totalTime);
  {
    platform::MutexLock lock(state_->mutex);
    State::turnTo(state_->queues[subsid], uid, totalTime);
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueTimeout(uint32_t subsid, uint32_t uid) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_TIMEOUT);
  out.mutable_session_micqueue_timeout()->set_subsid(subsid);
  out.mutable_session_micqueue_timeout()->set_uid(uid);
  {
    platform::MutexLock lock(state_->mutex);
    State::timeOut(state_->queues[subsid], uid);
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushQueueTop(uint32_t subsid, uint32_t uid) {
  KvProto out;
  out.set_type(KvProto::SESSION_MICQUEUE_TOP);
  out.mutable_session_micqueue_top()->set_subsid(subsid);
  out.mutable_session_micqueue_top()->set_uid(uid);
  {
    platform::MutexLock lock(state_->mutex);
    auto& uids = state_->queues[subsid].uids;
    if (contains(uids, uid) && uids.front() != uid) {
      erase(uids, uid);
      uids.insert(uids.begin() + 1, uid);
    }
  }
  return state_->broadcast(subsid, out);
}

void ChannelRoomService::advanceQueue(uint32_t subsid, uint32_t seconds) {
  std::optional<uint32_t> timedOut;
  std::optional<uint32_t> next;
  uint32_t total = 0;
  {
    platform::MutexLock lock(state_->mutex);
    auto& q = state_->queues[subsid];
    if (q.muted || q.uids.empty()) return;
    q.elapsed += seconds;
    if (q.total == 0 || q.elapsed < q.total) return;
    timedOut = q.uids.front();
    if (q.uids.size() > 1) next = q.uids[1];
    total = q.total;
  }
  pushQueueTimeout(subsid, *timedOut);
  if (next) pushQueueTurn(subsid, *next, total);
}

// --- chorus

bool ChannelRoomService::pushChorusInvite(uint32_t subsid, uint32_t firstMicUid) {
  KvProto out;
  out.set_type(KvProto::SESSION_CHORUS_INVITED);
  out.mutable_session_chorus_invited()->set_subsid(subsid);
  out.mutable_session_chorus_invited()->set_first_mic_uid(firstMicUid);
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushChorusList(uint32_t subsid, int changeType, const std::vector<uint32_t>& uids) {
  KvProto out;
  out.set_type(KvProto::SESSION_CHORUS_LIST_CHANGED);
  auto* m = out.mutable_session_chorus_list_changed();
  m->set_subsid(subsid);
  m->set_change_type(static_cast<KvProtos::SessionChorusListChanged::ChangedType>(changeType));
  for (uint32_t uid : uids) m->add_uids(uid);
  {
    platform::MutexLock lock(state_->mutex);
    auto& q = state_->queues[subsid];
    if (!q.uids.empty()) m->set_first_mic_uid(q.uids.front());
    if (changeType == 1) q.chorus.clear();
    for (uint32_t uid : uids) {
      if (changeType == 3) {
        erase(q.chorus, uid);
      } else if (!contains(q.chorus, uid)) {
        q.chorus.push_back(uid);
        if (!contains(q.uids, uid)) q.uids.push_back(uid);
      }
    }
  }
  return state_->broadcast(subsid, out);
}

std::vector<std::pair<uint32_t, int>> ChannelRoomService::chorusResponses() const {
  platform::MutexLock lock(state_->mutex);
  return state_->chorusResponses;
}

// --- text and push switches

void ChannelRoomService::setEchoText(bool echo) {
  platform::MutexLock lock(state_->mutex);
  state_->echoText = echo;
}

bool ChannelRoomService::pushText(uint32_t subsid, uint32_t uid, const std::string& utf8) {
  return pushTextBytes(subsid, uid, utf16le(utf8));
}

bool ChannelRoomService::pushTextBytes(uint32_t subsid, uint32_t uid, const std::string& utf16le) {
  KvProto out;
  out.set_type(KvProto::TEXT_CHAT_NOTIFY);
  out.mutable_text_chat_notify()->set_uid(uid);
  out.mutable_text_chat_notify()->set_subsid(subsid);
  out.mutable_text_chat_notify()->set_text(utf16le);
  return state_->broadcast(subsid, out);
}

void ChannelRoomService::queueSubscribeResults(std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  state_->subscribeResults.insert(state_->subscribeResults.end(), results.begin(), results.end());
}

bool ChannelRoomService::isSubscribed(uint64_t session) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->subscribed.find(session);
  return it == state_->subscribed.end() || it->second;
}

bool ChannelRoomService::ignoresChannelPush(uint64_t session) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->ignoresPush.find(session);
  return it != state_->ignoresPush.end() && it->second;
}

// --- flowers

bool ChannelRoomService::pushFlowerConfig(uint32_t readyCount, uint32_t growPeriod, uint32_t maxCount) {
  KvProto out;
  out.set_type(KvProto::FLOWER_CONFIG_NOTIFY);
  auto* m = out.mutable_flower_config_notify();
  m->set_ready_count(readyCount);
  m->set_grow_period(growPeriod);
  m->set_max_count(maxCount);
  return state_->deliver({{0, out}});
}

bool ChannelRoomService::pushFlowerSync(uint32_t readyCount, uint32_t remainTime) {
  KvProto out;
  out.set_type(KvProto::FLOWER_SYNC_MY_DATA);
  out.mutable_flower_sync_my_data()->set_ready_count(readyCount);
  out.mutable_flower_sync_my_data()->set_remain_time(remainTime);
  return state_->deliver({{0, out}});
}

bool ChannelRoomService::pushFlowerChannelConfig(uint32_t subsid, bool enabled) {
  KvProto out;
  out.set_type(KvProto::FLOWER_CHANNEL_CONFIG_NOTIFY);
  out.mutable_flower_channel_config_notify()->set_subsid(subsid);
  out.mutable_flower_channel_config_notify()->set_enabled(enabled);
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushFlowerGifts(const std::vector<PeerFlowerGift>& gifts) {
  KvProto out;
  out.set_type(KvProto::FLOWER_GIFT_NOTIFY);
  for (const auto& gift : gifts) {
    auto* item = out.mutable_flower_gift_notify()->add_gifts();
    item->set_from_uid(gift.fromUid);
    item->set_count(gift.count);
    item->set_number(gift.number);
  }
  return state_->deliver({{0, out}});
}

bool ChannelRoomService::pushCardMicqueue(uint32_t uid, uint32_t count) {
  KvProto out;
  out.set_type(KvProto::CARD_MICQUEUE_NOTIFY);
  out.mutable_card_micqueue_notify()->set_uid(uid);
  out.mutable_card_micqueue_notify()->set_count(count);
  return state_->deliver({{0, out}});
}

uint32_t ChannelRoomService::flowersReceived(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->flowerTally.find(uid);
  return it == state_->flowerTally.end() ? 0 : it->second;
}

// --- VIP and nobles

bool ChannelRoomService::pushAppAdded(int appType) {
  KvProto out;
  out.set_type(KvProto::APP_ADDED_NOTIFY);
  out.mutable_app_added_notify()->set_app_type(static_cast<KvProtos::AppType>(appType));
  return state_->deliver({{0, out}});
}

bool ChannelRoomService::pushAppRemoved(int appType) {
  KvProto out;
  out.set_type(KvProto::APP_REMOVED_NOTIFY);
  out.mutable_app_removed_notify()->set_app_type(static_cast<KvProtos::AppType>(appType));
  return state_->deliver({{0, out}});
}

bool ChannelRoomService::pushVipList(uint32_t subsid, const std::vector<PeerVip>& vips) {
  KvProto out;
  out.set_type(KvProto::SESSION_VIP_LIST);
  out.mutable_session_vip_list()->set_subsid(subsid);
  for (const auto& vip : vips) {
    auto* info = out.mutable_session_vip_list()->add_vip_infos();
    info->set_uid(vip.uid);
    info->set_vip_grade(vip.grade);
    info->set_vip_type(vip.type);
  }
  return state_->broadcast(subsid, out);
}

bool ChannelRoomService::pushNobles(const PeerNobles& nobles) {
  KvProto out;
  out.set_type(KvProto::SESSION_NOBLE_NOTIFY);
  auto* m = out.mutable_session_noble_notify();
  for (uint32_t uid : nobles.uids) m->add_uids(uid);
  for (uint32_t grade : nobles.grades) m->add_grades(grade);
  for (const auto& nick : nobles.nicks) m->add_nicks(nick);
  for (uint32_t uid : nobles.removed) m->add_removed_uids(uid);
  return state_->deliver({{0, out}});
}

// --- cards and photos

void ChannelRoomService::setSessionCard(uint32_t uid, std::vector<std::string> imageUrls) {
  platform::MutexLock lock(state_->mutex);
  state_->cards[uid] = std::move(imageUrls);
}

bool ChannelRoomService::pushSingerCard(uint32_t uid, const std::vector<std::string>& photoUrls) {
  KvProto out;
  out.set_type(KvProto::SINGER_CARD_PUSH);
  out.mutable_singer_card_push()->set_uid(uid);
  for (const auto& url : photoUrls) out.mutable_singer_card_push()->add_photo_urls(url);
  return state_->deliver({{0, out}});
}

void ChannelRoomService::setSingerPhotos(uint32_t uid, std::vector<std::string> photoUrls) {
  platform::MutexLock lock(state_->mutex);
  state_->photos[uid] = std::move(photoUrls);
}

std::vector<std::vector<uint32_t>> ChannelRoomService::singerPhotoRequests() const {
  platform::MutexLock lock(state_->mutex);
  return state_->photoRequests;
}

bool ChannelRoomService::pushTransmit(int transmitType, const std::string& data) {
  KvProto out;
  out.set_type(KvProto::TRANSMIT_DATA_NOTIFY);
  out.mutable_transmit_data_notify()->set_type(static_cast<KvProtos::TransmitType>(transmitType));
  out.mutable_transmit_data_notify()->set_data(data);
  return state_->deliver({{0, out}});
}

// --- record

std::vector<RoomSent> ChannelRoomService::sent() const {
  platform::MutexLock lock(state_->mutex);
  return state_->sent;
}

std::vector<RoomSent> ChannelRoomService::sentOfType(int type) const {
  platform::MutexLock lock(state_->mutex);
  std::vector<RoomSent> out;
  for (const auto& s : state_->sent)
    if (s.proto.type() == type) out.push_back(s);
  return out;
}

void ChannelRoomService::clearSent() {
  platform::MutexLock lock(state_->mutex);
  state_->sent.clear();
}

}  // namespace kivotest
