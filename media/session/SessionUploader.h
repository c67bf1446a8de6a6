#pragma once
// The channel session job's broadcast upload over its whole life: attaching a recorder (start), moving the
// running uploads to other app ids or another room type (switch), stopping them and detaching the recorder
// (stop), the recorder's messages, the uploads' send requests and the broadcast registration repeated every
// 10 s while the video is uploaded. It works on the job's upload state (SessionUploads) under the job's lock,
// which it is handed, and reaches the rest of the job through a small host: the links it needs made or
// dropped, the packets it sends, the owner it tells.
//
// Locks: every sequence takes the job lock itself, in the steps it always had. The anchors of the recorder
// and the uploads are deleted before the job lock is taken (their deliveries take it), and the uploads, the
// encoder and the recorder's detachment are stopped after it is released (they wait for threads that take
// it). The host is called with the job lock held except where a method says otherwise.
#include <cstdint>

#include "media/base/MediaMutex.h"
#include "media/base/ObserverAnchor.h"
#include "media/session/SessionUploads.h"

namespace MediaLibrary {
class MediaJobBase;
}
struct AVRecorderEventRecord;
struct UploadSendRequest;

// What the upload needs of the session job.
class SessionUploadHost {
 public:
  // The job whose lock guards the upload, as the recorder and the device arbitration know it.
  virtual MediaLibrary::MediaJobBase* UploadJob() = 0;
  // Whether the job is activated (any thread, no lock needed).
  virtual bool IsUploadJobActive() = 0;
  virtual uint32_t UploadUid() = 0;
  virtual uint32_t UploadSubSid() = 0;
  // Whether the app id has a link, and one that is ready on UDP.
  virtual bool HasUploadLink(uint32_t appId) = 0;
  virtual bool IsUploadLinkReady(uint32_t appId) = 0;
  // Makes the app id's link if it is wanted now, or drops it if it is no longer wanted.
  virtual void CheckUploadLink(uint32_t appId) = 0;
  virtual bool HasVideoV2Addrs(uint32_t appId) = 0;
  // The audio link pings more often while the voice is uploaded.
  virtual void SetVoiceUploading(bool uploading) = 0;
  virtual void SetUploadOwnsDevice(bool owns) = 0;
  // A send request's packet on its app id's link through the asked point.
  virtual void SendUploadPacket(const UploadSendRequest* request) = 0;
  // The broadcast registration at the video proxy of the upload's video app id: the start-record message
  // with the programme id, or the stop-record message.
  virtual void SendRecordRegistration(bool start) = 0;
  // The stop senders: the voice stop on the audio link, the stream stop on the app id's link.
  virtual void SendStopVoice() = 0;
  virtual void SendStopStream(uint32_t appId, uint64_t streamId) = 0;
  // Whether the job has an owner to tell, and the upload message (1011, 1012) of an app id posted to it.
  virtual bool HasUploadOwner() = 0;
  virtual void TellUploadChange(int32_t id, uint32_t appId) = 0;
  // Hands a record to the job anchor, to be handled on its thread (called without the job lock).
  virtual void HandToJobAnchor(int32_t id, void* record) = 0;

 protected:
  ~SessionUploadHost() = default;
};

class SessionUploader {
 public:
  // The job anchor's records of the upload: a send request to send (-3), the recording ended (-8).
  static constexpr int32_t kJobRecordSend = -3;
  static constexpr int32_t kJobRecordRecordingEnded = -8;
  // The owner messages of an upload of an app id started and stopped.
  static constexpr int32_t kMsgUploadStarted = 1011;
  static constexpr int32_t kMsgUploadStopped = 1012;
  // While a broadcast's video is uploaded, its registration at the video proxy is repeated this often.
  static constexpr uint32_t kVideoPingMs = 10000;

  SessionUploader(MediaMutex& lock, SessionUploads& state, SessionUploadHost& host)
      : lock_(lock), state_(state), host_(host) {}
  SessionUploader(const SessionUploader&) = delete;
  SessionUploader& operator=(const SessionUploader&) = delete;

