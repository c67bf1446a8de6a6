/*
 * Plays the channel server: it keeps scripted channels and users, plus the place of each
 * connection, and answers the clients' requests from them. A join sets a connection's place, a
 * visit changes the sub-channel half of it, and a quit or a closed connection erases it; faces,
 * lists, names and details are looked up through that place. After joins, visits and departures
 * the others in the channel are sent its counts. One mutex guards the tables, and it is released
 * before outside lookups are called or other connections are sent to. The constructor also builds
 * the directory, video and room services, and lets the last two read the places.
 */
#include "testing/peers/frontend/ChannelFrontend.h"

#include <algorithm>
#include <functional>
#include <set>

#include "platform/core/ThreadAnnotations.h"
#include "utils/codec/HashUtils.h"

namespace kivotest {
namespace {

using KvProtos::KvProto;

// Listed as the parent of the top channel, so that the root of the tree is not taken for a child
// of some sid.
constexpr uint32_t kNoParent = 0xFFFFFFFFu;

// Unlike a plain 0, -1 tells the caller to work out the result itself. A queued 0 forces success,
// for instance a move past a wrong password. A queued negative number acts as "nothing queued" for
// one request: {-1, 2} lets the first be answered normally and gives 2 to the second.
int popResult(std::deque<int>& queue) {
  if (queue.empty()) return -1;
  int r = queue.front();
  queue.pop_front();
  return r;
}

// Used for both the join answer and the media change push, so the two describe a proxy in the same
// way. The numbers are copied as they stand.
void fillServer(KvProtos::ServerInfo* server, const PeerMediaProxy& proxy) {
  server->set_ipv4(proxy.ipv4);
  auto* tcp = server->mutable_tcp_ports();
  for (uint32_t p : proxy.tcpPorts) tcp->add_port(p);
  auto* udp = server->mutable_udp_ports();
  for (uint32_t p : proxy.udpPorts) udp->add_port(p);
  server->set_isp_type(static_cast<KvProtos::IspType>(proxy.ispType));
}

}  // namespace

struct ChannelFrontend::State {
  mutable platform::Mutex mutex;
  std::map<uint32_t, PeerChannel> channels GUARDED_BY(mutex);
  std::map<uint32_t, PeerChannelUser> users GUARDED_BY(mutex);
  // The pair is top channel and sub-channel. A second value of 0 means no sub-channel was given
  // yet, and counts as being in the top channel itself: {100, 0} and {100, 100} are the same spot
  // for countIn.
  std::map<uint64_t, std::pair<uint32_t, uint32_t>> places GUARDED_BY(mutex);  // by connection
  // A connection whose user is unknown has a place but no entry here, so it gets channel answers
  // yet is neither counted nor listed.
  std::map<uint64_t, uint32_t> placedUids GUARDED_BY(mutex);                   // who each placed one is
  // Belongs to another service, so it is copied out under the lock and called without it.
  std::function<uint32_t(uint64_t session)> uidLookup GUARDED_BY(mutex);
  // Each of the three queues gives its front to the next request of its kind, ahead of the result
  // the tables would give.
  std::deque<int> joinResults GUARDED_BY(mutex);
  std::deque<int> moveResults GUARDED_BY(mutex);
  std::deque<int> friendResults GUARDED_BY(mutex);
  // When set, the join answer names this sid instead of the channel's own.
  std::optional<uint32_t> joinAnswerSid GUARDED_BY(mutex);
  bool answerJoins GUARDED_BY(mutex) = true;
  PeerJoinFollowUps followUps GUARDED_BY(mutex);
  // The sub-channel of a started live that a connection joins the channel of (set once, before start).
  std::function<std::optional<uint32_t>(uint64_t session, uint32_t sid)> liveSubChannel;
  FrontendPeer* peer = nullptr;  // set once, before any handler runs

  // Null when the connection has no place or its channel is not in the table. The pointer leads
  // into the map, so it must not be kept once the mutex is released.
  const PeerChannel* channelOf(uint64_t session) const REQUIRES(mutex) {
    auto place = places.find(session);
    if (place == places.end()) return nullptr;
    auto it = channels.find(place->second.first);
    return it == channels.end() ? nullptr : &it->second;
  }
  // Looks among the sub-channels only: the top channel's own sid gives null. Use inTree where the
  // top channel counts too.
  static const PeerSubChannel* sub(const PeerChannel& channel, uint32_t sid) {
    for (const auto& s : channel.subs)
      if (s.sid == sid) return &s;
    return nullptr;
  }
  static bool inTree(const PeerChannel& channel, uint32_t sid) {
    return sid == channel.sid || sub(channel, sid) != nullptr;
  }

