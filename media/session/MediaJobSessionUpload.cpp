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

// ---------------------------------------------------------------------------------------------------------
// The recorder's messages.

bool MediaJobSessionImp::OnAVRecorderHandler(int32_t id, AVRecorderEventRecord* record) {
  {
    MediaLibrary::ScopedLock hold(lock_);
    LibAssert(uploads_.recorder != nullptr, kPath, "OnAVRecorderHandler", "recorder");
  }
  LibAssert(IsActivated(), kPath, "OnAVRecorderHandler", "notactived");
  if (!record) return false;
  const bool video = record->video == 1;
  switch (id) {
    case kAVRecorderMsgCaptureStarted: {
      if (record->result != 0) return false;
      MediaLibrary::ScopedLock hold(lock_);
      if (!uploads_.recorder) return false;
      if (!video) {
        MediaLink* audioLink = FindMediaLink(0);
        if (uploads_.audioAppId == 0 && audioLink && audioLink->IsLinkReady(MediaLibrary::kSocketTypeUdp))
          StartAVUpload(false, true, true, true, uploads_.roomType);
      } else if (uploads_.videoAppId != kVideoUploadAppIdNone && HasVideoV2Addrs(uploads_.videoAppId)) {
        MediaLink* link = FindMediaLink(uploads_.videoAppId);
        if (!link)
          CheckMediaLinkUsefulness(uploads_.videoAppId);
        else if (link->IsLinkReady(MediaLibrary::kSocketTypeUdp))
          StartAVUpload(true, false, true, true, uploads_.roomType);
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
        LibAssert(!uploads_.recorder || uploads_.recorder->GetState() != kMediaJobStateOwnsAudioDevice, kPath,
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
      uploads_.InputCaptured(video, *record);
      return false;
    }
    case kAVRecorderMsgRecordingEnded: {
      ObserverAnchor* jobAnchor = nullptr;
      ObserverAnchor* recorderAnchor = nullptr;
      {
        MediaLibrary::ScopedLock hold(lock_);
        LibAssert(!uploads_.recorder || uploads_.recorder->IsCaptureStarted(true) || !uploads_.recorder->IsCaptureStarted(false), kPath,
                  "OnAVRecorderHandler", "recording");
        jobAnchor = jobAnchor_;
        recorderAnchor = uploads_.recorderAnchor;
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
    if (programId) uploads_.programId = programId;
    attached = uploads_.recorder;
  }
  if (!attached || attached != recorder)
    return StartUploadAVRecorderStreams(recorder, audioAppId, videoAppId, roomType);
  return SwitchUploadAppIds(audioAppId, videoAppId, roomType);
}

int32_t MediaJobSessionImp::StopUploadAVRecorder(MediaLibrary::MediaJobBase* recorder) {
  {
    MediaLibrary::ScopedLock hold(lock_);
    if (!recorder || recorder != static_cast<MediaLibrary::MediaJobBase*>(uploads_.recorder))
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
    attached = uploads_.recorder != nullptr;
  }
  if (attached) {
    result = kSessionAlreadyStarted;
  } else if (SessionUploads::CheckAppIds(audioAppId, videoAppId) != 0) {
    result = kSessionBadUploadAppIds;
  } else if (!recorder || recorder->GetOwnerJob() || recorder->GetOwnerAnchor()) {
    result = kSessionBadArgument;
  } else if (GetState() == kMediaJobStateNotActived) {
    result = kSessionRefused;
  } else {
    MediaLibrary::ScopedLock hold(lock_);
    if (GetState() == kMediaJobStateNotActived) {
      result = kSessionRefused;
    } else if (uploads_.recorder) {
      result = kSessionAlreadyStarted;
    } else if (videoAppId != -1 && !HasVideoV2Addrs(uint32_t(videoAppId))) {
      result = kSessionNoVideoAddress;
    } else {
      takeOwner = recorder->GetState() == kMediaJobStateOwnsAudioDevice && recorder->IsCaptureStarted(false);
      uploads_.audioAppId = uint32_t(audioAppId);
      uploads_.videoAppId = uint32_t(videoAppId);
      uploads_.roomType = roomType;
      uploads_.recorder = recorder;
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
      uploads_.recorderAnchor = NewObserverAnchor(&MediaJobSessionImp::OnAVRecorderAnchorEvent);
      uploads_.recorderAnchor->SetContext(this);
      recorder->SetSessionAnchor(uploads_.recorderAnchor);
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
  LibAssert(uploads_.recorder != nullptr, kPath, "StartAVUpload", "avrecorder");
  MediaLog(kMediaLogInfo, kJobModule, "mjsession startavupload video %d audio %d msg %d dispatch %d\n",
           int(video), int(audio), int(notify), int(dispatch));
  if (!uploads_.recorder) return;
  bool videoStarted = false, audioStarted = false;
  if (video) {
    if (!uploads_.video) {
      LibAssert(uploads_.videoAnchor == nullptr, kPath, "StartAVUpload", "videoanchor");
      if (!uploads_.videoAnchor) {
        uploads_.videoAnchor = NewObserverAnchor(&MediaJobSessionImp::OnAVUploadEvent);
        uploads_.videoAnchor->SetContext(this);
      }
      uploads_.video = std::make_unique<VideoUpload>(uploads_.videoAnchor, uid_);
      uploads_.video->SetStreamMeta(0, roomType == 1 ? 3 : 0, uploads_.recorder->GetVideoStream().setting3 * 1000);
    }
    if (!uploads_.video->IsStarted()) {
      LibAssert(uploads_.videoAppId != kVideoUploadAppIdNone, kPath, "StartAVUpload", "videoappid");
      if (uploads_.recorder->StartVideoEncoder(true) == 0) {
        if (uploads_.programId.empty()) {
          MediaLog(kMediaLogPlatformError, kLinkModule, "Video upload start, program id is NULL.");
        } else {
          MediaLog(kMediaLogInfo, kLinkModule, "Video upload start, program id: %s \n", uploads_.programId.c_str());
          ArmVideoRecordPing();
        }
        videoStarted = uploads_.video->Start(subSid_, uploads_.videoAppId);
      }
    }
  }
  if (audio) {
    if (!uploads_.audio) {
      LibAssert(uploads_.audioAnchor == nullptr, kPath, "StartAVUpload", "audioanchor");
      if (!uploads_.audioAnchor) {
        uploads_.audioAnchor = NewObserverAnchor(&MediaJobSessionImp::OnAVUploadEvent);
        uploads_.audioAnchor->SetContext(this);
      }
      uploads_.audio = std::make_unique<AudioUpload>(uploads_.audioAnchor, uid_, subSid_);
    }
    // An upload that cannot start (a capture format it cannot encode) is not reported as started.
    if (!uploads_.audio->IsStarted() && uploads_.audio->Start(uploads_.recorder->GetAudioStream()) == 0) {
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
      p->appId = uploads_.videoAppId;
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
    videoChanged = uint32_t(videoAppId) != uploads_.videoAppId;
    audioChanged = uint32_t(audioAppId) != uploads_.audioAppId;
  }
  if (!videoChanged && !audioChanged) {
    result = 0;
  } else if (SessionUploads::CheckAppIds(audioAppId, videoAppId) != 0) {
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
      uploads_.roomType = roomType;
      bool videoUp = false, audioUp = false;
      if (uploads_.recorder && videoChanged) {
        const uint32_t old = uploads_.videoAppId;
        uploads_.videoAppId = uint32_t(videoAppId);
        if (old != kVideoUploadAppIdNone) CheckMediaLinkUsefulness(old);
        if (videoAppId != -1) CheckMediaLinkUsefulness(uint32_t(videoAppId));
        MediaLink* link = videoAppId != -1 ? FindMediaLink(uint32_t(videoAppId)) : nullptr;
        videoUp =
            uploads_.recorder->IsCaptureStarted(true) && link && link->IsLinkReady(MediaLibrary::kSocketTypeUdp);
      }
      if (uploads_.recorder && audioChanged) {
        uploads_.audioAppId = uint32_t(audioAppId);
        MediaLink* audioLink = FindMediaLink(0);
        audioUp = audioAppId == 0 && uploads_.recorder->IsCaptureStarted(false) && audioLink &&
                  audioLink->IsLinkReady(MediaLibrary::kSocketTypeUdp);
      }
      if (uploads_.recorder) StartAVUpload(videoUp, audioUp, false, false, roomType);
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
      recorderAnchor = uploads_.recorderAnchor;
      uploads_.recorderAnchor = nullptr;
      video = audio = true;
    }
    if (audio) {
      audioAnchor = uploads_.audioAnchor;
      uploads_.audioAnchor = nullptr;
    }
    if (video) {
      videoAnchor = uploads_.videoAnchor;
      uploads_.videoAnchor = nullptr;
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
    videoAppId = uploads_.videoAppId;
    bool stopVoice = false;
    uint64_t stopStreamId = 0;
    if (audio && uploads_.audio) {
      stoppedAudio = uploads_.audio->IsStarted();
      stopVoice = sendStop && stoppedAudio;
      oldAudio = std::move(uploads_.audio);
      if (MediaLink* link = FindMediaLink(0)) link->SetUploading(false, kSessionUploadingMs);
    }
    if (video) {
      encoderOff = uploads_.recorder;
      if (uploads_.video) {
        stoppedVideo = uploads_.video->IsStarted();
        if (sendStop && stoppedVideo) stopStreamId = uploads_.video->GetStartedStreamId();
        CancelVideoRecordPing();
        oldVideo = std::move(uploads_.video);
      }
    }
    if (!keepRecorder) {
      if (uploads_.recorder) {
        uploads_.recorder->SetSessionAnchor(nullptr);
        detached = uploads_.recorder;
        detachedCaptures = uploads_.recorder->IsCaptureStarted(false);
        uploads_.recorder = nullptr;
      }
      flags_ &= ~kSessionFlagUploadOwnsDevice;
      uploads_.videoAppId = kVideoUploadAppIdNone;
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
    if (anchor != job->uploads_.recorderAnchor || sender == nullptr || sender != static_cast<void*>(job->uploads_.recorder))
      return false;
  }
  return job->OnAVRecorderHandler(id, static_cast<AVRecorderEventRecord*>(record));
}

// ---------------------------------------------------------------------------------------------------------
// The broadcast registration trigger.

void MediaJobSessionImp::MakeVideoPingAnchor() {
  uploads_.pingAnchor = NewObserverAnchor(&MediaJobSessionImp::VideoPingTimeTriggerHandler);
  uploads_.pingAnchor->SetContext(this);
}

void MediaJobSessionImp::DeleteVideoPingAnchor() {
  DeleteObserverAnchor(&uploads_.pingAnchor);
  // A trigger still waiting would find the anchor gone; it is not left to run.
  MediaLibrary::ScopedLock hold(lock_);
  if (uploads_.pingTask) TaskQueueCancel(uploads_.pingTask, false);
  uploads_.pingTask = 0;
}

void MediaJobSessionImp::ArmVideoRecordPing() {
  SendStartRecord();
  // The task carries the anchor itself: a deleted anchor stays readable (parked) and refuses the delivery.
  uploads_.pingTask =
      TaskQueueDispatchSerial(&MediaJobSessionImp::VideoPingTask, uploads_.pingAnchor, kSessionVideoPingMs,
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
  LibAssert(anchor == job->uploads_.pingAnchor, kPath, "VideoPingTimeTriggerHandler", "video_record_ping_anchor");
  // A trigger that was cancelled while it was on its way ends here (the cancel forgot its id).
  if (job->uploads_.pingTask == 0) return false;
  job->VideoPingTrigger();
  return false;
}

void MediaJobSessionImp::SendStartRecord() {
  auto* message = new ProtocolStartRecord(uid_, topSid_, subSid_, uploads_.videoAppId, 1, uploads_.programId,
                                          std::string(), std::set<uint32_t>{uid_});
  SendProtocolToLink(uploads_.videoAppId, 1, message);
  message->Release();
}

void MediaJobSessionImp::CancelVideoRecordPing() {
  if (uploads_.pingTask) TaskQueueCancel(uploads_.pingTask, false);
  uploads_.pingTask = 0;
  uploads_.programId.clear();
  auto* message = new ProtocolStopRecord(uid_, topSid_, subSid_, uploads_.videoAppId, std::string());
  SendProtocolToLink(uploads_.videoAppId, 1, message);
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
  DeleteObserverAnchor(&uploads_.recorderAnchor);
  DeleteObserverAnchor(&uploads_.audioAnchor);
  DeleteObserverAnchor(&uploads_.videoAnchor);
  std::unique_ptr<AudioUpload> audio;
  std::unique_ptr<VideoUpload> video;
  {
    MediaLibrary::ScopedLock hold(lock_);
    audio = std::move(uploads_.audio);
    video = std::move(uploads_.video);
    uploads_.recorder = nullptr;
  }
  // An upload's stop waits for its own thread and locks: never under the job lock.
  audio.reset();
  video.reset();
}

