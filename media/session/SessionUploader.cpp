#include "media/session/SessionUploader.h"

#include <memory>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/TaskQueue.h"
#include "media/device/AudioFormat.h"
#include "media/link/AudioUpload.h"
#include "media/link/UploadSendRequest.h"
#include "media/link/VideoUpload.h"
#include "media/session/InfoTracker.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/MediaJob.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/SessionResult.h"

using MediaLibrary::ObserverAnchor;

namespace {

constexpr const char* kPath = "media/session/SessionUploader.cpp";
constexpr int32_t kJobModule = 1004;
constexpr int32_t kLinkModule = 100;
constexpr int32_t kVideoPingMessage = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Send requests of the uploads.

bool SessionUploader::OnAVUploadEvent(ObserverAnchor* anchor, void*, int32_t id, void* record) {
  auto* self = static_cast<SessionUploader*>(anchor->GetContext());
  auto* request = static_cast<UploadSendRequest*>(record);
  if (!self || id != kUploadSendEvent || !request || !request->packet) return false;
  if (request->sendNow) {
    MediaLibrary::ScopedLock hold(self->lock_);
    self->host_.SendUploadPacket(request);
    return false;
  }
  // The upload's pin goes first: whoever deletes the upload anchor under the job lock is not held up by a
  // delivery waiting here for that lock. The packet stays the upload's until this call returns.
  Unpin(anchor, 0);
  self->host_.HandToJobAnchor(kJobRecordSend, request);
  return true;
}

bool SessionUploader::OnJobAnchorRecord(int32_t id, void* param) {
  if (id == kJobRecordSend) {
    auto* request = static_cast<UploadSendRequest*>(param);
    if (request && request->packet) {
      MediaLibrary::ScopedLock hold(lock_);
      host_.SendUploadPacket(request);
    }
    return false;
  }
  if (id == kJobRecordRecordingEnded) StopUploadAVRecorderInternal(false, true, true, true, true);
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// The recorder's messages.

bool SessionUploader::OnAVRecorderAnchorEvent(ObserverAnchor* anchor, void* sender, int32_t id,
                                              void* record) {
  auto* self = static_cast<SessionUploader*>(anchor->GetContext());
  if (!self) return false;
  {
    MediaLibrary::ScopedLock hold(self->lock_);
    if (anchor != self->state_.recorderAnchor || sender == nullptr ||
        sender != static_cast<void*>(self->state_.recorder))
      return false;
  }
  return self->OnAVRecorderHandler(id, static_cast<AVRecorderEventRecord*>(record));
}

bool SessionUploader::OnAVRecorderHandler(int32_t id, AVRecorderEventRecord* record) {
  {
    MediaLibrary::ScopedLock hold(lock_);
    LibAssert(state_.recorder != nullptr, kPath, "OnAVRecorderHandler", "recorder");
  }
  LibAssert(host_.IsUploadJobActive(), kPath, "OnAVRecorderHandler", "notactived");
  if (!record) return false;
  const bool video = record->video == 1;
  switch (id) {
    case kAVRecorderMsgCaptureStarted:
      if (record->result == 0) OnCaptureStarted(video);
      return false;
    case kAVRecorderMsgMayCapture:
      if (video)
        record->result = 0;
      else
        AnswerMayCapture(record);
      return false;
    case kAVRecorderMsgCaptureStopped:
      StopUploadAVRecorderInternal(true, video, !video, true, true);
      return false;
    case kAVRecorderMsgReserved:
      record->result = 0;
      return false;
    case kAVRecorderMsgCapturedData: {
      MediaLibrary::ScopedLock hold(lock_);
      state_.InputCaptured(video, *record);
      return false;
    }
    case kAVRecorderMsgRecordingEnded:
      return OnRecordingEnded();
    default:
      return false;
  }
}

void SessionUploader::OnCaptureStarted(bool video) {
  MediaLibrary::ScopedLock hold(lock_);
  if (!state_.recorder) return;
  if (!video) {
    if (state_.audioAppId == 0 && host_.IsUploadLinkReady(0))
      StartAVUpload(false, true, true, true, state_.roomType);
  } else if (state_.videoAppId != kVideoUploadAppIdNone && host_.HasVideoV2Addrs(state_.videoAppId)) {
    if (!host_.HasUploadLink(state_.videoAppId))
      host_.CheckUploadLink(state_.videoAppId);
    else if (host_.IsUploadLinkReady(state_.videoAppId))
      StartAVUpload(true, false, true, true, state_.roomType);
  }
}

void SessionUploader::AnswerMayCapture(AVRecorderEventRecord* record) {
  {
    MediaLibrary::ScopedLock hold(lock_);
    LibAssert(!state_.recorder || state_.recorder->GetState() != kMediaJobStateOwnsAudioDevice, kPath,
              "OnAVRecorderHandler", "recorderstate");
  }
  if (!MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUseCapture)) {
    record->result = kSessionDeviceLost;
    return;
  }
  MediaLibrary::ScopedLock hold(lock_);
  MediaLibrary::MediaJobBase* job = host_.UploadJob();
  if (job->GetState() == kMediaJobStateOwnsAudioDevice)
    record->result = 0;
  else
    record->result = MediaJobMgr::Instance().RequestAudioDeviceOwnership(job) == 0 ? 0 : kSessionDeviceLost;
}

bool SessionUploader::OnRecordingEnded() {
  ObserverAnchor* recorderAnchor = nullptr;
  {
    MediaLibrary::ScopedLock hold(lock_);
    LibAssert(!state_.recorder || state_.recorder->IsCaptureStarted(true) ||
                  !state_.recorder->IsCaptureStarted(false),
              kPath, "OnAVRecorderHandler", "recording");
    recorderAnchor = state_.recorderAnchor;
  }
  Unpin(recorderAnchor, 0);
  host_.HandToJobAnchor(kJobRecordRecordingEnded, nullptr);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Start.

int32_t SessionUploader::StartUploadAVRecorderStreams(MediaLibrary::MediaJobBase* recorderJob,
                                                      int32_t audioAppId, int32_t videoAppId,
                                                      uint32_t roomType) {
  InfoTracker tracker("JOB SESSION StartUploadAVRecorderStreams", int32_t(roomType));
  bool audioUp = false, videoUp = false, takeOwner = false;
  // Only a live recorder job is looked at; anything else of type 4 (or no recorder at all) is refused.
  MJAVRecorderImp* recorder = nullptr;
  if (recorderJob && MediaJobMgr::Instance().IsJobAlive(recorderJob) &&
      recorderJob->GetType() == kMediaJobTypeAVRecorder)
    recorder = dynamic_cast<MJAVRecorderImp*>(recorderJob);
  int32_t result = CheckStart(recorder, audioAppId, videoAppId);
  if (result == 0) {
    MediaLibrary::ScopedLock hold(lock_);
    result = AttachRecorder(recorder, audioAppId, videoAppId, roomType, audioUp, videoUp, takeOwner);
  }
  MediaLog(kMediaLogInfo, kJobModule,
           "mjsession %X startupload ret %d recorder %d appid %d audioup %d videoup %d takeowner %d\n",
           LogHex(host_.UploadJob()), result, int(LogHex(recorderJob)), videoAppId, int(audioUp),
           int(videoUp), int(takeOwner));
  return result;
}

int32_t SessionUploader::CheckStart(MJAVRecorderImp* recorder, int32_t audioAppId, int32_t videoAppId) {
  bool attached = false;
  {
    MediaLibrary::ScopedLock hold(lock_);
    attached = state_.recorder != nullptr;
  }
  if (attached) return kSessionAlreadyStarted;
  if (SessionUploads::CheckAppIds(audioAppId, videoAppId) != 0) return kSessionBadUploadAppIds;
  if (!recorder || recorder->GetOwnerJob() || recorder->GetOwnerAnchor()) return kBaseBadArgument;
  if (host_.UploadJob()->GetState() == kMediaJobStateNotActived) return kSessionRefused;
  return 0;
}

int32_t SessionUploader::AttachRecorder(MJAVRecorderImp* recorder, int32_t audioAppId, int32_t videoAppId,
                                        uint32_t roomType, bool& audioUp, bool& videoUp, bool& takeOwner) {
  MediaLibrary::MediaJobBase* job = host_.UploadJob();
  // Looked at again under the lock: the job may have been deactivated, or a recorder attached, meanwhile.
  if (job->GetState() == kMediaJobStateNotActived) return kSessionRefused;
  if (state_.recorder) return kSessionAlreadyStarted;
  if (videoAppId != -1 && !host_.HasVideoV2Addrs(uint32_t(videoAppId))) return kSessionNoVideoAddress;
  takeOwner = recorder->GetState() == kMediaJobStateOwnsAudioDevice && recorder->IsCaptureStarted(false);
  state_.audioAppId = uint32_t(audioAppId);
  state_.videoAppId = uint32_t(videoAppId);
  state_.roomType = roomType;
  state_.recorder = recorder;
  recorder->SetOwnerJob(job, takeOwner);
  if (takeOwner) {
    LibAssert(job->GetState() == kMediaJobStateActived, kPath, "StartUploadAVRecorderStreams", "state");
    const int32_t owned = MediaJobMgr::Instance().RequestAudioDeviceOwnership(job);
    LibAssert(owned == 0, kPath, "StartUploadAVRecorderStreams", "ownership");
  }
  host_.SetUploadOwnsDevice(takeOwner);
  audioUp = audioAppId == 0 && recorder->IsCaptureStarted(false) && host_.IsUploadLinkReady(0);
  if (videoAppId != -1) {
    if (!host_.HasUploadLink(uint32_t(videoAppId)))
      host_.CheckUploadLink(uint32_t(videoAppId));
    else
      videoUp = recorder->IsCaptureStarted(true) && host_.IsUploadLinkReady(uint32_t(videoAppId));
  }
  if (audioUp || videoUp) StartAVUpload(videoUp, audioUp, true, true, roomType);
  state_.recorderAnchor = NewObserverAnchor(&SessionUploader::OnAVRecorderAnchorEvent);
  state_.recorderAnchor->SetContext(this);
  recorder->SetSessionAnchor(state_.recorderAnchor);
  return 0;
}

ObserverAnchor* SessionUploader::NewUploadAnchor() {
  ObserverAnchor* anchor = NewObserverAnchor(&SessionUploader::OnAVUploadEvent);
  anchor->SetContext(this);
  return anchor;
}

void SessionUploader::StartAVUpload(bool video, bool audio, bool notify, bool dispatch, uint32_t roomType) {
  InfoTracker tracker("Session Job StartAVUpload", int32_t(roomType));
  lock_.AssertHeld();
  LibAssert(lock_.LockDepth() > 0, kPath, "StartAVUpload", "lock");
  LibAssert(state_.recorder != nullptr, kPath, "StartAVUpload", "avrecorder");
  MediaLog(kMediaLogInfo, kJobModule, "mjsession startavupload video %d audio %d msg %d dispatch %d\n",
           int(video), int(audio), int(notify), int(dispatch));
  if (!state_.recorder) return;
  bool videoStarted = false, audioStarted = false;
  if (video) {
    if (!state_.video) {
      LibAssert(state_.videoAnchor == nullptr, kPath, "StartAVUpload", "videoanchor");
      if (!state_.videoAnchor) state_.videoAnchor = NewUploadAnchor();
      state_.video = std::make_unique<VideoUpload>(state_.videoAnchor, host_.UploadUid());
      state_.video->SetStreamMeta(0, roomType == 1 ? 3 : 0,
                                  state_.recorder->GetVideoStream().setting3 * 1000);
    }
    if (!state_.video->IsStarted()) {
      LibAssert(state_.videoAppId != kVideoUploadAppIdNone, kPath, "StartAVUpload", "videoappid");
      if (state_.recorder->StartVideoEncoder(true) == 0) {
        if (state_.programId.empty()) {
          MediaLog(kMediaLogPlatformError, kLinkModule, "Video upload start, program id is NULL.");
        } else {
          MediaLog(kMediaLogInfo, kLinkModule, "Video upload start, program id: %s \n",
                   state_.programId.c_str());
          ArmVideoRecordPing();
        }
        videoStarted = state_.video->Start(host_.UploadSubSid(), state_.videoAppId);
      }
    }
  }
  if (audio) {
    if (!state_.audio) {
      LibAssert(state_.audioAnchor == nullptr, kPath, "StartAVUpload", "audioanchor");
      if (!state_.audioAnchor) state_.audioAnchor = NewUploadAnchor();
      state_.audio =
          std::make_unique<AudioUpload>(state_.audioAnchor, host_.UploadUid(), host_.UploadSubSid());
    }
    // An upload that cannot start (a capture format it cannot encode) is not reported as started.
    if (!state_.audio->IsStarted() && state_.audio->Start(state_.recorder->GetAudioStream()) == 0) {
      host_.SetVoiceUploading(true);
      audioStarted = true;
    }
  }
  if (notify && host_.HasUploadOwner()) {
    if (audioStarted) host_.TellUploadChange(kMsgUploadStarted, 0);
    if (videoStarted) host_.TellUploadChange(kMsgUploadStarted, state_.videoAppId);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Switch.

int32_t SessionUploader::SwitchUploadAppIds(int32_t audioAppId, int32_t videoAppId, uint32_t roomType) {
  MediaLog(kMediaLogInfo, kJobModule, "session SwitchUploadAppIds %d %d %d", audioAppId, videoAppId,
           int(roomType));
  int32_t result = 0;
  bool videoChanged = false, audioChanged = false;
  {
    MediaLibrary::ScopedLock hold(lock_);
    videoChanged = uint32_t(videoAppId) != state_.videoAppId;
    audioChanged = uint32_t(audioAppId) != state_.audioAppId;
  }
  if (!videoChanged && !audioChanged) {
    result = 0;
  } else if (SessionUploads::CheckAppIds(audioAppId, videoAppId) != 0) {
    result = kSessionBadUploadAppIds;
  } else {
    {
      MediaLibrary::ScopedLock hold(lock_);
      if (host_.UploadJob()->GetState() == kMediaJobStateNotActived) {
        MediaLog(kMediaLogInfo, kJobModule, "SwitchUploadAppIds session is not active");
        result = kSessionRefused;
      } else if (videoAppId != -1 && !host_.HasVideoV2Addrs(uint32_t(videoAppId))) {
        MediaLog(kMediaLogInfo, kJobModule, "session SwitchUploadAppIds videoappid %d has no srv addrs",
                 videoAppId);
        result = kSessionNoVideoAddress;
      }
    }
    if (result == 0) {
      StopUploadAVRecorderInternal(true, videoChanged, audioChanged, true, false);
      MediaLibrary::ScopedLock hold(lock_);
      ApplySwitch(videoChanged, audioChanged, audioAppId, videoAppId, roomType);
    }
  }
  MediaLog(kMediaLogInfo, kJobModule, "mjsession %X switchupload audio %d video %d\n",
           LogHex(host_.UploadJob()), audioAppId, videoAppId);
  return result;
}

void SessionUploader::ApplySwitch(bool videoChanged, bool audioChanged, int32_t audioAppId,
                                  int32_t videoAppId, uint32_t roomType) {
  state_.roomType = roomType;
  bool videoUp = false, audioUp = false;
  if (state_.recorder && videoChanged) {
    const uint32_t old = state_.videoAppId;
    state_.videoAppId = uint32_t(videoAppId);
    if (old != kVideoUploadAppIdNone) host_.CheckUploadLink(old);
    if (videoAppId != -1) host_.CheckUploadLink(uint32_t(videoAppId));
    videoUp = state_.recorder->IsCaptureStarted(true) && videoAppId != -1 &&
              host_.IsUploadLinkReady(uint32_t(videoAppId));
  }
  if (state_.recorder && audioChanged) {
    state_.audioAppId = uint32_t(audioAppId);
    audioUp = audioAppId == 0 && state_.recorder->IsCaptureStarted(false) && host_.IsUploadLinkReady(0);
  }
  if (state_.recorder) StartAVUpload(videoUp, audioUp, false, false, roomType);
}

// ---------------------------------------------------------------------------------------------------------
// Stop.

int32_t SessionUploader::StopUploadAVRecorder(MediaLibrary::MediaJobBase* recorder) {
  {
    MediaLibrary::ScopedLock hold(lock_);
    if (!recorder || recorder != static_cast<MediaLibrary::MediaJobBase*>(state_.recorder))
      return kBaseBadArgument;
  }
  StopUploadAVRecorderInternal(false, true, true, true, false);
  return 0;
}

void SessionUploader::StopUploadAVRecorderInternal(bool keepRecorder, bool video, bool audio, bool sendStop,
                                                   bool notify) {
  InfoTracker tracker("Session Job StopUploadAVRecorderInternal",
                      int32_t(keepRecorder) | int32_t(video) << 1 | int32_t(audio) << 2 |
                          int32_t(sendStop) << 3 | int32_t(notify) << 4);
  // The anchors go before the job lock is taken: their deliveries take the job lock themselves.
  ObserverAnchor* recorderAnchor = nullptr;
  ObserverAnchor* audioAnchor = nullptr;
  ObserverAnchor* videoAnchor = nullptr;
  {
    MediaLibrary::ScopedLock hold(lock_);
    if (!keepRecorder) {
      recorderAnchor = state_.recorderAnchor;
      state_.recorderAnchor = nullptr;
      video = audio = true;
    }
    if (audio) {
      audioAnchor = state_.audioAnchor;
      state_.audioAnchor = nullptr;
    }
    if (video) {
      videoAnchor = state_.videoAnchor;
      state_.videoAnchor = nullptr;
    }
  }
  DeleteObserverAnchor(&recorderAnchor);
  DeleteObserverAnchor(&audioAnchor);
  DeleteObserverAnchor(&videoAnchor);

  std::unique_ptr<AudioUpload> oldAudio;
  std::unique_ptr<VideoUpload> oldVideo;
  MJAVRecorderImp* encoderOff = nullptr;
  MJAVRecorderImp* detached = nullptr;
  bool detachedCaptures = false;
  bool stoppedAudio = false, stoppedVideo = false;
  uint32_t videoAppId = 0;
  {
    MediaLibrary::ScopedLock hold(lock_);
    videoAppId = state_.videoAppId;
    bool stopVoice = false;
    uint64_t stopStreamId = 0;
    if (audio && state_.audio) {
      stoppedAudio = state_.audio->IsStarted();
      stopVoice = sendStop && stoppedAudio;
      oldAudio = std::move(state_.audio);
      host_.SetVoiceUploading(false);
    }
    if (video) {
      encoderOff = state_.recorder;
      if (state_.video) {
        stoppedVideo = state_.video->IsStarted();
        if (sendStop && stoppedVideo) stopStreamId = state_.video->GetStartedStreamId();
        CancelVideoRecordPing();
        oldVideo = std::move(state_.video);
      }
    }
    if (!keepRecorder) {
      if (state_.recorder) {
        state_.recorder->SetSessionAnchor(nullptr);
        detached = state_.recorder;
        detachedCaptures = state_.recorder->IsCaptureStarted(false);
        state_.recorder = nullptr;
      }
      host_.SetUploadOwnsDevice(false);
      state_.videoAppId = kVideoUploadAppIdNone;
    }
    if (stopVoice) host_.SendStopVoice();
    if (stopStreamId) host_.SendStopStream(videoAppId, stopStreamId);
    if (!keepRecorder && videoAppId != kVideoUploadAppIdNone &&
        host_.UploadJob()->GetState() != kMediaJobStateNotActived)
      host_.CheckUploadLink(videoAppId);
  }
  // The uploads wait for their own threads, the encoder for the camera's queue and the recorder may ask for
  // the audio device: none of it under the job lock, which those threads' deliveries take.
  oldAudio.reset();
  oldVideo.reset();
  if (encoderOff) encoderOff->StartVideoEncoder(false);
  if (detached) detached->SetOwnerJob(nullptr, detachedCaptures);
  if (notify) {
    if (stoppedAudio) host_.TellUploadChange(kMsgUploadStopped, 0);
    if (stoppedVideo) host_.TellUploadChange(kMsgUploadStopped, videoAppId);
  }
}

// ---------------------------------------------------------------------------------------------------------
// The broadcast registration trigger.

// Made while the job is constructed, before anything else can reach it.
void SessionUploader::MakeVideoPingAnchor() {
  MediaLibrary::ScopedLock hold(lock_);
  state_.pingAnchor = NewObserverAnchor(&SessionUploader::VideoPingTimeTriggerHandler);
  state_.pingAnchor->SetContext(this);
}

// The anchor is deleted without the job lock (a trigger being delivered takes it); only the job's
// destruction writes the anchor's field after construction.
void SessionUploader::DeleteVideoPingAnchor() NO_THREAD_SAFETY_ANALYSIS {
  DeleteObserverAnchor(&state_.pingAnchor);
  // A trigger still waiting would find the anchor gone; it is not left to run.
  MediaLibrary::ScopedLock hold(lock_);
  if (state_.pingTask) TaskQueueCancel(state_.pingTask, false);
  state_.pingTask = 0;
}

void SessionUploader::ArmVideoRecordPing() {
  host_.SendRecordRegistration(true);
  // The task carries the anchor itself: a deleted anchor stays readable (parked) and refuses the delivery.
  state_.pingTask = TaskQueueDispatchSerial(&SessionUploader::VideoPingTask, state_.pingAnchor, kVideoPingMs,
                                            MediaLibrary::kTaskPriorityDefault, kTaskHintMain);
}

void SessionUploader::VideoPingTask(uint64_t, void* context) {
  PinAndNotifyObserver(static_cast<ObserverAnchor*>(context), nullptr, kVideoPingMessage, nullptr);
}

bool SessionUploader::VideoPingTimeTriggerHandler(ObserverAnchor* anchor, void*, int32_t, void*) {
  auto* self = static_cast<SessionUploader*>(anchor->GetContext());
  LibAssert(self != nullptr, kPath, "VideoPingTimeTriggerHandler", "video_record_ping_anchor");
  if (!self) return false;
  MediaLibrary::ScopedLock hold(self->lock_);
  LibAssert(anchor == self->state_.pingAnchor, kPath, "VideoPingTimeTriggerHandler",
            "video_record_ping_anchor");
  // A trigger that was cancelled while it was on its way ends here (the cancel forgot its id).
  if (self->state_.pingTask == 0) return false;
  self->ArmVideoRecordPing();
  return false;
}

void SessionUploader::CancelVideoRecordPing() {
  if (state_.pingTask) TaskQueueCancel(state_.pingTask, false);
  state_.pingTask = 0;
  state_.programId.clear();
  host_.SendRecordRegistration(false);
}

// ---------------------------------------------------------------------------------------------------------
// Destruction.

// The anchors are deleted without the job lock (their deliveries take it); at destruction nothing else
// writes their fields.
void SessionUploader::DestroyUploads() NO_THREAD_SAFETY_ANALYSIS {
  DeleteObserverAnchor(&state_.recorderAnchor);
  DeleteObserverAnchor(&state_.audioAnchor);
  DeleteObserverAnchor(&state_.videoAnchor);
  std::unique_ptr<AudioUpload> audio;
  std::unique_ptr<VideoUpload> video;
  {
    MediaLibrary::ScopedLock hold(lock_);
    audio = std::move(state_.audio);
    video = std::move(state_.video);
    state_.recorder = nullptr;
  }
  // An upload's stop waits for its own thread and locks: never under the job lock.
  audio.reset();
  video.reset();
}
