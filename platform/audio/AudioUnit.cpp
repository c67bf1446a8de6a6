/*
 * Looks up audio components in a fixed table, makes units from them and runs the two kinds: an I/O
 * unit paced by simulated hardware and a mixer pulled by its caller. A unit is configured through
 * setProperty and then initialized; an I/O unit is started after that. Each I/O period announces
 * captured audio to the input callback, which fetches it with render, and then asks the render
 * callback for play-out audio. The periods run on the unit's own thread, or in step mode when the
 * hardware is pumped. One process-wide fault record can make calls fail on purpose.
 */
#include "platform/audio/AudioUnit.h"

#include <chrono>
#include <cstring>

#include "platform/audio/AudioHardware.h"
#include "platform/audio/Pcm.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform::audio {
namespace {

const ComponentDescription kComponents[] = {
    {kUnitTypeOutput, kSubTypeRemoteIO, kManufacturerPlatform, 0, 0},
    {kUnitTypeOutput, kSubTypeVoiceProcessingIO, kManufacturerPlatform, 0, 0},
    {kUnitTypeMixer, kSubTypeMultiChannelMixer, kManufacturerPlatform, 0, 0},
};

std::atomic<int> g_liveUnits{0};

// A zero field in want matches anything, so a description with just a type finds its subtypes one
// after another. The flags and flagsMask fields take no part.
bool matches(const ComponentDescription& c, const ComponentDescription& want) {
  if (want.type && want.type != c.type) return false;
  if (want.subType && want.subType != c.subType) return false;
  if (want.manufacturer && want.manufacturer != c.manufacturer) return false;
  return true;
}

}  // namespace

AudioUnitFaults& audioUnitFaults() {
  static AudioUnitFaults faults;
  return faults;
}

int liveAudioUnits() { return g_liveUnits.load(); }

// The search resumes one entry past the given handle, so feeding each result back in walks the
// table in order. For type auou without a subtype it yields RemoteIO, then voice processing, then
// null.
AudioComponent findNextComponent(AudioComponent after, const ComponentDescription& description) {
  const ComponentDescription* begin = kComponents;
  const ComponentDescription* end = kComponents + std::size(kComponents);
  const ComponentDescription* it = after ? after + 1 : begin;
  for (; it >= begin && it < end; ++it) {
    if (it->subType == audioUnitFaults().missingSubType) continue;
    if (matches(*it, description)) return it;
  }
  return nullptr;
}

OSStatus newComponentInstance(AudioComponent component, AudioUnit** unit) {
  if (!component || !unit) return kStatusParam;
  *unit = nullptr;
  // The pointer is already cleared here, so an injected failure leaves the caller with null and
  // not an old value.
  if (audioUnitFaults().instance) return audioUnitFaults().instance;
  if (component->type == kUnitTypeMixer)
    *unit = new MixerUnit();
  else
    *unit = new IOUnit(component->subType);
  return kNoErr;
}

OSStatus disposeComponentInstance(AudioUnit* unit) {
  if (!unit) return kStatusParam;
  delete unit;
  return kNoErr;
}

OSStatus AudioUnit::setParameter(uint32_t, uint32_t, uint32_t, float) { return kStatusInvalidProperty; }
OSStatus AudioUnit::getParameter(uint32_t, uint32_t, uint32_t, float*) { return kStatusInvalidProperty; }
OSStatus AudioUnit::uninitialize() {
  initialized_ = false;
  return kNoErr;
}

// ---------------------------------------------------------------------------------------------------------
// I/O unit

IOUnit::IOUnit(uint32_t subType) : AudioUnit(kUnitTypeOutput, subType) { ++g_liveUnits; }

// Stopping first keeps a period from running on a half-destroyed unit. joinThread then deals with
// a thread left over when outputStop was called from the unit's own thread, because destroying a
// std::thread that is still joinable ends the process.
IOUnit::~IOUnit() {
  outputStop();
  joinThread();
  --g_liveUnits;
}

