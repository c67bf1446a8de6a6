/*
 * Plays the server side of instant messaging for the loopback front end: it takes client envelopes
 * by type number, changes its tables of users, groups, profiles and queued messages, and answers
 * or pushes envelopes to sessions. Requests reach `handle` on the peer's thread, sign-ins reach
 * `onSignIn` through the account front end, and both work on one shared State under its mutex.
 * Messages, receipts and buddy notices for a user without a receiving session wait and are sent at
 * his next sign-in. The public methods let a test prepare that state, queue result codes for
 * coming answers and read back what was recorded.
 */
#include "testing/peers/im/ImFrontend.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include "platform/core/Clock.h"
#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/im/GenericStores.h"

namespace kivotest {
namespace {

using KvProtos::KvProto;

// Takes a plain number, so the handlers can name envelopes by their type on the wire; the cast
// does not check that the number is a known type.
KvProto envelope(int type) {
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(type));
  return proto;
}

// Client states of the terminal notice.
constexpr uint32_t kTerminalOnline = 0;
constexpr uint32_t kTerminalOffline = 2;
// The group new buddies are put in; `addBuddy` makes it again when a user's groups lack it.
constexpr uint32_t kDefaultGroup = 1;
// Buddy-request responses.
constexpr int kResponseAccepted = 1;
constexpr int kResponseRejected = 2;
// Answered to a buddy request when no other response is queued; the real decision follows in a
// later 76.
constexpr int kResponseAwaitsConfirmation = 6;

// Used both for the notices sent at sign-in and for those pushed on demand, so a client gets the
// same envelope either way.
KvProto communityNotice(uint32_t msgId, const std::string& body) {
  KvProto out = envelope(249);
  out.mutable_system_message_info2_notify()->set_msg_id(msgId);
  out.mutable_system_message_info2_notify()->set_text(body);
  return out;
}

}  // namespace

// Methods marked REQUIRES(mutex) expect the caller to hold the lock. `onSignIn`, `onSignOut`,
// `onRemovePicture` and `handle` take it themselves, so none of them may be called from a method
// that already holds it.
struct ImFrontend::State {
  State(FrontendPeer& p, AccountFrontend& a) : peer(p), accounts(a), stores(GenericStores::of(p)) {}

  FrontendPeer& peer;
  AccountFrontend& accounts;
  // Shared with the directory over the same peer, which answers and pushes what is stored here.
  const std::shared_ptr<GenericStores> stores;
  mutable platform::Mutex mutex;
  std::map<uint32_t, PeerImUser> users GUARDED_BY(mutex);
  // Filled on first use by `profile`, or set whole by a client's edit or by the test; `addUser`
  // drops the entry so that it is built again.
  std::map<uint32_t, KvProtos::ImUserDetail> profiles GUARDED_BY(mutex);
  // Result codes by answer type, not by request type: the code for a request 91 is queued under
  // 92.
  std::map<int, std::deque<int>> results GUARDED_BY(mutex);
  // Chat messages for users without a receiving session. They stay here after being sent in a
  // batch, until the client acknowledges that batch.
  std::map<uint32_t, std::deque<KvProtos::ImMsg>> offline GUARDED_BY(mutex);
  std::map<uint32_t, std::pair<uint32_t, size_t>> batches GUARDED_BY(mutex);  // batch id -> (uid, messages)
  uint32_t nextBatch GUARDED_BY(mutex) = 7001;
  std::map<uint32_t, std::vector<KvProto>> waiting GUARDED_BY(mutex);  // other envelopes for signed-out users
  // Client type by session id. Readers look for the entry first and fall back to 1, since plain
  // indexing would insert a 0.
  std::map<uint64_t, uint32_t> clientTypes GUARDED_BY(mutex);
  std::map<uint64_t, uint32_t> signInTimes GUARDED_BY(mutex);
  // Type for the next sign-in of a uid, used once and then erased.
  std::map<uint32_t, uint32_t> nextClientType GUARDED_BY(mutex);
  std::vector<uint32_t> communityAcks GUARDED_BY(mutex);
  std::vector<std::pair<uint32_t, std::string>> signInNotices GUARDED_BY(mutex);
  std::map<uint32_t, bool> hidden GUARDED_BY(mutex);
  std::map<uint32_t, std::vector<uint32_t>> black GUARDED_BY(mutex);
  // One counter for all users, raised before use, so the first message gets "uuid-1".
  uint64_t uuidSerial GUARDED_BY(mutex) = 0;
  // Own profile and other clients: the uid each session signed in as (kept past its logout), whether the
  // own profile follows the IM login, and what the service took of profile edits.
  std::map<uint64_t, uint32_t> signedInAs GUARDED_BY(mutex);
  bool profileAfterLogin GUARDED_BY(mutex) = false;
  std::map<uint32_t, std::vector<std::string>> portraitUrls GUARDED_BY(mutex);
  std::map<uint32_t, std::vector<int32_t>> removedPictures GUARDED_BY(mutex);
  std::function<void(uint32_t, int32_t)> pictureRemovedListener GUARDED_BY(mutex);
  // Sessions whose last status notice (334) said they go offline: a client that is about to close its link
  // reads nothing more, so what comes for its user waits for the next sign-in instead.
  std::set<uint64_t> goneOffline GUARDED_BY(mutex);

