#pragma once
// The mobile link's servers as kivo-peers runs them, on the fixed ports the client's defaults name: the
// location service on ports 6001, 5001 and 4001 of 127.0.0.1, one link server, the media server and video
// proxy that the link server's channel service hands out to calls, and the call statistics collector on
// port 6666. Users log in as the application does: their uid as decimal text, without a token. Tests run
// the same servers on ports the system picks (Ports::Free) and point the client at them.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/peers/mediaserver/MediaServerPeer.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"
#include "testing/peers/statcollector/StatCollectorPeer.h"
#include "testing/peers/videoproxy/VideoProxyPeer.h"

namespace kivotest {

class MobileLinkServices {
 public:
  static const std::vector<uint16_t>& lbsPorts();
  static constexpr uint16_t kLinkdPort = 18200;
  static const std::vector<uint16_t>& mediaUdpPorts();
  static constexpr uint16_t kMediaTcpPort = 18212;
  static const std::vector<uint16_t>& videoUdpPorts();
  static constexpr uint16_t kStatPort = 6666;

  enum class Ports { Fixed, Free };
  explicit MobileLinkServices(Ports ports = Ports::Fixed);
  ~MobileLinkServices();
  MobileLinkServices(const MobileLinkServices&) = delete;
  MobileLinkServices& operator=(const MobileLinkServices&) = delete;

  // A user of the service, before start(); answers the link server's own uid for it.
  int32_t addUser(uint32_t uid);
  // Starts every server; false, with what could not listen in *error, when a port is taken.
  bool start(std::string* error);
  void stop();
  // The location service's ports once started, and the statistics collector's.
  const std::vector<uint16_t>& boundLbsPorts() const { return boundLbs_; }
  uint16_t statPort() const { return stats_.port(); }
  uint16_t linkPort() const { return linkPort_; }

  MobileLinkPeer& link() { return link_; }
  MediaServerPeer& media() { return media_; }
  VideoProxyPeer& video() { return video_; }
  StatCollectorPeer& stats() { return stats_; }

 private:
  bool startOnFreePorts(std::string* error);

  const Ports ports_;
  std::vector<uint16_t> boundLbs_;
  uint16_t linkPort_ = 0;
  MobileLinkPeer link_;
  MediaServerPeer media_;
  VideoProxyPeer video_;
  StatCollectorPeer stats_;
};

}  // namespace kivotest
