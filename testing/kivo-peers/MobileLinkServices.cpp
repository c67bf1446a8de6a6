/*
 * Brings the mobile link's peers up and down as one unit. The statistics collector takes its port
 * when the object is built, so start() merely checks which port it got; the others bind during
 * start(). The media and video servers start before the link peer, because the ports they hold are
 * handed to it through setProxyPorts ahead of link_.start(). A failure at any step stops what was
 * started and leaves the reason in *error.
 */
#include "testing/kivo-peers/MobileLinkServices.h"

namespace kivotest {

const std::vector<uint16_t>& MobileLinkServices::lbsPorts() {
  static const std::vector<uint16_t> ports = {6001, 5001, 4001};
  return ports;
}

const std::vector<uint16_t>& MobileLinkServices::mediaUdpPorts() {
  static const std::vector<uint16_t> ports = {18210, 18211};
  return ports;
}

const std::vector<uint16_t>& MobileLinkServices::videoUdpPorts() {
  static const std::vector<uint16_t> ports = {18220, 18221};
  return ports;
}

MobileLinkServices::MobileLinkServices(Ports ports)
    : ports_(ports), stats_(ports == Ports::Fixed ? kStatPort : 0) {}

MobileLinkServices::~MobileLinkServices() { stop(); }

int32_t MobileLinkServices::addUser(uint32_t uid) { return link_.addUser(std::to_string(uid), ""); }

bool MobileLinkServices::start(std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    stop();
    return false;
  };
  if (ports_ == Ports::Free) {
    if (startOnFreePorts(error)) return true;
    stop();
    return false;
  }
  boundLbs_ = lbsPorts();
  if (stats_.port() != kStatPort)
    return fail("statistics collector on 127.0.0.1:" + std::to_string(kStatPort));
  for (uint16_t port : lbsPorts())
    if (link_.addLbs(port) != port) return fail("location service on 127.0.0.1:" + std::to_string(port));
  if (link_.addLinkd(kLinkdPort) != kLinkdPort)
    return fail("link server on 127.0.0.1:" + std::to_string(kLinkdPort));
  linkPort_ = kLinkdPort;
  if (!media_.startAt(mediaUdpPorts(), kMediaTcpPort)) return fail("media server on 127.0.0.1:18210-18212");
  if (!video_.startAt(videoUdpPorts(), std::nullopt))
    return fail("video proxy on 127.0.0.1:18220-18221 (udp)");
  link_.setProxyPorts({{kMediaTcpPort}, mediaUdpPorts()}, {{}, videoUdpPorts()});
  if (!link_.start()) return fail("link servers");
  return true;
}

// Failing here just records the reason; start() calls stop() when this returns false.
bool MobileLinkServices::startOnFreePorts(std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  if (stats_.port() == 0) return fail("statistics collector");
  // Without this, a second start would append its three ports to those of the first.
  boundLbs_.clear();
  // Only the length of the fixed list counts here: three requests for port 0 give three
  // system-picked ports.
  for (size_t i = 0; i < lbsPorts().size(); ++i) {
    const uint16_t port = link_.addLbs(0);
    if (port == 0) return fail("location service");
    boundLbs_.push_back(port);
  }
  linkPort_ = link_.addLinkd(0);
  if (linkPort_ == 0) return fail("link server");
  if (!media_.start(static_cast<int>(mediaUdpPorts().size()), true)) return fail("media server");
  if (!video_.start(static_cast<int>(videoUdpPorts().size()), false)) return fail("video proxy");
  link_.setProxyPorts({{media_.tcpPort()}, media_.udpPorts()}, {{}, video_.udpPorts()});
  if (!link_.start()) return fail("link servers");
  return true;
}

// Runs after a failed start and from the destructor too, so some servers may never have started.
void MobileLinkServices::stop() {
  link_.stop();
  media_.stop();
  video_.stop();
}

}  // namespace kivotest