  // Takes the next queued code for an answer type, or 0 when none is left. With {3, 0} queued, the
  // first request is answered 3, the second 0, and later ones 0 again. Each call uses up a code,
  // so a handler calls it once per answer.
  int result(int type) REQUIRES(mutex) {
    auto& queue = results[type];
    if (queue.empty()) return 0;
    const int r = queue.front();
    queue.pop_front();
    return r;
  }

  // Finds a user or makes one with defaults, so a handler can ask about a uid nobody added. For
  // 10002 the defaults are imid 110002, nick "user10002", one empty default group and a policy
  // that asks for confirmation. A stored uid of 0 marks an entry the map has just made.
  PeerImUser& user(uint32_t uid) REQUIRES(mutex) {
    auto& u = users[uid];
    if (u.uid == 0) {
      u.uid = uid;
      u.imid = uid + 100000;
      u.nick = "user" + std::to_string(uid);
      u.groups = {{kDefaultGroup, "我的好友", {}}};
      u.policy.set_type(KvProtos::BUDDY_VERIFY_TYPE_CONFIRM);
    }
    return u;
  }

  // Builds the profile from the user's nick and imid at the first request and keeps it from then
  // on. A later change of the user record shows only once the kept profile is erased. The returned
  // reference stays valid while other entries are added, as std::map does not move its elements.
  KvProtos::ImUserDetail& profile(uint32_t uid) REQUIRES(mutex) {
    auto it = profiles.find(uid);
    if (it != profiles.end()) return it->second;
    auto& detail = profiles[uid];
    auto* info = detail.mutable_im_user_info();
    info->mutable_user_info()->set_uid(uid);
    info->mutable_user_info()->set_nick_name(user(uid).nick);
    info->set_imid(user(uid).imid);
    info->set_experience(0);  // as the service answers for an account that has earned nothing yet
    return detail;
  }

  uint32_t uidOf(const FrontendSession& session) const { return accounts.sessionUid(session.id()); }

  // The open, signed-in sessions of a user, those that told they go offline too. Reads the peer's sessions:
  // outside the peer's thread it is called without this service's lock (the peer's thread takes the peer's
  // lock first and this one inside it).
  std::vector<uint64_t> signedInSessionsOf(uint32_t uid) const {
    std::vector<uint64_t> out;
    // Sessions that are not signed in have uid 0, so without this check a request for uid 0 would
    // match them all.
    if (uid == 0) return out;
    for (const auto& s : peer.sessions())
      if (s.open && accounts.sessionUid(s.id) == uid) out.push_back(s.id);
    return out;
  }

  // Of those, the sessions that are handed what comes for the user: not those that told they go offline.
  std::vector<uint64_t> online(const std::vector<uint64_t>& sessions) const REQUIRES(mutex) {
    std::vector<uint64_t> out;
    for (uint64_t id : sessions)
      if (!goneOffline.count(id)) out.push_back(id);
    return out;
  }

  // For the peer's thread only, since it reads the peer's sessions while the mutex is held. Code
  // on another thread does the two steps apart, as `setClientStatus` does.
  std::vector<uint64_t> sessionsOf(uint32_t uid) const REQUIRES(mutex) { return online(signedInSessionsOf(uid)); }

  // To every session of the user; kept for its next sign-in when it has none.
  void deliver(uint32_t uid, const KvProto& proto, std::optional<uint64_t> except = std::nullopt)
      REQUIRES(mutex) {
    const auto sessions = sessionsOf(uid);
    bool sent = false;
    for (uint64_t id : sessions) {
      if (except && id == *except) continue;
      peer.send(id, proto);
      sent = true;
    }
    if (!sent && !except) waiting[uid].push_back(proto);
  }

  // Does nothing when the buddy is already in one of the groups, so a second accept neither
  // duplicates nor moves him.
  void addBuddy(uint32_t uid, uint32_t buddy) REQUIRES(mutex) {
    auto& groups = user(uid).groups;
    for (auto& g : groups)
      for (uint32_t u : g.uids)
        if (u == buddy) return;
    for (auto& g : groups)
      if (g.id == kDefaultGroup) {
        g.uids.push_back(buddy);
        return;
      }
    groups.push_back({kDefaultGroup, "我的好友", {buddy}});
  }

  void removeBuddy(uint32_t uid, uint32_t buddy) REQUIRES(mutex) {
    for (auto& g : user(uid).groups) std::erase(g.uids, buddy);
  }

  KvProtos::ImUserInfo imUserInfo(uint32_t uid) REQUIRES(mutex) { return profile(uid).im_user_info(); }

  // The terminal notice for the account's other sessions: the changed client and its new state.
  KvProto terminalNotice(uint64_t session, uint32_t state) REQUIRES(mutex) {
    KvProto out = envelope(340);
    auto* notice = out.mutable_im_my_term_status_changed();
    // Type 1 goes out as 1 | (2 << 8) = 513; other types go out as they are.
    const uint32_t type = clientTypes.count(session) ? clientTypes[session] : 1;
    notice->add_terminals(type == 1 ? (type | (2u << 8)) : type);
    notice->add_states(state);
    return out;
  }

  // On the peer's thread, which holds the peer's lock around every handler.
  void announceTerminal(uint32_t uid, uint64_t session, uint32_t state) REQUIRES(mutex) {
    const KvProto out = terminalNotice(session, state);
    for (uint64_t id : sessionsOf(uid))
      if (id != session) peer.send(id, out);
  }

