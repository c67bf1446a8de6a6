#include "media/base/AsyncSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "media/base/AnchorRegistry.h"
#include "media/base/MediaLog.h"
#include "media/base/MediaMutex.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "platform/core/Clock.h"
#include "platform/device/InterfaceAddresses.h"

using MediaLibrary::ITimerHandler;
using MediaLibrary::ScopedLock;

namespace {

constexpr const char* kPath = "media/base/AsyncSocket";
constexpr uint32_t kReceiveBufferSize = 65535;
constexpr uint32_t kTimerPassMs = 50;
constexpr long kSelectWaitMicros = 500000;

unsigned hex(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// "[a.b.c.d:port]" from an address in network order and a port in host order.
void formatAddress(char* text, size_t capacity, uint32_t address, uint16_t port) {
  const auto* o = reinterpret_cast<const uint8_t*>(&address);
  snprintf(text, capacity, "[%d.%d.%d.%d:%d]", o[0], o[1], o[2], o[3], port);
}

std::string dotted(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

bool setBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

class AsyncSocketImp;

namespace {

struct SocketThreadState {
  int pipeRead = -1;
  int pipeWrite = -1;
  std::atomic<bool> started{false};
  // Taken after a socket's own lock, never held while anything outside this file runs.
  platform::Mutex registryLock;
  std::map<int, AsyncSocketImp*> readSet GUARDED_BY(registryLock);
  std::map<int, AsyncSocketImp*> connectSet GUARDED_BY(registryLock);
  // Each entry into a set gets the next number: a descriptor's number may be reused by another socket (or by
  // the same socket reconnected) between the thread noting it and acting on it; the number tells them apart.
  uint64_t lastServing GUARDED_BY(registryLock) = 0;
  std::atomic<void (*)()> passHook{nullptr};
  // Held while the thread runs the timers, so that unregistering waits for a pass under way. Recursive: a
  // handler's Timer registers and unregisters handlers (itself too) on the socket thread while it is held.
  MediaMutex timerLock;
  std::set<ITimerHandler*> timers GUARDED_BY(timerLock);
  // The socket thread's own.
  bool timerPassKnown = false;
  uint32_t lastTimerPass = 0;
  uint8_t* receiveBuffer = nullptr;
};

SocketThreadState& sockets() {
  static auto* s = new SocketThreadState;  // the socket thread runs until the process ends
  return *s;
}

void wakeSocketThread() {
  const int fd = sockets().pipeWrite;
  if (fd < 0) return;
  const uint8_t one = 1;
  while (write(fd, &one, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

class AsyncSocketImp : public MediaLibrary::AsyncSocket {
 public:
  AsyncSocketImp(int32_t type, uint32_t address, uint16_t port, int32_t handler)
      : AsyncSocket(type), iHandler(handler), iRemoteIP(address), iRemotePort(port) {
    char text[64];
    formatAddress(text, sizeof text, iRemoteIP, iRemotePort);
    MediaLog(kMediaLogInfo, 100, "AsyncSocketImp::AsyncSocketImp, %p remoteIp: %s", static_cast<void*>(this), text);
  }

  ~AsyncSocketImp() override {
    {
      platform::MutexLock registry(sockets().registryLock);
      iClosing = true;  // the socket thread hands this socket out no more
    }
    // Wait until a report the thread already started for this socket has let go of it.
    while (true) {
      {
        platform::MutexLock lock(iLock);
        platform::MutexLock registry(sockets().registryLock);
        if (!iBusy) {
          eraseFromSets();
          break;
        }
      }
      PlatSleepMs(5);
    }
    platform::MutexLock lock(iLock);
    closeSocket(false);
  }

  void GetRemoteAddr(uint32_t* address, uint16_t* port) override {
    if (address) *address = iRemoteIP;
    if (port) *port = iRemotePort;
  }

  int32_t FormatRemoteAddr(char* text, uint32_t capacity) override {
    if (!text || capacity < 64) return kBaseBufferTooSmall;
    formatAddress(text, capacity, iRemoteIP, iRemotePort);
    return 0;
  }

  int32_t ConnectAsync(bool bindLocal) override;
  int32_t SendData(const uint8_t* data, int32_t length) override;
  int32_t GetRealSocket() override {
    platform::MutexLock lock(iLock);  // the socket thread closes the descriptor of a socket whose peer ended
    return iSocket;
  }
  uint32_t GetLocalIP() override;
  bool SetP2PUDPPort(uint16_t port) override;
  int32_t SendDataTo(const uint8_t* data, int32_t length, uint32_t address, uint16_t port,
                     bool closeOnFailure) override;

  void GetLastFromAddr(uint32_t* address, uint16_t* port) override {
    if (!address || !port) return;
    platform::MutexLock lock(iLock);
    *address = iFromIP;
    *port = iFromPort;
  }

  int32_t GetNetworkType() override { return 0; }
  int32_t GetSignalLevel() override { return 0; }

  // Socket thread side. The socket is busy (looked up) when these run.
  void RecordSource(uint32_t address, uint16_t portNetworkOrder);
  // descriptorGone: the descriptor was closed behind the socket's back; its number is forgotten, not closed
  // again (it may already name another file).
  // serving: the number under which the thread found the socket in the read set; an end reported for an
  // entry that has since left it is dropped.
  void ReportData(const uint8_t* data, int32_t length, uint64_t serving, bool descriptorGone = false);
  // serving: the number under which the thread found the socket in the connect set; a report for an entry
  // that has since left it is dropped.
  void ReportConnection(int32_t result, uint64_t serving, bool descriptorGone = false);
  // Reads from the descriptor under the socket's own lock (so the owner cannot close or replace it
  // meanwhile), and only while it is still this socket's in the read set under the serving number the
  // thread noted; false otherwise, and nothing is read. received and error as from recvfrom.
  bool Receive(int fd, uint64_t serving, uint8_t* buffer, uint32_t capacity, sockaddr_in* from,
               ssize_t* received, int* error);
  bool IsClosing() const REQUIRES(sockets().registryLock) { return iClosing; }
  uint64_t Serving() const REQUIRES(sockets().registryLock) { return iServing; }
  void SetBusy(bool busy) REQUIRES(sockets().registryLock) { iBusy = busy; }
  // Ends the thread's hold on the socket; a socket its owner released meanwhile is deleted here, so the
  // caller must not touch it afterwards.
  void ClearBusy() EXCLUDES(iLock, sockets().registryLock);
  // The owner's release: closes the descriptor at once; a socket the thread is reporting on lives on until
  // that report returns (its handler may still call it), and the thread deletes it then.
  void Release() EXCLUDES(iLock, sockets().registryLock);

 private:
  bool isTcp() const { return iType == MediaLibrary::kSocketTypeTcp; }
  // Own lock held. With removal the descriptor also leaves the thread's sets (registry lock taken inside).
  void closeSocket(bool removeFromSets, bool closeDescriptor = true) REQUIRES(iLock)
      EXCLUDES(sockets().registryLock);
  void eraseFromSets() REQUIRES(iLock, sockets().registryLock);
  void enterSet(bool connecting) REQUIRES(iLock, sockets().registryLock);
  // Sends a datagram; false closeOnFailure keeps the socket open when the send fails.
  int32_t sendTo(const uint8_t* data, int32_t length, uint32_t address, uint16_t port, bool closeOnFailure)
      REQUIRES(iLock);
  // handler and sender: the owner's id and the socket as the owner knows it. Called while the socket is
  // busy, so the socket outlives the call even if its owner releases it meanwhile.
  static void post(int32_t handler, MediaLibrary::AsyncSocket* sender, int32_t kind, const uint8_t* data,
                   int32_t length, int32_t result);

  // Taken before the registry lock; never held while the owner is called.
  platform::Mutex iLock;
  int32_t iSocket GUARDED_BY(iLock) = 0;
  const int32_t iHandler;
  const uint32_t iRemoteIP;
  const uint16_t iRemotePort;
  bool iBusy GUARDED_BY(sockets().registryLock) = false;
  bool iClosing GUARDED_BY(sockets().registryLock) = false;  // the thread hands the socket out no more
  // Released by the owner while busy: the thread deletes it.
  bool iReleased GUARDED_BY(sockets().registryLock) = false;
  // The number of the socket's current entry in a set.
  uint64_t iServing GUARDED_BY(sockets().registryLock) = 0;
  uint32_t iLocalIP GUARDED_BY(iLock) = 0;
  uint16_t iLocalPort GUARDED_BY(iLock) = 0;
  uint32_t iFromIP GUARDED_BY(iLock) = 0;
  uint16_t iFromPort GUARDED_BY(iLock) = 0;
};

void AsyncSocketImp::eraseFromSets() {
  for (auto* set : {&sockets().readSet, &sockets().connectSet}) {
    auto it = set->find(iSocket);
    if (it != set->end() && it->second == this) set->erase(it);
  }
}

void AsyncSocketImp::enterSet(bool connecting) {
  (connecting ? sockets().connectSet : sockets().readSet)[iSocket] = this;
  iServing = ++sockets().lastServing;
}

void AsyncSocketImp::ClearBusy() {
  bool released;
  {
    platform::MutexLock registry(sockets().registryLock);
    iBusy = false;
    released = iReleased;
  }
  if (released) delete this;
}

void AsyncSocketImp::Release() {
  bool deleteNow;
  {
    platform::MutexLock lock(iLock);
    {
      platform::MutexLock registry(sockets().registryLock);
      iClosing = true;  // the socket thread hands this socket out no more
    }
    closeSocket(true);
    platform::MutexLock registry(sockets().registryLock);
    iReleased = iBusy;
    deleteNow = !iBusy;
  }
  // Otherwise the thread, which may already be deleting it, owns the socket now.
  if (deleteNow) delete this;
}

void AsyncSocketImp::closeSocket(bool removeFromSets, bool closeDescriptor) {
  if (iSocket > 0) {
    char text[64];
    formatAddress(text, sizeof text, iRemoteIP, iRemotePort);
    MediaLog(kMediaLogInfo, 100, "socket %d closed [%s], istcp %d\n", iSocket, text, isTcp() ? 1 : 0);
    if (removeFromSets) {
      platform::MutexLock registry(sockets().registryLock);
      eraseFromSets();
    }
    if (closeDescriptor) close(iSocket);
    iSocket = 0;
  }
  iState = MediaLibrary::kSocketStateIdle;
}

int32_t AsyncSocketImp::ConnectAsync(bool bindLocal) {
  platform::MutexLock lock(iLock);
  if (iState != MediaLibrary::kSocketStateIdle) return kSocketBusy;
  if (iSocket <= 0) {
    iSocket = isTcp() ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)
                      : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (iSocket >= FD_SETSIZE) {
      // select() cannot watch it.
      close(iSocket);
      iSocket = -1;
    }
    if (iSocket <= 0) {
      MediaLog(kMediaLogPlatformError, 100, "asyncsocket %X create socket failed, type %d\n", hex(this), iType);
      iSocket = 0;
      return kSocketFailure;
    }
    MediaLog(kMediaLogInfo, 100, "create socket %X %d %d\n", hex(this), iSocket, isTcp() ? 1 : 0);
    // Linux has no SO_NOSIGPIPE: every send passes MSG_NOSIGNAL instead.
    if (isTcp()) {
      // Small messages go out at once rather than waiting behind an unacknowledged one (a login right after
      // a leave would otherwise wait for the peer's delayed acknowledgement).
      int one = 1;
      if (setsockopt(iSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        MediaLog(kMediaLogPlatformError, 100, "setsockopt TCP_NODELAY failed, errno: %d", errno);
    }
  }
  const bool udp = iType == MediaLibrary::kSocketTypeUdp;
  if (udp && bindLocal) {
    int one = 1;
    if (setsockopt(iSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
      MediaLog(kMediaLogPlatformError, 100, "setsockopt SO_REUSEADDR failed, errno: %d", errno);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(iLocalPort);
    const std::string any = dotted(local.sin_addr.s_addr);
    if (bind(iSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
      MediaLog(kMediaLogPlatformError, 100,
               "AsyncSocketImp::ConnectAsync, bind socket failed with error, ip@port: %s @  %d, error:%d.",
               any.c_str(), iLocalPort, errno);
    else
      MediaLog(kMediaLogInfo, 100, "Succeed to bind INADDR_ANY:%s, port: %d", any.c_str(), iLocalPort);
  }
  bool intoConnectSet = false;
  if (isTcp()) {
    setBlocking(iSocket, false);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = iRemoteIP;
    remote.sin_port = htons(iRemotePort);
    char text[64];
    formatAddress(text, sizeof text, iRemoteIP, iRemotePort);
    if (connect(iSocket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
      MediaLog(kMediaLogInfo, 100, "asyncsocket %X connect to %s, suc istcp %d\n", hex(this), text, 1);
      iState = MediaLibrary::kSocketStateConnected;
      setBlocking(iSocket, true);
      // Still through the connect set, so the owner gets its connection report as for a connect that
      // completes in the background.
      intoConnectSet = true;
    } else {
      const int error = errno;
      MediaLog(kMediaLogInfo, 100, "asyncsocket %X connect to %s, ret %d, istcp %d\n", hex(this), text, error, 1);
      if (error != EINPROGRESS && error != EAGAIN) {
        close(iSocket);
        iSocket = 0;
        return kSocketFailure;
      }
      iState = MediaLibrary::kSocketStateConnecting;
      intoConnectSet = true;
    }
  } else if (udp) {
    intoConnectSet = true;  // an unbound UDP socket is writable at once: the thread reports it connected
  } else {
    return 0;
  }
  {
    platform::MutexLock registry(sockets().registryLock);
    enterSet(intoConnectSet);
  }
  wakeSocketThread();
  return 0;
}

int32_t AsyncSocketImp::SendData(const uint8_t* data, int32_t length) {
  platform::MutexLock lock(iLock);
  if (isTcp() && iState != MediaLibrary::kSocketStateConnected) return kSocketNotConnected;
  if (!data || length <= 0) return 0;
  if (isTcp()) {
    const ssize_t sent = send(iSocket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent == length) {
      MediaLog(kMediaLogTrace, 104, "asyncsocket %X send length %d, istcp %d\n", hex(this), length, 1);
      return 0;
    }
    MediaLog(kMediaLogPlatformError, 100, "asyncsocket %X send failed length %d, result %d, errno %d\n", hex(this),
             length, static_cast<int>(sent), errno);
    closeSocket(true);
    return kSocketFailure;
  }
  if (iType == MediaLibrary::kSocketTypeUdp) return sendTo(data, length, iRemoteIP, iRemotePort, true);
  return 0;
}

int32_t AsyncSocketImp::SendDataTo(const uint8_t* data, int32_t length, uint32_t address, uint16_t port,
                                   bool closeOnFailure) {
  platform::MutexLock lock(iLock);
  return sendTo(data, length, address, port, closeOnFailure);
}

int32_t AsyncSocketImp::sendTo(const uint8_t* data, int32_t length, uint32_t address, uint16_t port,
                               bool closeOnFailure) {
  if (iSocket <= 0) {
    MediaLog(kMediaLogPlatformError, 100, "socket was already closed.");
    return kSocketFailure;
  }
  if (isTcp()) {
    MediaLog(kMediaLogPlatformError, 100, "AsyncSocketImp::SendDataTo, error socket type.");
    return kSocketFailure;
  }
  if (!data || length <= 0) return 0;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(port);
  const ssize_t sent =
      sendto(iSocket, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (sent == length) {
    MediaLog(kMediaLogTrace, 104, "asyncsocket %X send length %d, istcp %d, remoteIp %s, remotePort %d\n", hex(this),
             length, 0, dotted(address).c_str(), port);
    return 0;
  }
  MediaLog(kMediaLogPlatformError, 100,
           "asyncsocket %X SendDataTo failed length %d, result %d, errno %d, iRemoteIP:%s, iRemotePort:%d\n",
           hex(this), length, static_cast<int>(sent), errno, dotted(address).c_str(), port);
  if (!closeOnFailure) return 0;
  closeSocket(true);
  return kSocketFailure;
}

uint32_t AsyncSocketImp::GetLocalIP() {
  // The device's own interface address: a host-name lookup may answer a loopback alias (127.0.1.1), which
  // is of no use to a peer or a proxy.
  uint32_t address = 0;
  if (auto entries = platform::InterfaceAddresses::list()) {
    for (const auto& entry : *entries) {
      if (entry.family == platform::InterfaceAddress::Family::IPv4 && !entry.isLoopback() &&
          entry.ipv4() != 0) {
        address = entry.ipv4();
        break;
      }
    }
  }
  if (address == 0) {
    MediaLog(kMediaLogPlatformError, 1002, "no local IPv4 address.");
    return 0;
  }
  {
    platform::MutexLock lock(iLock);
    iLocalIP = address;
  }
  MediaLog(kMediaLogInfo, 1002, " AsyncSocketImp::GetLocalIP, lcoalIp: %s", dotted(address).c_str());
  return address;
}

bool AsyncSocketImp::SetP2PUDPPort(uint16_t port) {
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    MediaLog(kMediaLogPlatformError, 1002, "SetP2PUDPPort, create socket error.");
    return false;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons(port);
  const int result = bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local);
  if (result != 0) MediaLog(kMediaLogPlatformError, 1002, "SetP2PUDPPort, socket bind error: %d", result);
  {
    platform::MutexLock lock(iLock);
    iLocalPort = port;
  }
  close(probe);
  return result == 0;
}

void AsyncSocketImp::RecordSource(uint32_t address, uint16_t portNetworkOrder) {
  const uint16_t port = ntohs(portNetworkOrder);
  if (address == 0 || port == 0) return;
  platform::MutexLock lock(iLock);
  if (address != iFromIP || port != iFromPort) {
    iFromIP = address;
    iFromPort = port;
  }
}

bool AsyncSocketImp::Receive(int fd, uint64_t serving, uint8_t* buffer, uint32_t capacity, sockaddr_in* from,
                             ssize_t* received, int* error) {
  platform::MutexLock lock(iLock);
  {
    platform::MutexLock registry(sockets().registryLock);
    auto it = sockets().readSet.find(fd);
    if (iSocket != fd || it == sockets().readSet.end() || it->second != this || iServing != serving) return false;
  }
  socklen_t fromLength = sizeof *from;
  // Never blocks: a TCP socket is in blocking mode once connected.
  *received = recvfrom(fd, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(from), &fromLength);
  *error = *received < 0 ? errno : 0;
  return true;
}

void AsyncSocketImp::post(int32_t handler, MediaLibrary::AsyncSocket* sender, int32_t kind, const uint8_t* data,
                          int32_t length, int32_t result) {
  AsyncSocketEvent event{data, length, result};
  AnchorRegistryPost(handler, sender, kind, &event);
}

void AsyncSocketImp::ReportData(const uint8_t* data, int32_t length, uint64_t serving, bool descriptorGone) {
  if (length <= 0) {
    bool stale;
    {
      platform::MutexLock lock(iLock);
      {
        platform::MutexLock registry(sockets().registryLock);
        auto it = sockets().readSet.find(iSocket);
        stale = iSocket <= 0 || it == sockets().readSet.end() || it->second != this || iServing != serving;
      }
      if (!stale) {
        MediaLog(kMediaLogDebug, 100, "asyncsocket %X reset\n", hex(this));
        closeSocket(true, !descriptorGone);
      }
    }
    if (stale) {
      // Closed (and perhaps connected again) by the owner since the thread looked: its descriptor now is not
      // the one that ended.
      ClearBusy();
      return;
    }
  }
  MediaLog(kMediaLogTrace, 100, "asyncsocket %X report data length %d\n", hex(this), length);
  // Still busy while the handler runs: an owner that releases the socket meanwhile leaves its deletion to
  // ClearBusy below, so the handler may call the socket it was handed.
  if (length > 0)
    post(iHandler, this, MediaLibrary::kSocketEventData, data, length, 0);
  else
    post(iHandler, this, MediaLibrary::kSocketEventClosed, data, length, kSocketClosed);
  ClearBusy();
}

void AsyncSocketImp::ReportConnection(int32_t result, uint64_t serving, bool descriptorGone) {
  int descriptor;
  bool stale = false;
  {
    platform::MutexLock lock(iLock);
    descriptor = iSocket;
    {
      platform::MutexLock registry(sockets().registryLock);
      auto it = sockets().connectSet.find(iSocket);
      // Closed (and perhaps connected again) on the owner's thread since the thread looked it up: there is
      // nothing to report for what the thread saw, and the descriptor now there is not the one it saw.
      stale = iSocket <= 0 || it == sockets().connectSet.end() || it->second != this || iServing != serving;
      if (!stale && result == 0) {
        sockets().connectSet.erase(it);
        enterSet(false);
        iState = MediaLibrary::kSocketStateConnected;
        if (isTcp()) setBlocking(iSocket, true);
      }
    }
    if (!stale && result != 0) closeSocket(true, !descriptorGone);
  }
  if (!stale) {
    MediaLog(kMediaLogInfo, 100, "asyncsocket %d report connection %d\n", descriptor, result);
    post(iHandler, this, MediaLibrary::kSocketEventConnection, nullptr, 0, result);
  }
  ClearBusy();
}

namespace {

// A descriptor the pass watches, with the serving number of the entry it was noted from.
struct Watched {
  int fd;
  uint64_t serving;
};

// Finds the socket of a descriptor in one of the sets and marks it busy. Closing sockets count as absent, and
// so does an entry other than the one the pass noted (the descriptor's number has been taken up since).
AsyncSocketImp* lookUp(bool connecting, const Watched& watched) {
  platform::MutexLock registry(sockets().registryLock);
  auto& set = connecting ? sockets().connectSet : sockets().readSet;
  auto it = set.find(watched.fd);
  if (it == set.end() || it->second->IsClosing() || it->second->Serving() != watched.serving) return nullptr;
  it->second->SetBusy(true);
  return it->second;
}

void timerPass() {
  SocketThreadState& s = sockets();
  const uint32_t now = PlatTickCountMs();
  if (!s.timerPassKnown) {
    s.timerPassKnown = true;
    s.lastTimerPass = now;
    return;
  }
  if (static_cast<uint32_t>(now - s.lastTimerPass) < kTimerPassMs) return;
  s.lastTimerPass = now;
  ScopedLock lock(s.timerLock);
  // Handlers may register or unregister (also themselves) from inside Timer: walk a copy and skip the ones
  // that have left meanwhile.
  const std::vector<ITimerHandler*> handlers(s.timers.begin(), s.timers.end());
  for (ITimerHandler* handler : handlers)
    if (s.timers.count(handler)) handler->TimerCheck(now);
}

// A descriptor closed behind the thread's back made select() fail: find and report each such socket.
int reportInvalidDescriptors(const std::vector<Watched>& readList, const std::vector<Watched>& connectList) {
  int errors = 0;
  for (const Watched& w : readList) {
    if (fcntl(w.fd, F_GETFL) >= 0 || errno != EBADF) continue;
    ++errors;
    if (AsyncSocketImp* socket = lookUp(false, w)) socket->ReportData(nullptr, 0, w.serving, true);
  }
  for (const Watched& w : connectList) {
    if (fcntl(w.fd, F_GETFL) >= 0 || errno != EBADF) continue;
    ++errors;
    if (AsyncSocketImp* socket = lookUp(true, w))
      socket->ReportConnection(kSocketFailure, w.serving, true);
  }
  return errors;
}

// The descriptors one pass watches: the wake-up pipe and the reading sockets in readFds, the connecting ones
// in writeFds; answers the highest descriptor.
int watchDescriptors(const SocketThreadState& s, fd_set& readFds, fd_set& writeFds, std::vector<Watched>& readList,
                     std::vector<Watched>& connectList) {
  FD_ZERO(&readFds);
  FD_ZERO(&writeFds);
  int highest = s.pipeRead;
  if (s.pipeRead >= 0) FD_SET(s.pipeRead, &readFds);
  platform::MutexLock registry(sockets().registryLock);
  for (auto& [fd, socket] : sockets().readSet) {
    if (readList.size() + 1 >= static_cast<size_t>(kSocketReadListSize)) {
      MediaLog(kMediaLogError, 104, "asyncsocket read list full, %d left out\n", fd);
      continue;
    }
    FD_SET(fd, &readFds);
    readList.push_back({fd, socket->Serving()});
    highest = std::max(highest, fd);
  }
  for (auto& [fd, socket] : sockets().connectSet) {
    if (connectList.size() >= static_cast<size_t>(kSocketConnectListSize)) {
      MediaLog(kMediaLogError, 104, "asyncsocket connect list full, %d left out\n", fd);
      continue;
    }
    FD_SET(fd, &writeFds);
    connectList.push_back({fd, socket->Serving()});
    highest = std::max(highest, fd);
  }
  return highest;
}

// Reads what waits on the ready reading sockets and hands it to them, counting reads, ends and errors.
void serveReads(SocketThreadState& s, const std::vector<Watched>& readList, const fd_set& readFds, int* reads,
                int* closed, int* errors) {
  for (const Watched& w : readList) {
    if (!FD_ISSET(w.fd, &readFds)) continue;
    // The descriptor may have been closed and its number taken up by another socket since the pass noted
    // it: whatever waits there belongs to that socket, which reads it once it is served. So look up first
    // and read only for the very entry the pass noted.
    AsyncSocketImp* socket = lookUp(false, w);
    if (!socket) continue;
    sockaddr_in from{};
    ssize_t received = 0;
    int error = 0;
    if (!socket->Receive(w.fd, w.serving, s.receiveBuffer, kReceiveBufferSize, &from, &received, &error) ||
        (received < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))) {
      socket->ClearBusy();
      continue;
    }
    if (received > 0) socket->RecordSource(from.sin_addr.s_addr, from.sin_port);
    socket->ReportData(s.receiveBuffer, static_cast<int32_t>(received), w.serving);
    if (received > 0)
      ++*reads;
    else if (received == 0)
      ++*closed;
    else
      ++*errors;
  }
}

// Tells the connecting sockets that became writable how their connect ended; answers how many there were.
int serveConnects(const std::vector<Watched>& connectList, const fd_set& writeFds) {
  int connects = 0;
  for (const Watched& w : connectList) {
    if (!FD_ISSET(w.fd, &writeFds)) continue;
    if (AsyncSocketImp* socket = lookUp(true, w)) {
      // A background connect that failed is writable too: ask the socket how it ended.
      int error = 0;
      socklen_t errorLength = sizeof error;
      if (socket->GetType() == MediaLibrary::kSocketTypeTcp &&
          (getsockopt(w.fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 || error != 0)) {
        MediaLog(kMediaLogInfo, 100, "asyncsocket %X connect failed, error %d\n", hex(socket), error);
        socket->ReportConnection(kSocketFailure, w.serving);
      } else {
        socket->ReportConnection(0, w.serving);
      }
    }
    ++connects;
  }
  return connects;
}

void socketPass() {
  SocketThreadState& s = sockets();
  timerPass();

  fd_set readFds;
  fd_set writeFds;
  std::vector<Watched> readList;  // beside the wake-up pipe
  std::vector<Watched> connectList;
  const int highest = watchDescriptors(s, readFds, writeFds, readList, connectList);
  if (auto hook = s.passHook.load()) hook();

  timeval wait{0, kSelectWaitMicros};
  const int ready = select(highest + 1, &readFds, connectList.empty() ? nullptr : &writeFds, nullptr, &wait);
  int wakeups = 0, reads = 0, connects = 0, errors = 0, closed = 0;
  if (ready <= 0) {
    if (ready < 0 && errno == EBADF) errors = reportInvalidDescriptors(readList, connectList);
  } else {
    if (s.pipeRead >= 0 && FD_ISSET(s.pipeRead, &readFds)) {
      uint8_t drained[64];
      if (read(s.pipeRead, drained, sizeof drained) > 0) ++wakeups;  // wake-ups coalesce
    }
    serveReads(s, readList, readFds, &reads, &closed, &errors);
    connects = serveConnects(connectList, writeFds);
  }
  MediaLog(kMediaLogTrace, 100, "asyncsocket selected ret %d, wakeup %d, read %d, connect %d, err %d, closed %d\n",
           ready, wakeups, reads, connects, errors, closed);
}

void* socketThreadMain(void*) {
  pthread_setname_np(pthread_self(), "media.socket");
  sockets().receiveBuffer = static_cast<uint8_t*>(AllocBuffer(kReceiveBufferSize, false, 0));
  while (true) socketPass();
  return nullptr;
}

}  // namespace

int32_t InitializeAsyncSocket() {
  SocketThreadState& s = sockets();
  if (s.started.exchange(true)) return 0;
  int fds[2] = {-1, -1};
  const bool piped = pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0;
  LibAssert(piped, kPath, "InitializeAsyncSocket", "pipe");
  s.pipeRead = fds[0];
  s.pipeWrite = fds[1];
  // A manual clock moving is a reason to look at the timers again.
  platform::Clock::addAdvanceListener([] { wakeSocketThread(); });
  pthread_t thread;
  const int result = pthread_create(&thread, nullptr, socketThreadMain, nullptr);
  if (result == 0)
    pthread_detach(thread);
  else
    s.started = false;
  return result;
}

MediaLibrary::AsyncSocket* CreateAsyncSocket(int32_t type, uint32_t address, uint16_t port, int32_t handler) {
  auto* socket = new AsyncSocketImp(type, address, port, handler);
  char text[64];
  formatAddress(text, sizeof text, address, port);
  MediaLog(kMediaLogDebug, 100, "asyncsocket create %X, type %d, %s\n", hex(socket), type, text);
  return socket;
}

void ReleaseAsyncSocket(MediaLibrary::AsyncSocket* socket) {
  MediaLog(kMediaLogDebug, 100, "asyncsocket release %X\n", hex(socket));
  if (auto* own = dynamic_cast<AsyncSocketImp*>(socket))
    own->Release();
  else
    delete socket;
}

void SetAsyncSocketPassHook(void (*hook)()) { sockets().passHook = hook; }

void RegisterTimerHandler(ITimerHandler* handler) {
  if (!handler) return;
  SocketThreadState& s = sockets();
  ScopedLock lock(s.timerLock);
  s.timers.insert(handler);
}

void UnregisterTimerHandler(ITimerHandler* handler) {
  SocketThreadState& s = sockets();
  ScopedLock lock(s.timerLock);
  s.timers.erase(handler);
}

int32_t FormatServerAddrList(char* text, uint32_t capacity, const uint32_t* values, uint32_t count) {
  if (text && capacity) text[0] = 0;
  if (!text || !values || count == 0 || capacity < uint64_t(count) * 12) return -1;
  size_t used = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int n = snprintf(text + used, capacity - used, " %d", static_cast<int>(values[i]));
    if (n < 0) break;
    used += static_cast<size_t>(n);
  }
  return 0;
}

namespace MediaLibrary {

ITimerHandler::~ITimerHandler() { UnregisterTimerHandler(this); }

void ITimerHandler::InitTimer(uint32_t intervalMs, uint32_t startMs) {
  iInterval = intervalMs;
  iLastFire = startMs;
  RegisterTimerHandler(this);
}

void ITimerHandler::TimerCheck(uint32_t now) {
  if (static_cast<uint32_t>(now - iLastFire) < iInterval) return;
  // Noted before the call, so a handler may delete itself inside Timer.
  iLastFire = now;
  Timer(now);
}

}  // namespace MediaLibrary
