/*
 * Computes a date, an identity test and a one-line text from the group's optional fields; absent
 * numbers count as 0, except in the text.
 */
#include "service/types/im/QunInfo.h"

#include "service/types/im/RecordText.h"

platform::Date QunInfo::lastMessageTime() const {
  return platform::Date::dateWithTimeIntervalSince1970(static_cast<double>(lastMsgTimestamp().value_or(0)));
}

bool QunInfo::isEqual(const platform::Object& other) const {
  const auto* qun = dynamic_cast<const QunInfo*>(&other);
  // Any other type fails the cast and is unequal; two groups without ids both read as 0 and are
  // equal.
  return qun && static_cast<int32_t>(qunId().value_or(0)) == static_cast<int32_t>(qun->qunId().value_or(0));
}

std::string QunInfo::description() const {
  return "QunId:" + recordText(qunId()) + ",autoReceive=" + recordText(autoReceive()) +
         ",lastTime=" + recordText(lastMsgTimestamp()) + ",name=" + recordText(name()) +
         ",unreadMsgCount=" + recordText(unreadMessageCount());
}
