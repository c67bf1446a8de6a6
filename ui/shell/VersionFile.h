#pragma once
// The values of the version file the version check downloads, and its reader.
#include <optional>
#include <string>

#include "platform/core/Types.h"

// The values of the version file that the application reads; a key that is absent, or whose value is not
// a text, is nullopt.
struct VersionFile {
  std::optional<std::string> version;     // "ikivo_version": newest published version, "a.b.c"
  std::optional<std::string> installUrl;  // "ikivo_down_url"
  std::optional<std::string> updateText;  // "ikivo_update_txt"
};

// Reads a version file; nullopt when the data is not a JSON object. Only top-level texts are kept, so a
// deeply nested file costs no more than a flat one of its size.
std::optional<VersionFile> parseVersionFile(const platform::Bytes& data);
