#pragma once
// The media library's microphone and speaker: at most one open capture device and one open play-out
// device, served by one platform I/O unit at a time (plain I/O for play-out only, voice processing when
// capture runs). Captured PCM goes to the capture device's owner anchor (code 2); play-out PCM is pulled
// from the play-out device's owner (code 1). Opening, closing, starting and stopping run on the main queue;
// a start or stop asked from inside an audio callback is carried out later there.
#include <cstdint>
#include <functional>

#include "media/base/ObserverAnchor.h"
#include "media/base/StreamFormat.h"
#include "media/device/DeviceResult.h"

inline constexpr int32_t kAudioDeviceCapture = 1;
inline constexpr int32_t kAudioDevicePlayout = 2;

// Owner messages.
inline constexpr int32_t kAudioReportPlayout = 1;
inline constexpr int32_t kAudioReportCapture = 2;
inline constexpr int32_t kAudioReportMixerInput = 3;

// What a callback hands to the owner. For play-out the owner writes `length` bytes at `data` (zeroed); for
// capture it takes them during the call. The mixer's input request has the same shape with the input
// index in the last word; the owner may lower `length` to what it wrote.
struct AudioDeviceReport {
  MediaLibrary::AudioStreamFormat format;
  float sampleTime;
  uint32_t unused;
  void* data;
  int32_t length;
  uint32_t last;
};

namespace MediaLibrary {

class AudioDevice : public ParameterBase {
 public:
  // (capture device or null, play-out device or null)
  static int32_t StartDevices(AudioDevice* capture, AudioDevice* playout);
  static int32_t StopDevices(AudioDevice* capture, AudioDevice* playout);

  virtual void* GetProcessor() = 0;
  ~AudioDevice() override = default;

  bool IsStarted() const { return iStarted; }
  int32_t Kind() const { return iKind; }

 protected:
  explicit AudioDevice(int32_t kind) : iKind(kind) {}
  int32_t iKind;
  bool iStarted = false;
};

}  // namespace MediaLibrary

// The capture device's processor, from its format to itself, comes from the codec module; until one is
// installed here the captured PCM passes unchanged.
struct AudioDeviceProcessorHooks {
  std::function<void*(const MediaLibrary::AudioStreamFormat& format)> create;
  // (processor, data, in length, out: out length) -> 0 on success
  std::function<int32_t(void* processor, void* data, int32_t inLength, int32_t* outLength)> process;
  std::function<void(void* processor)> release;
};
AudioDeviceProcessorHooks& AudioDeviceProcessors();

// The one format play-out runs in: PCM, 44100 Hz, 2 channels, 16 bits.
const MediaLibrary::AudioStreamFormat& AudioDeviceFormat();

int32_t OpenAudioInputDevice(const MediaLibrary::AudioStreamFormat& format, int32_t hint,
                             MediaLibrary::ObserverAnchor* owner, MediaLibrary::AudioDevice** device);
int32_t OpenAudioOutputDevice(const MediaLibrary::AudioStreamFormat& format, int32_t hint,
                              MediaLibrary::ObserverAnchor* owner, MediaLibrary::AudioDevice** device);
int32_t CloseAudioDevice(MediaLibrary::AudioDevice* device);
// Whether the device takes the format for play-out; without checkOnly a PCM format of supported bits and
// rate is overwritten with the device format.
bool ConvertAudioOutputFormat(MediaLibrary::AudioStreamFormat* format, bool checkOnly);

// Diagnostics for tests: the current unit type (0 none, 1 play-out, 2 capture, 3 both), the current unit,
// whether a request from inside a callback is pending, and whether a backup unit is kept.
int32_t CurrentAudioUnitType();
const void* CurrentAudioUnit();
bool IsAudioRequestPending();
bool HasBackupAudioUnit();
