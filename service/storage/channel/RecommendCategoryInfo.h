#pragma once
// One category of the recommended channel directory (id, name, picture, count) as the directory service
// gives it, kept in the public channel store and shown on the recommended channels screen.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyList.h"

// One category of the recommended-channel directory.
class RecommendCategoryInfo : public platform::Object {
 public:
  std::string className() const override { return "RecommendCategoryInfo"; }

  // The category id, the key of its row.
  std::optional<int32_t> identifier() const { return identifier_; }
  void setIdentifier(std::optional<int32_t> v) { identifier_ = v; }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> v) { name_ = std::move(v); }
  // Address of the category's picture.
  const std::optional<std::string>& iconUrl() const { return iconUrl_; }
  void setIconUrl(std::optional<std::string> v) { iconUrl_ = std::move(v); }
  const std::optional<std::string>& desc() const { return desc_; }
  void setDesc(std::optional<std::string> v) { desc_ = std::move(v); }
  // The count the directory gives for the category.
  std::optional<int32_t> count() const { return count_; }
  void setCount(std::optional<int32_t> v) { count_ = v; }

  // "identifier:%d name:%s iconUrl:%s desc:%s count:%d", absent numbers as 0 (logs).
  std::string description() const;

  // The stored fields by name (named statement parameters).
  static const platform::PropertyList& properties();

 private:
  std::optional<int32_t> identifier_;
  std::optional<std::string> name_;
  std::optional<std::string> iconUrl_;
  std::optional<std::string> desc_;
  std::optional<int32_t> count_;
};
