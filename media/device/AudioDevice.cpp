#include "media/device/AudioDevice.h"

#include <algorithm>
#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/device/AudioDeviceInternal.h"
#include "media/device/AudioFormat.h"
#include "media/device/AudioSession.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/core/Dispatch.h"

using MediaLibrary::AudioStreamFormat;
using namespace platform::audio;

namespace {

constexpr const char* kPath = "media/device/AudioDevice";

}  // namespace

class AudioDeviceImp : public MediaLibrary::AudioDevice {
 public:
  AudioDeviceImp(int32_t kind, const AudioStreamFormat& format, int32_t hint, MediaLibrary::ObserverAnchor* owner)
      : AudioDevice(kind), iHint(hint), iFormat(format), iOwner(owner) {
    if (kind == kAudioDeviceCapture && AudioDeviceProcessors().create) iProcessor = AudioDeviceProcessors().create(format);
    iDelay = GetSessionDelay(kind == kAudioDeviceCapture ? 1 : 2);
  }
  ~AudioDeviceImp() override {
    if (iProcessor && AudioDeviceProcessors().release) AudioDeviceProcessors().release(iProcessor);
  }

  int32_t GetParameter(int32_t code, void* value) override {
    if (!value) return kBaseBadArgument;
    switch (code) {
      case 1: memcpy(value, &iVolume, sizeof iVolume); return 0;
      case 2: memcpy(value, &iFormat, sizeof iFormat); return 0;
      case 3: memcpy(value, &iDelay, sizeof iDelay); return 0;
      default: return kDeviceNotHandled;
    }
  }
  int32_t SetParameter(int32_t code, const void* value) override {
    if (!value) return kBaseBadArgument;
    if (code != 1) return kDeviceNotHandled;
    float v;
    memcpy(&v, value, sizeof v);
    iVolume = std::clamp(v, 0.0f, 1.0f);
    return 0;
  }
  void* GetProcessor() override { return iProcessor; }
  void SetStarted(bool started) { iStarted = started; }

  int32_t iHint;
  AudioStreamFormat iFormat;
  MediaLibrary::ObserverAnchor* iOwner;
  void* iProcessor = nullptr;
  uint32_t iDelay = 0;
  float iVolume = 1.0f;
};

AudioDeviceGlobals& DeviceGlobals() {
  static auto* g = new AudioDeviceGlobals;  // audio threads may report until the process ends
  return *g;
}

AudioDeviceProcessorHooks& AudioDeviceProcessors() {
  static AudioDeviceProcessorHooks hooks;
  return hooks;
}

const AudioStreamFormat& AudioDeviceFormat() {
  static const AudioStreamFormat format{MediaLibrary::kFormatCodePCM, 0, 44100, 2, 16, 1, 0, 0, 0, 0, 0};
  return format;
}

