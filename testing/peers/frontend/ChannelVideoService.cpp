/*
 * Plays the video side of a loopback channel: it answers clients' video, live, room and
 * application requests from scripted values and pushes notices on demand. The constructor
 * registers handlers that run on the peer's thread, while setters and push calls may come from
 * another thread; both sides meet in one shared State under a single mutex. Handlers look up or
 * take their answer under the lock and send after releasing it. A successful live start leaves an
 * entry for the connection, which is used up when that connection is found in the live's
 * sub-channel and is sent the matching video information.
 */
#include "testing/peers/frontend/ChannelVideoService.h"

#include <cstdlib>
#include <map>

#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {
namespace {

using KvProtos::KvProto;

// Shared by the pushes and the handlers, so a refetch and a push of the same application differ
// only in type. The type is cast unchecked, which lets a test choose the number freely.
void fillVideoInfo(KvProtos::SessionVideoInfoChanged* m, int type, const PeerVideoApp& app) {
  m->set_type(static_cast<KvProtos::SessionVideoInfoChanged::Type>(type));
  for (const auto& proxy : app.proxies) {
    auto* server = m->add_video_proxies();
    server->set_ipv4(proxy.ipv4);
    // Asking for the mutable port message already makes it present, so a proxy without ports is
    // sent with empty port lists rather than with none.
    auto* tcp = server->mutable_tcp_ports();
    for (uint32_t p : proxy.tcpPorts) tcp->add_port(p);
    auto* udp = server->mutable_udp_ports();
    for (uint32_t p : proxy.udpPorts) udp->add_port(p);
  }
  // The whole config hangs on newProtocol: when it is not set, videoGroupId is not sent either.
  // The flag travels as 1 or 0, so an explicit false differs from no config.
  if (app.newProtocol) {
    m->mutable_config()->set_is_new_protocol(*app.newProtocol ? 1 : 0);
    m->mutable_config()->set_video_group_id(app.videoGroupId);
  }
  m->set_app_id(app.appId);
  if (app.userGroupId) m->set_user_group_id(*app.userGroupId);
  m->set_timestamp(app.timestamp);
}

}  // namespace

// Everything the handlers need, kept apart from the service object because the handlers share its
// ownership.
struct ChannelVideoService::State {
  // Not owned: holding the state does not keep the peer alive.
  FrontendPeer* peer = nullptr;
  // Gives a connection's channel and sub-channel. It may be empty, which counts as {0, 0}. The
  // handlers call it before taking the mutex, so outside code never runs under this lock.
  std::function<std::pair<uint32_t, uint32_t>(uint64_t)> placeOf;

  mutable platform::Mutex mutex;
  std::map<std::pair<uint32_t, uint32_t>, PeerVideoApp> videoApps GUARDED_BY(mutex);  // (subsid, app id)
  // The standing answer to a live start, used whenever liveStarts is empty and not used up by it.
  PeerLiveStart liveStart GUARDED_BY(mutex);
  // One-time answers, taken from the front before the standing one is considered.
  std::deque<PeerLiveStart> liveStarts GUARDED_BY(mutex);
  std::deque<int> descriptionResults GUARDED_BY(mutex);
  // One result for both binding and querying; 0 is the value that lets a bind take effect.
  int roomResult GUARDED_BY(mutex) = 0;
  uint32_t boundRoom GUARDED_BY(mutex) = 0;
  std::map<int, uint32_t> appVersions GUARDED_BY(mutex);
  std::map<uint32_t, int> templates GUARDED_BY(mutex);
  // Broadcasters started and not yet told their video: their live's (channel, sub-channel) and app id.
  std::map<uint64_t, std::pair<std::pair<uint32_t, uint32_t>, uint32_t>> startedLives GUARDED_BY(mutex);

