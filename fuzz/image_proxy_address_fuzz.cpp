// The addresses the loopback image download proxy reads from its requests: any bytes read without fault,
// and an address it accepts has a host, a port and a target of the input's own characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "testing/peers/http/ImageProxyHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const auto address = kivotest::ImageProxyHttp::parseAddress(url);
  if (!address) return 0;
  if (address->host.empty() || address->port == 0 || address->target.empty() || address->target[0] != '/')
    __builtin_trap();
  if (address->host.size() + address->target.size() > url.size() + 1) __builtin_trap();
  for (char c : address->target)
    if (static_cast<unsigned char>(c) <= 0x20) __builtin_trap();
  return 0;
}