namespace {

void RunOnMain(const std::function<void()>& block) {
  if (IsInMainThread())
    block();
  else
    platform::DispatchQueue::main()->sync(block);
}

bool SameClass(int32_t a, int32_t b) {
  auto voice = [](int32_t t) { return t == 2 || t == 3; };
  return voice(a) == voice(b);
}

OSStatus AudioUnitInputCapture(void* context, uint32_t* flags, const AudioTimeStamp* ts, uint32_t bus,
                               uint32_t frames, AudioBufferList*) {
  MediaLog(kMediaLogTrace, 100, "audiodevice inputcapture au %X, bus %d, frames %d\n", LogHex(context), bus, frames);
  if (frames == 0) return 0;
  auto& g = DeviceGlobals();
  auto* unit = static_cast<AudioUnit*>(context);
  MediaLibrary::ObserverAnchor* owner;
  AudioStreamFormat format;
  void* processor;
  AudioDeviceImp* device;
  g.lock.Lock(0);
  if (unit != g.unit || !g.capture || (g.unitType != 2 && g.unitType != 3)) {
    MediaLog(kMediaLogError, 102, "audiodevice inputcapture invalid au %X gAU %X inputDev %X\n", LogHex(unit),
             LogHex(g.unit), LogHex(g.capture));
    g.lock.Unlock();
    return 0;
  }
  device = g.capture;
  g.captureThread = std::this_thread::get_id();
  owner = device->iOwner;
  format = device->iFormat;
  processor = device->iProcessor;
  g.lock.Unlock();

  uint32_t bytes = frames * format.channels * format.bitsPerSample / 8;
  void* buffer = AllocBuffer(bytes, false);
  AudioBufferList list;
  list.numberBuffers = 1;
  list.buffers[0] = {format.channels, bytes, buffer};
  OSStatus status = buffer ? unit->render(flags, ts, bus, frames, &list) : kStatusParam;
  if (status != kNoErr) {
    MediaLog(kMediaLogPlatformError, 102, "audiodevice render input %X, error %d\n", LogHex(unit), int(status));
  } else if (owner) {
    int32_t length = static_cast<int32_t>(list.buffers[0].dataByteSize);
    bool deliver = true;
    if (processor && AudioDeviceProcessors().process) {
      int32_t outLength = length;
      int32_t ret = AudioDeviceProcessors().process(processor, buffer, length, &outLength);
      if (ret != 0) {
        MediaLog(kMediaLogPlatformError, 102, "audiodevice process data failed ret %d, inlen %d, outlen %d\n", ret,
                 length, outLength);
        deliver = false;
      } else {
        LibAssert(outLength <= length, kPath, "AudioUnitInputCapture", "outlength");
        length = std::min(outLength, length);
      }
    }
    if (deliver) {
      AudioDeviceReport report{};
      report.format = format;
      report.data = buffer;
      report.length = length;
      PinAndNotifyObserver(owner, device, kAudioReportCapture, &report);
    }
  }
  FreeBuffer(buffer);
  g.lock.Lock(0);
  g.captureThread = std::thread::id();
  g.lock.Unlock();
  return 0;
}

OSStatus AudioUnitOutputCallback(void* context, uint32_t* flags, const AudioTimeStamp* ts, uint32_t bus,
                                 uint32_t frames, AudioBufferList* data) {
  MediaLog(kMediaLogTrace, 100, "audiodevice outputcallback au %X, bus %d, frames %d\n", LogHex(context), bus, frames);
  if (frames == 0) return 0;
  uint32_t begin = PlatTickCountMs();
  auto& g = DeviceGlobals();
  auto* unit = static_cast<AudioUnit*>(context);
  g.lock.Lock(0);
  if (unit != g.unit || !g.playout || (g.unitType != 1 && g.unitType != 3)) {
    g.lock.Unlock();
    if (flags) *flags |= kRenderOutputIsSilence;
    return 0;
  }
  AudioDeviceImp* device = g.playout;
  g.playoutThread = std::this_thread::get_id();
  MediaLibrary::ObserverAnchor* owner = device->iOwner;
  AudioStreamFormat format = device->iFormat;
  g.lock.Unlock();

  bool called = false;
  if (owner && data && data->numberBuffers > 0 && data->buffers[0].dataByteSize > 0 && data->buffers[0].data) {
    memset(data->buffers[0].data, 0, data->buffers[0].dataByteSize);
    AudioDeviceReport report{};
    report.format = format;
    report.sampleTime = ts ? static_cast<float>(ts->sampleTime) : 0.0f;
    report.data = data->buffers[0].data;
    report.length = static_cast<int32_t>(data->buffers[0].dataByteSize);
    report.last = 0;
    called = PinAndNotifyObserver(owner, device, kAudioReportPlayout, &report);
  }
  g.lock.Lock(0);
  g.playoutThread = std::thread::id();
  g.lock.Unlock();
  if (!called && flags) *flags |= kRenderOutputIsSilence;
  MediaLog(kMediaLogTrace, 100, "audiodevice pulloutput taken ms %d\n", int(PlatTickCountMs() - begin));
  return 0;
}

int32_t SetUnitProperty(AudioUnit* unit, uint32_t property, uint32_t scope, uint32_t element, const void* value,
                        uint32_t size) {
  MediaLog(kMediaLogTrace, 100, "audiounit %X setproperty %X, scope %d, element %d\n", LogHex(unit), property, scope,
           element);
  OSStatus status = unit->setProperty(property, scope, element, value, size);
  if (status != kNoErr) {
    MediaLog(kMediaLogPlatformError, 100, "audiounit %X setproperty %X err %X scope %d element %d\n", LogHex(unit),
             property, unsigned(status), scope, element);
    return kDevicePropertyFailed;
  }
  return 0;
}

AudioDeviceImp* AsOpenDevice(MediaLibrary::AudioDevice* device, int32_t kind) {
  auto& g = DeviceGlobals();
  AudioDeviceImp* open = kind == kAudioDeviceCapture ? g.capture : g.playout;
  return device && device == open ? open : nullptr;
}

// Starts units for the wanted directions, reusing a unit of the right class.
int32_t StartAudioDevicesInternal(bool capture, bool playout) {
  auto& g = DeviceGlobals();
  LibAssert(capture || playout, kPath, "StartAudioDevicesInternal", "argu input %d output %d", capture, playout);
  int32_t newType = capture && playout ? 3 : capture ? 2 : 1;
  AudioUnit* old = nullptr;
  g.lock.Lock(0);
  if (g.unit && SameClass(g.unitType, newType)) {
    MediaLog(kMediaLogInfo, 102, "audiodevice skip start curtype %d au %X startype %d\n", g.unitType, LogHex(g.unit),
             newType);
    g.unitType = newType;
    g.lock.Unlock();
    return 0;
  }
  old = g.unit;
  g.unit = nullptr;
  g.unitType = newType;
  g.lock.Unlock();
  if (old) {
    SwitchAudioUnit(old, false);
    DisposeAudioUnit(&old);
  }

  AudioUnit* unit = nullptr;
  if (IsAudioSessionActive()) {
    bool record = capture || GetAudioRoute() == kAudioRouteReceiver;
    SetAudioCategory(record ? kCategoryPlayAndRecord : kCategoryMediaPlayback, false);
    int32_t hint = capture && g.capture ? g.capture->iHint : g.playout ? g.playout->iHint : 0;
    ApplyBufferDurationRule(hint, capture);
    if (newType == 1 && g.playout && g.backup) {
      unit = g.backup;
      g.backup = nullptr;
      if (unit->outputStart() != kNoErr) {
        MediaLog(kMediaLogPlatformError, 102, "audiounit startoutput %X err %d\n", LogHex(unit), -1);
        unit->uninitialize();
        DisposeAudioUnit(&unit);
      } else {
        MediaLog(kMediaLogInfo, 102, "audiodevice use backup au %X for starting\n", LogHex(unit));
      }
    } else {
      unit = CreateAudioUnitForType(newType, capture && g.capture ? &g.capture->iFormat : nullptr,
                                    &AudioDeviceFormat(), true);
      // The unit becomes current before it runs, so its first periods already reach the owners.
      g.lock.Lock(0);
      g.unit = unit;
      g.lock.Unlock();
      if (unit && SwitchAudioUnit(unit, true) != 0) {
        g.lock.Lock(0);
        g.unit = nullptr;
        g.lock.Unlock();
        DisposeAudioUnit(&unit);
      }
    }
  }
  g.lock.Lock(0);
  g.unit = unit;
  if (!unit) g.unitType = 0;
  g.lock.Unlock();
  MediaLog(kMediaLogInfo, 102, "audiodevice startinternal autype %d au %X\n", g.unitType, LogHex(unit));
  return unit ? 0 : kDeviceUnitFailed;
}

void SetOpenStarted(int32_t kind, bool started) {
  auto& g = DeviceGlobals();
  AudioDeviceImp* d = kind == kAudioDeviceCapture ? g.capture : g.playout;
  if (d) d->SetStarted(started);
}

bool OnCallbackThread(std::thread::id caller) {
  auto& g = DeviceGlobals();
  return caller == g.captureThread || caller == g.playoutThread;
}

int32_t StartStep(bool captureRequested, bool playoutRequested, std::thread::id caller, bool* pending) {
  auto& g = DeviceGlobals();
  bool capture = captureRequested || (g.capture && g.capture->IsStarted());
  bool playout = playoutRequested || (g.playout && g.playout->IsStarted());
  if (!capture && !playout) return 0;
  if (g.unit) {
    g.lock.Lock(0);
    if (OnCallbackThread(caller)) {
      g.pending = true;
      *pending = true;
      if (capture) SetOpenStarted(kAudioDeviceCapture, true);
      if (playout) SetOpenStarted(kAudioDevicePlayout, true);
      g.pendingRequest = (capture ? 1 : 0) | (playout ? 2 : 0);
      g.lock.Unlock();
      return 0;
    }
    g.pending = false;
    g.lock.Unlock();
  }
  g.pending = false;
  g.pendingRequest = 0;
  int32_t ret = StartAudioDevicesInternal(capture, playout);
  if (ret != 0) {
    MediaLog(kMediaLogPlatformError, 102, "audiodevice restart failed input %d output %d\n", capture, playout);
    SetOpenStarted(kAudioDeviceCapture, false);
    SetOpenStarted(kAudioDevicePlayout, false);
    return ret;
  }
  LibAssert(g.unit && g.unitType, kPath, "StartStep", "newau %X type %d", LogHex(g.unit), g.unitType);
  if (capture) SetOpenStarted(kAudioDeviceCapture, true);
  if (playout) SetOpenStarted(kAudioDevicePlayout, true);
  return 0;
}

void StopStep(AudioDeviceImp* capture, AudioDeviceImp* playout, std::thread::id caller, bool* pending) {
  auto& g = DeviceGlobals();
  bool stopCapture = capture && capture == g.capture && capture->IsStarted();
  bool stopPlayout = playout && playout == g.playout && playout->IsStarted();
  if (!stopCapture && !stopPlayout) return;
  bool keepCapture = !stopCapture && g.capture && g.capture->IsStarted();
  bool keepPlayout = !stopPlayout && g.playout && g.playout->IsStarted();
  if (g.unit) {
    g.lock.Lock(0);
    if (OnCallbackThread(caller)) {
      g.pending = true;
      *pending = true;
      if (stopCapture) capture->SetStarted(false);
      if (stopPlayout) playout->SetStarted(false);
      g.pendingRequest = keepCapture ? 1 : keepPlayout ? 2 : 0;
      g.lock.Unlock();
      return;
    }
    g.pending = false;
    g.lock.Unlock();
  }
  g.pending = false;
  g.pendingRequest = 0;
  if (stopCapture) capture->SetStarted(false);
  if (stopPlayout) playout->SetStarted(false);
  if (!keepCapture && !keepPlayout) {
    g.lock.Lock(0);
    AudioUnit* unit = g.unit;
    g.unit = nullptr;
    g.unitType = 0;
    g.lock.Unlock();
    if (unit) {
      SwitchAudioUnit(unit, false);
      DisposeAudioUnit(&unit);
    }
    return;
  }
  if (IsAudioSessionActive()) {
    int32_t ret = StartAudioDevicesInternal(keepCapture, keepPlayout);
    LibAssert(ret == 0, kPath, "StopStep", "restart input %d output %d", keepCapture, keepPlayout);
    if (keepCapture) SetOpenStarted(kAudioDeviceCapture, ret == 0);
    if (keepPlayout) SetOpenStarted(kAudioDevicePlayout, ret == 0);
  } else {
    MediaLog(kMediaLogInfo, 102, "audiodevice skip restarting output %d input %d\n", keepPlayout, keepCapture);
  }
}

void PendingStep() {
  auto& g = DeviceGlobals();
  if (!g.unit || !g.pending) {
    MediaLog(kMediaLogInfo, 102, "audiodevice skip stoppending au %X pending %d request %d\n", LogHex(g.unit), g.pending,
             g.pendingRequest);
    return;
  }
  bool capture = (g.pendingRequest & 1) && g.capture;
  bool playout = (g.pendingRequest & 2) && g.playout;
  MediaLog(kMediaLogInfo, 102, "audiodevice perform pending startinput %d startoutput %d curtype %d\n", capture,
           playout, g.unitType);
  int32_t newType = capture && playout ? 3 : capture ? 2 : playout ? 1 : 0;
  if (SameClass(newType, g.unitType)) {
    g.lock.Lock(0);
    g.unitType = newType;
    g.lock.Unlock();
    return;
  }
  g.pending = false;
  g.pendingRequest = 0;
  g.lock.Lock(0);
  AudioUnit* unit = g.unit;
  g.unit = nullptr;
  g.unitType = 0;
  g.lock.Unlock();
  SwitchAudioUnit(unit, false);
  DisposeAudioUnit(&unit);
  int32_t ret = (capture || playout) ? StartAudioDevicesInternal(capture, playout) : 0;
  if (g.capture) g.capture->SetStarted(capture && ret == 0);
  if (g.playout) g.playout->SetStarted(playout && ret == 0);
}

int32_t OpenDevice(int32_t kind, const AudioStreamFormat& format, int32_t hint, MediaLibrary::ObserverAnchor* owner,
                   MediaLibrary::AudioDevice** device) {
  auto& g = DeviceGlobals();
  int32_t ret = 0;
  bool pcm = format.formatCode == MediaLibrary::kFormatCodePCM && !(format.flags & MediaLibrary::kFormatFlagNonInterleaved) &&
             (format.bitsPerSample == 16 || format.bitsPerSample == 32) &&
             AudioStreamFormat::IsSupportedSampleRate(format.sampleRate) && format.channels >= 1 && format.channels <= 8;
  if (kind == kAudioDevicePlayout) pcm = pcm && AudioStreamFormat::IsPCMFormatEquals(format, AudioDeviceFormat());
  if (!pcm) {
    ret = kDeviceFormatMismatch;
  } else if (!IsAudioSessionActive() || (kind == kAudioDeviceCapture && PlatHostQuery())) {
    ret = kDeviceSessionUnusable;
  } else if ((kind == kAudioDeviceCapture ? g.capture : g.playout) != nullptr) {
    ret = kDeviceAlreadyOpen;
  } else {
    RunOnMain([&] {
      AudioDeviceImp*& slot = kind == kAudioDeviceCapture ? g.capture : g.playout;
      if (slot) {
        ret = kDeviceAlreadyOpen;
        return;
      }
      if (kind == kAudioDeviceCapture) SetAudioCategory(kCategoryPlayAndRecord, false);
      auto* d = new AudioDeviceImp(kind, kind == kAudioDeviceCapture ? format : AudioDeviceFormat(), hint, owner);
      g.lock.Lock(0);
      slot = d;
      g.lock.Unlock();
      *device = d;
    });
  }
  MediaLog(kMediaLogInfo, 100, kind == kAudioDeviceCapture ? "audiodevice open input hint %d, device %X, ret %d\n"
                                                           : "audiodevice open output hint %d, device %X, ret %d\n",
           hint, LogHex(*device), ret);
  return ret;
}

}  // namespace

