/*
 * Runs the microphone and the camera for another job and passes what they deliver to that job's
 * anchor, which it holds as the owner anchor. A start asks the owner first with 401, opens the
 * device if the answer allows it and reports the result with 400; a stop detaches the device under
 * the lock, tears it down outside it and sends 402. Captured chunks and encoded frames reach
 * static anchor callbacks on device threads and are forwarded there as 404. A set device pointer
 * is what marks a capture as started, and the device and anchor fields share one lock. Losing the
 * microphone takes a second path: a task on the main queue that tells the creator.
 */
#include "media/session/MJAVRecorderImp.h"

#include <memory>
#include <mutex>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/TaskQueue.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/AudioCodec.h"
#include "media/device/AudioDevice.h"
#include "media/device/AudioFormat.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/SessionResult.h"

using MediaLibrary::ObserverAnchor;

namespace {

constexpr const char* kPath = "media/session/MJAVRecorderImp.cpp";
constexpr int32_t kModule = kAVRecorderLogModule;
constexpr int32_t kCaptureHint = 1;

// OnVideoAnchorEvent casts the camera's unit array to the encoder's type and back. This check
// covers the size, so a change to the fields of either struct has to be made in both.
static_assert(sizeof(VideoCodedUnit) == sizeof(MediaLibrary::VideoEncodedData),
              "the camera's coded units are the encoder's units");

struct Quality {
  uint32_t audioCodec;
  uint32_t width, height, bitRate;
};
// Unlisted values share the default branch: quality 7 gives codec 21 and 320x240 at 150, the same
// as quality 0.
Quality QualityOf(int32_t quality) {
  switch (quality) {
    case 1:
      return {0, 480, 360, 250};
    case 2:
      return {2, 640, 480, 350};
    default:
      return {21, 320, 240, 150};
  }
}

// The capture format of a network codec: its record with PCM as the kind. An unknown codec gives codec 0's.
MediaLibrary::AudioStreamFormat CaptureFormatOf(uint32_t netCodec) {
  const NetCodecFormat* net = GetNetCodecAudioFormat(netCodec);
  // A number that belongs to a codec of another media kind is treated like an unknown one. Codec 0
  // must therefore stay in the table as an audio codec, because its record is used without a
  // further check.
  if (net == nullptr || net->mediaKind != kNetMediaAudio) net = GetNetCodecAudioFormat(0);
  MediaLibrary::AudioStreamFormat f = net->format;
  // Just the format code is replaced. The sample rate and reserved3 keep the network codec's
  // values, so codec 3 gives PCM at 16000 Hz with reserved3 still 3.
  f.formatCode = MediaLibrary::kFormatCodePCM;
  return f;
}

// The 5000 report for the creator, run on the main queue.
struct StoppedReport {
  // The owner's anchor by serial: the report may wait on the main queue past the anchor's deletion.
  ObserverAnchorRef anchor;
  // The recorder may be deleted before the task runs, so ReportTask logs and forwards this pointer
  // without reading through it.
  void* sender = nullptr;
  MJAVRecorderStoppedMsg message;
};

}  // namespace

// Reads the same table as StartAudio, so the answer matches the codec whose format a capture of
// that quality is opened with.
uint32_t AVRecorderAudioCodec(int32_t quality) { return QualityOf(quality).audioCodec; }

MJAVRecorderImp::MJAVRecorderImp(ObserverAnchor* anchor, const MJAVRecorderRecord* record)
    : MediaJobAVRecorder(kMediaJobTypeAVRecorder, anchor) {
  audioStream_ = CaptureFormatOf(record ? record->audioNetCodec : 0);
  // The values are positional: 320 by 240, 10 frames per second, 150 as setting3. StartVideo later
  // replaces the size and setting3 and leaves the frame rate at 10.
  videoStream_ = VideoStreamFormat{2, 1, 1, 320, 240, 10, 150, nullptr, 0, kNetCodecH264};
  SetState(kMediaJobStateActived);
  MediaLog(kMediaLogInfo, kModule, "avrecorder constructed %X\n", LogHex(this));
}

