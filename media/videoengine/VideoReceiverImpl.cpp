#include "media/videoengine/VideoReceiverImpl.h"

#include "media/runtime/PacketHeader.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"
#include "media/videoengine/VideoConnector.h"

namespace videosdk {

void PeerExchangeInfo::marshal(kivomobile::sox::Pack& p) const {
  p.push_uint32(14).push_uint32(uri).push_uint16(200).push_uint32(info);
}

void PeerExchangeInfo::unmarshal(const kivomobile::sox::Unpack& p) {
  p.pop_uint32();
  p.pop_uint32();
  p.pop_uint16();
  info = p.pop_uint32();
}

void PeerExchangeInfoAck::marshal(kivomobile::sox::Pack& p) const {
  p.push_uint32(10).push_uint32(uri).push_uint16(200);
}

VideoReceiverImpl::VideoReceiverImpl(VideoConnector* connector, VideoPlayerListener* playerListener,
                                     IVideoRawSender* rawSender, const VideoId* videoId)
    : connector_(connector), playerListener_(playerListener), rawDataSender_(rawSender), videoId_(videoId) {
  if (connector_) {
    connector_->setVideoReceiver(this);
    connector_->addUriHandler(PPackVideoStreamData::kCompactType, this);
  }
  player_ = std::make_unique<VideoPlayerImpl>(connector_, playerListener_, videoId_);
  resendController_ = std::make_unique<DownlinkResendController>(connector_, connector_, player_.get());
  notifier_ = std::make_unique<ReceiverNotifier>(this);
  receiverSide_ = std::make_unique<ReceiverSide>(notifier_.get());
}

VideoReceiverImpl::~VideoReceiverImpl() {
  resendController_->stop();
  player_->stopShow();
  connector_ = nullptr;
  playerListener_ = nullptr;
  rawDataSender_ = nullptr;
  resendController_.reset();
  player_.reset();
  receiverSide_.reset();
  notifier_.reset();
}

void VideoReceiverImpl::setPeerRtoProvider(IRTOProvider* provider) {
  player_->setRtoProvider(provider);
  resendController_->setPeerRtoProvider(provider);
}

void VideoReceiverImpl::start() {
  player_->startPlayThread();
  // The resend control's timer stops with every disconnection; a new connection runs it again.
  resendController_->start();
}

void VideoReceiverImpl::stop() {
  player_->stopShow();
  resendController_->stop();
}

bool VideoReceiverImpl::onData(int uri, const char* data, uint32_t length) {
  if (uri == PPackVideoStreamData::kCompactType) {
    onVideoData(data, length);
    return true;
  }
  if (uint32_t(uri) == PeerExchangeInfo::uri) {
    PeerExchangeInfo info;
    info.unmarshal(kivomobile::sox::Unpack(data, length));
    if (peerExchangeInfoListener_) peerExchangeInfoListener_->onPeerExchangeInfo(info);
    PeerExchangeInfoAck ack;
    kivomobile::sox::PackBuffer buffer;
    kivomobile::sox::Pack pack(buffer);
    ack.marshal(pack);
    if (rawDataSender_) rawDataSender_->sendRawDataPreferP2p(pack.data(), int(pack.size()));
    return true;
  }
  return false;
}

void VideoReceiverImpl::sendAck(const PPackVideoStreamDataAck& ack) {
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack pack(buffer);
  ack.marshal(pack);
  if (rawDataSender_) rawDataSender_->sendRawDataPreferP2p(pack.data(), int(pack.size()));
}

void VideoReceiverImpl::onVideoData(const char* data, uint32_t length) {
  auto packet = std::make_shared<PPackVideoStreamData>();
  packet->unmarshal(kivomobile::sox::Unpack(data, length));
  ++recvPacketCount_;
  const uint8_t frameType = packet->getFrameType();
  if (!packet->isResendPack() && frameType != 0) ++recvFramePacketCount_;
  if (packet->isSoundPacket()) {
    PPackVideoStreamDataAck ack;
    ack.seq = packet->seq;
    ack.ackFlag = PPackVideoStreamDataAck::kCompactMarker | PPackVideoStreamDataAck::kSoundAck;
    sendAck(ack);
    return;
  }
  if (frameType != 0) {
    if (!packet->isP2pPacket()) {
      resendController_->onVideoPacket(*packet);
    } else if (packet->isCongestionConrol()) {
      congestionAck(packet, length);
    } else {
      const uint16_t n = uint16_t(packet->seq >> 1);
      history_.mark(n);
      PPackVideoStreamDataAck ack;
      ack.seq = packet->seq;
      ack.ackFlag = PPackVideoStreamDataAck::kCompactMarker;
      ack.history = history_.ackBits(n);
      ack.timestampWord = packet->timestamp;
      sendAck(ack);
    }
  } else if (packet->isCongestionConrol()) {
    congestionAck(packet, length);
  }
  player_->onVideoPacket(packet);
}

void VideoReceiverImpl::congestionAck(const std::shared_ptr<PPackVideoStreamData>& packet, uint32_t length) {
  const uint16_t low = uint16_t(packet->timestamp & 0xFFFF);
  const int32_t rtt = int32_t(packet->timestamp >> 16);
  history_.mark(low);
  PPackVideoStreamDataAck ack;
  ack.timestampWord = low;
  ack.history = history_.ackBits(low);
  ack.seq = packet->seq;
  ack.ackFlag = PPackVideoStreamDataAck::kCompactMarker;
  pendingAck_ = &ack;
  receiverSide_->setRtt(rtt);
  receiverSide_->onPacketReceived(low, 0, int32_t(length));
  pendingAck_ = nullptr;
}

void VideoReceiverImpl::ReceiverNotifier::onFeedback(int32_t, int32_t lossValue, int32_t) {
  PPackVideoStreamDataAck* ack = receiver_->pendingAck_;
  if (!ack) return;
  ack->timestampWord |= uint32_t(lossValue) << 16;
  receiver_->sendAck(*ack);
  receiver_->pendingAck_ = nullptr;
}

}  // namespace videosdk