  // Runs when the account front end reports a sign-in. The new session gets the login answer (51)
  // and the buddy list (52) first, then what was kept for the user, then the sign-in notices and,
  // if switched on, the profile. The account's other sessions get a terminal notice. A queued code
  // for 51 changes only the result field; the rest follows all the same.
  void onSignIn(uint32_t uid, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    auto& u = user(uid);
    // Stored before `announceTerminal` runs below, which reads the type from here.
    clientTypes[session.id()] = nextClientType.count(uid) ? nextClientType[uid] : 1;
    nextClientType.erase(uid);
    signInTimes[session.id()] = static_cast<uint32_t>(platform::Clock::current().nowSeconds());
    // The session may have told earlier that it goes offline; signing in makes it a receiver
    // again.
    goneOffline.erase(session.id());

    KvProto login = envelope(51);
    login.mutable_im_login_ack()->set_result(static_cast<KvProtos::ImLoginAck::Result>(result(51)));
    login.mutable_im_login_ack()->set_imid(u.imid);
    session.send(login);

    KvProto list = envelope(52);
    for (const auto& g : u.groups) {
      auto* group = list.mutable_im_buddy_list()->add_groups();
      group->set_group_id(g.id);
      group->set_name(g.name);
      for (uint32_t member : g.uids) group->add_uids(member);
    }
    session.send(list);

    // The queue is sent but not emptied: `onOfflineAck` removes the messages. A client that leaves
    // without acknowledging gets them again at the next sign-in, under a new batch id.
    auto& queue = offline[uid];
    if (!queue.empty()) {
      KvProto batch = envelope(66);
      auto* req = batch.mutable_im_offline_msg_req();
      const uint32_t id = nextBatch++;
      req->set_request_id(id);
      for (const auto& m : queue) *req->add_msgs() = m;
      // The size is kept because more messages may join the queue before the acknowledgement. If 3
      // were sent and a fourth arrives, the acknowledgement removes 3 and leaves the fourth.
      batches[id] = {uid, queue.size()};
      session.send(batch);
    }
    // Unlike chat messages, these are not acknowledged: they are forgotten as soon as they are
    // handed to the session.
    auto pending = std::move(waiting[uid]);
    waiting.erase(uid);
    for (const auto& proto : pending) session.send(proto);
    announceTerminal(uid, session.id(), kTerminalOnline);
    sendSignInNotices(session);
    onSignInProfile(uid, session);
  }

  // ---- Own profile and other clients

  // The own profile (10) after the IM login, as the service sends it to a new session when asked to.
  void onSignInProfile(uint32_t uid, FrontendSession& session) REQUIRES(mutex) {
    // Recorded even when no profile is sent, because `onSignOut` needs it.
    signedInAs[session.id()] = uid;
    if (!profileAfterLogin) return;
    KvProto out = envelope(10);
    out.mutable_my_info_ack()->set_result(KvProtos::MyInfoAck::RESULT_SUCCESS);
    *out.mutable_my_info_ack()->mutable_my_detail() = profile(uid);
    session.send(out);
  }

  // A session that signs out leaves its account's other sessions with a terminal notice.
  void onSignOut(FrontendSession& session) {
    platform::MutexLock lock(mutex);
    // The uid comes from `signedInAs` because the account service has already signed the session
    // out by now. Erasing the entry makes a second logout on the same session do nothing.
    auto it = signedInAs.find(session.id());
    if (it == signedInAs.end()) return;
    const uint32_t uid = it->second;
    signedInAs.erase(it);
    announceTerminal(uid, session.id(), kTerminalOffline);
  }

  // Takes the lock itself: whoever listens is told after it is let go.
  void onRemovePicture(const KvProto& in, FrontendSession& session) {
    const int32_t picture = in.friend_remove_my_picture_req().picture_id();
    // Copied under the lock and called after it, so the listener can use this class without
    // waiting for a lock its own thread holds. It stays empty when the result is not 0.
    std::function<void(uint32_t, int32_t)> listener;
    uint32_t uid = 0;
    KvProto out = envelope(181);
    {
      platform::MutexLock lock(mutex);
      const int r = result(181);
      uid = uidOf(session);
      if (r == 0) {
        removedPictures[uid].push_back(picture);
        listener = pictureRemovedListener;
      }
      out.mutable_friend_remove_my_picture_ack()->set_result(
          static_cast<KvProtos::FriendRemoveMyPictureAck::Result>(r));
      out.mutable_friend_remove_my_picture_ack()->set_picture_id(picture);
    }
    session.send(out);
    // The client has its answer before the listener hears of the removal.
    if (listener) listener(uid, picture);
  }

  void onUpdatePortrait(const KvProto& in, FrontendSession& session) REQUIRES(mutex) {
    // The code is taken before anything is recorded, so a refused update leaves no trace in
    // `portraitUrls`.
    const int r = result(187);
    if (r == 0) portraitUrls[uidOf(session)].push_back(in.im_update_my_portrait1x1_req().portrait_url());
    KvProto out = envelope(187);
    out.mutable_im_update_my_portrait1x1_ack()->set_result(
        static_cast<KvProtos::ImUpdateMyPortrait1x1Ack::Result>(r));
    session.send(out);
  }

