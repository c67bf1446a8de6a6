#pragma once
// One open one-to-one conversation (the peer and its messages, oldest first) that the IM model merges new and
// older messages into and the chat screen shows and deletes from.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "service/types/im/ImMessage.h"
#include "service/types/im/ImUserInfo.h"

// One open one-to-one conversation: the peer and the messages a screen shows, oldest first. The IM model
// merges new and older messages into it; the chat screen reads the live list and deletes messages through
// it. Main thread only.
class ImConversation : public platform::Object {
 public:
  using MessageList = std::vector<std::shared_ptr<ImMessage>>;

  explicit ImConversation(std::shared_ptr<ImUserInfo> peerInfo);
  std::string className() const override { return "ImConversation"; }

  const std::shared_ptr<ImUserInfo>& peerInfo() const { return peerInfo_; }
  // The live list, not a copy.
  const MessageList& messageList() const { return messageList_; }
  bool hasMoreMessagesInStorage() const { return hasMoreMessagesInStorage_; }
  void setHasMoreMessagesInStorage(bool more) { hasMoreMessagesInStorage_ = more; }

  // Puts the message in its place by message order; false when an equal message is listed already. A
  // message equal in order to a listed one goes before it.
  bool mergeMessage(const std::shared_ptr<ImMessage>& message);
  // Appends the messages not yet listed, then sorts; answers the added ones (empty when none).
  MessageList mergeMessageList(const MessageList& messages);
  // Takes the message out and has the IM model delete it; an index out of range does nothing.
  void removeMessageAtIndex(std::ptrdiff_t index);
  // Empties the list and has the IM model delete all messages of the peer.
  void removeAllMessages();
  // Same peer.
  bool isEqual(const ImConversation& other) const;

 private:
  bool holds(const ImMessage& message) const;

  MessageList messageList_;
  bool hasMoreMessagesInStorage_ = true;
  std::shared_ptr<ImUserInfo> peerInfo_;
};
