#pragma once
// Records and small interfaces shared by the audio engine's components: the media server address and the
// login record of a call, the connection states, and how components send, receive by uri, schedule tasks
// and read link figures through the media client.
#include <cstdint>
#include <string>
#include <vector>

namespace kivomobile_network {
class TimerHandler;
}

namespace audiosdk {

// One media server address: ip as the address record holds it (first dotted component in the lowest byte).
struct IPInfo {
  uint32_t ip = 0;
  std::vector<uint16_t> tcpPorts;
  std::vector<uint16_t> udpPorts;
  // 31 + ip, then h * 31 + port for each UDP port, in wrapping 32-bit arithmetic. Addresses with the same ip
  // and UDP ports share a group.
  int groupCode() const;
};

class LoginInfo {
 public:
  uint32_t uid() const { return uid_; }
  void setUid(uint32_t v) { uid_ = v; }
  uint32_t sid() const { return sid_; }
  void setSid(uint32_t v) { sid_ = v; }
  uint32_t subSid() const { return subSid_; }
  void setSubSid(uint32_t v) { subSid_ = v; }
  const std::string& cookie() const { return cookie_; }
  void setCookie(const std::string& v) { cookie_ = v; }
  uint32_t timestamp() const { return timestamp_; }
  void setTimestamp(uint32_t v) { timestamp_ = v; }
  uint32_t cookieKeyVer() const { return cookieKeyVer_; }
  void setCookieKeyVer(uint32_t v) { cookieKeyVer_ = v; }
  void cloneFrom(const LoginInfo& o) {
    setUid(o.uid());
    setSid(o.sid());
    setSubSid(o.subSid());
    setCookie(o.cookie());
    setTimestamp(o.timestamp());
    setCookieKeyVer(o.cookieKeyVer());
  }

 private:
  uint32_t uid_ = 0;
  uint32_t sid_ = 0;
  uint32_t subSid_ = 0;
  std::string cookie_;
  uint32_t timestamp_ = 0;
  uint32_t cookieKeyVer_ = 0;
};

// An IPv4 address (network byte order) and a port (host order).
struct SockAddress {
  SockAddress(uint32_t ip = 0, uint16_t port = 0) : ip(ip), port(port) {}
  bool operator==(const SockAddress& o) const { return ip == o.ip && port == o.port; }
  bool operator!=(const SockAddress& o) const { return !(*this == o); }
  uint32_t ip;
  uint16_t port;
};

// Connection states.
enum {
  DISCONNECTED = 0,
  CONNECTING = 1,
  CONNECTED = 2,
  CONNECTED_TCP = 3,
  P2P_CONNECTED = 4,
  P2P_DISCONNECTED = 5,
};
// Message codes of a state report.
enum {
  STATE_CHANGED = 100,
  INVALIDATE_SLAVE = 101,
  INVALIDATE_TCP = 102,
  INVALIDATE_SWITCHING = 103,
};

// Receives the packets of the uris it is registered for.
class UriDataHandler {
 public:
  virtual void onUriData(int uri, const char* data, int len, int flag) = 0;
  virtual ~UriDataHandler() = default;
};

class IDataSource {
 public:
  virtual bool isReady() = 0;
  virtual bool send(const char* data, int len) = 0;
  virtual bool sendVoice(const char* data, int len) = 0;
  virtual void registerUriHandler(int uri, UriDataHandler* handler) = 0;
  virtual ~IDataSource() = default;
};

class ITaskScheduler {
 public:
  virtual void scheduleTask(kivomobile_network::TimerHandler* task) = 0;
  virtual ~ITaskScheduler() = default;
};

class IMediaNetworkListener {
 public:
  virtual void onNetworkStateChange(int state, int msgCode) = 0;
  virtual ~IMediaNetworkListener() = default;
};

class IRequestMSListener {
 public:
  virtual void onRequestMS() = 0;
  virtual ~IRequestMSListener() = default;
};

// The round-trip time in ms that the play-out side reads.
class IConnectionStatusRender {
 public:
  virtual int getConnectionRtt() = 0;
  virtual ~IConnectionStatusRender() = default;
};

class IPlayLossRate {
 public:
  virtual float getPlayLossRate() = 0;
  virtual ~IPlayLossRate() = default;
};

class IFrontEndSvrListener {
 public:
  virtual void onFrontEndChanged() = 0;
  virtual ~IFrontEndSvrListener() = default;
};

// The figures of one logged-in link for the call statistics.
struct LinkStatItem {
  uint32_t ip = 0;
  uint32_t tcpPort = 0;
  uint32_t isUdp = 0;
  uint32_t udpPort = 0;
  uint64_t tcpBytesRead = 0;
  uint64_t tcpBytesWritten = 0;
  uint64_t udpBytesRead = 0;
  uint64_t udpBytesWritten = 0;
  int32_t rttMs = 0;
  int32_t rttRs = 0;
};

// Eighteen round-trip figures of the peer pings (maximum, minimum and mean totals with their hops).
struct P2pRttResult {
  uint32_t values[18] = {};
  void reset() {
    for (auto& v : values) v = 0;
  }
};

class IConnectionStat {
 public:
  virtual void getLinkStats(LinkStatItem* items, int max, int* count) = 0;
  virtual void getPacketCount(uint32_t* sent, uint32_t* received) = 0;
  virtual void getP2pRttStat(P2pRttResult& result) = 0;
  virtual ~IConnectionStat() = default;
};

}  // namespace audiosdk