  // The connection's signed-in user, asked outside the state's lock (0: unknown).
  uint32_t uidOf(uint64_t session) {
    // Takes the mutex for the copy, so the caller must not hold it. Without a lookup the user is
    // 0, which join treats as unknown.
    std::function<uint32_t(uint64_t)> lookup;
    {
      platform::MutexLock lock(mutex);
      lookup = uidLookup;
    }
    return lookup ? lookup(session) : 0;
  }
  // A signed-in user's record: the one added, else his uid alone (a visitor the service has no card of).
  PeerChannelUser recordOf(uint32_t uid) const REQUIRES(mutex) {
    auto it = users.find(uid);
    if (it != users.end()) return it->second;
    PeerChannelUser bare;
    bare.uid = uid;
    return bare;
  }
  // Where a user is: the place of his connection while one is in a channel, else the place set for him.
  std::pair<uint32_t, uint32_t> placeOfUser(uint32_t uid) const REQUIRES(mutex) {
    // With two connections of one user in channels, the lower session id decides, as the map is
    // ordered by it.
    for (const auto& [session, who] : placedUids) {
      auto place = places.find(session);
      if (who == uid && place != places.end()) return place->second;
    }
    // {0, 0} means nowhere; onFriendPlace tests the first value for it.
    auto it = users.find(uid);
    return it == users.end() ? std::pair<uint32_t, uint32_t>{0, 0}
                             : std::pair{it->second.sid, it->second.subsid};
  }
  // How many are in a channel or sub-channel: the crowd the service counts without listing it, and the users
  // and connections there (the top channel: those in the top channel itself), so that a sub-channel's count
  // is its user list's length.
  uint32_t countIn(const PeerChannel& channel, uint32_t sid) const REQUIRES(mutex) {
    // A set, so that a user who has both a record and a connection here counts once. With a crowd
    // of 50, user 7 recorded and connected, and user 8 only connected, the count is 52.
    std::set<uint32_t> present;
    for (const auto& [uid, user] : users) {
      const auto place = placeOfUser(uid);
      // A place without a sub-channel belongs to the top channel: {100, 0} counts for 100, while
      // {100, 205} counts for 205 and not for 100.
      if (place.first == channel.sid && (place.second ? place.second : place.first) == sid) present.insert(uid);
    }
    // Adds the signed-in users who have no record and so were missed by the first loop.
    for (const auto& [session, uid] : placedUids) {
      auto place = places.find(session);
      if (place != places.end() && (place->second.second ? place->second.second : place->second.first) == sid)
        present.insert(uid);
    }
    auto base = channel.counts.find(sid);
    return (base == channel.counts.end() ? 0 : base->second) + static_cast<uint32_t>(present.size());
  }

  KvProto countsOf(const PeerChannel& channel, std::vector<uint32_t> sids) const REQUIRES(mutex) {
    KvProto out;
    out.set_type(KvProto::SESSION_ONLINE_COUNT_ACK);
    auto* ack = out.mutable_session_online_count_ack();
    ack->set_result(KvProtos::SessionOnlineCountAck::RESULT_SUCCESS);
    // An empty list asks for the whole tree, the top channel first. pushCounts relies on this, and
    // so does a count request that names no sids.
    if (sids.empty()) {
      sids.push_back(channel.sid);
      for (const auto& s : channel.subs) sids.push_back(s.sid);
    }
    for (uint32_t sid : sids) {
      auto* count = ack->add_counts();
      count->set_sid(sid);
      count->set_count(countIn(channel, sid));
    }
    return out;
  }

  // The top channel a connection is in, 0 for none.
  uint32_t topOf(uint64_t session) const REQUIRES(mutex) {
    auto place = places.find(session);
    return place == places.end() ? 0 : place->second.first;
  }

  // When somebody comes, moves or goes, everyone else in the channel is told its new counts (sent outside
  // the state's lock: the peer takes its own to send).
  void pushCounts(uint32_t top, uint64_t except) {
    std::vector<std::pair<uint64_t, KvProto>> out;
    {
      platform::MutexLock lock(mutex);
      auto it = channels.find(top);
      // A top of 0 stands for no channel. Callers pass what topOf gave them without checking it,
      // so a first join or a second departure ends quietly here.
      if (top == 0 || it == channels.end() || !peer) return;
      // The counts are worked out once, and each listener gets the same envelope for the whole
      // tree.
      const KvProto counts = countsOf(it->second, {});
      // The connection that caused the change is left out; it learns of its own move from its
      // answer.
      for (const auto& [session, place] : places)
        if (place.first == top && session != except) out.emplace_back(session, counts);
    }
    for (const auto& [session, counts] : out) peer->send(session, counts);
  }

