/*
 * Keeps one group's message list and builds the messages sent to it. A send passes mayDeliver,
 * then newOutgoingMessage, which takes an id and records it in lastMsgId_, then hand, which gives
 * the message to the host and counts it if taken. canSendMessageNow compares lastMsgId_ with the
 * clock, so a message that has been built already uses up its second. The list itself changes only
 * in the two append methods, which sending does not call. The host is held weakly, and once it is
 * gone every send returns false.
 */
#include "service/types/im/QunConversation.h"

#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/foundation/Paths.h"
#include "service/types/im/LocalMessageId.h"
#include "utils/codec/HashUtils.h"
#include "utils/files/FileUtils.h"
#include "utils/image/ImageUtils.h"

namespace {
bool listed(const QunConversation::MessageList& list, const QunMessage& message) {
  return std::any_of(list.begin(), list.end(), [&](const auto& m) { return m->isEqual(message); });
}
}  // namespace

QunConversation::MessageList QunConversation::messageList() const {
  platform::MutexLock hold(mutex_);
  return messageList_;
}

// A duplicate is dropped without a sign to the caller, unlike at the bottom, where the result
// tells.
void QunConversation::appendMessageToTop(const std::shared_ptr<QunMessage>& message) {
  if (!message || !message->msgId()) return;
  platform::MutexLock hold(mutex_);
  if (!listed(messageList_, *message)) messageList_.insert(messageList_.begin(), message);
}

bool QunConversation::appendMessageToBottom(const std::shared_ptr<QunMessage>& message) {
  if (!message || !message->msgId()) return false;
  // The lookup and the insertion share one hold of the lock, so two threads cannot both find the
  // message absent and add it twice.
  platform::MutexLock hold(mutex_);
  if (listed(messageList_, *message)) return false;
  messageList_.push_back(message);
  return true;
}

bool QunConversation::hasMoreMessagesInStorage() const {
  platform::MutexLock hold(mutex_);
  return hasMoreMessagesInStorage_;
}

void QunConversation::setHasMoreMessagesInStorage(bool value) {
  platform::MutexLock hold(mutex_);
  hasMoreMessagesInStorage_ = value;
}

int32_t QunConversation::status() const {
  platform::MutexLock hold(mutex_);
  return status_;
}

void QunConversation::setStatus(int32_t value) {
  platform::MutexLock hold(mutex_);
  status_ = value;
}

std::optional<uint64_t> QunConversation::lastMsgId() const {
  platform::MutexLock hold(mutex_);
  return lastMsgId_;
}

QunConversationDelegate* QunConversation::delegate() const {
  platform::MutexLock hold(mutex_);
  return delegate_;
}

void QunConversation::setDelegate(QunConversationDelegate* delegate) {
  platform::MutexLock hold(mutex_);
  delegate_ = delegate;
}

// delegate() releases the lock before the call is made, so the screen can read messageList() or
// the flags from inside its callback. The other three notifications work the same way.
void QunConversation::onConversationChanged() {
  if (auto* d = delegate()) d->onConversationChanged();
}
void QunConversation::onConversationNewMsgAdded() {
  if (auto* d = delegate()) d->onConversationNewMsgAdded();
}
void QunConversation::onConversationHistoryLoaded() {
  if (auto* d = delegate()) d->onConversationHistoryLoaded();
}
void QunConversation::onConversationLoadMsgFailed() {
  if (auto* d = delegate()) d->onConversationLoadMsgFailed();
}

uint64_t QunConversation::getUniqueMessageId() { return LocalMessageId::next(); }

bool QunConversation::canSendMessageNow() const {
  const auto last = lastMsgId();
  const auto now = static_cast<uint32_t>(platform::Clock::current().nowSeconds());
  // After a message with id 1000, sending is refused while the clock reads 1000 and allowed again
  // at 1001. A conversation that has sent nothing has no id and may send.
  return !last || static_cast<uint32_t>(*last) != now;
}

