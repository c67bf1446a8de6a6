#pragma once
// A bare channel client for the proxy's tests, made of the media library's marshalling and blocking sockets
// on 127.0.0.1: per app id one TCP connection (in clear: it skips the key exchange) and one UDP socket,
// logged in as one uid; it sends raw packets and waits for packets of a uri with a real-time limit.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivotest {

class ChannelTestClient {
 public:
  explicit ChannelTestClient(uint32_t uid) : uid_(uid) {}
  ~ChannelTestClient();
  ChannelTestClient(const ChannelTestClient&) = delete;
  ChannelTestClient& operator=(const ChannelTestClient&) = delete;

  uint32_t uid() const { return uid_; }
  // Connects the app id's points to the proxy (ip in network order) and logs in on both: the media proxy
  // login (channel sid) for app id 0, the video proxy login of version 2 (group of subSid and app id) else.
  bool login(uint32_t appId, uint32_t ip, uint16_t tcpPort, uint16_t udpPort, uint32_t sid, uint32_t subSid = 0);
  bool sendTcp(uint32_t appId, const std::string& packet);
  bool sendUdp(uint32_t appId, const std::string& packet);
  // The next packet of the uri on either point of the app id within the time (ms); packets of other uris
  // that arrive first are kept for later calls. A compact packet counts as uri 2.
  std::optional<std::string> waitUri(uint32_t appId, uint32_t uri, int timeoutMs = 3000);
  // Every packet received so far on the app id's points (without waiting), in arrival order.
  std::vector<std::string> drain(uint32_t appId, int settleMs = 0);

 private:
  struct Link {
    int tcp = -1;
    int udp = -1;
    std::string tcpBytes;
    std::vector<std::string> kept;
  };
  // Reads what is ready (or waits up to timeoutMs for something) into kept.
  void pump(Link& link, int timeoutMs);

  uint32_t uid_;
  std::map<uint32_t, Link> links_;
};

// The uri of a packet (2 for a compact one), 0 when it is too short.
uint32_t packetUri(const std::string& packet);

}  // namespace kivotest
