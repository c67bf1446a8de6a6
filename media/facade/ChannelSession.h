#pragma once
// The channel session facade: how the channel service runs a channel's media. It creates and drives the
// session job, owns the audio-video recorder job (the channel microphone and the phone's own broadcast) and
// the video container view, and turns the jobs' messages into calls of its delegate on the main thread.
// Its operations are called on the main thread; the one job message that arrives elsewhere (a decoded
// picture, on the decoding thread) is drawn there and its started notice moved to the main queue.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/facade/VideoInfo.h"
#include "media/facade/VideoView.h"
#include "media/session/MediaProxyInfo.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace MediaLibrary {
class MediaJobAVRecorder;
class MediaJobBase;
class MediaJobSession;
class ObserverAnchor;
struct MediaSrvAddr;
}  // namespace MediaLibrary
struct MJSessionConnectedMsg;
struct MJSessionTextMsg;

class MediaFrameInfo {
 public:
  uint32_t numOfLow = 0;
  int32_t transMode = 0;
  uint32_t numOfHigh = 0;
};

class WatermarkInfo {
 public:
  std::shared_ptr<platform::Image> watermark;
  int32_t marginType = 0;
  platform::Point margin;
};

class TextChatInfo {
 public:
  std::optional<std::string> nickname;
  std::optional<std::string> text;
};

// Every operation is optional; all are called on the main thread.
class ChannelSessionDelegate {
 public:
  virtual ~ChannelSessionDelegate() = default;
  virtual void onChannelSessionVideoLinkConnected() {}
  virtual void onChannelSessionVideoLinkDisconnected() {}
  virtual void onChannelSessionLogined() {}
  virtual void onChannelSessionLoginFailed() {}
  // nickname: nothing when the sender gave none.
  virtual void onChannelSessionText(const std::string& /*text*/, uint32_t /*color*/, uint32_t /*uid*/,
                                    const std::optional<std::string>& /*nickname*/, uint32_t /*channelId*/) {}
  virtual void onChannelSessionAudioStreamStarted(uint32_t /*uid*/) {}
  virtual void onChannelSessionAudioStreamStopped(uint32_t /*uid*/) {}
  virtual void onChannelSessionVideoStreamStartedOfUserGroupId(uint64_t /*userGroupId*/,
                                                                 const std::vector<uint64_t>& /*streamIds*/) {}
  virtual void onChannelSessionVideoStreamStoppedOfUserGroupId(uint64_t /*userGroupId*/,
                                                                 const std::vector<int64_t>& /*streamIds*/) {}
  virtual void onChannelSessionVideoStreamNotifyOfUserGroupId(uint64_t /*userGroupId*/,
                                                                const std::vector<uint64_t>& /*streamIds*/) {}
  virtual void onChannelSessionMicIsClosed() {}
  virtual void onRefetchVideoProxyInfo(uint32_t /*appId*/) {}
};

inline constexpr uint32_t kNoVideoRecordAppId = 0xFFFFFFFF;
inline constexpr int32_t kChannelSessionLogModule = 2000;

class ChannelSession : public platform::Object {
 public:
  ChannelSession();
  ~ChannelSession() override;
  ChannelSession(const ChannelSession&) = delete;
  ChannelSession& operator=(const ChannelSession&) = delete;
  std::string className() const override { return "ChannelSession"; }

  // Session.
  void connect(const std::vector<MediaProxyInfo>& proxies, uint32_t uid, uint32_t topSid, uint32_t subSid,
               const platform::Bytes& cookie, uint32_t timestamp, const MediaFrameInfo* frameInfo);
  void disconnect();
  void pause();
  void resume();
  void changeSubChannel(uint32_t subSid);
  void changeMediaProxyList(const std::vector<MediaProxyInfo>& proxies);
  void updateMediaServerAddresses(const std::vector<MediaProxyInfo>& proxies, uint32_t timestamp, uint32_t appId,
                                  uint32_t videoVersion, uint32_t videoGroupId);
  void prepareVideoWithServerList(const std::vector<MediaProxyInfo>& proxies, uint32_t timestamp, uint32_t appId,
                                  uint32_t videoGroupId, bool newProtocol);
  void changeVideoProxyList(const std::vector<MediaProxyInfo>& proxies, uint32_t timestamp, uint32_t appId,
                            bool newProtocol, uint32_t videoGroupId);
  bool sendText(const TextChatInfo* info, int32_t version);
  void switchMediaText(bool on);
  void switchMediaVoice(bool on);
  bool isMediaTextEnabled();
  bool isMediaVoiceEnabled();
  // 0 unknown, 1 poor (a second or more), 2 fair (below a second), 3 good (below half a second).
  int32_t getSignalStrengthOfAppId(uint32_t appId);
  void networkStateChange(int32_t networkType);

  // The channel microphone (the recorder's audio capture); each needs the session job.
  bool openMic();
  bool closeMic();
  bool isMicOpened();