  // A sid that is neither the top channel nor one of its subs gives a detail with the sid alone,
  // so callers make sure of the sid first. Of a password only its presence is told.
  KvProtos::SessionDetail detailOf(const PeerChannel& channel, uint32_t sid) const {
    KvProtos::SessionDetail detail;
    detail.set_sid(sid);
    if (sid == channel.sid) {
      detail.set_name(channel.name);
      detail.set_style(KvProtos::SessionDetail::STYLE_FREE);
      detail.set_has_password(false);
      detail.set_sub_member_only(channel.subMemberOnly);
      detail.set_forbidden_guest_in_top_channel(channel.forbiddenGuestInTopChannel);
    } else if (const auto* s = sub(channel, sid)) {
      detail.set_name(s->name);
      detail.set_pid(s->pid);
      detail.set_style(static_cast<KvProtos::SessionDetail::Style>(s->style));
      detail.set_has_password(!s->password.empty());
      detail.set_sort(s->sort);
      detail.set_guest_cannot_enter(s->guestCannotEnter);
    }
    return detail;
  }

  // A user's roles are per channel, so each one goes out with the sid it holds for.
  void fillUser(KvProtos::SessionUserInfo* out, const PeerChannelUser& user) const {
    auto* card = out->mutable_user();
    card->set_uid(user.uid);
    card->set_nick_name(user.nickname);
    card->set_gender(static_cast<KvProtos::Gender>(user.gender));
    for (const auto& [sid, rank] : user.roles) {
      auto* role = out->add_roles();
      role->set_sid(sid);
      role->set_role(static_cast<KvProtos::SessionRole>(rank));
    }
  }

  // The place is read before and after because join may refuse, stay silent or move the
  // connection, and does not say which. Going from 100 to 200 tells those left in 100 and then
  // those in 200. The lock cannot span the whole, as join and pushCounts take it themselves.
  void onJoin(const KvProto& in, FrontendSession& session) {
    uint32_t before = 0;
    {
      platform::MutexLock lock(mutex);
      before = topOf(session.id());
    }
    join(in, session);
    uint32_t after = 0;
    {
      platform::MutexLock lock(mutex);
      after = topOf(session.id());
    }
    // Without this test, joining the same channel again would send its counts to the others twice.
    if (before != after) pushCounts(before, session.id());
    pushCounts(after, session.id());
  }

  void join(const KvProto& in, FrontendSession& session) {
    // Both outside questions are asked before the lock is taken. The video service was given
    // placeOf, which takes this same mutex, so asking it from under the lock could hang.
    const uint32_t uid = uidOf(session.id());
    const std::optional<uint32_t> liveSub =
        liveSubChannel && in.has_join_session_req() ? liveSubChannel(session.id(), in.join_session_req().sid())
                                                    : std::nullopt;
    platform::MutexLock lock(mutex);
    // A silenced join returns before popResult, so the queued results are still there when answers
    // are switched on again.
    if (!answerJoins || !in.has_join_session_req()) return;
    const uint32_t asked = in.join_session_req().sid();
    auto it = channels.find(asked);
    int result = popResult(joinResults);
    // A queued result replaces the check of the table; otherwise an unknown sid is answered as not
    // existing.
    if (result < 0) result = it == channels.end() ? KvProtos::JoinSessionAck::RESULT_NOT_EXIST : 0;
    KvProto out;
    out.set_type(KvProto::JOIN_SESSION_ACK);
    auto* ack = out.mutable_join_session_ack();
    ack->set_result(static_cast<KvProtos::JoinSessionAck::Result>(result));
    // The second half matters for a queued 0 with an unknown channel: the answer is a bare
    // success, and no place is set, since there is no channel to describe.
    if (result != 0 || it == channels.end()) {
      session.send(out);
      return;
    }
    const PeerChannel& channel = it->second;
    ack->set_asid(channel.asid);
    ack->set_sid(joinAnswerSid.value_or(channel.sid));
    for (const auto& proxy : channel.proxies) fillServer(ack->add_media_proxies(), proxy);
    ack->set_timestamp(channel.timestamp);
    ack->set_app_type(static_cast<KvProtos::JoinSessionAck::AppType>(channel.appType));
    ack->set_trans_mode(channel.transMode);
    ack->set_num_of_low(channel.numOfLow);
    ack->set_num_of_high(channel.numOfHigh);
    ack->set_text_chat_type(static_cast<KvProtos::JoinSessionAck::TextChat>(channel.textChatType));
    // The answer goes out ahead of the follow-ups below, which are sent with the delay set for
    // them.
    session.send(out);
    // An answer that names another channel ends the exchange: the connection gets no place and no
    // follow-ups. With channel 100 and an answer sid of 999, its next face request fails.
    if (joinAnswerSid && *joinAnswerSid != channel.sid) return;
    // A broadcaster who has started a live is put in its sub-channel.
    const uint32_t entry = liveSub && sub(channel, *liveSub) ? *liveSub
                           : channel.entrySid                ? channel.entrySid
                                                             : channel.sid;
    // Overwrites any earlier place, so a join needs no quit before it. The sub-channel half stays
    // 0 unless the move below is sent.
    places[session.id()] = {channel.sid, 0};
    // Lets counts and user lists include this connection's user. An unknown one is left out, as 0
    // would show up as a user of its own.
    if (uid != 0) placedUids[session.id()] = uid;
    FrontendSendOptions later;
    later.delayMs = followUps.delayMs;
    if (followUps.sendReal) {
      KvProto real;
      real.set_type(KvProto::JOIN_SESSION_REAL);
      real.mutable_join_session_real()->set_asid(channel.asid);
      real.mutable_join_session_real()->set_sid(channel.sid);
      session.send(real, later);
    }
    if (followUps.sendMove) {
      // The place changes at once, though the client hears of it only after the delay. With top
      // channel 100 and entry 205, it goes from {100, 0} to {100, 205} here.
      places[session.id()].second = entry;
      KvProto move;
      move.set_type(KvProto::SUB_SESSION_CHANGED);
      move.mutable_sub_session_changed()->set_result(KvProtos::SubSessionChanged::RESULT_MOVED);
      move.mutable_sub_session_changed()->set_subsid(entry);
      session.send(move, later);
    }
    // One notice for each app of the channel, sent even when both other follow-ups are switched
    // off.
    for (int32_t app : channel.apps) {
      KvProto added;
      added.set_type(KvProto::APP_ADDED_NOTIFY);
      added.mutable_app_added_notify()->set_app_type(static_cast<KvProtos::AppType>(app));
      session.send(added, later);
    }
  }

