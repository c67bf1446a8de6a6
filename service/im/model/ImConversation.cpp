/*
 * Keeps the messages exchanged with one peer, ordered by ImMessage::compare and without two that
 * are isEqual. Merging changes only this list, while removing also tells the shared ImModel.
 * Changes belong on the main thread.
 */
#include "service/im/model/ImConversation.h"

#include <algorithm>

#include "platform/core/MainThread.h"
#include "service/im/model/ImModel.h"

ImConversation::ImConversation(std::shared_ptr<ImUserInfo> peerInfo) : peerInfo_(std::move(peerInfo)) {}

bool ImConversation::holds(const ImMessage& message) const {
  return std::any_of(messageList_.begin(), messageList_.end(),
                     [&](const std::shared_ptr<ImMessage>& m) { return m->isEqual(message); });
}

bool ImConversation::mergeMessage(const std::shared_ptr<ImMessage>& message) {
  platform::assertMainThread();
  if (!message || holds(*message)) return false;
  // From the newest end: just after the last message that orders strictly before it, else first.
  auto at = messageList_.begin();
  for (auto it = messageList_.rbegin(); it != messageList_.rend(); ++it) {
    if ((*it)->compare(*message) < 0) {
      // base() is the position just after the message found. A message that orders the same as
      // others goes before them: merging a 2 into 1, 2, 2, 3 puts it at index 1.
      at = it.base();
      break;
    }
  }
  messageList_.insert(at, message);
  return true;
}

ImConversation::MessageList ImConversation::mergeMessageList(const MessageList& messages) {
  platform::assertMainThread();
  MessageList added;
  for (const auto& m : messages) {
    if (!m || holds(*m)) continue;
    // Appended at once so that holds() also catches a duplicate later in the same batch. Sorting
    // waits until the end and, being stable, leaves new messages behind older ones that order the
    // same.
    messageList_.push_back(m);
    added.push_back(m);
  }
  if (!added.empty()) {
    std::stable_sort(messageList_.begin(), messageList_.end(),
                     [](const std::shared_ptr<ImMessage>& a, const std::shared_ptr<ImMessage>& b) {
                       return a->compare(*b) < 0;
                     });
  }
  return added;
}

void ImConversation::removeMessageAtIndex(std::ptrdiff_t index) {
  platform::assertMainThread();
  if (index < 0 || index >= static_cast<std::ptrdiff_t>(messageList_.size())) return;
  // Keeps a share of the message, since erasing drops the list's own and the model still needs it.
  auto message = messageList_[static_cast<size_t>(index)];
  messageList_.erase(messageList_.begin() + index);
  if (auto model = ImModel::sharedObject()) model->removeMessage(message);
}

void ImConversation::removeAllMessages() {
  platform::assertMainThread();
  messageList_.clear();
  if (auto model = ImModel::sharedObject()) model->removeAllMessageForUser(peerInfo_);
}

bool ImConversation::isEqual(const ImConversation& other) const {
  platform::assertMainThread();
  // Without a peer on one side, the two are equal only if both have none.
  if (!peerInfo_ || !other.peerInfo_) return peerInfo_ == other.peerInfo_;
  return peerInfo_->isEqual(*other.peerInfo_);
}
