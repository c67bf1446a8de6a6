#pragma once
// Asynchronous IPv4 TCP and UDP sockets served by the library's socket thread, and the library's timers.
// The thread waits in select() on every socket and a wake-up pipe (at most 500 ms), reports received bytes,
// connection results and closures to each socket's owner through the anchor registry, and drives the timers
// at most once per 50 ms. Sending happens on the caller's thread.
#include <cstdint>

#include "media/base/BaseResult.h"

namespace MediaLibrary {

inline constexpr int32_t kSocketTypeTcp = 1;
inline constexpr int32_t kSocketTypeUdp = 2;

inline constexpr int32_t kSocketStateIdle = 0;
inline constexpr int32_t kSocketStateConnecting = 1;
inline constexpr int32_t kSocketStateConnected = 2;

// Report kinds (the value of the anchor registry post).
inline constexpr int32_t kSocketEventConnection = 0;
inline constexpr int32_t kSocketEventClosed = 1;
inline constexpr int32_t kSocketEventData = 2;

class AsyncSocket {
 public:
  explicit AsyncSocket(int32_t type) : iType(type) {}
  int32_t GetType() const { return iType; }
  int32_t GetState() const { return iState; }

  // Remote IPv4 address in network order (first octet in the lowest byte), port in host order.
  virtual void GetRemoteAddr(uint32_t* address, uint16_t* port) = 0;
  // "[a.b.c.d:port]"; -969 for no text or less than 64 bytes.
  virtual int32_t FormatRemoteAddr(char* text, uint32_t capacity) = 0;
  // Starts the connection (UDP: binds the local port first when asked); 0 when under way, -962 when the
  // socket is not idle, -976 on failure. The result arrives as a connection report.
  virtual int32_t ConnectAsync(bool bindLocal) = 0;
  virtual int32_t SendData(const uint8_t* data, int32_t length) = 0;
  virtual int32_t GetRealSocket() { return -1; }
  // The device's IPv4 address in network order (the first non-loopback IPv4 interface address), or 0.
  virtual uint32_t GetLocalIP() = 0;
  // Probes whether the port is free for a UDP bind and records it as the local port.
  virtual bool SetP2PUDPPort(uint16_t port) = 0;
  virtual int32_t SendDataTo(const uint8_t* data, int32_t length, uint32_t address, uint16_t port,
                             bool closeOnFailure) = 0;
  // Source of the last datagram received.
  virtual void GetLastFromAddr(uint32_t* address, uint16_t* port) = 0;
  virtual int32_t GetNetworkType() = 0;
  virtual int32_t GetSignalLevel() = 0;
  virtual ~AsyncSocket() = default;

 protected:
  int32_t iType;
  int32_t iState = kSocketStateIdle;
};

// Anything that wants periodic calls from the socket thread. The base destructor unregisters, but by then the
// derived part is gone: a handler destroyed while the socket thread may be calling it unregisters in its own
// destructor first (UnregisterTimerHandler waits for a pass under way).
class ITimerHandler {
 public:
  ITimerHandler() = default;
  virtual ~ITimerHandler();
  ITimerHandler(const ITimerHandler&) = delete;
  ITimerHandler& operator=(const ITimerHandler&) = delete;

  // Sets the interval and the last firing time (ms of PlatTickCountMs) and registers the handler.
  void InitTimer(uint32_t intervalMs, uint32_t startMs);
  // Fires when at least the interval has passed since the last firing (unsigned difference). The firing time
  // is noted before Timer runs, so Timer may delete its handler.
  void TimerCheck(uint32_t now);
  virtual void Timer(uint32_t now) = 0;

 protected:
  uint32_t iInterval = 0;
  uint32_t iLastFire = 0;
};

}  // namespace MediaLibrary

// What a socket hands its owner with each report. The data points into the socket thread's receive buffer
// and is valid only during the call.
struct AsyncSocketEvent {
  const uint8_t* data;
  int32_t length;
  int32_t result;
};

// Starts the socket thread once per process; 0 on success.
int32_t InitializeAsyncSocket();
// A socket of type 1 (TCP) or 2 (UDP) towards the address (network order) and port (host order) whose
// reports go to the anchor registry id `handler`. No descriptor exists until ConnectAsync.
MediaLibrary::AsyncSocket* CreateAsyncSocket(int32_t type, uint32_t address, uint16_t port, int32_t handler);
// Destroys the socket; once it returns the socket thread reports nothing more for it.
void ReleaseAsyncSocket(MediaLibrary::AsyncSocket* socket);
void RegisterTimerHandler(MediaLibrary::ITimerHandler* handler);
// Tests: a function the socket thread calls on every pass once it has noted the descriptors it watches and
// before it waits on them (nullptr: none). It runs on the socket thread and may block it.
void SetAsyncSocketPassHook(void (*hook)());
void UnregisterTimerHandler(MediaLibrary::ITimerHandler* handler);
// Writes " %d" for each value; -1 for missing arguments or a capacity below count * 12.
int32_t FormatServerAddrList(char* text, uint32_t capacity, const uint32_t* values, uint32_t count);

// Sockets the thread serves at most: 127 read (beside the wake-up pipe) and 128 connecting. A socket beyond
// these is left out of a pass (and logged) until room frees up.
inline constexpr int kSocketReadListSize = 128;
inline constexpr int kSocketConnectListSize = 128;
