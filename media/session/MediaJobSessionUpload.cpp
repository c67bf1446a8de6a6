// The channel session job's upload side: the recorder's messages, the uploads' send requests, the voice
// resend requests and video acknowledgements for the running uploads, the broadcast registration trigger and
// the stop senders an upload uses.
#include <memory>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/TaskQueue.h"
#include "media/link/AudioUpload.h"
#include "media/link/MediaLink.h"
#include "media/link/UploadSendRequest.h"
#include "media/link/VideoUpload.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/MediaJobSessionImp.h"

using MediaLibrary::ObserverAnchor;

namespace {

constexpr const char* kPath = "media/session/MediaJobSessionUpload.cpp";
constexpr int32_t kJobModule = 1004;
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
  if (id == kJobRecordRecordingEnded) StopUploadAVRecorderInternal();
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
  LibAssert(recorder_ != nullptr, kPath, "OnAVRecorderHandler", "recorder");
  LibAssert(IsActivated(), kPath, "OnAVRecorderHandler", "notactived");
  if (!record) return false;
  const bool video = record->video == 1;
  switch (id) {
    case kAVRecorderMsgCaptureStarted:
      // The upload of the capture's kind starts with the broadcast upload, which is not part of this job.
      return false;
    case kAVRecorderMsgMayCapture: {
      if (video) {
        record->result = 0;
        return false;
      }
      LibAssert(!recorder_ || recorder_->GetState() != kMediaJobStateOwnsAudioDevice, kPath,
                "OnAVRecorderHandler", "recorderstate");
      if (!MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUseCapture)) {
        record->result = kSessionErrNoCaptureDevice;
        return false;
      }
      MediaLibrary::ScopedLock hold(lock_);
      if (GetState() == kMediaJobStateOwnsAudioDevice)
        record->result = 0;
      else
        record->result =
            MediaJobMgr::Instance().RequestAudioDeviceOwnership(this) == 0 ? 0 : kSessionErrNoCaptureDevice;
      return false;
    }
    case kAVRecorderMsgCaptureStopped:
      // Stopping the capture's upload belongs to the broadcast upload as well.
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
      LibAssert(!recorder_ || recorder_->IsCaptureStarted(true) || !recorder_->IsCaptureStarted(false), kPath,
                "OnAVRecorderHandler", "recording");
      ObserverAnchor* jobAnchor = nullptr;
      {
        MediaLibrary::ScopedLock hold(lock_);
        jobAnchor = jobAnchor_;
      }
      Unpin(recorderAnchor_, 0);
      PinAndNotifyObserver(jobAnchor, nullptr, kJobRecordRecordingEnded, nullptr);
      return true;
    }
    default:
      return false;
  }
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
  LibAssert(job != nullptr && anchor == job->videoPingAnchor_, kPath, "VideoPingTimeTriggerHandler",
            "video_record_ping_anchor");
  if (!job) return false;
  MediaLibrary::ScopedLock hold(job->lock_);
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
  auto* message = new ProtocolStopVoice(uid_, subSid_);
  SendProtocolToLink(0, 0, message);
  message->Release();
}

void MediaJobSessionImp::SendStopStream(uint32_t appId, uint64_t streamId, bool oldUri) {
  ProtocolStopStream* message = NewProtocolStopStream(
      oldUri ? ProtocolStopStream::kUri2 : ProtocolStopStream::kUri3, streamId, uid_, appId, subSid_);
  if (!message) return;
  SendProtocolToLink(appId, 0, message);
  message->Release();
}

// ---------------------------------------------------------------------------------------------------------
// Destruction, inspection and test seams.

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

std::string MediaJobSessionImp::ProgramId() {
  MediaLibrary::ScopedLock hold(lock_);
  return programId_;
}

bool MediaJobSessionImp::VideoPingArmed() {
  MediaLibrary::ScopedLock hold(lock_);
  return videoPingTask_ != 0;
}

void MediaJobSessionImp::SetVideoUploadAppIdForTesting(uint32_t appId, const std::string& programId) {
  MediaLibrary::ScopedLock hold(lock_);
  videoUploadAppId_ = appId;
  programId_ = programId;
}

void MediaJobSessionImp::AttachRecorderForTesting(MediaLibrary::MediaJobAVRecorder* recorder,
                                                  ObserverAnchor* anchor) {
  MediaLibrary::ScopedLock hold(lock_);
  recorder_ = recorder;
  recorderAnchor_ = anchor;
}

ObserverAnchor* MediaJobSessionImp::UploadAnchorForTesting(bool video) {
  MediaLibrary::ScopedLock hold(lock_);
  ObserverAnchor*& anchor = video ? videoUploadAnchor_ : audioUploadAnchor_;
  if (!anchor) {
    anchor = NewObserverAnchor(&MediaJobSessionImp::OnAVUploadEvent);
    anchor->SetContext(this);
  }
  return anchor;
}

void MediaJobSessionImp::SetUploadsForTesting(AudioUpload* audio, VideoUpload* video) {
  MediaLibrary::ScopedLock hold(lock_);
  audioUpload_.reset(audio);
  videoUpload_.reset(video);
}
