/*
 * Plays the server side of group chat for the loopback front end: it answers a signed-in client's
 * group requests, relays messages between members and lets a test seed groups, stored messages and
 * results. Sign-in and request callbacks lead into one shared State, where a single mutex guards
 * the groups, unread messages, receive modes and queued results. A message goes straight to
 * members with an open session and is stored for the others, who learn of it by a count, fetch it
 * and then confirm it. Groups must be added before messages can be stored in them or relayed to
 * their members.
 */
#include "testing/peers/im/QunFrontend.h"

#include <algorithm>
#include <deque>
#include <map>

#include "platform/core/Clock.h"
#include "platform/core/ThreadAnnotations.h"

namespace kivotest {
namespace {

using KvProtos::KvProto;

// Envelope types are written as plain numbers throughout, so the cast to the protocol's enum is
// made here.
KvProto envelope(int type) {
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(type));
  return proto;
}

uint32_t nowSeconds() { return static_cast<uint32_t>(platform::Clock::current().nowSeconds()); }

}  // namespace

// Held by shared pointer, because the callbacks registered with the peer and the account service
// keep their own reference to it besides the owning object's.
struct QunFrontend::State {
  State(FrontendPeer& p, AccountFrontend& a) : peer(p), accounts(a) {}

  FrontendPeer& peer;
  AccountFrontend& accounts;
  mutable platform::Mutex mutex;
  std::map<uint32_t, PeerQun> quns GUARDED_BY(mutex);
  // Keyed by answer type, not request type: a join request is 328, but its queued results sit
  // under 329.
  std::map<int, std::deque<int>> results GUARDED_BY(mutex);
  // (uid, qun)
  std::map<std::pair<uint32_t, uint32_t>, std::vector<KvProtos::ImForumReceivedMsg>> unread GUARDED_BY(mutex);
  std::map<std::pair<uint32_t, uint32_t>, bool> autoReceive GUARDED_BY(mutex);  // (uid, qun)
  // Numbers each send request, refused ones included. Message ids below are used up only by
  // messages that are delivered or stored.
  uint32_t nextSeq GUARDED_BY(mutex) = 1;
  uint64_t nextMsgId GUARDED_BY(mutex) = 900000001;

  // Takes the oldest queued result of an answer type, or 0 once the queue is empty. With {2, 0}
  // queued for 329, the next join answers start from 2, then 0, and later ones from 0 again. Each
  // call uses up an entry, so a handler must call it once per answer.
  int result(int type) REQUIRES(mutex) {
    auto& queue = results[type];
    if (queue.empty()) return 0;
    const int r = queue.front();
    queue.pop_front();
    return r;
  }

  std::vector<uint64_t> sessionsOf(uint32_t uid) const {
    std::vector<uint64_t> out;
    // Sessions without a signed-in user report uid 0, so looking up 0 would otherwise match all of
    // those.
    if (uid == 0) return out;
    for (const auto& s : peer.sessions())
      if (s.open && accounts.sessionUid(s.id) == uid) out.push_back(s.id);
    return out;
  }

  // Sends to the open sessions of a user, leaving out `except` if given. True when at least one
  // send succeeded, false also when the user has no open session.
  bool sendTo(uint32_t uid, const KvProto& proto, std::optional<uint64_t> except = std::nullopt) {
    bool sent = false;
    for (uint64_t id : sessionsOf(uid)) {
      if (except && id == *except) continue;
      // The send stands on the left of || so that it still runs after an earlier session has
      // succeeded; the other way round, only the first would be reached.
      sent = peer.send(id, proto) || sent;
    }
    return sent;
  }

  // Found by scanning the member lists, as no index per user is kept. The ids come out ascending,
  // in map order.
  std::vector<uint32_t> qunsOf(uint32_t uid) const REQUIRES(mutex) {
    std::vector<uint32_t> out;
    for (const auto& [id, qun] : quns)
      if (std::find(qun.members.begin(), qun.members.end(), uid) != qun.members.end()) out.push_back(id);
    return out;
  }

  // Sends the ids (265) before the names (252). For a user in no group both envelopes still go
  // out, the first with an empty id list and the second with no body set.
  void onSignIn(uint32_t uid, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    KvProto ids = envelope(265);
    auto* notice = ids.mutable_im_forum_id_notify();
    for (uint32_t id : qunsOf(uid)) notice->add_forum_ids(id);
    session.send(ids);
    // Then their names.
    KvProto names = envelope(252);
    for (uint32_t id : qunsOf(uid)) {
      auto* forum = names.mutable_forum_info_notify()->add_forums();
      forum->set_forum_id(id);
      forum->set_name(quns[id].name);
    }
    session.send(names);
  }

