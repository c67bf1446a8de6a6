#pragma once
// The phone's speaker, microphone and camera on the display page: what the audio units play, as one stream
// for the page, and the readers of what the page's microphone and camera send back.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioConverter.h"
#include "platform/audio/AudioHardware.h"
#include "platform/core/Clock.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Types.h"
#include "platform/display/PageLimits.h"

namespace platform {

// Hears every unit that plays and gives the page one 48 kHz mono stream of 16-bit little-endian samples:
// each player's sound is mixed down to mono and resampled by a converter of its own and queued, and a take
// sums the queues. A queue keeps
// at most kMaxQueuedSeconds; the oldest samples go first when nobody takes them in time. A period plays from
// the moment its unit gives it, on `clock`'s monotonic time (the real one: the page plays in real time), and
// what a queue holds is taken to have played without a break from its first sample on.
class DisplaySpeaker : public audio::PlayoutListener {
 public:
  static constexpr double kRate = 48000;
  static constexpr double kMaxQueuedSeconds = 0.2;

  explicit DisplaySpeaker(std::shared_ptr<const Clock> clock = std::make_shared<RealClock>());

  void playout(const void* unit, const audio::StreamDescription& format, const void* data, size_t bytes) override;
  // Everything queued, summed and saturated; empty when nothing waits. `playedMicros`, when given, is set
  // to when the first of the samples played (the clock's monotonic microseconds; of several players, the
  // first of the one that played first).
  Bytes take(int64_t* playedMicros = nullptr);
  // Frames waiting in the longest queue, and frames dropped so far for being late.
  size_t queuedFrames() const;
  uint64_t droppedFrames() const;

 private:
  struct Player {
    std::deque<float> queue;
    audio::StreamDescription format;  // what the converter takes
    std::unique_ptr<audio::AudioConverter> converter;
    int64_t firstMicros = 0;  // when the first sample queued played
  };
  const std::shared_ptr<const Clock> clock_;
  mutable Mutex mutex_;
  std::map<const void*, Player> players_ GUARDED_BY(mutex_);
  uint64_t dropped_ GUARDED_BY(mutex_) = 0;
};

// What the page's microphone sent: mono samples at the rate the page captured them.
struct MicrophoneUpload {
  double sampleRate = 0;
  std::vector<float> samples;
};
// The body of a microphone upload is 16-bit little-endian mono samples; the rate is the query's decimal
// "rate" (8000 to 96000). nullopt for anything else (an odd or empty body, more than kMaxMicrophoneBytes).
inline constexpr size_t kMaxMicrophoneBytes = pagelimits::kMicrophoneBytes;
std::optional<MicrophoneUpload> parseMicrophoneUpload(const std::string& rate, const std::string& body);

// What the page's camera sent: one picture, as I420 with even sides.
struct CameraUpload {
  int width = 0, height = 0;
  std::vector<uint8_t> i420;
};
// The body of a camera upload is one JPEG or PNG picture of at most kMaxCameraSide on either side and
// kMaxCameraBytes; nullopt for anything else.
inline constexpr int kMaxCameraSide = pagelimits::kCameraSide;
inline constexpr size_t kMaxCameraBytes = pagelimits::kCameraBytes;
std::optional<CameraUpload> parseCameraUpload(const std::string& body);

}  // namespace platform
