/*
 * Parses the downloaded JSON once, without exceptions, and picks out three top-level texts.
 */
#include "ui/shell/VersionFile.h"

#include <nlohmann/json.hpp>

std::optional<VersionFile> parseVersionFile(const platform::Bytes& data) {
  // Values below the top level are discarded while parsing.
  const nlohmann::json::parser_callback_t flat = [](int depth, nlohmann::json::parse_event_t event,
                                                    nlohmann::json&) {
    if (event == nlohmann::json::parse_event_t::key) return true;
    // A top-level value has depth 1 and is kept; one inside a nested object has depth 2 and is
    // dropped.
    return depth <= 1;
  };
  const nlohmann::json json = nlohmann::json::parse(data.begin(), data.end(), flat, false);
  // Malformed data ends here too: with exceptions off, the parser returns a discarded value, which
  // is no object.
  if (!json.is_object()) return std::nullopt;
  const auto text = [&json](const char* key) -> std::optional<std::string> {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  VersionFile file;
  file.version = text("ikivo_version");
  file.installUrl = text("ikivo_down_url");
  file.updateText = text("ikivo_update_txt");
  return file;
}
