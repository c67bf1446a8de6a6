#pragma once
// The channel session's output-device check: from what the job sees (whether it owns the audio device and
// play-out is available, whether play-out was switched off, how many speakers' voice and video streams are
// open) it decides whether the play-out device is closed, started or paused, opens it for the eight cache
// slots' mixer when it starts, and whether the video output clocks itself (video open, no audio playing) or
// follows the audio device's pulls. The job runs it under its lock with its outputs behind a small interface.
#include <cstdint>

#include "media/session/SessionCacheSlots.h"

class SessionOutputCheck {
 public:
  // What the check sees of the job.
  struct View {
    bool ownsDevice = false;        // the job owns the audio device
    bool playoutAvailable = false;  // the device arbitration lets it play out
    bool canPlay = true;            // the caller lets it play (false: play-out is being lost)
    bool outputOff = false;         // play-out was switched off before
    uint32_t audioStreams = 0;      // the speakers' voice streams open
    uint32_t videoStreams = 0;      // the speakers' video streams open
    bool force = false;             // start even with no voice open
    bool playInBackground = false;  // the platform keeps the device playing while the app is in background
  };
  // The job's play-out outputs.
  class Outputs {
   public:
    virtual bool IsAudioOpened() = 0;
    virtual bool IsAudioStarted() = 0;
    // The play-out device opened for the mixer's inputs with the device hint.
    virtual int32_t OpenAudio(uint32_t inputCount, uint32_t deviceHint) = 0;
    virtual int32_t StartAudio(bool start) = 0;
    virtual void CloseAudio() = 0;
    // selfClocked: the video output runs its own clock (no audio pulls drive it).
    virtual void StartVideo(bool selfClocked) = 0;
    // The mixer's inputs enabled for the slots whose voice is open.
    virtual void ConfigMixerInputs() = 0;

   protected:
    ~Outputs() = default;
  };
  // What the check did.
  struct Outcome {
    bool usable = false;     // the device could be used
    bool outputOff = false;  // play-out is off now
    int32_t startError = 0;  // the open or start result when the device would not start
  };

  // The play-out device serves the eight cache slots' mixer inputs, opened with this device hint.
  static constexpr uint32_t kMixerInputs = kSessionCacheSlots;
  static constexpr uint32_t kDeviceHint = 2;

  static Outcome Check(const View& view, Outputs& outputs);
};