  // Pushes go to the connection the client is using; never sent under the lock (the peer's is taken).
  bool push(const KvProto& proto, std::optional<uint64_t> session) EXCLUDES(mutex) {
    // A session named by the caller wins. If there is none and the peer has no current one either,
    // nothing is sent and the answer is false.
    if (!session) session = peer->latestKeyedSession();
    return session && peer->send(*session, proto);
  }

  // --- handlers (peer thread)

  void onRefetch(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    if (!in.has_get_session_video_info()) return;
    const uint32_t subsid = placeOf ? placeOf(session.id()).second : 0;
    KvProto out;
    {
      platform::MutexLock lock(mutex);
      auto it = videoApps.find({subsid, in.get_session_video_info().app_id()});
      // Nothing set for this place and application means no answer at all, so a test can let a
      // refetch go unanswered by not calling setVideoApp.
      if (it == videoApps.end()) return;
      out.set_type(KvProto::SESSION_VIDEO_INFO_CHANGED);
      fillVideoInfo(out.mutable_session_video_info_changed(), 0, it->second);
    }
    session.send(out);
  }

  // Answers a live start from the script and, on success, remembers where the live is so that the
  // video information can follow. With two answers queued, the first two requests take them and
  // the third gets the standing one.
  void onLiveStart(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    if (!in.has_video_start_req()) return;
    PeerLiveStart answer;
    {
      platform::MutexLock lock(mutex);
      if (liveStarts.empty()) {
        answer = liveStart;
      } else {
        answer = liveStarts.front();
        liveStarts.pop_front();
      }
    }
    // Checked after the answer was taken, so a queued unanswered entry is used up by the request
    // it leaves hanging. No live is remembered for it.
    if (answer.unanswered) return;
    KvProto out;
    out.set_type(KvProto::VIDEO_START_ACK);
    auto* ack = out.mutable_video_start_ack();
    // Each field is copied only if the script sets it, so a test can send an acknowledgement with
    // fields missing.
    if (answer.result) ack->set_result(static_cast<KvProtos::VideoStartAck::Result>(*answer.result));
    if (answer.sid) ack->set_sid(*answer.sid);
    if (answer.subsid) ack->set_subsid(*answer.subsid);
    if (answer.programId) ack->set_program_id(*answer.programId);
    if (answer.maxViewerCount) ack->set_max_viewer_count(*answer.maxViewerCount);
    if (answer.appId) ack->set_app_id(*answer.appId);
    if (answer.liveRoomType) ack->set_live_room_type(*answer.liveRoomType);
    session.send(out);
    // An unset result also compares unequal to 0, so only an explicit 0 counts as a started live.
    // The acknowledgement has gone out by now and thus precedes any video information.
    if (answer.result != 0) return;
    // The started broadcaster is told the video proxies of his live's application once he is in the live's
    // sub-channel (the start is followed by his join there), so that his upload has somewhere to go.
    uint32_t appId = answer.appId.value_or(0);
    // Without an application id the program id is read as a decimal number: "15" gives 15, "12a"
    // gives 12, and text without leading digits gives 0.
    if (appId == 0 && answer.programId) appId = static_cast<uint32_t>(std::strtoul(answer.programId->c_str(), nullptr, 10));
    const auto asked = placeOf ? placeOf(session.id()) : std::pair<uint32_t, uint32_t>{0, 0};
    // Each half falls back on its own to the asker's present place. If the answer names only
    // sub-channel 30 and the asker is in (9, 4), the live is at (9, 30).
    const std::pair<uint32_t, uint32_t> live{answer.sid.value_or(asked.first), answer.subsid.value_or(asked.second)};
    {
      platform::MutexLock lock(mutex);
      // One live per connection: a second successful start replaces the entry of the first.
      startedLives[session.id()] = {live, appId};
    }
    // The broadcaster may already be in the live's sub-channel, in which case no join or move
    // would follow to trigger this. Otherwise the entry stays and waits for one.
    onPlaced(in, session);
  }

