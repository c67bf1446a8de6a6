/*
 * Answers a user's display name, newest-message time, equality and log text from the profile and
 * last message, either of which may be null.
 */
#include "service/types/im/ImUserInfo.h"

#include <cstdio>

#include "service/types/im/ImMessage.h"

std::optional<platform::Date> ImUserInfo::lastMessageTime() const {
  const auto message = lastMessage();
  return message ? message->recvTime() : std::nullopt;
}

std::optional<std::string> ImUserInfo::getDispName() const {
  // One local pointer serves both reads, so a setBaseInfo in between cannot mix two profiles.
  const auto base = baseInfo();
  if (!base) return std::nullopt;
  const auto remark = base->remark();
  if (remark && !remark->empty()) return remark;
  return base->nickName();
}

// Without a profile a record equals nothing, not even itself.
bool ImUserInfo::isEqual(const ImUserInfo& other) const {
  const auto mine = baseInfo(), theirs = other.baseInfo();
  return mine && theirs && mine->isEqual(*theirs);
}

std::string ImUserInfo::description() const {
  const auto base = baseInfo();
  const auto uid = base ? base->uid() : std::nullopt;
  const auto name = base ? base->nickName() : std::nullopt;
  char buffer[512];
  // A very long nick name is cut to fit the buffer.
  snprintf(buffer, sizeof buffer, "user:%s, name:%s, addr=%p, baseUserAddr=%p",
           uid ? std::to_string(*uid).c_str() : "(null)", name ? name->c_str() : "(null)",
           static_cast<const void*>(this), static_cast<const void*>(base.get()));
  return buffer;
}
