#pragma once
// A channel user's video state (none, loading, playing), kept by the channel model from the media session
// and shown by the channel room's video views.
#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"

// A channel user's video as this client shows it.
class ChannelUserVideoStatus : public platform::Object {
 public:
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kLoading = 1;  // the stream is opened
  static constexpr int32_t kPlaying = 2;  // its first picture arrived

  std::string className() const override { return "ChannelUserVideoStatus"; }

  int32_t videoStatus = kNone;
};
