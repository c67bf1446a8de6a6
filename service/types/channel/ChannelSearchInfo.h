#pragma once
// One channel of a channel search answer (id, short number, name, logo address), kept in the channel stores
// and listed by the channel search screen.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One channel of a channel search result.
class ChannelSearchInfo : public platform::Object {
 public:
  std::string className() const override { return "ChannelSearchInfo"; }

  uint32_t sid() const { return sid_; }
  void setSid(uint32_t v) { sid_ = v; }
  // The short number users see; 0 when the channel has none.
  uint32_t asid() const { return asid_; }
  void setAsid(uint32_t v) { asid_ = v; }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> v) { name_ = std::move(v); }
  // Address of the channel's logo.
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> v) { url_ = std::move(v); }

 private:
  uint32_t sid_ = 0;
  uint32_t asid_ = 0;
  std::optional<std::string> name_;
  std::optional<std::string> url_;
};
