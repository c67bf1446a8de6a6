/*
 * Builds the engine's components, joins them through raw pointers, runs the connection's event
 * loop on its own thread and turns connection, player and quality events into host messages. The
 * host calls prepare, which stores the login data and addresses, then connect; an accepted login
 * comes back as onVSConnected, which starts the receiver, the statistics and, if enabled, the hole
 * puncher. Decoded pictures go from onFrameDecoded to the draw controller. stopEveryThing ends the
 * loop first and takes the components apart afterwards. The connection, player and quality events
 * check started_ and are dropped once a stop has begun.
 */
#include "media/videoengine/VideoClient.h"

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/SelectorEPoll.h"
#include "media/runtime/SharedRecords.h"
#include "media/videoengine/CaptureController.h"
#include "media/videoengine/DrawController.h"
#include "media/videoengine/ISendWindowListener.h"
#include "media/videoengine/MediaTransmissionHandler.h"
#include "media/videoengine/P2pHolePuncher.h"
#include "media/videoengine/StatRunner.h"
#include "media/videoengine/VideoConnector.h"
#include "media/videoengine/VideoControl.h"
#include "media/videoengine/VideoControlBuilder.h"
#include "media/videoengine/VideoEncoder.h"
#include "media/videoengine/VideoSender.h"

namespace videosdk {

namespace {
uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }
// The uri keeps its number above the low byte: 21003 is 0x520B, so the value is 0x520B02.
constexpr int kPunchForwardUri = 21003 << 8 | 2;
}  // namespace

// The encoder as the TCP-friendly send windows see it.
class VideoClient::EncoderWindowListener : public ISendWindowListener {
 public:
  explicit EncoderWindowListener(IVideoEncoder* encoder) : encoder_(encoder) {}
  void requestKeyFrame(bool request) override { encoder_->requestKeyFrame(request); }
  void wake() override { encoder_->wake(); }

 private:
  IVideoEncoder* encoder_;
};

// The order follows the dependencies: the selector exists before the connector that registers its
// timers there, and the control hub comes after the parts it is built from. Parts that need one
// another get the second pointer through a setter. The thread starts last, so no network event
// meets a half-built graph.
VideoClient::VideoClient() {
  playedFrameCount_ = 0;
  captureController_ = std::make_unique<CaptureController>();
  drawController_ = std::make_unique<DrawController>();

  selector_ = std::make_unique<kivomobile_network::SelectorEPoll>();
  connector_ = std::make_unique<VideoConnector>(selector_.get(), &videoId_);
  connector_->setConnListener(this);

  transmissionHandler_ = std::make_unique<MediaTransmissionHandler>();
  connector_->addUriHandler(int(PMediaTransmissionData::uri), transmissionHandler_.get());

  sender_ = std::make_unique<VideoSender>(connector_.get(), &videoId_);
  encoder_ = std::make_unique<VideoEncoder>();
  encoder_->setCallback(sender_.get());
  encoder_->setSender(sender_.get());
  sender_->setListener(encoder_.get());
  sender_->setEncoder(encoder_.get());
  windowListener_ = std::make_unique<EncoderWindowListener>(encoder_.get());
  sender_->setWindowListener(windowListener_.get());

  receiver_ = std::make_unique<VideoReceiverImpl>(connector_.get(), this, connector_.get(), &videoId_);

  codeRateBoard_ = std::make_unique<CodeRateStat>();
  statRunner_ = std::make_unique<StatRunner>(receiver_.get(), sender_.get(), connector_.get(), connector_.get(),
                                             connector_.get(), &videoId_);
  statRunner_->setCodeRateBoard(codeRateBoard_.get());

  lowQualityMonitor_ = std::make_unique<LowQualityMonitor>(selector_.get(), this);

  VideoControlBuilder builder;
  builder.setRawDataSender(connector_.get())
      .setRtoProvider(connector_.get())
      .setVideoEncoder(encoder_.get())
      .setVideoId(&videoId_)
      .setVideoReceiver(receiver_.get())
      .setVideoSender(sender_.get())
      .setPlayedFrameCounter(&playedFrameCount_)
      .setNetStatProvider(connector_.get());
  videoControl_ = builder.build();

  statRunner_->setVideoControl(videoControl_.get());
  receiver_->setPeerRtoProvider(videoControl_->rtoProvider());
  receiver_->setPeerExchangeInfoListener(this);
  sender_->setRateControl(videoControl_.get());
  encoder_->setVideoControl(videoControl_.get());
  // The control hub chooses error correction only for calls that use it.
  videoId_.featureEnableFec(true);

  holePuncher_ = std::make_unique<P2pHolePuncher>(connector_.get(), &videoId_, &msgListener_);
  holePuncher_->setRttProvider(connector_.get());

  // Data relayed inside PMediaTransmissionData is routed a second time here, by peer command or by
  // the uri of the wrapped packet.
  transmissionHandler_->registerPeerCmd(VideoControl::kPeerStatCmd, videoControl_.get());
  transmissionHandler_->registerWrapDataHandler(kPunchForwardUri, holePuncher_->uriHandler());
  transmissionHandler_->registerWrapDataHandler(int(PeerExchangeInfo::uri), receiver_.get());
  transmissionHandler_->registerWrapDataHandler(int(PeerP2pCloseCmd::uri), connector_.get());

  captureController_->setIVideoEncoder(encoder_.get());
  captureController_->setIPreviewCallback(drawController_.get());
  captureController_->setVideoControl(videoControl_.get());

  // The loop is made ready here, so a stop that comes before the thread got going still ends it.
  selector_->init();
  networkThread_ = std::thread([this] { runNetworkThread(); });
  started_ = true;
}

