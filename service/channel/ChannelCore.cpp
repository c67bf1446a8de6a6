/*
 * Holds one channel at a time and ties two connections together: requests and answers travel
 * through the wrapper on the front-end link, while sound and video run in a media session opened
 * from the join answer. A join moves through storage_ in order: pendingSid is set once the request
 * is sent, accepted when the answer is taken, and opened when the media session logs in, which is
 * when success is reported. Refusal, time-out or a lost login reports failure instead. Main-loop
 * timers bound the join, the wait for a sub-channel move and the pause before a re-entry. Other
 * messages pass to the delegate unchanged.
 */
#include "service/channel/ChannelCore.h"

#include <algorithm>

#include "media/facade/IntelligentMediaToolbox.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/types/account/AuthStorage.h"
#include "service/types/account/CoreStorage.h"
#include "service/link/NetworkInfo.h"

namespace {

// An absent ISP type becomes 0 and absent UDP ports an empty list. An address with its top bit set
// comes out negative here, with the same 32 bits.
MediaProxyInfo proxyInfoOf(const KvProtos::ServerInfo& server) {
  MediaProxyInfo info;
  info.ipv4 = static_cast<int32_t>(server.ipv4());
  info.ispType = server.has_isp_type() ? static_cast<int32_t>(server.isp_type()) : 0;
  // No presence check is needed: protobuf returns an empty default message for an unset field, so
  // the loop adds nothing.
  for (uint32_t port : server.tcp_ports().port()) info.tcpPorts.push_back(port);
  if (server.has_udp_ports())
    for (uint32_t port : server.udp_ports().port()) info.udpPorts.push_back(port);
  return info;
}

std::vector<MediaProxyInfo> proxyInfosOf(
    const google::protobuf::RepeatedPtrField<KvProtos::ServerInfo>& servers) {
  std::vector<MediaProxyInfo> out;
  for (const auto& server : servers) out.push_back(proxyInfoOf(server));
  return out;
}

// Identity used when proxies are added or removed. The ISP type is not compared, and ports must
// match in order too: 80, 443 and 443, 80 count as different proxies.
bool sameProxy(const MediaProxyInfo& a, const MediaProxyInfo& b) {
  return a.ipv4 == b.ipv4 && a.tcpPorts == b.tcpPorts && a.udpPorts == b.udpPorts;
}

}  // namespace

// The delegate is also registered directly for the room, gift and video messages, so those do not
// pass through this class.
ChannelCore::ChannelCore(ChannelCoreDelegate* delegate, std::shared_ptr<ProtoLink> link)
    : delegate_(delegate),
      wrapper_(
          std::make_unique<ChannelWrapper>(std::move(link), static_cast<ChannelWrapperDelegate*>(this))) {
  wrapper_->setRoomDelegate(delegate);
  wrapper_->setGiftsDelegate(delegate);
  wrapper_->setVideoDelegate(delegate);
  // Channels carry video: the front end is told at the next login.
  CoreStorage::sharedObject().setSupportVideo(true);
  // The member does not keep the session alive: each use locks it first and must cope with null.
  // The destructor asks the toolbox to release it.
  auto session = IntelligentMediaToolbox::sharedObject().createChannelSession();
  if (session) session->setDelegate(this);
  session_ = session;
}

// Callbacks are detached before the media disconnects, so nothing can call into an object that is
// being destroyed. No quit request is sent from here; quitChannel does that.
ChannelCore::~ChannelCore() {
  cancelTimers();
  wrapper_->setDelegate(nullptr);
  wrapper_->setRoomDelegate(nullptr);
  wrapper_->setGiftsDelegate(nullptr);
  wrapper_->setVideoDelegate(nullptr);
  if (auto session = session_.lock()) {
    session->setDelegate(nullptr);
    session->disconnect();
  }
  // The toolbox may already be gone when everything is torn down together.
  if (auto* toolbox = IntelligentMediaToolbox::publishedObject()) toolbox->releaseChannelSession();
}

