#include "service/im/types/QunConversation.h"

#include <algorithm>

QunConversation::MessageList QunConversation::messageList() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messageList_;
}

void QunConversation::appendMessageToTop(const std::shared_ptr<QunMessage>& message) {
  if (!message || !message->msgId()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const bool listed = std::any_of(messageList_.begin(), messageList_.end(),
                                  [&](const auto& m) { return m->isEqual(*message); });
  if (!listed) messageList_.insert(messageList_.begin(), message);
}

bool QunConversation::hasMoreMessagesInStorage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasMoreMessagesInStorage_;
}

void QunConversation::setHasMoreMessagesInStorage(bool value) {
  std::lock_guard<std::mutex> lock(mutex_);
  hasMoreMessagesInStorage_ = value;
}
