// The media link's data, construction and release, address updates, enabling, the state machine and the tick.
#include "media/link/MediaLink.h"

#include <cstring>
#include <random>

#include "media/base/AnchorRegistry.h"
#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/base/TaskQueue.h"

using MediaLibrary::AsyncSocket;
using MediaLibrary::MediaSrvAddr;

namespace {

constexpr const char* kPath = "media/link/MediaLink";
constexpr int32_t kLinkModule = 1002;
constexpr int32_t kLinkModule100 = 100;

std::atomic<MediaLinkSessionStore*> g_sessionStore{nullptr};

// The first octet is the lowest byte: 0x0100007F gives 127, 0, 0, 1 for i from 0 to 3.
unsigned octet(uint32_t ip, int i) { return (ip >> (8 * i)) & 0xFF; }

}  // namespace

void SetMediaLinkSessionStore(MediaLinkSessionStore* store) { g_sessionStore = store; }
MediaLinkSessionStore* GetMediaLinkSessionStore() { return g_sessionStore.load(); }

MediaLink::MediaLink(uint32_t uid, uint32_t appId, uint32_t sid, uint32_t ssid, uint32_t joinedTime,
                     const void* cookie, uint32_t cookieLength, uint32_t videoProtocolVersion, int32_t ownerAnchor,
                     MediaLinkOwner* owner)
    : ownerAnchor_(ownerAnchor),
      owner_(owner),
      uid_(uid),
      iAppId(appId),
      sid_(sid),
      ssid_(ssid),
      joinedTime_(joinedTime),
      videoProtocolVersion_(videoProtocolVersion),
      random_(std::random_device{}()) {
  MediaLog(kMediaLogInfo, kLinkModule, "MediaLink::MediaLink, iAppId: %d, sid %d, ssid %d cookieLen %d", int(appId),
           int(sid), int(ssid), int(cookieLength));
  const bool haveCookie = cookie != nullptr && cookieLength >= 1;
  LibAssert(haveCookie, kPath, "MediaLink", "cookie");
  if (haveCookie) {
    cookie_ = static_cast<uint8_t*>(AllocBuffer(cookieLength, false, 0));
    // The length is set only once the copy exists, so cookie_ and cookieLen agree: no cookie or a
    // failed allocation leaves null and 0.
    if (cookie_) {
      std::memcpy(cookie_, cookie, cookieLength);
      cookieLen = cookieLength;
    }
  }
  linkStatics_ = std::make_unique<LinkStatics>();
  selfAnchor_ = AnchorRegistryAdd(&MediaLink::AnchorCallback, this);
  platform::MutexLock guard(lock_);
  Reset(2);
}

MediaLink::~MediaLink() {
  MediaLog(kMediaLogInfo, kLinkModule, "MediaLink::~MediaLink, iAppId: %d", int(iAppId));
  FreeBuffer(cookie_);
}

// Taking the anchor id out first turns away what is still on its way: socket events fail the id
// comparison, OnTick returns, and ScheduleTick starts nothing new. Only then does the switch to
// idle send the leaves and release the sockets.
void MediaLink::Release() {
  const int32_t id = selfAnchor_.exchange(-1);
  MediaLog(kMediaLogInfo, kLinkModule100, "MediaLink::Release, iAppId: %d", int(iAppId));
  {
    platform::MutexLock guard(lock_);
    SwitchState(kLinkStateIdle);
    FreeBuffer(cookie_);
    cookie_ = nullptr;
    cookieLen = 0;
  }
  // Removal comes after the lock scope because it leads to the delete of this object, mutex
  // included.
  AnchorRegistryRemove(id, this);
}