// True means only that the request went out; the outcome arrives later through the delegate. A sid
// of 0 is refused because 0 stands for "no channel" throughout storage_.
bool ChannelCore::joinChannel(uint32_t sid, int timeoutSeconds, bool isRelogin, bool checkOtherClient) {
  platform::assertMainThread();
  if (sid == 0) return false;
  if (timeoutSeconds < 1) timeoutSeconds = kDefaultJoinTimeout;
  // A re-entry keeps the held channel and its media running until the new answer replaces them.
  if (!isRelogin && (storage_.topSid != 0 || storage_.pendingSid != 0)) quitChannel();
  // On a re-entry quitChannel was skipped, so a sub-channel wait or rejoin timer of the held
  // channel may still be running and would otherwise fire into the new join.
  cancelTimers();
  if (!wrapper_->sendJoinSessionReq(sid, isRelogin, checkOtherClient)) {
    logError("ChannelCore::joinChannel", "join request for %u not sent", sid);
    return false;
  }
  storage_.pendingSid = sid;
  storage_.pendingRelogin = isRelogin;
  // On a re-entry topSid and opened still describe the held channel. With accepted false, a
  // refusal or time-out before the new answer leaves that channel's media alone.
  storage_.accepted = false;
  joinTimer_ = platform::RunLoop::main().postAfter(timeoutSeconds, [this] {
    // The timer has fired, so its id is dropped before the handler runs and endJoin has nothing
    // stale to cancel.
    joinTimer_.reset();
    onJoinTimeout();
  });
  return true;
}

// The quit request goes out first because it needs topSid, which the reset clears. Only
// lastOpenedSid survives, as the channel a later rejoin would enter. With a join still unanswered
// and no channel held, nothing is sent.
void ChannelCore::quitChannel() {
  platform::assertMainThread();
  cancelTimers();
  if (storage_.topSid != 0) wrapper_->sendQuitSessionReq(storage_.topSid);
  closeMedia();
  const uint32_t lastOpened = storage_.lastOpenedSid;
  storage_ = ChannelStorage();
  storage_.lastOpenedSid = lastOpened;
  liveVideo_ = false;
}

void ChannelCore::endJoinForLostLogin() {
  platform::assertMainThread();
  if (!isJoining()) return;
  // Copied because endJoin clears both values before the delegate is told.
  const uint32_t sid = storage_.pendingSid;
  const bool relogin = storage_.pendingRelogin;
  // The link is gone: nothing can be told to the front end; the media of an accepted answer closes.
  if (storage_.accepted && !storage_.opened) closeMedia();
  endJoin();
  if (delegate_) delegate_->onChannelJoinFailed(sid, kJoinLoginLost, relogin);
}

// subSid is not touched here; it changes when onSubSessionChanged reports the move.
bool ChannelCore::changeSubChannel(uint32_t subsid, const std::optional<std::string>& passwordMd5) {
  platform::assertMainThread();
  return wrapper_->sendVisitSubsession(subsid, passwordMd5);
}

void ChannelCore::networkStateChange(int32_t state) {
  platform::assertMainThread();
  if (auto session = session_.lock()) session->networkStateChange(state);
}

// The ids are emptied as well as cancelled, so calling this twice in a row, as a fresh join over a
// held channel does, is harmless.
void ChannelCore::cancelTimers() {
  auto& loop = platform::RunLoop::main();
  for (auto* timer : {&joinTimer_, &subSessionWait_, &rejoinTimer_}) {
    if (*timer) loop.cancel(**timer);
    timer->reset();
  }
}

// Clears only the pending part. accepted, opened and topSid stay, so that callers can still read
// them afterwards.
void ChannelCore::endJoin() {
  if (joinTimer_) platform::RunLoop::main().cancel(*joinTimer_);
  joinTimer_.reset();
  storage_.pendingSid = 0;
  storage_.pendingRelogin = false;
}

// Without an answer only the pending join is dropped, and a re-entry keeps its held channel. After
// an accepted answer the whole state is wiped, so sid and relogin are saved first for the report.
void ChannelCore::onJoinTimeout() {
  if (!isJoining()) return;
  const uint32_t sid = storage_.pendingSid;
  const bool relogin = storage_.pendingRelogin;
  logInfo("ChannelCore::onJoinTimeout", "join of %u timed out", sid);
  endJoin();
  // An accepted answer whose media never opened is left again; the user never entered.
  if (storage_.accepted) quitChannel();
  if (delegate_) delegate_->onChannelJoinFailed(sid, kJoinTimedOut, relogin);
}

