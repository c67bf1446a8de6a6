#pragma once
// The channel session job's upload side: the recorder whose streams the job broadcasts, the voice and the
// video upload made for it with the anchors their send requests come through, the app ids and room type the
// broadcast goes out with, and the broadcast registration's repeat trigger and programme id. It answers
// which links are the uploads' links, whether an upload runs and which app ids a start or switch may name,
// and hands the proxies' feedback and the recorder's captured data to the running uploads. The job owns it
// and uses it under the job lock only; the uploads themselves are stopped and deleted by the job after the
// lock is released.
#include <cstdint>
#include <memory>
#include <string>

#include "media/base/ObserverAnchor.h"
#include "media/link/AudioUpload.h"
#include "media/link/VideoUpload.h"

class MJAVRecorderImp;
class ProtocolBase;
struct AVRecorderEventRecord;

struct SessionUploads {
  // A start or a switch names the voice's app id 0 (or -1, no voice) and a video app id other than 0 (or -1,
  // no video): 0 when it does, else kSessionBadUploadAppIds.
  static int32_t CheckAppIds(int32_t audioAppId, int32_t videoAppId);
  // Whether the app id's link carries an upload of the attached recorder.
  bool IsUploadLink(uint32_t appId) const;
  bool IsStarted(bool video) const;
  // Voice resend requests (73, 88) go to the running voice upload, video acknowledgements (10418) to the
  // running video upload.
  void HandleFeedback(ProtocolBase* message);
  // The recorder's captured frame or voice data into the running upload of its kind.
  void InputCaptured(bool video, const AVRecorderEventRecord& record);

  MJAVRecorderImp* recorder = nullptr;  // not owned
  MediaLibrary::ObserverAnchor* recorderAnchor = nullptr;
  std::unique_ptr<AudioUpload> audio;
  MediaLibrary::ObserverAnchor* audioAnchor = nullptr;
  std::unique_ptr<VideoUpload> video;
  MediaLibrary::ObserverAnchor* videoAnchor = nullptr;
  uint32_t audioAppId = 0;
  uint32_t videoAppId = kVideoUploadAppIdNone;
  // The room type of the running broadcast, for uploads that start when their link logs in.
  uint32_t roomType = 0;
  // The broadcast registration, repeated every 10 s while the video is uploaded.
  MediaLibrary::ObserverAnchor* pingAnchor = nullptr;
  uint64_t pingTask = 0;
  std::string programId;
};
