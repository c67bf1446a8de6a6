/*
 * Copies proxy descriptions into the fixed-size address records that links use, and formats one as
 * text for logs. Neither function changes its input or shares state.
 */
#include "media/session/MediaProxyInfo.h"

#include <algorithm>
#include <cstdio>

std::vector<MediaLibrary::MediaSrvAddr> ConvertMediaProxyInfos(const std::vector<MediaProxyInfo>& proxies) {
  std::vector<MediaLibrary::MediaSrvAddr> out;
  out.reserve(proxies.size());
  for (const MediaProxyInfo& p : proxies) {
    MediaLibrary::MediaSrvAddr a;
    a.ip = uint32_t(p.ipv4);
    // The count is cut before the copy loops, which run up to it: ten ports give a count of 8.
    a.tcpPortCount = uint32_t(std::min<size_t>(p.tcpPorts.size(), MediaLibrary::kMediaSrvMaxPorts));
    a.udpPortCount = uint32_t(std::min<size_t>(p.udpPorts.size(), MediaLibrary::kMediaSrvMaxPorts));
    for (uint32_t i = 0; i < a.tcpPortCount; ++i) a.tcpPorts[i] = p.tcpPorts[i];
    for (uint32_t i = 0; i < a.udpPortCount; ++i) a.udpPorts[i] = p.udpPorts[i];
    out.push_back(a);
  }
  return out;
}

std::string MediaProxyInfo::description() const {
  auto list = [](const std::vector<uint32_t>& ports) {
    std::string out = "(";
    for (size_t i = 0; i < ports.size(); ++i) out += (i ? ", " : "") + std::to_string(ports[i]);
    return out + ")";
  };
  // Two numbers of at most 11 characters and the labels need 39 characters, so 64 bytes suffice;
  // the port lists, which have no limit, are appended as strings.
  char text[64];
  snprintf(text, sizeof text, "ipv4=%d, ispType=%d, ", ipv4, ispType);
  return text + ("tcpPorts=" + list(tcpPorts)) + ", udpPorts=" + list(udpPorts);
}