  // After the channel service has placed a connection (a join, a sub-channel move): a broadcaster who has
  // reached his live's sub-channel gets its application's video information, once.
  void onPlaced(const KvProto&, FrontendSession& session) EXCLUDES(mutex) {
    const auto place = placeOf ? placeOf(session.id()) : std::pair<uint32_t, uint32_t>{0, 0};
    KvProto info;
    {
      platform::MutexLock lock(mutex);
      auto started = startedLives.find(session.id());
      // Both channel and sub-channel must match. A connection that is elsewhere keeps its entry,
      // so passing through another sub-channel first does not lose the information.
      if (started == startedLives.end() || started->second.first != place) return;
      auto it = videoApps.find({place.second, started->second.second});
      // Must come after the lookup above, which still reads the application id from this entry.
      // The entry goes even if no application is found, so setVideoApp has to be called before the
      // broadcaster arrives; a later call sends nothing.
      startedLives.erase(started);
      if (it == videoApps.end()) return;
      info.set_type(KvProto::SESSION_VIDEO_INFO_CHANGED);
      fillVideoInfo(info.mutable_session_video_info_changed(), 0, it->second);
    }
    session.send(info);
  }

  // Reports the live as stopped whether or not one was started; it reads no shared state and so
  // needs no lock.
  void onLiveStop(const KvProto&, FrontendSession& session) {
    KvProto out;
    out.set_type(KvProto::VIDEO_STOP_ACK);
    out.mutable_video_stop_ack()->set_result(KvProtos::VideoStopAck::RESULT_STOPPED);
    session.send(out);
  }

  void onDescription(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    if (!in.has_update_video_description_req()) return;
    int result = 0;
    {
      platform::MutexLock lock(mutex);
      // Scripted results are used once each, in order; when none are left the answer is 0.
      if (!descriptionResults.empty()) {
        result = descriptionResults.front();
        descriptionResults.pop_front();
      }
    }
    KvProto out;
    out.set_type(KvProto::UPDATE_VIDEO_DESCRIPTION_ACK);
    out.mutable_update_video_description_ack()->set_result(
        static_cast<KvProtos::UpdateVideoDescriptionAck::Result>(result));
    session.send(out);
  }

  // Serves both the bind and the query request and tells them apart by the envelope's type. Only a
  // bind needs a body; a query is answered without one.
  void onRoom(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    const bool bind = in.type() == KvProto::BIND_VIDEO_ROOM_REQ;
    if (bind && !in.has_bind_video_room_req()) return;
    KvProto out;
    {
      platform::MutexLock lock(mutex);
      // Has to precede filling the answer, which reports boundRoom. With result 0 a bind to 200 is
      // answered with 200, and so are later queries. With result 1 and room 100 bound, the same
      // request is answered with 1 and 100, and the binding stays.
      if (bind && roomResult == 0) boundRoom = in.bind_video_room_req().sid();
      if (bind) {
        out.set_type(KvProto::BIND_VIDEO_ROOM_ACK);
        out.mutable_bind_video_room_ack()->set_result(
            static_cast<KvProtos::BindVideoRoomAck::Result>(roomResult));
        out.mutable_bind_video_room_ack()->set_sid(boundRoom);
      } else {
        out.set_type(KvProto::QUERY_VIDEO_ROOM_ACK);
        out.mutable_query_video_room_ack()->set_result(
            static_cast<KvProtos::QueryVideoRoomAck::Result>(roomResult));
        out.mutable_query_video_room_ack()->set_sid(boundRoom);
      }
    }
    session.send(out);
  }

