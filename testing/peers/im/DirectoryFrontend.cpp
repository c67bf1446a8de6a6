#include "testing/peers/im/DirectoryFrontend.h"

#include <deque>

#include "kivo_soc.pb.h"
#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/im/GenericStores.h"

namespace kivotest {
namespace {

using KvProtos::KvProto;

KvProto envelope(int type) {
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(type));
  return proto;
}

}  // namespace

struct DirectoryFrontend::State {
  State(FrontendPeer& p, AccountFrontend& a) : peer(p), accounts(a), stores(GenericStores::of(p)) {}

  FrontendPeer& peer;
  AccountFrontend& accounts;
  // The users' generic stores, shared with the IM service over the same peer (which takes what clients
  // store); a user's `store` seeds it and is read back from it.
  const std::shared_ptr<GenericStores> stores;
  mutable platform::Mutex mutex;
  std::map<uint32_t, PeerDirectoryUser> users GUARDED_BY(mutex);
  std::map<std::pair<uint32_t, uint32_t>, std::string> remarks GUARDED_BY(mutex);  // (owner, uid)
  std::map<int, std::deque<int>> results GUARDED_BY(mutex);
  uint32_t ticketKey GUARDED_BY(mutex) = 0;
  std::string ticket GUARDED_BY(mutex);
  uint32_t ticketLifetime GUARDED_BY(mutex) = 0;
  std::optional<uint64_t> ticketTimestamp GUARDED_BY(mutex);
  // The signed-in sessions of users whose presence follows their sign-ins, by session.
  std::map<uint64_t, uint32_t> presenceSessions GUARDED_BY(mutex);

  int result(int type) REQUIRES(mutex) {
    auto& queue = results[type];
    if (queue.empty()) return 0;
    const int r = queue.front();
    queue.pop_front();
    return r;
  }

  PeerDirectoryUser& user(uint32_t uid) REQUIRES(mutex) {
    auto& u = users[uid];
    if (u.uid == 0) {
      u.uid = uid;
      u.imid = uid + 100000;
      u.nick = "user" + std::to_string(uid);
    }
    return u;
  }

  bool sendTo(uint32_t uid, const KvProto& proto) {
    bool sent = false;
    if (uid == 0) return false;
    for (const auto& s : peer.sessions())
      if (s.open && accounts.sessionUid(s.id) == uid) sent = peer.send(s.id, proto) || sent;
    return sent;
  }

  // A session of `uid` signed in (or closed): when his presence follows his sign-ins and it changed, the
  // change goes to every other signed-in session.
  void presenceChanged(uint32_t uid, uint64_t session, bool signedIn) {
    KvProto out = envelope(173);
    {
      platform::MutexLock lock(mutex);
      auto it = users.find(uid);
      if (it == users.end() || !it->second.presenceFollowsSignIns) return;
      if (signedIn)
        presenceSessions[session] = uid;
      else if (presenceSessions.erase(session) == 0)
        return;
      bool any = false;
      for (const auto& [id, who] : presenceSessions) any = any || who == uid;
      const int state = any ? 0 : 2;
      if (state == it->second.state) return;
      it->second.state = state;
      fillStatus(out.mutable_im_user_status_change()->mutable_status(), it->second);
    }
    // Sent without the lock: the peer takes its own lock to find the sessions.
    for (const auto& s : peer.sessions()) {
      if (!s.open) continue;
      const uint32_t watcher = accounts.sessionUid(s.id);
      if (watcher != 0 && watcher != uid) peer.send(s.id, out);
    }
  }

  void fillImUserInfo(KvProtos::ImUserInfo* info, const PeerDirectoryUser& u) {
    info->mutable_user_info()->set_uid(u.uid);
    info->mutable_user_info()->set_nick_name(u.nick);
    info->mutable_user_info()->set_gender(static_cast<KvProtos::Gender>(u.gender));
    info->set_signature(u.signature);
    info->set_imid(u.imid);
    info->set_experience(u.experience);
  }

  void fillStatus(KvProtos::UserStatus* status, const PeerDirectoryUser& u) {
    status->set_uid(u.uid);
    status->set_state(static_cast<KvProtos::ImUserState>(u.state));
    status->set_platform(static_cast<KvProtos::UserStatus::Platfrom>(u.platform));
    status->set_network(static_cast<KvProtos::UserStatus::Net>(u.network));
  }