// Entry for everything posted to the link's own anchor: the final call, ticks (value -1) and
// socket events. The order of the checks matters. The final call comes after Release has set
// selfAnchor_ to -1, so it must be taken before the id comparison, and a tick carries no data
// pointer, so it must be taken before the null check.
int32_t MediaLink::AnchorCallback(int32_t id, void* owner, void* data, int32_t value, void* buffer, bool final) {
  auto* link = static_cast<MediaLink*>(owner);
  if (!link) return -2;
  if (final || value == kAnchorFinalValue) {
    delete link;
    return 0;
  }
  if (value == -1) {
    if (buffer) {
      const auto* words = static_cast<const uint32_t*>(buffer);
      // Low word first, as OnTickTask packs it: words 2 and 1 give task id 0x100000002.
      link->OnTick(uint64_t(words[1]) << 32 | words[0]);
    }
    return 0;
  }
  if (!data || !buffer) return 0;
  if (id != link->selfAnchor_.load()) return 0;
  auto* socket = static_cast<AsyncSocket*>(data);
  const auto* event = static_cast<const AsyncSocketEvent*>(buffer);
  switch (value) {
    case MediaLibrary::kSocketEventData: link->OnSocketData(socket, event->data, event->length); break;
    case MediaLibrary::kSocketEventClosed: link->OnSocketError(socket, event->result); break;
    case MediaLibrary::kSocketEventConnection: link->OnConnectFinished(socket, event->result); break;
    default: break;
  }
  return 0;
}

// The context holds the anchor id rather than a link pointer, so a task that runs late cannot
// reach into a destroyed link by address.
void MediaLink::OnTickTask(uint64_t taskId, void* context) {
  uint32_t words[2] = {uint32_t(taskId), uint32_t(taskId >> 32)};
  AnchorRegistryPost(int32_t(reinterpret_cast<intptr_t>(context)), nullptr, -1, words);
}

// Keeps at most one tick wanted: the earlier one is cancelled and its id forgotten before a new
// one is dispatched. The new id is stored under the lock that OnTick takes before comparing, so a
// tick that fires at once still finds its id.
void MediaLink::ScheduleTick(bool enable, uint32_t delayMs) {
  if (tickTaskId_) TaskQueueCancel(tickTaskId_, false);
  tickTaskId_ = 0;
  const int32_t anchor = selfAnchor_.load();
  if (!enable || anchor == -1) return;
  tickTaskId_ = TaskQueueDispatchSerial(&MediaLink::OnTickTask, reinterpret_cast<void*>(intptr_t(anchor)), delayMs,
                                        MediaLibrary::kTaskPriorityDefault, 0);
}

// Replaces the whole address set and, unless the link is idle, checks the running link against it.
// An address given twice keeps its last entry. A link still connecting or waiting to retry goes on
// unless the new set is empty.
void MediaLink::UpdateSrvAddrs(const std::vector<MediaSrvAddr>& addrs) {
  bool report = false;
  {
    platform::MutexLock guard(lock_);
    srvAddrs_.clear();
    for (const MediaSrvAddr& given : addrs) {
      if (given.ip == 0 || given.tcpPortCount == 0 || given.udpPortCount == 0) continue;
      MediaSrvAddr addr = given;
      // A count beyond what the record holds would read past its port arrays.
      if (addr.tcpPortCount > MediaLibrary::kMediaSrvMaxPorts) addr.tcpPortCount = MediaLibrary::kMediaSrvMaxPorts;
      if (addr.udpPortCount > MediaLibrary::kMediaSrvMaxPorts) addr.udpPortCount = MediaLibrary::kMediaSrvMaxPorts;
      srvAddrs_[addr.ip] = addr;
      char tcpText[128];
      char udpText[128];
      FormatServerAddrList(tcpText, sizeof tcpText, addr.tcpPorts, addr.tcpPortCount);
      FormatServerAddrList(udpText, sizeof udpText, addr.udpPorts, addr.udpPortCount);
      MediaLog(kMediaLogInfo, kLinkModule, "ip = %d.%d.%d.%d [0x%x],  tcpport [%s] udpport [%s]", octet(addr.ip, 0),
               octet(addr.ip, 1), octet(addr.ip, 2), octet(addr.ip, 3), addr.ip, tcpText, udpText);
    }
    const int32_t state = state_.load();
    if (state != kLinkStateIdle) {
      if (srvAddrs_.empty()) {
        SwitchState(kLinkStateIdle);
        report = true;
      } else if (state > kLinkStateTCPConnecting) {
        LibAssert(tcpSocket_ != nullptr, kPath, "UpdateSrvAddrs", "tcp socket null");
        uint32_t address = 0;
        // Without a socket the address stays 0, which the filter above keeps out of the map, so
        // the link restarts then too.
        if (tcpSocket_) tcpSocket_->GetRemoteAddr(&address, nullptr);
        if (!srvAddrs_.count(address)) {
          // Going through idle sends any leave that is due, releases the old point and gives
          // TCPConnecting the previous state it expects.
          SwitchState(kLinkStateIdle);
          SwitchState(kLinkStateTCPConnecting);
          MediaLog(kMediaLogDebug, kLinkModule, "mlink appid %d restart link due to ipaddr lost\n", int(iAppId));
        }
      }
    }
  }
  if (report) {
    MediaLinkMsgParam param;
    param.reason = kMediaLinkLostNoAddress;
    PostEvent(kMediaLinkMsgConnectionLost, param);
  }
}