  // Stores the value and answers, unless a queued result says otherwise: kNoAnswer means neither
  // storing nor answering, another code but 0 is answered without storing. The answer (345) goes
  // out before the change notice (348), so the client that set the value sees them in that order.
  void onSetGenericStore(const KvProto& in, FrontendSession& session) REQUIRES(mutex) {
    const auto& req = in.im_set_generic_store_req();
    const uint32_t uid = uidOf(session);
    const int r = result(345);
    if (r == ImFrontend::kNoAnswer) return;
    if (r == 0) stores->set(uid, req.type(), req.data());
    KvProto out = envelope(345);
    out.mutable_im_set_generic_store_ack()->set_result(
        static_cast<KvProtos::ImSetGenericStoreAck::Result>(r));
    out.mutable_im_set_generic_store_ack()->set_type(req.type());
    session.send(out);
    // A session that is not signed in has uid 0 and nobody to tell.
    if (r == 0 && uid != 0) announceStore(uid, req.type(), req.data());
  }

  // A changed value is pushed (348) to the user's own signed-in sessions, the one that set it too, and to
  // those of every user who has him in a buddy group. Users not signed in ask for it when they next need it.
  void announceStore(uint32_t uid, uint32_t type, const std::string& data) REQUIRES(mutex) {
    KvProto out = envelope(348);
    auto* notice = out.mutable_im_generic_store_update();
    notice->set_uid(uid);
    notice->set_type(type);
    notice->set_data(data);
    std::vector<uint32_t> watchers{uid};
    for (const auto& [other, u] : users) {
      // The user himself already heads the list; a second entry would push to his sessions twice.
      if (other == uid) continue;
      for (const auto& g : u.groups)
        if (std::find(g.uids.begin(), g.uids.end(), uid) != g.uids.end()) {
          watchers.push_back(other);
          // One match is enough: a watcher who has the user in two groups is still pushed once.
          break;
        }
    }
    for (uint32_t watcher : watchers)
      for (uint64_t id : sessionsOf(watcher)) peer.send(id, out);
  }

  void sendSignInNotices(FrontendSession& session) REQUIRES(mutex) {
    for (const auto& [msgId, body] : signInNotices) session.send(communityNotice(msgId, body));
  }

  // Takes a request with one or more messages and sends each to the receiver's sessions, or queues
  // it when there are none. The sender gets one 110 and one 86 for the whole request, both listing
  // the same ids, after all messages are handled. Requests from a session that is not signed in
  // are dropped without an answer.
  void onMessages(const KvProto& in, FrontendSession& session) REQUIRES(mutex) {
    if (!in.has_im_msg_send_req()) return;
    const uint32_t sender = uidOf(session);
    if (sender == 0) return;
    KvProto reached = envelope(110);
    KvProto saved = envelope(86);
    for (const auto& msg : in.im_msg_send_req().msgs()) {
      const uint32_t receiver = msg.identifier().peer_uid();
      auto* id = reached.mutable_im_msg_reached_server()->add_ids();
      id->set_msg_id(msg.identifier().msg_id());
      id->set_peer_uid(receiver);
      *saved.mutable_im_msg_saved_on_server()->add_ids() = *id;

      KvProtos::ImMsg copy = msg;
      // Each side sees the other as the peer. When 10002 writes to 10003, the receiver's copy
      // names 10002, while the answers and the sync to the sender's clients name 10003.
      copy.mutable_identifier()->set_peer_uid(sender);
      copy.set_uuid("uuid-" + std::to_string(++uuidSerial));
      // A time set by the client is kept; only a missing one is filled in.
      if (!copy.has_send_time())
        copy.set_send_time(static_cast<uint32_t>(platform::Clock::current().nowSeconds()));
      // Sessions that told they go offline do not count, so a message for a user with only such
      // sessions is queued.
      const auto receivers = sessionsOf(receiver);
      if (receivers.empty()) {
        offline[receiver].push_back(copy);
      } else {
        KvProto out = envelope(62);
        *out.mutable_im_msg_received_req()->add_msgs() = copy;
        for (uint64_t s : receivers) peer.send(s, out);
      }
      // The sender's other clients see the message they sent.
      KvProto sync = envelope(314);
      // The message goes out as the client sent it, without the uuid given to the receiver's copy.
      sync.mutable_im_msg_sync_chat_notify()->set_peer_uid(receiver);
      *sync.mutable_im_msg_sync_chat_notify()->add_msgs() = msg;
      for (uint64_t s : sessionsOf(sender))
        if (s != session.id()) peer.send(s, sync);
    }
    session.send(reached);
    session.send(saved);
  }

  // A receipt of the receiver becomes the sender's: ids keep the message id and name the receiver.
  void onReceipt(const KvProto& in, FrontendSession& session, int answerType) REQUIRES(mutex) {
    const uint32_t receiver = uidOf(session);
    const auto& ids = answerType == 61 ? in.im_msg_received_ack().ids() : in.im_msg_local_read().ids();
    // Groups the ids by sender, so each gets a single envelope. If 10003 confirms messages 1 and 2
    // of 10002 and message 3 of 10004, then 10002 gets one receipt with two ids and 10004 one with
    // a single id, both naming 10003.
    std::map<uint32_t, KvProto> bySender;
    for (const auto& id : ids) {
      KvProto& out = bySender.try_emplace(id.peer_uid(), envelope(answerType)).first->second;
      auto* copy = answerType == 61 ? out.mutable_im_msg_send_ack()->add_ids()
                                    : out.mutable_im_msg_peer_read()->add_ids();
      *copy = id;
      copy->set_peer_uid(receiver);
    }
    for (const auto& [sender, out] : bySender) deliver(sender, out);
  }

