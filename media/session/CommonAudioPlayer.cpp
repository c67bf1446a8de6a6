#include "media/session/CommonAudioPlayer.h"

#include <algorithm>
#include <cstring>

#include "media/audiotrack/AudioTrack.h"
#include "media/base/MediaLog.h"
#include "media/device/AudioFormat.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/base/TaskQueue.h"
#include "media/codec/AudioProcessor.h"

using MediaLibrary::ObserverAnchor;

namespace {

constexpr const char* kPath = "middlelayer/mediajobplayer";
constexpr int32_t kMsgMonitorStep = -1;
constexpr int32_t kMsgStateRequest = -2;
constexpr uint32_t kMinFileMs = 500;
constexpr uint32_t kMinWindowMs = 100;
constexpr uint32_t kSeekKeepMs = 200;
constexpr uint32_t kReadAheadMs = 500;
constexpr uint32_t kBatchMs = 100;
constexpr uint32_t kBatchFrames = 4;
constexpr uint32_t kLowWaterMs = 100;
constexpr uint32_t kReportIntervalMs = 400;
constexpr uint32_t kMaxSleepMs = 400;

}  // namespace

CommonAudioPlayer::CommonAudioPlayer(ObserverAnchor* owner, AudioTrackBase* track,
                                     const MediaLibrary::AudioStreamFormat& outputFormat)
    : output_(outputFormat), owner_(owner), track_(track) {
  LibAssert(track != nullptr, kPath, __func__, "track");
  if (track_ != nullptr && NeedsConverter()) {
    const int32_t ret = CreateAudioProcessor(track_->GetInfo()->format, output_, 0, &converter_);
    LibAssert(ret == 0, kPath, __func__, "decoder");
    if (ret != 0) converter_ = nullptr;
  }
  info_.state = kPlayerStateStopped;
  const AudioTrackInfo empty;
  const AudioTrackInfo* t = track_ != nullptr ? track_->GetInfo() : &empty;
  MediaLog(kMediaLogInfo, kPlayerLogModule,
           "cplayer constructed %X codec %d fsize %d fdura %d totaldura %d totalfcnt %d availcnt %d\n", LogHex(this),
           int32_t(t->format.formatCode), int32_t(t->frameBytes), int32_t(t->frameDuration),
           int32_t(t->totalDuration), int32_t(t->frameCount), int32_t(t->availableFrameCount));
}

CommonAudioPlayer::~CommonAudioPlayer() {
  Stop(0);
  if (converter_ != nullptr) ReleaseAudioProcessor(converter_);
  MediaLog(kMediaLogInfo, kPlayerLogModule, "cplayer destructed %X\n", LogHex(this));
}

bool CommonAudioPlayer::NeedsConverter() const {
  const MediaLibrary::AudioStreamFormat& f = track_->GetInfo()->format;
  return !(f.formatCode == MediaLibrary::kFormatCodePCM && MediaLibrary::AudioStreamFormat::IsPCMFormatEquals(f, output_));
}

MediaLibrary::MediaJobPlayerInfo CommonAudioPlayer::GetInfo() {
  platform::MutexLock state(stateLock_);
  platform::MutexLock list(listLock_);
  MediaLibrary::MediaJobPlayerInfo info = info_;
  info.currentTime = currentTime_;
  info.state = state_.load();
  return info;
}

uint32_t CommonAudioPlayer::CurrentTime() {
  platform::MutexLock list(listLock_);
  return currentTime_;
}

uint32_t CommonAudioPlayer::BufferedSamples() {
  platform::MutexLock list(listLock_);
  return bufferedSamples_;
}

uint32_t CommonAudioPlayer::SamplesToMs(uint64_t samples) const {
  return output_.sampleRate ? uint32_t(samples * 1000 / output_.sampleRate) : 0;
}

