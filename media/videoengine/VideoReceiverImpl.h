#pragma once
// The entry of the receive path. Every video data packet from the connection is counted, acknowledged where
// it calls for it (sound packets, and packets of the direct path: at once, or through the rate control's
// receiver side when they carry a link number), tracked by the downlink resend control when it came through
// the proxy, and passed to the player. Also answers the peer's exchange information.
#include <atomic>
#include <cstdint>
#include <memory>

#include "media/runtime/KivomobileSox.h"
#include "media/videoengine/DownlinkResendController.h"
#include "media/videoengine/MediaTransmissionHandler.h"
#include "media/videoengine/ReceiverSide.h"
#include "media/videoengine/SeqAckWindow.h"
#include "media/videoengine/VideoPlayerImpl.h"
#include "media/videoengine/VideoReceiver.h"

namespace videosdk {

class IVideoRawSender;
class PPackVideoStreamDataAck;
class VideoConnector;
class VideoId;

// What a peer tells about itself: bit 0 asks for the strong skin-tone correction of its picture.
class PeerExchangeInfo : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 2;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;
  bool isAutoFleshEnabled() const { return info & 1; }
  uint32_t info = 0;
};

class PeerExchangeInfoAck : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 3;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack&) override {}
};

class PeerExchangeInfoListener {
 public:
  virtual ~PeerExchangeInfoListener() = default;
  virtual void onPeerExchangeInfo(const PeerExchangeInfo& info) = 0;
};

class VideoReceiverImpl : public VideoReceiver, public IUriHandler {
 public:
  // Registers with the connector for compact type 5. None of the four is owned; connector may be null in
  // tests (then linkRto and resend requests go nowhere).
  VideoReceiverImpl(VideoConnector* connector, VideoPlayerListener* playerListener, IVideoRawSender* rawSender,
                    const VideoId* videoId);
  ~VideoReceiverImpl() override;
  VideoReceiverImpl(const VideoReceiverImpl&) = delete;
  VideoReceiverImpl& operator=(const VideoReceiverImpl&) = delete;

  void setPeerRtoProvider(IRTOProvider* provider);
  void setPeerExchangeInfoListener(PeerExchangeInfoListener* listener) { peerExchangeInfoListener_ = listener; }
  void start();
  void stop();

  uint32_t getPacketLossNum() { return resendController_->getPacketLossNum(); }
  uint32_t getValidPacketNum() { return player_->getValidPacketNum(); }
  bool onVideoPacket(const std::shared_ptr<PPackVideoStreamData>& packet) { return player_->onVideoPacket(packet); }
  int32_t decodeFrame(int32_t codec, int32_t flags, const std::string& frame) {
    return player_->decodeFrame(codec, flags, frame);
  }

  // IUriHandler: compact type 5 (video data) and wrapped uri 2 (peer exchange information).
  bool onData(int uri, const char* data, uint32_t length) override;

  // VideoReceiver
  VideoPlayer* getVideoPlayer() override { return player_.get(); }
  uint32_t pktsVideoReadAll() override { return recvPacketCount_; }
  uint32_t pktsVideoReadNoDup() override { return recvFramePacketCount_; }
  uint32_t getResendNum() override { return resendController_->getResendNum(); }
  uint32_t getResendNoDupNum() override { return resendController_->getResendNoDupNum(); }

  VideoPlayerImpl& player() { return *player_; }
  DownlinkResendController& resendController() { return *resendController_; }

 private:
  class ReceiverNotifier : public IReceiverNotifier {
   public:
    explicit ReceiverNotifier(VideoReceiverImpl* receiver) : receiver_(receiver) {}
    void onFeedback(int32_t seq, int32_t lossValue, int32_t receiveRate) override;
    void onLoss(int32_t) override {}

   private:
    VideoReceiverImpl* receiver_;
  };

  void onVideoData(const char* data, uint32_t length);
  void congestionAck(const std::shared_ptr<PPackVideoStreamData>& packet, uint32_t length);
  void sendAck(const PPackVideoStreamDataAck& ack);
  void sendMessage(uint32_t uri, const kivomobile::sox::Marshallable& message);

  std::unique_ptr<VideoPlayerImpl> player_;
  std::unique_ptr<DownlinkResendController> resendController_;
  VideoConnector* connector_;
  VideoPlayerListener* playerListener_;
  SeqAckWindow history_;
  IVideoRawSender* rawDataSender_;
  const VideoId* videoId_;
  PeerExchangeInfoListener* peerExchangeInfoListener_ = nullptr;
  // Written by the network thread, read by the statistics.
  std::atomic<uint32_t> recvPacketCount_{0};
  std::atomic<uint32_t> recvFramePacketCount_{0};
  PPackVideoStreamDataAck* pendingAck_ = nullptr;
  std::unique_ptr<ReceiverNotifier> notifier_;
  std::unique_ptr<ReceiverSide> receiverSide_;
};

}  // namespace videosdk
