// The media link's receive side: TCP bytes deciphered and reassembled per connection, UDP datagrams parsed
// one by one, the link's own handling of key-exchange, login and ping answers and peers' ping3, and the
// delivery of everything else to the owner after the link's lock is released.
#include <algorithm>

#include "media/base/AnchorRegistry.h"
#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/link/MediaLink.h"
#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/PeerSubscription.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/protocol/VideoProxyLink.h"

using MediaLibrary::AsyncSocket;

namespace {

constexpr const char* kPath = "media/link/MediaLinkReceive";
constexpr int32_t kLinkModule = 1002;
constexpr uint32_t kMaxRttSampleMs = 3000;

unsigned hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }
unsigned octet(uint32_t ip, int i) { return (ip >> (8 * i)) & 0xFF; }

}  // namespace

void MediaLink::OnSocketData(AsyncSocket* socket, const uint8_t* data, int32_t length) {
  if (!socket || !data || length <= 0) return;
  const int32_t socketType = socket->GetType();
  ProtocolList messages;
  EventList events;
  OwnerCalls ownerCalls;
  int32_t ownerAnchor;
  uint32_t rtt;
  bool reportLost = false;
  uint32_t peerIp = 0;
  uint16_t peerPort = 0;
  {
    platform::MutexLock guard(lock_);
    bytesReceived_ += uint32_t(length);
    const auto size = uint32_t(length);
    bool tcpBroken = false;
    if (state_.load() == kLinkStateTCPConnecting) {
      if (!FrameConnectingSocketData(socket, data, size, messages)) return;
    } else if (socket == tcpSocket_) {
      tcpBroken = FrameTcpData(data, size, messages);
    } else if (socket == udpSocket_) {
      if (!FrameUdpData(socket, data, size, messages, &peerIp, &peerPort)) return;
    } else {
      MediaLog(kMediaLogPlatformError, kLinkModule, "mlink unknown sock %X, type %d, data length %d, state %d\n",
               hex(socket), int(socketType), int(length), int(state_.load()));
    }
    // Peer messages skip the link's own handling: only the proxy answers logins and pings.
    if (peerIp == 0) HandleOwnMessages(socket, messages, events);
    messages.erase(std::remove(messages.begin(), messages.end(), nullptr), messages.end());
    if (tcpBroken && socket == tcpSocket_) {
      MediaLog(kMediaLogError, kLinkModule, "mlink appid %d tcp stream broken, state %d\n", int(iAppId),
               int(state_.load()));
      reportLost = state_.load() > kLinkStateTCPLogining;
      SwitchState(kLinkStateTCPWaitRetry);
    }
    ownerAnchor = ownerAnchor_;
    rtt = serverRtt_;
    ownerCalls.swap(ownerCalls_);
  }
  RunOwnerCalls(ownerCalls, ownerAnchor);
  if (!messages.empty() || !events.empty())
    DeliverToOwner(ownerAnchor, this, socketType, rtt, events, messages, peerIp, peerPort);
  if (reportLost) {
    MediaLinkMsgParam param;
    param.socketType = MediaLibrary::kSocketTypeTcp;
    param.isLogin = false;
    PostEvent(kMediaLinkMsgLoginChanged, param);
  }
}

bool MediaLink::FrameConnectingSocketData(AsyncSocket* socket, const uint8_t* data, uint32_t size,
                                          ProtocolList& messages) {
  auto it = std::find_if(connectingSockets_.begin(), connectingSockets_.end(),
                         [&](const ConnectingSocketInfo& info) { return info.socket == socket; });
  if (it == connectingSockets_.end()) {
    MediaLog(kMediaLogPlatformError, kLinkModule,
             "mlink appid %d unknown connectingsock %X data length %d, connectingcnt %d\n", int(iAppId), hex(socket),
             int(size), int(connectingSockets_.size()));
    return true;
  }
  if (!ParseProtocols(*it->buffer, data, size, messages).broken) return true;
  // A connection whose stream cannot be framed is out of the race.
  MediaLog(kMediaLogError, kLinkModule, "mlink appid %d connecting sock %X stream broken\n", int(iAppId),
           hex(socket));
  messages.clear();
  DropConnectingSocket(socket);
  return false;
}

