/*
 * Connects the play-out device, the mixer and a video clock thread to the job through observer
 * anchors. OpenAudioDevice builds the anchor, the mixer and the device in that order, and
 * CloseAudioDevice removes the anchor first so that no event can reach an object being torn down.
 * Device and mixer events both arrive in OnDeviceEvent, which tells them apart by id and sender.
 * The video side uses an anchor as its running flag: Start creates or deletes it, and Loop ends
 * once it is gone.
 */
#include "media/session/SessionOutput.h"

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/TaskQueue.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/device/AudioDevice.h"
#include "media/device/AudioFormat.h"
#include "media/device/AudioMixer.h"

namespace {

constexpr int32_t kJobModule = 1004;
constexpr uint32_t kVideoOutputPeriodMs = 15;
constexpr uint32_t kVideoOutputMinPullMs = 20;
constexpr int32_t kNoNetCodec = -1000;

}  // namespace

SessionAudioOutput::SessionAudioOutput(SessionAudioOutputObserver* observer) : observer_(observer) {
  MediaLog(kMediaLogInfo, kJobModule, "SessionAudioOutput cons");
  // The play-out format: the stereo network codec's rate and channels as PCM, one sample per frame.
  if (const NetCodecFormat* record = GetNetCodecAudioFormat(1)) format_ = record->format;
  format_.formatCode = MediaLibrary::kFormatCodePCM;
  format_.samplesPerFrame = 1;
  format_.reserved3 = uint32_t(kNoNetCodec);
  if (!ConvertAudioOutputFormat(&format_, false)) {
    // A format code of 0 marks the object as unusable; OpenAudioDevice checks for it and answers
    // kSessionUnsupportedFormat.
    format_.formatCode = 0;
    MediaLog(kMediaLogPlatformError, kJobModule, "mjsession audiooutputfmt failed");
  }
}

SessionAudioOutput::~SessionAudioOutput() {
  MediaLog(kMediaLogInfo, kJobModule, "SessionAudioOutput decons");
  CloseAudioDevice();
}

// Opens without starting; StartAudioDevice must follow. A failure at any step undoes the earlier
// ones, so a later call can try again from the beginning.
int32_t SessionAudioOutput::OpenAudioDevice(uint32_t inputCount, uint32_t deviceHint) {
  MediaLog(kMediaLogInfo, kJobModule, "SessionAudioOutput OpenAudioDevice called with device = %X",
           LogHex(device_));
  if (device_) return kSessionAlreadyStarted;
  if (format_.formatCode == 0) return kSessionUnsupportedFormat;
  anchor_ = NewObserverAnchor(&SessionAudioOutput::OnDeviceEvent);
  anchor_->SetContext(this);
  MediaLibrary::AudioMixer* mixer = nullptr;
  if (CreateAudioMixer(format_, int32_t(inputCount), false, anchor_, &mixer) != 0 || mixer == nullptr) {
    MediaLog(kMediaLogPlatformError, kJobModule, "SessionAudioOutput AudioMixer::Create create failed");
    DeleteObserverAnchor(&anchor_);
    return kSessionNoMixer;
  }
  // Stored before the device is opened, because OnDeviceEvent compares senders with mixer_ and
  // needs it to serve a device pull.
  mixer_ = mixer;
  MediaLibrary::AudioDevice* device = nullptr;
  if (OpenAudioOutputDevice(format_, int32_t(deviceHint), anchor_, &device) != 0 || device == nullptr) {
    MediaLog(kMediaLogPlatformError, kJobModule, "SessionAudioOutput OpenOutputDevice failed");
    // The anchor goes before the mixer, so no event can arrive for a mixer that is being released.
    DeleteObserverAnchor(&anchor_);
    mixer_ = nullptr;
    ReleaseAudioMixer(mixer);
    return kSessionDeviceLost;
  }
  device_ = device;
  return 0;
}

int32_t SessionAudioOutput::CloseAudioDevice() {
  MediaLog(kMediaLogInfo, kJobModule, "SessionAudioOutput CloseAudioDevice called with device = %X",
           LogHex(device_));
  // Waits until no pull runs through the anchor.
  DeleteObserverAnchor(&anchor_);
  StartAudioDevice(false);
  if (device_) {
    ::CloseAudioDevice(device_);
    device_ = nullptr;
    // Released after the device is closed, since the device's pulls are served from this mixer.
    ReleaseAudioMixer(mixer_);
    mixer_ = nullptr;
  }
  return 0;
}

bool SessionAudioOutput::IsStarted() const { return device_ != nullptr && device_->IsStarted(); }

int32_t SessionAudioOutput::StartAudioDevice(bool start) {
  MediaLog(kMediaLogInfo, kJobModule, "SessionAudioOutput StartAudioDevice called with start = %d", start);
  if (start) {
    if (!device_) return kSessionNotOpen;
    if (device_->IsStarted()) return 0;
    // EnableInputStream uses the same Reset to switch off every input, so inputs have to be
    // enabled after the start, not before it.
    mixer_->Reset();
    return MediaLibrary::AudioDevice::StartDevices(nullptr, device_);
  }
  if (device_ && device_->IsStarted()) MediaLibrary::AudioDevice::StopDevices(nullptr, device_);
  return 0;
}