  void onFace(const KvProto&, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    KvProto out;
    out.set_type(KvProto::SESSION_FACE_ACK);
    auto* ack = out.mutable_session_face_ack();
    // The channel is the one the connection is in; the request's own content is not read. Before a
    // join or after a quit this is null, and the answer is a failure.
    const PeerChannel* channel = channelOf(session.id());
    if (!channel) {
      ack->set_result(KvProtos::SessionFaceAck::RESULT_FAILURE_1);
      session.send(out);
      return;
    }
    ack->set_result(KvProtos::SessionFaceAck::RESULT_SUCCESS);
    ack->set_sid(channel->sid);
    if (!channel->logo.empty()) ack->set_logo_url(channel->logo);
    *ack->mutable_top_detail() = detailOf(*channel, channel->sid);
    for (uint32_t sid : channel->textDisabledSids) ack->add_text_disabled_sids(sid);
    session.send(out);
  }

  void onListAll(const KvProto&, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    KvProto out;
    out.set_type(KvProto::SUB_SESSION_LIST_ALL_ACK);
    auto* ack = out.mutable_sub_session_list_all_ack();
    const PeerChannel* channel = channelOf(session.id());
    ack->set_result(channel ? KvProtos::SubSessionListAllAck::RESULT_SUCCESS
                            : KvProtos::SubSessionListAllAck::RESULT_FAILURE_1);
    if (channel) {
      // Deepest first: a child is listed before its parent.
      for (auto s = channel->subs.rbegin(); s != channel->subs.rend(); ++s) {
        auto* pair = ack->add_pairs();
        pair->set_sid(s->sid);
        pair->set_pid(s->pid);
      }
      // The top channel closes the list. Subs 201 under 100 and 202 under 201, stored in that
      // order, come out as (202, 201), (201, 100) and then 100 without a parent.
      auto* top = ack->add_pairs();
      top->set_sid(channel->sid);
      top->set_pid(kNoParent);
    }
    session.send(out);
  }

  void onNames(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    KvProto out;
    out.set_type(KvProto::SUB_SESSION_NAMES_ACK);
    auto* ack = out.mutable_sub_session_names_ack();
    // Reports success even outside a channel, then with no names. A sid that is not in the tree
    // still gets an entry, holding nothing but the sid.
    ack->set_result(KvProtos::SubSessionNamesAck::RESULT_SUCCESS);
    if (const PeerChannel* channel = channelOf(session.id())) {
      for (uint32_t sid : in.sub_session_names_req().sids()) {
        auto* name = ack->add_names();
        name->set_sid(sid);
        if (sid == channel->sid) {
          name->set_name(channel->name);
          name->set_has_password(false);
        } else if (const auto* s = sub(*channel, sid)) {
          name->set_name(s->name);
          name->set_has_password(!s->password.empty());
          name->set_sort(s->sort);
        }
      }
    }
    session.send(out);
  }