  // Received video.
  std::shared_ptr<VideoView> createVideoViewWithSize(platform::Size size, int32_t rotationAngle);
  void releaseVideoView();
  void openVideo(const VideoInfo* info, bool inPrimaryView);
  void closeVideo(const VideoInfo* info);
  void pauseVideo();
  void resumeVideo();
  bool isVideoOpenedOfStreamId(uint64_t streamId, uint64_t userGroupId);
  std::optional<VideoInfo> primaryVideoInfo();
  std::optional<VideoInfo> auxiliaryVideoInfo();
  void handleApplicationDidEnterBackground();
  void handleApplicationBecomeForeground();

  // Own broadcast.
  std::shared_ptr<VideoView> videoRecordStartWithSize(platform::Size size, int32_t rotateAngle, int32_t mediaQuality);
  void videoRecordStop();
  bool videoRecordUploadStartWithAppId(uint32_t appId, const std::string& programId, uint32_t roomType);
  void videoRecordUploadStop();
  bool switchCamera(bool front);
  bool setCameraFlashlightMode(int32_t mode);
  bool setVideoWatermark(const WatermarkInfo* info);
  std::shared_ptr<VideoView> createContainerViewWithSize(platform::Size size, int32_t rotationAngle,
                                                         const std::shared_ptr<platform::View>& videoView);
  static int32_t convertToVideoOutputRotationFromVideoViewRotationAngle(int32_t angle);
  static float getAngleValueFromVideoViewRotationAngle(int32_t angle);

  ChannelSessionDelegate* delegate() const { return delegate_; }
  void setDelegate(ChannelSessionDelegate* delegate) { delegate_ = delegate; }
  std::shared_ptr<VideoView> videoContainerView() const EXCLUDES(containerMutex_);
  void setVideoContainerView(std::shared_ptr<VideoView> view) EXCLUDES(containerMutex_);
  uint16_t uploadPort() const { return uploadPort_.load(); }
  uint32_t mediaIP() const { return mediaIP_.load(); }

  // Inspection.
  MediaLibrary::MediaJobSession* sessionJob() const { return channelSession_; }
  MediaLibrary::MediaJobAVRecorder* recorderJob() const { return avRecorder_; }
  uint32_t videoRecordAppId() const { return videoRecordAppId_; }
  const std::shared_ptr<platform::View>& videoPreview() const { return videoPreview_; }

  // The session messages and the recorder messages as the anchors hand them over.
  static bool handleChannelSessionEvent(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t event,
                                        void* param);
  static bool handleAVRecorderEvent(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t event, void* param);
  // Converts proxies to server addresses: at most eight ports of each kind are kept per proxy.

 private:
  bool onSessionMessage(MediaLibrary::ObserverAnchor* anchor, int32_t event, void* param);
  // A job message the facade passes on, once the anchor's pin is released.
  void deliverSessionMessage(int32_t event, const void* param);
  void onLinkConnected(const MJSessionConnectedMsg& m, ChannelSessionDelegate* d);
  void deliverText(const MJSessionTextMsg& m, ChannelSessionDelegate& d);
  bool handleChannelSessionMsgVideoReander(MediaLibrary::ObserverAnchor* anchor, void* param);
  // Opens in the job what the container's surfaces show of the app id and the job has not opened.
  void openShownVideoOfAppId(uint32_t appId);
  void handleChannelSessionVideoStreamStartedWithUserGroupId(uint64_t userGroupId,
                                                            const std::vector<uint64_t>& streamIds);
  // The recorder's camera preview as a view of side x side points; 0 or the recorder's error.
  int32_t openRecorderPreview(int32_t side, std::shared_ptr<platform::View>* view);
  void closeRecorderPreview();
  int32_t uploadRecorder(bool upload, int32_t audioAppId, uint32_t videoAppId, uint32_t roomType,
                         const char* programId);

  MediaLibrary::MediaJobSession* channelSession_ = nullptr;
  MediaLibrary::ObserverAnchor* channelAnchor_ = nullptr;
  int32_t channelOpenTimestamp_ = 0;
  MediaLibrary::MediaJobAVRecorder* avRecorder_ = nullptr;
  MediaLibrary::ObserverAnchor* avRecorderAnchor_ = nullptr;
  uint32_t videoRecordAppId_ = kNoVideoRecordAppId;
  std::shared_ptr<platform::View> videoPreview_;
  std::vector<uint8_t> watermarkPixels_;
  int32_t networkType_ = 0;
  ChannelSessionDelegate* delegate_ = nullptr;
  // Replaced on the main thread, drawn into on the decoding thread.
  mutable platform::Mutex containerMutex_;
  std::shared_ptr<VideoView> videoContainerView_ GUARDED_BY(containerMutex_);
  std::atomic<uint16_t> uploadPort_{0};
  std::atomic<uint32_t> mediaIP_{0};
};