AudioUnit* CreateAudioUnitForType(int32_t type, const AudioStreamFormat* capture, const AudioStreamFormat* playout,
                                  bool callbacks) {
  if (type == 0) return nullptr;
  uint32_t subtype = type == 1 ? kSubTypeRemoteIO : kSubTypeVoiceProcessingIO;
  AudioUnit* unit = CreateAudioUnitInstance(kUnitTypeOutput, subtype);
  int32_t ret = unit ? 0 : kDeviceUnitFailed;
  StreamDescription desc;
  if (unit && playout) {
    ConvertAudioFormatToStreamBasicDesc(*playout, &desc);
    ret = SetUnitProperty(unit, kPropertyStreamFormat, kScopeInput, 0, &desc, sizeof desc);
    if (ret == 0 && callbacks) {
      RenderCallbackStruct cb{AudioUnitOutputCallback, unit};
      ret = SetUnitProperty(unit, kPropertySetRenderCallback, kScopeInput, 0, &cb, sizeof cb);
    }
  }
  if (unit && ret == 0 && capture) {
    ConvertAudioFormatToStreamBasicDesc(*capture, &desc);
    ret = SetUnitProperty(unit, kPropertyStreamFormat, kScopeOutput, 1, &desc, sizeof desc);
    if (ret == 0 && callbacks) {
      RenderCallbackStruct cb{AudioUnitInputCapture, unit};
      ret = SetUnitProperty(unit, kPropertySetInputCallback, kScopeGlobal, 1, &cb, sizeof cb);
    }
    uint32_t one = 1;
    if (ret == 0) ret = SetUnitProperty(unit, kPropertyEnableIO, kScopeInput, 1, &one, sizeof one);
  }
  MediaLog(kMediaLogInfo, 100, "audiodevice create audiounit %X remote %d, infmt %X, outfmt %X, ret %d\n", LogHex(unit),
           type == 1, LogHex(capture), LogHex(playout), ret);
  if (ret != 0) DisposeAudioUnit(&unit);
  return unit;
}