uint32_t CommonAudioPlayer::AvailableDurationOnTrack() const {
  const AudioTrackInfo* t = track_->GetInfo();
  if (t->frameDuration != 0) return t->availableFrameCount * t->frameDuration;
  if (t->format.formatCode == MediaLibrary::kFormatCodePCM)
    return t->frameCount ? uint32_t(uint64_t(t->totalDuration) * t->availableFrameCount / t->frameCount) : 0;
  if (t->availableFrameCount == 0) return 0;
  uint32_t begin = 0, duration = 0;
  const int32_t ret = track_->GetFrameTimespan(t->availableFrameCount - 1, &begin, &duration);
  LibAssert(ret == 0, kPath, __func__, "timespan");
  return begin + duration;
}

uint32_t CommonAudioPlayer::AlignTimeToFrame(uint32_t ms, bool isBegin, uint32_t* frameIndex) const {
  const AudioTrackInfo* t = track_->GetInfo();
  LibAssert(ms <= t->totalDuration, kPath, __func__, "ms");
  if (ms >= t->totalDuration) {
    *frameIndex = t->frameCount;
    return t->totalDuration;
  }
  uint32_t index = 0, begin = 0, duration = 0;
  int32_t ret = track_->GetFrameIdxFromTimePoint(ms, &index);
  LibAssert(ret == 0, kPath, __func__, "frameidx");
  ret = track_->GetFrameTimespan(index, &begin, &duration);
  LibAssert(ret == 0, kPath, __func__, "timespan");
  *frameIndex = index;
  return isBegin ? begin : begin + duration;
}

int32_t CommonAudioPlayer::Play(uint32_t startMs, uint32_t durationMs) {
  if (state_.load() != kPlayerStateStopped) return kSessionRefused;
  const AudioTrackInfo* t = track_->GetInfo();
  // A coded track, or PCM in another layout, cannot be handed to the device as it stands.
  if (converter_ == nullptr && NeedsConverter()) return kSessionUnsupportedFormat;
  if (t->totalDuration < kMinFileMs) return kSessionFileIncomplete;
  if (uint64_t(AvailableDurationOnTrack()) < uint64_t(startMs) + kMinWindowMs) return kSessionFileIncomplete;
  const uint32_t end = durationMs == 0 ? t->totalDuration
                                       : uint32_t(std::min<uint64_t>(uint64_t(startMs) + durationMs, t->totalDuration));
  if (uint64_t(end) <= uint64_t(startMs) + kMinWindowMs) return kBaseBadArgument;
  MediaLibrary::MediaJobPlayerInfo window;
  {
    platform::MutexLock hold(stateLock_);
    if (state_.load() != kPlayerStateStopped) return kSessionRefused;
    info_.beginTime = AlignTimeToFrame(startMs, true, &info_.beginFrameIndex);
    info_.endTime = AlignTimeToFrame(end, false, &info_.endFrameIndex);
    {
      platform::MutexLock list(listLock_);
      beginTime_ = info_.beginTime;
      currentTime_ = info_.beginTime;
      LibAssert(listCount_ == 0 && bufferedSamples_ == 0 && playedSamples_ == 0, kPath, __func__, "samplelist");
    }
    info_.reason = 0;
    window = info_;
    state_.store(kPlayerStatePlaying);
    LibAssert(monitorAnchor_.load() == nullptr, kPath, __func__, "bufanchor");
    if (converter_ != nullptr) converter_->ResetConverter();
    lastReportTime_ = 0;
    nextFrameIndex_.store(info_.beginFrameIndex);
    endFrameIndex_.store(info_.endFrameIndex);
    EnableBufferMoniter(true);
  }
  MediaLog(kMediaLogInfo, kPlayerLogModule,
           "cplayer %X play ret %d start %d dura %d curtime %d begin %d/%d end %d/%d\n", LogHex(this), 0,
           int32_t(startMs), int32_t(durationMs), int32_t(window.beginTime), int32_t(window.beginTime),
           int32_t(window.beginFrameIndex), int32_t(window.endTime), int32_t(window.endFrameIndex));
  return 0;
}

void CommonAudioPlayer::ClearList() {
  for (SampleData& s : list_) FreeBuffer(s.buffer);
  list_.clear();
  listCount_ = 0;
  bufferedSamples_ = 0;
}