  void onAppInfo(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    if (!in.has_app_info_req()) return;
    const int type = in.app_info_req().app_type();
    KvProto out;
    out.set_type(KvProto::APP_INFO_ACK);
    auto* ack = out.mutable_app_info_ack();
    ack->set_app_type(static_cast<KvProtos::AppType>(type));
    {
      platform::MutexLock lock(mutex);
      auto it = appVersions.find(type);
      // A type without a version set is still answered, as a failure that echoes the type and
      // carries no version.
      ack->set_result(it == appVersions.end() ? KvProtos::AppInfoAck::RESULT_FAILURE_1
                                              : KvProtos::AppInfoAck::RESULT_SUCCESS);
      if (it != appVersions.end()) ack->set_app_version(it->second);
    }
    session.send(out);
  }

  void onTemplate(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    if (!in.has_session_template_req()) return;
    const uint32_t subsid = in.session_template_req().subsid();
    KvProto out;
    out.set_type(KvProto::SESSION_TEMPLATE_ACK);
    auto* ack = out.mutable_session_template_ack();
    ack->set_subsid(subsid);
    {
      platform::MutexLock lock(mutex);
      auto it = templates.find(subsid);
      // A sub-channel without a template still gets an answer with its id; only the template type
      // is left unset.
      if (it != templates.end()) ack->set_template_type(static_cast<KvProtos::TemplateType>(it->second));
    }
    session.send(out);
  }
};

// Fills the state and then registers the handlers, in that order, because the peer may call a
// handler as soon as it is registered.
ChannelVideoService::ChannelVideoService(FrontendPeer& peer,
                                         std::function<std::pair<uint32_t, uint32_t>(uint64_t)> placeOf)
    : state_(std::make_shared<State>()), peer_(peer) {
  state_->peer = &peer;
  state_->placeOf = std::move(placeOf);
  // The handlers capture this shared pointer and not the service itself, which is what lets them
  // outlive it.
  auto s = state_;
  // Wraps a State method as a peer handler. The outer lambda may capture by reference since it is
  // used only in this constructor; the inner one is kept by the peer and so copies the pointer and
  // the method.
  auto bind = [&](KvProto::Type type, void (State::*handler)(const KvProto&, FrontendSession&)) {
    peer_.onType(type, [s, handler](const KvProto& in, FrontendSession& session) {
      (s.get()->*handler)(in, session);
    });
  };
  bind(KvProto::GET_SESSION_VIDEO_INFO, &State::onRefetch);
  bind(KvProto::VIDEO_START_REQ, &State::onLiveStart);
  bind(KvProto::VIDEO_STOP_REQ, &State::onLiveStop);
  bind(KvProto::UPDATE_VIDEO_DESCRIPTION_REQ, &State::onDescription);
  bind(KvProto::QUERY_VIDEO_ROOM_REQ, &State::onRoom);
  bind(KvProto::BIND_VIDEO_ROOM_REQ, &State::onRoom);
  bind(KvProto::APP_INFO_REQ, &State::onAppInfo);
  bind(KvProto::SESSION_TEMPLATE_REQ, &State::onTemplate);
  // These requests are added to, not taken over, because placing the connection is the channel
  // service's work. onPlaced compares the place as it is after the request; run before the
  // placement, it would find no match.
  for (int type : {KvProto::JOIN_SESSION_REQ, KvProto::VISIT_SUBSESSION})
    peer_.alsoOnType(type, [s](const KvProto& in, FrontendSession& session) { s->onPlaced(in, session); });
  // Drops a live whose broadcaster disconnected before reaching its sub-channel, so no entry stays
  // behind for a closed session.
  peer_.onSessionClosed([s](uint64_t session) {
    platform::MutexLock lock(s->mutex);
    s->startedLives.erase(session);
  });
}

// The handlers hold the state, so they stay valid after this object is gone.
ChannelVideoService::~ChannelVideoService() = default;

// --- video

void ChannelVideoService::setVideoApp(uint32_t subsid, PeerVideoApp app) {
  platform::MutexLock lock(state_->mutex);
  // Read before app is moved from in the next line. A second call for the same sub-channel and
  // application replaces the first.
  const uint32_t appId = app.appId;
  state_->videoApps[{subsid, appId}] = std::move(app);
}

