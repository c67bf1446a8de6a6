#pragma once
// The one object through which the mobile link's calls use the audio engine: it prepares a fresh engine
// instance for each call, logs it in to the media servers of the call's start message, adapts the encoder to
// the network while the call runs, turns the engine's events into status reports for the call controller
// and tears the engine down when the call stops. It is the audio and video control of every call object.
// Main thread only; engine events are moved to the main queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mobilelink/client/AudioEngine.h"
#include "mobilelink/client/CallSeams.h"
#include "mobilelink/client/VideoEngine.h"
#include "mobilelink/sdk/UserData.h"

class MediaSdkManager : public CallMedia, public AudioController, public VideoController {
 public:
  static constexpr double kAudioStatusCheckSeconds = 5.0;

  // What the manager reads of the device; each defaults to the device's own.
  struct Environment {
    std::function<bool()> isWiFi;
    std::function<int()> netType;
    std::function<uint32_t()> localIPv4;  // network byte order, 0 when none
  };

  // Without a video engine every call is audio only.
  MediaSdkManager(std::unique_ptr<AudioEngine> audio, KivoConfig* config, Environment env = Environment(),
                  std::unique_ptr<VideoEngine> video = nullptr);
  ~MediaSdkManager() override;
  MediaSdkManager(const MediaSdkManager&) = delete;
  MediaSdkManager& operator=(const MediaSdkManager&) = delete;

  // CallMedia
  void setMediaEventDelegate(MediaSDKStatusDelegate* delegate) override { delegate_ = delegate; }
  AudioController* audioController() override { return this; }
  VideoController* videoController() override { return this; }
  void prepareMSSDK(bool incoming, bool group, int callType) override;
  bool startMSSDK(int32_t sid, const PKivoMediaServerInfo& info, int callType) override;
  void applyRegetRes(const PKivoMediaServerInfo& info) override;
  void unprepareMSSDK() override;
  void onAnswerCall() override;
  void enablePeerAliveCheck() override;
  void checkVideoConnect() override;
  void stopStat() override;
  void updateMyNet(int myNet, int peerNet) override;
  void configAudioParams() override;
  void setPeerNetType(int type) override;
  int peerNetType() const override { return peerNetType_; }
  void setPeerScreenWidth(int width, int height) override;
  int msConnState() const override { return msConnState_; }
  bool hasAudioEngine() const override { return audio_->hasInstance(); }
  bool hasVideoEngine() const override { return video_ && video_->hasInstance(); }
  int voiceBrokenCount() override { return hasAudioEngine() ? audio_->voiceBrokenCount() : 0; }
  int voiceBrokenTime() override { return hasAudioEngine() ? audio_->voiceBrokenTime() : 0; }
  int videoDuration() override { return hasVideoEngine() ? video_->videoDuration() : 0; }

  // AudioController
  void disableAudioSpeaker() override;
  void enableAudioSpeaker() override;
  void muteAudio() override;
  void unmuteAudio() override;
  std::string getAudioStatusInfo() override;
  // 0 without an engine instance (the call object keeps the manager after its call's engine is gone).
  int32_t getNetworkAudioTraffic() override;
  int32_t getAudioRtt() override;

  // VideoController
  int32_t peerScreenWidth() const override { return peerScreenWidth_; }
  int32_t peerScreenHeight() const override { return peerScreenHeight_; }
  void setLocalView(void* localView, void* remoteView) override;
  void pauseCapture() override;
  void resumeCapture() override;
  bool isCapturePaused() const override { return isCapturePause_; }
  void muteVideo() override;
  void unmuteVideo() override;
  bool switchCamera() override;
  void switchViews() override;
  bool IsPreviewInFront() override;
  bool IsFirstFrameArrived() const override { return isVideoFirstFrameArrived_; }
  std::string getVideoStatusInfo() override;
  // 0 (or nothing) without a video engine instance.
  int32_t getNetworkVideoTraffic() override;
  int32_t getVideoRTT() override;
  void clearFirstIFrameFlag() override;
  // The video rate settings for the pair of networks; with keepRate the initial rate stays.
  void configVideoParams(bool keepRate);
  int vsConnState() const { return vsConnState_; }
  void onVideoEvent(int event);

  // An engine event, on the main thread (the engine's callback queues it here).
  void onAudioEvent(int event);
  // The audio status check, run every 5 s once the media server is reached.
  void audioStatusCheck();
  bool isGPRSMode() const { return isGPRSMode_; }
  bool isAudioLossMode() const { return isAudioLossMode_; }
  const std::vector<MediaIpInfo>& audioAddrs() const { return audioAddrs_; }
  const std::vector<MediaIpInfo>& videoAddrs() const { return videoAddrs_; }

 private:
  void resetState();
  void report(int event) {
    if (delegate_) delegate_->onMSSDKAudio(true, msConnState_, event);
  }
  void startAudioStatusCheck();
  void stopAudioStatusCheck();
  void resetAudioStatusCheck();
  void handleMSConnected();
  static std::vector<MediaIpInfo> listOf(const std::vector<IpInfo>& infos);
  static void engineCallback(int event);
  static void videoEngineCallback(int event);
  // Holds a background task while an engine event travels to the main queue, where the handler takes it.
  static void forwardEngineEvent(int event, void (MediaSdkManager::*handler)(int));
  void prepareVideo();
  void startVideo(int32_t sid, const PKivoMediaServerInfo& info);
  void reportVideo(int event) {
    if (delegate_) delegate_->onMSSDKAudio(false, vsConnState_, event);
  }
  static uint32_t deviceLocalIPv4();

  std::unique_ptr<AudioEngine> audio_;
  KivoConfig* config_;
  Environment env_;
  std::unique_ptr<VideoEngine> video_;
  std::vector<MediaIpInfo> videoAddrs_;
  std::vector<MediaIpInfo> audioAddrs_;
  bool sdkStarted_ = false;
  bool audioStatusChecking_ = false;
  bool isGPRSMode_ = false;
  int continousRttGood_ = 0;
  bool isAudioLossMode_ = false;
  int countinousGood_ = 0;
  bool isIncoming_ = false;
  bool isGroup_ = false;
  bool msConnected_ = false;
  bool peerConnected_ = false;
  int previewEncodeSelectionMode_ = 0;
  bool isVideoFirstFrameArrived_ = false;
  int mLastPlayedCount = 0, mLastCameraCapCount = 0, mLastEncodeCount = 0;
  bool isCapturePause_ = false;
  bool hasAccepted_ = false;
  int peerNetType_ = 5;
  int msConnState_ = 0;
  int vsConnState_ = 10;
  int peerScreenHeight_ = 320;
  int peerScreenWidth_ = 240;
  MediaSDKStatusDelegate* delegate_ = nullptr;
};
