/*
 * Adapts the kivovideo C interface to the VideoEngine interface. The object starts without an
 * engine instance; createInstance fills h_, the calls after it pass that handle on, and
 * releaseInstance or the destructor gives it back. Nothing but the handle is stored here, so
 * settings and counters live in the engine. Server lists and host views are converted on the way
 * through.
 */
#include "media/videoengine/kivovideo.h"
#include "mobilelink/client/VideoEngine.h"

namespace {

// The host views the manager hands over are the engine's host views (VideoHostView); the manager keeps them
// opaque so that it does not depend on the engine's drawing types.
class KivovideoVideoEngine : public VideoEngine {
 public:
  // Frees an instance the owner did not release, so dropping the unique_ptr is enough to end the
  // engine.
  ~KivovideoVideoEngine() override { releaseInstance(); }
  void createInstance() override { kivovideo_createVideoSdkIns(&h_); }
  void releaseInstance() override {
    // Passes the address of h_, as the create call does, so the engine can change the handle
    // itself. Without an instance nothing is called.
    if (h_) kivovideo_releaseVideoSdkIns(&h_);
  }
  bool hasInstance() const override { return h_ != nullptr; }
  // This and the other setters act on the instance behind h_ and keep no copy, so after a release
  // and a new create the caller has to make the settings again.
  void setInitCodeRate(int rate) override { kivovideo_setInitCodeRate(h_, rate); }
  void setCodeRateRange(int min, int max) override { kivovideo_setCodeRateRange(h_, min, max); }
  void setInitFrameRate(int rate) override { kivovideo_setInitFrameRate(h_, rate); }
  void setCodecType(int type) override { kivovideo_setCodecType(h_, type); }
  void setPreferEncodeResolution(int width, int height) override {
    // Width comes before height here and in the capture limit below; both are plain ints, so the
    // compiler does not catch a swap.
    kivovideo_setPreferEncodeResolution(h_, width, height);
  }
  void setPreviewEncodeResolutionSelectionMode(int mode) override {
    kivovideo_setPreviewEncodeResolutionSelectionMode(h_, mode);
  }
  void setCaptureMaxResolution(int width, int height) override {
    kivovideo_setCaptureMaxResolution(h_, width, height);
  }
  void setMsgCallback(MsgCallback callback) override { kivovideo_setMsgCallback(h_, callback); }
  void enableVideoInterleave(bool on) override { kivovideo_enableVideoInterleave(h_, on); }
  void fixUVPlanePosition(bool on) override { kivovideo_fixUVPlanePosition(h_, on); }
  void setIsCaller(bool on) override { kivovideo_setIsCaller(h_, on); }
  void enableP2pInServer(bool on) override { kivovideo_enableP2pInServer(h_, on); }
  void setCongestionControlMode(int mode) override { kivovideo_setCongestionControlMode(h_, mode); }
  void enableModifiedCongestionControl(bool on) override { kivovideo_enableModifiedCongestionControl(h_, on); }
  void setLowQualityMonitor(int threshold, int a, int b) override {
    kivovideo_setLowQualityMonitor(h_, threshold, a, b);
  }
  void enableP2pPunch(bool on, uint32_t localIp) override { kivovideo_enableP2pPunch(h_, on, localIp); }
  void prepare(uint32_t uid, uint32_t sid, uint32_t srcId, uint32_t timestamp, const platform::Bytes& cookie,
               const std::vector<MediaIpInfo>& servers) override {
    const auto list = toEngine(servers);
    // uid fills both the first and the third id, whereas the audio engine's prepare repeats sid.
    // The cookie is passed as raw bytes with its length.
    kivovideo_prepare(h_, uid, sid, uid, srcId, timestamp, cookie.data(), static_cast<uint32_t>(cookie.size()),
                      list.data(), static_cast<int32_t>(list.size()));
  }
  void connectVS() override { kivovideo_connectVS(h_); }
  void handleRegetRes(const std::vector<MediaIpInfo>& servers) override {
    // The list is a local that lasts until the engine call returns, and its port pointers lead
    // into servers, so both stay valid for the whole call.
    const auto list = toEngine(servers);
    kivovideo_handleRegetRes(h_, list.data(), static_cast<int32_t>(list.size()));
  }
  void checkConnect() override { kivovideo_checkConnect(h_); }
  void stopStat() override { kivovideo_stopStat(h_); }
  int videoDuration() override { return kivovideo_getVideoDuration(h_); }
  void clearIFrameFlag() override { kivovideo_clearIFrameFlag(h_); }
  // The counters are read from the engine at each call and not cached, so final figures have to be
  // fetched before releaseInstance.
  int bytesSend() override { return kivovideo_getBytesSend(h_); }
  int bytesRecv() override { return kivovideo_getBytesRecv(h_); }
  int rtt() override { return kivovideo_getRtt(h_); }
  void setFrontBorderWidth(int width) override { kivovideo_setFrontBorderWidth(h_, width); }
  void setView(void* local, void* remote) override {
    // static_cast from void* checks nothing and adjusts nothing: the caller must have converted
    // from a VideoHostView pointer, not from one to a derived type with another layout. A null
    // pointer stays null.
    kivovideo_setView(h_, static_cast<VideoHostView*>(local), static_cast<VideoHostView*>(remote));
  }
  void pauseCapture() override { kivovideo_pauseCapture(h_); }
  void resumeCapture() override { kivovideo_resumeCapture(h_); }
  void pauseDraw() override { kivovideo_pauseDraw(h_); }
  void resumeDraw() override { kivovideo_resumeDraw(h_); }
  void switchCamera() override { kivovideo_switchCamera(h_); }
  void switchViews() override { kivovideo_switchViews(h_); }
  // The engine answers with an int; any value other than 0 counts as true.
  bool isPreviewInFront() override { return kivovideo_isPreviewInFront(h_) != 0; }
  int cameraFrameCount() override { return kivovideo_getCameraFrameCount(h_); }
  int encodeFrameCount() override { return kivovideo_getEncodeFrameCount(h_); }
  int playedFrameCount() override { return kivovideo_getPlayedFrameCount(h_); }
  int bandwidth() override { return kivovideo_getBandwidth(h_); }
  int cameraOpenWidth() override { return kivovideo_getCameraOpenWidth(h_); }
  int cameraOpenHeight() override { return kivovideo_getCameraOpenHeight(h_); }
  int remoteWidth() override { return kivovideo_getRemoteWidth(h_); }
  int remoteHeight() override { return kivovideo_getRemoteHeight(h_); }
  int codeRate() override { return kivovideo_getCodeRate(h_); }
  int frameRate() override { return kivovideo_getFrameRate(h_); }
  int lossRate() override { return kivovideo_getLossRate(h_); }
  int lossPackageCount() override { return kivovideo_getLossPackageCount(h_); }
  int readCodeRate() override { return kivovideo_getReadCodeRate(h_); }
  int writeCodeRate() override { return kivovideo_getWriteCodeRate(h_); }

