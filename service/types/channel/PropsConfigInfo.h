#pragma once
// The addresses of the props configuration files from the channel's props configuration notice, which the
// gift configuration model downloads.
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// Where the props configuration files are; each address may be absent.
class PropsConfigInfo : public platform::Object {
 public:
  std::string className() const override { return "PropsConfigInfo"; }

  std::optional<std::string> v4Url;
  std::optional<std::string> normalUrl;
  std::optional<std::string> specialUrl;
  std::optional<std::string> freeUrl;
};
