/*
 * Records captured PCM through an encoder into a file. InputHandler hands captured blocks to
 * HandleCapture, which cuts them into codec frames in pending_; EncodeLoop, on a thread of its
 * own, keeps notifying the encoder anchor, and EncodeStep encodes at most one frame each time and
 * writes it. Stops and progress are posted to the report anchor on the main queue, where
 * ErrorHandler tears the recording down and ProgressHandler tells the owner. stateLock_ covers
 * starting and stopping, dataLock_ the pending frames, counters and stop code; where both are
 * held, stateLock_ is taken first.
 */
#include "media/session/MJAudioRecorderImp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/base/TaskQueue.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/AudioProcessor.h"
#include "media/device/AudioDevice.h"
#include "media/device/AudioFormat.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/SessionResult.h"

using MediaLibrary::ObserverAnchor;

namespace {

constexpr const char* kPath = "middlelayer/mediajobrecorder";
// kMsgEncode goes to the encoder anchor, the other two to the report anchor; EncoderHandler
// asserts this pairing.
constexpr int32_t kMsgEncode = -1;
constexpr int32_t kMsgError = -2;
constexpr int32_t kMsgProgress = -3;
// A step encodes one frame at most, so it has to be shorter than a frame lasts, or pending_ keeps
// growing.
constexpr uint32_t kEncodeStepMs = 10;
constexpr uint32_t kEncodeStartDelayMs = 20;
constexpr uint32_t kProgressIntervalMs = 99;

// A message the job posts to its own report anchor on the main queue.
struct SelfMessage {
  ObserverAnchor* anchor;
  int32_t message;
};

void DeliverSelfMessage(uint64_t, void* context) {
  auto* m = static_cast<SelfMessage*>(context);
  PinAndNotifyObserver(m->anchor, nullptr, m->message, nullptr);
  delete m;
}

}  // namespace

int32_t MJAudioRecorderImp::Create(ObserverAnchor* anchor, const MediaJobRecorderRecord* record,
                                   MediaLibrary::MediaJobBase** out) {
  if (out == nullptr) return kBaseBadArgument;
  *out = nullptr;
  if (record == nullptr) return kBaseBadArgument;
  if (record->codecHint != 1) return kSessionUnsupportedHint;
  if (record->path == nullptr) return kSessionUnreadable;
  // Opening for writing proves the path usable and empties the file, so an owner that puts a
  // header in front of the frames must write it after creation.
  FILE* f = fopen(record->path, "wb");
  if (f == nullptr) {
    MediaLog(kMediaLogError, kRecorderLogModule, "mjar create err file err %d, %s\n", errno, record->path);
    return kSessionUnreadable;
  }
  fclose(f);
  MediaJobRecorderRecord copy = *record;
  copy.maxDurationMs = std::max(copy.maxDurationMs, kRecorderMinDurationMs);
  *out = new MJAudioRecorderImp(anchor, copy);
  return 0;
}

MJAudioRecorderImp::MJAudioRecorderImp(ObserverAnchor* anchor, const MediaJobRecorderRecord& record)
    : MediaJobAudioRecorder(kMediaJobTypeAudioRecorder, anchor), record_(record) {
  if (const NetCodecFormat* net = GetNetCodecAudioFormat(codec_)) format_ = net->format;
  if (record.path != nullptr) path_ = record.path;
  record_.path = path_.c_str();
  MediaLog(kMediaLogInfo, kRecorderLogModule, "mjar constructed %X maxdura %d hint %d offset %d file %s\n",
           LogHex(this), int32_t(record_.maxDurationMs), int32_t(record_.codecHint), int32_t(record_.dataOffset),
           path_.c_str());
}

MJAudioRecorderImp::~MJAudioRecorderImp() {
  DeActiveRecorder();
  MediaLog(kMediaLogInfo, kRecorderLogModule, "mjar destructed %X\n", LogHex(this));
}

