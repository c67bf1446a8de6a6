// Image and voice messages of the IM model: the file written or moved under its MD5 name in the
// attachments folder, the markup text with the address the server will give it, and its attachment
// records; and call-log lines, stored and never sent.
#include <filesystem>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Paths.h"
#include "service/im/core/KvPhoneUtil.h"
#include "service/im/model/ImModel.h"
#include "utils/codec/HashUtils.h"
#include "utils/files/FileUtils.h"
#include "utils/image/ImageUtils.h"

namespace {

constexpr int kMaxImageSide = 800;

std::optional<uint32_t> peerOf(const std::shared_ptr<ImUserInfo>& user) {
  if (!user || !user->baseInfo()) return std::nullopt;
  return user->baseInfo()->uid();
}

}  // namespace

std::shared_ptr<ImMessage> ImModel::newOutgoingMessage(uint32_t peer, const platform::Date& stamp,
                                                       int32_t subType, const std::string& text,
                                                       const std::string& localFile) {
  auto message = std::make_shared<ImMessage>();
  message->setPeerId(peer);
  message->setMsgId(static_cast<uint32_t>(stamp.floorSeconds()));
  message->setMsgDirection(ImMessageDirectionOutgoing);
  message->setMsgType(ImMessageTypeChat);
  message->setMsgSubType(subType);
  message->setMsgState(ImMessageStateSending);
  message->setMsgText(text);
  auto attachments = createOutgogingMsgAttachments(text);
  for (const auto& attachment : attachments) {
    attachment->setMessage(message);
    if (auto file = attachment->attachment()) file->setLocalFile(localFile);
  }
  message->setAttachmentList(attachments);
  message->setSendTime(stamp);
  message->setRecvTime(stamp);
  message->setBubbleData(myInfo_ ? myInfo_->bubbleData() : std::nullopt);
  return message;
}

std::shared_ptr<ImMessage> ImModel::sendImageMessage(const std::shared_ptr<platform::Image>& image,
                                                     const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  if (!image) {
    logError("ImModel::sendImageMessage", "Failed to send the image message, invalid image");
    return nullptr;
  }
  const auto peer = peerOf(user);
  if (!peer) {
    logError("ImModel::sendImageMessage", "Failed to send the image message, invalid peer id");
    return nullptr;
  }
  const auto jpeg =
      ImageUtils::getJPEGRepresentation(ImageUtils::resizeImage(image, kMaxImageSide, kMaxImageSide));
  if (!jpeg) return nullptr;
  const std::string bytes(jpeg->begin(), jpeg->end());
  const std::string dir = FileUtils::getLocalDirectory(kLocalDirectoryAttachments);
  const std::string path = dir + HashUtils::md5HexString(bytes) + ".jpg";
  platform::Paths::ensureDirectory(dir);
  if (!platform::writeFileAtomically(path, bytes)) return nullptr;
  // A picture picked while texts wait for their seconds waits for its own after them, shown meanwhile.
  int64_t due = 0;
  const auto stamp = takeMessageTimeStamp(&due);
  auto message = newOutgoingMessage(*peer, stamp, ImMessageSubTypeImage,
                                    imageMessageText(FileUtils::calculateRemoteImageUrlFromFile(path)), path);
  sendInItsSecond(message, due);
  return message;
}

std::shared_ptr<ImMessage> ImModel::sendVoiceMessage(const std::optional<std::string>& label,
                                                     const std::string& file,
                                                     const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  std::string contents;
  if (file.empty() || !FileUtils::isFileExists(file) || !platform::readFile(file, &contents)) {
    logError("ImModel::sendVoiceMessage", "Failed to send the voice message, invalid vocie file name");
    return nullptr;
  }
  const auto peer = peerOf(user);
  if (!peer) return nullptr;
  const std::string dir = FileUtils::getLocalDirectory(kLocalDirectoryAttachments);
  const std::string path = dir + HashUtils::md5HexString(contents) + ".aud";
  platform::Paths::ensureDirectory(dir);
  // A file already under that name is not replaced: the move fails and no message is made.
  std::error_code error;
  if (FileUtils::isFileExists(path)) return nullptr;
  std::filesystem::rename(file, path, error);
  if (error) return nullptr;
  // Recorded while texts wait for their seconds: it waits for its own after them, shown meanwhile.
  int64_t due = 0;
  const auto stamp = takeMessageTimeStamp(&due);
  auto message =
      newOutgoingMessage(*peer, stamp, ImMessageSubTypeVoice,
                         voiceMessageText(FileUtils::calculateRemoteAudioUrlFromFile(path), label), path);
  sendInItsSecond(message, due);
  return message;
}

std::shared_ptr<ImMessage> ImModel::write(int32_t direction, const std::string& callLog, int32_t subType,
                                          std::optional<uint32_t> peerUid) {
  platform::assertMainThread();
  if (direction != ImMessageDirectionOutgoing && direction != ImMessageDirectionIncoming) {
    logError("ImModel::write", "Failed to write call log, invalid direction:%d", direction);
    return nullptr;
  }
  if ((subType < 200 || subType > 202) && subType != ImMessageSubTypeCallLog) {
    logError("ImModel::write", "Failed to write call log, invalid sub type:%d", subType);
    return nullptr;
  }
  if (!peerUid) {
    logError("ImModel::write", "Failed to write call log, invalid peer id");
    return nullptr;
  }
  const int32_t type = KvPhoneUtil::getCallLogType(callLog);
  if (type == 0) {
    logError("ImModel::write", "Failed to write call log, unkown call log type or log msg can't be parsed");
    return nullptr;
  }
  // Never sent, so nothing waits: the line is stored at once with the second it would have gone out in,
  // an id apart from the messages stamped before it.
  const auto stamp = std::optional(takeMessageTimeStamp(nullptr));
  auto message = std::make_shared<ImMessage>();
  message->setPeerId(peerUid);
  message->setMsgId(static_cast<uint32_t>(stamp->floorSeconds()));
  message->setMsgDirection(direction);
  message->setMsgType(ImMessageTypeCallLog);
  message->setMsgSubType(subType);
  message->setMsgText(callLog);
  auto attachments = createOutgogingMsgAttachments(callLog);
  for (const auto& attachment : attachments) attachment->setMessage(message);
  message->setAttachmentList(attachments);
  message->setSendTime(*stamp);
  message->setRecvTime(*stamp);
  if (direction == ImMessageDirectionIncoming && (type == 1 || type == 11 || type == 13))
    message->setMsgState(ImMessageStateUnread);
  saveImMessages({message});
  return message;
}
