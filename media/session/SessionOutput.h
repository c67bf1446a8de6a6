#pragma once
// The play-out side of a media job. SessionAudioOutput owns the audio mixer and the play-out device: each
// speaker's cache slot is one mixer input, the device pulls the mix and the mixer pulls its inputs, and both
// pulls become calls of the observer. SessionVideoOutput drives the caches from a 15 ms clock thread of its
// own while no audio plays, so that video still advances.
#include <cstdint>

#include "media/base/StreamFormat.h"
#include "media/session/SessionResult.h"

namespace MediaLibrary {
class AudioDevice;
class AudioMixer;
class ObserverAnchor;
}  // namespace MediaLibrary
// The slot value that stands for every slot (the device's own pull, after the mixer ran).
inline constexpr int32_t kOutputAllSlots = -1;

class SessionAudioOutputObserver {
 public:
  virtual ~SessionAudioOutputObserver() = default;
  // slot 0..7: fill buffer with up to capacity bytes of that input, answer the bytes filled. Any other slot
  // (buffer null): that much audio was played; advance what is not mixed.
  virtual uint32_t OnAudioOutputPullData(int32_t slot, float seconds, void* buffer, uint32_t capacity) = 0;
};

class SessionAudioOutput {
 public:
  explicit SessionAudioOutput(SessionAudioOutputObserver* observer);
  ~SessionAudioOutput();
  SessionAudioOutput(const SessionAudioOutput&) = delete;
  SessionAudioOutput& operator=(const SessionAudioOutput&) = delete;

  // 0; -963 already open; -974 no usable format; -990 no mixer; -991 no device.
  int32_t OpenAudioDevice(uint32_t inputCount, uint32_t deviceHint);
  int32_t CloseAudioDevice();
  // 0; -972 to start without an open device; or the device's start result.
  int32_t StartAudioDevice(bool start);
  int32_t EnableInputStream(bool enable, int32_t slot);
  bool IsOpened() const { return device_ != nullptr; }
  bool IsStarted() const;
  const MediaLibrary::AudioStreamFormat& GetFormat() const { return format_; }

  static bool OnDeviceEvent(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* request);

 private:
  SessionAudioOutputObserver* observer_;
  MediaLibrary::ObserverAnchor* anchor_ = nullptr;
  MediaLibrary::AudioMixer* mixer_ = nullptr;
  MediaLibrary::AudioDevice* device_ = nullptr;
  MediaLibrary::AudioStreamFormat format_{};
};

// What the video output asks of its job on every tick.
class SessionVideoOutputTarget {
 public:
  virtual ~SessionVideoOutputTarget() = default;
  virtual void OnVideoOutputPullData(float seconds) = 0;
};

class SessionVideoOutput {
 public:
  explicit SessionVideoOutput(SessionVideoOutputTarget* target);
  ~SessionVideoOutput();
  SessionVideoOutput(const SessionVideoOutput&) = delete;
  SessionVideoOutput& operator=(const SessionVideoOutput&) = delete;

  void Start(bool start);
  bool IsStarted() const { return anchor_ != nullptr; }
  // One tick of the loop: pulls the time since the last pull once more than 20 ms have passed.
  void Tick();

 private:
  static void Loop(uint64_t taskId, void* context);
  static bool OnTick(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* param);

  SessionVideoOutputTarget* target_;
  uint64_t taskId_ = 0;
  MediaLibrary::ObserverAnchor* anchor_ = nullptr;
  uint32_t lastTick_ = 0;
};