bool MediaLink::FrameTcpData(const uint8_t* data, uint32_t size, ProtocolList& messages) {
  tcpPingMisses_ = 0;
  // Deciphered in place: the bytes lie in the socket thread's receive buffer, valid for this call.
  if (rc4Recv_) rc4Recv_->Crypt(const_cast<uint8_t*>(data), size);
  return ParseProtocols(*tcpBuffer_, data, size, messages).broken;
}

bool MediaLink::FrameUdpData(AsyncSocket* socket, const uint8_t* data, uint32_t size, ProtocolList& messages,
                             uint32_t* peerIp, uint16_t* peerPort) {
  uint32_t from = 0;
  uint16_t fromPort = 0;
  socket->GetLastFromAddr(&from, &fromPort);
  const bool fromProxy = from == udpPointIp_ && fromPort == udpPointPort_;
  if (!fromProxy && ParsePeerDatagram(from, fromPort, data, size, messages)) {
    *peerIp = from;
    *peerPort = fromPort;
    return true;
  }
  if (!fromProxy) {
    // Only the proxy's own address and port, and known peers, speak on the UDP point.
    MediaLog(kMediaLogError, kLinkModule, "mlink appid %d udp data from %d.%d.%d.%d:%d dropped, length %d\n",
             int(iAppId), octet(from, 0), octet(from, 1), octet(from, 2), octet(from, 3), int(fromPort), int(size));
    return false;
  }
  udpPingMisses_ = 0;
  const ParseOutcome outcome = ParseProtocolsOnFly(data, size, messages);
  CountDownlinkPackets(messages);
  if (outcome.parsed < size)
    MediaLog(kMediaLogPlatformError, kLinkModule, "mlink udpparsing error parsed %d, length %d, protocnt %d\n",
             int(outcome.parsed), int(size), int(messages.size()));
  return true;
}

void MediaLink::HandleOwnMessages(AsyncSocket* socket, ProtocolList& messages, EventList& events) {
  for (auto& message : messages) {
    // A message may drop the socket it came on (a refused key exchange, a refused login): what came after
    // it on that socket is dropped too.
    const bool ours = socket == tcpSocket_ || socket == udpSocket_ ||
                      std::any_of(connectingSockets_.begin(), connectingSockets_.end(),
                                  [&](const ConnectingSocketInfo& info) { return info.socket == socket; });
    if (!ours) {
      message.reset();
      continue;
    }
    if (HandleInternalProtocols(socket, message.get(), events)) message.reset();
  }
}

void MediaLink::RunOwnerCalls(OwnerCalls& ownerCalls, int32_t ownerAnchor) {
  // A released link no longer reaches its owner: the owner may be tearing down. The owner's link handler is
  // pinned while the calls run, so an owner that goes away meanwhile waits for them in its teardown; once the
  // handler is gone, the calls are dropped.
  if (ownerCalls.empty() || ownerAnchor == -1 || AnchorRegistryPin(ownerAnchor) <= 0) return;
  for (auto& call : ownerCalls)
    if (selfAnchor_.load() != -1) call(*owner_);
  AnchorRegistryUnpin(ownerAnchor);
}

void MediaLink::SetPeerSources(const std::set<std::pair<uint32_t, uint16_t>>& sources) {
  platform::MutexLock lock(lock_);
  peerSources_ = sources;
}

bool MediaLink::ParsePeerDatagram(uint32_t from, uint16_t fromPort, const uint8_t* data, uint32_t size,
                                  ProtocolList& messages) {
  // A datagram carries one message; its uri is the second word of the header.
  if (size < kProtocolHeaderSize) return false;
  ProtocolUri uri = 0;
  ParseProtocolHeader(data, size, &uri);
  const bool known = peerSources_.count({from, fromPort}) != 0;
  if (!P2PProtocolUris().count(uri) || !(known || uri == ProtocolPP2PNodePunch::kUri)) return false;
  ParseProtocolsOnFly(data, size, messages);
  // Everything in the datagram must be peer-to-peer traffic.
  for (auto& m : messages)
    if (m && !P2PProtocolUris().count(m->GetUri())) m.reset();
  messages.erase(std::remove(messages.begin(), messages.end(), nullptr), messages.end());
  return !messages.empty();
}

