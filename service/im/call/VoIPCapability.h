#pragma once
// One side's media abilities (video, CPU, codec lists, device, camera) as the two sides of a VoIP call exchange
// them in the call's set-up messages.
#include <cstdint>
#include <optional>
#include <string>

// What one side's media can do, as the two sides exchange it when a call starts. The texts are not
// interpreted here. A new one says no video and holds 0 and no texts.
struct VoIPCapability {
  bool isSupportVideo = false;
  int32_t cpuFreq = 0;  // 0 or less: not given
  std::optional<std::string> videoCodecList;
  std::optional<std::string> audioCodecList;
  std::optional<std::string> deviceType;
  std::optional<std::string> camera;
};
