#pragma once
// Decodes animated GIF pictures of chat texts and the picture viewer into their composed frames and total time,
// within fixed size limits.
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Types.h"
#include "platform/graphics/Image.h"

// The frames of an animated GIF picture, each the whole picture as it shows at that step (earlier frames
// composed under it as their disposal says), and the time they take together.
struct GifAnimation {
  std::vector<std::shared_ptr<platform::Image>> frames;
  double duration = 0;  // seconds
};

// Decodes GIF87a or GIF89a data; nullopt for anything else, for damaged data, and for pictures beyond the
// limits below (a frame wider or taller than kGifMaxSide too). Frames reaching past the picture are
// clipped to it. Frames without a delay count 0.1 s, as browsers show them.
std::optional<GifAnimation> decodeGif(const platform::Bytes& data);

inline constexpr int kGifMaxSide = 4096;
inline constexpr size_t kGifMaxFrames = 1000;
// Over all frames kept, and over all frames decoded (a frame may reach past the picture; it is clipped).
inline constexpr size_t kGifMaxTotalPixels = 16u * 1024 * 1024;
