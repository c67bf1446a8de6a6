#include "media/audioengine/P2pPuncher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "media/audioengine/MediaMessages.h"
#include "media/runtime/MachClock.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/SharedRecords.h"
#include "media/runtime/Utility.h"

namespace audiosdk {
namespace {

uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }
const char* dotted(uint32_t ip) { return kivomobile::utility::ip2str(ip); }

template <class M>
std::string packetOf(uint32_t uri, const M& body) {
  kivomobile::core::Sender sender(uri, body);
  sender.finish();
  return std::string(sender.packetData(), sender.packetLength());
}

template <class M>
std::string bytesOf(const M& m) {
  std::string out;
  m.marshal(out);
  return out;
}

}  // namespace

// ---- raw link ----

RawUDPLink::RawUDPLink(NetworkLooper* looper, IRawLinkHandler* handler) : looper_(looper), handler_(handler) {}

RawUDPLink::~RawUDPLink() { delete socket_; }

bool RawUDPLink::open(const SockAddress& addr) {
  if (socket_) return false;
  socket_ = new kivomobile_network::UdpSocket(looper_ ? looper_->epollInst() : nullptr);
  socket_->handler = this;
  if (!socket_->open(addr.ip, addr.port, false)) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  ::bind(socket_->fd(), reinterpret_cast<sockaddr*>(&local), sizeof local);
  socklen_t n = sizeof local;
  if (::getsockname(socket_->fd(), reinterpret_cast<sockaddr*>(&local), &n) == 0) localPort_ = ntohs(local.sin_port);
  return true;
}

bool RawUDPLink::connect(const SockAddress& addr) {
  targetAddr_ = std::make_unique<SockAddress>(addr);
  onConnected(socket_);
  KIVO_RT_LOG('E', "[RawUDPLink]connected, target addr=%s:%u", dotted(addr.ip), unsigned(addr.port));
  return true;
}

bool RawUDPLink::send(const char* data, int len) {
  if (!data || !socket_) return false;
  if (!connected_ || !targetAddr_) {
    KIVO_RT_LOG('E', "[RawUDPLink]send fail due to not connected.");
    return false;
  }
  return socket_->sendBin(targetAddr_->ip, targetAddr_->port, data, uint32_t(len)) > 0;
}

bool RawUDPLink::sendTo(const char* data, int len, const SockAddress& addr) {
  if (!data || !socket_) return false;
  return socket_->sendBin(addr.ip, addr.port, data, uint32_t(len)) > 0;
}

void RawUDPLink::close() {
  if (socket_) socket_->close();
}

int RawUDPLink::onSocketData(const char* data, int len, kivomobile_network::SocketBase* socket) {
  handler_->onRawData(data, len, SockAddress(socket->ip, socket->port));
  return len;
}

// ---- commands ----

class P2pPuncher::RequestPunchCmd : public IPunchCommand {
 public:
  void exec(P2pPuncher* p) override {
    if (p->tryPunchRecv_) {
      setValid(false);
      return;
    }
    if (remain < 1) {
      KIVO_RT_LOG('E', "[p2p]punch failed due to no TryPunch recv.");
      p->punchFailed();
      return;
    }
    --remain;
    PP2PPunchReq req;
    req.sid = p->sid_;
    req.uid = p->uid_;
    req.extra = 0xFFFFFFFFu;
    req.localIp = kivomobile::utility::getIPAddress();
    req.localPort = p->localPort_;
    const std::string packet = packetOf(PP2PPunchReq::uri, req);
    const bool ok = p->rawLink_ && p->rawLink_->sendTo(packet.data(), int(packet.size()), *p->serverAddr_);
    ++p->sendPkts_;
    p->sendBytes_ += uint32_t(packet.size()) + 28;
    if (!ok) {
      KIVO_RT_LOG('E', "[p2p]send request punch failed.");
      setValid(false);
      return;
    }
    KIVO_RT_LOG('V', "[p2p]send request punch, local addr=%s:%u, targetAddr=%s:%u", dotted(req.localIp),
                unsigned(req.localPort), dotted(p->serverAddr_->ip), unsigned(p->serverAddr_->port));
  }
  int remain = 20;
};