int32_t SwitchAudioUnit(AudioUnit* unit, bool on) {
  if (!unit) return 0;
  MediaLog(kMediaLogInfo, 100, "audiounit start %X tostart %d\n", LogHex(unit), on);
  if (on) {
    OSStatus st = unit->initialize();
    if (st != kNoErr) {
      MediaLog(kMediaLogPlatformError, 102, "audiounit initialize %X err %d\n", LogHex(unit), int(st));
      return kDeviceUnitFailed;
    }
    st = unit->outputStart();
    if (st != kNoErr) {
      MediaLog(kMediaLogPlatformError, 102, "audiounit startoutput %X err %d\n", LogHex(unit), int(st));
      return kDeviceUnitFailed;
    }
    return 0;
  }
  OSStatus st = unit->outputStop();
  if (st != kNoErr) MediaLog(kMediaLogPlatformError, 102, "audiounit stopoutput %X err %d\n", LogHex(unit), int(st));
  st = unit->uninitialize();
  if (st != kNoErr) MediaLog(kMediaLogPlatformError, 102, "audiounit uninitialize %X err %d\n", LogHex(unit), int(st));
  return 0;
}

void DisposeAudioUnit(AudioUnit** unit) {
  if (!unit || !*unit) return;
  MediaLog(kMediaLogInfo, 100, "audiounit dispose %X\n", LogHex(*unit));
  OSStatus st = disposeComponentInstance(*unit);
  if (st != kNoErr) MediaLog(kMediaLogPlatformError, 102, "audiounit dispose %X err %d\n", LogHex(*unit), int(st));
  *unit = nullptr;
}