  // Answers the sender first, then delivers. A nonzero result or an unknown group ends after the
  // answer, so nothing is pushed or stored.
  void onMessage(const KvProtos::ImForumMsgSendReq& req, uint32_t sender, FrontendSession& session)
      REQUIRES(mutex) {
    const int r = result(260);
    const uint32_t seq = nextSeq++;
    const uint32_t time = nowSeconds();
    KvProto ack = envelope(260);
    auto* a = ack.mutable_im_forum_msg_send_ack();
    a->set_result(static_cast<KvProtos::ImForumMsgSendAck::Result>(r));
    a->set_forum_id(req.forum_id());
    a->set_msg_id(req.msg_id());  // the result names the sender's own message
    a->set_send_time(time);
    session.send(ack);
    auto it = quns.find(req.forum_id());
    if (r != 0 || it == quns.end()) return;
    KvProtos::ImForumReceivedMsg msg;
    msg.set_text(req.text());
    msg.set_sender_uid(sender);
    msg.set_sender_name(req.sender_name());
    msg.set_send_time(time);
    // The server's own id, which is the same for every receiver and differs from the sender's id
    // echoed in the answer.
    msg.set_msg_id(nextMsgId++);
    for (uint32_t member : it->second.members) {
      if (member == sender) continue;
      // A member gets the message either stored or pushed, not both: one open session is enough to
      // keep it out of the unread store.
      if (sessionsOf(member).empty()) {
        unread[{member, req.forum_id()}].push_back(msg);
        continue;
      }
      KvProto push = envelope(261);
      auto* p = push.mutable_im_forum_msg_received_req();
      p->set_forum_id(req.forum_id());
      p->set_seq(seq);
      *p->mutable_msg() = msg;
      sendTo(member, push);
    }
  }