// Needs storage_ filled from the answer beforehand. If the session is gone this returns quietly,
// no login follows, and the join timer ends the attempt. Without stored credentials it connects
// with uid 0 and an empty cookie.
void ChannelCore::openMedia() {
  auto session = session_.lock();
  if (!session) return;
  auto auth = CoreStorage::sharedObject().authStorage();
  const uint32_t uid = auth ? auth->uid() : 0;
  const platform::Bytes cookie = auth ? auth->cookie().value_or(platform::Bytes()) : platform::Bytes();
  // Given before connecting, so the session starts out knowing the current network.
  session->networkStateChange(NetworkInfo::sharedObject().networkState());
  session->connect(storage_.proxies, uid, storage_.topSid, storage_.subSid, cookie, storage_.timestamp,
                   &storage_.frameInfo);
}

void ChannelCore::closeMedia() {
  if (auto session = session_.lock()) session->disconnect();
  storage_.opened = false;
}

void ChannelCore::onJoinSessionAck(const KvProtos::JoinSessionAck& ack) {
  platform::assertMainThread();
  if (!isJoining()) {
    logInfo("ChannelCore::onJoinSessionAck", "answer without a join under way, ignored");
    return;
  }
  const uint32_t requested = storage_.pendingSid;
  const bool relogin = storage_.pendingRelogin;
  if (ack.result() != KvProtos::JoinSessionAck::RESULT_JOINED) {
    logInfo("ChannelCore::onJoinSessionAck", "join of %u refused: %d", requested, int(ack.result()));
    // Media opened for this join closes; media of a held channel whose re-entry was not yet
    // accepted keeps running.
    if (storage_.accepted && !storage_.opened) closeMedia();
    endJoin();
    if (delegate_) delegate_->onChannelJoinFailed(requested, ack.result(), relogin);
    return;
  }
  const bool live = ack.has_app_type() && ack.app_type() == kAppTypeLiveVideo;
  // A live video answer may name another channel than the one requested. Joining 100, a live
  // answer for 200 is taken and topSid becomes 200; an ordinary answer for 200 is dropped and the
  // join of 100 keeps waiting.
  if (!live && !(ack.has_sid() && ack.sid() == requested)) {
    logInfo("ChannelCore::onJoinSessionAck", "answer for %u while joining %u: an older join's, ignored",
            ack.has_sid() ? ack.sid() : 0, requested);
    return;
  }
  // Taking it again would connect the media a second time in the middle of its login.
  if (storage_.accepted) {
    logInfo("ChannelCore::onJoinSessionAck", "second answer for %u ignored", requested);
    return;
  }
  // Must be worked out before topSid is overwritten. Holding channel 100 in sub-channel 7, a
  // re-entry to 100 keeps 7; a fresh join, or an answer for another channel, starts with 0.
  const uint32_t keptSub =
      relogin && storage_.topSid == (ack.has_sid() ? ack.sid() : requested) ? storage_.subSid : 0;
  storage_.accepted = true;
  // On a re-entry this is still true from the earlier login. Left so, onChannelSessionLogined
  // would ignore the new login and the join would time out.
  storage_.opened = false;
  storage_.topSid = ack.has_sid() ? ack.sid() : requested;
  storage_.asid = ack.has_asid() ? ack.asid() : 0;
  storage_.subSid = keptSub;
  storage_.proxies = proxyInfosOf(ack.media_proxies());
  // Records that a list was received, even an empty one; onSessionMediaInfoChanged ignores changes
  // until then.
  storage_.hasProxies = true;
  storage_.timestamp = ack.has_timestamp() ? ack.timestamp() : 0;
  storage_.lastTimestamp = storage_.timestamp;
  storage_.appType = ack.has_app_type() ? ack.app_type() : 0;
  const int32_t textChat = ack.has_text_chat_type() ? ack.text_chat_type() : 0;
  // Values outside 1 to 3 fall back to 0: 2 stays 2, 4 becomes 0.
  storage_.textChatType = textChat >= 1 && textChat <= 3 ? textChat : 0;
  storage_.frameInfo.transMode = ack.has_trans_mode() ? ack.trans_mode() : 0;
  storage_.frameInfo.numOfLow = ack.has_num_of_low() ? ack.num_of_low() : 0;
  storage_.frameInfo.numOfHigh = ack.has_num_of_high() ? ack.num_of_high() : 0;
  // A live start may have marked the session already.
  liveVideo_ = liveVideo_ || live;
  wrapper_->sendSessionFaceReq();
  openMedia();
}

