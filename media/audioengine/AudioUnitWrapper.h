#pragma once
// Everything the call does with the audio hardware: prepares the audio session for a call, creates the one
// voice-processing I/O unit that records and plays, starts and stops it while at least one user (capture,
// play-out) holds a reference, puts the session's previous settings back after the call, routes play-out
// to the loudspeaker and reports interruptions.
#include <cstdint>

#include "media/audioengine/AudioRingBuffer.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/audio/AudioUnit.h"

namespace audiosdk {

class IMediaEventSender;

struct AudioProperties {
  uint32_t audio_category = 0;
  uint32_t allow_mixing = 0;
  uint32_t should_duck = 0;
  uint32_t bluetooth = 0;
};

// The capture callback's context: the unit it renders from and the ring it fills.
struct CaptureContext {
  platform::audio::AudioUnit* unit = nullptr;
  CAudioRingBuffer* ring = nullptr;
};

// The audio unit's input callback: renders the microphone burst and writes it into the capture ring
// without waiting.
platform::audio::OSStatus sAuCaptureCallback(void* context, uint32_t* flags,
                                             const platform::audio::AudioTimeStamp* ts, uint32_t bus,
                                             uint32_t frames, platform::audio::AudioBufferList* data);

// Session property ids this engine sets beyond the platform's own list.
inline constexpr uint32_t kSessionPropertyOtherMixableAudioShouldDuck = platform::audio::fourCC("duck");
inline constexpr uint32_t kSessionPropertyEnableBluetoothInput = platform::audio::fourCC("cblu");

class AudioUnitWrapper {
 public:
  AudioUnitWrapper(platform::audio::RenderCallbackStruct render, CAudioRingBuffer* captureRing,
                   IMediaEventSender* sender);
  ~AudioUnitWrapper();

  static bool initializeAudioSession();
  bool addReference();
  void releaseReference();
  void switchToSpeaker(bool on);
  bool isInCall();
  int referenceCount();
  platform::audio::AudioUnit* audioUnit() { return mAudioUnit; }

  // The session's interruption listener.
  static void on_interrupt(void* userData, uint32_t state);

 private:
  // addReference under the locks: answers false when the call's audio could not be brought up.
  bool takeReference() EXCLUDES(mutex_);
  void setupAudioSession();
  void saveAudioState();
  void restoreAudioState();
  platform::audio::AudioUnit* createAudioUnit();
  bool startAudioSession();
  void destroyAudioUnit();
  void deactivateAudioSession();
  void handleInterruption(uint32_t state);

  // Taken after the process-wide one. The audio session and unit are called under both; the media event of
  // a failed start is sent after them.
  platform::Mutex mutex_;
  int refCount_ GUARDED_BY(mutex_) = 0;
  platform::audio::AudioUnit* mAudioUnit = nullptr;
  IMediaEventSender* sender_;
  AudioProperties props_;
  platform::audio::RenderCallbackStruct render_;
  CaptureContext capture_;
};

}  // namespace audiosdk
