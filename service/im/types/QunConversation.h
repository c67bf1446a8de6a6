#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Object.h"
#include "service/im/types/QunInfo.h"
#include "service/im/types/QunMessage.h"

// An open group conversation: its group and its messages, oldest first. The history loader of the IM store
// fills it from the database queue while the screens read it on the main thread, so every access takes the
// conversation's lock.
class QunConversation : public platform::Object {
 public:
  using MessageList = std::vector<std::shared_ptr<QunMessage>>;

  explicit QunConversation(std::shared_ptr<QunInfo> qunInfo) : qunInfo_(std::move(qunInfo)) {}
  std::string className() const override { return "QunConversation"; }

  std::shared_ptr<QunInfo> qunInfo() const { return qunInfo_; }
  MessageList messageList() const;
  // Puts an older message in front, unless it has no id or an equal message is already listed.
  void appendMessageToTop(const std::shared_ptr<QunMessage>& message);
  // Whether older messages of the group remain in the store.
  bool hasMoreMessagesInStorage() const;
  void setHasMoreMessagesInStorage(bool value);

 private:
  const std::shared_ptr<QunInfo> qunInfo_;
  mutable std::mutex mutex_;
  MessageList messageList_;
  bool hasMoreMessagesInStorage_ = false;
};