int32_t CommonAudioPlayer::Stop(int32_t reason) {
  MediaLog(kMediaLogInfo, kPlayerLogModule, "cplayer %X stop reason %d state %d\n", LogHex(this), reason,
           state_.load());
  EnableBufferMoniter(false);
  platform::MutexLock hold(stateLock_);
  return StopLocked(reason);
}

int32_t CommonAudioPlayer::StopLocked(int32_t reason) {
  if (state_.load() != kPlayerStateStopped) {
    state_.store(kPlayerStateStopped);
    info_.reason = reason;
    platform::MutexLock list(listLock_);
    ClearList();
    playedSamples_ = 0;
  }
  return 0;
}

int32_t CommonAudioPlayer::Pause(int32_t reason) {
  MediaLog(kMediaLogInfo, kPlayerLogModule, "cplayer %X pause reason %d state %d curtime %d\n", LogHex(this),
           reason, state_.load(), int32_t(CurrentTime()));
  EnableBufferMoniter(false);
  platform::MutexLock hold(stateLock_);
  return PauseLocked(reason);
}

int32_t CommonAudioPlayer::PauseLocked(int32_t reason) {
  if (state_.load() != kPlayerStatePlaying) return kSessionRefused;
  state_.store(kPlayerStatePaused);
  info_.reason = reason;
  return 0;
}

int32_t CommonAudioPlayer::Resume() {
  MediaLog(kMediaLogInfo, kPlayerLogModule, "cplayer %X resume state %d curtime %d\n", LogHex(this),
           state_.load(), int32_t(CurrentTime()));
  platform::MutexLock hold(stateLock_);
  if (state_.load() != kPlayerStatePaused) return kSessionRefused;
  state_.store(kPlayerStatePlaying);
  info_.reason = 0;
  EnableBufferMoniter(true);
  return 0;
}

int32_t CommonAudioPlayer::Seek(uint32_t* positionMs) {
  if (positionMs == nullptr) return kBaseBadArgument;
  if (state_.load() == kPlayerStateStopped) return kSessionRefused;
  const uint32_t target = *positionMs;
  if (uint64_t(target) + kMinWindowMs >= AvailableDurationOnTrack()) {
    *positionMs = CurrentTime();
    return 0;
  }
  EnableBufferMoniter(false);
  platform::MutexLock hold(stateLock_);
  if (state_.load() == kPlayerStateStopped) return kSessionRefused;
  uint32_t t = std::clamp(target, info_.beginTime, info_.endTime);
  uint32_t index = 0;
  t = AlignTimeToFrame(t, true, &index);
  LibAssert(info_.beginFrameIndex <= index && index < info_.endFrameIndex, kPath, __func__, "newidx");
  {
    platform::MutexLock list(listLock_);
    const uint32_t current = currentTime_;
    if ((current > t ? current - t : t - current) >= kSeekKeepMs) {
      currentTime_ = t;
      playedSamples_ = uint32_t(double(t - info_.beginTime) * output_.sampleRate / 1000.0);
      nextFrameIndex_.store(index);
      ClearList();
    }
    *positionMs = currentTime_;
  }
  if (state_.load() == kPlayerStatePlaying) EnableBufferMoniter(true);
  MediaLog(kMediaLogInfo, kPlayerLogModule, "cplayer %X seek ret %d target %d newtarget %d nexframeidx %d state %d\n",
           LogHex(this), 0, int32_t(target), int32_t(t), int32_t(nextFrameIndex_.load()), state_.load());
  return 0;
}

