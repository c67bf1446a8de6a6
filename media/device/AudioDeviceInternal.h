#pragma once
// State and unit helpers the audio device and the audio session share.
#include <thread>

#include "media/base/MediaMutex.h"
#include "media/base/StreamFormat.h"
#include "platform/audio/AudioUnit.h"

class AudioDeviceImp;

struct AudioDeviceGlobals {
  MediaMutex lock;
  AudioDeviceImp* capture = nullptr;
  AudioDeviceImp* playout = nullptr;
  platform::audio::AudioUnit* unit = nullptr;
  int32_t unitType = 0;
  platform::audio::AudioUnit* backup = nullptr;
  bool pending = false;
  int32_t pendingRequest = 0;
  std::thread::id captureThread;
  std::thread::id playoutThread;
};
AudioDeviceGlobals& DeviceGlobals();

// A configured (not initialised) I/O unit for the type, or null.
platform::audio::AudioUnit* CreateAudioUnitForType(int32_t type, const MediaLibrary::AudioStreamFormat* capture,
                                                   const MediaLibrary::AudioStreamFormat* playout, bool callbacks);
// On: initialise then start (-991 on the first failure). Off: stop then uninitialise.
int32_t SwitchAudioUnit(platform::audio::AudioUnit* unit, bool on);
void DisposeAudioUnit(platform::audio::AudioUnit** unit);
bool IsAudioDeviceOpen(int32_t kind);
// Refreshes the open devices' delays from the session (capture only when asked).
void RefreshAudioDeviceDelays(bool capture);