  void onFans(const KvProto& in, FrontendSession& session) REQUIRES(mutex) {
    const auto& send = in.transmit_data_send();
    KvSocProtos::KvSoc request;
    if (send.type() != KvProtos::TRANSMIT_TYPE_SOCIAL || !request.ParseFromString(send.data())) return;
    if (static_cast<int>(request.type()) != 39) return;
    const uint32_t uid = request.fans_count_req().uid();
    KvSocProtos::KvSoc answer;
    answer.set_type(static_cast<KvSocProtos::KvSoc::Type>(40));
    answer.mutable_fans_count_ack()->set_uid(uid);
    answer.mutable_fans_count_ack()->set_fans_count(user(uid).fans);
    KvProto out = envelope(280);
    out.mutable_transmit_data_notify()->set_type(KvProtos::TRANSMIT_TYPE_SOCIAL);
    out.mutable_transmit_data_notify()->set_data(answer.SerializeAsString());
    session.send(out);
  }

  void handle(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const uint32_t asker = accounts.sessionUid(session.id());
    switch (static_cast<int>(in.type())) {
      case 54: {
        KvProto out = envelope(55);
        auto* a = out.mutable_im_user_info_ack();
        a->set_result(static_cast<KvProtos::ImUserInfoAck::Result>(result(55)));
        for (uint32_t uid : in.im_user_info_req().uids()) fillImUserInfo(a->add_users(), user(uid));
        session.send(out);
        break;
      }
      case 58: {
        KvProto out = envelope(59);
        auto* a = out.mutable_im_buddy_remark_ack();
        a->set_result(static_cast<KvProtos::ImBuddyRemarkAck::Result>(result(59)));
        for (uint32_t uid : in.im_buddy_remark_req().uids()) {
          auto* r = a->add_remarks();
          r->set_uid(uid);
          auto it = remarks.find({asker, uid});
          if (it != remarks.end()) r->set_remark(it->second);
        }
        session.send(out);
        break;
      }
      case 84: {
        KvProto out = envelope(85);
        auto* a = out.mutable_im_user_imid_ack();
        a->set_result(static_cast<KvProtos::ImUserImidAck::Result>(result(85)));
        for (uint32_t uid : in.im_user_imid_req().uids()) {
          auto* p = a->add_pairs();
          p->set_uid(uid);
          p->set_imid(user(uid).imid);
        }
        session.send(out);
        break;
      }
      case 87: {
        const auto& r = in.im_update_remark_req().remark();
        const int code = result(88);
        if (code == 0) remarks[{asker, r.uid()}] = r.remark();
        KvProto out = envelope(88);
        out.mutable_im_update_remark_ack()->set_result(
            static_cast<KvProtos::ImUpdateRemarkAck::Result>(code));
        out.mutable_im_update_remark_ack()->set_uid(r.uid());
        session.send(out);
        break;
      }
      case 93: {
        const auto& u = user(in.im_user_detail_req().uid());
        KvProto out = envelope(94);
        auto* a = out.mutable_im_user_detail_ack();
        a->set_result(static_cast<KvProtos::ImUserDetailAck::Result>(result(94)));
        auto* d = a->mutable_detail();
        fillImUserInfo(d->mutable_im_user_info(), u);
        if (!u.birthday.empty()) d->set_birthday(u.birthday);
        if (!u.selfIntro.empty()) d->set_self_intro(u.selfIntro);
        session.send(out);
        break;
      }
      case 135: {
        KvProto out = envelope(155);
        auto* a = out.mutable_im_vip_list();
        for (uint32_t uid : in.get_buddy_vip().uids()) {
          auto* v = a->add_vip_infos();
          v->set_uid(uid);
          v->set_vip_grade(user(uid).vipGrade);
          v->set_vip_type(user(uid).vipType);
        }
        session.send(out);
        break;
      }
      case 143: {
        KvProto out = envelope(144);
        auto* a = out.mutable_user_flower_query_ack();
        for (uint32_t uid : in.user_flower_query_req().uids()) {
          a->add_uids(uid);
          a->add_counts(user(uid).flowers);
        }
        session.send(out);
        break;
      }
      case 145: {
        KvProto out = envelope(146);
        auto* a = out.mutable_get_ticket_ack();
        a->set_result(static_cast<KvProtos::GetTicketAck::Result>(result(146)));
        a->set_ticket_key(ticketKey);
        a->set_ticket(ticket);
        if (ticketTimestamp) a->set_timestamp(*ticketTimestamp);
        a->set_lifetime(ticketLifetime);
        session.send(out);
        break;
      }
      case 171: {
        KvProto out = envelope(172);
        auto* a = out.mutable_im_user_status_ack();
        for (uint32_t uid : in.im_user_status_req().uids()) fillStatus(a->add_statuses(), user(uid));
        session.send(out);
        break;
      }
      case 178: {
        KvProto out = envelope(179);
        auto* a = out.mutable_friend_user_pictures_ack();
        a->set_result(static_cast<KvProtos::FriendUserPicturesAck::Result>(result(179)));
        for (uint32_t uid : in.friend_user_pictures_req().uids()) {
          auto* p = a->add_user_pictures();
          p->set_uid(uid);
          for (int32_t id : user(uid).album) p->add_pictures()->set_picture_id(id);
        }
        session.send(out);
        break;
      }
      case 184: {
        KvProto out = envelope(185);
        auto* a = out.mutable_im_user_portrait1x1_ack();
        a->set_result(static_cast<KvProtos::ImUserPortrait1x1Ack::Result>(result(185)));
        for (uint32_t uid : in.im_user_portrait1x1_req().uids()) {
          auto* p = a->add_portraits();
          p->set_uid(uid);
          if (!user(uid).portraitUrl.empty()) p->set_portrait_url(user(uid).portraitUrl);
        }
        session.send(out);
        break;
      }
      case 201: {
        KvProto out = envelope(202);
        auto* a = out.mutable_last_logout_query_ack();
        for (uint32_t uid : in.last_logout_query_req().uids()) {
          auto* l = a->add_logs();
          l->set_uid(uid);
          if (user(uid).lastLogout) l->set_last_logout_time(*user(uid).lastLogout);
        }
        session.send(out);
        break;
      }
      case 244: {
        KvProto out = envelope(245);
        auto* a = out.mutable_im_query_user_channel_ack();
        a->set_result(static_cast<KvProtos::ImQueryUserChannelAck::Result>(result(245)));
        for (uint32_t uid : in.im_query_user_channel_req().uids()) {
          const auto& u = user(uid);
          if (u.channel == 0) continue;
          auto* c = a->add_channels();
          c->set_uid(uid);
          c->set_sid(u.channel);
          c->set_channel_desc(u.channelDesc);
        }
        session.send(out);
        break;
      }
      case 279:
        onFans(in, session);
        break;
      case 346: {
        const auto& req = in.im_get_generic_store_req();
        KvProto out = envelope(347);
        auto* a = out.mutable_im_get_generic_store_ack();
        a->set_result(static_cast<KvProtos::ImGetGenericStoreAck::Result>(result(347)));
        a->set_type(req.type());
        a->set_seq(req.seq());
        for (uint32_t uid : req.uids()) {
          const auto data = stores->get(uid, req.type());
          if (!data) continue;
          auto* item = a->add_items();
          item->set_uid(uid);
          item->set_data(*data);
        }
        session.send(out);
        break;
      }
      default:
        break;
    }
  }
};