void CommonAudioPlayer::EnableBufferMoniter(bool on) {
  MediaLog(kMediaLogDebug, kPlayerLogModule, "cplayer %X enablemoniter %d state %d\n", LogHex(this), on,
           state_.load());
  if (!on) {
    ObserverAnchor* a = monitorAnchor_.load();
    DeleteObserverAnchor(&a);
    monitorAnchor_.store(nullptr);
    return;
  }
  LibAssert(monitorAnchor_.load() == nullptr, kPath, __func__, "startanchor");
  ObserverAnchor* a = NewObserverAnchor(&CommonAudioPlayer::MonitorHandler);
  a->SetContext(this);
  monitorAnchor_.store(a);
  running_.store(true);
  TaskQueueDispatchConcurrent(&CommonAudioPlayer::MonitorLoop, ObserverAnchorTaskContext(a), 0,
                              MediaLibrary::kTaskPriorityDefault, kTaskHintThread);
}

void CommonAudioPlayer::MonitorLoop(uint64_t, void* context) {
  // By serial: a monitor started after this one stopped may get this anchor's address once it is freed, and
  // this thread must then end rather than monitor beside it.
  const ObserverAnchorRef anchor = ObserverAnchorOfTaskContext(context);
  // The anchor may already be deleted when the thread starts: its context is read only under a pin.
  void* player = nullptr;
  if (PinObserverAnchor(anchor) > 0) {
    player = anchor.anchor->GetContext();
    Unpin(anchor.anchor, 0);
  }
  MediaLog(kMediaLogInfo, kPlayerLogModule, "cplayer buffermoniter start anchor %X player %X\n",
           LogHex(anchor.anchor), LogHex(player));
  uint32_t wait = 0;
  while (PinAndNotifyObserver(anchor, nullptr, kMsgMonitorStep, &wait)) PlatSleepMs(std::min(wait, kMaxSleepMs));
  MediaLog(kMediaLogInfo, kPlayerLogModule, "cplayer buffermoniter quit anchor %X\n", LogHex(anchor.anchor));
}

bool CommonAudioPlayer::MonitorHandler(ObserverAnchor* anchor, void*, int32_t code, void* payload) {
  auto* player = static_cast<CommonAudioPlayer*>(anchor->GetContext());
  if (player == nullptr || payload == nullptr) return false;
  if (code == kMsgMonitorStep) {
    if (anchor != player->monitorAnchor_.load()) return false;
    uint32_t* wait = static_cast<uint32_t*>(payload);
    *wait = 10;
    if (player->running_.load()) *wait = player->BufferMoniter();
    return false;
  }
  if (code == kMsgStateRequest) return player->StateChangedHandler(anchor, *static_cast<StateRequest*>(payload));
  return false;
}

uint8_t* CommonAudioPlayer::Convert(const uint8_t* data, uint32_t length, uint32_t* outLength) {
  int32_t in = int32_t(length);
  int32_t out = 0;
  int32_t ret = converter_->ProcessData(data, &in, nullptr, &out, kAudioProcessorModeConvert);
  LibAssert((ret == 0 || ret == kTrackErrBufferTooSmall) && out > 0, kPath, "BufferMoniter", "decodelen");
  if (out <= 0) return nullptr;
  auto* buffer = static_cast<uint8_t*>(AllocBuffer(uint32_t(out), false));
  in = int32_t(length);
  ret = buffer ? converter_->ProcessData(data, &in, buffer, &out, kAudioProcessorModeConvert) : -1;
  LibAssert(ret == 0, kPath, "BufferMoniter", "decodedata");
  if (ret != 0 || out <= 0) {
    FreeBuffer(buffer);
    return nullptr;
  }
  *outLength = uint32_t(out);
  return buffer;
}

