// The VIP offer file as the purchase screen reads it from the download host.
#include <cstdint>
#include <string>

#include "platform/core/Log.h"
#include "ui/shop/VIPRechargeViewController.h"

namespace {
size_t sink = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::Logger::setMinimumLevel(platform::LogLevel::Assert);
    return true;
  }();
  (void)quiet;
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (const auto& offer : VIPRechargeViewController::parserXML(body)) sink += offer.size();
  return 0;
}
