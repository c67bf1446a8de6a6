/*
 * Compares and prints group messages, and turns the picture tags in a message's text into
 * attachment records.
 */
#include "service/types/im/QunMessage.h"

#include "service/types/im/RecordText.h"
#include "utils/device/CoreUtils.h"

bool QunMessage::isEqual(const QunMessage& other) const {
  // A missing id reads as 0, so it equals another missing id and also 0x100000000, whose low half
  // is 0.
  return static_cast<uint32_t>(msgId().value_or(0)) == static_cast<uint32_t>(other.msgId().value_or(0));
}

int QunMessage::compare(const QunMessage& /*other*/) const { return 0; }

std::string QunMessage::description() const {
  return "QunId:" + recordText(qunId()) + ",msgId:" + recordText(msgId()) +
         ",sender:" + recordText(senderUid()) + ",sendTime=" + recordText(sendTime());
}

// Unlike description(), this includes the message text itself.
std::string QunMessage::debugDescription() const {
  return "QunId:" + recordText(qunId()) + ",msgId:" + recordText(msgId()) +
         ",senderUid:" + recordText(senderUid()) + ",text:" + recordText(text()) +
         ",sendTime=" + recordText(sendTime());
}

void QunMessage::parseMessageAttachement(bool incoming) {
  AttachmentList list;
  const auto pieces = CoreUtils::extractContentsBetweenTags(text().value_or(""), "[zqimg]", "[/zqimg]");
  // Absent text is scanned as empty, and an absent result yields no attachments.
  for (auto& found : pieces.value_or(std::vector<std::shared_ptr<TagContent>>{})) {
    auto attachment = std::make_shared<QunMsgAttachment>();
    attachment->setRangeInMessage({found->range().location, found->range().length});
    attachment->setType(kQunMsgAttachmentTypePicture);
    attachment->setState(incoming ? QunMsgAttachmentStateNotDownloaded : QunMsgAttachmentStateToUpload);
    attachment->setRemoteUrl(found->content());
    list.push_back(std::move(attachment));
  }
  // Set even when no tag was found, so attachments of an earlier text do not linger.
  setAttachmentList(std::move(list));
}