void MediaLink::CountDownlinkPackets(const ProtocolList& messages) {
  const std::set<ProtocolUri>& uris = VideoProxyProtocolUris();
  for (const auto& message : messages) {
    if (!message || !uris.count(message->GetUri())) continue;
    if (message->GetUri() == ProtocolP2PSubscribeStreamRes3::kUri) {
      const auto* res = dynamic_cast<const ProtocolP2PSubscribeStreamRes3*>(message.get());
      if (!res || res->fromUid != uid_) continue;
    }
    ++downlinkPackets_;
  }
}

uint32_t MediaLink::TakeRttSample(uint32_t echoedSendTime) {
  uint32_t sample = PlatTickCountMs() - echoedSendTime;
  if (sample > kMaxRttSampleMs) sample = kMaxRttSampleMs;
  serverRtt_ = sample;
  rttSum_ += sample;
  ++rttCount_;
  return sample;
}

bool MediaLink::HandleInternalProtocols(AsyncSocket* socket, ProtocolBase* message, EventList& events) {
  LibAssert(socket != nullptr && message != nullptr, kPath, "HandleInternalProtocols", "argu null");
  if (!socket || !message) return false;
  const ProtocolUri uri = message->GetUri();
  if (uri == ProtocolLoginVideoProxyRes::kUri3) {
    if (const auto* res = dynamic_cast<const ProtocolLoginVideoProxyRes*>(message))
      MediaLog(kMediaLogInfo, kLinkModule, "Get login res sid %d uid %d appid %d\n", int(res->Sid()), int(res->Uid()),
               int(res->AppId()));
  }
  if (uri == ProtocolExchangeKeyProxyRes::kUri) {
    HandleExchangeKeyRes(socket, message);
    return true;
  }
  const bool onPoint = socket == tcpSocket_ || socket == udpSocket_;
  if (!onPoint || state_.load() <= kLinkStateTCPConnected) {
    MediaLog(kMediaLogPlatformError, kLinkModule, "mlink handle proto unknown socket\n");
    return true;
  }
  switch (uri) {
    case ProtocolP2PPing3::kUri:
      NotePeerPing3(message);
      return false;
    case ProtocolLoginMediaProxyRes::kUri:
    case ProtocolLoginMediaProxyRes::kUri2: {
      const auto* res = dynamic_cast<const ProtocolLoginMediaProxyRes*>(message);
      if (res && socket == tcpSocket_) recorderListenPort_ = res->RecorderPort();
      HandleLoginRes(socket, message, events);
      return false;
    }
    case ProtocolLoginVideoProxyRes::kUri:
    case ProtocolLoginVideoProxyRes::kUri3:
      HandleLoginRes(socket, message, events);
      return false;
    case ProtocolMediaProxyPingRes::kUri:
      OnMediaProxyPingRes(socket, message, events);
      return false;
    case ProtocolVideoProxyPingRes::kUri:
    case ProtocolVideoProxyPingRes::kUri2:
    case ProtocolVideoProxyPingRes::kUri3:
    case ProtocolVideoProxyPingRes::kUri4:
      OnVideoProxyPingRes(socket, message, events);
      return true;
    default:
      return false;
  }
}

void MediaLink::NotePeerPing3(const ProtocolBase* message) {
  const auto* ping = dynamic_cast<const ProtocolP2PPing3*>(message);
  if (!ping || ping->Uid() == uid_) return;
  uint32_t sum = 0;
  const uint32_t count = uint32_t(ping->MeasureValues().size());
  if (ping->MeasureType() == 1) {
    for (const auto& value : ping->MeasureValues())
      if (value.second < 5000) sum += value.second;
    peerPing3Rtt_[ping->Uid()] = sum;
  }
  MediaLog(kMediaLogTrace, kLinkModule, "mlink handle P2PPing3 uid %d, rtt %d, cnt %d, type %d\n", int(ping->Uid()),
           int(sum), int(count), int(ping->MeasureType()));
}

void MediaLink::OnMediaProxyPingRes(AsyncSocket* socket, const ProtocolBase* message, EventList& events) {
  const bool onUdp = socket == udpSocket_;
  const auto* res = dynamic_cast<const ProtocolMediaProxyPingRes*>(message);
  if (res && onUdp) {
    const uint32_t sample = TakeRttSample(res->Stampc());
    if (iAppId == 0) SendOwnMessage(socket, NewProtocolMediaProxyRealRtt2(sid_, uid_, sample, sample));
    MediaLinkMsgParam param;
    param.socketType = socket->GetType();
    param.value = sample;
    events.push_back({kMediaLinkMsgRtt, param});
  }
  MediaLog(kMediaLogInfo, 100, "mlink handle mediaPingRes rtt %d, isTcp %d\n", int(serverRtt_), !onUdp);
}

