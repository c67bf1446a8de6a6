#pragma once
// One picture of a user's gallery with the addresses of its thumbnail and full size, as the user-information
// service describes it in a profile's album.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"

// One picture of a gallery with the addresses of its two sizes.
class AlbumInfo : public platform::Object {
 public:
  std::string className() const override { return "AlbumInfo"; }

  std::optional<int64_t> picId() const { return picId_.get(); }
  void setPicId(std::optional<int64_t> v) { picId_.set(v); }
  // The thumbnail (size 1).
  std::optional<std::string> thumbUrl() const { return thumbUrl_.get(); }
  void setThumbUrl(std::optional<std::string> v) { thumbUrl_.set(std::move(v)); }
  // The full picture (size 0).
  std::optional<std::string> url() const { return url_.get(); }
  void setUrl(std::optional<std::string> v) { url_.set(std::move(v)); }

 private:
  AtomicValue<std::optional<int64_t>> picId_;
  AtomicValue<std::optional<std::string>> thumbUrl_;
  AtomicValue<std::optional<std::string>> url_;
};