// The size of one frame of PCM, not of coded data: 160 mono samples of 2 bytes make 320.
uint32_t MJAudioRecorderImp::FrameBytes() const {
  return format_.GetBytesOfInterleavedSample() * format_.samplesPerFrame;
}

uint32_t MJAudioRecorderImp::PendingCount() {
  platform::MutexLock hold(dataLock_);
  return pendingCount_;
}

MediaLibrary::MediaJobRecorderInfo MJAudioRecorderImp::GetRecorderInfo() {
  platform::MutexLock hold(dataLock_);
  MediaLibrary::MediaJobRecorderInfo info;
  info.duration = duration_;
  info.encodedBytes = encodedBytes_;
  info.frameCount = frameCount_;
  info.volume = volume_;
  return info;
}

void MJAudioRecorderImp::DeleteAnchor(std::atomic<ObserverAnchor*>& anchor) {
  ObserverAnchor* a = anchor.load();
  // The member is cleared after the deletion, so a handler still running in the meantime finds its
  // anchor there, as the assertions in InputHandler and EncoderHandler expect.
  DeleteObserverAnchor(&a);
  anchor.store(nullptr);
}

// The frames start at the data offset. The bytes before it belong to the owner (the file's header), so the
// file is cut back to the offset rather than emptied: a header already written stays whole whatever the
// owner's stream still buffers, and the frames of an earlier recording are dropped.
int32_t MJAudioRecorderImp::OpenFile() {
  const int fd = open(path_.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return kSessionUnreadable;
  if (ftruncate(fd, off_t(record_.dataOffset)) != 0) {
    close(fd);
    return kSessionUnreadable;
  }
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    close(fd);
    return kSessionUnreadable;
  }
  // The stream starts at the descriptor's position, still 0 here, so without the seek the frames
  // would overwrite the header.
  if (fseeko(file_, off_t(record_.dataOffset), SEEK_SET) != 0) {
    fclose(file_);
    file_ = nullptr;
    return kSessionUnreadable;
  }
  return 0;
}

// A call on an active job returns 0 and leaves the recording as it is. Once the file is open,
// failures fall through to the common clean-up at the end.
int32_t MJAudioRecorderImp::ActiveRecorder() {
  platform::MutexLock hold(stateLock_);
  if (GetState() != kMediaJobStateNotActived) return 0;
  MediaLog(kMediaLogDebug, kRecorderLogModule, "Active Recorder instance = %X", LogHex(this));
  if (!MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUseCapture)) return kSessionDeviceLost;
  int32_t result = OpenFile();
  if (result != 0) return result;
  MediaLibrary::AudioStreamFormat pcm = format_;
  pcm.formatCode = MediaLibrary::kFormatCodePCM;
  if (CreateAudioProcessor(pcm, format_, 0, &encoder_) != 0) {
    encoder_ = nullptr;
    result = kSessionNoEncoder;
  }
  if (result == 0) {
    {
      platform::MutexLock data(dataLock_);
      LibAssert(pendingCount_ == 0, kPath, __func__, "samplecnt");
      // Cleared at the start and not in Reset, so GetRecorderInfo still gives the totals of a
      // recording that has ended.
      duration_ = encodedBytes_ = frameCount_ = 0;
      volume_ = 0.0f;
      stopCode_ = 0;
      lastProgressTime_ = 0;
    }
    SetState(kMediaJobStateActived);
    if (MediaJobMgr::Instance().RequestAudioDeviceOwnership(this) != 0) result = kSessionDeviceLost;
  }
  if (result == 0) {
    ObserverAnchor* input = NewObserverAnchor(&MJAudioRecorderImp::InputHandler);
    input->SetContext(this);
    // Stored before the device starts, since a capture report may come at once and InputHandler
    // compares its anchor with the member.
    inputAnchor_.store(input);
    if (OpenAudioInputDevice(pcm, 1, input, &inputDevice_) != 0 ||
        MediaLibrary::AudioDevice::StartDevices(inputDevice_, nullptr) != 0)
      result = kSessionDeviceLost;
  }
  if (result == 0) {
    ObserverAnchor* report = NewObserverAnchor(&MJAudioRecorderImp::EncoderHandler);
    report->SetContext(this);
    // The report anchor must be in place before the loop starts, because EncodeStep posts to it.
    reportAnchor_.store(report);
    ObserverAnchor* encoder = NewObserverAnchor(&MJAudioRecorderImp::EncoderHandler);
    encoder->SetContext(this);
    encoderAnchor_.store(encoder);
    TaskQueueDispatchConcurrent(&MJAudioRecorderImp::EncodeLoop, ObserverAnchorTaskContext(encoder),
                                kEncodeStartDelayMs, MediaLibrary::kTaskPriorityDefault, kTaskHintThread);
  }
  if (result != 0) {
    DeleteAnchor(inputAnchor_);
    DeleteAnchor(encoderAnchor_);
    DeleteAnchor(reportAnchor_);
    Reset();
  }
  MediaLog(kMediaLogInfo, kRecorderLogModule, "Active Recorder instance = %X ret %d\n", LogHex(this), result);
  return result;
}