MJAVRecorderImp::~MJAVRecorderImp() {
  MediaLog(kMediaLogInfo, kModule, "avrecorder destructed %X\n", LogHex(this));
  // The captures stop before the farewell message, so the owner gets a 402 for each one still
  // running and then 405. StopInternal does nothing for a capture that is not running.
  StopInternal(false);
  StopInternal(true);
  if (ownerAnchor_.load()) {
    AVRecorderEventRecord record;
    NotifyOwner(kAVRecorderMsgRecordingEnded, &record);
  }
  // A recorder that stood in the ownership queue below its owner job leaves it.
  if (IsInOwnershipQueue()) MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
}

// ---------------------------------------------------------------------------------------------------------
// Device events.

int32_t MJAVRecorderImp::OnAudioDeviceOwnershipChanged(bool toLost, MediaLibrary::MediaJobBase* other) {
  LibAssert(toLost, kPath, "OnAudioDeviceOwnershipChanged", "tolost");
  bool byOwner = false;
  {
    // The lock covers just the comparison. The calls to the job manager below come after it is
    // released.
    platform::MutexLock hold(lock_);
    byOwner = other != nullptr && other == ownerJob_ && taken_;
  }
  // Any other job taking the device counts as a full loss: 0 carries no capture bit, so the
  // microphone stops and the creator is told.
  if (!byOwner) return OnAudioDeviceAvailableChanged(0);
  MediaLog(kMediaLogInfo, kModule, "avrecorder %X lostaudiodevice by owner %d\n", LogHex(this),
           int(other->GetType()));
  // The owner job plays and captures on the recorder's behalf: the capture keeps running.
  MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
  // The recorder has now left the ownership queue, so the device does not come back to it when the
  // owner job lets go. SetOwnerJob with a null owner is what asks for it again.
  SetState(kMediaJobStateActived);
  return 0;
}

int32_t MJAVRecorderImp::OnAudioDeviceAvailableChanged(int32_t changeType) {
  // changeType holds the uses that remain. Playout alone means the microphone is lost; playout and
  // capture together leave everything as it is.
  if (changeType & kAudioUseCapture) return 0;
  MediaLog(kMediaLogInfo, kModule, "avrecorder %X lostinput recording %d\n", LogHex(this),
           int(IsCaptureStarted(false)));
  // StopInternal gives the device up just when a running capture owned it. The release that
  // follows also covers a recorder that was not capturing or did not own the device.
  StopInternal(false);
  MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
  SetState(kMediaJobStateActived);
  // Sent even if no capture was running, unlike StopAudioRecording, which stays silent then.
  PostStopped(kSessionDeviceLost);
  return 0;
}

int32_t MJAVRecorderImp::OnApplicationEvent(int32_t, void*) { return 0; }

// ---------------------------------------------------------------------------------------------------------
// Captures.

int32_t MJAVRecorderImp::StartCapture(bool video, int32_t quality, int32_t) {
  // A running capture keeps its quality. To change it, stop the capture and start it again.
  if (IsCaptureStarted(video)) return kSessionAlreadyStarted;
  return video ? StartVideo(quality) : StartAudio(quality);
}