  // Removes the acknowledged messages from the front of the user's queue, where the oldest are. An
  // unknown batch id is ignored, and erasing the batch makes a repeated acknowledgement harmless.
  void onOfflineAck(const KvProto& in) REQUIRES(mutex) {
    if (!in.has_im_offline_msg_ack()) return;
    auto it = batches.find(in.im_offline_msg_ack().request_id());
    if (it == batches.end()) return;
    auto& queue = offline[it->second.first];
    // The empty check ends the loop when an earlier acknowledgement has already shortened the
    // queue.
    for (size_t i = 0; i < it->second.second && !queue.empty(); ++i) queue.pop_front();
    batches.erase(it);
  }

  // Passes the request to the other user as a 77, kept for his next sign-in if need be, and
  // answers the requester with a 76. A queued result changes only that answer; the 77 is sent in
  // either case.
  void onAddBuddy(const KvProto& in, FrontendSession& session) REQUIRES(mutex) {
    const auto& req = in.im_add_buddy_req();
    const uint32_t requester = uidOf(session);
    KvProto ask = envelope(77);
    auto* notice = ask.mutable_im_add_buddy_response_req();
    notice->set_uid(requester);
    if (req.has_verification_msg()) notice->set_verification_msg(req.verification_msg());
    notice->set_nick(user(requester).nick);
    deliver(req.uid(), ask);
    KvProto ack = envelope(76);
    ack.mutable_im_add_buddy_ack()->set_uid(req.uid());
    // A code of 0, queued or not, becomes "awaits confirmation", so 0 itself is never answered
    // here.
    const int r = result(76);
    ack.mutable_im_add_buddy_ack()->set_response(
        static_cast<KvProtos::ImAddBuddyAck::Response>(r ? r : kResponseAwaitsConfirmation));
    session.send(ack);
  }

  // The second half of a buddy request. The requester is told the decision with a 76 of the same
  // shape as his first answer. On acceptance each user is added to the other's groups, and then
  // both get a 79 with the other's profile. All of it goes through `deliver`, so a requester who
  // has signed out learns of it at his next sign-in.
  void onConfirmBuddy(const KvProto& in, FrontendSession& session) REQUIRES(mutex) {
    const auto& answer = in.im_add_buddy_response_ack();
    const uint32_t target = uidOf(session);
    const uint32_t requester = answer.uid();
    KvProto decision = envelope(76);
    decision.mutable_im_add_buddy_ack()->set_uid(target);
    decision.mutable_im_add_buddy_ack()->set_response(static_cast<KvProtos::ImAddBuddyAck::Response>(
        answer.accepted() ? kResponseAccepted : kResponseRejected));
    if (answer.has_response_msg())
      decision.mutable_im_add_buddy_ack()->set_response_msg(answer.response_msg());
    deliver(requester, decision);
    if (!answer.accepted()) return;
    addBuddy(target, requester);
    addBuddy(requester, target);
    KvProto toTarget = envelope(79);
    *toTarget.mutable_im_buddy_added()->mutable_user() = imUserInfo(requester);
    // The same group id under which `addBuddy` files a new buddy.
    toTarget.mutable_im_buddy_added()->mutable_user()->set_number6(kDefaultGroup);
    deliver(target, toTarget);
    KvProto toRequester = envelope(79);
    *toRequester.mutable_im_buddy_added()->mutable_user() = imUserInfo(target);
    toRequester.mutable_im_buddy_added()->mutable_user()->set_number6(kDefaultGroup);
    deliver(requester, toRequester);
  }

  // The answer holds three parallel lists, so type, time and description must be added together
  // for each session. The asking session and those that told they go offline are left out.
  void onOtherClients(FrontendSession& session) REQUIRES(mutex) {
    KvProto out = envelope(231);
    auto* ack = out.mutable_get_online_status_ack();
    for (uint64_t id : sessionsOf(uidOf(session))) {
      if (id == session.id()) continue;
      ack->add_client_types(clientTypes.count(id) ? clientTypes[id] : 1);
      ack->add_timestamps(signInTimes[id]);
      ack->add_descriptions("client " + std::to_string(id));
    }
    session.send(out);
  }

  // Closes every other session of the account that has the given client type; the asking one stays
  // even if its type matches. A result other than 0 is answered and closes nothing.
  void onKick(const KvProto& in, FrontendSession& session) REQUIRES(mutex) {
    const uint32_t type = in.kick_some_client_req().client_type();
    const uint32_t uid = uidOf(session);
    int r = result(233);
    KvProto ack = envelope(233);
    ack.mutable_kick_some_client_ack()->set_result(static_cast<KvProtos::KickSomeClientAck::Result>(r));
    session.send(ack);
    if (r != 0) return;
    // The list is a copy made before the loop, so closing a session does not disturb the walk.
    for (uint64_t id : sessionsOf(uid)) {
      if (id == session.id() || (clientTypes.count(id) ? clientTypes[id] : 1) != type) continue;
      // Told before the link is closed; the notice goes to the account's other receiving sessions,
      // the asking one included.
      announceTerminal(uid, id, kTerminalOffline);
      peer.closeSession(id);
    }
  }

