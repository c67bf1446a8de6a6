/*
 * Decides what reaches the uploads: a message or captured buffer is passed on only to a started
 * upload of its kind, and is otherwise dropped silently.
 */
#include "media/session/SessionUploads.h"

#include "media/protocol/StreamControl.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/SessionResult.h"

int32_t SessionUploads::CheckAppIds(int32_t audioAppId, int32_t videoAppId) {
  // (0, 3) and (-1, -1) pass; (0, 0) and (1, 3) are refused.
  return videoAppId == 0 || (audioAppId != 0 && audioAppId != -1) ? kSessionBadUploadAppIds : 0;
}

bool SessionUploads::IsUploadLink(uint32_t appId) const {
  // The recorder is tested first because audioAppId is 0 by default and would match link 0 with
  // nothing attached.
  return recorder && (appId == audioAppId || appId == videoAppId);
}

bool SessionUploads::IsStarted(bool ofVideo) const {
  return ofVideo ? video && video->IsStarted() : audio && audio->IsStarted();
}

void SessionUploads::HandleFeedback(ProtocolBase* message) {
  const ProtocolUri uri = message->GetUri();
  if (uri == ProtocolResendVoice::kUri || uri == ProtocolResendVoice::kUri2) {
    if (IsStarted(false)) audio->HandleResend(message);
  } else if (uri == ProtocolVideoAck::kUri) {
    if (IsStarted(true)) video->HandleAck(message);
  }
}

void SessionUploads::InputCaptured(bool ofVideo, const AVRecorderEventRecord& record) {
  if (ofVideo) {
    if (IsStarted(true) && record.frame) video->InputVideo(record.frame);
  } else if (IsStarted(false) && record.data && record.length) {
    audio->InputAudio(record.data, record.length);
  }
}