DirectoryFrontend::DirectoryFrontend(FrontendPeer& peer, AccountFrontend& accounts)
    : state_(std::make_shared<State>(peer, accounts)) {
  auto s = state_;
  for (int type : {54, 58, 84, 87, 93, 135, 143, 145, 171, 178, 184, 201, 244, 346})
    peer.onType(type, [s](const KvProto& in, FrontendSession& session) { s->handle(in, session); });
  // Transmitted social envelopes are shared with the channel service's singer photos: this one answers the
  // fans query only.
  peer.alsoOnType(279, [s](const KvProto& in, FrontendSession& session) { s->handle(in, session); });
  accounts.addSignInListener(
      [s](uint32_t uid, FrontendSession& session) { s->presenceChanged(uid, session.id(), true); });
  peer.onSessionClosed([s](uint64_t session) {
    uint32_t uid = 0;
    {
      platform::MutexLock lock(s->mutex);
      auto it = s->presenceSessions.find(session);
      if (it == s->presenceSessions.end()) return;
      uid = it->second;
    }
    s->presenceChanged(uid, session, false);
  });
}

void DirectoryFrontend::addUser(PeerDirectoryUser user) {
  for (const auto& [type, data] : user.store) state_->stores->set(user.uid, type, data);
  platform::MutexLock lock(state_->mutex);
  const uint32_t uid = user.uid;
  if (user.presenceFollowsSignIns) {
    bool signedIn = false;
    for (const auto& [id, who] : state_->presenceSessions) signedIn = signedIn || who == uid;
    user.state = signedIn ? 0 : 2;
  }
  state_->users[uid] = std::move(user);
}

