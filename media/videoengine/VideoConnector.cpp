/*
 * Keeps the engine linked to the video proxies and moves its packets. Candidate sockets are opened
 * to the known addresses; the first that answers becomes the main link and logs in, and one from
 * another address group is held as a spare that takes over when the main link breaks. Timer does
 * the keep-alive and the clean-up of closed sockets, Timer2 drains the send queues, and
 * onSocketData cuts input into packets and routes them by uri. Other threads leave flags, lists or
 * queued packets that the timers pick up. Video packets prefer the direct peer socket while there
 * is one.
 */
#include "media/videoengine/VideoConnector.h"

#include <algorithm>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/SelectorEPoll.h"
#include "media/runtime/SharedRecords.h"
#include "media/runtime/TcpSocket.h"
#include "media/runtime/UdpSocket.h"
#include "media/videoengine/VideoId.h"
#include "media/videoengine/VideoProxyMessages.h"
#include "media/videoengine/VideoRsaKey.h"

namespace videosdk {

using kivomobile_network::SocketBase;
using kivomobile_network::TcpSocket;
using kivomobile_network::UdpSocket;
namespace kivop = kivomobile::kivop;

namespace {

// These uris are far above 15 (the smallest, 135 << 8 | 2, is 34562), so the 4-bit types of
// compact packets cannot collide with them in onUri.
constexpr uint32_t kExchangeKeyResUri = 135 << 8 | 2;
constexpr uint32_t kP2pPing3Uri = 161 << 8 | 2;
constexpr uint32_t kLoginResUri = 804 << 8 | 2;
constexpr uint32_t kPingResUri = 815 << 8 | 2;
constexpr uint32_t kCheckResUri = 817 << 8 | 2;

// Puts the bytes together one by one, so the result depends neither on the host's byte order nor
// on the alignment of p; the caller makes sure that four bytes are there.
uint32_t le32(const char* p) {
  return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
         uint32_t(uint8_t(p[3])) << 24;
}

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(uint8_t(v >> (8 * i))));
}
void put16(std::string& s, uint16_t v) {
  s.push_back(char(uint8_t(v)));
  s.push_back(char(uint8_t(v >> 8)));
}

// The smallest packet of each compact type: a data packet has its 12 fixed bytes and one payload byte; an
// acknowledgement is 10 bytes.
uint32_t compactMinimum(uint32_t type) { return type == 5 ? 13 : type == 6 ? 10 : 4; }

}  // namespace

uint32_t VideoConnector::now() { return kivomobile::MachClock::instance()->tick(); }

// ---- reconnect timer

bool VideoConnector::ReConnectFixedTimer::Timer() {
  // A firing after setValid(false) does nothing. With a limit_ of 30, the first firing more than
  // 30000 ms after the start reports expiry; earlier ones ask for another attempt.
  if (!valid_) return false;
  const bool expired = now() - startTime_ > uint32_t(limit_) * 1000;
  connector_->onReConnectTimerOut(expired);
  return !expired;
}

// Starting also restarts the time limit, so calling this on a running timer would put off its
// expiry.
void VideoConnector::ReConnectFixedTimer::setValid(bool valid) {
  valid_ = valid;
  if (valid) {
    startTime_ = now();
    InitTimer(period_);
  }
}

// ---- construction

VideoConnector::VideoConnector(kivomobile_network::SelectorEPoll* selector, VideoId* videoId)
    : videoId_(videoId), selector_(selector) {
  KIVO_RT_LOG('D', "VideoConnector Enter VideoConnector");
  // One key pair is made per connector and also announced process-wide; sendRC4Key sends its
  // public half and rsaDecodeRc4 uses the private one.
  rsaKey_ = VideoRsaKey::generate();
  VideoRsaKey::setProcessKey(rsaKey_);
  InitTimer(1);
  InitTimer2(kSendTickMs);
  if (selector_) {
    selector_->addTimerHandler(this);
    selector_->addTimerHandler2(this);
  }
  reconnectTimer_ = std::make_unique<ReConnectFixedTimer>(this, kReconnectPeriodS, kReconnectLimitS);
}

VideoConnector::~VideoConnector() {
  KIVO_RT_LOG('I', "VideoConnector Enter ~VideoConnector mVideoSocket:%p mVideoSecondarySocket:%p",
              static_cast<void*>(mVideoSocket_), static_cast<void*>(mVideoSecondarySocket_));
  // The selector may outlive this connector: none of its timers may stay registered there.
  if (selector_) {
    selector_->removeTimerHandler(this);
    selector_->removeTimerHandler2(this);
    if (reconnectTimer_) selector_->removeTimerHandler(reconnectTimer_.get());
  }
  p2pSocket_ = nullptr;
  p2pLink_ = nullptr;
  connListener_ = nullptr;
  uriHandlers_.clear();
  // Gathered in one set because a socket can stand in more than one place; the set makes sure that
  // it is deleted once. The direct peer socket is not added, as onPunchInit hands it to the
  // puncher.
  std::set<SocketBase*> all = removedSockets_;
  if (mVideoSocket_) all.insert(mVideoSocket_);
  if (mVideoSecondarySocket_) all.insert(mVideoSecondarySocket_);
  {
    platform::MutexLock lock(tcpMutex_);
    all.insert(tcpSockets_.begin(), tcpSockets_.end());
    tcpSockets_.clear();
  }
  {
    platform::MutexLock lock(udpMutex_);
    all.insert(udpSockets_.begin(), udpSockets_.end());
    udpSockets_.clear();
  }
  for (SocketBase* s : all) delete s;
  setMainSocket(nullptr);
  mVideoSecondarySocket_ = nullptr;
  removedSockets_.clear();
  // The process-wide pair is given up only when it is still this connector's; another connector keeps its
  // own reference to the pair it announced.
  if (VideoRsaKey::processKey() == rsaKey_) VideoRsaKey::setProcessKey(nullptr);
  rsaKey_.reset();
}

void VideoConnector::login(uint32_t uid, uint32_t sid, uint32_t localId, uint32_t remoteId, uint32_t timestamp,
                           const std::string& cookie,
                           const std::vector<kivomobile::protocol::session::IpInfo>& ipInfos) {
  KIVO_RT_LOG('D', "VideoConnector Enter login");
  // Until this is set, login and keep-alive packets go out with the default values of their
  // identity fields.
  channelBaseInfo_ = std::make_unique<videoChannelBaseInfo>();
  *channelBaseInfo_ = {uid, sid, localId, remoteId, timestamp, cookie, ipInfos};
  saveVideoConnIpPort(ipInfos);
}

