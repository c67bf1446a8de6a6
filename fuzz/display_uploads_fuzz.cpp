// The display page's microphone and camera uploads as the display's HTTP side receives them. The first
// byte picks the reader; a microphone upload's rate is the next bytes up to a newline. What a reader gives
// must be what the capture takes: a rate in range and samples within -1..1, a picture of even sides whose
// bytes match them.
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/display/DisplayMedia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    auto camera = platform::parseCameraUpload(rest);
    if (camera && (camera->width < 2 || camera->height < 2 || camera->width % 2 || camera->height % 2 ||
                   camera->width > platform::kMaxCameraSide || camera->height > platform::kMaxCameraSide ||
                   camera->i420.size() != size_t(camera->width) * size_t(camera->height) * 3 / 2))
      __builtin_trap();
    return 0;
  }
  const size_t cut = rest.find('\n');
  const std::string rate = cut == std::string::npos ? rest : rest.substr(0, cut);
  const std::string body = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  auto microphone = platform::parseMicrophoneUpload(rate, body);
  if (!microphone) return 0;
  if (microphone->sampleRate < 8000 || microphone->sampleRate > 96000 || microphone->samples.size() * 2 != body.size())
    __builtin_trap();
  for (float s : microphone->samples)
    if (!(s >= -1.0f && s <= 1.0f)) __builtin_trap();
  return 0;
}
