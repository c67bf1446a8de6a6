/*
 * Keeps an attachment's transfer state and its weak link to the message. setState checks a move
 * against canChangeState and stores it under one lock, then posts the old state after releasing
 * it, so an observer can call state() again.
 */
#include "service/types/im/ImMsgAttachment.h"

#include "platform/core/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/types/im/ImMessage.h"
#include "service/types/im/ImNotifications.h"

std::optional<int32_t> ImMsgAttachment::state() const {
  platform::MutexLock lock(stateLock_);
  return state_;
}

// The cases are grouped by the new state and list the old ones that may lead to it. NotDownloaded
// has no case, so it can only be a first state.
bool ImMsgAttachment::canChangeState(int32_t oldState, int32_t newState) {
  switch (newState) {
    case ImMsgAttachmentStateDownloading:
      return oldState == ImMsgAttachmentStateNotDownloaded || oldState == ImMsgAttachmentStateDownloadFailed;
    case ImMsgAttachmentStateDownloadFailed:
      // A finished download can still turn into a failed one, which opens the way to a retry: 104
      // to 102 to 101.
      return oldState == ImMsgAttachmentStateDownloading || oldState == ImMsgAttachmentStateDownloaded ||
             oldState == ImMsgAttachmentStateAfterDownload;
    case ImMsgAttachmentStateDownloaded:
      return oldState == ImMsgAttachmentStateDownloading;
    case ImMsgAttachmentStateAfterDownload:
      return oldState == ImMsgAttachmentStateDownloaded;
    case ImMsgAttachmentStateToUpload:
      // Only a finished upload blocks this; download states and 200 itself are accepted.
      return oldState != ImMsgAttachmentStateUploaded;
    case ImMsgAttachmentStateUploading:
      return oldState == ImMsgAttachmentStateToUpload || oldState == ImMsgAttachmentStateUploadFailed;
    case ImMsgAttachmentStateUploadFailed:
    case ImMsgAttachmentStateUploaded:
      return oldState == ImMsgAttachmentStateUploading;
    default:
      return false;
  }
}

void ImMsgAttachment::setState(int32_t newState) {
  std::optional<int32_t> old;
  {
    platform::MutexLock lock(stateLock_);
    old = state_;
    // With no old state the table is skipped, so any number is accepted first.
    if (old && !canChangeState(*old, newState)) {
      logInfo("ImMsgAttachment::setState", "Failed to change message attachment state from %d to %d", *old,
              newState);
      return;
    }
    state_ = newState;
  }
  platform::Value info;
  info.set(kOldStateKey, old ? platform::Value(*old) : platform::Value::null());
  platform::NotificationCenter::defaultCenter().post(kImMsgAttachmentStateChangeNotification,
                                                     weak_from_this().lock(), std::move(info));
}

std::shared_ptr<ImMessage> ImMsgAttachment::message() const { return message_.get().lock(); }

void ImMsgAttachment::setMessage(const std::shared_ptr<ImMessage>& message) { message_.set(message); }