int32_t MJAudioRecorderImp::DeActiveRecorder() {
  {
    platform::MutexLock hold(stateLock_);
    if (GetState() == kMediaJobStateNotActived) return 0;
    MediaLog(kMediaLogDebug, kRecorderLogModule, "DeActive Recorder instance = %X", LogHex(this));
    // No dataLock_ is held here, since handlers running on these two anchors take it. The input
    // goes first, so that no new samples arrive while the rest is encoded.
    DeleteAnchor(inputAnchor_);
    DeleteAnchor(encoderAnchor_);
    {
      platform::MutexLock data(dataLock_);
      // The frames still waiting are encoded here in place of the thread. EncodeOneFrame returns 1
      // at an incomplete last frame, which ends the loop, and Reset drops that remainder. After a
      // stop code nothing more is written.
      if (stopCode_ == 0)
        while (pendingCount_ > 0 && EncodeOneFrame() == 0) {
        }
    }
    Reset();
  }
  // Left until stateLock_ is released, because ErrorHandler takes that lock while running on this
  // anchor.
  DeleteAnchor(reportAnchor_);
  return 0;
}

void MJAudioRecorderImp::CloseCapture() {
  if (inputDevice_ == nullptr) return;
  MediaLibrary::AudioDevice::StopDevices(inputDevice_, nullptr);
  CloseAudioDevice(inputDevice_);
  inputDevice_ = nullptr;
}

// Called with stateLock_ held and the anchors for input and encoding deleted, so encoder_ can be
// released without dataLock_.
void MJAudioRecorderImp::Reset() {
  CloseCapture();
  if (encoder_ != nullptr) {
    ReleaseAudioProcessor(encoder_);
    encoder_ = nullptr;
  }
  {
    platform::MutexLock data(dataLock_);
    if (file_ != nullptr) {
      fclose(file_);
      file_ = nullptr;
    }
    for (SampleData& s : pending_) FreeBuffer(s.buffer);
    pending_.clear();
    pendingCount_ = 0;
    stopCode_ = 0;
    lastProgressTime_ = 0;
  }
  if (GetState() == kMediaJobStateOwnsAudioDevice) MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
  if (IsInOwnershipQueue()) MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
  SetState(kMediaJobStateNotActived);
  MediaLog(kMediaLogDebug, kRecorderLogModule, "mjar reset %X\n", LogHex(this));
}

bool MJAudioRecorderImp::InputHandler(ObserverAnchor* anchor, void*, int32_t code, void* payload) {
  auto* job = static_cast<MJAudioRecorderImp*>(anchor->GetContext());
  if (job == nullptr || code != kAudioReportCapture || payload == nullptr) return false;
  const auto* report = static_cast<const AudioDeviceReport*>(payload);
  if (report->data == nullptr || report->length <= 0) return false;
  LibAssert(anchor == job->inputAnchor_.load(), kPath, __func__, "anchor");
  MediaLog(kMediaLogTrace, kRecorderLogModule, "mjar inputhandler length %d, error %d\n", report->length, 0);
  job->HandleCapture(static_cast<const uint8_t*>(report->data), uint32_t(report->length));
  return false;
}

