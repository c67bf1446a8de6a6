// The channel session job's upload side: the upload operation, handed to the uploader (SessionUploader), and
// what the uploader needs of the job: its links, the packets an upload sends, the owner and the job anchor.
#include <memory>

#include "media/base/MediaLog.h"
#include "media/base/ObserverAnchor.h"
#include "media/link/MediaLink.h"
#include "media/link/UploadSendRequest.h"
#include "media/link/VideoUpload.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "media/session/InfoTracker.h"
#include "media/session/MediaJobSessionImp.h"

using MediaLibrary::ObserverAnchor;

namespace {

constexpr int32_t kJobModule = 1004;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The upload operation.

int32_t MediaJobSessionImp::UploadAVRecorderStreams(MediaLibrary::MediaJobBase* recorder, bool upload,
                                                    int32_t audioAppId, int32_t videoAppId, uint32_t roomType,
                                                    const char* programId) {
  // One entry point for three actions: stop, start, or change the app ids of a running upload. The
  // video stream id is reset in each case, before the uploader is called.
  InfoTracker tracker("Session Job UploadAVRecorderStreams", videoAppId);
  ResetVideoStreamId();
  if (!upload) return uploader_.StopUploadAVRecorder(recorder);
  MediaLibrary::MediaJobBase* attached = nullptr;
  {
    // The lock covers only the access to uploads_ and is released before the uploader is called. A
    // null programId leaves the earlier id in place, which a later record registration will send.
    MediaLibrary::ScopedLock hold(lock_);
    if (programId) uploads_.programId = programId;
    attached = uploads_.recorder;
  }
  // Only a call with the recorder already attached counts as a switch of app ids. A different
  // recorder, or none attached so far, goes through a full start.
  if (!attached || attached != recorder)
    return uploader_.StartUploadAVRecorderStreams(recorder, audioAppId, videoAppId, roomType);
  return uploader_.SwitchUploadAppIds(audioAppId, videoAppId, roomType);
}

// ---------------------------------------------------------------------------------------------------------
// The uploader's view of the job.

bool MediaJobSessionImp::HasUploadLink(uint32_t appId) {
  // The caller must already hold lock_, here and in the other methods that assert it; they check
  // the lock and do not take it.
  lock_.AssertHeld();
  return FindMediaLink(appId) != nullptr;
}

bool MediaJobSessionImp::IsUploadLinkReady(uint32_t appId) {
  lock_.AssertHeld();
  MediaLink* link = FindMediaLink(appId);
  // Only the UDP side counts: a link that is ready on TCP alone is reported as not ready.
  return link && link->IsLinkReady(MediaLibrary::kSocketTypeUdp);
}

void MediaJobSessionImp::CheckUploadLink(uint32_t appId) {
  lock_.AssertHeld();
  CheckMediaLinkUsefulness(appId);
}

bool MediaJobSessionImp::HasVideoV2Addrs(uint32_t appId) {
  lock_.AssertHeld();
  return links_.HasVideoV2Addrs(appId);
}

void MediaJobSessionImp::SetVoiceUploading(bool uploading) {
  lock_.AssertHeld();
  // App id 0 names the voice link. If there is none, the mark is dropped and not remembered for a
  // link made later.
  if (MediaLink* link = FindMediaLink(0)) link->SetUploading(uploading, kSessionUploadingMs);
}

void MediaJobSessionImp::SetUploadOwnsDevice(bool owns) {
  if (owns)
    flags_ |= kSessionFlagUploadOwnsDevice;
  else
    flags_ &= ~kSessionFlagUploadOwnsDevice;
}

void MediaJobSessionImp::SendUploadPacket(const UploadSendRequest* request) {
  lock_.AssertHeld();
  SendAVProtocol(request);
}

void MediaJobSessionImp::SendAVProtocol(const UploadSendRequest* request) {
  // A request without a packet is ignored. The packet is not released here, so it remains the
  // business of whoever made the request.
  if (!request || !request->packet) return;
  SendProtocolToLink(request->appId, int32_t(request->socketKind), request->packet);
  MediaLog(kMediaLogTrace, kJobModule, "mjsession send avprotocol on socktype %d appid %d\n",
           int(request->socketKind), int(request->appId));
}

// Both messages use the app id held in uploads_ at the time of the call, so a stop must be sent
// before that id changes or it names another app. Only the start carries the program id and the
// set of uids, which holds just this user.
void MediaJobSessionImp::SendRecordRegistration(bool start) {
  lock_.AssertHeld();
  ProtocolBase* message =
      start ? static_cast<ProtocolBase*>(new ProtocolStartRecord(uid_, topSid_, subSid_, uploads_.videoAppId,
                                                                 1, uploads_.programId, std::string(),
                                                                 std::set<uint32_t>{uid_}))
            : new ProtocolStopRecord(uid_, topSid_, subSid_, uploads_.videoAppId, std::string());
  SendProtocolToLink(uploads_.videoAppId, 1, message);
  message->Release();
}

void MediaJobSessionImp::TellUploadChange(int32_t id, uint32_t appId) {
  auto* p = new JobMessageParam;
  p->appId = appId;
  InformObserver(id, p);
}

// The anchor pointer is copied under the lock and notified outside it, so an observer that calls
// back into the job does not meet a lock held here. Only kJobRecordSend passes the job itself
// along; other ids pass null.
void MediaJobSessionImp::HandToJobAnchor(int32_t id, void* record) {
  ObserverAnchor* jobAnchor = nullptr;
  {
    MediaLibrary::ScopedLock hold(lock_);
    jobAnchor = jobAnchor_;
  }
  PinAndNotifyObserver(jobAnchor, id == SessionUploader::kJobRecordSend ? this : nullptr, id, record);
}

// ---------------------------------------------------------------------------------------------------------
// Stop senders.

void MediaJobSessionImp::SendStopVoice() {
  // Unlike SendRecordRegistration, the stop senders take lock_ themselves. The voice stop goes to
  // app id 0, the voice link.
  MediaLibrary::ScopedLock hold(lock_);
  auto* message = new ProtocolStopVoice(uid_, subSid_);
  SendProtocolToLink(0, 0, message);
  message->Release();
}

void MediaJobSessionImp::SendStopStream(uint32_t appId, uint64_t streamId, bool oldUri) {
  MediaLibrary::ScopedLock hold(lock_);
  ProtocolStopStream* message = NewProtocolStopStream(
      oldUri ? ProtocolStopStream::kUri2 : ProtocolStopStream::kUri3, streamId, uid_, appId, subSid_);
  // When no message can be made for the chosen URI, nothing is sent and the caller is not told.
  if (!message) return;
  SendProtocolToLink(appId, 0, message);
  message->Release();
}