bool MediaLink::EnableLogin(bool toEnable, bool onlyTcp) {
  MediaLog(kMediaLogInfo, kLinkModule, "MediaLink::EnableLogin, toEnable: %d, onlyTcp: %d", toEnable, onlyTcp);
  const int32_t seen = state_.load();
  // Nothing to change is answered without the lock; otherwise the state is read again under it,
  // since it may have moved in between.
  if ((toEnable && seen != kLinkStateIdle) || (!toEnable && seen == kLinkStateIdle)) return true;
  platform::MutexLock guard(lock_);
  const int32_t state = state_.load();
  if (!toEnable) {
    if (state != kLinkStateIdle) SwitchState(kLinkStateIdle);
    return true;
  }
  if (state == kLinkStateIdle) {
    if (srvAddrs_.empty()) return false;
    // Set after idle, whose Reset(2) puts the flag back to true, and before connecting, since
    // EnterTcpLogined reads it to decide on UDP.
    iUDPLinkEnabled = !onlyTcp;
    SwitchState(kLinkStateTCPConnecting);
    return true;
  }
  if (iUDPLinkEnabled == onlyTcp) {
    iUDPLinkEnabled = !onlyTcp;
    if (iUDPLinkEnabled && state == kLinkStateTCPLogined) SwitchState(kLinkStateUDPStart);
  }
  return true;
}

void MediaLink::SetUploading(bool on, uint32_t intervalMs) {
  platform::MutexLock guard(lock_);
  const bool now = on && intervalMs != 0;
  // Only the step from off to on clears the time, which normally makes the first ping due at the
  // next UDP check; a repeated call with a new interval keeps the running clock.
  if (now && !uploading_) lastPing3Time_ = 0;
  uploading_ = now;
  ping3IntervalMs_ = intervalMs;
}

// TCP counts as ready from its login on, also while the UDP point is being started or restarted;
// each comparison relies on state values that rise with the link's progress. Takes no lock, so
// GetLoginAddr can call it while holding it.
bool MediaLink::IsLinkReady(int32_t kind) const {
  const int32_t state = state_.load();
  if (kind == MediaLibrary::kSocketTypeTcp) return state > kLinkStateTCPLogining;
  if (kind == MediaLibrary::kSocketTypeUdp) return state > kLinkStateUDPLogining;
  return false;
}

bool MediaLink::GetLoginAddr(int32_t kind, uint32_t* address, uint16_t* port) {
  if (address) *address = 0;
  if (port) *port = 0;
  platform::MutexLock guard(lock_);
  if (!IsLinkReady(kind)) return false;
  AsyncSocket* socket = kind == MediaLibrary::kSocketTypeTcp ? tcpSocket_ : udpSocket_;
  LibAssert(socket != nullptr, kPath, "GetLoginAddr", "socket null");
  if (!socket) return false;
  socket->GetRemoteAddr(address, port);
  return true;
}

// Each call starts a new interval: both counters go back to 0 whatever the third argument is, even
// when a pointer is null and its count is not handed out.
void MediaLink::GetAccumulatedNetworkTraffic(uint32_t* sent, uint32_t* received, bool /*reset*/) {
  platform::MutexLock guard(lock_);
  if (sent) *sent = bytesSent_;
  if (received) *received = bytesReceived_;
  bytesSent_ = 0;
  bytesReceived_ = 0;
}

uint16_t MediaLink::GetRecorderListenPort() const {
  platform::MutexLock guard(lock_);
  return recorderListenPort_;
}

