/*
 * Answers a pull for audio by asking the owner for its enabled inputs and combining what comes
 * back. Configuration calls only write a wanted state under a lock; the next PullData copies it
 * into the pulling side's own state before using the inputs or the unit. A single enabled input
 * bypasses the unit, while several are rendered by it, with PullInputStream supplying the buses.
 * In sync mode PullInputStreamData fills a buffer per input first, and both paths then consume
 * from those buffers. Pulls must not overlap, because the pulling side's state has no lock.
 */
#include "media/device/AudioMixer.h"

#include <algorithm>
#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/PooledBuffer.h"
#include "media/device/AudioDevice.h"
#include "media/device/AudioFormat.h"
#include "platform/audio/Pcm.h"
#include "platform/core/ThreadAnnotations.h"

using MediaLibrary::AudioStreamFormat;
using namespace platform::audio;

namespace {

constexpr const char* kPath = "media/device/AudioMixer";
// Size of the fixed input arrays. CreateAudioMixer rejects larger counts, so an index below
// iInputCount stays inside them.
constexpr int32_t kMaxInputs = 8;
// Counted in frames, not bytes: for 16-bit stereo this is 4096 * 4 = 16384 bytes.
constexpr uint32_t kMaxFramesPerSlice = 4096;

// Reports a failed unit call under the name of its step. The status is not passed back, so callers
// go on with their next step.
void Check(OSStatus status, const char* function, const char* step) {
  LibAssert(status == kNoErr, kPath, function, "%s", step);
}

}  // namespace

class AudioMixerImp : public MediaLibrary::AudioMixer {
 public:
  AudioMixerImp(const AudioStreamFormat& format, int32_t inputs, bool sync, MediaLibrary::ObserverAnchor* owner)
      : AudioMixer(inputs, sync), iFormat(format), iOwner(owner) {
    // iDesc has to be filled before the unit is created, because the unit's inputs and output are
    // set up from it.
    ConvertAudioFormatToStreamBasicDesc(format, &iDesc);
    iUnit = CreateMixerAudioUnit();
    LibAssert(iUnit != nullptr, kPath, "AudioMixerImp", "mixer au");
    // Reset marks the defaults as changed, so the ApplyConfig after it has something to take over
    // and sends the output volume to the unit before the first pull.
    Reset();
    ApplyConfig();
  }

  ~AudioMixerImp() override {
    // No pull runs any more: the inputs' buffers go here.
    for (Input& in : iInputs) in.buffer = FreeBuffer(in.buffer);
    if (iUnit) {
      iUnit->uninitialize();
      disposeComponentInstance(iUnit);
    }
  }

  // Codes 2 to 4 answer from the wanted settings, so a change is visible here at once, even before
  // a pull has taken it over.
  int32_t GetParameter(int32_t code, void* value) override {
    if (!value) return kBaseBadArgument;
    switch (code) {
      case 1: memcpy(value, &iFormat, sizeof iFormat); return 0;
      case 2: { float v = GetOutputVolume(); memcpy(value, &v, sizeof v); return 0; }
      case 3: {
        auto* state = static_cast<MediaLibrary::MixerInputState*>(value);
        bool enabled = false;
        float volume = 0;
        // For a bad index the state still receives enabled 0 and volume 0 along with the error.
        int32_t ret = GetInputStreamConfig(state->index, &enabled, &volume);
        state->enabled = enabled;
        state->volume = volume;
        return ret;
      }
      case 4: {
        int32_t n = WantedEnabledInputs();
        memcpy(value, &n, sizeof n);
        return 0;
      }
      default: return kDeviceNotHandled;
    }
  }

  int32_t SetParameter(int32_t code, const void* value) override {
    if (!value) return kBaseBadArgument;
    if (code == 2) {
      float v;
      memcpy(&v, value, sizeof v);
      SetOutputVolume(v);
      return 0;
    }
    if (code == 3) {
      const auto* c = static_cast<const MediaLibrary::MixerInputConfig*>(value);
      return ConfigInputStream(c->index, c->enable, c->volume);
    }
    return kDeviceNotHandled;
  }

