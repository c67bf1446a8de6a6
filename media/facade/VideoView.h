#pragma once
// The container view in which a channel's received video is drawn: a primary area filling the view and a
// small auxiliary area, each a VirtualVideoDevice showing one connected stream, plus a waiting spinner with
// a text. The channel session facade connects streams and hands it decoded pictures; screens place it,
// rotate it (when supportRotate is on) and show the waiting indicator. Main thread, except render.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "media/facade/VideoInfo.h"
#include "media/facade/VirtualVideoDevice.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

class VideoView : public platform::View {
 public:
  // The container with its waiting indicator and no drawing areas yet.
  VideoView(const platform::Rect& frame, int32_t rotateAngle);
  // A plain container (the broadcast's preview holder): angle 0.
  explicit VideoView(const platform::Rect& frame) : VideoView(frame, 0) {}
  ~VideoView() override;
  std::string className() const override { return "VideoView"; }

  void createPrimaryVideoView();
  void createAuxiliaryVideoView();
  void connectVideo(const VideoInfo& info, bool toPrimaryView);
  void disconnectVideoViewFromVideoInfo(const VideoInfo& info);
  bool hasPrimaryVideoViewConnectedVideoStream() const;
  bool hasAuxiliaryVideoViewConnectedVideoStream() const;
  void switchVideoView();
  // On the decoding thread.
  void render(MJSessionVideoRenderMsg* record);
  void pauseVideo();
  void resumeVideo();
  void resetStartState();
  void releaseVideoView(const VideoInfo& info);
  void startWaitingWithText(const std::string& text);
  void stopWaiting();
  void changeSize(platform::Size size, int32_t rotateAngle);
  void animationDidStop(bool finished);
  void changeViewAnimated(VirtualVideoDevice* device, const platform::Rect& frame);

  bool supportRotate() const { return supportRotate_.load(); }
  void setSupportRotate(bool support) { supportRotate_ = support; }
  int32_t currentAngle() const { return currentAngle_; }

  // The areas; null while not made. Read on the main thread.
  VirtualVideoDevice* primaryVideoDevice() const { return primaryVideoDevice_.get(); }
  VirtualVideoDevice* auxiliaryVideoDevice() const { return auxiliaryVideoDevice_.get(); }
  // Whether each area has drawn its stream's first picture (false without the area); any thread.
  bool primaryVideoStarted() const;
  bool auxiliaryVideoStarted() const;
  // The stream of each area; nothing without the area. Any thread.
  std::optional<VideoInfo> primaryVideoInfo() const;
  std::optional<VideoInfo> auxiliaryVideoInfo() const;

  const std::shared_ptr<platform::ActivityIndicatorView>& indicator() const { return indicator_; }
  const std::shared_ptr<platform::Label>& waitingTextLabel() const { return waitingTextLabel_; }

  // The auxiliary area's frame in a container of that size at that angle.
  static platform::Rect auxiliaryFrame(platform::Size size, int32_t angle);

 private:
  std::unique_ptr<VirtualVideoDevice> makeDevice(const platform::Rect& frame);
  void replaceDevice(std::unique_ptr<VirtualVideoDevice>* slot, std::unique_ptr<VirtualVideoDevice> device);
  static bool shows(const VirtualVideoDevice* device, const VideoInfo& info);
  static bool showsAStream(const VirtualVideoDevice* device);

  std::shared_ptr<platform::ActivityIndicatorView> indicator_;
  std::shared_ptr<platform::Label> waitingTextLabel_;
  int32_t currentAngle_ = 0;
  // The areas are replaced on the main thread while pictures may be drawn on the decoding thread (the main
  // thread reads them without it). Not recursive: each holder takes it once and calls nothing that takes it.
  mutable platform::Mutex devicesMutex_;
  std::unique_ptr<VirtualVideoDevice> primaryVideoDevice_;
  std::unique_ptr<VirtualVideoDevice> auxiliaryVideoDevice_;
  std::atomic<bool> supportRotate_{false};
};