// Splits blocks of any length into frames, of which only the last can be incomplete. With 320-byte
// frames, two blocks of 500 give 320 and 180, then 140 to complete the second frame, 320 and 40.
// pendingCount_ counts the incomplete one too.
void MJAudioRecorderImp::HandleCapture(const uint8_t* data, uint32_t length) {
  const uint32_t frame = FrameBytes();
  // With a zero frame size the loop below would take nothing in each round and not end.
  if (frame == 0) return;
  platform::MutexLock hold(dataLock_);
  if (stopCode_ != 0) return;
  if (!pending_.empty() && pending_.back().length < frame) {
    SampleData& last = pending_.back();
    const uint32_t n = std::min(frame - last.length, length);
    std::memcpy(last.buffer + last.length, data, n);
    last.length += n;
    data += n;
    length -= n;
  }
  while (length > 0) {
    const uint32_t n = std::min(frame, length);
    // Allocated at full frame size even for a short rest, so the next block can be appended in
    // place.
    auto* buffer = static_cast<uint8_t*>(AllocBuffer(frame, false));
    if (buffer == nullptr) return;
    std::memcpy(buffer, data, n);
    pending_.push_back({buffer, n});
    ++pendingCount_;
    data += n;
    length -= n;
  }
}

// Deleting the encoder anchor is what ends the thread: the notification then fails and the loop is
// left. The recorder pointer serves the log alone, since the job may be gone after the unpin.
void MJAudioRecorderImp::EncodeLoop(uint64_t, void* context) {
  // By serial: once deleted and freed, the anchor's address may come back for a later recording's anchor,
  // which this thread must not take for its own.
  const ObserverAnchorRef anchor = ObserverAnchorOfTaskContext(context);
  // The anchor may already be deleted when the thread starts: its context is read only under a pin.
  void* recorder = nullptr;
  if (PinObserverAnchor(anchor) > 0) {
    recorder = anchor.anchor->GetContext();
    Unpin(anchor.anchor, 0);
  }
  MediaLog(kMediaLogInfo, kRecorderLogModule, "mjar encorder start anchor %X recorder %X\n",
           LogHex(anchor.anchor), LogHex(recorder));
  while (PinAndNotifyObserver(anchor, nullptr, kMsgEncode, nullptr)) PlatSleepMs(kEncodeStepMs);
  MediaLog(kMediaLogInfo, kRecorderLogModule, "mjar encorder stop anchor %X\n", LogHex(anchor.anchor));
}

// Passes on whether the pin was given up: true from ErrorHandler and ProgressHandler when they
// have called Unpin, false otherwise.
bool MJAudioRecorderImp::EncoderHandler(ObserverAnchor* anchor, void*, int32_t code, void*) {
  auto* job = static_cast<MJAudioRecorderImp*>(anchor->GetContext());
  if (job == nullptr) return false;
  switch (code) {
    case kMsgEncode:
      LibAssert(anchor == job->encoderAnchor_.load(), kPath, __func__, "encoderanchor");
      job->EncodeStep();
      return false;
    case kMsgError:
      LibAssert(anchor == job->reportAnchor_.load(), kPath, __func__, "erranchor");
      return job->ErrorHandler(anchor);
    case kMsgProgress:
      LibAssert(anchor == job->reportAnchor_.load(), kPath, __func__, "reportanchor");
      return job->ProgressHandler(anchor);
    default:
      LibAssert(false, kPath, __func__, "msg");
      return false;
  }
}

// Callers hold dataLock_, so the work is queued and not done on the spot: ErrorHandler takes
// stateLock_ and then dataLock_.
void MJAudioRecorderImp::PostToSelf(int32_t message) {
  auto* m = new SelfMessage{reportAnchor_.load(), message};
  if (TaskQueueDispatchSerial(&DeliverSelfMessage, m, 0, MediaLibrary::kTaskPriorityDefault, kTaskHintMain) == 0)
    delete m;
}