// One batch of decoded PCM for the list; false when the track could not be read (running is cleared).
bool CommonAudioPlayer::ReadBatch(uint32_t last, std::list<SampleData>* batch) {
  const AudioTrackInfo* t = track_->GetInfo();
  uint32_t next = nextFrameIndex_.load();
  if (t->format.formatCode == MediaLibrary::kFormatCodePCM) {
    const uint32_t n = std::min(t->format.sampleRate / 10, last - next);
    const uint32_t bytes = n * t->format.GetBytesOfInterleavedSample();
    auto* buffer = static_cast<uint8_t*>(AllocBuffer(bytes, false));
    uint32_t count = n, length = bytes, duration = 0;
    if (buffer == nullptr || track_->GetFrameData(next, &count, buffer, &length, &duration) != 0) {
      FreeBuffer(buffer);
      return false;
    }
    LibAssert(count != 0 && length != 0, kPath, "BufferMoniter", "pcmread");
    nextFrameIndex_.store(next + count);
    if (converter_ == nullptr) {
      batch->push_back({buffer, length, 0});
      return true;
    }
    uint32_t outLength = 0;
    uint8_t* converted = Convert(buffer, length, &outLength);
    FreeBuffer(buffer);
    if (converted != nullptr) batch->push_back({converted, outLength, 0});
    return true;
  }
  uint32_t accumulated = 0;
  while (accumulated < kBatchMs && next < last && batch->size() < kBatchFrames) {
    uint32_t size = t->frameBytes;
    uint32_t count = 1, duration = 0;
    if (size == 0 && track_->GetFrameData(next, &count, nullptr, &size, &duration) != 0) return false;
    LibAssert(size != 0 && count == 1, kPath, "BufferMoniter", "frameinfo");
    if (size == 0) return false;
    auto* frame = static_cast<uint8_t*>(AllocBuffer(size, false));
    count = 1;
    uint32_t length = size;
    if (frame == nullptr || track_->GetFrameData(next, &count, frame, &length, &duration) != 0) {
      FreeBuffer(frame);
      return false;
    }
    LibAssert(duration != 0 && count == 1 && length != 0, kPath, "BufferMoniter", "frameread");
    ++next;
    nextFrameIndex_.store(next);
    accumulated += duration;
    uint32_t outLength = 0;
    uint8_t* converted = Convert(frame, length, &outLength);
    FreeBuffer(frame);
    if (converted != nullptr) batch->push_back({converted, outLength, 0});
  }
  return true;
}

uint32_t CommonAudioPlayer::BufferMoniter() {
  LibAssert(state_.load() == kPlayerStatePlaying, kPath, __func__, "state");
  LibAssert(running_.load(), kPath, __func__, "started");
  const AudioTrackInfo* t = track_->GetInfo();
  const uint32_t endFrame = endFrameIndex_.load();
  const uint32_t last = std::min(endFrame, t->availableFrameCount);
  uint32_t buffered;
  {
    platform::MutexLock list(listLock_);
    buffered = bufferedSamples_;
  }
  if (buffered == 0 && nextFrameIndex_.load() >= last) {
    running_.store(false);
    if (nextFrameIndex_.load() < endFrame)
      ReportStateChanged(kPlayerStatePaused, kSessionFileIncomplete);
    else
      ReportStateChanged(kPlayerStateStopped, 0);
    return 0;
  }
  if (SamplesToMs(buffered) < kReadAheadMs && nextFrameIndex_.load() < last) {
    std::list<SampleData> batch;
    if (!ReadBatch(last, &batch)) {
      running_.store(false);
      for (SampleData& s : batch) FreeBuffer(s.buffer);
      ReportStateChanged(kPlayerStateStopped, t->format.formatCode == MediaLibrary::kFormatCodePCM ? t->errorCode
                                                                                                   : kSessionUnreadable);
      return 0;
    }
    const uint32_t bytesPerSample = output_.GetBytesOfInterleavedSample();
    uint32_t pushed = 0;
    const uint32_t appended = uint32_t(batch.size());
    platform::MutexLock list(listLock_);
    for (SampleData& s : batch) {
      pushed += s.length;
      ++listCount_;
      bufferedSamples_ += bytesPerSample ? s.length / bytesPerSample : 0;
    }
    list_.splice(list_.end(), batch);
    buffered = bufferedSamples_;
    MediaLog(kMediaLogTrace, kPlayerLogModule, "cplayer buffermoniter pushlen %d, listcnt %d\n", int32_t(pushed),
             int32_t(appended));
  }
  const uint32_t wait = SamplesToMs(buffered) < kLowWaterMs ? 10 : 50;
  const uint32_t now = PlatTickCountMs();
  if (running_.load() && state_.load() == kPlayerStatePlaying && now - lastReportTime_ > kReportIntervalMs) {
    MediaLog(kMediaLogDebug, kPlayerLogModule,
             "cplayer buffermoniter report playing curtime %d, nextframeidx %d\n", int32_t(CurrentTime()),
             int32_t(nextFrameIndex_.load()));
    PinAndNotifyObserver(owner_, this, kPlayerMsgReport, nullptr);
    lastReportTime_ = now;
  }
  return wait;
}