  void onDetail(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    KvProto out;
    out.set_type(KvProto::SUB_SESSION_DETAIL_ACK);
    auto* ack = out.mutable_sub_session_detail_ack();
    const PeerChannel* channel = channelOf(session.id());
    const uint32_t sid = in.sub_session_detail_req().subsid();
    // Keeps a sid from outside the tree away from detailOf, which would give back a nearly empty
    // detail as if it were a channel.
    if (!channel || !inTree(*channel, sid)) {
      ack->set_result(KvProtos::SubSessionDetailAck::RESULT_FAILURE_1);
    } else {
      ack->set_result(KvProtos::SubSessionDetailAck::RESULT_SUCCESS);
      *ack->mutable_detail() = detailOf(*channel, sid);
    }
    session.send(out);
  }

  // Split in two because visit holds the mutex to its end and pushCounts takes it again. The top
  // channel does not change by a visit, so reading it afterwards is enough. A refused move sends
  // the counts too.
  void onVisit(const KvProto& in, FrontendSession& session) {
    visit(in, session);
    uint32_t top = 0;
    {
      platform::MutexLock lock(mutex);
      top = topOf(session.id());
    }
    pushCounts(top, session.id());
  }

  void visit(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const auto& req = in.visit_subsession();
    const PeerChannel* channel = channelOf(session.id());
    // Popped before the checks, so a queued result decides even over the password or an unknown
    // sub-channel.
    int result = popResult(moveResults);
    if (result < 0) {
      // The top channel is part of the tree, so moving back to it is allowed. It has no password
      // here, as sub() does not find it.
      if (!channel || !inTree(*channel, req.subsid())) {
        result = KvProtos::SubSessionChanged::RESULT_REFUSED;
      } else if (const auto* s = sub(*channel, req.subsid()); s && !s->password.empty()) {
        // The client sends the MD5 of the password in hex, not the password. The strings are
        // compared as they are, so the hex digits must also agree in letter case.
        const bool right =
            req.has_password_md5() && req.password_md5() == HashUtils::md5HexString(s->password);
        result = right ? 0 : KvProtos::SubSessionChanged::RESULT_NO_PERMISSION;
      } else {
        result = 0;
      }
    }
    KvProto out;
    out.set_type(KvProto::SUB_SESSION_CHANGED);
    auto* changed = out.mutable_sub_session_changed();
    changed->set_result(static_cast<KvProtos::SubSessionChanged::Result>(result));
    // Repeated on refusal as well, so the client knows which move failed.
    changed->set_subsid(req.subsid());
    // Only the sub-channel half changes, and only on success; after a refusal the connection stays
    // where it was.
    if (result == 0) places[session.id()].second = req.subsid();
    session.send(out);
  }

  void onUserList(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const uint32_t subsid = in.sub_session_user_list_req().subsid();
    KvProto out;
    out.set_type(KvProto::SUB_SESSION_USER_LIST_ACK);
    auto* ack = out.mutable_sub_session_user_list_ack();
    ack->set_result(KvProtos::SubSessionUserListAck::RESULT_SUCCESS);
    ack->set_subsid(subsid);
    // Recorded users are gone through first, connected ones second; this set keeps a user found by
    // both from being listed twice.
    std::set<uint32_t> listed;
    // The record's own place is not enough, since a connection outranks it. User 7, recorded in
    // 205 but connected in 206, is skipped here for 205 and picked up for 206 by the loop below.
    for (const auto& [uid, user] : users)
      if (user.subsid == subsid && placeOfUser(uid).second == subsid && listed.insert(uid).second)
        fillUser(ack->add_users(), user);
    for (const auto& [connection, uid] : placedUids) {
      auto place = places.find(connection);
      if (place != places.end() && place->second.second == subsid && listed.insert(uid).second)
        fillUser(ack->add_users(), recordOf(uid));
    }
    session.send(out);
  }

  void onUserInfo(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    KvProto out;
    out.set_type(KvProto::SESSION_USER_INFO_ACK);
    auto* ack = out.mutable_session_user_info_ack();
    ack->set_result(KvProtos::SessionUserInfoAck::RESULT_SUCCESS);
    // Users known by their connection alone are answered for too. An asked uid that is neither
    // recorded nor placed is simply left out, and the result is still success.
    std::set<uint32_t> signedIn;
    for (const auto& [connection, uid] : placedUids) signedIn.insert(uid);
    for (uint32_t uid : in.session_user_info_req().uids())
      if (users.count(uid) || signedIn.count(uid)) fillUser(ack->add_users(), recordOf(uid));
    session.send(out);
  }

  // A connection's place is freed when it quits its channel and when it closes.
  void leave(uint64_t session) {
    uint32_t top = 0;
    {
      platform::MutexLock lock(mutex);
      // Read before the place is erased, as afterwards nobody could tell whose counts have
      // changed. When a connection quits and later closes, the second call finds 0 here and tells
      // nobody.
      top = topOf(session);
      places.erase(session);
      placedUids.erase(session);
    }
    pushCounts(top, session);
  }