std::optional<PeerDirectoryUser> DirectoryFrontend::user(uint32_t uid) const {
  std::optional<PeerDirectoryUser> out;
  {
    platform::MutexLock lock(state_->mutex);
    auto it = state_->users.find(uid);
    if (it == state_->users.end()) return std::nullopt;
    out = it->second;
  }
  out->store = state_->stores->all(uid);
  return out;
}

void DirectoryFrontend::setRemark(uint32_t owner, uint32_t uid, const std::string& remark) {
  platform::MutexLock lock(state_->mutex);
  state_->remarks[{owner, uid}] = remark;
}

std::optional<std::string> DirectoryFrontend::remark(uint32_t owner, uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->remarks.find({owner, uid});
  if (it == state_->remarks.end()) return std::nullopt;
  return it->second;
}

void DirectoryFrontend::setTicket(uint32_t key, const std::string& ticket, uint32_t lifetimeSeconds,
                                  std::optional<uint64_t> timestamp) {
  platform::MutexLock lock(state_->mutex);
  state_->ticketKey = key;
  state_->ticket = ticket;
  state_->ticketLifetime = lifetimeSeconds;
  state_->ticketTimestamp = timestamp;
}

void DirectoryFrontend::queueResults(int answerType, std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  for (int r : results) state_->results[answerType].push_back(r);
}

bool DirectoryFrontend::pushStatus(uint32_t watcher, uint32_t uid, int state) {
  KvProto out = envelope(173);
  {
    platform::MutexLock lock(state_->mutex);
    auto& u = state_->user(uid);
    u.state = state;
    state_->fillStatus(out.mutable_im_user_status_change()->mutable_status(), u);
  }
  // Sent without the lock: the peer takes its own lock to find the sessions.
  return state_->sendTo(watcher, out);
}

bool DirectoryFrontend::pushChannel(uint32_t watcher, uint32_t uid, uint32_t channel, const std::string& desc,
                                    bool kicked) {
  KvProto out = envelope(243);
  {
    platform::MutexLock lock(state_->mutex);
    auto& u = state_->user(uid);
    u.channel = kicked ? 0 : channel;
    u.channelDesc = kicked ? "" : desc;
    auto* n = out.mutable_im_user_channel_changed();
    n->set_uid(uid);
    n->set_sid(channel);
    n->set_channel_desc(desc);
    if (kicked) n->set_kicked(true);
  }
  // Sent without the lock: the peer takes its own lock to find the sessions.
  return state_->sendTo(watcher, out);
}

void DirectoryFrontend::addAlbumPicture(uint32_t uid, int32_t picture) {
  platform::MutexLock lock(state_->mutex);
  auto& album = state_->user(uid).album;
  std::erase(album, picture);
  album.insert(album.begin(), picture);
}

void DirectoryFrontend::removeAlbumPicture(uint32_t uid, int32_t picture) {
  platform::MutexLock lock(state_->mutex);
  std::erase(state_->user(uid).album, picture);
}

void DirectoryFrontend::setVip(uint32_t uid, uint32_t grade, uint32_t type) {
  platform::MutexLock lock(state_->mutex);
  auto& u = state_->user(uid);
  u.vipGrade = grade;
  u.vipType = type;
}

bool DirectoryFrontend::pushVip(uint32_t watcher, uint32_t uid, uint32_t grade, uint32_t type) {
  KvProto out = envelope(156);
  {
    platform::MutexLock lock(state_->mutex);
    auto& u = state_->user(uid);
    u.vipGrade = grade;
    u.vipType = type;
    auto* v = out.mutable_im_user_vip_change_notify()->mutable_vip_info();
    v->set_uid(uid);
    v->set_vip_grade(grade);
    v->set_vip_type(type);
  }
  // Sent without the lock: the peer takes its own lock to find the sessions.
  return state_->sendTo(watcher, out);
}

bool DirectoryFrontend::pushStore(uint32_t watcher, uint32_t uid, uint32_t type, const std::string& data) {
  KvProto out = envelope(348);
  {
    platform::MutexLock lock(state_->mutex);
    state_->user(uid);  // known to the directory from now on
    state_->stores->set(uid, type, data);
    auto* n = out.mutable_im_generic_store_update();
    n->set_uid(uid);
    n->set_type(type);
    n->set_data(data);
  }
  // Sent without the lock: the peer takes its own lock to find the sessions.
  return state_->sendTo(watcher, out);
}

}  // namespace kivotest