// Appends one entry per port. The group is the index in ipInfos, so all ports of one entry share
// it: two entries with two UDP ports each give groups 0, 0, 1, 1. Link choice uses the group to
// keep the main link and the spare on different entries.
void VideoConnector::saveVideoConnIpPort(const std::vector<kivomobile::protocol::session::IpInfo>& ipInfos) {
  KIVO_RT_LOG('D', "VideoConnector Enter saveVideoConnIpPort");
  for (size_t i = 0; i < ipInfos.size(); ++i) {
    const auto& info = ipInfos[i];
    if (info.tcpPorts.empty()) KIVO_RT_LOG('D', "VideoConnector Enter saveVideoConnIpPort info.tcpPorts.size() <= 0");
    for (uint16_t port : info.tcpPorts)
      mVideoConnIpPort_.push_back(std::make_unique<VideoConnIpPort>(int(i), true, info.ip, port));
    if (info.udpPorts.empty()) KIVO_RT_LOG('D', "VideoConnector Enter saveVideoConnIpPort info.udpPorts.size() <= 0");
    for (uint16_t port : info.udpPorts)
      mVideoConnIpPort_.push_back(std::make_unique<VideoConnIpPort>(int(i), false, info.ip, port));
  }
}

void VideoConnector::connect() {
  KIVO_RT_LOG('D', "VideoConnector Enter connect");
  // Candidates left from an earlier attempt are given up first, so that attempts do not pile up
  // sockets.
  relUnUsedSockets();
  if (mVideoConnIpPort_.empty()) {
    KIVO_RT_LOG('E', "VideoConnector Enter connect mVideoConnIpPort.size()==0, error");
    return;
  }
  // Copied: opening a channel never changes the list, but the copy keeps the loop independent of it.
  std::vector<VideoConnIpPort> addresses;
  for (const auto& a : mVideoConnIpPort_) addresses.push_back(*a);
  for (const auto& a : addresses)
    if (!a.isTcp) openUdpChannel(a.ip, a.port, a.groupId);
}

// Opens one UDP candidate and sends it through a first check. The socket joins the candidates only
// after a successful open; on failure it is deleted here, before anything else refers to it.
bool VideoConnector::openUdpChannel(uint32_t ip, uint16_t port, int groupId) {
  auto* socket = new UdpSocket(selector_);
  socket->handler = this;
  socket->groupId = groupId;
  if (!socket->open(ip, port, true)) {
    KIVO_RT_LOG('D', "VideoConnector openUdpChannel error");
    delete socket;
    return false;
  }
  // Recorded before the check below, since sendOn takes its destination from this map.
  linkAddress_[socket] = {ip, port};
  {
    platform::MutexLock lock(udpMutex_);
    udpSockets_.insert(socket);
  }
  const uint32_t t = now();
  // Both times start at the moment of opening; otherwise the first keepAlive would measure the
  // silence from an older value and could close the new link at once.
  socket->setLastCheckResTime(int(t));
  socket->setLastPingResTime(int(t));
  // Runs after the lock is released, because a check that times out reaches onClose, which takes
  // the same mutex.
  check(socket, t);
  return true;
}

// Opens a TCP candidate. Unlike the UDP case no check is sent here, as the connection is still
// being set up; onConnected renews both times when it is ready.
bool VideoConnector::openTcpChannel(uint32_t ip, uint16_t port, int groupId) {
  auto* socket = new TcpSocket(selector_);
  socket->handler = this;
  socket->groupId = groupId;
  socket->setTimeout(20);
  if (!socket->connect(ip, port, true)) {
    KIVO_RT_LOG('D', "VideoConnector openTcpChannel error");
    delete socket;
    return false;
  }
  linkAddress_[socket] = {ip, port};
  {
    platform::MutexLock lock(tcpMutex_);
    tcpSockets_.insert(socket);
  }
  socket->setLastCheckResTime(int(now()));
  socket->setLastPingResTime(int(now()));
  return true;
}

// Looks for links outside the main link's group, using one transport per call. With the main link
// in group 0 and addresses in groups 0 and 1, only those of group 1 are opened. Without a main
// link the group stays -1, so every address of the transport is tried.
void VideoConnector::connectOtherGroups(bool tcp) {
  int group = -1;
  bool mainTcp = false;
  uint32_t mainIp = 0;
  uint16_t mainPort = 0;
  if (mVideoSocket_) {
    group = mVideoSocket_->groupId;
    mainTcp = mVideoSocket_->type != 0;
    mainIp = linkAddress_[mVideoSocket_].ip;
    mainPort = linkAddress_[mVideoSocket_].port;
  }
  std::vector<VideoConnIpPort> addresses;
  for (const auto& a : mVideoConnIpPort_) addresses.push_back(*a);
  for (const auto& a : addresses) {
    if (a.isTcp != tcp) continue;
    if (mVideoSocket_ && a.isTcp == mainTcp && a.ip == mainIp && a.port == mainPort) continue;
    if (a.groupId == group) continue;
    if (tcp)
      openTcpChannel(a.ip, a.port, a.groupId);
    else
      openUdpChannel(a.ip, a.port, a.groupId);
  }
}

// Counts open sockets not yet chosen as main or spare. The locks are taken one after the other and
// not nested, so the order of the two mutexes does not matter here.
size_t VideoConnector::candidateCount() {
  size_t n = 0;
  {
    platform::MutexLock lock(udpMutex_);
    n += udpSockets_.size();
  }
  platform::MutexLock lock(tcpMutex_);
  return n + tcpSockets_.size();
}

// ---- link choice

void VideoConnector::onConnected(SocketBase* socket) {
  KIVO_RT_LOG('D', "VideoConnector Enter onConnected type:%u fd:%u groupid:%u", unsigned(socket->type),
              unsigned(socket->fd()), unsigned(socket->groupId));
  // Every ping or check answer arrives here too. Once both links are chosen no candidate is left,
  // and this ends the call early.
  if (candidateCount() == 0) return;
  if (socket->type != 0) {
    socket->setLastPingResTime(int(now()));
    socket->setLastCheckResTime(int(now()));
  }
  if (!mVideoSocket_)
    selectMainSocket(socket);
  else if (socket != mVideoSocket_ && !mVideoSecondarySocket_)
    selectSecondarySocket(socket);
  // With both places filled, the remaining candidates have no use and are closed.
  if (mVideoSocket_ && mVideoSecondarySocket_) {
    KIVO_RT_LOG('D', "VideoConnector Enter onConnected mainId:%u subId:%u", unsigned(mVideoSocket_->groupId),
                unsigned(mVideoSecondarySocket_->groupId));
    relUnUsedSockets();
  }
}