void CommonAudioPlayer::ReportStateChanged(int32_t state, int32_t reason) {
  MediaLog(kMediaLogDebug, kPlayerLogModule, "cplayer %X reportstatechanged state %d reason %d curstate %d\n",
           LogHex(this), state, reason, state_.load());
  auto* request = new StateRequest{state, reason, monitorAnchor_.load()};
  if (TaskQueueDispatchSerial(&CommonAudioPlayer::DeliverStateRequest, request, 0, MediaLibrary::kTaskPriorityDefault,
                              kTaskHintMain) == 0)
    delete request;
}

void CommonAudioPlayer::DeliverStateRequest(uint64_t, void* context) {
  auto* request = static_cast<StateRequest*>(context);
  PinAndNotifyObserver(request->anchor, nullptr, kMsgStateRequest, request);
  delete request;
}

bool CommonAudioPlayer::StateChangedHandler(ObserverAnchor* anchor, const StateRequest& request) {
  MediaLog(kMediaLogDebug, kPlayerLogModule, "cplayer %X handlestatechanged state %d reason %d curstate %d\n",
           LogHex(this), request.state, request.reason, state_.load());
  {
    platform::MutexLock hold(stateLock_);
    if (state_.load() != kPlayerStatePlaying) return false;
    LibAssert(request.state == kPlayerStatePaused || request.state == kPlayerStateStopped, kPath, __func__, "state");
    Unpin(anchor, 0);
    MediaLog(kMediaLogInfo, kPlayerLogModule, "cplayer %X %s reason %d by the monitor\n", LogHex(this),
             request.state == kPlayerStatePaused ? "pause" : "stop", request.reason);
    EnableBufferMoniter(false);
    if (request.state == kPlayerStatePaused)
      PauseLocked(request.reason);
    else
      StopLocked(request.reason);
  }
  PinAndNotifyObserver(owner_, this, kPlayerMsgReport, nullptr);
  return true;
}

uint32_t CommonAudioPlayer::PullAudioData(uint8_t* buffer, uint32_t bytes) {
  const uint32_t bytesPerSample = output_.GetBytesOfInterleavedSample();
  if (bytesPerSample == 0) return 0;
  bytes = bytes / bytesPerSample * bytesPerSample;
  platform::MutexLock list(listLock_);
  if (state_.load() != kPlayerStatePlaying || buffer == nullptr || bytes == 0) return 0;
  uint32_t copied = 0;
  while (copied < bytes && !list_.empty()) {
    SampleData& s = list_.front();
    LibAssert(s.offset < s.length, kPath, __func__, "offset");
    const uint32_t n = std::min(bytes - copied, s.length - s.offset);
    std::memcpy(buffer + copied, s.buffer + s.offset, n);
    copied += n;
    s.offset += n;
    if (s.offset >= s.length) {
      FreeBuffer(s.buffer);
      list_.pop_front();
      --listCount_;
    }
  }
  const uint32_t read = copied / bytesPerSample;
  LibAssert(read <= bufferedSamples_, kPath, __func__, "readsamples");
  playedSamples_ += read;
  bufferedSamples_ -= std::min(read, bufferedSamples_);
  currentTime_ = beginTime_ + uint32_t(uint64_t(playedSamples_) * 1000 / output_.sampleRate);
  MediaLog(kMediaLogTrace, kPlayerLogModule, "cplayer pulldata readsamples %d, listsize %d, listcnt %d, pullcnt %d\n",
           int32_t(read), int32_t(listCount_), int32_t(bufferedSamples_), int32_t(playedSamples_));
  return copied;
}