class P2pPuncher::TryPunchCmd : public IPunchCommand {
 public:
  explicit TryPunchCmd(const SockAddress& a) : address(a) {}
  void exec(P2pPuncher* p) override {
    KIVO_RT_LOG('V', "[p2p]TryPunchCmd->exec(%s:%u):TryPunchAckRecv(%d),remained(%d),curSeq(%d)",
                dotted(address.ip), unsigned(address.port), int(p->tryPunchAckRecv_), remain, int(curSeq));
    if (p->tryPunchAckRecv_) {
      setValid(false);
      return;
    }
    if (remain < 1) {
      KIVO_RT_LOG('E', "[p2p]punch failed due to no TryPunchAck recv.");
      p->punchFailed();
      return;
    }
    --remain;
    PTryPunch t;
    t.uid = p->uid_;
    t.seq = curSeq++;
    const std::string packet = packetOf(PTryPunch::uri, t);
    if (!(p->rawLink_ && p->rawLink_->sendTo(packet.data(), int(packet.size()), address)))
      KIVO_RT_LOG('E', "[p2p]send try punch failed.");
    ++p->sendPkts_;
    p->sendBytes_ += uint32_t(packet.size()) + 28;
  }
  int remain = 20;
  uint32_t curSeq = 0;
  SockAddress address;
};

class P2pPuncher::HeartBeatCmd2 : public IPunchCommand {
 public:
  explicit HeartBeatCmd2(const SockAddress& a) : address(a) {}
  void exec(P2pPuncher* p) override {
    if (!p->linkQualityChecker_->tick()) {
      p->punchFailed();
      KIVO_RT_LOG('E', "[p2p]punch failed due to beartbeat not balance.");
      return;
    }
    PP2pKeepAlive2 ka;
    ka.uid = p->uid_;
    ka.stamp = nowMs();
    ka.seq = p->linkQualityChecker_->nextSeq();
    p->sendMessage(bytesOf(ka), address);
    KIVO_RT_LOG('V', "[p2p]send keepalive, to %s:%u", dotted(address.ip), unsigned(address.port));
  }
  SockAddress address;
  int lastRtt = -1;
};

// ---- puncher ----

P2pPuncher::P2pPuncher(NetworkLooper* looper, uint32_t uid, uint32_t sid, IPunchListener* listener)
    : uid_(uid), sid_(sid), looper_(looper), listener_(listener),
      linkQualityChecker_(std::make_unique<LinkQualityChecker>()) {
  executeCmdTimer_.setValid(false);
  executeCmdTimer_.setBody([this] { runCommands(); });
}

P2pPuncher::~P2pPuncher() {
  if (looper_) looper_->removeTimer(&executeCmdTimer_);
  platform::MutexLock lock(rawLinkMutex_);
  delete rawLink_;
  rawLink_ = nullptr;
}

void P2pPuncher::sendMessage(const std::string& packet, const SockAddress& to, bool counted) {
  if (rawLink_) rawLink_->sendTo(packet.data(), int(packet.size()), to);
  if (counted) {
    ++sendPkts_;
    sendBytes_ += uint32_t(packet.size()) + 28;
  }
}

void P2pPuncher::insertCommand(const std::shared_ptr<IPunchCommand>& cmd) {
  platform::MutexLock lock(cmdMutex_);
  commands_.insert(cmd);
}

void P2pPuncher::runCommands() {
  // The walk runs over a copy: a command may end the punch (and clear the set) from its exec.
  std::set<std::shared_ptr<IPunchCommand>> current;
  {
    platform::MutexLock lock(cmdMutex_);
    current = commands_;
  }
  for (const auto& cmd : current) {
    if (!started_) break;
    if (cmd->isValid()) cmd->exec(this);
  }
  platform::MutexLock lock(cmdMutex_);
  for (auto it = commands_.begin(); it != commands_.end();)
    it = (*it)->isValid() ? std::next(it) : commands_.erase(it);
}

void P2pPuncher::start(const SockAddress& serverAddr, bool active) {
  if (started_) {
    KIVO_RT_LOG('W', "[p2p]puncher already started.");
    return;
  }
  KIVO_RT_LOG('W', "[p2p]puncher start.");
  serverAddr_ = std::make_unique<SockAddress>(serverAddr);
  // The socket is opened before the link is published to the sending threads: registering it with the
  // loop takes the loop's lock, which is never taken under rawLinkMutex_.
  auto* link = new RawUDPLink(looper_, this);
  link->open(serverAddr);
  localPort_ = link->getLocalPort();
  {
    platform::MutexLock lock(rawLinkMutex_);
    rawLink_ = link;
  }
  started_ = true;
  {
    platform::MutexLock lock(cmdMutex_);
    commands_.clear();
  }
  executeCmdTimer_.setValid(true);
  if (looper_) looper_->addTimer(&executeCmdTimer_);
  requestPunchCmd_ = std::make_shared<RequestPunchCmd>();
  if (active) insertCommand(requestPunchCmd_);
  listener_->onPuncherStarted(this);
}