// Makes an answering candidate the main link. UDP logs in at once; TCP first asks for a session
// key, and its login follows in onRC4KeyRes.
void VideoConnector::selectMainSocket(SocketBase* socket) {
  const int group = getSocketGroupId(socket);
  setMainSocket(socket);
  // Has to come before the group is cleared below, which would otherwise close the chosen socket
  // along with its siblings.
  removeSocketFromSet(socket);
  if (socket->type == 0) {
    state_ = kLoginSent;
    sendLoginPacket(socket);
  } else {
    state_ = kKeyExchange;
    sendRC4Key(socket);
  }
  removeSocketFromSetByGroupId(group);
  // The packet counts describe one link, so the differences reported by onVoicePkgNum start from
  // zero on a new one.
  lastVoicePkgNum_ = lastSvrRecvPkts_ = svrRecvPkts_ = 0;
}

// Keeps a candidate as the spare. It is not logged in now; primaryChannelBreak does that when it
// is promoted.
void VideoConnector::selectSecondarySocket(SocketBase* socket) {
  const int group = getSocketGroupId(socket);
  // A spare of the main link's own group is not wanted. The candidate is still in its set here, so
  // it is given up together with the rest of the group.
  if (mVideoSocket_ && group == mVideoSocket_->groupId) {
    removeSocketFromSetByGroupId(group);
    return;
  }
  removeSocketFromSet(socket);
  mVideoSecondarySocket_ = socket;
  secondaryKind_ = socket->type == 0 ? 4 : 3;
  removeSocketFromSetByGroupId(group);
}

// Finds the group by address and transport in the current list. It gives -1 for a null socket or
// for an address that a newer list no longer holds.
int VideoConnector::getSocketGroupId(SocketBase* socket) {
  if (!socket) return -1;
  auto it = linkAddress_.find(socket);
  const uint32_t ip = it != linkAddress_.end() ? it->second.ip : socket->ip;
  const uint16_t port = it != linkAddress_.end() ? it->second.port : socket->port;
  for (const auto& a : mVideoConnIpPort_)
    if (a->ip == ip && a->port == port && a->isTcp == (socket->type != 0)) return a->groupId;
  return -1;
}

// ---- key exchange and login

bool VideoConnector::sendRC4Key(SocketBase* socket) {
  KIVO_RT_LOG('D', "VideoConnector Enter sendRC4Key");
  if (!socket) return false;
  KIVO_RT_LOG('D', "VideoConnector Enter getRSAPubKey");
  kivop::ExchangeKey request;
  if (rsaKey_) {
    request.publicKey = rsaKey_->modulus();
    request.rsaE = rsaKey_->exponent();
  }
  std::string packet;
  kivop::packExchangeKey(request, packet);
  return sendOn(socket, packet) < 1;
}

// Decrypts the session key with this connector's private key; an empty string reports that there
// is no key pair or that decryption failed.
std::string VideoConnector::rsaDecodeRc4(const std::string& in) {
  KIVO_RT_LOG('D', "VideoConnector Enter rsaDecodeRc4");
  std::string out;
  if (!rsaKey_ || !rsaKey_->decrypt(in, out)) {
    KIVO_RT_LOG('D', "VideoConnector Enter rsaDecodeRc4 num == -1, error");
    return {};
  }
  return out;
}

void VideoConnector::onRC4KeyRes(SocketBase* socket, const char* data, int len) {
  KIVO_RT_LOG('I', "VideoConnector Enter onRC4KeyRes");
  std::unique_ptr<kivop::ExchangeKeyRes> res;
  if (!kivop::unpackExchangeKeyRes(data, uint32_t(len), res)) return;
  KIVO_RT_LOG('D', "VideoConnector Enter onRC4KeyRes parse suc");
  const std::string key = rsaDecodeRc4(res->encSessionKey);
  if (socket->type != 0)
    static_cast<TcpSocket*>(socket)->setRC4Key(reinterpret_cast<const unsigned char*>(key.data()), int(key.size()));
  // On a TCP link the login goes out from here, after the key is set, because selectMainSocket and
  // primaryChannelBreak send just the key request.
  sendLoginPacket(socket);
}

bool VideoConnector::sendLoginPacket(SocketBase* socket) {
  KIVO_RT_LOG('D', "VideoConnector Enter sendLoginPacket groupid:%u", unsigned(socket->groupId));
  kivop::LoginMediaProxy login;
  if (channelBaseInfo_) {
    login.uid = channelBaseInfo_->uid;
    login.sid = channelBaseInfo_->sid;
    login.cookie = channelBaseInfo_->cookie;
    login.timestamp = channelBaseInfo_->timestamp;
  }
  std::string packet;
  kivop::packLoginMediaProxy(login, packet);
  sendOn(socket, packet);
  return true;
}

void VideoConnector::onLoginRes(SocketBase* socket, const char* data, int len) {
  KIVO_RT_LOG('I', "VideoConnector Enter onLoginRes");
  // Only the main link logs in; an answer on any other link is not for this connection.
  if (socket != mVideoSocket_) return;
  std::unique_ptr<kivop::LoginMediaProxyRes> res;
  if (kivop::unpackLoginMediaProxyRes(data, uint32_t(len), res)) {
    KIVO_RT_LOG('D', "VideoConnector Enter onLoginRes parse suc");
    const int old = state_;
    state_ = kLoggedIn;
    notifyVSStateChange(old, kLoggedIn);
    // A login ends the reconnect attempts, so their time limit starts afresh at the next loss.
    stopReconnectTimer();
    return;
  }
  // An answer that cannot be accepted counts as a broken link. If a spare takes over, that is
  // enough; if none does, onClose looks for other addresses or starts the reconnect timer.
  primaryChannelBreak(socket);
  if (!mVideoSocket_) onClose(socket);
}

void VideoConnector::checkConnect() {
  KIVO_RT_LOG('D', "VideoConnector Enter checkConnect");
  // The main link and its state belong to the network thread: the tick looks at them.
  needConnect_ = true;
}

// ---- keep-alive

bool VideoConnector::Timer() {
  // The exchange takes the request once. A link that is logged in falls through to the normal
  // keep-alive; otherwise rebuilding the links takes up this whole tick.
  if (needConnect_.exchange(false)) {
    if (mVideoSocket_ && state_ == kLoggedIn) {
      KIVO_RT_LOG('D', "VideoConnector checkConnect return for mVideoSocket is OK");
    } else {
      KIVO_RT_LOG('D', "VideoConnector reconnect");
      reconnectIfNeeded();
      return true;
    }
  }
  if (handleRegetRes()) return true;
  // Closed sockets are deleted here and not where they were closed, because the closing code may
  // be running inside a callback of that very socket.
  for (SocketBase* s : removedSockets_) deleteSocket(s);
  removedSockets_.clear();
  const uint32_t t = now();
  if (mVideoSocket_) {
    ping(mVideoSocket_, t);
    // Tested again because the ping may have closed the main link; by now the member can be null
    // or hold the promoted spare.
    if (mVideoSocket_) sendP2pPing3(mVideoSocket_, t);
  }
  if (mVideoSecondarySocket_) check(mVideoSecondarySocket_, t);
  std::set<SocketBase*> candidates;
  {
    platform::MutexLock lock(udpMutex_);
    // A copy is walked because check can close a socket and so change the set.
    candidates = udpSockets_;
  }
  for (SocketBase* s : candidates) {
    // An earlier check in this loop may have taken this socket out of the set; a closed socket
    // must not be checked again.
    bool still;
    {
      platform::MutexLock lock(udpMutex_);
      still = udpSockets_.count(s) != 0;
    }
    if (still) check(s, t);
  }
  return true;
}

