/*
 * Carries sound and pictures between the application and the display page. DisplaySpeaker converts
 * what each player plays to mono at one rate, queues it per player, and mixes the queues into
 * 16-bit samples when take() is called; a mutex guards the queues, as playing and taking may come
 * from different threads. The two parse functions go the other way, checking an upload's limits
 * before turning it into float samples or an I420 picture.
 */
#include "platform/display/DisplayMedia.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/Pcm.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/YuvCanvas.h"

namespace platform {

DisplaySpeaker::DisplaySpeaker(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

void DisplaySpeaker::playout(const void* unit, const audio::StreamDescription& format, const void* data,
                             size_t bytes) {
  // The rate test is written as a negation so that NaN is refused too.
  if (!data || format.bytesPerFrame == 0 || format.channelsPerFrame == 0 || !(format.sampleRate >= 1000) ||
      !audio::isSupportedPcm(format))
    return;
  const auto frames = uint32_t(std::min<size_t>(bytes / format.bytesPerFrame, UINT32_MAX));
  const auto limit = size_t(kMaxQueuedSeconds * kRate);
  const int64_t now = clock_->monotonicMicros();
  MutexLock lock(mutex_);
  Player& p = players_[unit];
  const auto same = [](const audio::StreamDescription& a, const audio::StreamDescription& b) {
    return a.sampleRate == b.sampleRate && a.formatFlags == b.formatFlags && a.bytesPerFrame == b.bytesPerFrame &&
           a.channelsPerFrame == b.channelsPerFrame && a.bitsPerChannel == b.bitsPerChannel;
  };
  // The converter is kept from one call to the next and remade only when the format changes.
  // Samples already queued are in the common format, so they stay valid across the change.
  if (!p.converter || !same(p.format, format)) {
    p.format = format;
    audio::AudioConverter::createForStream(format, audio::pcmDescription(kRate, 1, 32, true), &p.converter);
    if (!p.converter) return;
  }
  std::vector<float> mono;
  p.converter->convertStream(data, frames, &mono);
  // firstMicros is the time of the oldest queued sample, so it is set only when the queue starts
  // from empty.
  if (p.queue.empty()) p.firstMicros = now;
  p.queue.insert(p.queue.end(), mono.begin(), mono.end());
  if (p.queue.size() > limit) {
    // The oldest samples go first, which bounds the delay, and firstMicros moves on by their
    // duration: dropping kRate frames adds 1,000,000.
    const size_t drop = p.queue.size() - limit;
    p.queue.erase(p.queue.begin(), p.queue.begin() + long(drop));
    p.firstMicros += std::llround(double(drop) / kRate * 1e6);
    dropped_ += drop;
  }
}

// The result is as long as the longest queue; shorter ones count as silence past their end.
// playedMicros receives the earliest start among the queues and is left untouched when all are
// empty.
Bytes DisplaySpeaker::take(int64_t* playedMicros) {
  MutexLock lock(mutex_);
  size_t frames = 0;
  bool first = true;
  for (auto& [unit, p] : players_) {
    if (p.queue.empty()) continue;
    frames = std::max(frames, p.queue.size());
    if (playedMicros && (first || p.firstMicros < *playedMicros)) *playedMicros = p.firstMicros;
    first = false;
  }
  Bytes out(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    float sum = 0;
    for (auto& [unit, p] : players_)
      if (i < p.queue.size()) sum += p.queue[i];
    // Loud players are clipped after summing: 0.8 + 0.6 becomes 1.0 and gives 32767. Without the
    // clamp the value would not fit 16 bits. The low byte is written first.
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
  // At most five digits, so stoi can neither throw nor overflow.
  if (rate.empty() || rate.size() > 5 || rate.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int hz = std::stoi(rate);
  if (hz < 8000 || hz > 96000) return std::nullopt;
  if (body.empty() || body.size() % 2 || body.size() > kMaxMicrophoneBytes) return std::nullopt;
  MicrophoneUpload out;
  out.sampleRate = hz;
  out.samples.resize(body.size() / 2);
  for (size_t i = 0; i < out.samples.size(); ++i) {
    // Each char goes through uint8_t first; a negative low byte would otherwise spread its sign
    // over the high byte. The bytes 00 80 give -32768, hence -1.0.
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
  // The limits were checked on the header's size, so the decoded picture must have that same size.
  if (!image || image->pixelWidth() != size->width || image->pixelHeight() != size->height) return std::nullopt;
  CameraUpload out;
  // I420 halves the colour planes in both directions, so odd sides are rounded down: 641 becomes
  // 640. The minimum of 2 keeps the result above zero.
  out.width = image->pixelWidth() & ~1;
  out.height = image->pixelHeight() & ~1;
  out.i420 = i420FromImage(*image, out.width, out.height);
  return out;
}

}  // namespace platform