uint32_t MediaLink::GetServerRTT() const {
  platform::MutexLock guard(lock_);
  return serverRtt_;
}

uint32_t MediaLink::GetAverageServerRTT() const {
  platform::MutexLock guard(lock_);
  // Whole-number mean of the samples since the last Reset of level 1 or 2: 25 and 30 give 27. No
  // sample gives 0 instead of a division by zero.
  return rttCount_ ? rttSum_ / rttCount_ : 0;
}

uint32_t MediaLink::GetUdpPointIp() const {
  platform::MutexLock guard(lock_);
  return udpPointIp_;
}

uint16_t MediaLink::GetUdpPointPort() const {
  platform::MutexLock guard(lock_);
  return udpPointPort_;
}

uint32_t MediaLink::GetUdpSentCount() const {
  platform::MutexLock guard(lock_);
  return udpSentCount_;
}

uint32_t MediaLink::GetTcpPingMisses() const {
  platform::MutexLock guard(lock_);
  return tcpPingMisses_;
}

uint32_t MediaLink::GetUdpPingMisses() const {
  platform::MutexLock guard(lock_);
  return udpPingMisses_;
}

void MediaLink::GetLocalP2PAddr(uint32_t* address, uint16_t* port) const {
  platform::MutexLock guard(lock_);
  if (address) *address = localIp_;
  if (port) *port = localP2PPort_;
}

void MediaLink::GetOwnWanAddr(uint32_t* address, uint16_t* port) const {
  platform::MutexLock guard(lock_);
  if (address) *address = ownWanIp_;
  if (port) *port = ownWanPort_;
}

void MediaLink::GetLinkLossCounts(uint32_t* tcp, uint32_t* udp) const {
  platform::MutexLock guard(lock_);
  if (tcp) *tcp = tcpLossCount_;
  if (udp) *udp = udpLossCount_;
}

void MediaLink::ResetLinkLossCounts() {
  platform::MutexLock guard(lock_);
  tcpLossCount_ = 0;
  udpLossCount_ = 0;
}

void MediaLink::GetDownlinkCounts(uint32_t* packets, uint32_t* lastNoticeCount) const {
  platform::MutexLock guard(lock_);  // the socket thread counts under the lock
  if (packets) *packets = downlinkPackets_;
  if (lastNoticeCount) *lastNoticeCount = pkgNumNotifyCount_;
}

void MediaLink::ResetDownlinkCount(uint32_t noticeCount) {
  platform::MutexLock guard(lock_);
  downlinkPackets_ = 0;
  pkgNumNotifyCount_ = noticeCount;
}

void MediaLink::GetLastUdpSource(uint32_t* address, uint16_t* port) {
  platform::MutexLock guard(lock_);
  if (udpSocket_ && address && port) udpSocket_->GetLastFromAddr(address, port);
}

// Asks an existing socket, TCP first. While there is none, as between retries, a temporary TCP
// socket made from the local address answers and is released again; without a local address the
// result is 0.
int32_t MediaLink::GetNetworkType() {
  platform::MutexLock guard(lock_);
  if (tcpSocket_) return tcpSocket_->GetNetworkType();
  if (udpSocket_) return udpSocket_->GetNetworkType();
  if (localIp_ == 0) return 0;
  AsyncSocket* probe = CreateAsyncSocket(MediaLibrary::kSocketTypeTcp, localIp_, localP2PPort_, -1);
  const int32_t type = probe ? probe->GetNetworkType() : 0;
  ReleaseAsyncSocket(probe);
  return type;
}

int32_t MediaLink::GetSignalLevel() {
  platform::MutexLock guard(lock_);
  if (tcpSocket_) return tcpSocket_->GetSignalLevel();
  if (udpSocket_) return udpSocket_->GetSignalLevel();
  if (localIp_ == 0) return 0;
  AsyncSocket* probe = CreateAsyncSocket(MediaLibrary::kSocketTypeTcp, localIp_, localP2PPort_, -1);
  const int32_t level = probe ? probe->GetSignalLevel() : 0;
  ReleaseAsyncSocket(probe);
  return level;
}