// Closes a link that has been silent for its timeout, else sends a ping (main link) or a check
// (spare and candidates) on every period-th count. The silence test comes first, so it also runs
// on ticks that send nothing.
void VideoConnector::keepAlive(SocketBase* socket, uint32_t t, bool isPing) {
  const bool tcp = socket->type != 0;
  const int period = tcp ? kTcpPeriod : kUdpPeriod;
  const uint32_t timeout = uint32_t(tcp ? kTcpTimeoutMs : kUdpTimeoutMs);
  const uint32_t last = uint32_t(isPing ? socket->lastPingResTime() : socket->lastCheckResTime());
  // The unsigned difference stays right when the tick counter wraps: last 0xFFFFFF00 and t 0x100
  // give 0x200, that is 512 ms.
  if (t - last >= timeout) {
    onClose(socket);
    return;
  }
  const uint32_t count = isPing ? socket->getPingCount() : socket->getCheckCount();
  // With a period of 3, for example, the message goes out at counts 0, 3 and 6.
  if (count % uint32_t(period) != 0) return;
  KIVO_RT_LOG('D', isPing ? "VideoConnector Enter ping type:%u ip:%u port:%u groupid:%u"
                          : "VideoConnector Enter check type:%u ip:%u port:%u groupid:%u",
              unsigned(socket->type), unsigned(linkAddress_[socket].ip), unsigned(linkAddress_[socket].port),
              unsigned(socket->groupId));
  kivop::MediaProxyPing message;
  if (channelBaseInfo_) {
    message.uid = channelBaseInfo_->uid;
    message.sid = channelBaseInfo_->sid;
    message.timestamp = channelBaseInfo_->timestamp;
  }
  // The proxy's answer carries this stamp back, and onPingRes takes the round trip from it.
  message.stamp = t;
  std::string packet;
  if (isPing)
    kivop::packMediaProxyPing(message, packet);
  else
    kivop::packMediaProxyCheck(message, packet);
  sendOn(socket, packet);
}

void VideoConnector::ping(SocketBase* socket, uint32_t t) { keepAlive(socket, t, true); }
void VideoConnector::check(SocketBase* socket, uint32_t t) { keepAlive(socket, t, false); }

void VideoConnector::onPingRes(SocketBase* socket, const char* data, int len) {
  KIVO_RT_LOG('I', "VideoConnector Enter onPingRes type:%u ip:%u port:%u groupid:%u", unsigned(socket->type),
              unsigned(linkAddress_[socket].ip), unsigned(linkAddress_[socket].port), unsigned(socket->groupId));
  std::unique_ptr<kivop::MediaProxyPingRes> res;
  if (!kivop::unpackMediaProxyPingRes(data, uint32_t(len), res)) return;
  const uint32_t t = now();
  // Only the main link is measured. A stamp of 1000 answered at 1080 gives a sample of 80 ms; an
  // answer within the same tick gives none, so 0 never enters the average.
  if (socket == mVideoSocket_ && res->stamp < t) {
    platform::MutexLock lock(rttMutex_);
    rtt_.push(int32_t(t - res->stamp));
  }
  onConnected(socket);
}

void VideoConnector::onCheckRes(SocketBase* socket, const char* data, int len) {
  KIVO_RT_LOG('I', "VideoConnector Enter onCheckRes type:%u ip:%u port:%u groupid:%u", unsigned(socket->type),
              unsigned(linkAddress_[socket].ip), unsigned(linkAddress_[socket].port), unsigned(socket->groupId));
  std::unique_ptr<kivop::MediaProxyPingRes> res;
  if (kivop::unpackMediaProxyCheckRes(data, uint32_t(len), res)) onConnected(socket);
}

int32_t VideoConnector::rttMS() {
  platform::MutexLock lock(rttMutex_);
  return rtt_.avg();
}

uint32_t VideoConnector::latestRttMS() {
  platform::MutexLock lock(rttMutex_);
  return uint32_t(rtt_.last());
}

// Closes the socket at once but leaves its deletion to a later Timer. onSocketData, for one, still
// reads socket->fd() after the packet handler that may have led here.
void VideoConnector::giveUp(SocketBase* socket) {
  socket->close();
  removedSockets_.insert(socket);
}

// Handles the loss of any proxy link. A main link is replaced by the spare, a lost spare is just
// cleared, and a candidate leaves its set. When no candidate remains, the other groups are tried,
// and with no link at all the reconnect timer starts.
void VideoConnector::onClose(SocketBase* socket) {
  KIVO_RT_LOG('D', "VideoConnector Enter onClose type:%u fd:%u groupid:%u", unsigned(socket->type),
              unsigned(socket->fd()), unsigned(socket->groupId));
  socket->close();
  if (socket == mVideoSocket_)
    primaryChannelBreak(socket);
  else if (socket == mVideoSecondarySocket_)
    secondaryChannelBreak(socket);
  else
    removedSockets_.insert(socket);
  const bool wasCandidate = removeSocketFromSet(socket);
  // Remaining candidates are still being checked, and one that answers fills the free place
  // through onConnected.
  if (candidateCount() != 0) return;
  if (!mVideoSecondarySocket_) {
    // The lost socket was the main link or the spare, and no spare is left, so UDP links to the
    // other groups are opened to find one.
    if (!wasCandidate && !mVideoConnIpPort_.empty()) {
      connectOtherGroups(false);
    } else if (wasCandidate && socket->type == 0) {
      state_ = kUdpExhausted;
      secondaryKind_ = 6;
    }
  }
  // Counted again, since connectOtherGroups may just have opened new candidates; in that case they
  // get their chance before the timer starts.
  if (!mVideoSocket_ && !mVideoSecondarySocket_ && candidateCount() == 0) {
    KIVO_RT_LOG('D', "VideoConnector Enter onClose and need notify VideoClient -> onVSDisConnected");
    startReconnectTimer();
  }
}

