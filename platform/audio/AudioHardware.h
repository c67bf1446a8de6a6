#pragma once
// The simulated microphone and speaker behind the I/O audio units. Capture reads a WAV file (converted to
// whatever format the unit asks for, looping or ending in silence) or a tone; play-out goes to a WAV file or
// a memory ring. Started I/O units run one period at a time: on their own real-time thread, or, in step
// mode, only when a test pumps periods on its own thread.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/WavFile.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform::audio {

class IOUnit;

// Hears everything the speaker plays: each period a started unit plays, in the unit's format, on the unit's
// thread (never under the hardware's lock). `unit` tells the players apart.
class PlayoutListener {
 public:
  virtual ~PlayoutListener() = default;
  virtual void playout(const void* unit, const StreamDescription& format, const void* data, size_t bytes) = 0;
};

class AudioHardware {
 public:
  static AudioHardware& sharedObject();
  static std::shared_ptr<AudioHardware> shared();
  static void resetSharedObject();

  AudioHardware();
  ~AudioHardware();

  // Capture sources. A file that cannot be read leaves the source unchanged and answers false.
  void setCaptureSilence();
  void setCaptureTone(double hz, float amplitude);
  bool setCaptureFile(const std::string& path, bool loop);
  // Frames of the current source delivered so far (in the rate the reader asked for).
  uint64_t capturedFrames() const;

  // A microphone fed from outside (the display page's): while on, capture reads the mono samples pushed
  // here, at their own rate, resampled to the rate and channels each reader asks for; silence when none
  // are waiting. At most kFeedSeconds are kept, the oldest dropped. Off: the source set above again.
  static constexpr double kFeedSeconds = 0.5;
  void setCaptureFeed(bool on);
  bool captureFeed() const;
  void pushCaptureFeed(const float* samples, size_t count, double sampleRate);
  // True while a started unit has its microphone enabled.
  bool isCaptureOpen() const;

  void setPlayoutListener(std::shared_ptr<PlayoutListener> listener);

  // Play-out sinks. The WAV file takes the format of the first period written to it.
  bool setPlayoutFile(const std::string& path);
  void setPlayoutMemory(size_t capacityBytes);
  // Bytes written to the memory ring (oldest first, the newest `capacity` kept) and their format; taking
  // empties the ring.
  std::vector<uint8_t> takePlayout();
  StreamDescription playoutFormat() const;
  // Closes the WAV sink so its file is complete.
  void closePlayout();

  // Length of one period in milliseconds (20 by default).
  void setPeriodMs(uint32_t ms);
  uint32_t periodMs() const;
  // In step mode started units have no thread; pumpPeriods runs n periods of each on the caller's thread.
  void setStepMode(bool on);
  bool stepMode() const;
  void pumpPeriods(int n);
  size_t runningUnits() const;

  // Used by the I/O unit.
  void fillCapture(const StreamDescription& format, uint32_t frames, void* out);
  void deliverPlayout(const StreamDescription& format, const void* data, size_t bytes, const void* unit = nullptr);
  void attach(IOUnit* unit);
  void detach(IOUnit* unit);

 private:
  const std::vector<float>& convertedSource(const StreamDescription& format) REQUIRES(mutex_);

  mutable platform::Mutex mutex_;
  enum class Source { Silence, Tone, File } source_ GUARDED_BY(mutex_) = Source::Silence;
  double toneHz_ GUARDED_BY(mutex_) = 0;
  float toneAmplitude_ GUARDED_BY(mutex_) = 0;
  double tonePhase_ GUARDED_BY(mutex_) = 0;
  WavData file_ GUARDED_BY(mutex_);
  bool loop_ GUARDED_BY(mutex_) = false;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<float>> converted_
      GUARDED_BY(mutex_);                     // (rate, channels) -> samples
  uint64_t position_ GUARDED_BY(mutex_) = 0;  // frames read

  enum class Sink { None, File, Memory } sink_ GUARDED_BY(mutex_) = Sink::None;
  std::string sinkPath_ GUARDED_BY(mutex_);
  WavWriter writer_ GUARDED_BY(mutex_);
  std::deque<uint8_t> ring_ GUARDED_BY(mutex_);
  size_t ringCapacity_ GUARDED_BY(mutex_) = 0;
  StreamDescription playoutFormat_ GUARDED_BY(mutex_);

  bool feedOn_ GUARDED_BY(mutex_) = false;
  std::deque<float> feed_ GUARDED_BY(mutex_);
  double feedRate_ GUARDED_BY(mutex_) = 0;
  double feedPosition_ GUARDED_BY(mutex_) =
      0;  // where the next captured frame reads, in feed samples from the front
  std::shared_ptr<PlayoutListener> listener_ GUARDED_BY(mutex_);

  uint32_t periodMs_ = 20;
  bool stepMode_ = false;
  std::vector<IOUnit*> units_;
};

}  // namespace platform::audio