void MJAudioRecorderImp::EncodeStep() {
  platform::MutexLock hold(dataLock_);
  if (pendingCount_ == 0 || stopCode_ != 0) return;
  const int32_t result = EncodeOneFrame();
  const uint32_t frameMs = format_.GetFrameDuration();
  if (result < 0) {
    stopCode_ = result;
    PostToSelf(kMsgError);
  } else if (record_.maxDurationMs < duration_ + frameMs) {
    // Positive, for a regular end: the next frame would pass the limit. With 1000 ms allowed and
    // 20 ms frames, a duration of 980 goes on, as 980 + 20 is not above 1000, and 1000 stops.
    stopCode_ = 1;
    PostToSelf(kMsgError);
  } else {
    const uint32_t now = PlatTickCountMs();
    // Unsigned subtraction gives the right distance even when the tick count wraps.
    if (now - lastProgressTime_ > kProgressIntervalMs) {
      lastProgressTime_ = now;
      PostToSelf(kMsgProgress);
    }
  }
}

// Needs dataLock_. Returns 0 when a frame was taken, 1 when no complete one is waiting and a
// negative code when writing failed. A frame the encoder fails on is logged and dropped with
// result 0, and adds nothing to the totals.
int32_t MJAudioRecorderImp::EncodeOneFrame() {
  LibAssert(pendingCount_ > 0, kPath, __func__, "cnt");
  LibAssert(stopCode_ == 0, kPath, __func__, "err");
  const uint32_t frame = FrameBytes();
  if (pending_.empty() || pending_.front().length < frame) return 1;
  SampleData pcm = pending_.front();
  pending_.pop_front();
  --pendingCount_;
  int32_t result = 0;
  int32_t inLength = int32_t(pcm.length);
  int32_t outLength = int32_t(std::max<uint32_t>(format_.bytesPerFrame, 1));
  auto* out = static_cast<uint8_t*>(AllocBuffer(uint32_t(outLength), false));
  int32_t ret = encoder_ != nullptr && out != nullptr
                    ? encoder_->ProcessData(pcm.buffer, &inLength, out, &outLength, kAudioProcessorModeConvert)
                    : kSessionNoEncoder;
  if (ret == kCodecBufferTooSmall && outLength > 0) {
    // The processor asks for more room than one coded frame before it knows the frame's size.
    FreeBuffer(out);
    out = static_cast<uint8_t*>(AllocBuffer(uint32_t(outLength), false));
    // The first call may have changed inLength, and outLength now holds the size asked for.
    inLength = int32_t(pcm.length);
    ret = out != nullptr ? encoder_->ProcessData(pcm.buffer, &inLength, out, &outLength, kAudioProcessorModeConvert)
                         : kSessionNoEncoder;
  }
  if (ret == 0 && outLength > 0) {
    float volume = 0.0f;
    if (encoder_->GetParameter(kAudioProcessorParamLevel, &volume) == 0) volume_ = volume;
    const size_t written = file_ != nullptr ? fwrite(out, 1, size_t(outLength), file_) : 0;
    if (written == size_t(outLength)) {
      duration_ += format_.GetFrameDuration();
      ++frameCount_;
      encodedBytes_ += uint32_t(outLength);
    } else {
      MediaLog(kMediaLogPlatformError, kRecorderLogModule, "mjar encoder write file ret %d, errno %d\n",
               int32_t(written), errno);
      result = kSessionUnreadable;
    }
  } else {
    MediaLog(kMediaLogPlatformError, kRecorderLogModule, "mjar encoder err %d, outlen %d\n", ret, outLength);
  }
  FreeBuffer(pcm.buffer);
  FreeBuffer(out);
  MediaLog(kMediaLogTrace, kRecorderLogModule, "mjar encodeframe ret %d, error %d, dura %d, fcnt %d, size %d, volume %f\n",
           result, ret, int32_t(duration_), int32_t(frameCount_), int32_t(encodedBytes_), double(volume_));
  return result;
}