  // Every input off and the output at full volume; the pulling side takes it over at its next pull.
  void Reset() override {
    MediaLog(kMediaLogDebug, 100, "audiomixer %X reset\n", LogHex(this));
    platform::MutexLock hold(iConfigLock);
    for (Setting& s : iWanted.inputs) s = Setting{};
    iWanted.outputVolume = 1.0f;
    iWantedChanged = true;
  }

  // Only records the setting; the unit and the input's buffer follow when the next pull runs
  // ApplyConfig. The volume is clamped, so 2.0 is stored as 1.0.
  int32_t ConfigInputStream(int32_t index, bool enable, float volume) {
    if (index < 0 || index >= iInputCount) return kDeviceBadMixerInput;
    volume = std::clamp(volume, 0.0f, 1.0f);
    platform::MutexLock hold(iConfigLock);
    Setting& s = iWanted.inputs[index];
    MediaLog(kMediaLogDebug, 100, "audiomixer %X config idx %d, volume %f, toenable %d, enabled %d\n", LogHex(this), index,
             double(volume), enable, s.enabled);
    s.enabled = enable;
    // A disabled input keeps the volume it had.
    if (enable) s.volume = volume;
    iWantedChanged = true;
    return 0;
  }

  int32_t GetInputStreamConfig(int32_t index, bool* enabled, float* volume) {
    // Cleared before the index check, so that a bad index leaves defined values behind. A disabled
    // input also reports volume 0, although its setting still keeps the earlier volume.
    if (enabled) *enabled = false;
    if (volume) *volume = 0;
    if (index < 0 || index >= iInputCount) return kDeviceBadMixerInput;
    platform::MutexLock hold(iConfigLock);
    const Setting& s = iWanted.inputs[index];
    if (enabled) *enabled = s.enabled;
    if (s.enabled && volume) *volume = s.volume;
    return 0;
  }