  void handle(const KvProto& in, FrontendSession& session) {
    // Handled before the lock is taken, because `onRemovePicture` locks for itself and calls its
    // listener unlocked.
    if (in.type() == 180) return onRemovePicture(in, session);
    platform::MutexLock lock(mutex);
    const uint32_t uid = uidOf(session);
    switch (static_cast<int>(in.type())) {
      case 9: {
        KvProto out = envelope(10);
        out.mutable_my_info_ack()->set_result(static_cast<KvProtos::MyInfoAck::Result>(result(10)));
        *out.mutable_my_info_ack()->mutable_my_detail() = profile(uid);
        session.send(out);
        break;
      }
      case 60:
        onMessages(in, session);
        break;
      case 63:
        onReceipt(in, session, 61);
        break;
      case 64:
        onReceipt(in, session, 65);
        break;
      case 67:
        onOfflineAck(in);
        break;
      case 68: {
        KvProto out = envelope(69);
        auto* ack = out.mutable_im_user_info_from_imid_ack();
        // Stands unless a user matches. The whole table is walked, so if two users had the same
        // imid, the one with the higher uid would be answered.
        ack->set_result(KvProtos::ImUserInfoFromImidAck::RESULT_NO_SUCH_IMID);
        for (auto& [id, u] : users)
          if (u.imid == in.im_user_info_from_imid_req().imid()) {
            ack->set_result(KvProtos::ImUserInfoFromImidAck::RESULT_FOUND);
            *ack->mutable_user() = imUserInfo(id);
          }
        session.send(out);
        break;
      }
      case 75:
        onAddBuddy(in, session);
        break;
      case 78:
        onConfirmBuddy(in, session);
        break;
      case 89: {
        const int r = result(90);
        if (r == 0) {
          // The client's profile replaces the kept one whole, but uid and imid are put back from
          // the service's own data, so an edit cannot change who the user is. The nick in `users`,
          // which buddy requests show, stays as it was.
          auto detail = in.update_my_info_req().detail();
          detail.mutable_im_user_info()->mutable_user_info()->set_uid(uid);
          detail.mutable_im_user_info()->set_imid(user(uid).imid);
          profiles[uid] = detail;
        }
        KvProto out = envelope(90);
        out.mutable_update_my_info_ack()->set_result(static_cast<KvProtos::UpdateMyInfoAck::Result>(r));
        session.send(out);
        break;
      }
      case 91:
      case 108: {
        // Removing a buddy and moving him to the black list share the removal and differ in the
        // extra list entry and the answer type. Only this user's groups change; the other one
        // keeps him in his.
        const bool blackList = in.type() == 108;
        const uint32_t other = blackList ? in.im_move_to_black_req().uid() : in.im_remove_buddy_req().uid();
        const int r = result(blackList ? 109 : 92);
        if (r == 0) {
          removeBuddy(uid, other);
          if (blackList) black[uid].push_back(other);
        }
        KvProto out = envelope(blackList ? 109 : 92);
        if (blackList) {
          out.mutable_im_move_to_black_ack()->set_result(static_cast<KvProtos::ImMoveToBlackAck::Result>(r));
          out.mutable_im_move_to_black_ack()->set_uid(other);
        } else {
          out.mutable_im_remove_buddy_ack()->set_result(static_cast<KvProtos::ImRemoveBuddyAck::Result>(r));
          out.mutable_im_remove_buddy_ack()->set_uid(other);
        }
        session.send(out);
        break;
      }
      case 149: {
        // A result other than 0 leaves the flag as it was. With 0, a request without a state
        // detail, or with another one than hidden, clears it.
        const int r = result(150);
        if (r == 0)
          hidden[uid] = in.im_set_my_state_req().has_state_detail() &&
                        in.im_set_my_state_req().state_detail() == KvProtos::USER_STATE_DETAIL_HIDDEN;
        KvProto out = envelope(150);
        out.mutable_im_set_my_state_ack()->set_result(static_cast<KvProtos::ImSetMyStateAck::Result>(r));
        session.send(out);
        break;
      }
      case 186:
        onUpdatePortrait(in, session);
        break;
      case 189: {
        const uint32_t other = in.im_buddy_verify_req().uid();
        KvProto out = envelope(190);
        auto* ack = out.mutable_im_buddy_verify_ack();
        ack->set_result(static_cast<KvProtos::ImBuddyVerifyAck::Result>(result(190)));
        ack->set_uid(other);
        // Copied field by field, since this answer goes to another user and has a type of its own;
        // the owner gets his policy whole with 192. An unknown uid is made on the spot and shows
        // the default policy.
        const auto& policy = user(other).policy;
        auto* verify = ack->mutable_policy();
        verify->set_type(policy.type());
        if (policy.has_question()) verify->set_question(policy.question());
        // The qualified flag is set whenever a minimum exists; the asker's experience is not
        // compared with it.
        if (policy.has_minimal_experience()) {
          verify->set_minimal_experience(policy.minimal_experience());
          verify->set_qualified_for_experience_check(true);
        }
        session.send(out);
        break;
      }
      case 191: {
        KvProto out = envelope(192);
        out.mutable_im_my_buddy_verify_ack()->set_result(
            static_cast<KvProtos::ImMyBuddyVerifyAck::Result>(result(192)));
        *out.mutable_im_my_buddy_verify_ack()->mutable_policy() = user(uid).policy;
        session.send(out);
        break;
      }
      case 193: {
        const int r = result(194);
        // A queued kNoAnswer leaves the client without a reply and the policy unchanged.
        if (r == ImFrontend::kNoAnswer) break;
        if (r == 0) user(uid).policy = in.im_update_my_buddy_verify_req().policy();
        KvProto out = envelope(194);
        out.mutable_im_update_my_buddy_verify_ack()->set_result(
            static_cast<KvProtos::ImUpdateMyBuddyVerifyAck::Result>(r));
        session.send(out);
        break;
      }
      case 213: {
        KvProto out = envelope(214);
        out.mutable_update_ignore_push_ack()->set_result(
            static_cast<KvProtos::UpdateIgnorePushAck::Result>(result(214)));
        out.mutable_update_ignore_push_ack()->set_push_type(in.update_ignore_push_req().push_type());
        out.mutable_update_ignore_push_ack()->set_ignore(in.update_ignore_push_req().ignore());
        session.send(out);
        break;
      }
      case 230:
        onOtherClients(session);
        break;
      case 232:
        onKick(in, session);
        break;
      case 294:
        communityAcks.push_back(in.system_message_info2_ack().msg_id());
        break;
      case 315:
        // Passed on unchanged to the user's other sessions; the sender gets no answer.
        for (uint64_t id : sessionsOf(uid))
          if (id != session.id()) peer.send(id, in);
        break;
      case 334: {
        // Marks the session so that later deliveries pass it by. It remains signed in and still
        // gets direct answers, such as the 335 below. Another state lifts the mark.
        if (in.notify_online_status_req().state() == KvProtos::USER_STATE_DETAIL_OFFLINE)
          goneOffline.insert(session.id());
        else
          goneOffline.erase(session.id());
        KvProto out = envelope(335);
        // Called for its effect: it marks the empty message as present in the envelope.
        out.mutable_notify_online_status_ack();
        session.send(out);
        break;
      }
      case 344:
        onSetGenericStore(in, session);
        break;
      default:
        break;
    }
  }
};

