#pragma once
// One channel of the user's favourite, guild or recently visited lists, or of another user's channels, as
// the channel stores keep it and the channel directory screens list it.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One channel of the user's own lists (favourites, guilds, recently visited) or of another user's channels.
// A store fills only the fields its query reads; the others stay absent.
class MyChannelInfo : public platform::Object {
 public:
  std::string className() const override { return "MyChannelInfo"; }

  // The channel id, the key of every channel row.
  std::optional<int32_t> sid() const { return sid_; }
  void setSid(std::optional<int32_t> v) { sid_ = v; }
  // The channel's short id, the number users see.
  std::optional<int32_t> asid() const { return asid_; }
  void setAsid(std::optional<int32_t> v) { asid_ = v; }
  // The channel's name.
  const std::optional<std::string>& desc() const { return desc_; }
  void setDesc(std::optional<std::string> v) { desc_ = std::move(v); }
  // Users online in the channel.
  std::optional<int32_t> count() const { return count_; }
  void setCount(std::optional<int32_t> v) { count_ = v; }
  // Address of the channel's logo.
  const std::optional<std::string>& iconUrl() const { return iconUrl_; }
  void setIconUrl(std::optional<std::string> v) { iconUrl_ = std::move(v); }
  // 1 when the channel is one of the favourites.
  std::optional<int32_t> isFavorite() const { return isFavorite_; }
  void setIsFavorite(std::optional<int32_t> v) { isFavorite_ = v; }
  // 1 when the channel is one of the guilds.
  std::optional<int32_t> isGuild() const { return isGuild_; }
  void setIsGuild(std::optional<int32_t> v) { isGuild_ = v; }
  // 1 when the channel is in the recently visited list.
  std::optional<int32_t> isRecent() const { return isRecent_; }
  void setIsRecent(std::optional<int32_t> v) { isRecent_ = v; }
  // The user's role in the channel; 0 when none.
  std::optional<int32_t> role() const { return role_; }
  void setRole(std::optional<int32_t> v) { role_ = v; }
  // The user's contribution in the guild.
  std::optional<int32_t> contribution() const { return contribution_; }
  void setContribution(std::optional<int32_t> v) { contribution_ = v; }

 private:
  std::optional<int32_t> sid_;
  std::optional<int32_t> asid_;
  std::optional<std::string> desc_;
  std::optional<int32_t> count_;
  std::optional<std::string> iconUrl_;
  std::optional<int32_t> isFavorite_;
  std::optional<int32_t> isGuild_;
  std::optional<int32_t> isRecent_;
  std::optional<int32_t> role_;
  std::optional<int32_t> contribution_;
};