int32_t MJAVRecorderImp::StartAudio(int32_t quality) {
  int32_t result = 0;
  // With no microphone available the owner gets neither 401 nor 400; the caller's return value is
  // the sole report.
  if (!MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUseCapture)) {
    result = kSessionDeviceLost;
  } else {
    AVRecorderEventRecord ask;
    // The preset tells an owner that did not answer from one that agreed. After the call, 0 means
    // the owner vouches for the device, an unchanged kSessionNotHandled makes the recorder request
    // it itself, and any other value refuses the start and is returned as it is.
    ask.result = kSessionNotHandled;
    NotifyOwner(kAVRecorderMsgMayCapture, &ask);
    result = ask.result;
    bool askedItself = false;
    if (result == kSessionNotHandled) {
      // Whatever error the job manager gives, the caller sees kSessionRefused.
      result = MediaJobMgr::Instance().RequestAudioDeviceOwnership(this) == 0 ? 0 : kSessionRefused;
      askedItself = result == 0;
    }
    if (result == 0) {
      ObserverAnchor* anchor = NewObserverAnchor(&MJAVRecorderImp::OnAudioAnchorEvent);
      anchor->SetContext(this);
      MediaLibrary::AudioStreamFormat format = CaptureFormatOf(QualityOf(quality).audioCodec);
      {
        // Stored before the device is opened, so GetAudioStream shows the format of the last
        // attempt even if opening fails.
        platform::MutexLock hold(lock_);
        audioStream_ = format;
      }
      MediaLibrary::AudioDevice* device = nullptr;
      result = OpenAudioInputDevice(format, kCaptureHint, anchor, &device);
      if (result == 0) {
        // The device is already live before the fields below are set, so the owner can receive a
        // first chunk before 400 and while IsCaptureStarted still returns false.
        result = MediaLibrary::AudioDevice::StartDevices(device, nullptr);
        if (result != 0) {
          CloseAudioDevice(device);
          device = nullptr;
        }
      }
      if (result == 0) {
        platform::MutexLock hold(lock_);
        audioDevice_ = device;
        audioAnchor_ = anchor;
      } else {
        // The fields were never set on this path, so StopInternal would not find this anchor; it
        // has to be deleted here.
        DeleteObserverAnchor(&anchor);
        // The device taken for a capture that did not start is given back.
        if (askedItself && GetState() == kMediaJobStateOwnsAudioDevice)
          MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
      }
    }
    // Reached for refusals and device errors too, so each 401 of an audio start is followed by a
    // 400 with the final result.
    AVRecorderEventRecord started;
    started.result = result;
    NotifyOwner(kAVRecorderMsgCaptureStarted, &started);
  }
  MediaLog(kMediaLogInfo, kModule, "avrecorder %X startaudio ret %d tostart %d\n", LogHex(this), result, 1);
  return result;
}

int32_t MJAVRecorderImp::StartVideo(int32_t quality) {
  int32_t result = 0;
  // In the background the start ends here, before the stream is changed or the owner is asked.
  if (LibHostQuery()) {
    result = kSessionCameraUnavailable;
  } else {
    const Quality q = QualityOf(quality);
    VideoStreamFormat format;
    {
      // The new size stays in videoStream_ even if the owner refuses or the camera cannot be
      // created. The device gets a copy, so the lock is not held while it is made.
      platform::MutexLock hold(lock_);
      videoStream_.width = q.width;
      videoStream_.height = q.height;
      videoStream_.setting3 = q.bitRate;
      format = videoStream_;
    }
    // The result starts at 0 here, not at kSessionNotHandled as for audio: an owner that does not
    // answer lets the camera start, since there is no audio device to claim.
    AVRecorderEventRecord ask;
    ask.video = 1;
    NotifyOwner(kAVRecorderMsgMayCapture, &ask);
    result = ask.result;
    if (result == 0) {
      MediaLibrary::VideoInputDevice* device = nullptr;
      if (CreateVideoInputDevice(format, nullptr, &device) != 0 || device == nullptr) {
        result = kSessionCameraUnavailable;
      } else {
        // From here the capture counts as started, but no frame flows until StartVideoEncoder is
        // called.
        platform::MutexLock hold(lock_);
        videoDevice_ = device;
      }
    }
    AVRecorderEventRecord started;
    started.video = 1;
    started.result = result;
    NotifyOwner(kAVRecorderMsgCaptureStarted, &started);
  }
  MediaLog(kMediaLogInfo, kModule, "avrecorder %X startvideo ret %d tostart %d\n", LogHex(this), result, 1);
  return result;
}

int32_t MJAVRecorderImp::StopCapture(bool video) {
  StopInternal(video);
  return 0;
}

