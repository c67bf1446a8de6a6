#pragma once
// The video engine's flat function interface: the host creates one instance per call, configures it, gives
// it the login data and the video proxy addresses, connects it, attaches two views, polls statistics and
// releases it. Events come back as message codes (videosdk::HostMessage) through one callback, on engine
// threads. Every function takes the handle made by kivovideo_createVideoSdkIns; a null handle ends the
// process.
#include <cstdint>

class VideoHostView;

namespace videosdk {
class VideoClient;

// Settings read at the next connect (and, for the border width, when the views are set).
struct videoParams {
  int32_t codecType = 0;
  int32_t initCodeRate = 100000;
  int32_t initFrameRate = 10;
  int32_t minCodeRate = 50000;
  int32_t maxCodeRate = 400000;
  int32_t frontBorderWidth = 0;
};
}  // namespace videosdk

struct VideoSdkHandle {
  videosdk::VideoClient* client = nullptr;
  videosdk::videoParams* params = nullptr;
  VideoHostView* previewView = nullptr;
  VideoHostView* remoteView = nullptr;
};

// One video proxy as the host describes it; the arrays stay the host's.
struct VideoProxyAddr {
  uint32_t ip;  // IPv4, network byte order
  int32_t udpPortCount;
  const uint16_t* udpPorts;
  int32_t tcpPortCount;
  const uint16_t* tcpPorts;
};

extern "C" {

void kivovideo_createVideoSdkIns(VideoSdkHandle** handle);
void kivovideo_releaseVideoSdkIns(VideoSdkHandle** handle);
void kivovideo_setMsgCallback(VideoSdkHandle* handle, void (*callback)(int));
void kivovideo_prepare(VideoSdkHandle* handle, uint32_t uid, uint32_t sid, uint32_t localId, uint32_t remoteId,
                       uint32_t timestamp, const uint8_t* cookie, uint32_t cookieLength, const VideoProxyAddr* addrs,
                       int32_t count);
void kivovideo_handleRegetRes(VideoSdkHandle* handle, const VideoProxyAddr* addrs, int32_t count);
void kivovideo_connectVS(VideoSdkHandle* handle);
void kivovideo_checkConnect(VideoSdkHandle* handle);
void kivovideo_stopStat(VideoSdkHandle* handle);

void kivovideo_setInitCodeRate(VideoSdkHandle* handle, int32_t rate);
void kivovideo_setCodeRateRange(VideoSdkHandle* handle, int32_t minimum, int32_t maximum);
void kivovideo_setInitFrameRate(VideoSdkHandle* handle, int32_t rate);
void kivovideo_setCodecType(VideoSdkHandle* handle, int32_t type);
void kivovideo_setFrontBorderWidth(VideoSdkHandle* handle, int32_t width);

void kivovideo_setPreferEncodeResolution(VideoSdkHandle* handle, int32_t width, int32_t height);
void kivovideo_setCaptureMaxResolution(VideoSdkHandle* handle, int32_t width, int32_t height);
void kivovideo_setPreviewEncodeResolutionSelectionMode(VideoSdkHandle* handle, int32_t mode);
void kivovideo_fixUVPlanePosition(VideoSdkHandle* handle, bool fix);
void kivovideo_enableVideoInterleave(VideoSdkHandle* handle, bool on);
void kivovideo_setCongestionControlMode(VideoSdkHandle* handle, int32_t mode);
void kivovideo_enableModifiedCongestionControl(VideoSdkHandle* handle, bool on);
void kivovideo_setLowQualityMonitor(VideoSdkHandle* handle, int32_t remoteCodeRate, int32_t percentage,
                                    int32_t seconds);
void kivovideo_enableP2pInServer(VideoSdkHandle* handle, bool on);
void kivovideo_enableP2pPunch(VideoSdkHandle* handle, bool on, uint32_t localIpAddr);
void kivovideo_setIsCaller(VideoSdkHandle* handle, bool caller);

void kivovideo_setView(VideoSdkHandle* handle, VideoHostView* previewView, VideoHostView* remoteView);
void kivovideo_switchViews(VideoSdkHandle* handle);
int32_t kivovideo_isPreviewInFront(VideoSdkHandle* handle);
void kivovideo_pauseDraw(VideoSdkHandle* handle);
void kivovideo_resumeDraw(VideoSdkHandle* handle);
void kivovideo_switchCamera(VideoSdkHandle* handle);
void kivovideo_pauseCapture(VideoSdkHandle* handle);
void kivovideo_resumeCapture(VideoSdkHandle* handle);
int32_t kivovideo_getVideoDuration(VideoSdkHandle* handle);
void kivovideo_clearIFrameFlag(VideoSdkHandle* handle);

int32_t kivovideo_getCodeRate(VideoSdkHandle* handle);
int32_t kivovideo_getFrameRate(VideoSdkHandle* handle);
int32_t kivovideo_getCameraOpenWidth(VideoSdkHandle* handle);
int32_t kivovideo_getCameraOpenHeight(VideoSdkHandle* handle);
int32_t kivovideo_getRemoteWidth(VideoSdkHandle* handle);
int32_t kivovideo_getRemoteHeight(VideoSdkHandle* handle);
int32_t kivovideo_getReadCodeRate(VideoSdkHandle* handle);
int32_t kivovideo_getWriteCodeRate(VideoSdkHandle* handle);
int32_t kivovideo_getBytesRecv(VideoSdkHandle* handle);
int32_t kivovideo_getBytesSend(VideoSdkHandle* handle);
int32_t kivovideo_getRtt(VideoSdkHandle* handle);
int32_t kivovideo_getLossPackageCount(VideoSdkHandle* handle);
int32_t kivovideo_getLossRate(VideoSdkHandle* handle);
int32_t kivovideo_getBandwidth(VideoSdkHandle* handle);
int32_t kivovideo_getEncodeFrameCount(VideoSdkHandle* handle);
int32_t kivovideo_getCameraFrameCount(VideoSdkHandle* handle);
int32_t kivovideo_getPlayedFrameCount(VideoSdkHandle* handle);

}  // extern "C"

// The loss rate in percent from the lost and valid packet counts; -1 when there are none.
int32_t kivovideoLossRate(uint32_t lost, uint32_t valid);
