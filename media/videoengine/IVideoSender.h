#pragma once
#include <cstdint>

namespace videosdk {

// What the encoder asks of the video sender: how many frames its send window can still take (not above
// 0: the encoder waits).
class IVideoSender {
 public:
  virtual ~IVideoSender() = default;
  virtual int32_t emptyFrameSize() = 0;
};

}  // namespace videosdk