// The common stop for callers, device loss and the destructor. It returns early when nothing runs,
// so repeated stops send a single 402.
void MJAVRecorderImp::StopInternal(bool video) {
  const bool started = IsCaptureStarted(video);
  MediaLog(kMediaLogInfo, kModule, "avrecorder %X stop video %d started %d\n", LogHex(this), int(video),
           int(started));
  if (!started) return;
  if (video) {
    ObserverAnchor* anchor = nullptr;
    MediaLibrary::VideoInputDevice* device = nullptr;
    {
      // Both pointers are taken out in one locked step, so IsCaptureStarted turns false at once.
      // The teardown stays outside the lock because deleting an anchor can wait for a callback in
      // progress.
      platform::MutexLock hold(lock_);
      anchor = videoAnchor_;
      videoAnchor_ = nullptr;
      device = videoDevice_;
      videoDevice_ = nullptr;
    }
    // The anchor goes before the encoder stops, so no new frame is handed over during the
    // teardown.
    DeleteObserverAnchor(&anchor);
    if (device) {
      device->StopEncode();
      device->StopPreview();
      ReleaseVideoInputDevice(device);
    }
  } else {
    ObserverAnchor* anchor = nullptr;
    MediaLibrary::AudioDevice* device = nullptr;
    {
      platform::MutexLock hold(lock_);
      anchor = audioAnchor_;
      audioAnchor_ = nullptr;
      device = audioDevice_;
      audioDevice_ = nullptr;
    }
    // No captured chunk arrives once the anchor is gone.
    DeleteObserverAnchor(&anchor);
    if (device) {
      MediaLibrary::AudioDevice::StopDevices(device, nullptr);
      CloseAudioDevice(device);
    }
  }
  AVRecorderEventRecord stopped;
  stopped.video = video ? 1 : 0;
  NotifyOwner(kAVRecorderMsgCaptureStopped, &stopped);
  // If the owner job holds the device on the recorder's behalf, the state is not
  // kMediaJobStateOwnsAudioDevice and nothing is released. Otherwise the job below in the queue
  // can get the device back.
  if (!video && GetState() == kMediaJobStateOwnsAudioDevice) {
    MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
    SetState(kMediaJobStateActived);
  }
}

bool MJAVRecorderImp::IsCaptureStarted(bool video) {
  platform::MutexLock hold(lock_);
  return video ? videoDevice_ != nullptr : audioDevice_ != nullptr;
}

void MJAVRecorderImp::StopAudioRecording(int32_t error, bool inform) {
  const bool started = IsCaptureStarted(false);
  MediaLog(kMediaLogInfo, kModule, "avrecorder %X stopaudiorecording err %d started %d inform %d\n",
           LogHex(this), error, int(started), int(inform));
  if (!started) return;
  StopInternal(false);
  if (inform) PostStopped(error);
}

// ---------------------------------------------------------------------------------------------------------
// Preview, camera and encoder.

int32_t MJAVRecorderImp::OpenPreview() {
  // The format is copied first because GetVideoStream and the other overload both take lock_,
  // which is not recursive.
  VideoStreamFormat format = GetVideoStream();
  return OpenPreview(true, int32_t(format.width), int32_t(format.height), 0, nullptr);
}

int32_t MJAVRecorderImp::OpenPreview(bool show, int32_t width, int32_t height, int32_t, GL2View** view) {
  // Held across the preview call so that StopInternal cannot take the device away meanwhile. This
  // relies on the camera not calling back into the recorder from here.
  platform::MutexLock hold(lock_);
  if (!videoDevice_ || !show) return kSessionNoCamera;
  return videoDevice_->StartPreview(width, height, 1, 0, 0, view);
}

int32_t MJAVRecorderImp::ClosePreview() {
  platform::MutexLock hold(lock_);
  if (videoDevice_) videoDevice_->StopPreview();
  return 0;
}

int32_t MJAVRecorderImp::SetCameraParameter(int32_t name, const void* value) {
  MediaLog(kMediaLogInfo, kModule, "avrecorder %X setcamera name %d\n", LogHex(this), name);
  platform::MutexLock hold(lock_);
  if (!videoDevice_) return kSessionCameraUnavailable;
  return videoDevice_->SetParameter(name, value);
}

