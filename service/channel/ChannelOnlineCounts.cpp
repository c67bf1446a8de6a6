/*
 * Turns the answer's JSON text into a map and a list of ids into request text, keeping no state
 * between calls.
 */
#include "service/channel/ChannelOnlineCounts.h"

#include <charconv>
#include <limits>

#include "platform/foundation/Value.h"

std::optional<std::map<uint32_t, int32_t>> ChannelOnlineCounts::parse(const platform::Bytes& body) {
  if (body.empty() || body.size() > kMaxAnswerBytes) return std::nullopt;
  const auto json = platform::Value::fromJson(std::string(body.begin(), body.end()));
  if (!json || !json->isDictionary()) return std::nullopt;
  std::map<uint32_t, int32_t> counts;
  for (const auto& [key, value] : json->asDictionary()) {
    uint32_t sid = 0;
    const char* end = key.data() + key.size();
    // from_chars stops at the first non-digit, so "12a" would pass as 12 without the at != end
    // test; a sign is refused and an overflow reported.
    const auto [at, ec] = std::from_chars(key.data(), end, sid);
    if (key.empty() || ec != std::errc() || at != end) return std::nullopt;
    if (!value.isInt()) return std::nullopt;
    const int64_t count = value.asInt();
    if (count < 0 || count > std::numeric_limits<int32_t>::max()) return std::nullopt;
    counts[sid] = static_cast<int32_t>(count);
  }
  return counts;
}

std::string ChannelOnlineCounts::sidsParameter(const std::vector<int32_t>& sids) {
  std::string text;
  for (int32_t sid : sids) {
    if (!text.empty()) text += ",";
    // Negative ids stand for those above 2^31-1: -1 is written as 4294967295.
    text += std::to_string(static_cast<uint32_t>(sid));
  }
  return text;
}