// Counts only for an accepted join not yet opened, so a media login outside a join is not reported
// as a new entry. endJoin stops the timer before the delegate hears of success.
void ChannelCore::onChannelSessionLogined() {
  platform::assertMainThread();
  if (!isJoining() || !storage_.accepted || storage_.opened) return;
  storage_.opened = true;
  storage_.lastOpenedSid = storage_.topSid;
  endJoin();
  if (delegate_) delegate_->onChannelJoinSucceeded(storage_.topSid, storage_.asid);
}

void ChannelCore::onChannelSessionLoginFailed() {
  platform::assertMainThread();
  // The join's time-out reports it.
  logInfo("ChannelCore::onChannelSessionLoginFailed", "media session of %u did not log in", storage_.topSid);
}

// For an ordinary channel either id may match: holding 500, both 500/9 and 9/500 are taken. In
// live video any pair is taken and no sub-channel wait starts.
void ChannelCore::onJoinSessionReal(const KvProtos::JoinSessionReal& real) {
  platform::assertMainThread();
  const uint32_t asid = real.has_asid() ? real.asid() : 0;
  const uint32_t sid = real.has_sid() ? real.sid() : 0;
  if (!liveVideo_) {
    if (storage_.topSid == 0 || (asid != storage_.topSid && sid != storage_.topSid)) {
      logInfo("ChannelCore::onJoinSessionReal", "confirmation for %u/%u not of the held channel", asid, sid);
      return;
    }
  }
  storage_.realAsid = asid;
  storage_.realSid = sid;
  if (!liveVideo_) {
    auto& loop = platform::RunLoop::main();
    // A repeated confirmation restarts the wait instead of leaving two timers running.
    if (subSessionWait_) loop.cancel(*subSessionWait_);
    subSessionWait_ = loop.postAfter(kSubSessionWait, [this] {
      subSessionWait_.reset();
      onSubSessionWaitExpired();
    });
  }
  if (delegate_) delegate_->onChannelJoinConfirmed(asid, sid);
}

// Unlike quitChannel this keeps topSid and subSid, so the re-entry can return to the same
// sub-channel. If no channel has ever opened, it leaves without planning a re-entry.
void ChannelCore::onSubSessionWaitExpired() {
  const uint32_t sid = storage_.lastOpenedSid;
  logInfo("ChannelCore::onSubSessionWaitExpired", "no sub-channel move: leaving and entering %u again", sid);
  if (storage_.topSid != 0) wrapper_->sendQuitSessionReq(storage_.topSid);
  closeMedia();
  if (sid == 0) return;
  auto& loop = platform::RunLoop::main();
  if (rejoinTimer_) loop.cancel(*rejoinTimer_);
  rejoinTimer_ = loop.postAfter(kRejoinDelay, [this] {
    rejoinTimer_.reset();
    rejoin();
  });
}

// The delegate can answer true to take over the re-entry itself. The sid is read when the timer
// fires, not when it was set.
void ChannelCore::rejoin() {
  const uint32_t sid = storage_.lastOpenedSid;
  if (sid == 0) return;
  if (delegate_ && delegate_->onChannelRejoinDue(sid)) return;
  joinChannel(sid, kDefaultJoinTimeout, true, true);
}

void ChannelCore::onSubSessionChanged(const KvProtos::SubSessionChanged& changed) {
  platform::assertMainThread();
  // Any answer ends the wait, a refused move included, so a refusal does not trigger the leave and
  // re-entry.
  if (subSessionWait_) platform::RunLoop::main().cancel(*subSessionWait_);
  subSessionWait_.reset();
  if (changed.result() == KvProtos::SubSessionChanged::RESULT_MOVED) {
    if (!changed.has_subsid()) {
      logError("ChannelCore::onSubSessionChanged", "move without its sub-channel, ignored");
      return;
    }
    storage_.subSid = changed.subsid();
    if (auto session = session_.lock(); session && storage_.opened)
      session->changeSubChannel(changed.subsid());
  }
  if (delegate_) delegate_->onSubSessionChanged(changed);
}