// A set videoAnchor_ is the mark that the encoder is on. Switching it on twice, or off when it is
// off, therefore returns 0 without touching the device.
int32_t MJAVRecorderImp::StartVideoEncoder(bool on) {
  int32_t result = 0;
  MediaLibrary::VideoInputDevice* device = nullptr;
  ObserverAnchor* anchor = nullptr;
  {
    platform::MutexLock hold(lock_);
    device = videoDevice_;
    anchor = videoAnchor_;
  }
  if (!device) {
    result = kSessionNoCamera;
  } else if (on && !anchor) {
    // The encoder runs while the recorder keeps an anchor for its frames (the device reports encoding
    // only once its first picture has made the encoder).
    anchor = NewObserverAnchor(&MJAVRecorderImp::OnVideoAnchorEvent);
    anchor->SetContext(this);
    result = device->StartEncode(anchor);
    if (result == 0) {
      platform::MutexLock hold(lock_);
      videoAnchor_ = anchor;
    } else {
      DeleteObserverAnchor(&anchor);
    }
  } else if (!on && anchor) {
    {
      // Cleared before the anchor is deleted, so a later stop does not find a pointer to a deleted
      // anchor.
      platform::MutexLock hold(lock_);
      videoAnchor_ = nullptr;
    }
    DeleteObserverAnchor(&anchor);
    device->StopEncode();
  }
  MediaLog(kMediaLogInfo, kModule, "avrecorder %X startvideoencorder ret %d tostart %d\n", LogHex(this), result,
           int(on));
  return result;
}

// ---------------------------------------------------------------------------------------------------------
// The owner job.

void MJAVRecorderImp::SetOwnerJob(MediaLibrary::MediaJobBase* owner, bool taken) {
  // taken has two meanings. With an owner it says that this owner holds the audio device for the
  // recorder; with null it says that the departing owner had held it. SetOwnerJob(job, true) and
  // then SetOwnerJob(nullptr, true) during a capture ends with the recorder requesting the device.
  MediaLog(kMediaLogInfo, kModule, "avrecorder %X setownerjob %X taken %d\n", LogHex(this), LogHex(owner),
           int(taken));
  bool ask = false;
  {
    platform::MutexLock hold(lock_);
    ownerJob_ = owner;
    if (owner) {
      taken_ = taken;
    } else {
      taken_ = false;
      ask = taken && audioDevice_ != nullptr;
    }
  }
  if (!ask) return;
  LibAssert(GetState() != kMediaJobStateOwnsAudioDevice, kPath, "SetOwnerJob", "state");
  // Requested after the lock is released, since the manager may call the recorder back. A failure
  // is logged and the capture is left running.
  const int32_t result = MediaJobMgr::Instance().RequestAudioDeviceOwnership(this);
  if (result != 0) MediaLog(kMediaLogPlatformError, kModule, "avrecorder requestownership err %d\n", result);
}

MediaLibrary::MediaJobBase* MJAVRecorderImp::GetOwnerJob() {
  platform::MutexLock hold(lock_);
  return ownerJob_;
}

// Atomic rather than locked, so the device threads can read it in their callbacks without taking
// lock_.
void MJAVRecorderImp::SetSessionAnchor(ObserverAnchor* anchor) { ownerAnchor_.store(anchor); }

ObserverAnchor* MJAVRecorderImp::GetOwnerAnchor() { return ownerAnchor_.load(); }

bool MJAVRecorderImp::IsOwnerTaken() {
  platform::MutexLock hold(lock_);
  return taken_;
}

MediaLibrary::AudioStreamFormat MJAVRecorderImp::GetAudioStream() {
  platform::MutexLock hold(lock_);
  return audioStream_;
}

VideoStreamFormat MJAVRecorderImp::GetVideoStream() {
  platform::MutexLock hold(lock_);
  return videoStream_;
}

// ---------------------------------------------------------------------------------------------------------
// Deliveries.

void MJAVRecorderImp::NotifyOwner(int32_t id, AVRecorderEventRecord* record) {
  // The owner's handler runs within this call, which is why the start methods can read the answer
  // from their record on the next line.
  PinAndNotifyObserver(ownerAnchor_.load(), this, id, record);
}