  // Runs every request under the lock, which the helpers marked REQUIRES depend on. Requests from
  // a session that has not signed in are dropped without an answer.
  void handle(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const uint32_t uid = accounts.sessionUid(session.id());
    if (uid == 0) return;
    switch (static_cast<int>(in.type())) {
      case 253: {
        KvProto out = envelope(254);
        auto* a = out.mutable_update_forum_chat_window_state_ack();
        a->set_result(static_cast<KvProtos::UpdateForumChatWindowStateAck::Result>(result(254)));
        a->set_forum_id(in.update_forum_chat_window_state_req().forum_id());
        session.send(out);
        break;
      }
      case 255: {
        const auto& req = in.save_forum_display_mode_req();
        autoReceive[{uid, req.forum_id()}] = req.auto_receive();
        KvProto out = envelope(256);
        auto* a = out.mutable_save_forum_display_mode_ack();
        a->set_result(static_cast<KvProtos::SaveForumDisplayModeAck::Result>(result(256)));
        a->set_forum_id(req.forum_id());
        a->set_auto_receive(req.auto_receive());
        session.send(out);
        break;
      }
      case 257: {
        KvProto out = envelope(258);
        auto* a = out.mutable_get_forum_display_mode_ack();
        a->set_result(static_cast<KvProtos::GetForumDisplayModeAck::Result>(result(258)));
        for (uint32_t id : qunsOf(uid)) {
          a->add_forum_ids(id);
          auto it = autoReceive.find({uid, id});
          // Ids and modes are parallel lists, so each id needs exactly one mode. A group whose
          // mode was never saved counts as auto-receive.
          a->add_auto_receives(it == autoReceive.end() ? true : it->second);
        }
        session.send(out);
        // Now that the client knows how it receives each group, the counts of what waits for it.
        for (uint32_t id : qunsOf(uid)) {
          const auto waiting = unread.find({uid, id});
          // An entry can exist and be empty, since a fetch (273) or pushUnreadCount creates one by
          // indexing; no count is sent for it.
          if (waiting == unread.end() || waiting->second.empty()) continue;
          KvProto count = envelope(263);
          auto* n = count.mutable_im_forum_unread_msg_count_notify();
          n->set_forum_id(id);
          n->set_unread_count(static_cast<uint32_t>(waiting->second.size()));
          n->set_total_count(static_cast<uint32_t>(waiting->second.size()));
          session.send(count);
        }
        break;
      }
      case 259:
        onMessage(in.im_forum_msg_send_req(), uid, session);
        break;
      case 273: {
        const uint32_t id = in.im_forum_get_unread_msg_req().forum_id();
        KvProto out = envelope(274);
        auto* a = out.mutable_im_forum_get_unread_msg_ack();
        a->set_result(static_cast<KvProtos::ImForumGetUnreadMsgAck::Result>(result(274)));
        a->set_forum_id(id);
        // Fetching leaves the messages in place, so a repeated fetch returns them again until the
        // receipt (281) erases them.
        for (const auto& m : unread[{uid, id}]) *a->add_msgs() = m;
        session.send(out);
        break;
      }
      case 281:
        // The receipt: the fetched messages are read.
        unread.erase({uid, in.im_forum_get_unread_msg_ack_res().forum_id()});
        break;
      case 275: {
        KvProto out = envelope(276);
        auto* a = out.mutable_im_get_forum_property_ack();
        a->set_result(static_cast<KvProtos::ImGetForumPropertyAck::Result>(result(276)));
        for (uint32_t id : qunsOf(uid)) {
          auto* p = a->add_properties();
          p->set_forum_id(id);
          p->set_icon_url(quns[id].iconUrl);
          p->set_forum_number(quns[id].number);
        }
        session.send(out);
        break;
      }
      case 317: {
        KvProto out = envelope(316);
        out.mutable_im_forum_sync_read_notify()->add_forum_ids(in.im_forum_msg_sync_read().forum_id());
        // Goes to the user's other sessions only; the one that reported the read is left out.
        sendTo(uid, out, session.id());
        break;
      }
      case 326: {
        const uint32_t number = in.search_forum_by_id_req().forum_number();
        KvProto out = envelope(327);
        auto* a = out.mutable_search_forum_by_id_ack();
        a->set_forum_number(number);
        // Id 0 stands for "not found" and is overwritten when a group with that number turns up.
        a->set_forum_id(0);
        for (const auto& [id, qun] : quns) {
          if (qun.number != number) continue;
          a->set_forum_id(id);
          a->set_name(qun.name);
          a->set_creator_name(qun.creatorName);
          a->set_auth_mode(static_cast<KvProtos::SearchForumByIdAck::AuthMode>(qun.authMode));
        }
        session.send(out);
        break;
      }
      case 328: {
        const auto& req = in.join_forum_req();
        KvProto out = envelope(329);
        auto* a = out.mutable_join_forum_ack();
        a->set_forum_id(req.forum_id());
        auto it = quns.find(req.forum_id());
        int r = result(329);
        // A group with mode 2, or one that does not exist, can't be joined: a result of 0 becomes
        // 2, while a queued nonzero one, say 5, is kept. Past the check of r below, `it` is
        // therefore valid.
        if (it == quns.end() || it->second.authMode == 2) r = r ? r : 2;
        a->set_result(static_cast<KvProtos::JoinForumAck::Result>(r));
        session.send(out);
        if (r != 0) break;
        // Mode 0 admits the user at once. Other modes that get here only ask the creator, and
        // membership changes when an approval (267) comes in.
        if (it->second.authMode == 0) {
          it->second.members.push_back(uid);
          KvProto approved = envelope(270);
          approved.mutable_im_new_forum_notify()->set_forum_id(req.forum_id());
          approved.mutable_im_new_forum_notify()->set_name(it->second.name);
          session.send(approved);
        } else {
          KvProto ask = envelope(266);
          auto* q = ask.mutable_im_forum_add_forum_req();
          q->set_forum_id(req.forum_id());
          q->set_requestor_uid(uid);
          q->set_auth_msg(req.auth_msg());
          sendTo(it->second.creator, ask);
        }
        break;
      }
      // The answer to a join request. The answering session gets its confirmation (268) first,
      // then the requestor's sessions get the same notice as an open join (270) or a rejection
      // (271).
      case 267: {
        const auto& ack = in.im_forum_add_forum_ack();
        KvProto res = envelope(268);
        auto* a = res.mutable_im_forum_add_forum_ack_res();
        a->set_result(static_cast<KvProtos::ImForumAddForumAckRes::Result>(result(268)));
        a->set_forum_id(ack.forum_id());
        a->set_requestor_uid(ack.requestor_uid());
        session.send(res);
        auto it = quns.find(ack.forum_id());
        const std::string name = it == quns.end() ? "" : it->second.name;
        if (ack.approved() && it != quns.end()) it->second.members.push_back(ack.requestor_uid());
        KvProto answer = envelope(ack.approved() ? 270 : 271);
        if (ack.approved()) {
          answer.mutable_im_new_forum_notify()->set_forum_id(ack.forum_id());
          answer.mutable_im_new_forum_notify()->set_name(name);
        } else {
          answer.mutable_im_reject_add_forum_notify()->set_forum_id(ack.forum_id());
          answer.mutable_im_reject_add_forum_notify()->set_name(name);
        }
        sendTo(ack.requestor_uid(), answer);
        break;
      }
      default:
        break;
    }
  }
};

