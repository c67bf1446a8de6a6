// What an activity page hands the application: the text of its "actContent/" calls, decoded from percent
// escapes, and the broadcast text the application passes back into the page's script. A decoded text is
// valid UTF-8; the script keeps the whole text inside its one string argument.
#include <cstdint>
#include <string>

#include "ui/channel/EntActivityViewController.h"

namespace {

bool validUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += n;
  }
  return true;
}

// The string argument ends only at the script's own closing quote, and no line terminator stands in it.
bool staysOneString(const std::string& script) {
  const std::string head = "refreshAct('", tail = "')";
  if (script.size() < head.size() + tail.size() || script.compare(0, head.size(), head) != 0 ||
      script.compare(script.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string body = script.substr(head.size(), script.size() - head.size() - tail.size());
  for (size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c == '\\') {
      if (++i == body.size()) return false;  // a trailing backslash would escape the closing quote
      continue;
    }
    if (c == '\'' || c == '\n' || c == '\r') return false;
    if (c == 0xE2 && i + 2 < body.size() && static_cast<unsigned char>(body[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(body[i + 2]) == 0xA8 || static_cast<unsigned char>(body[i + 2]) == 0xA9))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (auto text = EntActivityViewController::decodeActContent(input); text && !validUtf8(*text))
    __builtin_trap();
  if (!staysOneString(EntActivityViewController::refreshScript(input))) __builtin_trap();
  return 0;
}
