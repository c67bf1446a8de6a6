#pragma once
// The call-log markup "[zqphone]type:seconds[/zqphone]" a call leaves in a conversation, and the texts and
// icons the IM model and the call records screen show for it.
#include <cstdint>
#include <optional>
#include <string>

// The call-log markup a finished, missed or failed call leaves in a conversation:
// "[zqphone]<type>:<talk seconds>[/zqphone]", anywhere inside a longer text. Readers of a message text ask
// here whether it is such a record and how to show it.
inline constexpr const char* kKvPhoneFormat = "[zqphone]%d:%d[/zqphone]";
// The markup as a regular expression: a type whose first digit is 1 to 9, a colon and the seconds.
inline constexpr const char* kKvPhonePattern = "\\[zqphone][1-9]\\d*:\\d+\\[/zqphone]";

class KvPhoneUtil {
 public:
  // Whether the text holds the markup.
  static bool canParseToKvPhone(const std::optional<std::string>& text);
  // "type:seconds" of the first markup in the text, or nullopt.
  static std::optional<std::string> getKvPhoneStr(const std::optional<std::string>& text);
  // The call-log type, 0 when there is none.
  static int32_t getCallLogType(const std::optional<std::string>& text);
  // The talk time in seconds, 0 when there is none.
  static int32_t getTimeInfo(const std::optional<std::string>& text);
  // The display text of types 1 to 13, else nullopt.
  static std::optional<std::string> getCallLogStr(int32_t type);
  // The icon file of types 1 to 13, else nullopt.
  static std::optional<std::string> convertTypeToImgName(int32_t type);
  // The display text with the talk time for types 7 to 10: "(mm:ss)" below an hour, "(hh:mm:ss)" from an
  // hour on. Nullopt unless the text holds the markup and its type has a display text.
  static std::optional<std::string> convertToReadableText(const std::optional<std::string>& text);
};
