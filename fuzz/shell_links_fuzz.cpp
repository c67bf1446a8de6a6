// Texts the application shell reads from outside: links into the service (with each kind hinted first),
// numbers typed into the search screens, and the version file of the download host.
#include <cstdint>
#include <string>

#include "ui/shell/KivoURLParser.h"
#include "ui/shell/TextHelpers.h"
#include "ui/shell/VersionFile.h"

namespace {
size_t sink = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      KivoURLParser parser(static_cast<int32_t>(data[0] / 3 % 5));
      parser.parseString(text);
      sink += static_cast<size_t>(parser.URLType()) + (parser.result() != nullptr);
      break;
    }
    case 1:
      sink += static_cast<size_t>(KivoURLParser::idFromString(text).value_or(0)) + encodeURL(text).size() +
              fullWidth(text);
      break;
    default:
      if (auto file = parseVersionFile(platform::Bytes(text.begin(), text.end())))
        sink += file->version.value_or("").size() + file->installUrl.value_or("").size() +
                file->updateText.value_or("").size();
      break;
  }
  return 0;
}