QunFrontend::QunFrontend(FrontendPeer& peer, AccountFrontend& accounts)
    : state_(std::make_shared<State>(peer, accounts)) {
  // The callbacks capture this copy rather than `this`, so the state they use stays alive as long
  // as they do.
  auto s = state_;
  listener_ =
      accounts.addSignInListener([s](uint32_t uid, FrontendSession& session) { s->onSignIn(uid, session); });
  // Must list the same types as the switch in handle(): a case missing here is never reached, and
  // a type listed without a case is ignored.
  for (int type : {253, 255, 257, 259, 267, 273, 275, 281, 317, 326, 328})
    peer.onType(type, [s](const KvProto& in, FrontendSession& session) { s->handle(in, session); });
}

// Uses the account service, which must therefore outlive this object.
QunFrontend::~QunFrontend() { state_->accounts.removeSignInListener(listener_); }

void QunFrontend::addQun(PeerQun qun) {
  platform::MutexLock lock(state_->mutex);
  // Replaces a group with the same id, leaving its unread messages and saved modes alone. The id
  // is still intact when used as the key, since the contents move only in the assignment itself.
  state_->quns[qun.id] = std::move(qun);
}

// Stores the message for every member but the sender, even those signed in, and pushes nothing. An
// unknown group is ignored.
void QunFrontend::addStoredMessage(uint32_t qunId, uint32_t senderUid, const std::string& senderName,
                                   const std::string& text, uint32_t sendTime) {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->quns.find(qunId);
  if (it == state_->quns.end()) return;
  KvProtos::ImForumReceivedMsg msg;
  msg.set_text(text);
  msg.set_sender_uid(senderUid);
  msg.set_sender_name(senderName);
  msg.set_send_time(sendTime);
  msg.set_msg_id(state_->nextMsgId++);
  for (uint32_t member : it->second.members)
    if (member != senderUid) state_->unread[{member, qunId}].push_back(msg);
}

std::vector<uint32_t> QunFrontend::members(uint32_t qunId) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->quns.find(qunId);
  return it == state_->quns.end() ? std::vector<uint32_t>{} : it->second.members;
}

void QunFrontend::queueResults(int answerType, std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  // Appended behind results still waiting for that type, so repeated calls add up.
  for (int r : results) state_->results[answerType].push_back(r);
}

bool QunFrontend::sendTo(uint32_t uid, const KvProtos::KvProto& proto) {
  // Without the state's lock: the peer takes its own to find the sessions, and its thread holds that one
  // while a handler takes the state's.
  return state_->sendTo(uid, proto);
}

// Tells the user's open sessions how many messages are stored for the group; false when none could
// be reached.
bool QunFrontend::pushUnreadCount(uint32_t uid, uint32_t qunId) {
  KvProto out = envelope(263);
  {
    platform::MutexLock lock(state_->mutex);
    auto* n = out.mutable_im_forum_unread_msg_count_notify();
    n->set_forum_id(qunId);
    n->set_unread_count(static_cast<uint32_t>(state_->unread[{uid, qunId}].size()));
  }
  // Sent without the state's lock: the peer takes its own to find the sessions.
  return state_->sendTo(uid, out);
}

size_t QunFrontend::unreadCount(uint32_t uid, uint32_t qunId) const {
  platform::MutexLock lock(state_->mutex);
  // Looks up without indexing, so asking about an unknown pair gives 0 and adds no entry.
  auto it = state_->unread.find({uid, qunId});
  return it == state_->unread.end() ? 0 : it->second.size();
}

}  // namespace kivotest