bool QunConversation::mayDeliver() const {
  // An unset banned flag counts as not banned. The null check here also covers newOutgoingMessage,
  // which uses qunInfo_ unchecked, so call this first.
  return qunInfo_ && qunInfo_->isBanned() != true && canSendMessageNow();
}

std::shared_ptr<QunMessage> QunConversation::newOutgoingMessage(const std::string& text) {
  auto host = host_.lock();
  auto message = std::make_shared<QunMessage>();
  message->setQunId(qunInfo_->qunId());
  message->setMsgId(getUniqueMessageId());
  message->setState(QunMessageStateSending);
  // Without a host the message gets uid 0, but hand then refuses it, so it goes nowhere.
  message->setSenderUid(host ? host->conversationMyUid() : 0);
  message->setSenderName(myQunName());
  message->setSendTime(static_cast<uint32_t>(platform::Clock::current().nowSeconds()));
  message->setText(text);
  message->setRetryCount(0);
  {
    platform::MutexLock hold(mutex_);
    lastMsgId_ = message->msgId();
  }
  auto own = host ? host->conversationCachedUserInfo(host->conversationMyUid()) : nullptr;
  message->setBubbleData(own ? own->bubbleData() : std::nullopt);
  return message;
}

bool QunConversation::hand(const std::shared_ptr<QunMessage>& message) {
  auto host = host_.lock();
  // Only a message the host took is counted in the statistics.
  if (!host || !host->conversationSendMessage(message)) return false;
  staticSendQunMessage();
  return true;
}

bool QunConversation::sendMessage(const std::string& text) {
  if (text.empty() || !mayDeliver()) return false;
  return hand(newOutgoingMessage(text));
}

bool QunConversation::sendImage(const std::shared_ptr<platform::Image>& image) {
  if (!image || !mayDeliver()) return false;
  const auto jpeg =
      ImageUtils::getJPEGRepresentation(ImageUtils::resizeImage(image, kMaxImageSide, kMaxImageSide));
  if (!jpeg) return false;
  const std::string directory = FileUtils::getLocalDirectory(kLocalDirectoryQunAttachments);
  // The name comes from the JPEG bytes, so the same encoded picture maps to the same file again.
  const std::string path = directory + HashUtils::dataMd5HexString(*jpeg) + ".JPG";
  // A failed write shows later as a failed upload.
  platform::Paths::ensureDirectory(directory);
  platform::writeFileAtomically(path, std::string(jpeg->begin(), jpeg->end()));
  auto message =
      newOutgoingMessage(ImageUtils::formatImageTag(FileUtils::calculateRemoteImageUrlFromFile(path)));
  // Needs the text with the image tag in place, and must run before hand so that the host receives
  // the message with its attachment listed.
  message->createOutgoingMessageAttachementInfo();
  return hand(message);
}

std::optional<std::string> QunConversation::myQunName() const {
  auto host = host_.lock();
  if (!host) return std::nullopt;
  // The group nickname wins as soon as the host returns one, without a check for an empty string.
  if (auto nick = host->conversationNickNameInQun(qunInfo_)) return nick;
  // A cached record without a nickname (one known only by its bubble style) falls through to the account's
  // name: the store refuses a message without a sender name, which would then be lost unsent.
  auto own = host->conversationCachedUserInfo(host->conversationMyUid());
  if (own && own->nickName() && !own->nickName()->empty()) return own->nickName();
  return host->conversationMyName();
}

void QunConversation::staticSendQunMessage() const {
  if (auto host = host_.lock()) host->conversationCountSentMessage();
}

bool QunConversation::isEqual(const QunConversation& other) const {
  // Two groups that both lack an id are not the same group, so the ids are checked before isEqual.
  return qunInfo_ && other.qunInfo_ && qunInfo_->qunId() && other.qunInfo_->qunId() &&
         qunInfo_->isEqual(*other.qunInfo_);
}
