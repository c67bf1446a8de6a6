#pragma once
// Audio components and units: lookup by type and subtype, the I/O unit (plain and voice-processing) that
// runs on the simulated hardware, and the multichannel mixer that really mixes its inputs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform::audio {

class AudioHardware;

inline constexpr uint32_t kUnitTypeOutput = fourCC("auou");
inline constexpr uint32_t kUnitTypeMixer = fourCC("aumx");
inline constexpr uint32_t kSubTypeRemoteIO = fourCC("rioc");
inline constexpr uint32_t kSubTypeVoiceProcessingIO = fourCC("vpio");
inline constexpr uint32_t kSubTypeMultiChannelMixer = fourCC("mcmx");
inline constexpr uint32_t kManufacturerPlatform = fourCC("appl");

inline constexpr uint32_t kScopeGlobal = 0;
inline constexpr uint32_t kScopeInput = 1;
inline constexpr uint32_t kScopeOutput = 2;

inline constexpr uint32_t kPropertyStreamFormat = 8;
inline constexpr uint32_t kPropertyElementCount = 11;
inline constexpr uint32_t kPropertyMaximumFramesPerSlice = 14;
inline constexpr uint32_t kPropertySetRenderCallback = 23;
inline constexpr uint32_t kPropertyEnableIO = 2003;
inline constexpr uint32_t kPropertySetInputCallback = 2005;

inline constexpr uint32_t kMixerParamVolume = 0;
inline constexpr uint32_t kMixerParamEnable = 1;

inline constexpr OSStatus kStatusTooManyFrames = -10874;

struct ComponentDescription {
  uint32_t type = 0;
  uint32_t subType = 0;
  uint32_t manufacturer = 0;
  uint32_t flags = 0;
  uint32_t flagsMask = 0;
};
using AudioComponent = const ComponentDescription*;

class AudioUnit {
 public:
  virtual ~AudioUnit() = default;
  uint32_t type() const { return type_; }
  uint32_t subType() const { return subType_; }
  bool isInitialized() const { return initialized_; }

  virtual OSStatus setProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) = 0;
  virtual OSStatus getProperty(uint32_t id, uint32_t scope, uint32_t element, void* data, uint32_t* size) = 0;
  virtual OSStatus setParameter(uint32_t id, uint32_t scope, uint32_t element, float value);
  virtual OSStatus getParameter(uint32_t id, uint32_t scope, uint32_t element, float* value);
  virtual OSStatus initialize() = 0;
  virtual OSStatus uninitialize();
  virtual OSStatus render(uint32_t* flags, const AudioTimeStamp* ts, uint32_t bus, uint32_t frames,
                          AudioBufferList* data) = 0;
  // Output units only.
  virtual OSStatus outputStart() { return kStatusInvalidProperty; }
  virtual OSStatus outputStop() { return kStatusInvalidProperty; }

 protected:
  AudioUnit(uint32_t type, uint32_t subType) : type_(type), subType_(subType) {}
  uint32_t type_, subType_;
  std::atomic<bool> initialized_{false};
};

// Finds the next component after `after` (null: from the first) matching the description; null when none.
AudioComponent findNextComponent(AudioComponent after, const ComponentDescription& description);
OSStatus newComponentInstance(AudioComponent component, AudioUnit** unit);
OSStatus disposeComponentInstance(AudioUnit* unit);

// Faults tests inject: a missing component, and statuses the next calls answer with (0: none).
struct AudioUnitFaults {
  uint32_t missingSubType = 0;
  OSStatus instance = 0;
  OSStatus initialize = 0;
  OSStatus start = 0;
  OSStatus render = 0;
  uint32_t failingProperty = 0;  // setProperty of this id answers kStatusInvalidProperty
};
AudioUnitFaults& audioUnitFaults();
// Units made and not yet disposed of (diagnostics and tests).
int liveAudioUnits();

// The I/O unit: element 0 is the speaker (its input scope takes the play-out format and the render
// callback), element 1 the microphone (its output scope gives the capture format; input must be enabled
// on its input scope and the input callback set on the global scope).
class IOUnit : public AudioUnit {
 public:
  explicit IOUnit(uint32_t subType);
  ~IOUnit() override;
  OSStatus setProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override;
  OSStatus getProperty(uint32_t id, uint32_t scope, uint32_t element, void* data, uint32_t* size) override;
  OSStatus initialize() override;
  OSStatus uninitialize() override;
  OSStatus render(uint32_t* flags, const AudioTimeStamp* ts, uint32_t bus, uint32_t frames,
                  AudioBufferList* data) override;
  OSStatus outputStart() override;
  OSStatus outputStop() override;
  bool isRunning() const { return running_; }
  bool inputEnabled() const { return inputEnabled_ != 0; }

  // One period: the input callback (when input is enabled), then the render callback.
  void runPeriod();

 private:
  void threadLoop(const std::shared_ptr<AudioHardware>& hardware);
  void joinThread();

  StreamDescription playFormat_, captureFormat_;
  bool playFormatSet_ = false, captureFormatSet_ = false;
  uint32_t inputEnabled_ = 0, outputEnabled_ = 1;
  RenderCallbackStruct render_, input_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  platform::Mutex periodMutex_;
  // The hardware the unit attached to at its start: its thread keeps using that one, even when the shared
  // one is reset (at the end of a test, at exit) before the unit stops.
  std::shared_ptr<AudioHardware> hardware_;
  double captureCarry_ = 0, playCarry_ = 0;
  double captureSampleTime_ = 0, playSampleTime_ = 0;
  std::vector<uint8_t> captured_;
  uint32_t capturedFrames_ = 0;
  std::vector<uint8_t> playBuffer_;
};

// The multichannel mixer: every enabled input bus is pulled through its render callback, scaled by its
// volume, summed, scaled by the output volume and saturated into the output format.
class MixerUnit : public AudioUnit {
 public:
  MixerUnit();
  OSStatus setProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override;
  OSStatus getProperty(uint32_t id, uint32_t scope, uint32_t element, void* data, uint32_t* size) override;
  OSStatus setParameter(uint32_t id, uint32_t scope, uint32_t element, float value) override;
  OSStatus getParameter(uint32_t id, uint32_t scope, uint32_t element, float* value) override;
  OSStatus initialize() override;
  OSStatus render(uint32_t* flags, const AudioTimeStamp* ts, uint32_t bus, uint32_t frames,
                  AudioBufferList* data) override;

 private:
  struct Input {
    StreamDescription format;
    RenderCallbackStruct callback;
    float volume = 1.0f;
    float enable = 1.0f;
  };
  std::vector<Input> inputs_;
  StreamDescription outputFormat_;
  float outputVolume_ = 1.0f;
  uint32_t maxFrames_ = 1156;
  std::vector<uint8_t> scratch_;
  std::vector<float> sum_;
};

}  // namespace platform::audio
