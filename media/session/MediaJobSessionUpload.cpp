// The channel session job's upload side: the recorder's messages, the uploads' send requests, the voice
// resend requests and video acknowledgements for the running uploads, the broadcast registration trigger and
// the stop senders an upload uses.
#include <memory>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/TaskQueue.h"
#include "media/device/AudioFormat.h"
#include "media/link/AudioUpload.h"
#include "media/link/MediaLink.h"
#include "media/link/UploadSendRequest.h"
#include "media/link/VideoUpload.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "media/session/InfoTracker.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/MediaJobSessionImp.h"

using MediaLibrary::ObserverAnchor;

namespace {

constexpr const char* kPath = "media/session/MediaJobSessionUpload.cpp";
constexpr int32_t kJobModule = 1004;
constexpr int32_t kLinkModule = 100;
constexpr int32_t kJobRecordSend = -3;
constexpr int32_t kJobRecordRecordingEnded = -8;
constexpr int32_t kVideoPingMessage = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Send requests of the uploads.

bool MediaJobSessionImp::OnAVUploadEvent(ObserverAnchor* anchor, void*, int32_t id, void* record) {
  auto* job = static_cast<MediaJobSessionImp*>(anchor->GetContext());
  auto* request = static_cast<UploadSendRequest*>(record);
  if (!job || id != kUploadSendEvent || !request || !request->packet) return false;
  if (request->sendNow) {
    MediaLibrary::ScopedLock hold(job->lock_);
    job->SendAVProtocol(request);
    return false;
  }
  ObserverAnchor* jobAnchor = nullptr;
  {
    MediaLibrary::ScopedLock hold(job->lock_);
    jobAnchor = job->jobAnchor_;
  }
  // The upload's pin goes first: whoever deletes the upload anchor under the job lock is not held up by a
  // delivery waiting here for that lock. The packet stays the upload's until this call returns.
  Unpin(anchor, 0);
  PinAndNotifyObserver(jobAnchor, job, kJobRecordSend, request);
  return true;
}

void MediaJobSessionImp::SendAVProtocol(const UploadSendRequest* request) {
  if (!request || !request->packet) return;
  SendProtocolToLink(request->appId, int32_t(request->socketKind), request->packet);
  MediaLog(kMediaLogTrace, kJobModule, "mjsession send avprotocol on socktype %d appid %d\n",
           int(request->socketKind), int(request->appId));
}

bool MediaJobSessionImp::OnUploadAnchorRecord(int32_t id, void* param) {
  if (id == kJobRecordSend) {
    auto* request = static_cast<UploadSendRequest*>(param);
    if (request && request->packet) {
      MediaLibrary::ScopedLock hold(lock_);
      SendAVProtocol(request);
    }
    return false;
  }
  if (id == kJobRecordRecordingEnded) StopUploadAVRecorderInternal(false, true, true, true, true);
  return false;
}

void MediaJobSessionImp::OnUploadProtocol(ProtocolBase* message) {
  const ProtocolUri uri = message->GetUri();
  if (uri == ProtocolResendVoice::kUri || uri == ProtocolResendVoice::kUri2) {
    if (audioUpload_ && audioUpload_->IsStarted()) audioUpload_->HandleResend(message);
  } else if (uri == ProtocolVideoAck::kUri) {
    if (videoUpload_ && videoUpload_->IsStarted()) videoUpload_->HandleAck(message);
  }
}

// ---------------------------------------------------------------------------------------------------------
// The recorder's messages.

bool MediaJobSessionImp::OnAVRecorderHandler(int32_t id, AVRecorderEventRecord* record) {
  {
    MediaLibrary::ScopedLock hold(lock_);
    LibAssert(recorder_ != nullptr, kPath, "OnAVRecorderHandler", "recorder");
  }
  LibAssert(IsActivated(), kPath, "OnAVRecorderHandler", "notactived");
  if (!record) return false;
  const bool video = record->video == 1;
  switch (id) {
    case kAVRecorderMsgCaptureStarted: {
      if (record->result != 0) return false;
      MediaLibrary::ScopedLock hold(lock_);
      if (!recorder_) return false;
      if (!video) {
        MediaLink* audioLink = FindMediaLink(0);
        if (audioUploadAppId_ == 0 && audioLink && audioLink->IsLinkReady(MediaLibrary::kSocketTypeUdp))
          StartAVUpload(false, true, true, true, uploadRoomType_);
      } else if (videoUploadAppId_ != kVideoUploadAppIdNone && HasVideoV2Addrs(videoUploadAppId_)) {
        MediaLink* link = FindMediaLink(videoUploadAppId_);
        if (!link)
          CheckMediaLinkUsefulness(videoUploadAppId_);
        else if (link->IsLinkReady(MediaLibrary::kSocketTypeUdp))
          StartAVUpload(true, false, true, true, uploadRoomType_);
      }
      return false;
    }
    case kAVRecorderMsgMayCapture: {
      if (video) {
        record->result = 0;
        return false;
      }
      {
        MediaLibrary::ScopedLock hold(lock_);
        LibAssert(!recorder_ || recorder_->GetState() != kMediaJobStateOwnsAudioDevice, kPath,
                  "OnAVRecorderHandler", "recorderstate");
      }
      if (!MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUseCapture)) {
        record->result = kSessionDeviceLost;
        return false;
      }
      MediaLibrary::ScopedLock hold(lock_);
      if (GetState() == kMediaJobStateOwnsAudioDevice)
        record->result = 0;
      else
        record->result =
            MediaJobMgr::Instance().RequestAudioDeviceOwnership(this) == 0 ? 0 : kSessionDeviceLost;
      return false;
    }
    case kAVRecorderMsgCaptureStopped:
      StopUploadAVRecorderInternal(true, video, !video, true, true);
      return false;
    case kAVRecorderMsgReserved:
      record->result = 0;
      return false;
    case kAVRecorderMsgCapturedData: {
      MediaLibrary::ScopedLock hold(lock_);
      if (video) {
        if (videoUpload_ && videoUpload_->IsStarted() && record->frame)
          videoUpload_->InputVideo(record->frame);
      } else if (audioUpload_ && audioUpload_->IsStarted() && record->data && record->length) {
        audioUpload_->InputAudio(record->data, record->length);
      }
      return false;
    }
    case kAVRecorderMsgRecordingEnded: {
      ObserverAnchor* jobAnchor = nullptr;
      ObserverAnchor* recorderAnchor = nullptr;
      {
        MediaLibrary::ScopedLock hold(lock_);
        LibAssert(!recorder_ || recorder_->IsCaptureStarted(true) || !recorder_->IsCaptureStarted(false), kPath,
                  "OnAVRecorderHandler", "recording");
        jobAnchor = jobAnchor_;
        recorderAnchor = recorderAnchor_;
      }
      Unpin(recorderAnchor, 0);
      PinAndNotifyObserver(jobAnchor, nullptr, kJobRecordRecordingEnded, nullptr);
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Attaching a recorder and starting, switching and stopping its uploads.

int32_t MediaJobSessionImp::UploadAVRecorderStreams(MediaLibrary::MediaJobBase* recorder, bool upload,
                                                    int32_t audioAppId, int32_t videoAppId, uint32_t roomType,
                                                    const char* programId) {
  InfoTracker tracker("Session Job UploadAVRecorderStreams", videoAppId);
  ResetVideoStreamId();
  if (!upload) return StopUploadAVRecorder(recorder);
  MediaLibrary::MediaJobBase* attached = nullptr;
  {
    MediaLibrary::ScopedLock hold(lock_);
    if (programId) programId_ = programId;
    attached = recorder_;
  }
  if (!attached || attached != recorder)
    return StartUploadAVRecorderStreams(recorder, audioAppId, videoAppId, roomType);
  return SwitchUploadAppIds(audioAppId, videoAppId, roomType);
}

int32_t MediaJobSessionImp::StopUploadAVRecorder(MediaLibrary::MediaJobBase* recorder) {
  {
    MediaLibrary::ScopedLock hold(lock_);
    if (!recorder || recorder != static_cast<MediaLibrary::MediaJobBase*>(recorder_))
      return kSessionBadArgument;
  }
  StopUploadAVRecorderInternal(false, true, true, true, false);
  return 0;
}

bool MediaJobSessionImp::HasVideoV2Addrs(uint32_t appId) {
  return links_.HasVideoV2Addrs(appId);
}

int32_t MediaJobSessionImp::StartUploadAVRecorderStreams(MediaLibrary::MediaJobBase* recorderJob,
                                                         int32_t audioAppId, int32_t videoAppId,
                                                         uint32_t roomType) {
  InfoTracker tracker("JOB SESSION StartUploadAVRecorderStreams", int32_t(roomType));
  int32_t result = 0;
  bool audioUp = false, videoUp = false, takeOwner = false;
  // Only a live recorder job is looked at; anything else of type 4 (or no recorder at all) is refused.
  MJAVRecorderImp* recorder = nullptr;
  if (recorderJob && MediaJobMgr::Instance().IsJobAlive(recorderJob) &&
      recorderJob->GetType() == kMediaJobTypeAVRecorder)
    recorder = dynamic_cast<MJAVRecorderImp*>(recorderJob);
  bool attached = false;
  {
    MediaLibrary::ScopedLock hold(lock_);
    attached = recorder_ != nullptr;
  }
  if (attached) {
    result = kSessionAlreadyStarted;
  } else if (videoAppId == 0 || (audioAppId != 0 && audioAppId != -1)) {
    result = kSessionBadUploadAppIds;
  } else if (!recorder || recorder->GetOwnerJob() || recorder->GetOwnerAnchor()) {
    result = kSessionBadArgument;
  } else if (GetState() == kMediaJobStateNotActived) {
    result = kSessionRefused;
  } else {
    MediaLibrary::ScopedLock hold(lock_);
    if (GetState() == kMediaJobStateNotActived) {
      result = kSessionRefused;
    } else if (recorder_) {
      result = kSessionAlreadyStarted;
    } else if (videoAppId != -1 && !HasVideoV2Addrs(uint32_t(videoAppId))) {
      result = kSessionNoVideoAddress;
    } else {
      takeOwner = recorder->GetState() == kMediaJobStateOwnsAudioDevice && recorder->IsCaptureStarted(false);
      audioUploadAppId_ = uint32_t(audioAppId);
      videoUploadAppId_ = uint32_t(videoAppId);
      uploadRoomType_ = roomType;
      recorder_ = recorder;
      recorder->SetOwnerJob(this, takeOwner);
      if (takeOwner) {
        LibAssert(GetState() == kMediaJobStateActived, kPath, "StartUploadAVRecorderStreams", "state");
        const int32_t owned = MediaJobMgr::Instance().RequestAudioDeviceOwnership(this);
        LibAssert(owned == 0, kPath, "StartUploadAVRecorderStreams", "ownership");
        flags_ |= kSessionFlagUploadOwnsDevice;
      } else {
        flags_ &= ~kSessionFlagUploadOwnsDevice;
      }
      MediaLink* audioLink = FindMediaLink(0);
      audioUp = audioAppId == 0 && recorder->IsCaptureStarted(false) && audioLink &&
                audioLink->IsLinkReady(MediaLibrary::kSocketTypeUdp);
      if (videoAppId != -1) {
        MediaLink* link = FindMediaLink(uint32_t(videoAppId));
        if (!link)
          CheckMediaLinkUsefulness(uint32_t(videoAppId));
        else
          videoUp = recorder->IsCaptureStarted(true) && link->IsLinkReady(MediaLibrary::kSocketTypeUdp);
      }
      if (audioUp || videoUp) StartAVUpload(videoUp, audioUp, true, true, roomType);
      recorderAnchor_ = NewObserverAnchor(&MediaJobSessionImp::OnAVRecorderAnchorEvent);
      recorderAnchor_->SetContext(this);
      recorder->SetSessionAnchor(recorderAnchor_);
    }
  }
  MediaLog(kMediaLogInfo, kJobModule,
           "mjsession %X startupload ret %d recorder %d appid %d audioup %d videoup %d takeowner %d\n",
           LogHex(this), result, int(LogHex(recorderJob)), videoAppId, int(audioUp), int(videoUp),
           int(takeOwner));
  return result;
}

void MediaJobSessionImp::StartAVUpload(bool video, bool audio, bool notify, bool dispatch,
                                       uint32_t roomType) {
  InfoTracker tracker("Session Job StartAVUpload", int32_t(roomType));
  LibAssert(LockHeld(), kPath, "StartAVUpload", "lock");
  LibAssert(recorder_ != nullptr, kPath, "StartAVUpload", "avrecorder");
  MediaLog(kMediaLogInfo, kJobModule, "mjsession startavupload video %d audio %d msg %d dispatch %d\n",
           int(video), int(audio), int(notify), int(dispatch));
  if (!recorder_) return;
  bool videoStarted = false, audioStarted = false;
  if (video) {
    if (!videoUpload_) {
      LibAssert(videoUploadAnchor_ == nullptr, kPath, "StartAVUpload", "videoanchor");
      if (!videoUploadAnchor_) {
        videoUploadAnchor_ = NewObserverAnchor(&MediaJobSessionImp::OnAVUploadEvent);
        videoUploadAnchor_->SetContext(this);
      }
      videoUpload_ = std::make_unique<VideoUpload>(videoUploadAnchor_, uid_);
      videoUpload_->SetStreamMeta(0, roomType == 1 ? 3 : 0, recorder_->GetVideoStream().setting3 * 1000);
    }
    if (!videoUpload_->IsStarted()) {
      LibAssert(videoUploadAppId_ != kVideoUploadAppIdNone, kPath, "StartAVUpload", "videoappid");
      if (recorder_->StartVideoEncoder(true) == 0) {
        if (programId_.empty()) {
          MediaLog(kMediaLogPlatformError, kLinkModule, "Video upload start, program id is NULL.");
        } else {
          MediaLog(kMediaLogInfo, kLinkModule, "Video upload start, program id: %s \n", programId_.c_str());
          ArmVideoRecordPing();
        }
        videoStarted = videoUpload_->Start(subSid_, videoUploadAppId_);
      }
    }
  }
  if (audio) {
    if (!audioUpload_) {
      LibAssert(audioUploadAnchor_ == nullptr, kPath, "StartAVUpload", "audioanchor");
      if (!audioUploadAnchor_) {
        audioUploadAnchor_ = NewObserverAnchor(&MediaJobSessionImp::OnAVUploadEvent);
        audioUploadAnchor_->SetContext(this);
      }
      audioUpload_ = std::make_unique<AudioUpload>(audioUploadAnchor_, uid_, subSid_);
    }
    // An upload that cannot start (a capture format it cannot encode) is not reported as started.
    if (!audioUpload_->IsStarted() && audioUpload_->Start(recorder_->GetAudioStream()) == 0) {
      if (MediaLink* link = FindMediaLink(0)) link->SetUploading(true, kSessionUploadingMs);
      audioStarted = true;
    }
  }
  if (notify && GetAnchor()) {
    if (audioStarted) {
      auto* p = new JobMessageParam;
      p->appId = 0;
      InformObserver(kMJSessionMsgUploadStarted, p);
    }
    if (videoStarted) {
      auto* p = new JobMessageParam;
      p->appId = videoUploadAppId_;
      InformObserver(kMJSessionMsgUploadStarted, p);
    }
  }
}

int32_t MediaJobSessionImp::SwitchUploadAppIds(int32_t audioAppId, int32_t videoAppId, uint32_t roomType) {
  MediaLog(kMediaLogInfo, kJobModule, "session SwitchUploadAppIds %d %d %d", audioAppId, videoAppId,
           int(roomType));
  int32_t result = 0;
  bool videoChanged = false, audioChanged = false;
  {
    MediaLibrary::ScopedLock hold(lock_);
    videoChanged = uint32_t(videoAppId) != videoUploadAppId_;
    audioChanged = uint32_t(audioAppId) != audioUploadAppId_;
  }
  if (!videoChanged && !audioChanged) {
    result = 0;
  } else if ((audioAppId != 0 && audioAppId != -1) || videoAppId == 0) {
    result = kSessionBadUploadAppIds;
  } else {
    {
      MediaLibrary::ScopedLock hold(lock_);
      if (GetState() == kMediaJobStateNotActived) {
        MediaLog(kMediaLogInfo, kJobModule, "SwitchUploadAppIds session is not active");
        result = kSessionRefused;
      } else if (videoAppId != -1 && !HasVideoV2Addrs(uint32_t(videoAppId))) {
        MediaLog(kMediaLogInfo, kJobModule, "session SwitchUploadAppIds videoappid %d has no srv addrs",
                 videoAppId);
        result = kSessionNoVideoAddress;
      }
    }
    if (result == 0) {
      StopUploadAVRecorderInternal(true, videoChanged, audioChanged, true, false);
      MediaLibrary::ScopedLock hold(lock_);
      uploadRoomType_ = roomType;
      bool videoUp = false, audioUp = false;
      if (recorder_ && videoChanged) {
        const uint32_t old = videoUploadAppId_;
        videoUploadAppId_ = uint32_t(videoAppId);
        if (old != kVideoUploadAppIdNone) CheckMediaLinkUsefulness(old);
        if (videoAppId != -1) CheckMediaLinkUsefulness(uint32_t(videoAppId));
        MediaLink* link = videoAppId != -1 ? FindMediaLink(uint32_t(videoAppId)) : nullptr;
        videoUp =
            recorder_->IsCaptureStarted(true) && link && link->IsLinkReady(MediaLibrary::kSocketTypeUdp);
      }
      if (recorder_ && audioChanged) {
        audioUploadAppId_ = uint32_t(audioAppId);
        MediaLink* audioLink = FindMediaLink(0);
        audioUp = audioAppId == 0 && recorder_->IsCaptureStarted(false) && audioLink &&
                  audioLink->IsLinkReady(MediaLibrary::kSocketTypeUdp);
      }
      if (recorder_) StartAVUpload(videoUp, audioUp, false, false, roomType);
    }
  }
  MediaLog(kMediaLogInfo, kJobModule, "mjsession %X switchupload audio %d video %d\n", LogHex(this),
           audioAppId, videoAppId);
  return result;
}

void MediaJobSessionImp::StopUploadAVRecorderInternal(bool keepRecorder, bool video, bool audio,
                                                      bool sendStop, bool notify) {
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
      recorderAnchor = recorderAnchor_;
      recorderAnchor_ = nullptr;
      video = audio = true;
    }
    if (audio) {
      audioAnchor = audioUploadAnchor_;
      audioUploadAnchor_ = nullptr;
    }
    if (video) {
      videoAnchor = videoUploadAnchor_;
      videoUploadAnchor_ = nullptr;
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
    videoAppId = videoUploadAppId_;
    bool stopVoice = false;
    uint64_t stopStreamId = 0;
    if (audio && audioUpload_) {
      stoppedAudio = audioUpload_->IsStarted();
      stopVoice = sendStop && stoppedAudio;
      oldAudio = std::move(audioUpload_);
      if (MediaLink* link = FindMediaLink(0)) link->SetUploading(false, kSessionUploadingMs);
    }
    if (video) {
      encoderOff = recorder_;
      if (videoUpload_) {
        stoppedVideo = videoUpload_->IsStarted();
        if (sendStop && stoppedVideo) stopStreamId = videoUpload_->GetStartedStreamId();
        CancelVideoRecordPing();
        oldVideo = std::move(videoUpload_);
      }
    }
    if (!keepRecorder) {
      if (recorder_) {
        recorder_->SetSessionAnchor(nullptr);
        detached = recorder_;
        detachedCaptures = recorder_->IsCaptureStarted(false);
        recorder_ = nullptr;
      }
      flags_ &= ~kSessionFlagUploadOwnsDevice;
      videoUploadAppId_ = kVideoUploadAppIdNone;
    }
    if (stopVoice) SendStopVoice();
    if (stopStreamId) SendStopStream(videoAppId, stopStreamId, false);
    if (!keepRecorder && videoAppId != kVideoUploadAppIdNone && GetState() != kMediaJobStateNotActived)
      CheckMediaLinkUsefulness(videoAppId);
  }
  // The uploads wait for their own threads, the encoder for the camera's queue and the recorder may ask for
  // the audio device: none of it under the job lock, which those threads' deliveries take.
  oldAudio.reset();
  oldVideo.reset();
  if (encoderOff) encoderOff->StartVideoEncoder(false);
  if (detached) detached->SetOwnerJob(nullptr, detachedCaptures);
  if (notify) {
    if (stoppedAudio) {
      auto* p = new JobMessageParam;
      p->appId = 0;
      InformObserver(kMJSessionMsgUploadStopped, p);
    }
    if (stoppedVideo) {
      auto* p = new JobMessageParam;
      p->appId = videoAppId;
      InformObserver(kMJSessionMsgUploadStopped, p);
    }
  }
}

bool MediaJobSessionImp::OnAVRecorderAnchorEvent(ObserverAnchor* anchor, void* sender, int32_t id,
                                                 void* record) {
  auto* job = static_cast<MediaJobSessionImp*>(anchor->GetContext());
  if (!job) return false;
  {
    MediaLibrary::ScopedLock hold(job->lock_);
    if (anchor != job->recorderAnchor_ || sender == nullptr || sender != static_cast<void*>(job->recorder_))
      return false;
  }
  return job->OnAVRecorderHandler(id, static_cast<AVRecorderEventRecord*>(record));
}

// ---------------------------------------------------------------------------------------------------------
// The broadcast registration trigger.

void MediaJobSessionImp::MakeVideoPingAnchor() {
  videoPingAnchor_ = NewObserverAnchor(&MediaJobSessionImp::VideoPingTimeTriggerHandler);
  videoPingAnchor_->SetContext(this);
}

void MediaJobSessionImp::DeleteVideoPingAnchor() {
  DeleteObserverAnchor(&videoPingAnchor_);
  // A trigger still waiting would find the anchor gone; it is not left to run.
  MediaLibrary::ScopedLock hold(lock_);
  if (videoPingTask_) TaskQueueCancel(videoPingTask_, false);
  videoPingTask_ = 0;
}

void MediaJobSessionImp::ArmVideoRecordPing() {
  SendStartRecord();
  // The task carries the anchor itself: a deleted anchor stays readable (parked) and refuses the delivery.
  videoPingTask_ =
      TaskQueueDispatchSerial(&MediaJobSessionImp::VideoPingTask, videoPingAnchor_, kSessionVideoPingMs,
                              MediaLibrary::kTaskPriorityDefault, kTaskHintMain);
}

void MediaJobSessionImp::VideoPingTask(uint64_t, void* context) {
  PinAndNotifyObserver(static_cast<ObserverAnchor*>(context), nullptr, kVideoPingMessage, nullptr);
}

bool MediaJobSessionImp::VideoPingTimeTriggerHandler(ObserverAnchor* anchor, void*, int32_t, void*) {
  auto* job = static_cast<MediaJobSessionImp*>(anchor->GetContext());
  LibAssert(job != nullptr, kPath, "VideoPingTimeTriggerHandler", "video_record_ping_anchor");
  if (!job) return false;
  MediaLibrary::ScopedLock hold(job->lock_);
  LibAssert(anchor == job->videoPingAnchor_, kPath, "VideoPingTimeTriggerHandler", "video_record_ping_anchor");
  // A trigger that was cancelled while it was on its way ends here (the cancel forgot its id).
  if (job->videoPingTask_ == 0) return false;
  job->VideoPingTrigger();
  return false;
}

void MediaJobSessionImp::SendStartRecord() {
  auto* message = new ProtocolStartRecord(uid_, topSid_, subSid_, videoUploadAppId_, 1, programId_,
                                          std::string(), std::set<uint32_t>{uid_});
  SendProtocolToLink(videoUploadAppId_, 1, message);
  message->Release();
}

void MediaJobSessionImp::CancelVideoRecordPing() {
  if (videoPingTask_) TaskQueueCancel(videoPingTask_, false);
  videoPingTask_ = 0;
  programId_.clear();
  auto* message = new ProtocolStopRecord(uid_, topSid_, subSid_, videoUploadAppId_, std::string());
  SendProtocolToLink(videoUploadAppId_, 1, message);
  message->Release();
}

// ---------------------------------------------------------------------------------------------------------
// Stop senders.

void MediaJobSessionImp::SendStopVoice() {
  MediaLibrary::ScopedLock hold(lock_);
  auto* message = new ProtocolStopVoice(uid_, subSid_);
  SendProtocolToLink(0, 0, message);
  message->Release();
}

void MediaJobSessionImp::SendStopStream(uint32_t appId, uint64_t streamId, bool oldUri) {
  MediaLibrary::ScopedLock hold(lock_);
  ProtocolStopStream* message = NewProtocolStopStream(
      oldUri ? ProtocolStopStream::kUri2 : ProtocolStopStream::kUri3, streamId, uid_, appId, subSid_);
  if (!message) return;
  SendProtocolToLink(appId, 0, message);
  message->Release();
}

// ---------------------------------------------------------------------------------------------------------
// Destruction.

void MediaJobSessionImp::DestroyUploads() {
  DeleteObserverAnchor(&recorderAnchor_);
  DeleteObserverAnchor(&audioUploadAnchor_);
  DeleteObserverAnchor(&videoUploadAnchor_);
  std::unique_ptr<AudioUpload> audio;
  std::unique_ptr<VideoUpload> video;
  {
    MediaLibrary::ScopedLock hold(lock_);
    audio = std::move(audioUpload_);
    video = std::move(videoUpload_);
    recorder_ = nullptr;
  }
  // An upload's stop waits for its own thread and locks: never under the job lock.
  audio.reset();
  video.reset();
}