  void SetOutputVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    MediaLog(kMediaLogInfo, 100, "audiomixer %X set ouputvolume %f\n", LogHex(this), double(volume));
    platform::MutexLock hold(iConfigLock);
    iWanted.outputVolume = volume;
    iWantedChanged = true;
  }

  float GetOutputVolume() {
    platform::MutexLock hold(iConfigLock);
    return iWanted.outputVolume;
  }

  // Returns 0 with *length 0 when there is nothing to give: no buffer, less than one frame asked
  // for, no enabled input, or, in sync mode, an enabled input that holds nothing.
  int32_t PullData(void* data, int32_t* length) override {
    if (!length) return kBaseBadArgument;
    // Must come before the inputs are counted. Nothing else changes which inputs the pulling side
    // regards as enabled, so the count stays right for the whole pull, even if the owner switches
    // an input off while answering.
    ApplyConfig();
    const int32_t frameBytes = int32_t(iFormat.GetBytesOfInterleavedSample());
    const int32_t enabled = EnabledInputs();
    MediaLog(kMediaLogTrace, 100, "audiomixer %X pulldata %X, len %d, packetlen %d, inputcnt %d\n", LogHex(this),
             LogHex(data), *length, frameBytes, enabled);
    if (!data || frameBytes <= 0 || *length < frameBytes || enabled == 0) {
      *length = 0;
      return 0;
    }
    // Rounds down to whole frames: 4098 bytes of 4-byte frames become 1024 frames.
    int32_t frames = *length / frameBytes;
    if (iInputSync) {
      // One pass per enabled input gives an input that answered short another chance. With two
      // inputs, one that delivered 2048 of 4096 bytes is asked for the other 2048 in the second
      // pass.
      for (int32_t i = 0; i < enabled; ++i) PullInputStreamData(frames * frameBytes);
      // The input holding least decides the length: with 4096 and 2048 bytes held, 2048 / 4 = 512
      // frames are mixed and the fuller input keeps its other 2048 bytes for the next pull. The
      // cap below keeps the result within the caller's buffer.
      int32_t minLength = INT32_MAX;
      for (int32_t i = 0; i < iInputCount; ++i)
        if (iInputs[i].enabled) minLength = std::min(minLength, iInputs[i].held);
      LibAssert(minLength <= frames * frameBytes, kPath, "PullData", "minlength");
      frames = std::min(minLength, frames * frameBytes) / frameBytes;
      if (frames == 0) {
        *length = 0;
        return 0;
      }
    }
    const int32_t bytes = frames * frameBytes;
    if (enabled == 1) {
      // At least one input is enabled at this point, so the search ends inside the array.
      int32_t index = 0;
      while (!iInputs[index].enabled) ++index;
      int32_t produced = 0;
      if (iInputSync) {
        TakeFront(iInputs[index], data, bytes, "PullData");
        produced = bytes;
      } else {
        AudioDeviceReport request = Request(data, bytes, index);
        // After a failed notification the length would still be the amount asked for and pass as
        // produced data, hence the zero.
        if (!PinAndNotifyObserver(iOwner, this, kAudioReportMixerInput, &request)) request.length = 0;
        MediaLog(kMediaLogTrace, 100, "audiomixer pullosberver idx %d, length %d\n", index, request.length);
        LibAssert(request.length <= bytes && request.length % frameBytes == 0, kPath, "PullData", "length");
        // The owner's answer is kept within the buffer and cut to whole frames: with 4-byte frames
        // an answer of 1002 bytes counts as 1000.
        produced = std::clamp(request.length, 0, bytes) / frameBytes * frameBytes;
      }
      // The unit is bypassed, so the input's and the output's volumes are applied here.
      const float gain = iApplied.inputs[index].volume * iApplied.outputVolume;
      // Scales in place over the samples of all channels: volumes 0.5 and 0.5 give 0.25, which
      // turns 3000 into 750. The gain comes from iApplied, which the pull may read without the
      // lock.
      if (gain != 1.0f) {
        size_t samples = size_t(produced) / (iDesc.bitsPerChannel / 8);
        for (size_t s = 0; s < samples; ++s) writeSample(iDesc, data, s, readSample(iDesc, data, s) * gain);
      }
      *length = produced;
      return 0;
    }
    AudioBufferList list;
    list.numberBuffers = 1;
    // The unit mixes straight into the caller's buffer.
    list.buffers[0] = {iFormat.channels, uint32_t(bytes), data};
    AudioTimeStamp ts;
    ts.sampleTime = iSampleTime;
    ts.rateScalar = 1.0;
    ts.flags = kTimeStampSampleTimeValid | kTimeStampRateScalarValid;
    uint32_t flags = 0;
    // The inputs are fetched from within this call, through PullInputStream. Without a unit the
    // render counts as failed, so only the single-input path can still produce audio.
    OSStatus status = iUnit ? iUnit->render(&flags, &ts, 0, uint32_t(frames), &list) : kStatusUninitialized;
    LibAssert(status == kNoErr, kPath, "PullData", "render");
    if (status != kNoErr) {
      // Nothing was mixed: say so instead of handing out the bytes that were asked for.
      memset(data, 0, size_t(bytes));
      *length = 0;
      MediaLog(kMediaLogTrace, 100, "audiomixer %X pull ret %d\n", LogHex(this), int(status));
      return kDeviceUnitFailed;
    }
    // Advances only after a successful render, so the next one continues where the mixed audio
    // ended. The full size is reported even if an input outside sync mode answered short, since
    // its gap was filled with zeros.
    iSampleTime += frames;
    *length = bytes;
    MediaLog(kMediaLogTrace, 100, "audiomixer %X pull ret %d\n", LogHex(this), int(status));
    return 0;
  }

 private:
  // The pulling side's state of an input: touched only by the pull (and its unit's render callback).
  struct Input {
    // Sizes are in bytes. The valid data starts at the front of the buffer, and held stays a whole
    // number of frames between 0 and capacity.
    int32_t capacity = 0;
    int32_t held = 0;
    void* buffer = nullptr;
    bool enabled = false;
  };

  struct Setting {
    bool enabled = false;
    float volume = 1.0f;
  };
  struct Config {
    Setting inputs[kMaxInputs];
    float outputVolume = 1.0f;
  };

  // Counts what the owner has asked for, whereas EnabledInputs counts what the pulling side has
  // taken over. The two can differ until the next pull.
  int32_t WantedEnabledInputs() {
    platform::MutexLock hold(iConfigLock);
    int32_t n = 0;
    for (int32_t i = 0; i < iInputCount; ++i) n += iWanted.inputs[i].enabled ? 1 : 0;
    return n;
  }

  // Takes over what the owner asked since the last pull: inputs switched on or off (an input switched off
  // drops what it held), their volumes and the output volume, into the unit. The owner configures from its
  // own thread while the device pulls, so only the pulling side touches the inputs and the unit.
  void ApplyConfig() {
    Config wanted;
    {
      platform::MutexLock hold(iConfigLock);
      if (!iWantedChanged) return;
      // Cleared in the same locked section that copies the settings: a later change sets the flag
      // again and is picked up by the next pull. The unit is then updated from the copy, without
      // holding the lock.
      iWantedChanged = false;
      wanted = iWanted;
    }
    for (int32_t i = 0; i < iInputCount; ++i) {
      Input& in = iInputs[i];
      const Setting& s = wanted.inputs[i];
      // Relies on the unit's inputs having been created switched off, which matches the default of
      // Input; otherwise the first comparison would miss a difference.
      if (s.enabled != in.enabled) {
        in.enabled = s.enabled;
        if (!s.enabled) {
          in.buffer = FreeBuffer(in.buffer);
          in.capacity = in.held = 0;
        }
        if (iUnit)
          Check(iUnit->setParameter(kMixerParamEnable, kScopeInput, uint32_t(i), s.enabled ? 1.0f : 0.0f),
                "ApplyConfig", "enable");
      }
      // The volume of a disabled input is not sent. It reaches the unit when the input is enabled,
      // since that change passes through here too.
      if (s.enabled && iUnit)
        Check(iUnit->setParameter(kMixerParamVolume, kScopeInput, uint32_t(i), s.volume), "ApplyConfig", "volume");
    }
    if (iUnit)
      Check(iUnit->setParameter(kMixerParamVolume, kScopeOutput, 0, wanted.outputVolume), "ApplyConfig", "volume");
    // Kept for the single-input path, which has to apply the volumes itself.
    iApplied = wanted;
  }

  // The input's index travels in last. The length works both ways: bytes wanted on the way out,
  // bytes written when the owner has answered.
  AudioDeviceReport Request(void* data, int32_t length, int32_t index) const {
    AudioDeviceReport r{};
    r.format = iFormat;
    r.data = data;
    r.length = length;
    r.last = uint32_t(index);
    return r;
  }

  int32_t EnabledInputs() const {
    int32_t n = 0;
    for (int32_t i = 0; i < iInputCount; ++i) n += iInputs[i].enabled ? 1 : 0;
    return n;
  }

  // Copies from the front of an input's buffer and moves the remainder down. If less is held than
  // asked for, the rest of out is zeroed and the input ends up empty.
  void TakeFront(Input& in, void* out, int32_t bytes, const char* function) {
    int32_t take = std::min(bytes, in.held);
    if (take > 0) memcpy(out, in.buffer, size_t(take));
    if (take < bytes) memset(static_cast<uint8_t*>(out) + take, 0, size_t(bytes - take));
    LibAssert(in.held - bytes >= 0, kPath, function, "left");
    in.held = std::max(0, in.held - bytes);
    // The ranges can overlap, so memcpy would not do: with 3072 bytes held and 1024 taken, 2048
    // bytes move down by 1024.
    if (in.held > 0) memmove(in.buffer, static_cast<uint8_t*>(in.buffer) + take, size_t(in.held));
  }

  // One pass of topping up: an enabled input that holds less than wanted is asked for just the
  // difference, written behind what it has. With 4096 wanted and 1024 held, the owner is asked for
  // 3072 bytes at offset 1024.
  void PullInputStreamData(int32_t wanted) {
    const int32_t frameBytes = int32_t(iFormat.GetBytesOfInterleavedSample());
    LibAssert(wanted >= frameBytes, kPath, "PullInputStreamData", "maxlength");
    for (int32_t i = 0; i < iInputCount; ++i) {
      Input& in = iInputs[i];
      if (!in.enabled || in.held >= wanted) continue;
      int32_t shortfall = wanted - in.held;
      LibAssert(shortfall % frameBytes == 0, kPath, "PullInputStreamData", "leftlength");
      // The held bytes are copied over before the old buffer is freed. If the allocation fails,
      // the input keeps its old buffer and count, and PullData mixes correspondingly less.
      if (!in.buffer || in.capacity < wanted) {
        void* grown = AllocBuffer(uint32_t(wanted), false);
        if (!grown) continue;
        if (in.held > 0) memcpy(grown, in.buffer, size_t(in.held));
        FreeBuffer(in.buffer);
        in.buffer = grown;
        in.capacity = wanted;
      }
      AudioDeviceReport request = Request(static_cast<uint8_t*>(in.buffer) + in.held, shortfall, i);
      if (PinAndNotifyObserver(iOwner, this, kAudioReportMixerInput, &request)) {
        MediaLog(kMediaLogTrace, 100, "audiomixer %X pulled inputstream idx %d, max %d, left %d, filled %d\n",
                 LogHex(this), i, wanted, in.held, request.length);
        LibAssert(request.length <= shortfall && request.length % frameBytes == 0, kPath, "PullInputStreamData",
                  "filledlength");
        // Only whole frames inside the offered space are added, so held cannot pass wanted.
        in.held += std::clamp(request.length, 0, shortfall) / frameBytes * frameBytes;
      }
    }
  }

  // The unit's render callback, where a bus is an input index. It uses the inputs without a lock
  // because it runs as part of PullData's render.
  static OSStatus PullInputStream(void* context, uint32_t* flags, const AudioTimeStamp*, uint32_t bus,
                                  uint32_t frames, AudioBufferList* data) {
    auto* self = static_cast<AudioMixerImp*>(context);
    const uint32_t frameBytes = self->iFormat.GetBytesOfInterleavedSample();
    uint32_t size = data && data->numberBuffers ? data->buffers[0].dataByteSize : 0;
    MediaLog(kMediaLogTrace, 100, "audiomixer pullinput bus %d, frames %d, bytesize %d, packlen %d\n", bus, frames, size,
             frameBytes);
    bool validBus = bus < uint32_t(self->iInputCount);
    LibAssert(validBus, kPath, "PullInputStream", "busnumber");
    bool validData = data && data->buffers[0].data && size > 0 && size % frameBytes == 0;
    LibAssert(validData, kPath, "PullInputStream", "iodata");
    if (!validBus || !validData) return kStatusParam;
    Input& in = self->iInputs[bus];
    if (!in.enabled) {
      *flags |= kRenderOutputIsSilence;
      return kNoErr;
    }
    // PullData has already cut the render to the smallest amount held, so the buffer covers this
    // size without padding.
    if (self->iInputSync) {
      LibAssert(in.held >= int32_t(size), kPath, "PullInputStream", "input length");
      self->TakeFront(in, data->buffers[0].data, int32_t(size), "PullInputStream");
      return kNoErr;
    }
    // Zeroed first because the answered length is not used afterwards: an owner that writes 1000
    // of 4096 bytes, or none at all, leaves zeros in the rest.
    memset(data->buffers[0].data, 0, size);
    AudioDeviceReport request = self->Request(data->buffers[0].data, int32_t(size), int32_t(bus));
    PinAndNotifyObserver(self->iOwner, self, kAudioReportMixerInput, &request);
    MediaLog(kMediaLogTrace, 100, "audiomixer pullosberver idx %d, length %d\n", bus, request.length);
    return kNoErr;
  }

  // Sets the number of inputs first, since the loops address them by index up to that count, and
  // sets formats, callbacks and slice size before initialize().
  AudioUnit* CreateMixerAudioUnit() {
    AudioUnit* unit = CreateAudioUnitInstance(kUnitTypeMixer, kSubTypeMultiChannelMixer);
    if (!unit) return nullptr;
    uint32_t count = uint32_t(iInputCount);
    Check(unit->setProperty(kPropertyElementCount, kScopeInput, 0, &count, sizeof count), "CreateMixerAudioUnit",
          "elementCnt");
    for (uint32_t i = 0; i < count; ++i) {
      // The unit holds this mixer as callback context, so it must not outlive the mixer; the
      // destructor disposes of it.
      RenderCallbackStruct cb{PullInputStream, this};
      Check(unit->setProperty(kPropertySetRenderCallback, kScopeInput, i, &cb, sizeof cb), "CreateMixerAudioUnit",
            "callback");
    }
    for (uint32_t i = 0; i < count; ++i) {
      Check(unit->setProperty(kPropertyStreamFormat, kScopeInput, i, &iDesc, sizeof iDesc), "CreateMixerAudioUnit",
            "streamFmt");
      Check(unit->setParameter(kMixerParamEnable, kScopeInput, i, 0.0f), "CreateMixerAudioUnit", "enable");
    }
    Check(unit->setProperty(kPropertyStreamFormat, kScopeOutput, 0, &iDesc, sizeof iDesc), "CreateMixerAudioUnit",
          "outFmt");
    uint32_t slice = kMaxFramesPerSlice;
    Check(unit->setProperty(kPropertyMaximumFramesPerSlice, kScopeGlobal, 0, &slice, sizeof slice),
          "CreateMixerAudioUnit", "sliceFrame");
    Check(unit->initialize(), "CreateMixerAudioUnit", "init");
    return unit;
  }

  AudioUnit* iUnit = nullptr;
  double iSampleTime = 0;
  // Must not be held while the owner is notified: the owner may call ConfigInputStream from inside
  // its answer, which takes this lock.
  platform::Mutex iConfigLock;
  Config iWanted GUARDED_BY(iConfigLock);
  bool iWantedChanged GUARDED_BY(iConfigLock) = false;
  Config iApplied;  // the pulling side's copy of what it last took over
  Input iInputs[kMaxInputs];
  AudioStreamFormat iFormat;
  StreamDescription iDesc;
  // Not owned: the destructor leaves it alone, and it has to stay valid for as long as pulls run.
  MediaLibrary::ObserverAnchor* iOwner;
};