VideoClient::~VideoClient() {
  if (started_) {
    KIVO_RT_LOG('E', "###### video client not stopped before release ######");
    stopEveryThing();
  }
  // The connector goes before the selector, because its destructor takes its timers off the
  // selector.
  captureController_.reset();
  drawController_.reset();
  encoder_.reset();
  sender_.reset();
  receiver_.reset();
  statRunner_.reset();
  connector_.reset();
  selector_.reset();
  codeRateBoard_.reset();
  videoControl_.reset();
  holePuncher_.reset();
  transmissionHandler_.reset();
  lowQualityMonitor_.reset();
  windowListener_.reset();
  playedFrameCount_ = 0;
  firstFrameShown_ = false;
}

void VideoClient::runNetworkThread() {
  selector_->run();
}

// Has to run before connect: without the addresses stored here the connector finds nothing to
// open, logs an error and returns.
void VideoClient::prepare(uint32_t uid, uint32_t sid, uint32_t localId, uint32_t remoteId, uint32_t timestamp,
                          const std::string& cookie,
                          const std::vector<kivomobile::protocol::session::IpInfo>& ipInfos) {
  connector_->login(uid, sid, localId, remoteId, timestamp, cookie, ipInfos);
  videoId_.update(uid, sid);
  KIVO_RT_LOG('D', "##videocall -> uid:%u sid:%u localId:%u remoteId:%u", uid, sid, localId, remoteId);
}

void VideoClient::connect() {
  connectStartTime_ = nowMs();
  connector_->requestConnect();
}

void VideoClient::handleRegetRes(const std::vector<kivomobile::protocol::session::IpInfo>& ipInfos) {
  connector_->onRegetRes(ipInfos);
}

void VideoClient::checkConnect() { connector_->checkConnect(); }

void VideoClient::stopStat() {
  KIVO_RT_LOG('E', "$$$$ video client->stopStat()~~");
  if (statRunner_) statRunner_->stopStat();
}

