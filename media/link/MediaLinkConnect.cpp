// The media link's connect points: the TCP ports it races, the UDP point on the TCP point's server, the
// sockets' connection and error events, and the local UDP port it announces for peer-to-peer use.
#include <algorithm>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/link/MediaLink.h"

using MediaLibrary::AsyncSocket;

namespace {

constexpr const char* kPath = "media/link/MediaLinkConnect";
constexpr int32_t kLinkModule = 1002;

unsigned hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }
unsigned octet(uint32_t ip, int i) { return (ip >> (8 * i)) & 0xFF; }

}  // namespace

void MediaLink::SelectTCPConnectPoints(std::vector<std::pair<uint32_t, uint32_t>>& points) {
  LibAssert(!srvAddrs_.empty(), kPath, "SelectTCPConnectPoints", "no server addresses");
  const uint32_t avoid = (tcpRetryCount_ < 2 && srvAddrs_.size() > 1) ? lastTcpPointIp_ : 0;
  points.clear();
  for (const auto& [address, addr] : srvAddrs_) {
    if (points.size() > maxConnectPoints_) break;
    if (address == avoid) continue;
    std::vector<uint32_t> candidates;
    for (uint32_t i = 0; i < addr.tcpPortCount && i < MediaLibrary::kMediaSrvMaxPorts; ++i) {
      const uint32_t port = addr.tcpPorts[i];
      if (address == lastTcpPointIp_ && addr.tcpPortCount >= 2 && port == lastTcpPointPort_) continue;
      candidates.push_back(port);
    }
    for (int taken = 0; taken < 2 && !candidates.empty() && points.size() <= maxConnectPoints_; ++taken) {
      const size_t index = size_t(random_() % candidates.size());
      points.emplace_back(address, candidates[index]);
      candidates.erase(candidates.begin() + long(index));
    }
  }
}

void MediaLink::StartTCPConnection(const std::vector<std::pair<uint32_t, uint32_t>>& points) {
  LibAssert(!points.empty(), kPath, "StartTCPConnection", "no points");
  LibAssert(connectingSockets_.empty(), kPath, "StartTCPConnection", "connecting socket not empty");
  MediaLog(kMediaLogInfo, kLinkModule, "app %d Start %d tcp link", int(iAppId), int(points.size()));
  for (const auto& [address, port] : points) {
    AsyncSocket* socket = CreateAsyncSocket(MediaLibrary::kSocketTypeTcp, address, uint16_t(port), selfAnchor_.load());
    if (!socket) continue;
    const int32_t err = socket->ConnectAsync(false);
    if (err == 0) {
      connectingSockets_.push_back({0, socket, new MLSocketBuffer});
    } else {
      MediaLog(kMediaLogError, kLinkModule, "mlink starttcpconnection fails err %d\n", int(err));
      ReleaseAsyncSocket(socket);
    }
  }
}

void MediaLink::DropConnectingSocket(AsyncSocket* socket) {
  auto it = std::find_if(connectingSockets_.begin(), connectingSockets_.end(),
                         [&](const ConnectingSocketInfo& info) { return info.socket == socket; });
  if (it == connectingSockets_.end()) return;
  ReleaseAsyncSocket(it->socket);
  delete it->buffer;
  connectingSockets_.erase(it);
  if (connectingSockets_.empty() && state_.load() == kLinkStateTCPConnecting) SwitchState(kLinkStateTCPWaitRetry);
}

void MediaLink::OnConnectFinished(AsyncSocket* socket, int32_t error) {
  if (!socket) return;
  platform::MutexLock guard(lock_);
  auto it = std::find_if(connectingSockets_.begin(), connectingSockets_.end(),
                         [&](const ConnectingSocketInfo& info) { return info.socket == socket; });
  if (it == connectingSockets_.end()) {
    MediaLog(kMediaLogPlatformError, kLinkModule,
             "mlink appid %d on connect finised event can't find owner %X, err %d\n", int(iAppId), hex(socket),
             int(error));
    return;
  }
  if (error == 0) {
    it->startTime = PlatTickCountMs();
    SendExchangeKey(socket);
    return;
  }
  DropConnectingSocket(socket);
}