OSStatus IOUnit::setProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) {
  if (!data) return kStatusParam;
  if (audioUnitFaults().failingProperty == id) return kStatusInvalidProperty;
  if (element > 1) return kStatusInvalidElement;
  switch (id) {
    case kPropertyStreamFormat: {
      if (size < sizeof(StreamDescription)) return kStatusParam;
      // A running period sizes its buffers from the formats, so they must not change under it.
      if (running_) return kStatusUninitialized;
      StreamDescription d;
      memcpy(&d, data, sizeof d);
      if (!isSupportedPcm(d)) return kStatusFormatNotSupported;
      if (element == 0 && scope == kScopeInput) {
        playFormat_ = d;
        playFormatSet_ = true;
      } else if (element == 1 && scope == kScopeOutput) {
        captureFormat_ = d;
        captureFormatSet_ = true;
      } else {
        return kStatusInvalidProperty;  // the hardware sides are fixed
      }
      return kNoErr;
    }
    case kPropertySetRenderCallback:
      if (size < sizeof(RenderCallbackStruct) || element != 0) return kStatusParam;
      memcpy(&render_, data, sizeof render_);
      return kNoErr;
    case kPropertySetInputCallback:
      if (size < sizeof(RenderCallbackStruct) || element != 1) return kStatusParam;
      memcpy(&input_, data, sizeof input_);
      return kNoErr;
    case kPropertyEnableIO: {
      // Size is judged before state: 3 bytes answer kStatusParam even on an initialized unit. The
      // switches are fixed from then on because initialize chooses the default formats by them.
      if (size < 4 || initialized_) return size < 4 ? kStatusParam : kStatusUninitialized;
      uint32_t v;
      memcpy(&v, data, 4);
      (element == 1 ? inputEnabled_ : outputEnabled_) = v ? 1 : 0;
      return kNoErr;
    }
    default:
      return kStatusInvalidProperty;
  }
}

OSStatus IOUnit::getProperty(uint32_t id, uint32_t scope, uint32_t element, void* data, uint32_t* size) {
  if (!data || !size) return kStatusParam;
  if (id == kPropertyStreamFormat && *size >= sizeof(StreamDescription)) {
    const StreamDescription& d = (element == 1 && scope == kScopeOutput) ? captureFormat_ : playFormat_;
    memcpy(data, &d, sizeof d);
    *size = sizeof d;
    return kNoErr;
  }
  if (id == kPropertyEnableIO && *size >= 4) {
    uint32_t v = element == 1 ? inputEnabled_ : outputEnabled_;
    memcpy(data, &v, 4);
    *size = 4;
    return kNoErr;
  }
  return kStatusInvalidProperty;
}

OSStatus IOUnit::initialize() {
  if (audioUnitFaults().initialize) return audioUnitFaults().initialize;
  // The order matters: the capture default is a copy of the play-out format, which must be filled
  // in first. With both directions enabled and neither format set, both become 44.1 kHz 16-bit
  // stereo. A default counts as set, so a later initialize keeps it.
  if (outputEnabled_ && !playFormatSet_) playFormat_ = pcmDescription(44100, 2, 16), playFormatSet_ = true;
  if (inputEnabled_ && !captureFormatSet_) captureFormat_ = playFormat_, captureFormatSet_ = true;
  initialized_ = true;
  return kNoErr;
}

OSStatus IOUnit::uninitialize() {
  outputStop();
  initialized_ = false;
  return kNoErr;
}

// Works from inside the input callback: it copies the frames runPeriod has just captured and takes
// no lock, since runPeriod holds periodMutex_ around the callback. Nothing is consumed, so a
// second call in the same period copies from the start again.
OSStatus IOUnit::render(uint32_t* flags, const AudioTimeStamp*, uint32_t bus, uint32_t frames,
                        AudioBufferList* data) {
  if (bus != 1 || !inputEnabled_) return kStatusNoConnection;
  if (!data || data->numberBuffers < 1 || !data->buffers[0].data) return kStatusParam;
  if (audioUnitFaults().render) return audioUnitFaults().render;
  // Copies the smallest of what was asked for, what was captured and what fits. For 320 captured
  // frames of 16-bit mono that is 640 bytes, or 400 if the buffer holds just 400; dataByteSize
  // then tells the caller how much arrived.
  uint32_t bytes = std::min<uint32_t>(frames, capturedFrames_) * captureFormat_.bytesPerFrame;
  bytes = std::min(bytes, data->buffers[0].dataByteSize);
  memcpy(data->buffers[0].data, captured_.data(), bytes);
  data->buffers[0].dataByteSize = bytes;
  if (flags) *flags &= ~kRenderOutputIsSilence;
  return kNoErr;
}