// Sends the given application without storing it; a later refetch is answered only from what
// setVideoApp has set. Here the caller chooses the type, while the handlers send 0.
bool ChannelVideoService::pushVideoInfo(int type, const PeerVideoApp& app, std::optional<uint64_t> session) {
  KvProto out;
  out.set_type(KvProto::SESSION_VIDEO_INFO_CHANGED);
  fillVideoInfo(out.mutable_session_video_info_changed(), type, app);
  return state_->push(out, session);
}

// The pairs are (stream id, application id). An empty list still sends a notice, one without
// streams, and subsid is left out of the message when not given.
bool ChannelVideoService::pushVideoStreams(std::optional<uint32_t> subsid,
                                           const std::vector<std::pair<uint64_t, uint32_t>>& streams,
                                           std::optional<uint64_t> session) {
  KvProto out;
  out.set_type(KvProto::SESSION_VIDEO_STREAM_NOTIFY);
  auto* m = out.mutable_session_video_stream_notify();
  for (const auto& [streamId, appId] : streams) {
    auto* stream = m->add_streams();
    stream->set_stream_id(streamId);
    stream->set_app_id(appId);
  }
  if (subsid) m->set_subsid(*subsid);
  return state_->push(out, session);
}

// The config message appears as soon as one of the two values is given, so the group id can be
// sent alone here, unlike in the video information.
bool ChannelVideoService::pushVideoConfig(uint32_t appId, std::optional<bool> newProtocol,
                                          std::optional<uint32_t> videoGroupId) {
  KvProto out;
  out.set_type(KvProto::SESSION_VIDEO_CONFIG_NOTIFY);
  auto* m = out.mutable_session_video_config_notify();
  m->set_app_id(appId);
  if (newProtocol) m->mutable_config()->set_is_new_protocol(*newProtocol ? 1 : 0);
  if (videoGroupId) m->mutable_config()->set_video_group_id(*videoGroupId);
  return state_->push(out, std::nullopt);
}

// An unset argument leaves the field out, which differs from sending position 0 or a false flag.
bool ChannelVideoService::pushQueuePosition(std::optional<uint32_t> position, std::optional<bool> isFull) {
  KvProto out;
  out.set_type(KvProto::VIDEO_QUEUE_POSITION_NOTIFY);
  auto* m = out.mutable_video_queue_position_notify();
  if (position) m->set_position(*position);
  if (isFull) m->set_is_full(*isFull);
  return state_->push(out, std::nullopt);
}

// --- live

std::optional<uint32_t> ChannelVideoService::liveSubChannel(uint64_t session, uint32_t sid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->startedLives.find(session);
  if (it == state_->startedLives.end() || it->second.first.first != sid || it->second.first.second == 0)
    return std::nullopt;
  return it->second.first.second;
}

void ChannelVideoService::setLiveStart(PeerLiveStart answer) {
  platform::MutexLock lock(state_->mutex);
  state_->liveStart = std::move(answer);
}

void ChannelVideoService::queueLiveStarts(std::vector<PeerLiveStart> answers) {
  platform::MutexLock lock(state_->mutex);
  // Added behind answers not yet used, so several calls build one sequence.
  for (auto& answer : answers) state_->liveStarts.push_back(std::move(answer));
}

void ChannelVideoService::queueDescriptionResults(std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  state_->descriptionResults.insert(state_->descriptionResults.end(), results.begin(), results.end());
}

// Sets the result and the room together, so a test can start with a room already bound even when
// the result is a failure.
void ChannelVideoService::setVideoRoom(int result, uint32_t sid) {
  platform::MutexLock lock(state_->mutex);
  state_->roomResult = result;
  state_->boundRoom = sid;
}

// Shows either the room set by the test or the one a client's successful bind has since put in its
// place.
uint32_t ChannelVideoService::boundVideoRoom() const {
  platform::MutexLock lock(state_->mutex);
  return state_->boundRoom;
}