void MediaLink::OnVideoProxyPingRes(AsyncSocket* socket, const ProtocolBase* message, EventList& events) {
  const bool onUdp = socket == udpSocket_;
  const auto* res = dynamic_cast<const ProtocolVideoProxyPingRes*>(message);
  if (res && onUdp) {
    const uint32_t sample = TakeRttSample(res->Stampc());
    MediaLinkMsgParam param;
    param.socketType = socket->GetType();
    param.value = sample;
    events.push_back({kMediaLinkMsgRtt, param});
    if (owner_) {
      const uint32_t uid = uid_, appId = iAppId, proxyTime = res->Stamps(), echoed = res->Stampc();
      const uint32_t now = PlatTickCountMs();
      const uint8_t peerType = res->getPeerType();
      ownerCalls_.push_back([=](MediaLinkOwner& owner) {
        owner.FinishTimeSync(uid, proxyTime, echoed, now);
        if (owner.IsP2PAllowed())
          if (MediaLinkP2PManager* p2p = owner.GetAppP2PManager(appId)) p2p->SetPeerType(peerType);
      });
      ReportVideoRtt(socket, sample);
    }
  }
  MediaLog(kMediaLogInfo, 100, "mlink handle videoPingRes rtt %d, isTcp %d\n", int(serverRtt_), !onUdp);
}

void MediaLink::HandleExchangeKeyRes(AsyncSocket* socket, ProtocolBase* message) {
  MediaLog(kMediaLogInfo, kLinkModule, "Got Exchange key Res");
  uint32_t address = 0;
  uint16_t port = 0;
  socket->GetRemoteAddr(&address, &port);
  if (!HasUdpPorts(address)) {
    if (!srvAddrs_.count(address))
      MediaLog(kMediaLogPlatformError, kLinkModule, " tcp connect ip [%d.%d.%d.%d:%d] is Expired", octet(address, 0),
               octet(address, 1), octet(address, 2), octet(address, 3), int(port));
    MediaLog(kMediaLogPlatformError, kLinkModule, " tcp connect port [%d] is Expired", int(port));
    SwitchState(kLinkStateTCPWaitRetry);
    return;
  }
  if (state_.load() != kLinkStateTCPConnecting) return;
  auto winner = std::find_if(connectingSockets_.begin(), connectingSockets_.end(),
                             [&](const ConnectingSocketInfo& info) { return info.socket == socket; });
  LibAssert(winner != connectingSockets_.end(), kPath, "HandleInternalProtocols", "lost connecting socket");
  if (winner == connectingSockets_.end()) return;
  // The answer must carry a key that deciphers: the link never logs in in clear.
  if (!InstallKeys(message)) {
    MediaLog(kMediaLogError, kLinkModule, "mlink appid %d exchange key failed on [%d.%d.%d.%d:%d]", int(iAppId),
             octet(address, 0), octet(address, 1), octet(address, 2), octet(address, 3), int(port));
    DropConnectingSocket(socket);
    return;
  }
  const uint32_t now = PlatTickCountMs();
  MLSocketBuffer* kept = nullptr;
  int found = 0;
  for (ConnectingSocketInfo& info : connectingSockets_) {
    if (info.socket == socket) {
      ++found;
      LibAssert(found == 1, kPath, "HandleInternalProtocols", "dupsockbuf");
      const uint32_t sample = now - info.startTime;
      rttSum_ = serverRtt_ = sample;
      rttCount_ = 1;
      if (!kept) {
        kept = info.buffer;
      } else {
        delete info.buffer;
      }
      MediaLog(kMediaLogInfo, kLinkModule, "app %d tcp connect done [%d.%d.%d.%d:%d]", int(iAppId), octet(address, 0),
               octet(address, 1), octet(address, 2), octet(address, 3), int(port));
    } else {
      ReleaseAsyncSocket(info.socket);
      delete info.buffer;
    }
  }
  connectingSockets_.clear();
  tcpSocket_ = socket;
  tcpBuffer_ = kept ? kept : new MLSocketBuffer;
  if (tcpBuffer_->GetFilledLength())
    MediaLog(kMediaLogInfo, kLinkModule, "mlink connected sock %X buffer not empty %d\n", hex(socket),
             int(tcpBuffer_->GetFilledLength()));
  SwitchState(kLinkStateTCPConnected);
}

