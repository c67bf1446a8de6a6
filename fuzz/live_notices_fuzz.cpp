// The live notices the channel service pushes and the read-history file of the live model: the first byte
// picks the reader (a system notice of either application, a follow notice, or the read marks), the rest is
// the text. Every record made is read whole.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/live/LiveNoticeParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t seen = 0;
  switch (data[0] % 4) {
    case 0:
    case 1: {
      const uint32_t app = data[0] % 4 == 0 ? LiveNoticeParser::kSystemMessageAppLive
                                            : LiveNoticeParser::kSystemMessageAppProgram;
      if (auto info = LiveNoticeParser::parseSystemMessage(text, app))
        seen += info->name().value_or("").size() + static_cast<size_t>(info->sid().value_or(0) & 1) +
                static_cast<size_t>(info->subsid().value_or(0) & 1) +
                static_cast<size_t>(info->aid().value_or(0) & 1);
      break;
    }
    case 2:
      if (auto info = LiveNoticeParser::parseFollowNotice(text))
        seen += info->nick().value_or("").size() + info->text().value_or("").size() +
                info->avatar().value_or("").size() + static_cast<size_t>(info->asid().value_or(0) & 1);
      break;
    default: {
      const auto marks = LiveNoticeParser::unarchiveReadMarks(platform::Bytes(text.begin(), text.end()));
      // What was read writes back and reads the same.
      if (LiveNoticeParser::unarchiveReadMarks(LiveNoticeParser::archiveReadMarks(marks)) != marks)
        std::abort();
      seen += marks.size();
      break;
    }
  }
  return seen == static_cast<size_t>(-1) ? 1 : 0;
}