  void onQuit(const KvProto& in, FrontendSession& session) {
    // Called without the mutex, which leave takes itself. The others get their new counts before
    // the quitting client gets its answer, and that answer is the same if it was in no channel.
    leave(session.id());
    KvProto out;
    out.set_type(KvProto::QUIT_SESSION_ACK);
    out.mutable_quit_session_ack()->set_result(KvProtos::QuitSessionAck::RESULT_LEFT);
    out.mutable_quit_session_ack()->set_sid(in.quit_session_req().sid());
    session.send(out);
  }

  void onCount(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const PeerChannel* channel = channelOf(session.id());
    // Outside a channel the answer is a success without counts, not a failure.
    if (!channel) {
      KvProto out;
      out.set_type(KvProto::SESSION_ONLINE_COUNT_ACK);
      out.mutable_session_online_count_ack()->set_result(KvProtos::SessionOnlineCountAck::RESULT_SUCCESS);
      session.send(out);
      return;
    }
    session.send(countsOf(*channel, {in.session_online_count_req().sids().begin(),
                                     in.session_online_count_req().sids().end()}));
  }

  // Says where a user is, for any uid and without regard to the asker's own place.
  void onFriendPlace(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const uint32_t uid = in.session_user_subsession_req().uid();
    KvProto out;
    out.set_type(KvProto::SESSION_USER_SUBSESSION_ACK);
    auto* ack = out.mutable_session_user_subsession_ack();
    const auto where = placeOfUser(uid);
    int result = popResult(friendResults);
    // Without a queued result, 0 means found and 1 that the user is nowhere.
    if (result < 0) result = where.first == 0 ? 1 : 0;
    ack->set_result(static_cast<KvProtos::SessionUserSubsessionAck::Result>(result));
    // A queued 0 for a user who is nowhere gives a success without a place, rather than one that
    // points to channel 0.
    if (result == 0 && where.first != 0) {
      auto* place = ack->mutable_user_subsession();
      place->set_uid(uid);
      place->set_sid(where.first);
      place->set_subsid(where.second);
    }
    session.send(out);
  }

