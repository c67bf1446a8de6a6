#pragma once
// One image or voice attachment named in a one-to-one message's text, with its transfer states, which the
// IM model downloads or uploads through the HTTP transfer service and the chat bubbles show.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"
#include "service/types/account/RemoteFile.h"
#include "utils/text/TextRange.h"

class ImMessage;

enum ImMsgAttachmentType : int32_t {
  ImMsgAttachmentTypeImage = 1,
  ImMsgAttachmentTypeVoice = 2,
};

// Transfer states: received attachments are downloaded (100s), sent ones uploaded (200s).
enum ImMsgAttachmentState : int32_t {
  ImMsgAttachmentStateNotDownloaded = 100,
  ImMsgAttachmentStateDownloading = 101,
  ImMsgAttachmentStateDownloadFailed = 102,
  ImMsgAttachmentStateDownloaded = 103,
  ImMsgAttachmentStateAfterDownload = 104,
  ImMsgAttachmentStateToUpload = 200,
  ImMsgAttachmentStateUploading = 201,
  ImMsgAttachmentStateUploadFailed = 202,
  ImMsgAttachmentStateUploaded = 203,
};

// One image or voice message referenced from a message's text. It refers to its message without owning it,
// so the reference is empty once the message is gone. Accepted state changes are posted as
// "ImMsgAttachmentStateChangeNotification".
class ImMsgAttachment : public platform::Object {
 public:
  std::string className() const override { return "ImMsgAttachment"; }

  std::optional<int32_t> state() const;
  // The checked change: any first state, then only the moves of the transfer's state table.
  void setState(int32_t newState);

  std::shared_ptr<ImMessage> message() const;
  void setMessage(const std::shared_ptr<ImMessage>& message);
  TextRange rangeInMessage() const { return rangeInMessage_.get(); }
  void setRangeInMessage(TextRange v) { rangeInMessage_.set(v); }
  std::optional<int32_t> type() const { return type_.get(); }
  void setType(std::optional<int32_t> v) { type_.set(v); }
  std::shared_ptr<RemoteFile> attachment() const { return attachment_.get(); }
  void setAttachment(std::shared_ptr<RemoteFile> v) { attachment_.set(std::move(v)); }

  // Whether the transfer may move from `oldState` to `newState`.
  static bool canChangeState(int32_t oldState, int32_t newState);

 private:
  // Taken alone: observers of the state notification, posted after it is let go, read the state again.
  mutable platform::Mutex stateLock_;
  std::optional<int32_t> state_ GUARDED_BY(stateLock_);
  AtomicValue<std::weak_ptr<ImMessage>> message_;
  AtomicValue<TextRange> rangeInMessage_;
  AtomicValue<std::optional<int32_t>> type_;
  AtomicValue<std::shared_ptr<RemoteFile>> attachment_;
};