// Works in levels, each including the lower ones: 0 drops the UDP point, 1 also the TCP point,
// racing sockets and ciphers, 2 also the upload settings and the retry memory. Any level cancels
// the tick, so a caller that stays active must schedule a new one afterwards.
void MediaLink::Reset(int32_t reason) {
  MediaLog(kMediaLogDebug, kLinkModule, "mlink appid %d reset reason %d", int(iAppId), int(reason));
  ScheduleTick(false);
  if (reason >= 2) {
    iUDPLinkEnabled = true;
    uploading_ = false;
    ping3IntervalMs_ = 0;
    lastPing3Time_ = 0;
    lastTcpPointIp_ = 0;
    lastTcpPointPort_ = 0;
    tcpRetryCount_ = 0;
  }
  if (reason >= 1) {
    serverRtt_ = 0;
    rttCount_ = 0;
    rttSum_ = 0;
    lastTcpPingTime_ = 0;
    tcpPingMisses_ = 0;
    lastUdpPointPort_ = 0;
    udpStartTime_ = 0;
    recorderListenPort_ = 0;
    ReleaseAsyncSocket(tcpSocket_);
    tcpSocket_ = nullptr;
    delete tcpBuffer_;
    tcpBuffer_ = nullptr;
    for (ConnectingSocketInfo& info : connectingSockets_) {
      ReleaseAsyncSocket(info.socket);
      delete info.buffer;
    }
    connectingSockets_.clear();
    ReleaseRC4Helper(rc4Recv_);
    ReleaseRC4Helper(rc4Send_);
    rc4Recv_ = nullptr;
    rc4Send_ = nullptr;
    peerPing3Rtt_.clear();
  }
  sentProtocolCnt_ = 0;
  lastUdpPingTime_ = 0;
  udpPingMisses_ = 0;
  udpSentCount_ = 0;
  pkgNumNotifyCount_ = 0;
  downlinkPackets_ = 0;
  // Comes before the UDP socket is released, while there is still something to send on.
  SendLeave(true);
  if (udpSocket_) {
    MediaLog(kMediaLogInfo, kLinkModule100, "Release UDP socket %X %d\n",
             unsigned(reinterpret_cast<uintptr_t>(udpSocket_)), int(udpSocket_->GetRealSocket()));
    ReleaseAsyncSocket(udpSocket_);
    udpSocket_ = nullptr;
  }
}

// Stores the new state, counts losses, then runs that state's entry work. Entry methods may call
// it again, so one call can pass through several states: TCPConnected goes straight on to
// TCPLogining, and TCPLogined to UDPStart when UDP is enabled. After it returns, callers must read
// state_ anew.
void MediaLink::SwitchState(int32_t newState) {
  const int32_t prev = state_.load();
  state_ = newState;
  MediaLog(kMediaLogInfo, kLinkModule100, "mlink appid %d, switch state pre %d, new %d\n", int(iAppId), int(prev),
           int(newState));
  if (prev == kLinkStateTCPConnected && newState < kLinkStateTCPConnected) ++tcpLossCount_;
  // Falling from UDPLogined to UDPStart counts one UDP loss; falling to TCPWaitRetry or idle takes
  // the TCP point too and counts both.
  if (prev == kLinkStateUDPLogined && newState < kLinkStateUDPLogined) {
    ++udpLossCount_;
    if (newState < kLinkStateUDPStart) ++tcpLossCount_;
  }
  const uint32_t now = PlatTickCountMs();
  auto prestate = [&](bool ok) { LibAssert(ok, kPath, "SwitchState", "prestate wrong"); };
  switch (newState) {
    case kLinkStateIdle:
      // Must precede Reset(2), which releases the TCP socket and the send cipher.
      if (prev >= kLinkStateTCPLogined) SendLeave(false);
      Reset(2);
      break;
    case kLinkStateTCPWaitRetry:
      prestate(prev >= kLinkStateTCPConnecting);
      EnterTcpWaitRetry();
      break;
    case kLinkStateTCPConnecting:
      prestate(prev == kLinkStateIdle || prev == kLinkStateTCPWaitRetry);
      EnterTcpConnecting();
      break;
    case kLinkStateTCPConnected:
      prestate(prev == kLinkStateTCPConnecting);
      EnterTcpConnected();
      break;
    case kLinkStateTCPLogining:
      prestate(prev == kLinkStateTCPConnected);
      SendLogin(tcpSocket_);
      // If no login answer moves the state within 5 s, OnTick finds TCPLogining and switches to
      // the retry wait.
      ScheduleTick(true, 5000);
      break;
    case kLinkStateTCPLogined:
      prestate(prev == kLinkStateTCPLogining);
      EnterTcpLogined(now);
      break;
    case kLinkStateUDPStart:
      prestate(prev == kLinkStateTCPLogined || prev == kLinkStateUDPLogining || prev == kLinkStateUDPLogined);
      EnterUdpStart(now);
      break;
    case kLinkStateUDPLogining:
      // EnterUdpStart stores this state itself, so no switch is expected to arrive here.
      prestate(false);
      break;
    case kLinkStateUDPLogined:
      prestate(prev == kLinkStateUDPLogining);
      EnterUdpLogined(now);
      break;
    default:
      break;
  }
}