void MediaLink::HandleLoginRes(AsyncSocket* socket, ProtocolBase* message, EventList& events) {
  const ProtocolUri uri = message->GetUri();
  const int32_t socketType = socket->GetType();
  const uint16_t resCode = message->GetResCode();
  MediaLog(kMediaLogDebug, kLinkModule,
           "mlink handle loginProxyRes appid %d uri %d rescode %d subsid %d recorderport %d socketType %s\n",
           int(iAppId), int(uri >> 8), int(resCode), int(ssid_), int(recorderListenPort_),
           socketType == MediaLibrary::kSocketTypeTcp ? "tcp" : "udp");
  const bool onTcp = socket == tcpSocket_;
  if (resCode == kProtocolResOk) {
    if (uri == ProtocolLoginVideoProxyRes::kUri || uri == ProtocolLoginVideoProxyRes::kUri3) {
      const auto* res = dynamic_cast<const ProtocolLoginVideoProxyRes*>(message);
      const uint32_t wanIp = res ? res->WanIp() : 0;
      const uint16_t wanPort = res ? res->WanPort() : 0;
      if (owner_) {
        const uint32_t appId = iAppId;
        ownerCalls_.push_back([=](MediaLinkOwner& owner) {
          if (!owner.IsP2PFlagOn()) return;
          if (MediaLinkP2PManager* p2p = owner.GetAppP2PManager(appId)) {
            p2p->OnOwnAddressReported(wanIp, wanPort);
            p2p->ClearPeerNodes();
            p2p->RequestPeersFromProxy();
          }
          if (owner.IsP2PAllowed()) owner.ResubscribeStream(appId, 1);
        });
      }
      ownWanIp_ = wanIp;
      ownWanPort_ = wanPort;
      if (MediaLinkSessionStore* store = GetMediaLinkSessionStore()) {
        store->SetOwnWanIp(wanIp);
        store->SetOwnWanPort(wanPort);
        store->SetVideoLoginTime(PlatTickCountMs());
      }
    }
    int32_t next = -1;
    const int32_t state = state_.load();
    if (onTcp && state != kLinkStateTCPLogined)
      next = kLinkStateTCPLogined;
    else if (!onTcp && state != kLinkStateUDPLogined)
      next = kLinkStateUDPLogined;
    // A point logs in only from the state that awaits its answer: a stray or repeated answer changes nothing.
    if ((next == kLinkStateTCPLogined && state != kLinkStateTCPLogining) ||
        (next == kLinkStateUDPLogined && state != kLinkStateUDPLogining))
      next = -1;
    if (next < 0) {
      MediaLog(kMediaLogInfo, kLinkModule, "state wrong when recv log res %p %p %p %d\n", static_cast<void*>(socket),
               static_cast<void*>(tcpSocket_), static_cast<void*>(udpSocket_), int(state));
      return;
    }
    MediaLinkMsgParam param;
    param.socketType = socketType;
    param.isLogin = true;
    events.push_back({kMediaLinkMsgLoginChanged, param});
    SwitchState(next);
    return;
  }
  if (onTcp && tcpRetryCount_ >= 2) {
    MediaLinkMsgParam param;
    param.reason = kMediaLinkLostLoginRefused;
    events.push_back({kMediaLinkMsgConnectionLost, param});
  }
  SwitchState(onTcp ? kLinkStateTCPWaitRetry : kLinkStateUDPStart);
}

void MediaLink::DeliverToOwner(int32_t ownerAnchor, MediaLink* link, int32_t socketType, uint32_t rtt,
                               EventList& events, ProtocolList& messages, uint32_t fromIp, uint16_t fromPort) {
  if (ownerAnchor != -1) {
    for (auto& message : messages) {
      MediaLinkMsgParam param;
      param.socketType = socketType;
      param.protocol = message.get();
      param.value = rtt;
      param.fromIp = fromIp;
      param.fromPort = fromPort;
      AnchorRegistryPost(ownerAnchor, link, kMediaLinkMsgProtocol, &param);
      if (param.protocol == nullptr) (void)message.release();  // the owner kept it
    }
    for (QueuedEvent& event : events) AnchorRegistryPost(ownerAnchor, link, event.id, &event.param);
  }
  messages.clear();
}
