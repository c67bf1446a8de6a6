#pragma once
// One chat group of the user (id, name, announcement, icon, parent, receiving mode, newest message) as the
// group service describes it, kept by the group model and its store and shown on the group screens.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"

class QunMessage;

// One chat group ("qun") of the user. The group id is its identity.
class QunInfo : public platform::Object {
 public:
  std::string className() const override { return "QunInfo"; }

  std::optional<std::string> announcement() const { return announcement_.get(); }
  void setAnnouncement(std::optional<std::string> v) { announcement_.set(std::move(v)); }
  // The newest stored message, attached when the groups are loaded.
  std::shared_ptr<QunMessage> lastQunMessage() const { return lastQunMessage_.get(); }
  void setLastQunMessage(std::shared_ptr<QunMessage> v) { lastQunMessage_.set(std::move(v)); }
  std::optional<std::string> iconUrl() const { return iconUrl_.get(); }
  void setIconUrl(std::optional<std::string> v) { iconUrl_.set(std::move(v)); }
  std::optional<uint32_t> qunId() const { return qunId_.get(); }
  void setQunId(std::optional<uint32_t> v) { qunId_.set(v); }
  // 0 for a top group.
  std::optional<uint32_t> parentQunId() const { return parentQunId_.get(); }
  void setParentQunId(std::optional<uint32_t> v) { parentQunId_.set(v); }
  std::optional<bool> isOpened() const { return isOpened_.get(); }
  void setIsOpened(std::optional<bool> v) { isOpened_.set(v); }
  std::optional<uint32_t> totalMsgCount() const { return totalMsgCount_.get(); }
  void setTotalMsgCount(std::optional<uint32_t> v) { totalMsgCount_.set(v); }
  std::optional<uint32_t> totalMemberCount() const { return totalMemberCount_.get(); }
  void setTotalMemberCount(std::optional<uint32_t> v) { totalMemberCount_.set(v); }
  std::optional<bool> autoReceive() const { return autoReceive_.get(); }
  void setAutoReceive(std::optional<bool> v) { autoReceive_.set(v); }
  // The user may not speak in the group.
  std::optional<bool> isBanned() const { return isBanned_.get(); }
  void setIsBanned(std::optional<bool> v) { isBanned_.set(v); }
  std::optional<uint32_t> unreadMessageCount() const { return unreadMessageCount_.get(); }
  void setUnreadMessageCount(std::optional<uint32_t> v) { unreadMessageCount_.set(v); }
  // Time of the group's last message, seconds since 1970.
  std::optional<uint32_t> lastMsgTimestamp() const { return lastMsgTimestamp_.get(); }
  void setLastMsgTimestamp(std::optional<uint32_t> v) { lastMsgTimestamp_.set(v); }
  std::optional<std::string> name() const { return name_.get(); }
  void setName(std::optional<std::string> v) { name_.set(std::move(v)); }
  // The public number users search for.
  std::optional<uint32_t> qunNum() const { return qunNum_.get(); }
  void setQunNum(std::optional<uint32_t> v) { qunNum_.set(v); }
  std::optional<int64_t> authPrivilege() const { return authPrivilege_.get(); }
  void setAuthPrivilege(std::optional<int64_t> v) { authPrivilege_.set(v); }
  std::optional<std::string> creatorName() const { return creatorName_.get(); }
  void setCreatorName(std::optional<std::string> v) { creatorName_.set(std::move(v)); }

  // lastMsgTimestamp as a date (1970 when absent).
  platform::Date lastMessageTime() const;
  // Same group id.
  bool isEqual(const platform::Object& other) const;
  std::string description() const;

 private:
  AtomicValue<std::optional<std::string>> announcement_;
  AtomicValue<std::shared_ptr<QunMessage>> lastQunMessage_;
  AtomicValue<std::optional<std::string>> iconUrl_;
  AtomicValue<std::optional<uint32_t>> qunId_;
  AtomicValue<std::optional<uint32_t>> parentQunId_;
  AtomicValue<std::optional<bool>> isOpened_;
  AtomicValue<std::optional<uint32_t>> totalMsgCount_;
  AtomicValue<std::optional<uint32_t>> totalMemberCount_;
  AtomicValue<std::optional<bool>> autoReceive_;
  AtomicValue<std::optional<bool>> isBanned_;
  AtomicValue<std::optional<uint32_t>> unreadMessageCount_;
  AtomicValue<std::optional<uint32_t>> lastMsgTimestamp_;
  AtomicValue<std::optional<std::string>> name_;
  AtomicValue<std::optional<uint32_t>> qunNum_;
  AtomicValue<std::optional<int64_t>> authPrivilege_;
  AtomicValue<std::optional<std::string>> creatorName_;
};