bool MJAVRecorderImp::OnAudioAnchorEvent(ObserverAnchor* anchor, void*, int32_t id, void* param) {
  auto* self = static_cast<MJAVRecorderImp*>(anchor->GetContext());
  auto* report = static_cast<AudioDeviceReport*>(param);
  // These early returns leave the anchor pinned and say so with false; the path that unpins it
  // returns true.
  if (!self || id != kAudioReportCapture || !report || !report->data || report->length <= 0) return false;
  // Read before the unpin. Afterwards a waiting stop can finish and the recorder may be destroyed,
  // so self is then passed on as a plain pointer value.
  ObserverAnchor* owner = self->ownerAnchor_.load();
  // The owner takes its own lock for the chunk; a stop waiting for this anchor must not wait for that lock.
  Unpin(anchor, 0);
  AVRecorderEventRecord record;
  // Nothing is copied: the record points into the device's report, so an owner that needs the
  // bytes later has to copy them during the call.
  record.data = static_cast<const uint8_t*>(report->data);
  record.length = uint32_t(report->length);
  PinAndNotifyObserver(owner, self, kAVRecorderMsgCapturedData, &record);
  return true;
}

bool MJAVRecorderImp::OnVideoAnchorEvent(ObserverAnchor* anchor, void*, int32_t id, void* param) {
  auto* self = static_cast<MJAVRecorderImp*>(anchor->GetContext());
  auto* list = static_cast<VideoEncodedList*>(param);
  if (!self || id != kVideoInputEncoded || !list || list->count <= 0 || !list->units) return false;
  ObserverAnchor* owner = self->ownerAnchor_.load();
  Unpin(anchor, 0);
  // The owner may take the units over: what it leaves is freed by the camera as before.
  VideoEncodedFrame frame{list->count, reinterpret_cast<MediaLibrary::VideoEncodedData*>(list->units)};
  AVRecorderEventRecord record;
  record.video = 1;
  record.frame = &frame;
  PinAndNotifyObserver(owner, self, kAVRecorderMsgCapturedData, &record);
  // Written back so that the camera frees just what is left. If the owner takes all units and sets
  // the count to 0, the camera's list ends up with 0 as well.
  list->count = frame.count;
  list->units = reinterpret_cast<VideoCodedUnit*>(frame.units);
  return true;
}

void MJAVRecorderImp::PostStopped(int32_t code) {
  if (!GetAnchor()) return;
  // The task owns the report from here. A dispatch result of 0 means it was not queued, and then
  // it is deleted at once.
  auto* report = new StoppedReport{ObserverAnchorRefOf(GetAnchor()), this, MJAVRecorderStoppedMsg{0, code}};
  if (TaskQueueDispatchSerial(&MJAVRecorderImp::ReportTask, report, 0, MediaLibrary::kTaskPriorityDefault,
                              kTaskHintMain) == 0)
    delete report;
}

void MJAVRecorderImp::ReportTask(uint64_t, void* context) {
  // Taking ownership first frees the report on both paths, including the one where the creator's
  // anchor is already gone.
  std::unique_ptr<StoppedReport> report(static_cast<StoppedReport*>(context));
  if (!IsObserverAnchorAlive(report->anchor)) return;
  MediaLog(kMediaLogDebug, kModule, "avrecorder %X report message %d\n", LogHex(report->sender),
           kMJAVRecorderMsgStopped);
  PinAndNotifyObserver(report->anchor, report->sender, kMJAVRecorderMsgStopped, &report->message);
}

void InstallMJAVRecorderMaker() {
  static std::once_flag once;
  // Further calls, also from other threads, leave the installed maker alone.
  std::call_once(once, [] {
    SetMediaJobMaker(kMediaJobTypeAVRecorder,
                     [](ObserverAnchor* anchor, const void* record, MediaLibrary::MediaJobBase** job) {
                       *job = new MJAVRecorderImp(anchor, static_cast<const MJAVRecorderRecord*>(record));
                       return int32_t(0);
                     });
  });
}