// Edits the held proxy list first, then hands the session the whole resulting list rather than the
// difference.
void ChannelCore::onSessionMediaInfoChanged(const KvProtos::SessionMediaInfoChanged& changed) {
  platform::assertMainThread();
  if (!storage_.hasProxies) {
    logInfo("ChannelCore::onSessionMediaInfoChanged", "no proxy list held, ignored");
    return;
  }
  if (!changed.has_type()) {
    logError("ChannelCore::onSessionMediaInfoChanged", "change without its type, ignored");
    return;
  }
  const bool newTimestamp = changed.has_timestamp() && changed.timestamp() != storage_.timestamp;
  if (changed.has_timestamp()) storage_.lastTimestamp = changed.timestamp();
  const auto listed = proxyInfosOf(changed.media_proxies());
  auto& proxies = storage_.proxies;
  switch (changed.type()) {
    case KvProtos::SessionMediaInfoChanged::TYPE_REPLACE:
      proxies = listed;
      break;
    case KvProtos::SessionMediaInfoChanged::TYPE_ADD:
      // Each proxy is checked against the growing list, so repeats inside one message are dropped
      // too: A plus A, B, B gives A, B.
      for (const auto& p : listed)
        if (std::none_of(proxies.begin(), proxies.end(), [&](const auto& q) { return sameProxy(p, q); }))
          proxies.push_back(p);
      break;
    case KvProtos::SessionMediaInfoChanged::TYPE_REMOVE:
      proxies.erase(std::remove_if(proxies.begin(), proxies.end(),
                                   [&](const auto& q) {
                                     return std::any_of(listed.begin(), listed.end(),
                                                        [&](const auto& p) { return sameProxy(p, q); });
                                   }),
                    proxies.end());
      break;
  }
  auto session = session_.lock();
  // While a re-entry waits for its answer, the list is updated but not passed on; the answer then
  // replaces it.
  if (!session || !storage_.accepted) return;
  if (newTimestamp)
    session->updateMediaServerAddresses(proxies, storage_.lastTimestamp, 0, 0, 0);
  else
    session->changeMediaProxyList(proxies);
}

// Nothing to do: quitChannel clears the state at once, without waiting for this answer.
void ChannelCore::onQuitSessionAck(const KvProtos::QuitSessionAck&) {
  platform::assertMainThread();
}

void ChannelCore::onSessionPWDAck(const KvProtos::SessionPWDAck&) {
  platform::assertMainThread();
}

// The rest goes to the owner as it came.
void ChannelCore::onSessionFaceAck(const KvProtos::SessionFaceAck& m) {
  // Neither this nor the forwards below compare the message with the held channel, so one arriving
  // after a quit still reaches the owner.
  platform::assertMainThread();
  if (delegate_) delegate_->onSessionFaceAck(m);
}
void ChannelCore::onSubSessionListAllAck(const KvProtos::SubSessionListAllAck& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSubSessionListAllAck(m);
}
void ChannelCore::onSubSessionNamesAck(const KvProtos::SubSessionNamesAck& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSubSessionNamesAck(m);
}
void ChannelCore::onSubSessionDetailAck(const KvProtos::SubSessionDetailAck& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSubSessionDetailAck(m);
}
void ChannelCore::onSubSessionDetailChanged(const KvProtos::SubSessionDetailChanged& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSubSessionDetailChanged(m);
}
void ChannelCore::onSubSessionUserListAck(const KvProtos::SubSessionUserListAck& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSubSessionUserListAck(m);
}
void ChannelCore::onSessionUserInfoAck(const KvProtos::SessionUserInfoAck& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSessionUserInfoAck(m);
}
void ChannelCore::onSessionEvent(const KvProtos::SessionEvent& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSessionEvent(m);
}
void ChannelCore::onSessionOnlineCountAck(const KvProtos::SessionOnlineCountAck& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSessionOnlineCountAck(m);
}
void ChannelCore::onSessionUserRoleChanged(const KvProtos::SessionUserRoleChanged& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSessionUserRoleChanged(m);
}
void ChannelCore::onSessionUserCapabilityChanged(const KvProtos::SessionUserCapabilityChanged& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSessionUserCapabilityChanged(m);
}
void ChannelCore::onSessionTextLimitModeChanged(const KvProtos::SessionTextLimitModeChanged& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSessionTextLimitModeChanged(m);
}
void ChannelCore::onImUserChannelChanged(const KvProtos::ImUserChannelChanged& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onImUserChannelChanged(m);
}
void ChannelCore::onSessionUserSubsessionAck(const KvProtos::SessionUserSubsessionAck& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSessionUserSubsessionAck(m);
}
void ChannelCore::onSessionMicqueueStatusAck(const KvProtos::SessionMicqueueStatusAck& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSessionMicqueueStatusAck(m);
}

void ChannelCore::onSearchChannelByNameAck(const KvProtos::SearchChannelByNameAck& m) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSearchChannelByNameAck(m);
}
