#pragma once
// Cuts each encoded frame into video data packets with the error-correction generator's parity packets,
// hands them to the send window and releases them one at a time to the connection's send tick, at most one
// every 4 ms. Until the peer is known to be reachable (an acknowledgement or the peer's own ping through the
// proxy), it probes the path with peer pings every 200 ms and holds the encoder back; acknowledgements feed
// the window and the link's retransmission time-out.
#include <atomic>
#include <cstdint>
#include <memory>

#include "media/videoengine/FecGenerator.h"
#include "media/videoengine/ISendWindow.h"
#include "media/videoengine/IVideoEncoder.h"
#include "media/videoengine/IVideoSender.h"
#include "media/videoengine/MediaTransmissionHandler.h"
#include "media/videoengine/OnPacketSendDoneListener.h"
#include "media/videoengine/RTOProvider.h"
#include "media/videoengine/VideoConnInterfaces.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

class IVideoSenderListener;
class ISendRateControl;
class ISendWindowListener;
class PPackVideoStreamDataAck;
class VideoConnector;
class VideoId;

class VideoSender : public IVideoSender,
                    public IVideoPacketSource,
                    public IVideoEncoderCallBack,
                    public IUriHandler,
                    public RTOProvider,
                    public OnPacketSendDoneListener {
 public:
  static constexpr int32_t kPacingStepMs = 2;
  static constexpr int32_t kProbeIntervalMs = 200;
  static constexpr int32_t kMaxProbes = 49;

  // Registers with the connector as its packet source and for acknowledgements and peer pings.
  VideoSender(VideoConnector* connector, VideoId* videoId);
  ~VideoSender() override;
  VideoSender(const VideoSender&) = delete;
  VideoSender& operator=(const VideoSender&) = delete;

  // The encoder: told when a frame is done and woken when it may go on.
  void setListener(IVideoSenderListener* listener) { listener_ = listener; }
  void setEncoder(IVideoEncoder* encoder) { encoder_ = encoder; }
  // What the TCP-friendly windows need of the encoder and the control hub.
  void setWindowListener(ISendWindowListener* listener) { windowListener_ = listener; }
  void setRateControl(ISendRateControl* control) { rateControl_ = control; }
  // Chooses the window by the process-wide congestion-control settings; called at connect.
  void createSendWindow();
  void switchToModifiedWindow();

  // IVideoPacketSource: the paced release, on the network thread.
  bool getNextPacket(kivomobile::sox::Pack& pack) override;
  void onAck(PPackVideoStreamDataAck& ack);

  // IVideoEncoderCallBack: one encoded frame, on the encoder's thread.
  void onEncoded(bool success, const uint8_t* data, int32_t length, int32_t codecFlag, int32_t frameType,
                 uint32_t timestamp, uint32_t timestamp2, uint32_t frameNumber) override;
  // IUriHandler: acknowledgements (compact type 6) and peer pings.
  bool onData(int uri, const char* data, uint32_t length) override;
  // RTOProvider: the link's.
  int32_t rto() override;
  // OnPacketSendDoneListener
  void onPacketSendDone(const std::shared_ptr<PPackVideoStreamData>& packet) override;

  // IVideoSender
  int32_t emptyFrameSize() override;
  void setFrameCountLimit(int frames) override;
  void resetSendWindow() override { clearWindow(); }
  void getFecConfig(FecConfig& out) override { fecGenerator_.getFecConfig(out); }
  void setFecConfig(const FecConfig& config) override { fecGenerator_.setFecConfig(config); }
  uint32_t bytesVideoWriteNoDup() override { return bytesSentNoDup_; }
  uint32_t bytesVideoWrite() override { return bytesSent_; }
  uint32_t pktsVideoWriteAll() override { return packetsSent_; }
  uint32_t pktsVideoWriteNoDup() override { return packetsSentNoDup_; }
  uint32_t pktsNoAck() override;
  uint32_t queueLength() override;
  uint32_t maxQueueLength() override { return uint32_t(maxQueuedPackets_.load()); }
  uint32_t waitTime() override { return uint32_t(lastQueueDelay_.load()); }
  uint32_t maxWaitTime() override { return uint32_t(maxQueueDelay_.load()); }
  void resetMaxWaitTime() override { maxQueueDelay_ = -1; }

  void clearWindow();
  bool peerReached() const { return peerReached_; }
  bool encoderEnabled() const { return encoderEnabled_; }
  int32_t probeCount() const { return probeCount_; }
  // Payload bytes per packet for the encoder's code rate.
  static int32_t packetSizeFor(int32_t codeRate);

 private:
  void packetise(int32_t codecType, int32_t frameType, uint32_t frameSeq, uint32_t timestamp, const uint8_t* data,
                 int32_t length);
  void sendPacket(const std::shared_ptr<PPackVideoStreamData>& packet);
  void reachPeer();
  std::shared_ptr<ISendWindow> window();
  uint16_t nextSeq();

  FecGenerator fecGenerator_;
  IVideoSenderListener* listener_ = nullptr;
  VideoConnector* connector_;
  VideoId* videoId_;
  uint16_t seq_ = 0;
  std::atomic<uint32_t> packetsSent_{0}, packetsSentNoDup_{0}, bytesSent_{0}, bytesSentNoDup_{0};
  std::atomic<int32_t> lastQueueDelay_{0}, maxQueueDelay_{0}, maxQueuedPackets_{0};
  IVideoEncoder* encoder_ = nullptr;
  ISendWindowListener* windowListener_ = nullptr;
  ISendRateControl* rateControl_ = nullptr;
  platform::Mutex windowMutex_;
  std::shared_ptr<ISendWindow> window_ GUARDED_BY(windowMutex_);
  int64_t nextSendTime_;
  int32_t probeCount_ = 0;
  std::atomic<bool> encoderEnabled_{false};
  bool peerReached_ = false;
  uint32_t lastProbeTime_ = 0;
};

}  // namespace videosdk
