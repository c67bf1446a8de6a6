#pragma once
#include <compare>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "service/account/types/AtomicValue.h"

class ImMsgAttachment;

// Kinds of one-to-one message.
enum ImMessageType : int32_t {
  ImMessageTypeChat = 1,
  ImMessageTypeCallLog = 2,
  ImMessageTypeChatOwnRequest = 3,  // a chat message the wrapper sends in a request of its own
};

// Kinds within a type.
enum ImMessageSubType : int32_t {
  ImMessageSubTypeText = 100,
  ImMessageSubTypeImage = 101,
  ImMessageSubTypeVoice = 102,
  ImMessageSubTypeCallLog = 300,
};

enum ImMessageDirection : int32_t {
  ImMessageDirectionOutgoing = 1,
  ImMessageDirectionIncoming = -1,
};

// Delivery and reading states: incoming messages use the 100s, outgoing ones 200 and above.
enum ImMessageState : int32_t {
  ImMessageStateUnread = 100,
  ImMessageStateReadVoiceUnplayed = 101,
  ImMessageStateRead = 102,
  ImMessageStateSending = 200,
  ImMessageStateOnServer = 201,
  ImMessageStateAcknowledged = 202,
  ImMessageStateReadByPeer = 203,
  ImMessageStateFailed = 204,
};

// One message of a one-to-one conversation, call-log entries included. The state only moves upward within
// its direction's range (204 back to 200 on a resend is the one step down); every accepted change is posted
// as "ImMessageStateChangeNotification" on the changing thread, under the message's own lock.
class ImMessage : public platform::Object {
 public:
  using AttachmentList = std::vector<std::shared_ptr<ImMsgAttachment>>;

  // A new message received or created now: recvTime is the current time, everything else absent.
  ImMessage();
  std::string className() const override { return "ImMessage"; }

  // The other party of the conversation.
  std::optional<uint32_t> peerId() const { return peerId_.get(); }
  void setPeerId(std::optional<uint32_t> v) { peerId_.set(v); }
  // The service's id of a received message; for a message created here, a local id (LocalMessageId).
  std::optional<uint32_t> msgId() const { return msgId_.get(); }
  void setMsgId(std::optional<uint32_t> v) { msgId_.set(v); }
  std::optional<int32_t> msgDirection() const { return msgDirection_.get(); }
  void setMsgDirection(std::optional<int32_t> v) { msgDirection_.set(v); }
  std::optional<int32_t> msgType() const { return msgType_.get(); }
  void setMsgType(std::optional<int32_t> v) { msgType_.set(v); }
  std::optional<int32_t> msgSubType() const { return msgSubType_.get(); }
  void setMsgSubType(std::optional<int32_t> v) { msgSubType_.set(v); }
  std::optional<uint32_t> msgFlag() const { return msgFlag_.get(); }
  void setMsgFlag(std::optional<uint32_t> v) { msgFlag_.set(v); }
  // The message in chat markup.
  std::optional<std::string> msgText() const { return msgText_.get(); }
  void setMsgText(std::optional<std::string> v) { msgText_.set(std::move(v)); }
  // The service's unique id of a received message; absent on messages created here.
  std::optional<std::string> msgUuid() const { return msgUuid_.get(); }
  void setMsgUuid(std::optional<std::string> v) { msgUuid_.set(std::move(v)); }
  std::optional<platform::Date> sendTime() const { return sendTime_.get(); }
  void setSendTime(std::optional<platform::Date> v) { sendTime_.set(v); }
  std::optional<platform::Date> recvTime() const { return recvTime_.get(); }
  void setRecvTime(std::optional<platform::Date> v) { recvTime_.set(v); }
  // The sender's chat-bubble style, opaque here.
  std::optional<std::string> bubbleData() const { return bubbleData_.get(); }
  void setBubbleData(std::optional<std::string> v) { bubbleData_.set(std::move(v)); }
  AttachmentList attachmentList() const { return attachmentList_.get(); }
  void setAttachmentList(AttachmentList v) { attachmentList_.set(std::move(v)); }

  std::optional<int32_t> msgState() const;
  // The checked change: stores the state and posts the notification only when the rules allow it.
  void setMsgState(int32_t newState);
  // Stores the state without a check or a notification (records rebuilt from the database).
  void setMsgStateDirectly(std::optional<int32_t> state);

  // The chat-message rule, by direction, against the current state.
  bool canChangeMessageWithNewState(int32_t newState) const;
  // The call-log rule: only an incoming entry of sub-type 300 changes state.
  static bool canChangeLog(std::optional<int32_t> subType, std::optional<int32_t> direction,
                           std::optional<int32_t> oldState, int32_t newState);

  // Same peer, same id, same direction.
  bool isEqual(const ImMessage& other) const;
  // Oldest first: by recvTime, then sendTime (absent as 1970), then ascending id.
  std::weak_ordering compare(const ImMessage& other) const;

 private:
  mutable std::recursive_mutex stateLock_;
  std::optional<int32_t> msgState_;

  AtomicValue<std::optional<uint32_t>> peerId_;
  AtomicValue<std::optional<uint32_t>> msgId_;
  AtomicValue<std::optional<int32_t>> msgDirection_;
  AtomicValue<std::optional<int32_t>> msgType_;
  AtomicValue<std::optional<int32_t>> msgSubType_;
  AtomicValue<std::optional<uint32_t>> msgFlag_;
  AtomicValue<std::optional<std::string>> msgText_;
  AtomicValue<std::optional<std::string>> msgUuid_;
  AtomicValue<std::optional<platform::Date>> sendTime_;
  AtomicValue<std::optional<platform::Date>> recvTime_;
  AtomicValue<std::optional<std::string>> bubbleData_;
  AtomicValue<AttachmentList> attachmentList_;
};