  void onQueueStatus(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const uint32_t sid = in.session_micqueue_status_req().sid();
    KvProto out;
    out.set_type(KvProto::SESSION_MICQUEUE_STATUS_ACK);
    auto* ack = out.mutable_session_micqueue_status_ack();
    ack->set_sid(sid);
    // Goes by the sid asked for, not by the connection's place. An unknown sid, or a
    // sub-channel's, gets an answer with no statuses.
    auto it = channels.find(sid);
    if (it != channels.end()) {
      for (const auto& [subsid, uid] : it->second.queueLeaders) {
        auto* status = ack->add_statuses();
        status->set_subsid(subsid);
        status->set_uid(uid);
      }
    }
    session.send(out);
  }
};

ChannelFrontend::ChannelFrontend(FrontendPeer& peer) : state_(std::make_shared<State>()), peer_(peer) {
  auto s = state_;
  // Set before the first handler is bound, as pushCounts reads it without any check of whether
  // set-up is complete.
  s->peer = &peer_;
  auto bind = [&](KvProto::Type type, void (State::*handler)(const KvProto&, FrontendSession&)) {
    // The handler copies the shared pointer to the state, which is what keeps the state in being
    // for it.
    peer_.onType(type, [s, handler](const KvProto& in, FrontendSession& session) {
      (s.get()->*handler)(in, session);
    });
  };
  bind(KvProto::JOIN_SESSION_REQ, &State::onJoin);
  bind(KvProto::SESSION_FACE_REQ, &State::onFace);
  bind(KvProto::SUB_SESSION_LIST_ALL_REQ, &State::onListAll);
  bind(KvProto::SUB_SESSION_NAMES_REQ, &State::onNames);
  bind(KvProto::SUB_SESSION_DETAIL_REQ, &State::onDetail);
  bind(KvProto::VISIT_SUBSESSION, &State::onVisit);
  bind(KvProto::SUB_SESSION_USER_LIST_REQ, &State::onUserList);
  bind(KvProto::SESSION_USER_INFO_REQ, &State::onUserInfo);
  bind(KvProto::QUIT_SESSION_REQ, &State::onQuit);
  bind(KvProto::SESSION_ONLINE_COUNT_REQ, &State::onCount);
  bind(KvProto::SESSION_USER_SUBSESSION_REQ, &State::onFriendPlace);
  bind(KvProto::SESSION_MICQUEUE_STATUS_REQ, &State::onQueueStatus);
  // Frees the place of a connection that closes without a quit; otherwise it would go on being
  // counted.
  peer_.onSessionClosed([s](uint64_t session) { s->leave(session); });
  directory_ = std::make_unique<ChannelDirectoryService>(peer_);

  // The room service reads where the connections are.
  ChannelRoomService::Directory directory;
  // Takes the state's mutex, so whoever calls it must not be holding that mutex already.
  directory.placeOf = [s](uint64_t session) {
    platform::MutexLock lock(s->mutex);
    auto it = s->places.find(session);
    return it == s->places.end() ? std::pair<uint32_t, uint32_t>{0, 0} : it->second;
  };
  // A sub-channel's sid stands for its whole channel: with 205 under 100, asking for 205 gives the
  // connections anywhere in 100.
  directory.sessionsInChannelOf = [s](uint32_t sid) {
    platform::MutexLock lock(s->mutex);
    std::vector<uint64_t> sessions;
    for (const auto& [session, place] : s->places) {
      auto channel = s->channels.find(place.first);
      if (channel != s->channels.end() && State::inTree(channel->second, sid)) sessions.push_back(session);
    }
    return sessions;
  };
  // Takes its copy of placeOf before the directory is moved into the room service below. The other
  // order would pass on a function already moved from.
  video_ = std::make_unique<ChannelVideoService>(peer_, directory.placeOf);
  s->liveSubChannel = [video = video_.get()](uint64_t session, uint32_t sid) {
    return video->liveSubChannel(session, sid);
  };
  room_ = std::make_unique<ChannelRoomService>(peer_, std::move(directory));
}

// The handlers hold the state, so they stay valid after this object is gone.
ChannelFrontend::~ChannelFrontend() = default;

// Replaces a channel of the same sid as a whole. Connections in it keep their places and see the
// new data from their next request.
void ChannelFrontend::addChannel(PeerChannel channel) {
  platform::MutexLock lock(state_->mutex);
  const uint32_t sid = channel.sid;
  state_->channels[sid] = std::move(channel);
}

// Also replaces the place given by setUserPlace, as that is part of the record.
void ChannelFrontend::addUser(PeerChannelUser user) {
  platform::MutexLock lock(state_->mutex);
  const uint32_t uid = user.uid;
  state_->users[uid] = std::move(user);
}

void ChannelFrontend::setUidLookup(std::function<uint32_t(uint64_t session)> lookup) {
  platform::MutexLock lock(state_->mutex);
  state_->uidLookup = std::move(lookup);
}

// Makes a record holding little but the uid if there is none, and leaves the other fields of an
// existing one alone. The place counts only while no connection of the user is in a channel, and
// nobody is sent new counts for it.
void ChannelFrontend::setUserPlace(uint32_t uid, uint32_t sid, uint32_t subsid) {
  platform::MutexLock lock(state_->mutex);
  auto& user = state_->users[uid];
  user.uid = uid;
  user.sid = sid;
  user.subsid = subsid;
}

// Goes behind the results still waiting, as in the two functions below.
void ChannelFrontend::queueJoinResults(std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  state_->joinResults.insert(state_->joinResults.end(), results.begin(), results.end());
}

void ChannelFrontend::queueMoveResults(std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  state_->moveResults.insert(state_->moveResults.end(), results.begin(), results.end());
}

void ChannelFrontend::queueFriendPlaceResults(std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  state_->friendResults.insert(state_->friendResults.end(), results.begin(), results.end());
}

// An empty value brings back the channel's own sid.
void ChannelFrontend::setJoinAnswerSid(std::optional<uint32_t> sid) {
  platform::MutexLock lock(state_->mutex);
  state_->joinAnswerSid = sid;
}

void ChannelFrontend::setAnswerJoins(bool answer) {
  platform::MutexLock lock(state_->mutex);
  state_->answerJoins = answer;
}

// Applies to later joins; messages already sent with a delay keep the old one.
void ChannelFrontend::setJoinFollowUps(PeerJoinFollowUps followUps) {
  platform::MutexLock lock(state_->mutex);
  state_->followUps = followUps;
}

// {0, 0} for a connection in no channel. The value is a copy and may be out of date as soon as it
// is returned.
std::pair<uint32_t, uint32_t> ChannelFrontend::placeOf(uint64_t session) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->places.find(session);
  return it == state_->places.end() ? std::pair<uint32_t, uint32_t>{0, 0} : it->second;
}

// The pushes build their envelope and send it without holding the state's lock: the peer's own lock is
// taken by send, and the peer's thread takes the two the other way round.
bool ChannelFrontend::pushDetailChanged(const KvProtos::SessionDetail& detail) {
  KvProto out;
  out.set_type(KvProto::SUB_SESSION_DETAIL_CHANGED);
  *out.mutable_sub_session_detail_changed()->mutable_detail() = detail;
  return peer_.send(out);
}