// Drops the main link and moves the spare into its place. The listener is told of a reconnect in
// either case, with or without a spare to promote.
void VideoConnector::primaryChannelBreak(SocketBase* socket) {
  KIVO_RT_LOG('I', "VideoConnector Enter primaryChannelBreak");
  socket->close();
  removedSockets_.insert(socket);
  setMainSocket(mVideoSecondarySocket_);
  state_ = kNoLink;
  mVideoSecondarySocket_ = nullptr;
  secondaryKind_ = 0;
  if (mVideoSocket_) {
    // The spare has so far exchanged only checks, so it goes through the same key and login steps
    // as a newly selected main link.
    if (mVideoSocket_->type != 0) {
      state_ = kKeyExchange;
      sendRC4Key(mVideoSocket_);
    } else {
      state_ = kLoginSent;
      sendLoginPacket(mVideoSocket_);
    }
    lastVoicePkgNum_ = lastSvrRecvPkts_ = svrRecvPkts_ = 0;
  }
  if (connListener_) connListener_->onVSReConnecting();
}

void VideoConnector::secondaryChannelBreak(SocketBase* socket) {
  removedSockets_.insert(socket);
  mVideoSecondarySocket_ = nullptr;
  secondaryKind_ = 0;
}

// Gives up all candidates. They are moved out under the locks and closed after, so no lock is held
// while a socket closes.
void VideoConnector::relUnUsedSockets() {
  KIVO_RT_LOG('D', "VideoConnector Enter relUnUsedSockets");
  std::set<SocketBase*> unused;
  {
    platform::MutexLock lock(udpMutex_);
    unused.swap(udpSockets_);
  }
  {
    platform::MutexLock lock(tcpMutex_);
    unused.insert(tcpSockets_.begin(), tcpSockets_.end());
    tcpSockets_.clear();
  }
  for (SocketBase* s : unused) giveUp(s);
}

// Gives up the candidates of one group, for either transport. The main link and the spare are not
// affected, as they have left the sets when they were chosen.
void VideoConnector::removeSocketFromSetByGroupId(int groupId) {
  KIVO_RT_LOG('D', "VideoConnector Enter removeSocketFromSetByGroupId groupId:%u", unsigned(groupId));
  std::vector<SocketBase*> removed;
  auto take = [&](std::set<SocketBase*>& sockets) {
    for (auto it = sockets.begin(); it != sockets.end();) {
      if ((*it)->groupId == groupId) {
        removed.push_back(*it);
        it = sockets.erase(it);
      } else {
        ++it;
      }
    }
  };
  {
    platform::MutexLock lock(udpMutex_);
    take(udpSockets_);
  }
  {
    platform::MutexLock lock(tcpMutex_);
    take(tcpSockets_);
  }
  for (SocketBase* s : removed) giveUp(s);
}

// The result tells onClose whether the socket was still a candidate or already a chosen link.
bool VideoConnector::removeSocketFromSet(SocketBase* socket) {
  if (socket->type == 0) {
    platform::MutexLock lock(udpMutex_);
    return udpSockets_.erase(socket) != 0;
  }
  platform::MutexLock lock(tcpMutex_);
  return tcpSockets_.erase(socket) != 0;
}

// The one place that changes the main link after construction, so that hasMainLink_ follows it.
// send reads that atomic flag because mVideoSocket_ belongs to the network thread.
void VideoConnector::setMainSocket(SocketBase* socket) {
  mVideoSocket_ = socket;
  hasMainLink_.store(socket != nullptr);
}

void VideoConnector::deleteSocket(SocketBase* socket) {
  // The map is keyed by pointer: a stale entry could be taken for that of a new socket at the same
  // address in memory.
  linkAddress_.erase(socket);
  if (socket == p2pSocket_) p2pSocket_ = nullptr;
  delete socket;
}

// ---- reconnection and re-fetch

void VideoConnector::startReconnectTimer() {
  KIVO_RT_LOG('D', "VideoConnector startReconnectTimer");
  // A running timer is left alone, because starting it again would reset its limit and repeated
  // link losses could keep it from expiring.
  if (reconnectTimer_ && !reconnectTimer_->isValid() && selector_) {
    KIVO_RT_LOG('D', "VideoConnector do startReconnectTimer");
    reconnectTimer_->setValid(true);
    selector_->addTimerHandler(reconnectTimer_.get());
    // The first attempt is made at once and does not wait for the timer's first firing.
    reconnectIfNeeded();
  }
}

void VideoConnector::stopReconnectTimer() {
  KIVO_RT_LOG('D', "VideoConnector stopReconnectTimer");
  if (reconnectTimer_ && selector_) {
    KIVO_RT_LOG('D', "VideoConnector do stopReconnectTimer");
    reconnectTimer_->setValid(false);
    selector_->removeTimerHandler(reconnectTimer_.get());
  }
}

// Before the limit each firing asks the host for new addresses and tries again; after it the
// attempts stop and the listener hears of the disconnect.
void VideoConnector::onReConnectTimerOut(bool expired) {
  KIVO_RT_LOG('D', "VideoConnector onReConnectTimerOut:%u", unsigned(expired));
  if (expired) {
    stopReconnectTimer();
    notifyVSStateChange(kNoLink, kUdpExhausted);
    return;
  }
  notifyRegetVs();
}

void VideoConnector::notifyRegetVs() {
  KIVO_RT_LOG('D', "VideoConnector notifyRegetVs");
  if (connListener_) connListener_->onVSReGet();
  // The addresses already known are tried again without waiting for the host's answer.
  reconnectIfNeeded();
}

// Just stores the list for the next Timer, as the links belong to the network thread. A second
// answer before that tick replaces the first.
void VideoConnector::onRegetRes(const std::vector<kivomobile::protocol::session::IpInfo>& ipInfos) {
  KIVO_RT_LOG('D', "VideoConnector onRegetRes");
  platform::MutexLock lock(regotMutex_);
  regotIpInfos_ = ipInfos;
}

// Takes over a fetched address list and returns true when it started a reconnect. If the main link
// is already logged in, the list is dropped and the working link stays.
bool VideoConnector::handleRegetRes() {
  std::vector<kivomobile::protocol::session::IpInfo> copy;
  {
    platform::MutexLock lock(regotMutex_);
    copy.swap(regotIpInfos_);
  }
  if (!copy.empty()) stopReconnectTimer();
  if ((mVideoSocket_ && state_ == kLoggedIn) || copy.empty()) return false;
  KIVO_RT_LOG('D', "VideoConnector do handleRegetRes");
  // Cleared first because saveVideoConnIpPort appends; the old addresses would otherwise be tried
  // along with the new ones.
  mVideoConnIpPort_.clear();
  saveVideoConnIpPort(copy);
  reconnectIfNeeded();
  return true;
}

