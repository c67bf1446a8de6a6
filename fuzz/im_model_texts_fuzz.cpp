// The IM model's readers of message texts from peers: the one-line texts of notices and lists, and the
// attachment records cut out of the markup. The first input byte picks the reader and the message's kind.
#include <cstdint>
#include <string>

#include "service/im/model/ImModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    for (const auto& a : ImModel::createOutgogingMsgAttachments(text)) {
      const auto range = a->rangeInMessage();
      if (static_cast<size_t>(range.location) + range.length > text.size()) __builtin_trap();
    }
    return 0;
  }
  auto message = std::make_shared<ImMessage>();
  message->setMsgText(text);
  if (data[0] & 2) message->setAttachmentList(ImModel::createOutgogingMsgAttachments(text));
  (void)ImModel::getDisplayTextForMessage(
      message, (data[0] & 4) ? std::optional<std::string>("name") : std::nullopt, (data[0] & 8) != 0);
  return 0;
}