bool ChannelFrontend::setSubChannelStyle(uint32_t subSid, int32_t style) {
  // Filled under the lock and used after it, so the push does not read the tables.
  KvProtos::SessionDetail detail;
  {
    platform::MutexLock lock(state_->mutex);
    bool found = false;
    // A sub sid may sit in more than one channel: each match is changed, and the detail pushed is
    // that of the last one found.
    for (auto& [sid, channel] : state_->channels) {
      for (auto& s : channel.subs) {
        if (s.sid != subSid) continue;
        s.style = style;
        detail = state_->detailOf(channel, subSid);
        found = true;
      }
    }
    // An unknown sub-channel changes and sends nothing. Once it is found, the new style stays even
    // if the push then returns false.
    if (!found) return false;
  }
  return pushDetailChanged(detail);
}

bool ChannelFrontend::pushSessionEvent(int event, std::optional<uint32_t> targetSid) {
  KvProto out;
  out.set_type(KvProto::SESSION_EVENT);
  out.mutable_session_event()->set_event(static_cast<KvProtos::SessionEvent::Event>(event));
  // Left unset when not given, so the client can tell "no target" from a target of 0.
  if (targetSid) out.mutable_session_event()->set_target_sid(*targetSid);
  return peer_.send(out);
}

// Sends the proxies given here and does not store them: a later join still names those of the
// channel's record.
bool ChannelFrontend::pushMediaInfoChanged(int type, const std::vector<PeerMediaProxy>& proxies,
                                           std::optional<uint32_t> timestamp) {
  KvProto out;
  out.set_type(KvProto::SESSION_MEDIA_INFO_CHANGED);
  auto* changed = out.mutable_session_media_info_changed();
  changed->set_type(static_cast<KvProtos::SessionMediaInfoChanged::Type>(type));
  for (const auto& proxy : proxies) fillServer(changed->add_media_proxies(), proxy);
  if (timestamp) changed->set_timestamp(*timestamp);
  return peer_.send(out);
}

// Only tells the client. The roles in later user lists still come from the record, so a test that
// wants both to agree calls addUser as well.
bool ChannelFrontend::pushRoleChanged(uint32_t uid, uint32_t sid, int32_t role) {
  KvProto out;
  out.set_type(KvProto::SESSION_USER_ROLE_CHANGED);
  auto* changed = out.mutable_session_user_role_changed();
  changed->set_uid(uid);
  changed->set_sid(sid);
  changed->set_role(static_cast<KvProtos::SessionRole>(role));
  return peer_.send(out);
}

// Likewise a notice alone, with no change to the tables.
bool ChannelFrontend::pushCapabilityChanged(uint32_t uid, uint32_t sid, int capability) {
  KvProto out;
  out.set_type(KvProto::SESSION_USER_CAPABILITY_CHANGED);
  auto* changed = out.mutable_session_user_capability_changed();
  changed->set_uid(uid);
  changed->set_sid(sid);
  changed->set_capability(static_cast<KvProtos::SessionUserCapability>(capability));
  return peer_.send(out);
}

// Does not touch the channel's text-disabled sids, which a later face answer still gives as they
// were.
bool ChannelFrontend::pushTextLimitMode(uint32_t sid, int mode) {
  KvProto out;
  out.set_type(KvProto::SESSION_TEXT_LIMIT_MODE_CHANGED);
  out.mutable_session_text_limit_mode_changed()->set_sid(sid);
  out.mutable_session_text_limit_mode_changed()->set_mode(
      static_cast<KvProtos::SessionTextLimitModeChanged::TextLimitMode>(mode));
  return peer_.send(out);
}

// Leaves the places alone, even with `kicked` set: placeOf and the counts stay the same.
bool ChannelFrontend::pushUserChannelChanged(uint32_t uid, uint32_t sid, bool kicked) {
  KvProto out;
  out.set_type(KvProto::IM_USER_CHANNEL_CHANGED);
  auto* changed = out.mutable_im_user_channel_changed();
  changed->set_uid(uid);
  changed->set_sid(sid);
  changed->set_kicked(kicked);
  return peer_.send(out);
}

// Sends the same message as an answered visit but without a request, and does not change the
// place. After a pushed move to 205, placeOf still gives the old sub-channel until the client
// visits one itself.
bool ChannelFrontend::pushMove(int result, std::optional<uint32_t> subsid) {
  KvProto out;
  out.set_type(KvProto::SUB_SESSION_CHANGED);
  out.mutable_sub_session_changed()->set_result(static_cast<KvProtos::SubSessionChanged::Result>(result));
  if (subsid) out.mutable_sub_session_changed()->set_subsid(*subsid);
  return peer_.send(out);
}

}  // namespace kivotest