// Rebuilds the links from the beginning unless the main link is logged in. A main link still
// waiting for its key or login answer is given up as well, and so is the spare.
void VideoConnector::reconnectIfNeeded() {
  if (mVideoSocket_ && state_ == kLoggedIn) return;
  if (mVideoSocket_) {
    giveUp(mVideoSocket_);
    setMainSocket(nullptr);
    state_ = kNoLink;
  }
  if (mVideoSecondarySocket_) {
    giveUp(mVideoSecondarySocket_);
    mVideoSecondarySocket_ = nullptr;
    secondaryKind_ = 0;
  }
  connect();
}

void VideoConnector::notifyVSStateChange(int oldState, int newState) {
  KIVO_RT_LOG('I', "VideoConnector notifyVSStateChange oldState:%u newState:%u", unsigned(oldState),
              unsigned(newState));
  if (newState == kLoggedIn) {
    {
      // The samples of the former link are dropped before the listener is called, and the inner
      // block frees the mutex so that the listener may ask for the round trip.
      platform::MutexLock lock(rttMutex_);
      rtt_.reset();
    }
    if (connListener_) connListener_->onVSConnected();
  } else if (newState == kUdpExhausted) {
    if (connListener_) connListener_->onVSDisConnected();
  }
}

// ---- counters

void VideoConnector::sumNetWritten(SocketBase* socket, int n) {
  // Failed sends and traffic on candidates or the spare are not counted. The totals cover the main
  // link and the direct path, while the InSvr counters cover the main link alone.
  if (n <= 0 || !socket) return;
  const bool isMain = socket == mVideoSocket_;
  if (!isMain && socket != p2pSocket_) return;
  // A packet of 100 bytes counts as 140 on a TCP link and as 128 on a UDP link.
  const uint32_t bytes = uint32_t(n) + (socket->type != 0 ? 40 : 28);
  bytesWrite_ += bytes;
  pktsWrite_ += 1;
  if (isMain) {
    bytesWriteInSvr_ += bytes;
    pktsWriteInSvr_ += 1;
  }
}

void VideoConnector::sumNetRead(SocketBase* socket, int n) {
  const bool isMain = socket == mVideoSocket_;
  if (!isMain && (socket == nullptr || socket != p2pSocket_)) return;
  const uint32_t bytes = uint32_t(n) + (socket->type != 0 ? 40 : 28);
  bytesRead_ += bytes;
  pktsRead_ += 1;
  if (isMain) {
    bytesReadInSvr_ += bytes;
    pktsReadInSvr_ += 1;
    // Counted just for the main link, as onVoicePkgNum compares it with what the proxy reports on
    // that link.
    svrRecvPkts_ += 1;
  }
}

// Sends to the address the link was opened with. The socket's own ip and port can change with the
// source of a received datagram, so they serve only when the map has no entry.
int VideoConnector::sendOn(SocketBase* socket, const std::string& packet) {
  auto it = linkAddress_.find(socket);
  const uint32_t ip = it != linkAddress_.end() ? it->second.ip : socket->ip;
  const uint16_t port = it != linkAddress_.end() ? it->second.port : socket->port;
  const int n = socket->sendBin(ip, port, packet.data(), uint32_t(packet.size()));
  sumNetWritten(socket, n);
  return n;
}

// ---- receive path

int VideoConnector::packetLength(const char* data, int avail) {
  // Returns the length of the packet at data, 0 when more bytes are needed, or -1 when the header
  // is malformed. The top bit of the fourth byte tells a compact header from a plain 32-bit
  // length.
  if (avail < 4) return 0;
  const uint32_t first = le32(data);
  uint32_t length;
  if (first & 0x80000000u) {
    // The compact header states the packet's length: shorter than its type needs is malformed.
    length = (uint32_t(uint8_t(data[0])) | uint32_t(uint8_t(data[1])) << 8) >> 4;
    // The low 4 bits are the type and the next 12 the length: bytes D5 00 give type 5 and length
    // 13, just enough. The minimum is at least 4, so a valid length is never 0 and cannot be
    // mistaken for an incomplete packet.
    if (length < compactMinimum(uint8_t(data[0]) & 0x0F)) return -1;
  } else {
    length = first;
    // A plain packet has at least 10 bytes, so onPacket can read the uri at offset 4 without a
    // further test.
    if (length > kMaxPacketLength || length < 10) return -1;
  }
  return length > uint32_t(avail) ? 0 : int(length);
}

// Returns the bytes used up, or -1 to refuse the input. TCP may use up part of the data and leaves
// an incomplete packet for the next call; a UDP datagram is taken whole or refused.
int VideoConnector::onSocketData(const char* data, int len, SocketBase* socket) {
  if (!socket || !data || len <= 0) return -1;
  if (socket->type != 0) {
    // A TCP link delivers a stream: every whole packet is handled, the rest waits for more bytes.
    int consumed = 0;
    while (len - consumed >= 4) {
      const int n = packetLength(data + consumed, len - consumed);
      if (n < 0) return -1;
      if (n == 0) break;
      onPacket(data + consumed, n, socket);
      consumed += n;
      // The packet's handler may have closed this link; the bytes after it are then left alone.
      if (socket->fd() == -1) break;
    }
    return consumed;
  }
  // A link carries only its proxy's datagrams: one from anywhere else is dropped, and the link keeps the
  // proxy's address (the socket notes every datagram's source).
  if (auto it = linkAddress_.find(socket); it != linkAddress_.end()) {
    const bool fromProxy = socket->ip == it->second.ip && socket->port == it->second.port;
    socket->ip = it->second.ip;
    socket->port = it->second.port;
    if (!fromProxy) {
      KIVO_RT_LOG('W', "VideoConnector datagram from another address dropped");
      return -1;
    }
  }
  // A datagram is counted before its contents are looked at. TCP packets are counted in onPacket
  // instead, so a packet that arrives in pieces counts once.
  sumNetRead(socket, len);
  const int n = packetLength(data, len);
  // A datagram shorter than the packet it states is refused; bytes beyond the packet are not part of it.
  if (n <= 0) return -1;
  return onPacket(data, n, socket) ? len : -1;
}

// Handles one whole packet from either transport: the connector's own uris first, then the
// registered handler. A false result refuses a datagram, while the TCP loop ignores it and goes on
// with the next packet.
bool VideoConnector::onPacket(const char* data, int len, SocketBase* socket) {
  if (socket->type != 0) sumNetRead(socket, len);
  const uint32_t first = le32(data);
  const uint32_t uri = (first & 0x80000000u) ? uint32_t(uint8_t(data[0]) & 0x0F) : le32(data + 4);
  const int t = int(now());
  // Any packet proves that the link is alive, so steady traffic holds off the timeout even when
  // ping answers are lost.
  socket->setLastPingResTime(t);
  socket->setLastCheckResTime(t);
  try {
    if (onUri(uri, socket, data, len)) return true;
    auto it = uriHandlers_.find(int(uri));
    if (it != uriHandlers_.end() && it->second) it->second->onData(int(uri), data, uint32_t(len));
  } catch (const kivomobile::sox::PacketError& e) {
    KIVO_RT_LOG('W', "VideoConnector malformed packet of uri %u dropped: %s", unsigned(uri), e.what());
    return false;
  }
  return true;
}