// The type and message are sent only if given, but the stop flag is set in either case, so the
// client sees an explicit false too.
bool ChannelVideoService::pushPunish(std::optional<uint32_t> type, std::optional<std::string> message,
                                     bool mustStop) {
  KvProto out;
  out.set_type(KvProto::VIDEO_PUNISH_NOTIFY);
  auto* m = out.mutable_video_punish_notify();
  if (type) m->set_type(*type);
  if (message) m->set_message(*message);
  m->set_must_stop(mustStop);
  return state_->push(out, std::nullopt);
}

// --- applications

void ChannelVideoService::setAppVersion(int appType, uint32_t version) {
  platform::MutexLock lock(state_->mutex);
  // Having an entry is what turns the answer into a success; version 0 counts as set.
  state_->appVersions[appType] = version;
}

void ChannelVideoService::setTemplate(uint32_t subsid, int templateType) {
  platform::MutexLock lock(state_->mutex);
  state_->templates[subsid] = templateType;
}

// --- props and education

bool ChannelVideoService::pushPropsGifts(std::optional<int> type, const std::vector<PeerPropsGift>& gifts) {
  KvProto out;
  out.set_type(KvProto::PROPS_GIFT_NOTIFY);
  auto* m = out.mutable_props_gift_notify();
  if (type) m->set_type(static_cast<KvProtos::PropsGiftNotify::Type>(*type));
  for (const auto& gift : gifts) {
    auto* g = m->add_gifts();
    g->set_gift_type(gift.giftType);
    g->set_count(gift.count);
    g->set_from_uid(gift.fromUid);
    g->set_to_uid(gift.toUid);
    g->set_from_nick(gift.fromNick);
    g->set_to_nick(gift.toNick);
  }
  return state_->push(out, std::nullopt);
}

// Each URL is independent: std::nullopt leaves its field unset, while an empty string is still
// written to it.
bool ChannelVideoService::pushPropsConfig(std::optional<std::string> v4, std::optional<std::string> normal,
                                          std::optional<std::string> special,
                                          std::optional<std::string> free) {
  KvProto out;
  out.set_type(KvProto::PROPS_CONFIG_NOTIFY);
  auto* m = out.mutable_props_config_notify();
  if (v4) m->set_v4_url(*v4);
  if (normal) m->set_normal_url(*normal);
  if (special) m->set_special_url(*special);
  if (free) m->set_free_url(*free);
  return state_->push(out, std::nullopt);
}

// Takes the envelope type of one of four education notices and sends it with fixed contents. Any
// other type returns false before anything is sent, the same answer as when no connection could be
// reached.
bool ChannelVideoService::pushEducation(int type) {
  KvProto out;
  switch (type) {
    case KvProto::EDUCATION_CLASS_NOTIFY:
      out.mutable_education_class_notify()->set_class_type(
          KvProtos::EducationClassNotify::CLASS_TYPE_VALUE_1);
      out.mutable_education_class_notify()->set_teacher_uid(1);
      break;
    case KvProto::EDUCATION_CLASS_TYPE_NOTIFY:
      out.mutable_education_class_type_notify()->set_class_type(
          KvProtos::EducationClassTypeNotify::CLASS_TYPE_VALUE_2);
      break;
    case KvProto::EDUCATION_CLASS_BEGIN_NOTIFY:
      out.mutable_education_class_begin_notify()->set_teacher_uid(1);
      break;
    case KvProto::EDUCATION_CLASS_END_NOTIFY:
      // This notice has no fields to fill; the call is there to make its empty body present in the
      // envelope.
      out.mutable_education_class_end_notify();
      break;
    default:
      return false;
  }
  // Set after the switch, so only the four accepted numbers are ever cast to an envelope type.
  out.set_type(static_cast<KvProto::Type>(type));
  return state_->push(out, std::nullopt);
}

}  // namespace kivotest
