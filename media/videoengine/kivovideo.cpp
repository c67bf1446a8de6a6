/*
 * Offers the video client to callers as plain C functions on a handle that owns one VideoClient
 * and one set of start parameters. Code rate, frame rate and codec setters just store into that
 * set, and connectVS applies them; most other calls go straight to the client or one of its
 * controllers. A null handle aborts the process, while a missing controller is passed over or
 * answered with a fallback value. The congestion-control settings are the exception to the
 * handle's scope: they hold for the whole process.
 */
#include "media/videoengine/kivovideo.h"

#include <cstdio>
#include <cstdlib>

#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/CaptureController.h"
#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/DrawController.h"
#include "media/videoengine/LowQualityMonitor.h"
#include "media/videoengine/VideoClient.h"
#include "media/videoengine/VideoConnector.h"
#include "media/videoengine/VideoControl.h"
#include "media/videoengine/VideoEncoder.h"
#include "media/videoengine/VideoSender.h"
#include "platform/core/Dispatch.h"

using videosdk::VideoClient;

namespace {

[[noreturn]] void assertionFailed(const char* function, const char* text) {
  std::fprintf(stderr, "%s: assertion \"%s\" failed\n", function, text);
  std::abort();
}

// A macro rather than a function, so that __func__ names the entry point that was called. It
// expands to a bare if, so it must stand as a statement of its own and not directly before an
// else.
#define KV_ASSERT_HANDLE(h) \
  if ((h) == nullptr) assertionFailed(__func__, "handle != NULL")

// Copies the port lists into vectors, so the result does not depend on the caller's port arrays. A
// null address list or a count of 0 or less gives an empty result, and a null port array counts as
// having no ports.
std::vector<kivomobile::protocol::session::IpInfo> toIpInfos(const VideoProxyAddr* addrs, int32_t count) {
  std::vector<kivomobile::protocol::session::IpInfo> out;
  for (int32_t i = 0; addrs && i < count; ++i) {
    kivomobile::protocol::session::IpInfo info;
    info.ip = addrs[i].ip;
    for (int32_t k = 0; addrs[i].tcpPorts && k < addrs[i].tcpPortCount; ++k) info.tcpPorts.push_back(addrs[i].tcpPorts[k]);
    for (int32_t k = 0; addrs[i].udpPorts && k < addrs[i].udpPortCount; ++k) info.udpPorts.push_back(addrs[i].udpPorts[k]);
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace

// Percentage lost, rounded down: 1 lost and 2 valid give 33, 1 lost and 199 valid give 0. With no
// packets at all the answer is -1, to tell "nothing measured" from "no loss". The 64-bit
// arithmetic matters because both the sum and lost * 100 can exceed 32 bits.
int32_t kivovideoLossRate(uint32_t lost, uint32_t valid) {
  const int64_t total = int64_t(lost) + int64_t(valid);
  if (total <= 0) return -1;
  return int32_t(int64_t(lost) * 100 / total);
}

extern "C" {

// The handle, client and parameters made here belong to the caller as one unit and are freed
// together by kivovideo_releaseVideoSdkIns.
void kivovideo_createVideoSdkIns(VideoSdkHandle** handle) {
  if (!handle) assertionFailed(__func__, "handle != NULL");
  auto* h = new VideoSdkHandle();
  h->client = new VideoClient();
  h->params = new videosdk::videoParams();
  *handle = h;
}

// Takes the address of the caller's pointer so that it can be cleared: a second release through
// the same variable then stops at the assertion instead of freeing twice. Other copies of the
// handle are left dangling.
void kivovideo_releaseVideoSdkIns(VideoSdkHandle** handle) {
  if (!handle || !*handle) assertionFailed(__func__, "*handle != NULL");
  VideoSdkHandle* h = *handle;
  if (h->client) {
    // The client is stopped before it is deleted, and the handle goes last because it holds the
    // other two pointers.
    h->client->stopEveryThing();
    delete h->client;
  }
  delete h->params;
  delete h;
  *handle = nullptr;
}

void kivovideo_setMsgCallback(VideoSdkHandle* handle, void (*callback)(int)) {
  KV_ASSERT_HANDLE(handle);
  // The handler captures just the function pointer, so the callback receives a code but no handle.
  // A null callback removes the handler instead of installing one that would call through null.
  if (callback)
    handle->client->setMsgHandler([callback](int code) { callback(code); });
  else
    handle->client->setMsgHandler(nullptr);
}

void kivovideo_prepare(VideoSdkHandle* handle, uint32_t uid, uint32_t sid, uint32_t localId, uint32_t remoteId,
                       uint32_t timestamp, const uint8_t* cookie, uint32_t cookieLength, const VideoProxyAddr* addrs,
                       int32_t count) {
  KV_ASSERT_HANDLE(handle);
  // The explicit length keeps zero bytes inside the cookie. With a null cookie the length is
  // ignored.
  const std::string bytes = cookie ? std::string(reinterpret_cast<const char*>(cookie), cookieLength) : std::string();
  handle->client->prepare(uid, sid, localId, remoteId, timestamp, bytes, toIpInfos(addrs, count));
}

void kivovideo_handleRegetRes(VideoSdkHandle* handle, const VideoProxyAddr* addrs, int32_t count) {
  KV_ASSERT_HANDLE(handle);
  handle->client->handleRegetRes(toIpInfos(addrs, count));
}

// Applies the stored parameters, so a later change to them waits for the next call. The order
// matters: the capture controller supplies the sizes the encoder is opened with, and the send
// window has to exist before the connection starts, since the sender drops packets without one.
void kivovideo_connectVS(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  VideoClient& c = *handle->client;
  const videosdk::videoParams& p = *handle->params;
  CaptureController* capture = c.getCaptureController();
  int cw = 0, ch = 0, ew = 0, eh = 0;
  if (capture) {
    // The camera's rate is fixed at 15 here; the stored initFrameRate goes to the encoder and the
    // control instead.
    capture->setCaptureFrameRate(15);
    capture->getCameraOpenSize(&cw, &ch);
    capture->getEncodeSize(&ew, &eh);
  }
  // Without a capture controller the four sizes are still 0 at this point.
  if (auto* encoder = c.getVideoEncoder()) encoder->open(p.codecType, ew, eh, cw, ch, p.initCodeRate, p.initFrameRate);
  if (auto* control = c.getVideoControl()) {
    control->init(uint32_t(p.initCodeRate), uint32_t(p.initFrameRate));
    control->setCodeRateRange(uint32_t(p.minCodeRate), uint32_t(p.maxCodeRate));
  }
  // Picks the kind of window from the congestion-control settings as they are now, so those must
  // be set before this call.
  if (auto* sender = c.getVideoSender()) sender->createSendWindow();
  c.connect();
}

void kivovideo_checkConnect(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  handle->client->checkConnect();
}

void kivovideo_stopStat(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  handle->client->stopStat();
}

// Stored only; a running encoder is not touched.
void kivovideo_setInitCodeRate(VideoSdkHandle* handle, int32_t rate) {
  KV_ASSERT_HANDLE(handle);
  handle->params->initCodeRate = rate;
}

// The two limits are kept as given, without checking their order, and are handed to the video
// control in connectVS.
void kivovideo_setCodeRateRange(VideoSdkHandle* handle, int32_t minimum, int32_t maximum) {
  KV_ASSERT_HANDLE(handle);
  handle->params->minCodeRate = minimum;
  handle->params->maxCodeRate = maximum;
}

void kivovideo_setInitFrameRate(VideoSdkHandle* handle, int32_t rate) {
  KV_ASSERT_HANDLE(handle);
  handle->params->initFrameRate = rate;
}

void kivovideo_setCodecType(VideoSdkHandle* handle, int32_t type) {
  KV_ASSERT_HANDLE(handle);
  handle->params->codecType = type;
}

// Read in kivovideo_setView, not in connectVS, so it has to be set before the views are.
void kivovideo_setFrontBorderWidth(VideoSdkHandle* handle, int32_t width) {
  KV_ASSERT_HANDLE(handle);
  handle->params->frontBorderWidth = width;
}

// Goes to the capture controller directly instead of through the parameters; connectVS later asks
// that controller for the encode size.
void kivovideo_setPreferEncodeResolution(VideoSdkHandle* handle, int32_t width, int32_t height) {
  KV_ASSERT_HANDLE(handle);
  if (auto* c = handle->client->getCaptureController()) c->setPreferEncodeSize(width, height);
}

void kivovideo_setCaptureMaxResolution(VideoSdkHandle* handle, int32_t width, int32_t height) {
  KV_ASSERT_HANDLE(handle);
  if (auto* c = handle->client->getCaptureController()) c->setCaptureMaxResolution(width, height);
}

void kivovideo_setPreviewEncodeResolutionSelectionMode(VideoSdkHandle* handle, int32_t mode) {
  KV_ASSERT_HANDLE(handle);
  if (auto* c = handle->client->getCaptureController()) c->setPreviewEncodeSelectionMode(mode);
}

// The flag is inverted on its way down: fix = true switches plane swapping off, false switches it
// on. Drawing and capture get the same value.
void kivovideo_fixUVPlanePosition(VideoSdkHandle* handle, bool fix) {
  KV_ASSERT_HANDLE(handle);
  if (auto* d = handle->client->getDrawController()) d->setSwapUVPlane(!fix);
  if (auto* c = handle->client->getCaptureController()) c->setSwapUVPlane(!fix);
}

void kivovideo_enableVideoInterleave(VideoSdkHandle* handle, bool on) {
  KV_ASSERT_HANDLE(handle);
  if (auto* control = handle->client->getVideoControl()) control->enableVideoInterleave(on);
}

// The handle is only checked; the mode applies to every client in the process. 0 selects the plain
// send window, other values a TCP-friendly one.
void kivovideo_setCongestionControlMode(VideoSdkHandle* handle, int32_t mode) {
  KV_ASSERT_HANDLE(handle);
  videosdk::CongestionControlSettings::instance().setMode(mode);
}

// Also process-wide. When a send window is created it makes a difference only if the
// congestion-control mode is not 0.
void kivovideo_enableModifiedCongestionControl(VideoSdkHandle* handle, bool on) {
  KV_ASSERT_HANDLE(handle);
  videosdk::CongestionControlSettings::instance().setModifiedEnabled(on ? 1 : 0);
}

void kivovideo_setLowQualityMonitor(VideoSdkHandle* handle, int32_t remoteCodeRate, int32_t percentage,
                                    int32_t seconds) {
  KV_ASSERT_HANDLE(handle);
  if (auto* m = handle->client->getLowQualityMonitor()) m->setLowQualityMonitor(remoteCodeRate, percentage, seconds);
}

void kivovideo_enableP2pInServer(VideoSdkHandle* handle, bool on) {
  KV_ASSERT_HANDLE(handle);
  KIVO_RT_LOG('D', "enableP2pInServer(%u)", unsigned(on));
  handle->client->enableP2pInServer(on);
}

void kivovideo_enableP2pPunch(VideoSdkHandle* handle, bool on, uint32_t localIpAddr) {
  KV_ASSERT_HANDLE(handle);
  KIVO_RT_LOG('D', "enableP2pPunch(%u)", unsigned(on));
  handle->client->enableP2pPunch(on, localIpAddr);
}

void kivovideo_setIsCaller(VideoSdkHandle* handle, bool caller) {
  KV_ASSERT_HANDLE(handle);
  KIVO_RT_LOG('D', "setIsCaller(%u)", unsigned(caller));
  handle->client->setIsCaller(caller);
}

// Both views are remembered even if one is null, but drawing is set up only when both are given.
// The remote view is passed to the draw controller first, the reverse of this function's own
// order.
void kivovideo_setView(VideoSdkHandle* handle, VideoHostView* previewView, VideoHostView* remoteView) {
  KV_ASSERT_HANDLE(handle);
  handle->previewView = previewView;
  handle->remoteView = remoteView;
  if (!previewView || !remoteView) return;
  DrawController* draw = handle->client->getDrawController();
  if (!draw) return;
  // Handed over before initRemoteView runs, so the width is already known when the views are set
  // up.
  draw->setFrontBorderWidth(handle->params->frontBorderWidth);
  auto main = platform::DispatchQueue::main();
  const platform::Block setUp = [draw, remoteView, previewView] { draw->initRemoteView(remoteView, previewView); };
  // Views are set up on the main queue. A sync onto the queue the caller is already running on
  // would wait for itself forever, hence the direct call. From another thread this blocks until
  // the setup is done, so the main thread must not be waiting for that caller.
  if (main->isCurrent())
    setUp();
  else
    main->sync(setUp);
}

void kivovideo_switchViews(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  if (auto* d = handle->client->getDrawController()) d->switchView();
}

// Answers 0 both when the preview is behind and when there is no draw controller.
int32_t kivovideo_isPreviewInFront(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  auto* d = handle->client->getDrawController();
  return d && d->isPreviewInFront() ? 1 : 0;
}

void kivovideo_pauseDraw(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  if (auto* d = handle->client->getDrawController()) d->setDraw(false);
}

void kivovideo_resumeDraw(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  if (auto* d = handle->client->getDrawController()) d->setDraw(true);
}

void kivovideo_switchCamera(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  if (auto* c = handle->client->getCaptureController()) c->switchCamera();
}

// Stops capturing altogether, and kivovideo_resumeCapture starts it again; drawing has its own
// pair of calls.
void kivovideo_pauseCapture(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  if (auto* c = handle->client->getCaptureController()) c->stopCapture();
}

void kivovideo_resumeCapture(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  if (auto* c = handle->client->getCaptureController()) c->startCapture();
}

int32_t kivovideo_getVideoDuration(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  auto* c = handle->client->getCaptureController();
  return c ? c->getVideoDuration() : 0;
}

void kivovideo_clearIFrameFlag(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  handle->client->clearIFrameFlag();
}

// Reads one value out of the encoder's parameters. The slots follow the order of getParams: kind,
// frame rate, code rate, width, height, I-frame value, so which = 1 is the frame rate and 2 the
// code rate. which must lie between 0 and 5. Callers check the handle first; without an encoder
// the result is 0.
static int32_t encoderParam(VideoSdkHandle* handle, int which) {
  auto* e = handle->client->getVideoEncoder();
  if (!e) return 0;
  int32_t v[6] = {};
  e->getParams(v[0], v[1], v[2], v[3], v[4], v[5]);
  return v[which];
}

int32_t kivovideo_getCodeRate(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  return encoderParam(handle, 2);
}

int32_t kivovideo_getFrameRate(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  return encoderParam(handle, 1);
}

int32_t kivovideo_getCameraOpenWidth(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  int w = 0;
  // Passes null for the dimension that is not wanted, so getCameraOpenSize has to go on accepting
  // null for either pointer.
  if (auto* c = handle->client->getCaptureController()) c->getCameraOpenSize(&w, nullptr);
  return w;
}

int32_t kivovideo_getCameraOpenHeight(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  int h = 0;
  if (auto* c = handle->client->getCaptureController()) c->getCameraOpenSize(nullptr, &h);
  return h;
}

int32_t kivovideo_getRemoteWidth(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  int w = 0;
  // As with the camera size, null stands for the unwanted dimension, and 0 comes back without a
  // draw controller.
  if (auto* d = handle->client->getDrawController()) d->getRemoteDisplaySize(&w, nullptr);
  return w;
}

int32_t kivovideo_getRemoteHeight(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  int h = 0;
  if (auto* d = handle->client->getDrawController()) d->getRemoteDisplaySize(nullptr, &h);
  return h;
}

int32_t kivovideo_getReadCodeRate(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  return int32_t(handle->client->getReadCodeRate());
}

int32_t kivovideo_getWriteCodeRate(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  return int32_t(handle->client->getWriteCodeRate());
}

int32_t kivovideo_getBytesRecv(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  return int32_t(handle->client->getBytesRecv());
}

int32_t kivovideo_getBytesSend(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  return int32_t(handle->client->getBytesSend());
}

// -1 means that there is no source for the figure, which keeps it apart from a measured 0.
int32_t kivovideo_getRtt(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  auto* n = handle->client->getNetStatProvider();
  return n ? n->rttMS() : -1;
}

// Falls back to 0 without a receiver, whereas the loss rate below falls back to -1.
int32_t kivovideo_getLossPackageCount(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  auto* r = handle->client->getVideoReceiver();
  return r ? int32_t(r->getPacketLossNum()) : 0;
}

// -1 covers two cases: no receiver, and a receiver that has counted no packets yet.
int32_t kivovideo_getLossRate(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  auto* r = handle->client->getVideoReceiver();
  if (!r) return -1;
  return kivovideoLossRate(r->getPacketLossNum(), r->getValidPacketNum());
}

int32_t kivovideo_getBandwidth(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  auto* c = handle->client->getVideoControl();
  return c ? c->getBandwidth() : 0;
}

// This and the camera count come from the video control, so both read 0 while there is none.
int32_t kivovideo_getEncodeFrameCount(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  auto* c = handle->client->getVideoControl();
  return c ? int32_t(c->getEncodeFrameCount()) : 0;
}

int32_t kivovideo_getCameraFrameCount(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  auto* c = handle->client->getVideoControl();
  return c ? int32_t(c->getCameraFrameCount()) : 0;
}

// Kept by the client itself rather than by a controller, so no fallback is needed.
int32_t kivovideo_getPlayedFrameCount(VideoSdkHandle* handle) {
  KV_ASSERT_HANDLE(handle);
  return int32_t(handle->client->playedFrameCount());
}

}  // extern "C"