  // The broadcast upload of an attached recorder's streams. A start attaches the recorder (0; -963 one is
  // attached; -953 bad app ids; -999 not a live recorder or one that has an owner; -962 inactive; -993 the
  // video app id has no version 2 address); a switch moves the running uploads to new app ids; a stop
  // (-999 for a recorder that is not attached) detaches it.
  int32_t StartUploadAVRecorderStreams(MediaLibrary::MediaJobBase* recorder, int32_t audioAppId,
                                       int32_t videoAppId, uint32_t roomType) EXCLUDES(lock_);
  int32_t SwitchUploadAppIds(int32_t audioAppId, int32_t videoAppId, uint32_t roomType) EXCLUDES(lock_);
  int32_t StopUploadAVRecorder(MediaLibrary::MediaJobBase* recorder) EXCLUDES(lock_);
  // Stops the uploads of the kinds named (keepRecorder false: both, and the recorder is detached); with
  // sendStop the proxies hear the stops, with notify the owner hears 1012. Takes the job lock itself.
  void StopUploadAVRecorderInternal(bool keepRecorder, bool video, bool audio, bool sendStop, bool notify)
      EXCLUDES(lock_);
  // Makes and starts the uploads of the kinds named that do not run yet. The job lock is held.
  void StartAVUpload(bool video, bool audio, bool notify, bool dispatch, uint32_t roomType);

  // The job's reactions to the recorder whose streams it uploads (messages 400 to 405). True when the pin
  // of the recorder anchor was released here.
  bool OnAVRecorderHandler(int32_t id, AVRecorderEventRecord* record) EXCLUDES(lock_);
  // The job anchor's records of the upload (kJobRecordSend, kJobRecordRecordingEnded).
  bool OnJobAnchorRecord(int32_t id, void* param) EXCLUDES(lock_);

  // The callback of the audio and video upload anchors (context: the uploader). Event 700 with a send
  // request: a request to be sent now goes out under the job lock at once (false); any other is handed to
  // the job anchor, which sends it under the job lock, after the upload's pin is released (true).
  static bool OnAVUploadEvent(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* record);
  // The callback of the recorder anchor (context: the uploader).
  static bool OnAVRecorderAnchorEvent(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id,
                                      void* record);

  // The registration trigger's anchor, made with the job and deleted first at its destruction.
  void MakeVideoPingAnchor() EXCLUDES(lock_);
  void DeleteVideoPingAnchor() EXCLUDES(lock_);
  // At destruction: the upload and recorder anchors go first, then the uploads.
  void DestroyUploads() EXCLUDES(lock_);

 private:
  // The steps of a start: the refusals, then the recorder attached under the lock with the uploads of the
  // capture already running started.
  int32_t CheckStart(MJAVRecorderImp* recorder, int32_t audioAppId, int32_t videoAppId) EXCLUDES(lock_);
  int32_t AttachRecorder(MJAVRecorderImp* recorder, int32_t audioAppId, int32_t videoAppId, uint32_t roomType,
                         bool& audioUp, bool& videoUp, bool& takeOwner) REQUIRES(lock_);
  // The steps of a switch under the lock once the old uploads are stopped: the new app ids taken and their
  // links checked, then the uploads whose capture runs started again.
  void ApplySwitch(bool videoChanged, bool audioChanged, int32_t audioAppId, int32_t videoAppId,
                   uint32_t roomType) REQUIRES(lock_);
  MediaLibrary::ObserverAnchor* NewUploadAnchor() REQUIRES(lock_);
  // The broadcast registration: sends the start-record message now and again every 10 s until cancelled;
  // the cancel forgets the programme id and tells the video proxy the recording stopped.
  void ArmVideoRecordPing() REQUIRES(lock_);
  void CancelVideoRecordPing() REQUIRES(lock_);
  // The recorder's messages, one step each.
  void OnCaptureStarted(bool video) EXCLUDES(lock_);
  void AnswerMayCapture(AVRecorderEventRecord* record) EXCLUDES(lock_);
  bool OnRecordingEnded() EXCLUDES(lock_);
  static bool VideoPingTimeTriggerHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id,
                                          void* param);
  static void VideoPingTask(uint64_t taskId, void* context);

  // The session job's own lock, recursive there: the upload's anchor events take it here and send through the
  // job, which takes it again to find the link.
  MediaMutex& lock_;
  SessionUploads& state_ GUARDED_BY(lock_);
  SessionUploadHost& host_;
};
