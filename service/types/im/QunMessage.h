#pragma once
// One message posted in a group with its delivery states and the pictures named in its text, made by the
// group wrapper and the group chat screen and kept in the IM store.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"
#include "utils/text/TextRange.h"

// Delivery states of a group message: received ones in the 100s, the user's own in the 200s.
enum QunMessageState : int32_t {
  QunMessageStateReceived = 100,
  QunMessageStateSending = 200,
  QunMessageStateAccepted = 201,
  QunMessageStateRefused = 202,
  QunMessageStateRefusedOther = 203,
  QunMessageStateFailed = 204,
};

enum QunMsgAttachmentState : int32_t {
  QunMsgAttachmentStateNotDownloaded = 100,
  QunMsgAttachmentStateDownloading = 101,
  QunMsgAttachmentStateDownloaded = 103,
  QunMsgAttachmentStateToUpload = 200,
  QunMsgAttachmentStateUploading = 201,
  QunMsgAttachmentStateUploaded = 203,
};

inline constexpr int32_t kQunMsgAttachmentTypePicture = 1;

// One picture referenced from a group message's text.
class QunMsgAttachment : public platform::Object {
 public:
  std::string className() const override { return "QunMsgAttachment"; }

  // The whole picture tag pair, opening tag to closing tag.
  TextRange rangeInMessage() const { return rangeInMessage_.get(); }
  void setRangeInMessage(TextRange v) { rangeInMessage_.set(v); }
  std::optional<int32_t> state() const { return state_.get(); }
  void setState(std::optional<int32_t> v) { state_.set(v); }
  std::optional<int32_t> type() const { return type_.get(); }
  void setType(std::optional<int32_t> v) { type_.set(v); }
  // The text between the tags: the picture's address.
  std::optional<std::string> remoteUrl() const { return remoteUrl_.get(); }
  void setRemoteUrl(std::optional<std::string> v) { remoteUrl_.set(std::move(v)); }

 private:
  AtomicValue<TextRange> rangeInMessage_;
  AtomicValue<std::optional<int32_t>> state_;
  AtomicValue<std::optional<int32_t>> type_;
  AtomicValue<std::optional<std::string>> remoteUrl_;
};

// One message posted in a group.
class QunMessage : public platform::Object {
 public:
  using AttachmentList = std::vector<std::shared_ptr<QunMsgAttachment>>;

  std::string className() const override { return "QunMessage"; }

  std::optional<uint32_t> qunId() const { return qunId_.get(); }
  void setQunId(std::optional<uint32_t> v) { qunId_.set(v); }
  std::optional<int32_t> state() const { return state_.get(); }
  void setState(std::optional<int32_t> v) { state_.set(v); }
  std::optional<int32_t> retryCount() const { return retryCount_.get(); }
  void setRetryCount(std::optional<int32_t> v) { retryCount_.set(v); }
  AttachmentList attachmentList() const { return attachmentList_.get(); }
  void setAttachmentList(AttachmentList v) { attachmentList_.set(std::move(v)); }
  std::optional<std::string> bubbleData() const { return bubbleData_.get(); }
  void setBubbleData(std::optional<std::string> v) { bubbleData_.set(std::move(v)); }
  // Seconds since 1970.
  std::optional<uint32_t> sendTime() const { return sendTime_.get(); }
  void setSendTime(std::optional<uint32_t> v) { sendTime_.set(v); }
  // The message in chat markup.
  std::optional<std::string> text() const { return text_.get(); }
  void setText(std::optional<std::string> v) { text_.set(std::move(v)); }
  // The service's id; for the user's own messages a local id (LocalMessageId).
  std::optional<uint64_t> msgId() const { return msgId_.get(); }
  void setMsgId(std::optional<uint64_t> v) { msgId_.set(v); }
  std::optional<uint32_t> senderUid() const { return senderUid_.get(); }
  void setSenderUid(std::optional<uint32_t> v) { senderUid_.set(v); }
  std::optional<std::string> senderName() const { return senderName_.get(); }
  void setSenderName(std::optional<std::string> v) { senderName_.set(std::move(v)); }

  // Equal low 32 bits of the two ids.
  bool isEqual(const QunMessage& other) const;
  // Group messages carry no order of their own: every pair is the same.
  int compare(const QunMessage& other) const;
  std::string description() const;
  std::string debugDescription() const;

  // Rebuilds attachmentList from the picture tags of the text: received pictures start at 100, the user's
  // own at 200.
  void createIncomingMessageAttachementInfo() { parseMessageAttachement(true); }
  void createOutgoingMessageAttachementInfo() { parseMessageAttachement(false); }
  void parseMessageAttachement(bool incoming);

 private:
  AtomicValue<std::optional<uint32_t>> qunId_;
  AtomicValue<std::optional<int32_t>> state_;
  AtomicValue<std::optional<int32_t>> retryCount_;
  AtomicValue<AttachmentList> attachmentList_;
  AtomicValue<std::optional<std::string>> bubbleData_;
  AtomicValue<std::optional<uint32_t>> sendTime_;
  AtomicValue<std::optional<std::string>> text_;
  AtomicValue<std::optional<uint64_t>> msgId_;
  AtomicValue<std::optional<uint32_t>> senderUid_;
  AtomicValue<std::optional<std::string>> senderName_;
};
