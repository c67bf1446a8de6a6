#pragma once
// The online counts service's answer for the directory's channels (a JSON object of channel id to count) and
// the "sids" parameter of its request; the directory model reads its favourites' counts through it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"

// The online counts of directory channels as the counts service answers them: a JSON object mapping each
// channel id (decimal text) to its count, e.g. {"1001":3,"1002":0}.
class ChannelOnlineCounts {
 public:
  // Larger answers are refused unread.
  static constexpr size_t kMaxAnswerBytes = 64 * 1024;

  // The counts, or nullopt for an answer that is too large, is not such an object, or holds a key that is
  // no channel id or a value that is no count (0 to 2^31-1): such an answer is dropped whole.
  static std::optional<std::map<uint32_t, int32_t>> parse(const platform::Bytes& body);
  // The "sids" parameter of the request: the ids joined by ",".
  static std::string sidsParameter(const std::vector<int32_t>& sids);
};
