// The gift and props configuration files as the model reads them from its cache folder: the input is
// written as the file of every kind in turn and loaded, then each kind's items are looked up.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/core/Log.h"
#include "platform/foundation/Paths.h"
#include "service/http/HTTPCore.h"
#include "service/shop/GiftConfigModel.h"

namespace {
size_t sink = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::Logger::setMinimumLevel(platform::LogLevel::Assert);
    // A home of its own, so no user's cache folder is touched.
    platform::Paths::setHome(kivofuzz::scratchFolder());
    platform::Paths::ensureDirectory(platform::Paths::cachesDirectory());
    return true;
  }();
  (void)quiet;
  static HTTPCore http;
  static GiftConfigModel model(http);
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (int kind : {0, 2, 3, 4}) {
    model.setConfigFileNameDict({{kind, "fuzz.xml"}});
    platform::writeFileAtomically(model.cacheFolderPath() + "/fuzz.xml", body);
    sink += model.loadGiftConfitWithType(kind);
  }
  for (const auto& [kind, items] : model.giftConfigDicts())
    for (const auto& [type, item] : items) sink += item->name().size() + item->remoteIconURL().size() + type;
  if (auto types = model.loadGiftTypeArray(4)) sink += types->size();
  return 0;
}
