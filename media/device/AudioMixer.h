#pragma once
// Mixes up to eight PCM inputs into one play-out stream. The owner pulls mixed data; the mixer pulls each
// enabled input from the owner's anchor (code 3, input index in the request's last word) and mixes them
// with the platform's multichannel mixer, a volume per input and an output volume. In input-sync mode it
// first collects the same amount from every input and mixes only what all of them hold. The owner may
// configure inputs and volumes from any thread while the device pulls: the pull takes the new settings over.
#include <cstdint>

#include "media/base/ObserverAnchor.h"
#include "media/base/StreamFormat.h"

namespace MediaLibrary {

class AudioMixer : public ParameterBase {
 public:
  // Mixed PCM into data; *length in: the bytes wanted, out: the bytes produced.
  virtual int32_t PullData(void* data, int32_t* length) = 0;
  virtual void Reset() = 0;
  ~AudioMixer() override = default;

  int32_t InputCount() const { return iInputCount; }
  bool InputSync() const { return iInputSync; }

 protected:
  AudioMixer(int32_t inputs, bool sync) : iInputCount(inputs), iInputSync(sync) {}
  int32_t iInputCount;
  bool iInputSync;
};

// Parameter 3 of SetParameter.
struct MixerInputConfig {
  int32_t index;
  bool enable;
  float volume;
};
// Parameter 3 of GetParameter: index in, enabled and volume out.
struct MixerInputState {
  int32_t index;
  uint8_t enabled;
  float volume;
};

}  // namespace MediaLibrary

int32_t CreateAudioMixer(const MediaLibrary::AudioStreamFormat& format, int32_t inputs, bool inputSync,
                         MediaLibrary::ObserverAnchor* owner, MediaLibrary::AudioMixer** mixer);
void ReleaseAudioMixer(MediaLibrary::AudioMixer* mixer);

// The operations of the implementation, reachable through the mixer for owners that configure inputs.
int32_t ConfigInputStream(MediaLibrary::AudioMixer* mixer, int32_t index, bool enable, float volume);
int32_t GetInputStreamConfig(MediaLibrary::AudioMixer* mixer, int32_t index, bool* enabled, float* volume);
void SetOutputVolume(MediaLibrary::AudioMixer* mixer, float volume);
float GetOutputVolume(MediaLibrary::AudioMixer* mixer);
