// The markup readers of received IM texts: the call-log markup, the attachment pieces and the voice
// placeholder removal of message texts, and the tagged body of community notices. The first input byte
// picks the reader.
#include <cstdint>
#include <string>

#include "service/im/core/CommunityMessageWrapper.h"
#include "service/im/core/ImWrapper.h"
#include "service/im/core/KvPhoneUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      if (KvPhoneUtil::canParseToKvPhone(text) != KvPhoneUtil::getKvPhoneStr(text).has_value())
        __builtin_trap();
      (void)KvPhoneUtil::getCallLogType(text);
      (void)KvPhoneUtil::getTimeInfo(text);
      (void)KvPhoneUtil::convertToReadableText(text);
      break;
    }
    case 1: {
      const std::string cleaned = ImWrapper::tryRemoveVoiceMsgDust(text);
      if (cleaned.size() > text.size() + 4) __builtin_trap();
      (void)ImWrapper::createImMsgAttachments(cleaned);
      break;
    }
    default:
      (void)CommunityMessageWrapper::messageFromBody(1, text, 0);
      break;
  }
  return 0;
}
