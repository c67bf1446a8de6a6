#pragma once
// The engine's copy of one video proxy address: the IPv4 address (network byte order) with its TCP and UDP
// ports. On the wire: ip, then each port list as a 32-bit count and 16-bit ports.
#include <cstdint>
#include <vector>

#include "media/runtime/KivomobileSox.h"

namespace kivomobile::protocol::session {

class IpInfo : public kivomobile::sox::Marshallable {
 public:
  void marshal(kivomobile::sox::Pack& p) const override {
    p.push_uint32(ip);
    p.push_uint32(uint32_t(tcpPorts.size()));
    for (uint16_t port : tcpPorts) p.push_uint16(port);
    p.push_uint32(uint32_t(udpPorts.size()));
    for (uint16_t port : udpPorts) p.push_uint16(port);
  }
  void unmarshal(const kivomobile::sox::Unpack& p) override {
    ip = p.pop_uint32();
    readPorts(p, tcpPorts);
    readPorts(p, udpPorts);
  }

  uint32_t ip = 0;
  std::vector<uint16_t> tcpPorts;
  std::vector<uint16_t> udpPorts;

 private:
  // The count is checked against the bytes left before anything is reserved.
  static void readPorts(const kivomobile::sox::Unpack& p, std::vector<uint16_t>& out) {
    const uint32_t n = p.pop_uint32();
    if (uint64_t(n) * 2 > p.size()) throw kivomobile::sox::UnpackError("IpInfo ports: not enough data");
    out.clear();
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) out.push_back(p.pop_uint16());
  }
};

}  // namespace kivomobile::protocol::session