// Must not be called from the network thread, which it joins. Clearing started_ first silences the
// event callbacks, and after the join no loop callback runs while the listeners are cut and the
// parts stopped. The joinable test keeps a second call from joining again.
void VideoClient::stopEveryThing() {
  KIVO_RT_LOG('E', "#### stopEveryThing....");
  started_ = false;
  if (selector_) selector_->stop();
  if (networkThread_.joinable()) networkThread_.join();
  if (connector_) {
    connector_->setVideoReceiver(nullptr);
    connector_->setVideoSender(nullptr);
    connector_->clearConnListener();
  }
  everConnected_ = false;
  if (statRunner_) statRunner_->stop();
  // The final report was queued for a send tick that no longer comes: it goes out here, the loop being over.
  if (connector_) connector_->sendQueuedRawData();
  if (holePuncher_) holePuncher_->stop();
  if (encoder_) encoder_->stop();
  if (receiver_) receiver_->stop();
  if (captureController_) {
    // Detached before the capture stops, so a late camera picture has neither encoder nor preview
    // to go to.
    captureController_->setIVideoEncoder(nullptr);
    captureController_->setIPreviewCallback(nullptr);
    captureController_->stopCapture();
  }
  if (lowQualityMonitor_) lowQualityMonitor_->stopMonitor();
}

bool VideoClient::checkStarted() {
  if (started_) return true;
  KIVO_RT_LOG('W', "# video client already stopped.");
  return false;
}

// Runs after every accepted login, so also after a reconnect. The receiver is started again, since
// a disconnect stops it, but the statistics start just once, with the time from connect to the
// first login: connect at tick 5000 and login at 5320 give 320 ms.
void VideoClient::onVSConnected() {
  KIVO_RT_LOG('I', "### VideoClient -> onVSConnected ###");
  if (!checkStarted()) return;
  receiver_->start();
  if (!everConnected_) {
    everConnected_ = true;
    statRunner_->start(nowMs() - connectStartTime_);
  }
  if (holePuncher_ && videoId_.featureP2pPunch() && !holePuncher_->isStarted()) holePuncher_->start();
  msgListener_.sendMsg(kMsgConnected);
}

// The quality monitor stopped here starts again with the next decoded picture, in onFrameDecoded.
void VideoClient::onVSDisConnected() {
  KIVO_RT_LOG('I', "### VideoClient -> onVSDisConnected ###");
  if (!checkStarted()) return;
  receiver_->stop();
  lowQualityMonitor_->stopMonitor();
  msgListener_.sendMsg(kMsgDisconnected);
}

void VideoClient::onVSReConnecting() {
  KIVO_RT_LOG('I', "### VideoClient -> onVSReConnecting ###");
  if (!checkStarted()) return;
  msgListener_.sendMsg(kMsgReconnecting);
}

// Comes with the reconnect timer's firings until its limit is reached; the host answers with fresh
// addresses through handleRegetRes.
void VideoClient::onVSReGet() {
  KIVO_RT_LOG('I', "### VideoClient -> onVSReGet ###");
  if (!checkStarted()) return;
  msgListener_.sendMsg(kMsgRegetAddresses);
}

void VideoClient::onFrameDecoded(uint32_t, const uint8_t* data, int32_t width, int32_t height) {
  if (!checkStarted()) return;
  if (!lowQualityMonitor_->isMonitoring()) lowQualityMonitor_->startMonitor();
  // The exchange lets the message out for the first picture and not again until clearIFrameFlag
  // resets the flag.
  if (!firstFrameShown_.exchange(true)) msgListener_.sendMsg(kMsgFirstRemotePicture);
  if (drawController_) {
    ++playedFrameCount_;
    drawController_->drawRemote(data, width, height);
  }
}

void VideoClient::onPeerExchangeInfo(const PeerExchangeInfo& info) {
  // A report without the flag leaves the display mode as it is; nothing here switches it back.
  if (info.isAutoFleshEnabled() && drawController_) drawController_->setDisplayAutoFleshMode(1, 10);
}

void VideoClient::onVideoQuality(bool low) {
  if (!checkStarted()) return;
  msgListener_.sendMsg(low ? kMsgLowQuality : kMsgNormalQuality);
}

}  // namespace videosdk