OSStatus IOUnit::outputStart() {
  if (!initialized_) return kStatusUninitialized;
  if (audioUnitFaults().start) return audioUnitFaults().start;
  if (running_) return kNoErr;
  // A stop from the unit's own thread leaves that thread unjoined. It is collected here, because
  // assigning over a joinable std::thread ends the process.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  // Set before the unit is attached or its thread starts, which both read it; not under the period's lock,
  // which the callbacks hold.
  auto hardware = AudioHardware::shared();
  hardware_ = hardware;
  running_ = true;
  hardware->attach(this);
  // Step mode needs no thread: the periods come from pumping the hardware the unit is attached to.
  if (!hardware->stepMode()) {
    if (thread_.joinable()) thread_.detach();
    // The thread holds its own shared_ptr, so the hardware lives at least as long as the loop.
    thread_ = std::thread([this, hardware] { threadLoop(hardware); });
  }
  return kNoErr;
}

OSStatus IOUnit::outputStop() {
  // The exchange lets one caller through, so detaching happens once per start. Clearing the flag
  // first is also what makes threadLoop leave after its current period.
  if (!running_.exchange(false)) return kNoErr;
  if (hardware_) hardware_->detach(this);
  // Stopping from the unit's own thread must not wait for itself; the thread ends after this period.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  return kNoErr;
}

void IOUnit::joinThread() {
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
}

// Deadlines advance from the previous deadline, not from the time of waking, so callback time does
// not add up as drift: with 5 ms periods, 2 ms of work leaves 3 ms of sleep. After an overlong
// period sleep_until returns at once until the loop has caught up.
void IOUnit::threadLoop(const std::shared_ptr<AudioHardware>& hardware) {
  auto next = std::chrono::steady_clock::now();
  while (running_) {
    runPeriod();
    next += std::chrono::milliseconds(hardware->periodMs());
    std::this_thread::sleep_until(next);
  }
}