// Hooks the shared state up to the account front end and the peer. Each handler holds its own
// share of the state, so one that runs after this object is gone still finds it. The state refers
// to peer and accounts without owning them, so both must outlive its use. A new case in `handle`
// also needs its type in the list below.
ImFrontend::ImFrontend(FrontendPeer& peer, AccountFrontend& accounts)
    : state_(std::make_shared<State>(peer, accounts)) {
  auto s = state_;
  accounts.setSignInListener([s](uint32_t uid, FrontendSession& session) { s->onSignIn(uid, session); });
  for (int type : {9,   60,  63,  64,  67,  68,  75,  78,  89,  91,  108, 149,
                   180, 186, 189, 191, 193, 230, 232, 294, 315, 334, 344})
    peer.onType(type, [s](const KvProto& in, FrontendSession& session) { s->handle(in, session); });
  // The push switch is shared with the channel service: this one answers the IM pushes only.
  peer.alsoOnType(213, [s](const KvProto& in, FrontendSession& session) {
    if (in.update_ignore_push_req().push_type() == KvProtos::PUSH_TYPE_IM) s->handle(in, session);
  });
  // After the account service has signed the session out.
  peer.alsoOnType(KvProto::LOGOUT_REQ,
                  [s](const KvProto&, FrontendSession& session) { s->onSignOut(session); });
  // A link that closes without a logout sends no terminal notice from here; just its offline mark
  // is dropped.
  peer.onSessionClosed([s](uint64_t session) {
    platform::MutexLock lock(s->mutex);
    s->goneOffline.erase(session);
  });
}

// Takes back only the sign-in listener; the peer's handlers stay registered and keep the state
// alive through their own shares.
ImFrontend::~ImFrontend() { state_->accounts.setSignInListener(nullptr); }

// Adds a user or updates one: fields left empty keep their stored or default value. Adding 10005
// with only the nick "eve" gives imid 110005, the default group and the default policy. The kept
// profile is dropped so the next request builds it from the new values, which is why `setProfile`
// has to come after this call.
void ImFrontend::addUser(PeerImUser user) {
  platform::MutexLock lock(state_->mutex);
  const uint32_t uid = user.uid;
  state_->user(uid);
  auto& stored = state_->users[uid];
  if (user.imid) stored.imid = user.imid;
  if (!user.nick.empty()) stored.nick = user.nick;
  if (!user.groups.empty()) stored.groups = user.groups;
  if (user.policy.has_type()) stored.policy = user.policy;
  state_->profiles.erase(uid);
}

// Replaces all groups at once and tells no one; clients see the new list at their next sign-in.
void ImFrontend::setGroups(uint32_t uid, std::vector<PeerImGroup> groups) {
  platform::MutexLock lock(state_->mutex);
  state_->user(uid).groups = std::move(groups);
}

std::vector<PeerImGroup> ImFrontend::groups(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->users.find(uid);
  return it == state_->users.end() ? std::vector<PeerImGroup>{} : it->second.groups;
}

