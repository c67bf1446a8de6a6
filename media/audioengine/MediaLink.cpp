#include "media/audioengine/MediaLink.h"

#include <cstdio>

#include "media/audioengine/TCPSecureLink.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/SharedRecords.h"
#include "media/runtime/Utility.h"

namespace audiosdk {

MediaLink::MediaLink(NetworkLooper* looper, int groupCode, uint32_t ip, uint16_t port, bool isTcp,
                     IConnectListener* listener)
    : isTcp_(isTcp), ip_(ip), port_(port), groupCode_(groupCode), looper_(looper), connectListener_(listener) {
  notifyDisconnectTask_.setValid(false);
  notifyDisconnectTask_.setBody([this] {
    if (connectListener_) {
      KIVO_RT_LOG('E', "[medialink]on error! notify disconnect:%s", info_);
      connectListener_->onDisconnected(this);
    }
    notifyDisconnectTask_.setValid(false);
  });
  if (isTcp)
    channel_ = new TCPSecureLink(looper, this, ip, port);
  else
    channel_ = new UDPLink(looper, this, ip, port);
  std::snprintf(info_, sizeof info_, "[%s]%s:%d", isTcp ? "TCP" : "UDP",
                kivomobile::utility::addr_ntoa(ip).c_str(), int(port));
  linkQualityChecker_ = new LinkQualityChecker();
}

MediaLink::~MediaLink() {
  if (looper_) looper_->removeTimer(&notifyDisconnectTask_);
  delete channel_;
  delete linkQualityChecker_;
}

void MediaLink::scheduleTask(kivomobile_network::TimerHandler* task) {
  if (looper_) looper_->addTimer(task);
}

void MediaLink::unscheduleTask(kivomobile_network::TimerHandler* task) {
  if (looper_) looper_->removeTimer(task);
}

bool MediaLink::connect() { return channel_->connect(); }

bool MediaLink::send(const char* data, int len) {
  const bool ok = channel_->send(data, len);
  if (isTcp_) {
    bytesWrite_ += uint64_t(len) + 40;
  } else {
    bytesWrite_ += uint64_t(len) + 28;
    ++pktsSend_;
  }
  return ok;
}

void MediaLink::close() {
  channel_->close();
  stop();
  notifyDisconnectTask_.setValid(false);
  unscheduleTask(&notifyDisconnectTask_);
  handlers_.clear();
  extraDataHandler_ = nullptr;
}

void MediaLink::setDataHandler(int uri, ILinkDataHandler* handler) {
  if (handler)
    handlers_[uri] = handler;
  else
    handlers_.erase(uri);
}

void MediaLink::onError() {
  notifyDisconnectTask_.setValid(true);
  scheduleTask(&notifyDisconnectTask_);
}

void MediaLink::onRelayedData(int uri, const char* data, int len) {
  if (extraDataHandler_) extraDataHandler_->onLinkData(uri, data, len, this);
}

int MediaLink::onData(const char* data, int len) {
  missedCount_ = 0;
  if (isTcp_) {
    bytesRead_ += uint64_t(len) + 40;
  } else {
    bytesRead_ += uint64_t(len) + 28;
    ++pktsRecv_;
  }
  // A packet that a handler finds too short for its uri is dropped here; it never ends the loop thread.
  try {
    dispatch(data, len);
  } catch (const kivomobile::sox::PacketError& e) {
    KIVO_RT_LOG('E', "[medialink]drop malformed pack from %s: %s", info_, e.what());
  }
  return len;
}

void MediaLink::dispatch(const char* data, int len) {
  if (len < 4) return;
  uint32_t uri;
  if (kivomobile::peekCompactHeader(data)) {
    uri = kivomobile::peekCompactUri(data);
    if (uri != 2 && uri != 4) {
      KIVO_RT_LOG('E', "[medialink]drop compact header pack, unknown uri:%d", int(uri));
      return;
    }
  } else {
    if (len < 8) return;
    uri = kivomobile::peekUri(data);
  }
  if (uri == PMediaTransmissionData::uri) {
    const int offset = int(PMediaTransmissionData::kWrappedOffset);
    if (len < offset + 8) return;
    const uint32_t inner = kivomobile::peekUri(data + offset);
    auto it = handlers_.find(int(inner));
    if (it != handlers_.end()) {
      it->second->onLinkData(int(uri), data + offset, len - offset, this);
      return;
    }
  }
  auto it = handlers_.find(int(uri));
  if (it != handlers_.end()) {
    it->second->onLinkData(int(uri), data, len, this);
  } else if (extraDataHandler_) {
    extraDataHandler_->onLinkData(int(uri), data, len, this);
  }
}

// ---- UDP channel ----

UDPLink::UDPLink(NetworkLooper* looper, ILinkHandler* handler, uint32_t ip, uint16_t port)
    : looper_(looper),
      handler_(handler),
      ip_(ip),
      port_(port),
      socket_(new kivomobile_network::UdpSocket(looper ? looper->epollInst() : nullptr)) {}

UDPLink::~UDPLink() { delete socket_; }

bool UDPLink::connect() {
  socket_->handler = this;
  return socket_->open(ip_, port_, false);
}

void UDPLink::close() {
  platform::MutexLock lock(socketMutex_);
  if (socket_) socket_->close();
}

bool UDPLink::send(const char* data, int len) {
  platform::MutexLock lock(socketMutex_);
  if (!socket_) return false;
  return socket_->sendBin(ip_, port_, data, uint32_t(len)) > 0;
}

int UDPLink::onSocketData(const char* data, int len, kivomobile_network::SocketBase* socket) {
  // Only the media server this link talks to is heard; datagrams from any other source are dropped.
  if (socket && (socket->ip != ip_ || socket->port != port_)) return len;
  return handler_->onData(data, len);
}

void UDPLink::onConnected(kivomobile_network::SocketBase*) { handler_->onConnected(); }

}  // namespace audiosdk