void P2pPuncher::stop() {
  started_ = false;
  executeCmdTimer_.setValid(false);
  if (looper_) looper_->removeTimer(&executeCmdTimer_);
  {
    platform::MutexLock lock(cmdMutex_);
    for (const auto& cmd : commands_) cmd->setValid(false);
    commands_.clear();
  }
  for (auto* slot : {&requestPunchCmd_, &tryPunchCmd1_, &tryPunchBackCmd_, &heartBeatCmd_}) {
    if (*slot) (*slot)->setValid(false);
    slot->reset();
  }
  RawUDPLink* doomed = nullptr;
  {
    platform::MutexLock lock(rawLinkMutex_);
    doomed = rawLink_;
    rawLink_ = nullptr;
    peerAddr_.reset();
  }
  if (doomed) {
    // Out of the sending threads' reach now. Deleting the socket inside its own read callback is safe:
    // the loop skips destroyed sockets.
    doomed->close();
    delete doomed;
    serverAddr_.reset();
  }
  forwardRecv_ = tryPunchRecv_ = tryPunchAckRecv_ = false;
  p2pModeStarted_ = false;
  announcedAddrs_.clear();
  forwardUid_ = 0;
}

void P2pPuncher::punchFailed() {
  KIVO_RT_LOG('E', "[p2p]#### punch failed.");
  stop();
  listener_->onP2pStopped(this, true);
}

void P2pPuncher::remotePunchFailed() {
  KIVO_RT_LOG('E', "[p2p]#### remote punch failed.");
  stop();
  listener_->onP2pStopped(this, false);
}

void P2pPuncher::onRawLinkError() {
  KIVO_RT_LOG('E', "[p2p-puncher]raw UDP link error, stop punch.");
  stop();
  listener_->onP2pStopped(this, true);
}

bool P2pPuncher::announced(const SockAddress& a) const { return announcedAddrs_.count({a.ip, a.port}) != 0; }

void P2pPuncher::onUriData(int uri, const char* data, int len, int) {
  if (uri != int(PP2PPunchReqForward::uri) || !started_) return;
  try {
    kivomobile::core::Request request(data, uint32_t(len < 0 ? 0 : len));
    request.popHeader();
    if (request.getResCode() != 200) return;
    PP2PPunchReqForward fwd;
    request.getPackData() >> fwd;
    if (forwardRecv_) return;
    const SockAddress first(fwd.localIp, fwd.localPort), second(fwd.otherIp, fwd.otherPort);
    KIVO_RT_LOG('I', "[p2p]recv punch request forward %s:%u, %s:%u", kivomobile::utility::addr_ntoa(first.ip).c_str(),
                unsigned(first.port), kivomobile::utility::addr_ntoa(second.ip).c_str(), unsigned(second.port));
    forwardUid_ = fwd.uid;
    announcedAddrs_.insert({first.ip, first.port});
    announcedAddrs_.insert({second.ip, second.port});
    tryPunchCmd1_ = std::make_shared<TryPunchCmd>(first);
    insertCommand(tryPunchCmd1_);
    if (requestPunchCmd_) insertCommand(requestPunchCmd_);
    forwardRecv_ = true;
  } catch (const kivomobile::sox::PacketError&) {
    KIVO_RT_LOG('E', "[p2p]drop malformed punch request forward");
  }
}