// Holds periodMutex_ throughout, callbacks included, so periods do not overlap. The running flag
// is looked at after locking, since the unit may have been stopped during the wait.
void IOUnit::runPeriod() {
  platform::MutexLock lock(periodMutex_);
  if (!running_ || !hardware_) return;
  AudioHardware* hardware = hardware_.get();
  double seconds = hardware->periodMs() / 1000.0;
  if (inputEnabled_ && captureFormatSet_) {
    // The fraction of a frame is carried over so that the long-run rate is exact. At 44.1 kHz a 5
    // ms period is 220.5 frames: the first gives 220 and carries 0.5, the next gives 221 and
    // carries 0.
    double exact = captureFormat_.sampleRate * seconds + captureCarry_;
    auto frames = uint32_t(exact);
    captureCarry_ = exact - frames;
    captured_.assign(size_t(frames) * captureFormat_.bytesPerFrame, 0);
    hardware->fillCapture(captureFormat_, frames, captured_.data());
    // Set before the callback, because render reads it to limit its copy.
    capturedFrames_ = frames;
    if (input_.callback) {
      AudioTimeStamp ts;
      ts.sampleTime = captureSampleTime_;
      ts.flags = kTimeStampSampleTimeValid;
      uint32_t flags = 0;
      input_.callback(input_.context, &flags, &ts, 1, frames, nullptr);
    }
    captureSampleTime_ += frames;
  }
  // The input callback may have stopped the unit, and then no play-out is asked for.
  if (!running_) return;
  if (outputEnabled_ && playFormatSet_ && render_.callback) {
    double exact = playFormat_.sampleRate * seconds + playCarry_;
    auto frames = uint32_t(exact);
    playCarry_ = exact - frames;
    playBuffer_.assign(size_t(frames) * playFormat_.bytesPerFrame, 0);
    AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {playFormat_.channelsPerFrame, uint32_t(playBuffer_.size()), playBuffer_.data()};
    AudioTimeStamp ts;
    ts.sampleTime = playSampleTime_;
    ts.flags = kTimeStampSampleTimeValid;
    uint32_t flags = 0;
    OSStatus st = render_.callback(render_.context, &flags, &ts, 0, frames, &list);
    // A failed or silent period is still delivered, as zeros, so the play-out keeps its length.
    if (st != kNoErr || (flags & kRenderOutputIsSilence)) std::fill(playBuffer_.begin(), playBuffer_.end(), 0);
    hardware->deliverPlayout(playFormat_, playBuffer_.data(), playBuffer_.size(), this);
    playSampleTime_ += frames;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Mixer unit

MixerUnit::MixerUnit() : AudioUnit(kUnitTypeMixer, kSubTypeMultiChannelMixer) {
  inputs_.resize(8);
  outputFormat_ = pcmDescription(44100, 2, 16);
  for (auto& in : inputs_) in.format = outputFormat_;
}

OSStatus MixerUnit::setProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) {
  if (!data) return kStatusParam;
  if (audioUnitFaults().failingProperty == id) return kStatusInvalidProperty;
  switch (id) {
    case kPropertyElementCount: {
      if (scope != kScopeInput || size < 4 || initialized_) return kStatusParam;
      uint32_t n;
      memcpy(&n, data, 4);
      if (n < 1 || n > 64) return kStatusParam;
      // Shrinking drops the settings of the inputs past the end; growing keeps the existing ones.
      // New inputs have formatID 0 and take the output format as it is now, so a later change of
      // the output format does not reach them.
      inputs_.resize(n);
      for (auto& in : inputs_)
        if (in.format.formatID == 0) in.format = outputFormat_;
      return kNoErr;
    }
    case kPropertySetRenderCallback:
      if (element >= inputs_.size() || size < sizeof(RenderCallbackStruct)) return kStatusInvalidElement;
      memcpy(&inputs_[element].callback, data, sizeof(RenderCallbackStruct));
      return kNoErr;
    case kPropertyStreamFormat: {
      if (size < sizeof(StreamDescription) || initialized_) return kStatusParam;
      StreamDescription d;
      memcpy(&d, data, sizeof d);
      if (!isSupportedPcm(d)) return kStatusFormatNotSupported;
      if (scope == kScopeInput) {
        if (element >= inputs_.size()) return kStatusInvalidElement;
        inputs_[element].format = d;
      } else if (scope == kScopeOutput && element == 0) {
        outputFormat_ = d;
      } else {
        return kStatusInvalidElement;
      }
      return kNoErr;
    }
    case kPropertyMaximumFramesPerSlice:
      if (size < 4) return kStatusParam;
      memcpy(&maxFrames_, data, 4);
      return kNoErr;
    default:
      return kStatusInvalidProperty;
  }
}

OSStatus MixerUnit::getProperty(uint32_t id, uint32_t scope, uint32_t element, void* data, uint32_t* size) {
  if (!data || !size) return kStatusParam;
  if (id == kPropertyElementCount && *size >= 4) {
    uint32_t n = scope == kScopeInput ? uint32_t(inputs_.size()) : 1;
    memcpy(data, &n, 4);
    return kNoErr;
  }
  if (id == kPropertyStreamFormat && *size >= sizeof(StreamDescription)) {
    if (scope == kScopeInput && element >= inputs_.size()) return kStatusInvalidElement;
    memcpy(data, scope == kScopeInput ? &inputs_[element].format : &outputFormat_, sizeof(StreamDescription));
    return kNoErr;
  }
  return kStatusInvalidProperty;
}

OSStatus MixerUnit::setParameter(uint32_t id, uint32_t scope, uint32_t element, float value) {
  if (scope == kScopeOutput && id == kMixerParamVolume && element == 0) {
    outputVolume_ = value;
    return kNoErr;
  }
  if (scope != kScopeInput || element >= inputs_.size()) return kStatusInvalidElement;
  if (id == kMixerParamVolume) inputs_[element].volume = value;
  else if (id == kMixerParamEnable) inputs_[element].enable = value;
  else return kStatusInvalidProperty;
  return kNoErr;
}

OSStatus MixerUnit::getParameter(uint32_t id, uint32_t scope, uint32_t element, float* value) {
  if (!value) return kStatusParam;
  if (scope == kScopeOutput && id == kMixerParamVolume && element == 0) {
    *value = outputVolume_;
    return kNoErr;
  }
  if (scope != kScopeInput || element >= inputs_.size()) return kStatusInvalidElement;
  if (id == kMixerParamVolume) *value = inputs_[element].volume;
  else if (id == kMixerParamEnable) *value = inputs_[element].enable;
  else return kStatusInvalidProperty;
  return kNoErr;
}

// Inputs without a callback are checked too. Setting the output and two inputs to 16 kHz mono
// while the count is still eight fails, because the other six stay at 44.1 kHz stereo. Sample type
// and width may differ, since readSample goes by each input's own format.
OSStatus MixerUnit::initialize() {
  if (audioUnitFaults().initialize) return audioUnitFaults().initialize;
  // The stand-in mixes without converting: every input must have the output's layout.
  for (auto& in : inputs_)
    if (in.format.channelsPerFrame != outputFormat_.channelsPerFrame ||
        in.format.sampleRate != outputFormat_.sampleRate)
      return kStatusFormatNotSupported;
  initialized_ = true;
  return kNoErr;
}

OSStatus MixerUnit::render(uint32_t* flags, const AudioTimeStamp* ts, uint32_t bus, uint32_t frames,
                           AudioBufferList* data) {
  if (!initialized_) return kStatusUninitialized;
  if (bus != 0 || !data || data->numberBuffers < 1 || !data->buffers[0].data) return kStatusParam;
  if (audioUnitFaults().render) return audioUnitFaults().render;
  // Checked before the buffer size, so an oversized request gets this status even when the buffer
  // is too small as well.
  if (frames > maxFrames_) return kStatusTooManyFrames;
  const uint32_t channels = outputFormat_.channelsPerFrame;
  if (data->buffers[0].dataByteSize < frames * outputFormat_.bytesPerFrame) return kStatusParam;
  // Summing in float lets the running total pass the 16-bit limits, as with two inputs at 30000;
  // the cut to range comes when the result is written.
  sum_.assign(size_t(frames) * channels, 0.0f);
  for (uint32_t i = 0; i < inputs_.size(); ++i) {
    Input& in = inputs_[i];
    if (in.enable == 0.0f || !in.callback.callback) continue;
    scratch_.assign(size_t(frames) * in.format.bytesPerFrame, 0);
    AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {in.format.channelsPerFrame, uint32_t(scratch_.size()), scratch_.data()};
    uint32_t inFlags = 0;
    // An input that fails or reports silence adds nothing, and the others are still mixed. Its
    // index is passed as the bus, so one callback can serve several inputs.
    if (in.callback.callback(in.callback.context, &inFlags, ts, i, frames, &list) != kNoErr) continue;
    if (inFlags & kRenderOutputIsSilence) continue;
    for (size_t s = 0; s < sum_.size(); ++s) sum_[s] += readSample(in.format, scratch_.data(), s) * in.volume;
  }
  for (size_t s = 0; s < sum_.size(); ++s) writeSample(outputFormat_, data->buffers[0].data, s, sum_[s] * outputVolume_);
  data->buffers[0].dataByteSize = frames * outputFormat_.bytesPerFrame;
  if (flags) *flags &= ~kRenderOutputIsSilence;
  return kNoErr;
}

}  // namespace platform::audio
