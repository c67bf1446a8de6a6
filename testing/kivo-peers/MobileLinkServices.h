#pragma once
// The mobile link's servers as kivo-peers runs them, on the fixed ports the client's defaults name: the
// location service on ports 6001, 5001 and 4001 of 127.0.0.1, one link server, the media server and video
// proxy that the link server's channel service hands out to calls, and the call statistics collector on
// port 6666 (or, when made with fixedPorts false, all on ports the system picks). Users log in as the
// application does: their uid as decimal text, without a token.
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

  explicit MobileLinkServices(bool fixedPorts = true);
  ~MobileLinkServices();
  MobileLinkServices(const MobileLinkServices&) = delete;
  MobileLinkServices& operator=(const MobileLinkServices&) = delete;

  // A user of the service, before start(); answers the link server's own uid for it.
  int32_t addUser(uint32_t uid);
  // Starts every server; false, with what could not listen in *error, when a port is taken.
  bool start(std::string* error);
  void stop();

  // The ports bound by start().
  const std::vector<uint16_t>& locationPorts() const { return locationPorts_; }
  uint16_t linkPort() const { return linkPort_; }
  uint16_t statPort() const { return stats_.port(); }

  MobileLinkPeer& link() { return link_; }
  MediaServerPeer& media() { return media_; }
  VideoProxyPeer& video() { return video_; }
  StatCollectorPeer& stats() { return stats_; }

 private:
  MobileLinkPeer link_;
  MediaServerPeer media_;
  VideoProxyPeer video_;
  StatCollectorPeer stats_;
  bool fixedPorts_;
  std::vector<uint16_t> locationPorts_;
  uint16_t linkPort_ = 0;
};

}  // namespace kivotest
