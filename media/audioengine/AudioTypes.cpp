/*
 * Hashes an address with its UDP ports, where port order changes the result.
 */
#include "media/audioengine/AudioTypes.h"

namespace audiosdk {

int IPInfo::groupCode() const {
  uint32_t h = 1u * 31u + ip;
  for (uint16_t p : udpPorts) h = h * 31u + p;
  return int(h);
}

}  // namespace audiosdk
