#pragma once
// One size of one picture of a user's gallery (id, kind, full or thumbnail, address), made by the user-information
// model from the gallery service's answers and kept in the IM store's gallery table.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"

// One size of one picture of a user's gallery.
class PictureInfo : public platform::Object {
 public:
  std::string className() const override { return "PictureInfo"; }

  std::optional<int64_t> picType() const { return picType_.get(); }
  void setPicType(std::optional<int64_t> v) { picType_.set(v); }
  std::optional<int64_t> picId() const { return picId_.get(); }
  void setPicId(std::optional<int64_t> v) { picId_.set(v); }
  // 0 the full picture, 1 the thumbnail.
  std::optional<int64_t> sizeType() const { return sizeType_.get(); }
  void setSizeType(std::optional<int64_t> v) { sizeType_.set(v); }
  std::optional<std::string> picUrl() const { return picUrl_.get(); }
  void setPicUrl(std::optional<std::string> v) { picUrl_.set(std::move(v)); }
  std::optional<uint32_t> uid() const { return uid_.get(); }
  void setUid(std::optional<uint32_t> v) { uid_.set(v); }

 private:
  AtomicValue<std::optional<int64_t>> picType_;
  AtomicValue<std::optional<int64_t>> picId_;
  AtomicValue<std::optional<int64_t>> sizeType_;
  AtomicValue<std::optional<std::string>> picUrl_;
  AtomicValue<std::optional<uint32_t>> uid_;
};
