#pragma once
// A buddy or any user the IM features show: the account profile with the newest message, unread count and
// sort spelling, as the IM model, its store and the contact and chat screens hold it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"
#include "service/types/account/UserInfo.h"

class ImMessage;

// A buddy, or any user the IM features show: the account profile plus the IM side's data about it.
class ImUserInfo : public platform::Object {
 public:
  std::string className() const override { return "ImUserInfo"; }

  std::shared_ptr<UserInfo> baseInfo() const { return baseInfo_.get(); }
  void setBaseInfo(std::shared_ptr<UserInfo> v) { baseInfo_.set(std::move(v)); }
  // The newest message exchanged with the user, when known.
  std::shared_ptr<ImMessage> lastMessage() const { return lastMessage_.get(); }
  void setLastMessage(std::shared_ptr<ImMessage> v) { lastMessage_.set(std::move(v)); }
  // The user's messages still unread.
  std::optional<uint32_t> unreadMessageCount() const { return unreadMessageCount_.get(); }
  void setUnreadMessageCount(std::optional<uint32_t> v) { unreadMessageCount_.set(v); }
  // A phonetic spelling of the name, for sorting; never stored.
  std::optional<std::string> pinyin() const { return pinyin_.get(); }
  void setPinyin(std::optional<std::string> v) { pinyin_.set(std::move(v)); }

  // The receive time of the last message.
  std::optional<platform::Date> lastMessageTime() const;
  // The remark the user gave this buddy when it is not empty, else the nick name.
  std::optional<std::string> getDispName() const;
  // Same user (equal uids of the profiles).
  bool isEqual(const ImUserInfo& other) const;
  std::string description() const;

 private:
  AtomicValue<std::shared_ptr<UserInfo>> baseInfo_;
  AtomicValue<std::shared_ptr<ImMessage>> lastMessage_;
  AtomicValue<std::optional<uint32_t>> unreadMessageCount_;
  AtomicValue<std::optional<std::string>> pinyin_;
};