void MediaLink::EnterTcpWaitRetry() {
  // The point just lost is remembered; the first retry comes soon, later ones every 3 s.
  uint32_t address = 0;
  uint16_t port = 0;
  // Read before Reset(1) releases the socket. If the race never produced one, 0 and 0 are
  // remembered.
  if (tcpSocket_) tcpSocket_->GetRemoteAddr(&address, &port);
  lastTcpPointIp_ = address;
  lastTcpPointPort_ = port;
  Reset(1);
  ++tcpRetryCount_;
  ScheduleTick(true, tcpRetryCount_ <= 1 ? 20 : 3000);
}

void MediaLink::EnterTcpConnecting() {
  std::vector<std::pair<uint32_t, uint32_t>> points;
  SelectTCPConnectPoints(points);
  LibAssert(!points.empty(), kPath, "SwitchState", "selection is empty");
  if (!points.empty()) StartTCPConnection(points);
  // The race gets 5 s; an empty selection also ends in the retry wait when this tick fires.
  ScheduleTick(true, 5000);
}

void MediaLink::EnterTcpConnected() {
  LibAssert(connectingSockets_.empty(), kPath, "SwitchState", "connecting socket empty");
  LibAssert(tcpSocket_ != nullptr, kPath, "SwitchState", "tcp socket empty");
  SwitchState(kLinkStateTCPLogining);
  if (tcpSocket_) {
    char text[64] = {};
    tcpSocket_->FormatRemoteAddr(text, sizeof text);
    MediaLog(kMediaLogInfo, kLinkModule, "mlink appid %d, tcp %X connected to %s", int(iAppId),
             unsigned(reinterpret_cast<uintptr_t>(tcpSocket_)), text);
  }
}

void MediaLink::EnterTcpLogined(uint32_t now) {
  Reset(0);
  tcpPingMisses_ = 0;
  tcpRetryCount_ = 0;
  lastTcpPointIp_ = 0;
  lastTcpPointPort_ = 0;
  lastUdpPointPort_ = 0;
  // Reset(1) left this at 0; starting it now keeps the first tick from seeing a huge gap and
  // counting a miss.
  lastTcpPingTime_ = now;
  MediaLog(kMediaLogInfo, kLinkModule100, "kLinkStateTCPLogined, iUDPLinkEnabled: %d", iUDPLinkEnabled);
  if (iUDPLinkEnabled) SwitchState(kLinkStateUDPStart);
  // Replaces the tick EnterUdpStart may have set, so one remains; without UDP it is the only one,
  // and it drives the TCP pings.
  ScheduleTick(true, 1000);
}

void MediaLink::EnterUdpStart(uint32_t now) {
  uint16_t lastPort = 0;
  // Taken before Reset(0) releases the socket; Reset(0) leaves the remembered port alone.
  if (udpSocket_) udpSocket_->GetRemoteAddr(nullptr, &lastPort);
  lastUdpPointPort_ = lastPort;
  Reset(0);
  udpStartTime_ = now;
  uint32_t address = 0;
  uint16_t port = 0;
  SelectUDPPoint(&address, &port);
  StartUDPConnection(true, address, port);
  ScheduleTick(true, 1000);
  // The login goes out with the connection: the link waits in the logging-in state at once.
  state_ = kLinkStateUDPLogining;
}