// A negative slot with enable false resets the whole mixer; with enable true it does nothing.
// Without a mixer the call is ignored and still answers 0.
int32_t SessionAudioOutput::EnableInputStream(bool enable, int32_t slot) {
  MediaLog(kMediaLogInfo, kJobModule,
           "SessionAudioOutput EnableInputStream called with enable = %d streamidx = %d", enable, slot);
  if (!mixer_) return 0;
  if (slot >= 0)
    ConfigInputStream(mixer_, slot, enable, 1.0f);
  else if (!enable)
    mixer_->Reset();
  return 0;
}

bool SessionAudioOutput::OnDeviceEvent(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id,
                                       void* request) {
  auto* self = static_cast<SessionAudioOutput*>(anchor->GetContext());
  auto* report = static_cast<AudioDeviceReport*>(request);
  if (!self || !report || !self->observer_) return false;
  const uint32_t sampleBytes = self->format_.GetBytesOfInterleavedSample();
  // Length to play time: with 4 bytes per interleaved sample at 48000 Hz, 3840 bytes are 960
  // samples, or 0.02 s. A format with a zero size or rate gives 0 instead of a division by zero.
  const float seconds = (sampleBytes && self->format_.sampleRate)
                            ? float(uint32_t(report->length) / sampleBytes) / float(self->format_.sampleRate)
                            : 0.0f;
  if (id == kAudioReportPlayout && sender == self->device_ && self->mixer_) {
    int32_t length = report->length;
    // The mix is pulled first, and the observer is told afterwards that the audio was played. The
    // seconds it gets come from the length the device asked for, not from what the mixer
    // delivered; an empty mix is not reported at all.
    self->mixer_->PullData(report->data, &length);
    report->length = length;
    if (length > 0)
      self->observer_->OnAudioOutputPullData(kOutputAllSlots, seconds, nullptr, uint32_t(length));
  } else if (id == kAudioReportMixerInput && sender == self->mixer_) {
    const uint32_t filled = self->observer_->OnAudioOutputPullData(int32_t(report->last), seconds,
                                                                   report->data, uint32_t(report->length));
    // The length is only ever lowered, so an answer above the capacity cannot make the mixer read
    // past the buffer.
    if (filled < uint32_t(report->length)) report->length = int32_t(filled);
  }
  return false;
}

SessionVideoOutput::SessionVideoOutput(SessionVideoOutputTarget* target) : target_(target) {
  MediaLog(kMediaLogInfo, kJobModule, "SessionVideoOutput cons");
}

SessionVideoOutput::~SessionVideoOutput() {
  MediaLog(kMediaLogInfo, kJobModule, "SessionVideoOutput decons");
  Start(false);
}

// Starting twice or stopping twice changes nothing, because the anchor shows which state holds.
void SessionVideoOutput::Start(bool start) {
  MediaLog(kMediaLogDebug, kJobModule, "job session videooutput tostart = %d, anchor %X\n", start,
           LogHex(anchor_));
  if (start && !anchor_) {
    anchor_ = NewObserverAnchor(&SessionVideoOutput::OnTick);
    anchor_->SetContext(this);
    // Set before the thread exists, so the first tick measures from the start and not from an
    // earlier run.
    lastTick_ = PlatTickCountMs();
    taskId_ = TaskQueueDispatchConcurrent(&SessionVideoOutput::Loop, ObserverAnchorTaskContext(anchor_), 0,
                                          MediaLibrary::kTaskPriorityHigh, kTaskHintThread);
  } else if (!start && anchor_) {
    // Waits for a tick under way; the loop then finds the anchor dead and ends.
    DeleteObserverAnchor(&anchor_);
    TaskQueueCancel(taskId_, false);
    taskId_ = 0;
  }
}

void SessionVideoOutput::Loop(uint64_t, void* context) {
  // By serial: a later start's anchor may be made at this one's address once it is freed.
  const ObserverAnchorRef anchor = ObserverAnchorOfTaskContext(context);
  while (PinAndNotifyObserver(anchor, nullptr, 0, nullptr)) PlatSleepMs(kVideoOutputPeriodMs);
}

bool SessionVideoOutput::OnTick(MediaLibrary::ObserverAnchor* anchor, void*, int32_t, void*) {
  static_cast<SessionVideoOutput*>(anchor->GetContext())->Tick();
  return false;
}

void SessionVideoOutput::Tick() {
  const uint32_t now = PlatTickCountMs();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const uint32_t elapsed = now - lastTick_;
  // Returns without moving lastTick_, so the time carries over. With ticks 15 ms apart, the first
  // is skipped and the second pulls 0.03 s.
  if (elapsed <= kVideoOutputMinPullMs) return;
  lastTick_ = now;
  if (target_) target_->OnVideoOutputPullData(float(elapsed) / 1000.0f);
}
