#pragma once
// The video call engine as the media manager drives it: one engine instance at a time, created and released
// by the manager. Tests give a fake; the engine's own function interface stands behind the real one.
#include <cstdint>
#include <memory>
#include <vector>

#include "mobilelink/client/AudioEngine.h"

class VideoEngine {
 public:
  using MsgCallback = void (*)(int event);
  virtual ~VideoEngine() = default;
  virtual void createInstance() = 0;
  virtual void releaseInstance() = 0;
  virtual bool hasInstance() const = 0;
  virtual void setInitCodeRate(int rate) = 0;
  virtual void setCodeRateRange(int min, int max) = 0;
  virtual void setInitFrameRate(int rate) = 0;
  virtual void setCodecType(int type) = 0;
  virtual void setPreferEncodeResolution(int width, int height) = 0;
  virtual void setPreviewEncodeResolutionSelectionMode(int mode) = 0;
  virtual void setCaptureMaxResolution(int width, int height) = 0;
  virtual void setMsgCallback(MsgCallback callback) = 0;
  virtual void enableVideoInterleave(bool on) = 0;
  virtual void fixUVPlanePosition(bool on) = 0;
  virtual void setIsCaller(bool on) = 0;
  virtual void enableP2pInServer(bool on) = 0;
  virtual void setCongestionControlMode(int mode) = 0;
  virtual void enableModifiedCongestionControl(bool on) = 0;
  virtual void setLowQualityMonitor(int threshold, int a, int b) = 0;
  virtual void enableP2pPunch(bool on, uint32_t localIp) = 0;
  virtual void prepare(uint32_t uid, uint32_t sid, uint32_t srcId, uint32_t timestamp, const platform::Bytes& cookie,
                       const std::vector<MediaIpInfo>& servers) = 0;
  virtual void connectVS() = 0;
  virtual void handleRegetRes(const std::vector<MediaIpInfo>& servers) = 0;
  virtual void checkConnect() = 0;
  virtual void stopStat() = 0;
  virtual int videoDuration() = 0;
  virtual void clearIFrameFlag() = 0;
  virtual int bytesSend() = 0;
  virtual int bytesRecv() = 0;
  virtual int rtt() = 0;
  virtual void setFrontBorderWidth(int width) = 0;
  virtual void setView(void* local, void* remote) = 0;
  virtual void pauseCapture() = 0;
  virtual void resumeCapture() = 0;
  virtual void pauseDraw() = 0;
  virtual void resumeDraw() = 0;
  virtual void switchCamera() = 0;
  virtual void switchViews() = 0;
  virtual bool isPreviewInFront() = 0;
  virtual int cameraFrameCount() = 0;
  virtual int encodeFrameCount() = 0;
  virtual int playedFrameCount() = 0;
  virtual int bandwidth() = 0;
  virtual int cameraOpenWidth() = 0;
  virtual int cameraOpenHeight() = 0;
  virtual int remoteWidth() = 0;
  virtual int remoteHeight() = 0;
  virtual int codeRate() = 0;
  virtual int frameRate() = 0;
  virtual int lossRate() = 0;
  virtual int lossPackageCount() = 0;
  virtual int readCodeRate() = 0;
  virtual int writeCodeRate() = 0;
};

// The engine of media/videoengine behind its function interface. The views given to setView are its host
// views (VideoHostView).
std::unique_ptr<VideoEngine> makeKivovideoVideoEngine();
