#include "platform/display/DisplayMedia.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/Pcm.h"
#include "platform/graphics/Image.h"

namespace platform {

void DisplaySpeaker::playout(const void* unit, const audio::StreamDescription& format, const void* data,
                             size_t bytes) {
  if (!data || format.bytesPerFrame == 0 || format.channelsPerFrame == 0 || !(format.sampleRate >= 1000) ||
      !audio::isSupportedPcm(format))
    return;
  const size_t frames = bytes / format.bytesPerFrame;
  const uint32_t channels = format.channelsPerFrame;
  std::vector<float> mono(frames + 1);
  for (size_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (uint32_t c = 0; c < channels; ++c) sum += audio::readSample(format, data, f * channels + c);
    mono[f + 1] = sum / float(channels);
  }
  const double step = format.sampleRate / kRate;
  const auto limit = size_t(kMaxQueuedSeconds * kRate);
  MutexLock lock(mutex_);
  Player& p = players_[unit];
  mono[0] = p.last;
  // Linear interpolation from the unit's rate to the page's; `mono` starts with the previous block's last.
  double at = p.position;
  while (at + 1 < double(mono.size())) {
    const auto i = size_t(at);
    const double frac = at - double(i);
    p.queue.push_back(float(mono[i] * (1 - frac) + mono[i + 1] * frac));
    at += step;
  }
  p.position = at - double(mono.size() - 1);
  p.last = mono.back();
  if (p.queue.size() > limit) {
    const size_t drop = p.queue.size() - limit;
    p.queue.erase(p.queue.begin(), p.queue.begin() + long(drop));
    dropped_ += drop;
  }
}

Bytes DisplaySpeaker::take() {
  MutexLock lock(mutex_);
  size_t frames = 0;
  for (auto& [unit, p] : players_) frames = std::max(frames, p.queue.size());
  Bytes out(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    float sum = 0;
    for (auto& [unit, p] : players_)
      if (i < p.queue.size()) sum += p.queue[i];
    const auto v = int16_t(std::lround(std::clamp(sum, -1.0f, 1.0f) * 32767.0f));
    out[2 * i] = uint8_t(uint16_t(v) & 0xFF);
    out[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
  }
  // A player that has gone quiet is forgotten; one that plays on starts again with its next period.
  for (auto it = players_.begin(); it != players_.end();) {
    if (it->second.queue.empty()) {
      it = players_.erase(it);
    } else {
      it->second.queue.clear();
      ++it;
    }
  }
  return out;
}

size_t DisplaySpeaker::queuedFrames() const {
  MutexLock lock(mutex_);
  size_t frames = 0;
  for (auto& [unit, p] : players_) frames = std::max(frames, p.queue.size());
  return frames;
}

uint64_t DisplaySpeaker::droppedFrames() const {
  MutexLock lock(mutex_);
  return dropped_;
}

std::optional<MicrophoneUpload> parseMicrophoneUpload(const std::string& rate, const std::string& body) {
  if (rate.empty() || rate.size() > 5 || rate.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int hz = std::stoi(rate);
  if (hz < 8000 || hz > 96000) return std::nullopt;
  if (body.empty() || body.size() % 2 || body.size() > kMaxMicrophoneBytes) return std::nullopt;
  MicrophoneUpload out;
  out.sampleRate = hz;
  out.samples.resize(body.size() / 2);
  for (size_t i = 0; i < out.samples.size(); ++i) {
    const auto v = int16_t(uint16_t(uint8_t(body[2 * i])) | uint16_t(uint8_t(body[2 * i + 1])) << 8);
    out.samples[i] = float(v) / 32768.0f;
  }
  return out;
}

std::optional<CameraUpload> parseCameraUpload(const std::string& body) {
  if (body.empty() || body.size() > kMaxCameraBytes) return std::nullopt;
  const Bytes bytes(body.begin(), body.end());
  // The size from the headers first, so that a huge picture is never decoded.
  const auto size = Image::pixelSizeOfData(bytes);
  if (!size || size->width < 2 || size->height < 2 || size->width > kMaxCameraSide || size->height > kMaxCameraSide)
    return std::nullopt;
  auto image = Image::imageWithData(bytes);
  if (!image || image->pixelWidth() != size->width || image->pixelHeight() != size->height) return std::nullopt;
  CameraUpload out;
  out.width = image->pixelWidth() & ~1;
  out.height = image->pixelHeight() & ~1;
  const int w = out.width, h = out.height;
  out.i420.assign(size_t(w) * size_t(h) * 3 / 2, 0);
  uint8_t* y = out.i420.data();
  uint8_t* u = y + size_t(w) * size_t(h);
  uint8_t* v = u + size_t(w / 2) * size_t(h / 2);
  // Full-range RGB to video-range BT.601; chroma from the top left pixel of each pair of pairs.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const uint32_t px = image->pixelAt(c, r);
      const int R = int((px >> 16) & 0xFF), G = int((px >> 8) & 0xFF), B = int(px & 0xFF);
      y[size_t(r) * size_t(w) + size_t(c)] = uint8_t(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
      if (r % 2 == 0 && c % 2 == 0) {
        const size_t at = size_t(r / 2) * size_t(w / 2) + size_t(c / 2);
        u[at] = uint8_t(((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128);
        v[at] = uint8_t(((112 * R - 94 * G - 18 * B + 128) >> 8) + 128);
      }
    }
  return out;
}

}  // namespace platform