// Appends to what is already queued for the type, so several calls add up in order.
void ImFrontend::queueResults(int answerType, std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  for (int r : results) state_->results[answerType].push_back(r);
}

// A second call before the sign-in overwrites the first; sign-ins after that one are type 1 again.
void ImFrontend::setNextClientType(uint32_t uid, uint32_t clientType) {
  platform::MutexLock lock(state_->mutex);
  state_->nextClientType[uid] = clientType;
}

// Tells the user's other sessions that the client of the given type changed its state. With
// session 4 of type 1 and session 5 of type 2, a call for type 2 sends one notice to session 4.
// The result says whether such a client was found, even if there was no other session to tell.
bool ImFrontend::setClientStatus(uint32_t uid, uint32_t clientType, uint32_t status) {
  // The peer's sessions are read and the notices sent outside this service's lock: the peer's thread takes
  // the peer's lock first and this one inside it, in every handler.
  std::vector<uint64_t> sessions = state_->signedInSessionsOf(uid);
  // Collected under the lock, since `terminalNotice` reads the client types, and sent once it is
  // released.
  std::vector<std::pair<uint64_t, KvProto>> notices;
  bool found = false;
  {
    platform::MutexLock lock(state_->mutex);
    sessions = state_->online(sessions);
    for (uint64_t id : sessions) {
      auto type = state_->clientTypes.find(id);
      if ((type == state_->clientTypes.end() ? 1 : type->second) != clientType) continue;
      const KvProto out = state_->terminalNotice(id, status);
      for (uint64_t other : sessions)
        if (other != id) notices.emplace_back(other, out);
      found = true;
    }
  }
  for (const auto& [id, out] : notices) state_->peer.send(id, out);
  return found;
}

void ImFrontend::addSignInNotice(uint32_t msgId, const std::string& body) {
  platform::MutexLock lock(state_->mutex);
  state_->signInNotices.emplace_back(msgId, body);
}

// Goes to every open signed-in session of all users, even those that told they go offline. It
// needs no lock here, as it uses none of the guarded tables. In the loop `send` stands before `||
// sent`, so a first success does not skip the remaining sessions.
bool ImFrontend::pushCommunityNotice(uint32_t msgId, const std::string& body) {
  const KvProto out = communityNotice(msgId, body);
  bool sent = false;
  for (const auto& s : state_->peer.sessions())
    if (s.open && state_->accounts.sessionUid(s.id) != 0) sent = state_->peer.send(s.id, out) || sent;
  return sent;
}

std::vector<uint32_t> ImFrontend::communityAcks() const {
  platform::MutexLock lock(state_->mutex);
  return state_->communityAcks;
}

// Counts messages until they are acknowledged, so those already sent in an open batch are
// included. The other envelopes kept for the user are not.
size_t ImFrontend::offlineCount(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->offline.find(uid);
  return it == state_->offline.end() ? 0 : it->second.size();
}

// A batch from an earlier sign-in that was never acknowledged still counts.
size_t ImFrontend::unacknowledgedBatches() const {
  platform::MutexLock lock(state_->mutex);
  return state_->batches.size();
}

bool ImFrontend::hidden(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->hidden.find(uid);
  return it != state_->hidden.end() && it->second;
}

std::vector<uint32_t> ImFrontend::blackList(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->black.find(uid);
  return it == state_->black.end() ? std::vector<uint32_t>{} : it->second;
}

// Does not build a profile: it is empty until a handler has needed one or the test has set one.
std::optional<KvProtos::ImUserDetail> ImFrontend::profile(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->profiles.find(uid);
  if (it == state_->profiles.end()) return std::nullopt;
  return it->second;
}

// A handler that has already copied the old listener may still call it once after this returns.
void ImFrontend::setPictureRemovedListener(std::function<void(uint32_t uid, int32_t picture)> listener) {
  platform::MutexLock lock(state_->mutex);
  state_->pictureRemovedListener = std::move(listener);
}

// Applies to sign-ins from now on; sessions already signed in are sent nothing.
void ImFrontend::setProfileAfterLogin(bool send) {
  platform::MutexLock lock(state_->mutex);
  state_->profileAfterLogin = send;
}

// Only the uid is forced to match; the imid stays as given, unlike in a client's own edit (89).
void ImFrontend::setProfile(uint32_t uid, KvProtos::ImUserDetail detail) {
  platform::MutexLock lock(state_->mutex);
  detail.mutable_im_user_info()->mutable_user_info()->set_uid(uid);
  state_->profiles[uid] = std::move(detail);
}

std::vector<std::string> ImFrontend::portraitUrls(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->portraitUrls.find(uid);
  return it == state_->portraitUrls.end() ? std::vector<std::string>{} : it->second;
}

std::vector<int32_t> ImFrontend::removedPictures(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->removedPictures.find(uid);
  return it == state_->removedPictures.end() ? std::vector<int32_t>{} : it->second;
}

// Takes no lock here: the pointer never changes and the table has its own mutex.
std::optional<std::string> ImFrontend::genericStore(uint32_t uid, uint32_t type) const {
  return state_->stores->get(uid, type);
}

// Empty for a user no one has added or asked about, while the handlers would make him with
// defaults.
std::optional<KvProtos::MyBuddyVerify> ImFrontend::policy(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->users.find(uid);
  if (it == state_->users.end()) return std::nullopt;
  return it->second.policy;
}

}  // namespace kivotest
