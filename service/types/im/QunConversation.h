#pragma once
// One open group conversation (its group and messages, oldest first) that the IM store's history loader
// fills and the group model and the group chat screen use, with the screen's and the model's sides.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"
#include "service/types/account/UserInfo.h"
#include "service/types/im/QunInfo.h"
#include "service/types/im/QunMessage.h"

// What a group conversation tells the screen that shows it. Every operation is optional. Main thread.
class QunConversationDelegate {
 public:
  virtual ~QunConversationDelegate() = default;
  // Messages changed in place (a confirmed send, a failure).
  virtual void onConversationChanged() {}
  // New messages at the bottom, or the first page loaded.
  virtual void onConversationNewMsgAdded() {}
  // An older page was put at the top.
  virtual void onConversationHistoryLoaded() {}
  // No older page could be loaded.
  virtual void onConversationLoadMsgFailed() {}
};

// The group model as a conversation sees it: who is signed in, the names and bubble of the sender, and the
// road by which a new message is stored and sent. Main thread.
class QunConversationHost {
 public:
  virtual ~QunConversationHost() = default;
  virtual uint32_t conversationMyUid() = 0;
  // The cached information of a user, or null when it is not cached.
  virtual std::shared_ptr<UserInfo> conversationCachedUserInfo(uint32_t uid) = 0;
  // The signed-in user's nickname in the group, or none.
  virtual std::optional<std::string> conversationNickNameInQun(const std::shared_ptr<QunInfo>& qun) = 0;
  // The account's user name.
  virtual std::optional<std::string> conversationMyName() = 0;
  // Stores and sends a new outgoing message; true when it was taken.
  virtual bool conversationSendMessage(const std::shared_ptr<QunMessage>& message) = 0;
  // Counts one sent group message for the usage statistics.
  virtual void conversationCountSentMessage() = 0;
};

// An open group conversation: its group and its messages, oldest first, no two with the same id. The
// history loader of the IM store fills it from the database queue while the screens and the group model
// use it on the main thread, so the message list and the flags are read and written under the
// conversation's lock.
class QunConversation : public platform::Object {
 public:
  using MessageList = std::vector<std::shared_ptr<QunMessage>>;

  // The window state of the conversation on the server.
  enum Status : int32_t { kStatusNotAnnounced = 0, kStatusAnnounced = 1, kStatusAcknowledged = 2 };

  // Side of a sent picture before it is encoded.
  static constexpr int kMaxImageSide = 800;

  explicit QunConversation(std::shared_ptr<QunInfo> qunInfo, QunConversationDelegate* delegate = nullptr,
                           std::weak_ptr<QunConversationHost> host = {})
      : qunInfo_(std::move(qunInfo)), delegate_(delegate), host_(std::move(host)) {}
  std::string className() const override { return "QunConversation"; }

  std::shared_ptr<QunInfo> qunInfo() const { return qunInfo_; }
  MessageList messageList() const EXCLUDES(mutex_);
  // Puts an older message in front, unless it has no id or an equal message is already listed.
  void appendMessageToTop(const std::shared_ptr<QunMessage>& message) EXCLUDES(mutex_);
  // Appends a newer message under the same rule; true when it was appended.
  bool appendMessageToBottom(const std::shared_ptr<QunMessage>& message) EXCLUDES(mutex_);
  // Whether older messages of the group remain in the store; true until a page finds none beyond it.
  bool hasMoreMessagesInStorage() const EXCLUDES(mutex_);
  void setHasMoreMessagesInStorage(bool value) EXCLUDES(mutex_);
  int32_t status() const EXCLUDES(mutex_);
  void setStatus(int32_t value) EXCLUDES(mutex_);
  // The id of the last message sent from this conversation.
  std::optional<uint64_t> lastMsgId() const EXCLUDES(mutex_);

  QunConversationDelegate* delegate() const EXCLUDES(mutex_);
  void setDelegate(QunConversationDelegate* delegate) EXCLUDES(mutex_);

  // The delegate's operations of the same names, when there is a delegate. Main thread.
  void onConversationChanged();
  void onConversationNewMsgAdded();
  void onConversationHistoryLoaded();
  void onConversationLoadMsgFailed();

  // The id of a message created now: the time in whole seconds, moved past an id already handed out.
  static uint64_t getUniqueMessageId();
  // At most one message per second: false while the last sent id is the current second.
  bool canSendMessageNow() const;
  // Sends a text; false for a banned group, an empty text, or a second message within the same second.
  bool sendMessage(const std::string& text);
  // Sends a picture, scaled to fit 800 by 800 and stored as JPEG under the group-attachment directory,
  // named by its MD5; false as for a text, or without an image.
  bool sendImage(const std::shared_ptr<platform::Image>& image);
  // The sender name of outgoing messages: the nickname in the group, else the own cached nickname when it
  // is not empty, else the account's user name.
  std::optional<std::string> myQunName() const;
  void staticSendQunMessage() const;

  // The same group (both with an id).
  bool isEqual(const QunConversation& other) const;

 private:
  bool mayDeliver() const;
  std::shared_ptr<QunMessage> newOutgoingMessage(const std::string& text);
  bool hand(const std::shared_ptr<QunMessage>& message);

  const std::shared_ptr<QunInfo> qunInfo_;
  mutable platform::Mutex mutex_;
  MessageList messageList_ GUARDED_BY(mutex_);
  bool hasMoreMessagesInStorage_ GUARDED_BY(mutex_) = true;
  int32_t status_ GUARDED_BY(mutex_) = kStatusNotAnnounced;
  std::optional<uint64_t> lastMsgId_ GUARDED_BY(mutex_);
  QunConversationDelegate* delegate_ GUARDED_BY(mutex_);
  const std::weak_ptr<QunConversationHost> host_;
};