bool MJAudioRecorderImp::ErrorHandler(ObserverAnchor* anchor) {
  int32_t code = 0;
  bool kept = false;
  {
    platform::MutexLock hold(stateLock_);
    int32_t stop;
    {
      platform::MutexLock data(dataLock_);
      // Copied now because Reset clears stopCode_.
      stop = stopCode_;
    }
    // If DeActiveRecorder came first, the job is already inactive and the owner gets no message.
    if (GetState() != kMediaJobStateNotActived && stop != 0) {
      code = stop;
      kept = true;
      DeleteAnchor(inputAnchor_);
      DeleteAnchor(encoderAnchor_);
      Reset();
      // The handler's own pin is given up before its anchor is deleted.
      Unpin(anchor, 0);
      DeleteAnchor(reportAnchor_);
    }
  }
  MediaLog(kMediaLogInfo, kRecorderLogModule, "mjar %X errorhandler %d\n", LogHex(this), code);
  if (!kept) return false;
  if (code > 0) code = 0;
  // Called with no lock held and with nothing of the job touched afterwards, so that the owner can
  // restart or release it from within the message.
  NotifyObserver(kMJRecorderMsgStopped, &code);
  return true;
}

bool MJAudioRecorderImp::ProgressHandler(ObserverAnchor* anchor) {
  int32_t stop;
  uint32_t duration;
  float volume;
  {
    platform::MutexLock data(dataLock_);
    stop = stopCode_;
    duration = duration_;
    volume = volume_;
  }
  if (GetState() == kMediaJobStateNotActived || stop != 0) return false;
  MediaLog(kMediaLogTrace, kRecorderLogModule, "mjar progresshandler dura %d, volume %f\n", int32_t(duration),
           double(volume));
  // Unpinned first, so that the owner can stop the job, which deletes this anchor, from within the
  // message.
  Unpin(anchor, 0);
  NotifyObserver(kMJRecorderMsgProgress, nullptr);
  return true;
}

int32_t MJAudioRecorderImp::OnAudioDeviceOwnershipChanged(bool toLost, MediaLibrary::MediaJobBase*) {
  if (!toLost) return 0;
  MediaLog(kMediaLogDebug, kRecorderLogModule, "mjar %X onOwnershipChanged tolost %d\n", LogHex(this), toLost);
  return OnAudioDeviceAvailableChanged(0);
}

int32_t MJAudioRecorderImp::OnAudioDeviceAvailableChanged(int32_t changeType) {
  LibAssert(GetState() == kMediaJobStateOwnsAudioDevice, kPath, __func__, "state");
  MediaLog(kMediaLogInfo, kRecorderLogModule, "mjar %X onAudioDeviceChanged type %d\n", LogHex(this), changeType);
  if ((changeType & kAudioDeviceCapture) != 0) return 0;
  {
    platform::MutexLock hold(stateLock_);
    // Just the device is closed now. The encoder, the file and the ownership wait for
    // ErrorHandler, which the posted message brings in on the main queue.
    CloseCapture();
  }
  platform::MutexLock data(dataLock_);
  // The first stop code stays and has its own message under way; a later cause is ignored.
  if (stopCode_ == 0) {
    stopCode_ = kSessionDeviceLost;
    PostToSelf(kMsgError);
  }
  return 0;
}

int32_t MJAudioRecorderImp::OnApplicationEvent(int32_t, void*) { return 0; }

void InstallAudioRecorderJobMaker() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetMediaJobMaker(kMediaJobTypeAudioRecorder,
                     [](ObserverAnchor* anchor, const void* record, MediaLibrary::MediaJobBase** job) -> int32_t {
                       return MJAudioRecorderImp::Create(anchor, static_cast<const MediaJobRecorderRecord*>(record),
                                                         job);
                     });
  });
}
