/*
 * Finds the first well-formed call record in a message text and turns it into numbers, a display
 * text and an icon name. Whatever reads a text goes through firstMarkup, whose result has the
 * shape digits, colon, digits, so the number readers need no checks of that shape. Each public
 * call scans the text afresh, and no state is kept between calls. convertToReadableText chains the
 * others: recognise, read the type, look up its text, then append the talk time for the types that
 * show one.
 */
#include "service/im/core/KvPhoneUtil.h"

#include <array>
#include <cstdio>
#include <limits>
#include <string_view>

namespace {

constexpr std::string_view kBeginTag = "[zqphone]";
constexpr std::string_view kEndTag = "[/zqphone]";

struct CallLogKind {
  const char* text;
  const char* icon;
};

// Index 0 is never shown.
constexpr std::array<CallLogKind, 14> kKinds = {{
    {"未定义", nullptr},
    {"未接来电", "ic_call_log_miss.png"},
    {"无人应答", "ic_call_log_fail.png"},
    {"取消呼出", "ic_call_log_fail.png"},
    {"未接通", "ic_call_log_fail.png"},
    {"挂断来电", "ic_call_log_fail.png"},
    {"对方占线", "ic_call_log_fail.png"},
    {"通话结束", "ic_call_log_outgoing.png"},
    {"通话结束", "ic_call_log_incoming.png"},
    {"通话结束", "ic_call_log_incoming.png"},
    {"对方已挂断", "ic_call_log_outgoing.png"},
    {"其他终端已处理该通话请求", "ic_call_log_incoming.png"},
    {"录音设备正在被其他软件占用，需要关闭此软件才可使用Kivo电话", "ic_call_log_fail.png"},
    {"录音设备正在被其他软件占用，需要关闭此软件才可使用Kivo电话", "ic_call_log_miss.png"},
}};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The inner text of the first markup matching the pattern, found by one linear scan (texts come from other
// users and may be long: no backtracking matcher).
std::optional<std::string_view> firstMarkup(std::string_view text) {
  size_t from = 0;
  while (true) {
    const size_t begin = text.find(kBeginTag, from);
    if (begin == std::string_view::npos) return std::nullopt;
    size_t i = begin + kBeginTag.size();
    const size_t innerStart = i;
    // A failed candidate resumes one character further on, so a begin tag inside the rejected
    // stretch is still found: "[zqphone]x [zqphone]2:5[/zqphone]" yields "2:5".
    from = begin + 1;
    // The first digit must be 1 to 9, so "0:5" and "07:5" are no markup. The size test covers a
    // text that ends right after the tag.
    if (i >= text.size() || text[i] < '1' || text[i] > '9') continue;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i >= text.size() || text[i] != ':') continue;
    ++i;
    const size_t secondsStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    // Here i is at most the text's size, so substr cannot throw; a text cut short gives a shorter
    // piece, which differs from the end tag.
    if (i == secondsStart || text.substr(i, kEndTag.size()) != kEndTag) continue;
    return text.substr(innerStart, i - innerStart);
  }
}

// The leading decimal digits as a number, saturating at the largest int.
int32_t leadingInt(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) {
    if (!isDigit(c)) break;
    value = value * 10 + (c - '0');
    // Checking after every digit keeps the value far below the int64_t limit, however many digits
    // follow.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

}  // namespace

bool KvPhoneUtil::canParseToKvPhone(const std::optional<std::string>& text) {
  return text && firstMarkup(*text).has_value();
}

std::optional<std::string> KvPhoneUtil::getKvPhoneStr(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto inner = firstMarkup(*text);
  if (!inner) return std::nullopt;
  return std::string(*inner);
}

int32_t KvPhoneUtil::getCallLogType(const std::optional<std::string>& text) {
  const auto inner = getKvPhoneStr(text);
  return inner ? leadingInt(*inner) : 0;
}

int32_t KvPhoneUtil::getTimeInfo(const std::optional<std::string>& text) {
  const auto inner = getKvPhoneStr(text);
  if (!inner) return 0;
  // The find cannot fail, as firstMarkup returns only text with a colon.
  return leadingInt(std::string_view(*inner).substr(inner->find(':') + 1));
}

std::optional<std::string> KvPhoneUtil::getCallLogStr(int32_t type) {
  if (type < 1 || type >= static_cast<int32_t>(kKinds.size())) return std::nullopt;
  return std::string(kKinds[type].text);
}

std::optional<std::string> KvPhoneUtil::convertTypeToImgName(int32_t type) {
  // The lower bound also keeps out entry 0, whose icon is null and must not reach std::string.
  if (type < 1 || type >= static_cast<int32_t>(kKinds.size())) return std::nullopt;
  return std::string(kKinds[type].icon);
}

std::optional<std::string> KvPhoneUtil::convertToReadableText(const std::optional<std::string>& text) {
  if (!canParseToKvPhone(text)) return std::nullopt;
  const int32_t type = getCallLogType(text);
  auto out = getCallLogStr(type);
  if (!out) return std::nullopt;
  // For example, 65 seconds give 65 / 60 = 1 and 65 % 60 = 5, hence "(01:05)".
  if (type >= 7 && type <= 10) {
    const int32_t seconds = getTimeInfo(text);
    // The saturated maximum of 2147483647 seconds prints as "(596523:14:07)", which fits easily.
    char buffer[48];
    if (seconds < 3600) {
      snprintf(buffer, sizeof buffer, "(%02d:%02d)", seconds / 60, seconds % 60);
    } else {
      snprintf(buffer, sizeof buffer, "(%02d:%02d:%02d)", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    }
    *out += buffer;
  }
  return out;
}
