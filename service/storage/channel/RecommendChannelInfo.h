#pragma once
// One recommended channel of a directory category (id, short id, name, users, logo), kept in the public
// channel store and listed on the recommended channels screen.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyList.h"

// One recommended channel of a category.
class RecommendChannelInfo : public platform::Object {
 public:
  std::string className() const override { return "RecommendChannelInfo"; }

  // The channel id, the key of its row.
  std::optional<int32_t> sid() const { return sid_; }
  void setSid(std::optional<int32_t> v) { sid_ = v; }
  std::optional<int32_t> asid() const { return asid_; }
  void setAsid(std::optional<int32_t> v) { asid_ = v; }
  // The channel's name.
  const std::optional<std::string>& nickName() const { return nickName_; }
  void setNickName(std::optional<std::string> v) { nickName_ = std::move(v); }
  // Users in the channel.
  std::optional<int32_t> count() const { return count_; }
  void setCount(std::optional<int32_t> v) { count_ = v; }
  // Address of the channel's logo.
  const std::optional<std::string>& iconUrl() const { return iconUrl_; }
  void setIconUrl(std::optional<std::string> v) { iconUrl_ = std::move(v); }
  // The identifier of the category it belongs to.
  std::optional<int32_t> categoryIdentifier() const { return categoryIdentifier_; }
  void setCategoryIdentifier(std::optional<int32_t> v) { categoryIdentifier_ = v; }

  // The stored fields by name (named statement parameters).
  static const platform::PropertyList& properties();

 private:
  std::optional<int32_t> sid_;
  std::optional<int32_t> asid_;
  std::optional<std::string> nickName_;
  std::optional<int32_t> count_;
  std::optional<std::string> iconUrl_;
  std::optional<int32_t> categoryIdentifier_;
};