// Returns true when the packet is finished with. P2pPing3 returns false on purpose of the routing:
// after being logged here it still goes to a handler registered for its uri.
bool VideoConnector::onUri(uint32_t uri, SocketBase* socket, const char* data, int len) {
  switch (uri) {
    case kExchangeKeyResUri: onRC4KeyRes(socket, data, len); return true;
    case kP2pPing3Uri: onP2pPing3(socket, data, len); return false;
    case kLoginResUri: onLoginRes(socket, data, len); return true;
    case kPingResUri: onPingRes(socket, data, len); return true;
    case kCheckResUri: onCheckRes(socket, data, len); return true;
    case PNotifyVoicePkgNum::uri: onVoicePkgNum(socket, data, len); return true;
    default: return false;
  }
}

void VideoConnector::onP2pPing3(SocketBase*, const char* data, int len) {
  kivop::P2pPing3 ping;
  if (!kivop::unpackP2pPing3(data, uint32_t(len), ping)) return;
  // The engine's own uid means its own report has come back, which is of no interest.
  if (videoId_ && ping.uid == videoId_->uid()) return;
  KIVO_RT_LOG('D', "VideoConnector onP2pPing3 uid:%u sid:%u serial:%u rtt:%u", ping.uid, ping.sid, ping.serial,
              ping.rtt);
}

void VideoConnector::sendP2pPing3(SocketBase* socket, uint32_t t) {
  const int32_t rtt = rttMS();
  // Sent at most once in 5000 ms, and not before there is a measured round trip to report.
  if (t - lastP2pPing3Time_ <= 4999 || rtt <= 0) return;
  kivop::P2pPing3 ping;
  if (channelBaseInfo_) {
    ping.sid = channelBaseInfo_->sid;
    ping.uid = channelBaseInfo_->uid;
  }
  ping.serial = p2pPing3Serial_++;
  ping.flag = 1;
  ping.rtt = uint32_t(rtt);
  KIVO_RT_LOG('D', "VideoConnector send p2pPing3 uid:%u sid:%u serial:%u rtt:%u", ping.uid, ping.sid, ping.serial,
              ping.rtt);
  std::string packet;
  kivop::packP2pPing3(ping, packet);
  sendOn(socket, packet);
  lastP2pPing3Time_ = t;
}

// Answers the proxy's packet count with two differences since the last such message: packets the
// proxy counted and packets received on the main link. If the count goes from 100 to 120 while 18
// packets arrived, 20 and 18 are reported. A count that went down gives 0.
void VideoConnector::onVoicePkgNum(SocketBase* socket, const char* data, int len) {
  // The count lies in bytes 10 to 13, so 14 bytes are the least that can be read.
  if (len < 14) throw kivomobile::sox::UnpackError("pop_uint32: not enough data");
  const uint32_t pkgNum = le32(data + 10);
  const uint32_t pkgNumDelta = pkgNum > lastVoicePkgNum_ ? pkgNum - lastVoicePkgNum_ : 0;
  lastVoicePkgNum_ = pkgNum;
  const uint32_t recvDelta = svrRecvPkts_ > lastSvrRecvPkts_ ? svrRecvPkts_ - lastSvrRecvPkts_ : 0;
  lastSvrRecvPkts_ = svrRecvPkts_;
  std::string packet;
  // A 10-byte header, a second one for the inner part and four 32-bit values make 36 bytes. The
  // stated lengths, kSize and kSize - 10, must match what is appended here.
  put32(packet, PNotifyVoicePkgLoss::kSize);
  put32(packet, PNotifyVoicePkgLoss::uri);
  put16(packet, 200);
  put32(packet, PNotifyVoicePkgLoss::kSize - 10);
  put32(packet, PNotifyVoicePkgLoss::uri);
  put16(packet, 200);
  put32(packet, pkgNumDelta);
  put32(packet, recvDelta);
  put32(packet, now());
  put32(packet, channelBaseInfo_ ? channelBaseInfo_->uid : 0);
  sendOn(socket, packet);
}

// ---- send paths

void VideoConnector::Timer2() {
  // Opening the links here keeps all work on them in the timers' thread; it comes first so the
  // queues below find the new state.
  if (connectRequested_.exchange(false)) connect();
  sendVideoData();
  sendResendVideoData();
  sendQueuedRawData();
}

// Sends one video packet over the direct path when both its socket and its puncher are set, else
// over the main link; without either the packet is dropped.
void VideoConnector::sendPacketBytes(const char* data, int len) {
  if (p2pSocket_ && p2pLink_) {
    const int n = p2pSocket_->sendBin(p2pSocket_->ip, p2pSocket_->port, data, uint32_t(len));
    if (n == -1) {
      closeP2pStretch();
      p2pLink_->onP2pBroken();
    } else {
      sumNetWritten(p2pSocket_, n);
    }
    return;
  }
  if (!mVideoSocket_) return;
  sendOn(mVideoSocket_, std::string(data, size_t(len)));
}

void VideoConnector::sendVideoData() {
  if (!videoSender_ || !mVideoSocket_) return;
  // Sends until the source has nothing to give, so the pacing lies in getNextPacket. Each round
  // makes a new buffer because the source expects an empty packer.
  for (;;) {
    kivomobile::sox::PackBuffer buffer;
    kivomobile::sox::Pack pack(buffer);
    if (!videoSender_->getNextPacket(pack)) break;
    sendPacketBytes(pack.data(), int(pack.size()));
    // The main link can be lost during a send; asking for another packet would then take it from
    // the source with nowhere to go.
    if (!mVideoSocket_) break;
  }
}

void VideoConnector::pushResendVideoData(const uint8_t* data, uint32_t length) {
  KIVO_RT_LOG('D', "VideoConnector Enter pushResendVideoData");
  platform::MutexLock lock(resendMutex_);
  // New packets go in at the front and are sent from the back, so the oldest leaves first.
  resendData_.emplace_front(reinterpret_cast<const char*>(data), length);
}

