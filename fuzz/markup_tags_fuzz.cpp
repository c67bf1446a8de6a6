// The markup-tag readers over received message texts: the pieces between balanced tag pairs (with the
// tags group messages use, or tags taken from the input), the text between two tags, and version texts.
// The first input byte picks the tags; with tags from the input, the opening tag, the closing tag and the
// text are separated by zero bytes.
#include <cstdint>
#include <string>

#include "utils/device/CoreUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string open = "[zqimg]";
  std::string close = "[/zqimg]";
  switch (data[0] % 3) {
    case 0:
      break;
    case 1:
      open = "[x]";
      close = "[/x]";
      break;
    default: {
      const size_t first = text.find('\0');
      const size_t second = first == std::string::npos ? first : text.find('\0', first + 1);
      if (second == std::string::npos) return 0;
      open = text.substr(0, first);
      close = text.substr(first + 1, second - first - 1);
      text = text.substr(second + 1);
      break;
    }
  }
  if (const auto pieces = CoreUtils::extractContentsBetweenTags(text, open, close)) {
    for (const auto& piece : *pieces) {
      const std::string content = piece->content();
      // Invalid UTF-8 reads as U+FFFD (three bytes) per byte: a piece can grow, but only that much.
      if (content.size() > 3 * text.size()) __builtin_trap();
      (void)piece->range();
    }
  }
  (void)CoreUtils::findXmlTag(text, open, close);
  (void)CoreUtils::convertVersionToInt(text);
  return 0;
}