void P2pPuncher::onRawData(const char* data, int len, const SockAddress& from) {
  ++recvPkts_;
  recvBytes_ += uint32_t(len) + 28;
  if (len < 4) return;
  const bool fromPeer = peerAddr_ && *peerAddr_ == from;
  if (kivomobile::peekCompactHeader(data)) {
    // Voice on the direct path is heard only from the fixed peer.
    if (!fromPeer) return;
    if (extraDataHandler_)
      extraDataHandler_->onLinkData(int(kivomobile::peekCompactUri(data)), data, len, nullptr);
    else
      KIVO_RT_LOG('E', "[HolePuncher]unknown compact p2p msg, uri=%d", int(kivomobile::peekCompactUri(data)));
    return;
  }
  if (len < 8) return;
  const uint32_t uri = kivomobile::peekUri(data);
  try {
    switch (uri) {
      case PTryPunch::uri:
        KIVO_RT_LOG('I', "[HolePuncher]##TryPunch received %s:%u", dotted(from.ip), unsigned(from.port));
        onTryPunch(data, len, from);
        return;
      case PTryPunchAck::uri:
        KIVO_RT_LOG('I', "[HolePuncher]##TryPunchAck received %s:%u", dotted(from.ip), unsigned(from.port));
        onTryPunchAck(data, len, from);
        return;
      default:
        break;
    }
    if (!fromPeer) return;
    switch (uri) {
      case PP2pKeepAlive2::uri:
        if (heartBeatCmd_) onKeepAlive(data, len);
        return;
      case PP2pKeepAlive2Ack::uri:
        if (heartBeatCmd_) onKeepAliveAck(data, len);
        return;
      case PCanUseP2pLink::uri:
        onPCanUseP2pLink(data, len, from);
        return;
      case PCanUseP2pLinkAck::uri:
        onPCanUseP2pLinkAck(data, len);
        return;
      default:
        if (extraDataHandler_)
          extraDataHandler_->onLinkData(int(uri), data, len, nullptr);
        else
          KIVO_RT_LOG('E', "[HolePuncher]unknown p2p msg, uri=%d", int(uri));
    }
  } catch (const kivomobile::sox::PacketError& e) {
    KIVO_RT_LOG('E', "[p2p]drop malformed p2p msg, uri=%u: %s", uri, e.what());
  }
}

void P2pPuncher::onTryPunch(const char* data, int len, const SockAddress& from) {
  kivomobile::core::Request request(data, uint32_t(len));
  request.popHeader();
  if (request.getResCode() != 200) return;
  PTryPunch t;
  request.getPackData() >> t;
  // Only an address the introduction announced, carrying the announced user id, is answered.
  if (!forwardRecv_ || !announced(from) || t.uid != forwardUid_) {
    KIVO_RT_LOG('W', "[p2p]ignore TryPunch from unannounced %s:%u", dotted(from.ip), unsigned(from.port));
    return;
  }
  tryPunchRecv_ = true;
  if (peerAddr_ && *peerAddr_ != from) {
    KIVO_RT_LOG('E', "[p2p]ignore TryPunch msg from second hole %s:%u, cur peer %s:%u",
                kivomobile::utility::addr_ntoa(from.ip).c_str(), unsigned(from.port),
                kivomobile::utility::addr_ntoa(peerAddr_->ip).c_str(), unsigned(peerAddr_->port));
    return;
  }
  PTryPunchAck ack;
  ack.tryUid = t.uid;
  ack.seq = t.seq;
  ack.uid = uid_;
  sendMessage(packetOf(PTryPunchAck::uri, ack), from);
  if (!tryPunchAckRecv_ && !tryPunchBackCmd_) {
    tryPunchBackCmd_ = std::make_shared<TryPunchCmd>(from);
    insertCommand(tryPunchBackCmd_);
  }
}

void P2pPuncher::onTryPunchAck(const char* data, int len, const SockAddress& from) {
  kivomobile::core::Request request(data, uint32_t(len));
  request.popHeader();
  PTryPunchAck ack;
  request.getPackData() >> ack;
  // The answer must echo this side's user id and come from an address this side punched toward.
  auto punched = [&](const std::shared_ptr<IPunchCommand>& c) {
    return c && static_cast<TryPunchCmd*>(c.get())->address == from;
  };
  if (ack.tryUid != uid_ || !(punched(tryPunchCmd1_) || punched(tryPunchBackCmd_))) {
    KIVO_RT_LOG('W', "[p2p]ignore TryPunchAck from unpunched %s:%u", dotted(from.ip), unsigned(from.port));
    return;
  }
  if (!peerAddr_) {
    KIVO_RT_LOG('I', "[p2p]on punch connected, connected peer %s:%u", dotted(from.ip), unsigned(from.port));
    {
      platform::MutexLock lock(rawLinkMutex_);
      peerAddr_ = std::make_unique<SockAddress>(from);
    }
    tryPunchAckRecv_ = true;
    heartBeatCmd_ = std::make_shared<HeartBeatCmd2>(from);
    insertCommand(heartBeatCmd_);
  } else if (*peerAddr_ != from) {
    KIVO_RT_LOG('W', "[p2p]on punch connected, ignore other peer %s:%u", dotted(from.ip), unsigned(from.port));
  }
}

