#include "media/videoengine/P2pHolePuncher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <vector>

#include "media/runtime/MachClock.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/SharedRecords.h"
#include "media/runtime/UdpSocket.h"
#include "media/runtime/Utility.h"
#include "media/videoengine/ConnectorInterfaces.h"
#include "media/videoengine/MsgListener.h"
#include "media/videoengine/VideoId.h"

namespace videosdk {

namespace {

using kivomobile::utility::addr_ntoa;

uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }

// Heartbeats each way before the path is judged, and the most that may go unanswered.
constexpr uint32_t kJudgeAfter = 19;
constexpr uint32_t kMaxUnbalanced = 5;

}  // namespace

P2pHolePuncher::P2pHolePuncher(IP2pPunchListener* listener, const VideoId* videoId, MsgListener* msgListener)
    : listener_(listener), videoId_(videoId), msgListener_(msgListener) {}

P2pHolePuncher::~P2pHolePuncher() {
  if (peerSocket_) peerSocket_->close();
}

void P2pHolePuncher::createUdpSocket(kivomobile_network::UdpSocket* socket) {
  if (peerSocket_ || socket == nullptr) {
    KIVO_RT_LOG('E', "[p2p]puncher already holds a socket");
    delete socket;
    return;
  }
  peerSocket_.reset(socket);
  peerSocket_->handler = this;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  socklen_t size = sizeof any;
  if (::bind(peerSocket_->fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
      ::getsockname(peerSocket_->fd(), reinterpret_cast<sockaddr*>(&any), &size) == 0)
    localPort_ = ntohs(any.sin_port);
  KIVO_RT_LOG('I', "[p2p]creating UDP socket for p2p, port=%u", unsigned(localPort_));
}

void P2pHolePuncher::setVsAddress(uint32_t ip, uint16_t port) {
  vsAddr_.ip = ip;
  vsAddr_.port = port;
}

void P2pHolePuncher::start() {
  if (started_) {
    KIVO_RT_LOG('E', "[p2p]puncher started twice");
    return;
  }
  started_ = true;
  KIVO_RT_LOG('V', "[p2p]puncher starts...");
  if (listener_) listener_->onPunchInit(this);
  if (videoId_ && videoId_->isCaller()) {
    KIVO_RT_LOG('V', "[p2p]puncher start request punch");
    activate(&requestCmd_);
  }
}

void P2pHolePuncher::stop() {
  if (established_ && msgListener_) msgListener_->sendMsg(kMsgP2pClosed);
  KIVO_RT_LOG('V', "[p2p]puncher stopped!");
  for (IPunchCommand* c :
       {static_cast<IPunchCommand*>(&requestCmd_), static_cast<IPunchCommand*>(&tryPunch1_),
        static_cast<IPunchCommand*>(&tryPunch2_), static_cast<IPunchCommand*>(&tryPunchReverse_),
        static_cast<IPunchCommand*>(&heartBeat_)})
    c->active = false;
  punching_ = tryPunchRecv_ = tryPunchAckRecv_ = established_ = false;
  stopped_ = true;
  if (peerSocket_) {
    peerSocket_->close();
    peerSocket_.reset();
  }
}

void P2pHolePuncher::fail() {
  stop();
  if (listener_) listener_->onPunchFailed(this);
}

void P2pHolePuncher::onP2pBroken() {
  KIVO_RT_LOG('E', "[p2p]p2p connection is broken, closing it.");
  fail();
}

void P2pHolePuncher::activate(IPunchCommand* command) {
  if (stopped_) return;
  command->active = true;
  activeSet_.insert(command);
}

bool P2pHolePuncher::Timer() {
  const std::vector<IPunchCommand*> commands(activeSet_.begin(), activeSet_.end());
  for (IPunchCommand* c : commands) {
    if (!c->active) {
      KIVO_RT_LOG('V', "[p2p]remove obselete task:%p", static_cast<void*>(c));
      activeSet_.erase(c);
    } else {
      c->execute(*this);
    }
  }
  return true;
}

void P2pHolePuncher::send(const SockAddress& to, const kivomobile::sox::Marshallable& message, uint32_t uri) {
  if (peerSocket_) peerSocket_->sendPacket(to.ip, to.port, message, uri);
}

uint32_t P2pHolePuncher::myRttMs() const { return rttProvider_ ? rttProvider_->latestRttMS() : 0; }

void P2pHolePuncher::RequestPunchCmd::execute(P2pHolePuncher& p) {
  KIVO_RT_LOG('V', "[p2p]RequestPunchCmd->exec(ip:%s,port:%u),tryPunchRecv:%d,remained:%d",
              addr_ntoa(p.vsAddr_.ip).c_str(), unsigned(p.vsAddr_.port), int(p.tryPunchRecv_), remained);
  if (p.tryPunchRecv_) {
    active = false;
    return;
  }
  if (remained < 1) {
    p.fail();
    return;
  }
  --remained;
  const uint32_t localIp = p.videoId_ ? p.videoId_->localIpAddr() : 0;
  KIVO_RT_LOG('V', "[p2p]my local address=%s:%u", addr_ntoa(localIp).c_str(), unsigned(p.localPort_));
  PP2PPunchReq request;
  request.sid = p.videoId_ ? p.videoId_->sid() : 0;
  request.uid = p.videoId_ ? p.videoId_->uid() : 0;
  request.extra = 0xFFFFFFFF;
  request.localIp = localIp;
  request.localPort = p.localPort_;
  p.send(p.vsAddr_, request, PP2PPunchReq::uri);
}

void P2pHolePuncher::TryPunchCmd::execute(P2pHolePuncher& p) {
  KIVO_RT_LOG('V', "[p2p]TryPunchCmd->exec(%s:%u):TryPunchAckRecv(%d),remained(%d),curSeq(%d)",
              addr_ntoa(target->ip).c_str(), unsigned(target->port), int(p.tryPunchAckRecv_), remained,
              int(curSeq));
  if (p.tryPunchAckRecv_) {
    active = false;
    return;
  }
  if (remained < 1) {
    p.fail();
    return;
  }
  --remained;
  if (target->ip != 0 && target->port != 0) {
    PTryPunch punch;
    punch.uid = p.videoId_ ? p.videoId_->uid() : 0;
    punch.seq = curSeq;
    p.send(*target, punch, PTryPunch::uri);
    ++curSeq;
  }
}

void P2pHolePuncher::HeartBeatCmd::execute(P2pHolePuncher& p) {
  KIVO_RT_LOG('V',
              "[p2p]HeartBeatCmd->exec:hbSendBalance(%u),hbRecvBalance(%u),hbRecvCount(%u),hbAckCount(%u)",
              hbSendBalance, hbRecvBalance, hbRecvCount, hbAckCount);
  if (!(hbSendBalance < kMaxUnbalanced && hbRecvBalance < kMaxUnbalanced)) {
    KIVO_RT_LOG('E', "[p2p]p2p connection ping not balanced, close.");
    p.fail();
    return;
  }
  if (hbRecvCount > kJudgeAfter && hbAckCount > kJudgeAfter) {
    const int32_t direct = p.directRtt_.avg();
    const int32_t total = p.serverRtt_.avg();
    KIVO_RT_LOG('V', "[p2p]p2p check quality, p2p RTT=%u, total RTT MS=%u", uint32_t(direct),
                uint32_t(total));
    if (!p.established_) {
      if (double(direct) * 1.1 < double(total) && direct <= 999) {
        KIVO_RT_LOG('I', "[p2p]p2p connection established! ip=%s port=%u", addr_ntoa(target->ip).c_str(),
                    unsigned(target->port));
        if (p.listener_) p.listener_->onPunchSucceed(&p);
        p.established_ = true;
        if (p.msgListener_) p.msgListener_->sendMsg(kMsgP2pEstablished);
      } else {
        KIVO_RT_LOG('E', "[p2p]p2p connection is not good, punch stop.");
        p.fail();
      }
      return;
    }
    if (total < direct || direct > 1000) {
      KIVO_RT_LOG('E', "[p2p]p2p connection is not good after connected, close.");
      p.fail();
      return;
    }
    hbRecvCount = 0;
    hbAckCount = 0;
  }
  KIVO_RT_LOG('V', "[p2p]send heartbeat to %s:%u", addr_ntoa(target->ip).c_str(), unsigned(target->port));
  PPeerKeepAlive beat;
  beat.uid = p.videoId_ ? p.videoId_->uid() : 0;
  beat.stamp = nowMs();
  p.send(*target, beat, PPeerKeepAlive::uri);
  ++hbSendBalance;
  ++hbRecvBalance;
}

bool P2pHolePuncher::onData(int uri, const char* data, uint32_t length) {
  if (uint32_t(uri) != PP2PPunchReqForward::uri) return false;
  // Forwards that arrive after the attempt ended start nothing: the puncher is not used again in the call.
  if (stopped_) return false;
  PP2PPunchReqForward forward;
  try {
    kivomobile::core::Request request(data, length);
    request.popHeader();
    if (request.getResCode() != kivomobile::kResCodeSuccess) return false;
    request.getPackData() >> forward;
  } catch (const kivomobile::sox::PacketError&) {
    return false;
  }
  peerAddr1_ = {forward.localIp, forward.localPort};
  peerAddr2_ = {forward.otherIp, forward.otherPort};
  if (!punching_) {
    KIVO_RT_LOG('V', "[p2p]peer addresses %s:%u and %s:%u", addr_ntoa(peerAddr2_.ip).c_str(),
                unsigned(peerAddr2_.port), addr_ntoa(peerAddr1_.ip).c_str(), unsigned(peerAddr1_.port));
    activate(&tryPunch1_);
    activate(&tryPunch2_);
    KIVO_RT_LOG('V', "[p2p]puncher start request punch");
    activate(&requestCmd_);
    punching_ = true;
  }
  return true;
}

int P2pHolePuncher::onSocketData(const char* data, int len, kivomobile_network::SocketBase* socket) {
  if (data == nullptr || len < 4) return -1;
  if (kivomobile::peekCompactHeader(data)) {
    if (listener_) listener_->onPunchData(data, len, socket);
    heartBeat_.hbRecvBalance = 0;
    return len;
  }
  if (len < int(kivomobile::kPacketHeaderLength)) return -1;
  const uint32_t declared = kivomobile::peekLen(data);
  if (declared > uint32_t(len) || declared > kMaxMessageLength) return -1;
  const SockAddress from{socket ? socket->ip : 0, socket ? socket->port : uint16_t(0)};
  KIVO_RT_LOG('V', "[p2p]puncher on data from %s:%u, len:%u", addr_ntoa(from.ip).c_str(), unsigned(from.port),
              unsigned(len));
  try {
    kivomobile::core::Request request(data, uint32_t(len));
    request.popHeader();
    const bool ok = request.getResCode() == kivomobile::kResCodeSuccess;
    switch (request.getUri()) {
      case PTryPunch::uri:
        if (ok) onTryPunch(request.getPackData(), from);
        break;
      case PTryPunchAck::uri:
        if (ok) onTryPunchAck(request.getPackData(), from);
        break;
      case PPeerKeepAlive::uri:
        if (ok) onHeartBeat(request.getPackData(), from);
        break;
      case PPeerKeepAliveAck::uri:
        if (ok) onHeartBeatAck(request.getPackData());
        break;
      default:
        KIVO_RT_LOG('W', "[p2p]unknown p2p msg, uri=%u", request.getUri());
        break;
    }
  } catch (const kivomobile::sox::PacketError&) {
    return -1;  // a body shorter than its fields
  }
  return len;
}

void P2pHolePuncher::onTryPunch(const kivomobile::sox::Unpack& body, const SockAddress& from) {
  PTryPunch punch;
  body >> punch;
  KIVO_RT_LOG('V', "[p2p]puncher on trypunch: %s:%u", addr_ntoa(from.ip).c_str(), unsigned(from.port));
  tryPunchRecv_ = true;
  PTryPunchAck ack;
  ack.tryUid = punch.uid;
  ack.seq = punch.seq;
  ack.uid = videoId_ ? videoId_->uid() : 0;
  send(from, ack, PTryPunchAck::uri);
  if (!tryPunchAckRecv_) {
    reverseAddr_ = from;
    activate(&tryPunchReverse_);
  }
}

void P2pHolePuncher::onTryPunchAck(const kivomobile::sox::Unpack& body, const SockAddress& from) {
  PTryPunchAck ack;
  body >> ack;
  KIVO_RT_LOG('V', "[p2p]puncher on trypunch ack: %s:%u", addr_ntoa(from.ip).c_str(), unsigned(from.port));
  peerAddr_ = from;
  tryPunchAckRecv_ = true;
  activate(&heartBeat_);
}

void P2pHolePuncher::onHeartBeat(const kivomobile::sox::Unpack& body, const SockAddress& from) {
  PPeerKeepAlive beat;
  body >> beat;
  KIVO_RT_LOG('V', "[p2p]puncher on heartbeat %s:%u", addr_ntoa(from.ip).c_str(), unsigned(from.port));
  ++heartBeat_.hbRecvCount;
  heartBeat_.hbRecvBalance = 0;
  PPeerKeepAliveAck ack;
  ack.uid = beat.uid;
  ack.stamp = beat.stamp;
  ack.rtt = myRttMs();
  send(from, ack, PPeerKeepAliveAck::uri);
}

void P2pHolePuncher::onHeartBeatAck(const kivomobile::sox::Unpack& body) {
  PPeerKeepAliveAck ack;
  body >> ack;
  heartBeat_.hbSendBalance = 0;
  ++heartBeat_.hbAckCount;
  const uint32_t direct = nowMs() - ack.stamp;
  directRtt_.push(int32_t(direct));
  const uint32_t mine = myRttMs();
  if (ack.rtt > 0 && mine > 0) serverRtt_.push(int32_t(ack.rtt + mine));
  KIVO_RT_LOG('V', "[p2p]recv heartbeat ack, p2p rtt:%u, hisRttMs:%u, myRttMs:%u", direct, ack.rtt, mine);
}

void P2pHolePuncher::onClose(kivomobile_network::SocketBase* socket) {
  if (socket != nullptr && socket == peerSocket_.get()) {
    peerSocket_->close();
    peerSocket_.reset();
  }
}

}  // namespace videosdk