void VideoConnector::sendResendVideoData() {
  if (!mVideoSocket_) return;
  // Sent without the lock; what the loss of the main link leaves unsent goes back as the oldest entries.
  std::list<std::string> pending;
  {
    platform::MutexLock lock(resendMutex_);
    pending.swap(resendData_);
  }
  while (!pending.empty() && mVideoSocket_) {
    const std::string packet = std::move(pending.back());
    pending.pop_back();
    sendPacketBytes(packet.data(), int(packet.size()));
  }
  if (pending.empty()) return;
  platform::MutexLock lock(resendMutex_);
  // With 3, 2 waiting after packet 1 was sent and 4 pushed meanwhile, the list becomes 4, 3, 2,
  // and packet 2 is still the next to go.
  resendData_.splice(resendData_.end(), pending);
}

// Queues a packet for the next send tick and may be called from other threads. A positive result
// means queued, not sent: if the main link is lost before the tick, the packet is dropped.
int VideoConnector::send(const char* data, uint32_t length) {
  if (!hasMainLink_.load()) return -1;
  platform::MutexLock lock(rawMutex_);
  rawData_.emplace_back(data, length);
  return int(length);
}

// Empties the queue under the lock and sends without it, so callers of send do not wait for the
// network. VideoClient also calls this directly after the network thread has ended.
void VideoConnector::sendQueuedRawData() {
  std::list<std::string> queued;
  {
    platform::MutexLock lock(rawMutex_);
    queued.swap(rawData_);
  }
  for (const std::string& packet : queued) sendRawData(packet.data(), int(packet.size()));
}

// Sends at once and touches the main link itself, so it belongs on the network thread; other
// threads use send.
int VideoConnector::sendRawData(const char* data, int len) {
  if (!mVideoSocket_) return -1;
  return sendOn(mVideoSocket_, std::string(data, size_t(len)));
}

int VideoConnector::sendRawDataPreferP2p(const char* data, int len) {
  // Even the direct path is used only while there is a main link.
  if (!mVideoSocket_) return -1;
  if (p2pSocket_ && p2pLink_) {
    const int n = p2pSocket_->sendBin(p2pSocket_->ip, p2pSocket_->port, data, uint32_t(len));
    if (n == -1)
      p2pLink_->onP2pBroken();
    else
      sumNetWritten(p2pSocket_, n);
    return n;
  }
  return sendRawData(data, len);
}

// ---- direct peer path

bool VideoConnector::onData(int uri, const char*, uint32_t) {
  // Takes the peer's request to close the direct path; any other uri is refused.
  if (uri != int(PeerP2pCloseCmd::uri)) return false;
  KIVO_RT_LOG('I', "[video-connector]recv remove p2p close msg!");
  p2pSocket_ = nullptr;
  if (p2pLink_) {
    IP2pPuncher* link = p2pLink_;
    // Cleared before the puncher is told, so whatever it sends from its callback already goes over
    // the proxy.
    p2pLink_ = nullptr;
    link->onP2pBroken();
  }
  return true;
}

// Gives the puncher a socket of its own, opened towards the main link's proxy, and puts its timer
// on the selector. The packets reach the puncher's handler first. Without a main link there is no
// proxy to start from, and nothing is set up.
void VideoConnector::onPunchInit(IP2pPuncher* puncher) {
  KIVO_RT_LOG('D', "#### VideoConnector::onPunchInit ####");
  if (!puncher || !mVideoSocket_) {
    KIVO_RT_LOG('E', "#### VideoConnect::onPunchInit failed.");
    return;
  }
  const SockAddr vs = linkAddress_[mVideoSocket_];
  auto* socket = new UdpSocket(selector_);
  socket->handler = puncher->socketHandler();
  if (!socket->open(vs.ip, vs.port, true)) {
    KIVO_RT_LOG('E', "#### VideoConnect::onPunchInit failed.");
    delete socket;
    return;
  }
  // The puncher holds the socket from here on; it is in none of this connector's sets.
  puncher->createUdpSocket(socket);
  puncher->setVsAddress(vs.ip, vs.port);
  puncher->timeHandler()->InitTimer(1);
  if (selector_) selector_->addTimerHandler(puncher->timeHandler());
  KIVO_RT_LOG('I', "#### VideoConnect::onPunchInit succeed.");
}

void VideoConnector::onPunchStarted() { KIVO_RT_LOG('D', "#### VideoConnector::onPunchStarted ####"); }

void VideoConnector::onPunchSucceed(IP2pPuncher* puncher) {
  KIVO_RT_LOG('D', "#### VideoConnector::onPunchSucceed ####");
  // Sets socket and puncher together, since the send paths need both. From here on video takes the
  // direct path, and its time begins to count.
  if (puncher && puncher->socket()) {
    p2pSocket_ = puncher->socket();
    p2pLink_ = puncher;
    platform::MutexLock lock(p2pTimeMutex_);
    p2pStartTime_ = int32_t(now());
  }
}

void VideoConnector::onPunchFailed(IP2pPuncher*) {
  KIVO_RT_LOG('D', "#### VideoConnector::onPunchFailed ####");
  // With these cleared, packets go over the main link again.
  if (p2pSocket_) {
    p2pSocket_ = nullptr;
    p2pLink_ = nullptr;
  }
  std::string packet;
  // The outer part is 22 bytes and the wrapped close command 10, which makes the 32 stated here.
  put32(packet, 32);
  put32(packet, PMediaTransmissionData::uri);
  put16(packet, 200);
  put32(packet, videoId_ ? videoId_->sid() : 0);
  put32(packet, videoId_ ? videoId_->uid() : 0);
  put32(packet, 0xFFFFFFFFu);
  put32(packet, 10);
  put32(packet, PeerP2pCloseCmd::uri);
  put16(packet, 200);
  // Sent three times because a UDP link may lose datagrams. Repeats do no harm: after the first,
  // onData finds no puncher left to tell.
  for (int i = 0; i < 3; ++i) sendRawData(packet.data(), int(packet.size()));
}

// Direct packets share the normal receive path. The puncher's socket gets no entry in
// linkAddress_, so the comparison with the proxy's address does not apply to it.
void VideoConnector::onPunchData(const char* data, int len, SocketBase* socket) { onSocketData(data, len, socket); }

void VideoConnector::closeP2pStretch() {
  platform::MutexLock lock(p2pTimeMutex_);
  // A start of -1 means that no stretch is running, so a second call adds nothing. A stretch from
  // 10000 to 14000 adds 4000 ms to the total.
  if (p2pStartTime_ != -1) {
    p2pTotalTime_ += int32_t(now()) - p2pStartTime_;
    p2pStartTime_ = -1;
  }
}

int32_t VideoConnector::getP2pLastTime() {
  // Brings a running stretch into the total before it is read. It takes p2pTimeMutex_ itself, so
  // it is called ahead of the lock below.
  closeP2pStretch();
  platform::MutexLock lock(p2pTimeMutex_);
  return p2pTotalTime_;
}

}  // namespace videosdk
