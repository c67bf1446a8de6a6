#pragma once
// One channel or sub-channel of the channel tree the channel model keeps: id, name, counts, text mode,
// settings, users and speaker queue, as the sub-channel list and the channel room show them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "service/types/channel/ChannelDetailInfo.h"
#include "service/types/channel/ChannelMicqueueInfo.h"
#include "service/types/channel/ChannelUserInfo.h"

// The facts of one channel (top channel or sub-channel) as the channel client knows them, and its node in
// the channel tree.
class ChannelBaseInfo : public platform::Object {
 public:
  static constexpr uint32_t kNoParent = 0xFFFFFFFFu;

  std::string className() const override { return "ChannelBaseInfo"; }

  uint32_t sid() const { return sid_; }
  void setSid(uint32_t v) { sid_ = v; }
  uint32_t pid() const { return pid_; }
  void setPid(uint32_t v) { pid_ = v; }
  // Users in the channel: the known users when the online count the front end gave is smaller, or when
  // between 1 and 99 users are known (the list is then complete); otherwise that online count.
  uint32_t count() const {
    const auto known = static_cast<uint32_t>(users_.size());
    if (onlineCount_ < known || (known >= 1 && known <= 99)) return known;
    return onlineCount_;
  }
  // Stores the online count the front end gave.
  void setCount(uint32_t v) { onlineCount_ = v; }
  uint32_t onlineCount() const { return onlineCount_; }
  // Its own count and the counts of its direct children.
  uint32_t allUserCount() const {
    uint32_t n = count();
    for (const auto& child : children_) n += child->count();
    return n;
  }
  // The channel's name; absent while not yet known.
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> v) { name_ = std::move(v); }
  bool hasPassword() const { return hasPassword_; }
  void setHasPassword(bool v) { hasPassword_ = v; }
  int32_t sort() const { return sort_; }
  void setSort(int32_t v) { sort_ = v; }
  // Text mode: 1 free, 2 text disabled, 3 text disabled for guests; 0 while unknown.
  int32_t textMode() const { return textMode_; }
  void setTextMode(int32_t v) { textMode_ = v; }
  // The first user of the speaker queue: from the queue when it is known, else as the all-sub-channels query
  // reported it.
  uint32_t topMicqueueUid() const {
    if (micqueueKnown_) return micqueueUsers_.empty() ? 0 : micqueueUsers_.front();
    return topMicqueueUid_;
  }
  void setTopMicqueueUid(uint32_t v) { topMicqueueUid_ = v; }

  // Sub-channels, larger sort value first.
  const std::vector<std::shared_ptr<ChannelBaseInfo>>& children() const { return children_; }
  std::vector<std::shared_ptr<ChannelBaseInfo>>& mutableChildren() { return children_; }
  const std::shared_ptr<ChannelDetailInfo>& detail() const { return detail_; }
  void setDetail(std::shared_ptr<ChannelDetailInfo> v) { detail_ = std::move(v); }
  const std::vector<std::shared_ptr<ChannelUserInfo>>& users() const { return users_; }
  void setUsers(std::vector<std::shared_ptr<ChannelUserInfo>> v) { users_ = std::move(v); }

  // Speaker queue: the uids in queue order (the first holds the microphone) and the queue's state.
  const std::vector<uint32_t>& micqueueUsers() const { return micqueueUsers_; }
  void setMicqueueUsers(std::vector<uint32_t> v) {
    micqueueUsers_ = std::move(v);
    micqueueKnown_ = true;
  }
  const std::shared_ptr<ChannelMicqueueInfo>& micqueuInfo() const { return micqueuInfo_; }

 private:
  uint32_t sid_ = 0;
  uint32_t pid_ = kNoParent;
  uint32_t onlineCount_ = 0;
  std::optional<std::string> name_;
  bool hasPassword_ = false;
  int32_t sort_ = 0;
  int32_t textMode_ = 0;
  uint32_t topMicqueueUid_ = 0;
  std::vector<std::shared_ptr<ChannelBaseInfo>> children_;
  std::shared_ptr<ChannelDetailInfo> detail_;
  std::vector<std::shared_ptr<ChannelUserInfo>> users_;
  std::vector<uint32_t> micqueueUsers_;
  bool micqueueKnown_ = false;
  std::shared_ptr<ChannelMicqueueInfo> micqueuInfo_ = std::make_shared<ChannelMicqueueInfo>();
};