bool IsAudioDeviceOpen(int32_t kind) {
  auto& g = DeviceGlobals();
  return (kind == kAudioDeviceCapture ? g.capture : g.playout) != nullptr;
}

void RefreshAudioDeviceDelays(bool capture) {
  auto& g = DeviceGlobals();
  if (capture && g.capture) g.capture->iDelay = GetSessionDelay(1);
  if (g.playout) g.playout->iDelay = GetSessionDelay(2);
}

int32_t OpenAudioInputDevice(const AudioStreamFormat& format, int32_t hint, MediaLibrary::ObserverAnchor* owner,
                             MediaLibrary::AudioDevice** device) {
  if (!device) return kBaseBadArgument;
  *device = nullptr;
  return OpenDevice(kAudioDeviceCapture, format, hint, owner, device);
}

int32_t OpenAudioOutputDevice(const AudioStreamFormat& format, int32_t hint, MediaLibrary::ObserverAnchor* owner,
                              MediaLibrary::AudioDevice** device) {
  if (!device) return kBaseBadArgument;
  *device = nullptr;
  return OpenDevice(kAudioDevicePlayout, format, hint, owner, device);
}

int32_t CloseAudioDevice(MediaLibrary::AudioDevice* device) {
  if (!device) return 0;
  if (device->IsStarted()) return kDeviceBusy;
  MediaLog(kMediaLogInfo, 100, "audiodevice close %X\n", LogHex(device));
  RunOnMain([&] {
    auto& g = DeviceGlobals();
    g.lock.Lock(0);
    if (g.capture == device) g.capture = nullptr;
    if (g.playout == device) g.playout = nullptr;
    g.lock.Unlock();
    delete static_cast<AudioDeviceImp*>(device);
  });
  return 0;
}

