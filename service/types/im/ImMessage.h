#pragma once
// One message of a one-to-one conversation, call-log entries included, with its kinds, direction and
// delivery states; made by the IM wrapper and the chat screen, kept in the IM store and the conversations.
#include <compare>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/core/ThreadAnnotations.h"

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

  // Every field but the state, as one value.
  struct Fields {
    std::optional<uint32_t> peerId;
    std::optional<uint32_t> msgId;
    std::optional<int32_t> msgDirection;
    std::optional<int32_t> msgType;
    std::optional<int32_t> msgSubType;
    std::optional<uint32_t> msgFlag;
    std::optional<std::string> msgText;
    std::optional<std::string> msgUuid;
    std::optional<platform::Date> sendTime;
    std::optional<platform::Date> recvTime;
    std::optional<std::string> bubbleData;
    AttachmentList attachmentList;
    std::optional<int64_t> takenOrder;
  };
  // The fields as they stand together, read under one lock (a store writing many messages reads each once).
  Fields fields() const {
    platform::MutexLock lock(fieldsLock_);
    return fields_;
  }

  // The other party of the conversation.
  std::optional<uint32_t> peerId() const { return read(&Fields::peerId); }
  void setPeerId(std::optional<uint32_t> v) { write(&Fields::peerId, std::move(v)); }
  // The service's id of a received message; for a message created here, a local id (LocalMessageId).
  std::optional<uint32_t> msgId() const { return read(&Fields::msgId); }
  void setMsgId(std::optional<uint32_t> v) { write(&Fields::msgId, std::move(v)); }
  std::optional<int32_t> msgDirection() const { return read(&Fields::msgDirection); }
  void setMsgDirection(std::optional<int32_t> v) { write(&Fields::msgDirection, std::move(v)); }
  std::optional<int32_t> msgType() const { return read(&Fields::msgType); }
  void setMsgType(std::optional<int32_t> v) { write(&Fields::msgType, std::move(v)); }
  std::optional<int32_t> msgSubType() const { return read(&Fields::msgSubType); }
  void setMsgSubType(std::optional<int32_t> v) { write(&Fields::msgSubType, std::move(v)); }
  std::optional<uint32_t> msgFlag() const { return read(&Fields::msgFlag); }
  void setMsgFlag(std::optional<uint32_t> v) { write(&Fields::msgFlag, std::move(v)); }
  // The message in chat markup.
  std::optional<std::string> msgText() const { return read(&Fields::msgText); }
  void setMsgText(std::optional<std::string> v) { write(&Fields::msgText, std::move(v)); }
  // The service's unique id of a received message; absent on messages created here.
  std::optional<std::string> msgUuid() const { return read(&Fields::msgUuid); }
  void setMsgUuid(std::optional<std::string> v) { write(&Fields::msgUuid, std::move(v)); }
  std::optional<platform::Date> sendTime() const { return read(&Fields::sendTime); }
  void setSendTime(std::optional<platform::Date> v) { write(&Fields::sendTime, std::move(v)); }
  std::optional<platform::Date> recvTime() const { return read(&Fields::recvTime); }
  void setRecvTime(std::optional<platform::Date> v) { write(&Fields::recvTime, std::move(v)); }
  // The sender's chat-bubble style, opaque here.
  std::optional<std::string> bubbleData() const { return read(&Fields::bubbleData); }
  void setBubbleData(std::optional<std::string> v) { write(&Fields::bubbleData, std::move(v)); }
  AttachmentList attachmentList() const { return read(&Fields::attachmentList); }
  void setAttachmentList(AttachmentList v) { write(&Fields::attachmentList, std::move(v)); }
  // Where this client took the message in among all of its messages, whatever the clocks said: its row's
  // place in the store, or, for a message taken in since the store was read, a place after every stored
  // row (kTakenSinceRead and up). Absent on a message built elsewhere, which its times order.
  std::optional<int64_t> takenOrder() const { return read(&Fields::takenOrder); }
  void setTakenOrder(std::optional<int64_t> v) { write(&Fields::takenOrder, std::move(v)); }
  static constexpr int64_t kTakenSinceRead = int64_t{1} << 62;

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
  // Oldest first: in the order they were taken in (a message without that order before one with it), then
  // by recvTime, then sendTime (absent as 1970), then ascending id. The order taken in comes first so that
  // a reply shows after the text it answers however the clocks of both sides stand.
  std::weak_ordering compare(const ImMessage& other) const;

 private:
  bool canChangeMessageWithNewStateLocked(int32_t newState) const REQUIRES(stateLock_);

  // Taken alone: observers of the state notification, posted after it is let go, read the state again.
  mutable platform::Mutex stateLock_;
  std::optional<int32_t> msgState_ GUARDED_BY(stateLock_);

  // One field read or written under the fields' lock.
  template <typename T>
  T read(T Fields::*field) const {
    platform::MutexLock lock(fieldsLock_);
    return fields_.*field;
  }
  template <typename T>
  void write(T Fields::*field, T value) {
    platform::MutexLock lock(fieldsLock_);
    fields_.*field = std::move(value);
  }

  mutable platform::Mutex fieldsLock_;
  Fields fields_ GUARDED_BY(fieldsLock_);
};
