/*
 * Gives the host one object to hold for a call and the engine one place for its events. The host's
 * calls pass to the connector or to flags in videoId_, while the listener overrides are entered
 * from the network and play threads, which is why the flags and the counter they share are atomic.
 * The getters hand out raw pointers to parts the client goes on owning, so none may be used after
 * the client is gone.
 */
#pragma once
// One video engine instance: it makes and wires every component (connection, sender and encoder, receiver
// and player, control hub, statistics, quality monitor, hole puncher, relay handler, camera capture and
// drawing), runs the network thread on which the connection's sockets and timers live, and turns the
// components' events into the host's message codes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/videoengine/LowQualityMonitor.h"
#include "media/videoengine/MsgListener.h"
#include "media/videoengine/StatRecords.h"
#include "media/videoengine/VideoConnInterfaces.h"
#include "media/videoengine/VideoId.h"
#include "media/videoengine/VideoIpInfo.h"
#include "media/videoengine/VideoPlayerImpl.h"
#include "media/videoengine/VideoReceiverImpl.h"

namespace kivomobile_network {
class SelectorEPoll;
}

class CaptureController;
class DrawController;

namespace videosdk {

class MediaTransmissionHandler;
class P2pHolePuncher;
class StatRunner;
class VideoConnector;
class VideoControl;
class VideoEncoder;
class VideoSender;

class VideoClient : public VideoConnListener,
                    public VideoPlayerListener,
                    public LowQualityMonitorListener,
                    public PeerExchangeInfoListener {
 public:
  // Builds the component graph and starts the network thread.
  VideoClient();
  // Defined in the source file, where the forward-declared types are complete: unique_ptr needs
  // the full type to delete its object.
  ~VideoClient() override;
  VideoClient(const VideoClient&) = delete;
  VideoClient& operator=(const VideoClient&) = delete;

  void prepare(uint32_t uid, uint32_t sid, uint32_t localId, uint32_t remoteId, uint32_t timestamp,
               const std::string& cookie, const std::vector<kivomobile::protocol::session::IpInfo>& ipInfos);
  // Notes the start time for the statistics and asks the connector to open its links; the outcome
  // arrives later as a message code.
  void connect();
  // Answers kMsgRegetAddresses with a new address list, which the connector takes up on a later
  // tick if it is not logged in.
  void handleRegetRes(const std::vector<kivomobile::protocol::session::IpInfo>& ipInfos);
  void checkConnect();
  void stopStat();
  // Blocks until the network thread has ended, so a message handler running on that thread must
  // not call it.
  void stopEveryThing();

  // Lets the next decoded picture send kMsgFirstRemotePicture again.
  void clearIFrameFlag() { firstFrameShown_ = false; }
  void setMsgHandler(std::function<void(int)> handler) { msgListener_.setMsgHandler(std::move(handler)); }
  void setIsCaller(bool caller) { videoId_.setIsCaller(caller); }
  // Takes effect at the next accepted login, where onVSConnected reads the flag to start the
  // puncher.
  void enableP2pPunch(bool on, uint32_t localIpAddr) { videoId_.featureEnableP2pPunch(on, localIpAddr); }
  void enableP2pInServer(bool on) { videoId_.featureEnableP2pInServer(on); }

  VideoEncoder* getVideoEncoder() { return encoder_.get(); }
  CaptureController* getCaptureController() { return captureController_.get(); }
  DrawController* getDrawController() { return drawController_.get(); }
  VideoReceiverImpl* getVideoReceiver() { return receiver_.get(); }
  VideoSender* getVideoSender() { return sender_.get(); }
  VideoControl* getVideoControl() { return videoControl_.get(); }
  VideoConnector* getNetStatProvider() { return connector_.get(); }
  LowQualityMonitor* getLowQualityMonitor() { return lowQualityMonitor_.get(); }
  P2pHolePuncher* getHolePuncher() { return holePuncher_.get(); }
  VideoId& videoId() { return videoId_; }
  // Slots of the board that the statistics runner is given: 0 read rate, 1 write rate, 2 bytes
  // received, 3 bytes sent.
  uint32_t getBytesRecv() const { return codeRateBoard_->values[2].load(); }
  uint32_t getBytesSend() const { return codeRateBoard_->values[3].load(); }
  uint32_t playedFrameCount() const { return playedFrameCount_; }
  bool isStarted() const { return started_; }

  // VideoConnListener (network thread)
  void onVSConnected() override;
  void onVSDisConnected() override;
  void onVSReConnecting() override;
  void onVSReGet() override;
  // VideoPlayerListener (play thread)
  void onFrameDecoded(uint32_t uid, const uint8_t* data, int32_t width, int32_t height) override;
  // PeerExchangeInfoListener (network thread)
  void onPeerExchangeInfo(const PeerExchangeInfo& info) override;
  // LowQualityMonitorListener (network thread)
  void onVideoQuality(bool low) override;
  int32_t recvCodeRate() override { return int32_t(getReadCodeRate()); }
  int32_t sendCodeRate() override { return int32_t(getWriteCodeRate()); }
  uint32_t getReadCodeRate() const { return codeRateBoard_->values[0].load(); }
  uint32_t getWriteCodeRate() const { return codeRateBoard_->values[1].load(); }

 private:
  class EncoderWindowListener;
  bool checkStarted();
  void runNetworkThread();

  std::unique_ptr<VideoEncoder> encoder_;
  std::unique_ptr<VideoSender> sender_;
  std::unique_ptr<VideoReceiverImpl> receiver_;
  std::unique_ptr<VideoConnector> connector_;
  std::unique_ptr<kivomobile_network::SelectorEPoll> selector_;
  std::unique_ptr<CaptureController> captureController_;
  std::unique_ptr<DrawController> drawController_;
  std::thread networkThread_;
  std::unique_ptr<StatRunner> statRunner_;
  std::unique_ptr<CodeRateStat> codeRateBoard_;
  // The connector, sender, receiver, statistics, hub and puncher are given its address, so it must
  // stay in place for the client's whole life.
  VideoId videoId_;
  std::unique_ptr<VideoControl> videoControl_;
  std::unique_ptr<P2pHolePuncher> holePuncher_;
  std::unique_ptr<MediaTransmissionHandler> transmissionHandler_;
  std::unique_ptr<EncoderWindowListener> windowListener_;
  std::atomic<uint32_t> playedFrameCount_{0};  // written by the play thread, read by the statistics
  MsgListener msgListener_;
  // Set by the first decoded picture and cleared by clearIFrameFlag; guards a message that should
  // go out once.
  std::atomic<bool> firstFrameShown_{false};
  uint32_t connectStartTime_ = 0;
  std::unique_ptr<LowQualityMonitor> lowQualityMonitor_;
  std::atomic<bool> everConnected_{false};
  // True from the end of construction until stopEveryThing; checkStarted drops events while it is
  // false.
  std::atomic<bool> started_{false};
};

}  // namespace videosdk