int32_t CreateAudioMixer(const AudioStreamFormat& format, int32_t inputs, bool inputSync,
                         MediaLibrary::ObserverAnchor* owner, MediaLibrary::AudioMixer** mixer) {
  if (!mixer) return kBaseBadArgument;
  *mixer = nullptr;
  // PullData hands the unit one buffer with all channels and counts in interleaved frames, so
  // separate channel buffers are refused here.
  if (format.formatCode != MediaLibrary::kFormatCodePCM || (format.flags & MediaLibrary::kFormatFlagNonInterleaved))
    return kDeviceFormatMismatch;
  if (inputs < 1 || inputs > kMaxInputs || !owner) return kBaseBadArgument;
  auto* m = new AudioMixerImp(format, inputs, inputSync, owner);
  MediaLog(kMediaLogInfo, 100, "audiomixer created %X, inputnum %d, inputsync %d\n", LogHex(m), inputs, inputSync);
  *mixer = m;
  return 0;
}

// Pulling must have stopped before this call, because the destructor frees the input buffers
// without any lock. Null is accepted.
void ReleaseAudioMixer(MediaLibrary::AudioMixer* mixer) {
  MediaLog(kMediaLogInfo, 100, "audiomixer release %X\n", LogHex(mixer));
  delete mixer;
}

int32_t ConfigInputStream(MediaLibrary::AudioMixer* mixer, int32_t index, bool enable, float volume) {
  // The downcast is valid for mixers from CreateAudioMixer, which builds this class.
  return mixer ? static_cast<AudioMixerImp*>(mixer)->ConfigInputStream(index, enable, volume) : kBaseBadArgument;
}

int32_t GetInputStreamConfig(MediaLibrary::AudioMixer* mixer, int32_t index, bool* enabled, float* volume) {
  return mixer ? static_cast<AudioMixerImp*>(mixer)->GetInputStreamConfig(index, enabled, volume) : kBaseBadArgument;
}

void SetOutputVolume(MediaLibrary::AudioMixer* mixer, float volume) {
  if (mixer) static_cast<AudioMixerImp*>(mixer)->SetOutputVolume(volume);
}

float GetOutputVolume(MediaLibrary::AudioMixer* mixer) {
  return mixer ? static_cast<AudioMixerImp*>(mixer)->GetOutputVolume() : 0.0f;
}
