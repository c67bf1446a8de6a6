#pragma once
// The own video live broadcast (channel, bound room, video application, programme), kept by the channel
// model from the live answers and shown by the live broadcast screen.
#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"

// The own video live: where it runs, the room it is bound to, its video application and programme. A new
// one is all zero.
class VideoLiveInfo : public platform::Object {
 public:
  std::string className() const override { return "VideoLiveInfo"; }

  uint32_t topSid = 0;
  uint32_t subSid = 0;
  uint32_t bindRoomId = 0;
  uint32_t appId = 0;
  uint32_t liveRoomType = 0;
  uint32_t maxViewerCount = 0;
  std::string programId;
};
