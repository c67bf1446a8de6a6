#pragma once
// One media proxy as the service hands it to the media facades, and its conversion into the address records
// the jobs take.
#include <cstdint>
#include <string>
#include <vector>

#include "media/link/MediaLinkTypes.h"

struct MediaProxyInfo {
  int32_t ipv4 = 0;  // first octet in the lowest byte
  int32_t ispType = 0;
  std::vector<uint32_t> tcpPorts;
  std::vector<uint32_t> udpPorts;
  // "ipv4=…, ispType=…, tcpPorts=(…), udpPorts=(…)", for logs.
  std::string description() const;
};

// One record per proxy, in order; ispType is not passed on. A proxy with more than eight ports of a kind keeps
// its first eight, and its count says eight, so that no reader looks past the record's slots.
std::vector<MediaLibrary::MediaSrvAddr> ConvertMediaProxyInfos(const std::vector<MediaProxyInfo>& proxies);