int32_t MediaLibrary::AudioDevice::StartDevices(AudioDevice* capture, AudioDevice* playout) {
  if (!capture && !playout) return kBaseBadArgument;
  AudioDeviceImp* c = AsOpenDevice(capture, kAudioDeviceCapture);
  AudioDeviceImp* p = AsOpenDevice(playout, kAudioDevicePlayout);
  if ((capture && !c) || (playout && !p)) return kBaseBadArgument;
  if (c && c->IsStarted()) c = nullptr;
  if (p && p->IsStarted()) p = nullptr;
  if (!c && !p) return 0;
  MediaLog(kMediaLogInfo, 102, "audiodevice startbegin input %X output %X\n", LogHex(c), LogHex(p));
  int32_t ret = 0;
  bool pending = false;
  std::thread::id caller = std::this_thread::get_id();
  RunOnMain([&] { ret = StartStep(c != nullptr, p != nullptr, caller, &pending); });
  if (pending) platform::DispatchQueue::main()->async([] { PendingStep(); });
  MediaLog(kMediaLogInfo, 102, "audiodevice startend ret %d pending %d\n", ret, pending);
  return ret;
}

int32_t MediaLibrary::AudioDevice::StopDevices(AudioDevice* capture, AudioDevice* playout) {
  if (!capture && !playout) return 0;
  AudioDeviceImp* c = AsOpenDevice(capture, kAudioDeviceCapture);
  AudioDeviceImp* p = AsOpenDevice(playout, kAudioDevicePlayout);
  if ((capture && !c) || (playout && !p)) return kBaseBadArgument;
  if (!(c && c->IsStarted()) && !(p && p->IsStarted())) return 0;
  MediaLog(kMediaLogInfo, 102, "audiodevice stopbegin input %X output %X\n", LogHex(c), LogHex(p));
  bool pending = false;
  std::thread::id caller = std::this_thread::get_id();
  RunOnMain([&] { StopStep(c, p, caller, &pending); });
  if (pending) platform::DispatchQueue::main()->async([] { PendingStep(); });
  MediaLog(kMediaLogInfo, 102, "audiodevice stopend pending %d\n", pending);
  return 0;
}

bool ConvertAudioOutputFormat(AudioStreamFormat* format, bool checkOnly) {
  if (!format || format->formatCode != MediaLibrary::kFormatCodePCM ||
      !AudioStreamFormat::IsSupportedSampleBits(format->bitsPerSample) ||
      !AudioStreamFormat::IsSupportedSampleRate(format->sampleRate))
    return false;
  if (AudioStreamFormat::IsPCMFormatEquals(*format, AudioDeviceFormat())) return true;
  if (checkOnly) return false;
  MediaLog(kMediaLogInfo, 102, "audiodevice convertoutputfmt <%d, %d, %d>\n", format->sampleRate, format->channels,
           format->bitsPerSample);
  *format = AudioDeviceFormat();
  return true;
}

int32_t CurrentAudioUnitType() { return DeviceGlobals().unitType; }
const void* CurrentAudioUnit() { return DeviceGlobals().unit; }
bool IsAudioRequestPending() { return DeviceGlobals().pending; }
bool HasBackupAudioUnit() { return DeviceGlobals().backup != nullptr; }