void MediaLink::OnSocketError(AsyncSocket* socket, int32_t error) {
  const int32_t prev = state_.load();
  bool report = false;
  if (error != 0 && socket) {
    platform::MutexLock guard(lock_);
    if (socket == tcpSocket_) {
      report = state_.load() > kLinkStateTCPLogining;
      SwitchState(kLinkStateTCPWaitRetry);
    } else if (socket == udpSocket_) {
      SwitchState(kLinkStateUDPStart);
    }
  }
  MediaLog(kMediaLogError, kLinkModule, "mlink appid %d socket %X err %d, prestate %d, state %d, report %d\n",
           int(iAppId), hex(socket), int(error), int(prev), int(state_.load()), report);
  if (report) {
    MediaLinkMsgParam param;
    param.socketType = MediaLibrary::kSocketTypeTcp;
    param.isLogin = false;
    PostEvent(kMediaLinkMsgLoginChanged, param);
  }
}

void MediaLink::SelectUDPPoint(uint32_t* address, uint16_t* port) {
  LibAssert(state_.load() > kLinkStateTCPLogining && tcpSocket_ != nullptr, kPath, "SelectUDPPoint", "state wrong");
  *address = 0;
  *port = 0;
  if (tcpSocket_) tcpSocket_->GetRemoteAddr(address, nullptr);
  auto it = srvAddrs_.find(*address);
  LibAssert(it != srvAddrs_.end(), kPath, "SelectUDPPoint", "no server ip");
  if (it == srvAddrs_.end()) return;
  const MediaLibrary::MediaSrvAddr& addr = it->second;
  LibAssert(addr.udpPortCount > 0, kPath, "SelectUDPPoint", "no udp ports 0x%x", *address);
  if (addr.udpPortCount == 0) return;
  const uint32_t count = std::min(addr.udpPortCount, MediaLibrary::kMediaSrvMaxPorts);
  *port = uint16_t(addr.udpPorts[0]);
  if (lastUdpPointPort_ != 0) {
    for (uint32_t i = 0; i < count; ++i) {
      if (addr.udpPorts[i] == lastUdpPointPort_) {
        *port = uint16_t(addr.udpPorts[(i + 1) % count]);
        break;
      }
    }
  }
}

void MediaLink::StartUDPConnection(bool create, uint32_t address, uint16_t port) {
  MediaLog(kMediaLogInfo, 100, "MediaLink::StartUDPConnection appid %d", int(iAppId));
  if (udpSocket_) {
    SendLeave(true);
    ReleaseAsyncSocket(udpSocket_);
    udpSocket_ = nullptr;
  }
  if (!create) return;
  MediaLog(kMediaLogInfo, kLinkModule, "create udp connection, ip %d.%d.%d.%d, port %u, appid %u", octet(address, 0),
           octet(address, 1), octet(address, 2), octet(address, 3), unsigned(port), unsigned(iAppId));
  udpSocket_ = CreateAsyncSocket(MediaLibrary::kSocketTypeUdp, address, port, selfAnchor_.load());
  if (!udpSocket_) return;
  localIp_ = udpSocket_->GetLocalIP();
  if (localIp_ != 0) localP2PPort_ = SelectP2PLocalPort(udpSocket_);
  udpPointIp_ = address;
  udpPointPort_ = port;
  udpSocket_->ConnectAsync(true);
  SendLogin(udpSocket_);
}

uint16_t MediaLink::SelectP2PLocalPort(AsyncSocket* socket) {
  if (p2pLocalPort_ != 0) {
    // Every new UDP socket binds the port the link keeps announcing.
    socket->SetP2PUDPPort(p2pLocalPort_);
    return p2pLocalPort_;
  }
  for (int attempt = 0; attempt < 200; ++attempt) {
    p2pLocalPort_ = uint16_t(6000 + random_() % 26767);
    if (socket->SetP2PUDPPort(p2pLocalPort_)) {
      MediaLog(kMediaLogInfo, kLinkModule, "p2p local udp port selected: %d, appId: %d", int(p2pLocalPort_),
               int(iAppId));
      return p2pLocalPort_;
    }
  }
  MediaLog(kMediaLogPlatformError, kLinkModule, "failed to get p2p local udp port, use 0 instead.");
  return 0;
}