void MediaLink::EnterUdpLogined(uint32_t now) {
  LibAssert(udpSocket_ != nullptr, kPath, "SwitchState", "udp socket empty");
  lastUdpPingTime_ = now;
  udpPingMisses_ = 0;
  if (uploading_) lastPing3Time_ = lastUdpPingTime_;
  if (udpSocket_) {
    char text[64] = {};
    udpSocket_->FormatRemoteAddr(text, sizeof text);
    MediaLog(kMediaLogInfo, kLinkModule, "mlink appid %d, udp %X connected to %s", int(iAppId),
             unsigned(reinterpret_cast<uintptr_t>(udpSocket_)), text);
  }
}

void MediaLink::OnTick(uint64_t taskId) {
  bool report = false;
  {
    platform::MutexLock guard(lock_);
    if (selfAnchor_.load() == -1) return;
    const int32_t state0 = state_.load();
    MediaLog(kMediaLogTrace, kLinkModule, "mlink taskqueue run id %lld == %lld, state %d\n",
             static_cast<long long>(taskId), static_cast<long long>(tickTaskId_), int(state0));
    // A cancelled tick may already have been posted; its id no longer matches and it is dropped.
    if (taskId != tickTaskId_) return;
    // Cleared so that the end of the method can tell whether a state switch scheduled its own
    // tick.
    tickTaskId_ = 0;
    const uint32_t now = PlatTickCountMs();
    bool tcpLost = false;
    // Unsigned subtraction survives the wrap of the millisecond count: now 500 and last 4294966296
    // give 1500.
    if (state_.load() > kLinkStateTCPLogining && uint32_t(now - lastTcpPingTime_) > 3000) {
      ++tcpPingMisses_;
      // Three unanswered pings bring the count to 3; the next overdue check makes it 4 and drops
      // the point.
      if (tcpPingMisses_ > 3) {
        SwitchState(kLinkStateTCPWaitRetry);
        report = true;
        tcpLost = true;
      } else {
        SendPing(tcpSocket_);
        lastTcpPingTime_ = now;
      }
    }
    // Without this flag the switch below would see TCPWaitRetry at once and connect without the 20
    // ms pause.
    if (!tcpLost) {
      switch (state_.load()) {
        case kLinkStateTCPWaitRetry: SwitchState(kLinkStateTCPConnecting); break;
        case kLinkStateTCPConnecting:
        // The tick set on entry has run out without the connection or the login getting through,
        // so the attempt is given up.
        case kLinkStateTCPLogining: SwitchState(kLinkStateTCPWaitRetry); break;
        case kLinkStateUDPLogining:
          if (uint32_t(now - udpStartTime_) > 3000) SwitchState(kLinkStateUDPStart);
          break;
        case kLinkStateUDPLogined:
          if (uint32_t(now - lastUdpPingTime_) > 2000) {
            ++udpPingMisses_;
            if (udpPingMisses_ > 3) {
              SwitchState(kLinkStateUDPStart);
              // Leaves the case, so no ping goes to the point just restarted.
              break;
            }
            SendPing(udpSocket_);
            lastUdpPingTime_ = now;
          }
          if (uploading_ && uint32_t(now - lastPing3Time_) > ping3IntervalMs_) {
            SendPing3();
            lastPing3Time_ = now;
          }
          break;
        default: break;
      }
      // A tick fires once, so a running link has to book the next one; a switch above that already
      // did so is left alone.
      if (state_.load() > kLinkStateTCPLogining && tickTaskId_ == 0) ScheduleTick(true, 1000);
    }
  }
  if (report) {
    MediaLinkMsgParam param;
    param.socketType = MediaLibrary::kSocketTypeTcp;
    param.isLogin = false;
    PostEvent(kMediaLinkMsgLoginChanged, param);
  }
}

void MediaLink::PostEvent(int32_t id, const MediaLinkMsgParam& param) {
  if (ownerAnchor_ == -1) return;
  MediaLinkMsgParam copy = param;
  AnchorRegistryPost(ownerAnchor_, this, id, &copy);
}

bool MediaLink::HasUdpPorts(uint32_t address) const {
  auto it = srvAddrs_.find(address);
  return it != srvAddrs_.end() && it->second.udpPortCount > 0;
}