void P2pPuncher::onKeepAlive(const char* data, int len) {
  PP2pKeepAlive2 ka;
  ka.unmarshal(data, len);
  if (ka.resCode != 200) return;
  auto* hb = static_cast<HeartBeatCmd2*>(heartBeatCmd_.get());
  KIVO_RT_LOG('V', "[p2p]recv keepalive, from %s:%u", dotted(hb->address.ip), unsigned(hb->address.port));
  linkQualityChecker_->onRecvSeq(int(ka.seq));
  PP2pKeepAlive2Ack ack;
  ack.uid = ka.uid;
  ack.stamp = ka.stamp;
  sendMessage(bytesOf(ack), hb->address);
}

void P2pPuncher::onKeepAliveAck(const char* data, int len) {
  PP2pKeepAlive2Ack ack;
  ack.unmarshal(data, len);
  if (ack.resCode != 200) return;
  auto* hb = static_cast<HeartBeatCmd2*>(heartBeatCmd_.get());
  const int r = int(nowMs() - ack.stamp);
  hb->lastRtt = r;
  linkQualityChecker_->updateRtt(r);
  KIVO_RT_LOG('V', "[p2p]recv keepalive ack,from %s:%u, p2pRtt:%d", dotted(hb->address.ip),
              unsigned(hb->address.port), r);
}

void P2pPuncher::exchangeP2pLinkInfo(bool useP2pLink) {
  if (!peerAddr_) {
    KIVO_RT_LOG('E', "peer addr is not ready yet.");
    return;
  }
  KIVO_RT_LOG('V', "exchangeP2pLinkInfo useP2pLink = %d", int(useP2pLink));
  PCanUseP2pLink msg;
  msg.uid = uid_;
  msg.flags = useP2pLink ? 1 : 0;
  sendMessage(bytesOf(msg), *peerAddr_, false);
}

void P2pPuncher::onPCanUseP2pLink(const char* data, int len, const SockAddress& from) {
  PCanUseP2pLink msg;
  msg.unmarshal(data, len);
  if (msg.resCode != 200) return;
  KIVO_RT_LOG('I', "onPCanUseP2pLink useP2pLink = %d", int(msg.flags & 1));
  if (msg.flags & 1) {
    const bool d = listener_->onAskUseP2p(this);
    PCanUseP2pLinkAck ack;
    ack.uid = uid_;
    ack.flags = d ? 1 : 0;
    sendMessage(bytesOf(ack), from);
  } else if (p2pModeStarted_) {
    stopUsingP2pLink();
  }
}

void P2pPuncher::onPCanUseP2pLinkAck(const char* data, int len) {
  PCanUseP2pLinkAck msg;
  msg.unmarshal(data, len);
  if (msg.resCode != 200) return;
  KIVO_RT_LOG('I', "onPCanUseP2pLinkAck useP2pLink = %d", int(msg.flags & 1));
  if ((msg.flags & 1) && !p2pModeStarted_)
    startUsingP2pLink();
  else if (!(msg.flags & 1) && p2pModeStarted_)
    stopUsingP2pLink();
}

void P2pPuncher::startUsingP2pLink() {
  if (!peerAddr_) return;
  KIVO_RT_LOG('E', "[p2p]#### punch succeed, peer addr %s:%u", dotted(peerAddr_->ip), unsigned(peerAddr_->port));
  p2pModeStarted_ = true;
  {
    platform::MutexLock lock(rawLinkMutex_);
    if (rawLink_ && !rawLink_->isConnected()) rawLink_->connect(*peerAddr_);
  }
  listener_->onP2pStarted(this);
}

void P2pPuncher::stopUsingP2pLink() {
  KIVO_RT_LOG('E', "[p2p]#### stop using p2p link.");
  p2pModeStarted_ = false;
  listener_->onP2pStopped(this, false);
}

bool P2pPuncher::sendToPeer(const char* data, int len) {
  platform::MutexLock lock(rawLinkMutex_);
  if (!rawLink_ || !rawLink_->isConnected()) return false;
  const bool ok = rawLink_->send(data, len);
  ++sendPkts_;
  sendBytes_ += uint32_t(len) + 28;
  return ok;
}

bool P2pPuncher::peerAddress(SockAddress* out) {
  platform::MutexLock lock(rawLinkMutex_);
  if (!peerAddr_) return false;
  if (out) *out = *peerAddr_;
  return true;
}

int P2pPuncher::getP2pRtt() {
  if (p2pModeStarted_ && heartBeatCmd_) return static_cast<HeartBeatCmd2*>(heartBeatCmd_.get())->lastRtt;
  return 0;
}

}  // namespace audiosdk