 private:
  // Builds a view, not a copy: the ip is copied, but the port pointers lead into servers, which
  // must outlive the result and not change meanwhile. An empty list gives an empty vector, passed
  // on with count 0.
  static std::vector<VideoProxyAddr> toEngine(const std::vector<MediaIpInfo>& servers) {
    std::vector<VideoProxyAddr> out;
    // By reference, so that the pointers lead to the caller's vectors and not to a loop copy that
    // ends with each round.
    for (const auto& s : servers) {
      // The casts are needed because braces forbid an implicit narrowing from size_t. Three UDP
      // ports and no TCP port give the counts 3 and 0, and the pointer beside a 0 must not be
      // read.
      out.push_back({s.ip, static_cast<int32_t>(s.udpPorts.size()), s.udpPorts.data(),
                     static_cast<int32_t>(s.tcpPorts.size()), s.tcpPorts.data()});
    }
    return out;
  }
  // Null means no instance, which is what hasInstance and the release check test.
  VideoSdkHandle* h_ = nullptr;
};

}  // namespace

// Returns the wrapper alone: hasInstance is false until the caller runs createInstance, so no
// setter should come before that.
std::unique_ptr<VideoEngine> makeKivovideoVideoEngine() { return std::make_unique<KivovideoVideoEngine>(); }
