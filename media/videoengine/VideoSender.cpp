/*
 * Turns encoded frames into numbered packets and feeds them out at a steady pace. onEncoded cuts a
 * frame in packetise, the FEC generator adds to it, and sendPacket queues the result in the send
 * window; getNextPacket later takes packets out of that window, while onData passes
 * acknowledgements back to it. The window is shared between these paths through a mutex-guarded
 * pointer and exists only after createSendWindow; until then frames are dropped.
 */
#include "media/videoengine/VideoSender.h"

#include <algorithm>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/IVideoSenderListener.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"
#include "media/videoengine/SendWindow.h"
#include "media/videoengine/SendWindowTcpFriendly.h"
#include "media/videoengine/SendWindowTcpFriendlyModified.h"
#include "media/videoengine/VideoConnector.h"
#include "media/videoengine/VideoEncoder.h"
#include "media/videoengine/VideoId.h"
#include "media/videoengine/VideoProxyMessages.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

namespace {
uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }
bool congestionControlOn() { return CongestionControlSettings::instance().mode() != 0; }
constexpr uint32_t kP2pPing3Uri = 161 << 8 | 2;
}  // namespace

VideoSender::VideoSender(VideoConnector* connector, VideoId* videoId)
    : fecGenerator_(videoId), connector_(connector), videoId_(videoId), nextSendTime_(int64_t(nowMs())) {
  if (connector_) {
    connector_->setVideoSender(this);
    connector_->addUriHandler(PPackVideoStreamDataAck::kCompactType, this);
    connector_->addUriHandler(int(kP2pPing3Uri), this);
  }
  // Probing happens only under congestion control, so without it nothing would later release the
  // encoder.
  if (!congestionControlOn()) encoderEnabled_ = true;
}

VideoSender::~VideoSender() {
  if (connector_) connector_->setVideoSender(nullptr);
  clearWindow();
  platform::MutexLock lock(windowMutex_);
  window_.reset();
}

// Hands out a counted reference: the mutex covers just the copy, and a caller can finish its work
// on a window that is being replaced meanwhile.
std::shared_ptr<ISendWindow> VideoSender::window() {
  platform::MutexLock lock(windowMutex_);
  return window_;
}

// Mode 0 gets the plain window, other modes a TCP-friendly one. The window listener and rate
// control are passed on here, so they must be set earlier; their setters do not reach a window
// that already exists. The window is fully set up before it is published under the lock.
void VideoSender::createSendWindow() {
  std::shared_ptr<ISendWindow> made;
  if (!congestionControlOn()) {
    made = std::make_shared<SendWindow>(this, this);
  } else {
    std::shared_ptr<SendWindowTcpFriendly> w;
    if (CongestionControlSettings::instance().modifiedEnabled())
      w = std::make_shared<SendWindowTcpFriendlyModified>(this);
    else
      w = std::make_shared<SendWindowTcpFriendly>(this);
    w->setEncoder(windowListener_);
    if (rateControl_) w->setControl(rateControl_);
    made = w;
  }
  platform::MutexLock lock(windowMutex_);
  window_ = made;
}

// Does nothing before createSendWindow has run. The old window is cleared and its packets are not
// carried over to the new one.
void VideoSender::switchToModifiedWindow() {
  if (!window() || !congestionControlOn() || !CongestionControlSettings::instance().modifiedEnabled()) return;
  clearWindow();
  auto w = std::make_shared<SendWindowTcpFriendlyModified>(this);
  w->setEncoder(windowListener_);
  if (rateControl_) w->setControl(rateControl_);
  platform::MutexLock lock(windowMutex_);
  window_ = w;
}

void VideoSender::clearWindow() {
  if (auto w = window()) w->clear();
}

int32_t VideoSender::emptyFrameSize() {
  // Reporting no free frames is what holds the encoder back until the peer answers or the probes
  // run out.
  if (!encoderEnabled_) return 0;
  auto w = window();
  return w ? w->getFreeFrameCount() : 0;
}

void VideoSender::setFrameCountLimit(int frames) {
  KIVO_RT_LOG('D', "setFrameCountLimit=%d", frames);
  if (auto w = window()) w->setFrameCountLimit(frames);
}

uint32_t VideoSender::pktsNoAck() {
  auto w = window();
  return w ? uint32_t(w->getGiveUpCount()) : 0;
}

uint32_t VideoSender::queueLength() {
  auto w = window();
  return w ? uint32_t(w->getPendingCount()) : 0;
}

int32_t VideoSender::rto() { return connector_ ? connector_->rto() : 1000; }

int32_t VideoSender::packetSizeFor(int32_t codeRate) {
  if (codeRate <= 5000) return 64;
  if (codeRate <= 10000) return 128;
  if (codeRate <= 50000) return 256;
  if (codeRate <= 100000) return 512;
  return 1024;
}

uint16_t VideoSender::nextSeq() {
  // Numbers go up in steps of two and stay even: the first is 2, and 65534 is followed by 0.
  seq_ = seq_ > 0xFFFF - 2 ? 0 : uint16_t(seq_ + 2);
  return seq_;
}

void VideoSender::onEncoded(bool success, const uint8_t* data, int32_t length, int32_t codecFlag, int32_t frameType,
                            uint32_t timestamp, uint32_t, uint32_t frameNumber) {
  if (!success || !data || length <= 0) return;
  packetise(codecFlag, frameType, frameNumber, timestamp, data, length);
}

// Four bytes of timestamp, lowest byte first, precede the frame data and count towards the size.
// At code rate 20000 a packet holds 256 bytes, so 1000 bytes of data make 1004 in total and 4
// packets; 1004 / 4 = 251 is raised to 252, giving payloads of 252, 252, 252 and 248. Without an
// encoder the rate stays 0 and packets hold 64 bytes.
void VideoSender::packetise(int32_t codecType, int32_t frameType, uint32_t frameSeq, uint32_t timestamp,
                            const uint8_t* data, int32_t length) {
  int32_t codeRate = 0;
  if (encoder_) {
    int32_t kind, frameRate, width, height, iFrame;
    encoder_->getParams(kind, frameRate, codeRate, width, height, iFrame);
  }
  const int32_t size = packetSizeFor(codeRate);
  const int32_t total = length + 4;
  int32_t count = total / size + (total % size ? 1 : 0);
  const bool interleaved = VideoEncoder::isInterleavedFrame(codecType, data, size_t(length));

  fecGenerator_.setFecEnv(1, uint8_t(frameType), frameSeq);
  // Whatever the generator still held goes to the window ahead of this frame's packets.
  fecGenerator_.flushPFrames();
  for (const auto& p : fecGenerator_.takeOutput()) sendPacket(p);
  // The generator may change the number of packets; at least one is kept, which also protects the
  // division below.
  count = std::max(fecGenerator_.getPacketNum(count), 1);
  int32_t per = total / count;
  if (count > 1 && per < size) per += 1;

  const bool cc = congestionControlOn();
  const bool p2pInServer = videoId_ && videoId_->featureP2pInServer();
  std::string head(4, '\0');
  for (int i = 0; i < 4; ++i) head[size_t(i)] = char(uint8_t(timestamp >> (8 * i)));
  int32_t at = 0;  // bytes of data already cut
  for (int32_t i = 0; i < count; ++i) {
    auto p = std::make_shared<PPackVideoStreamData>();
    p->byte2 = 1;
    p->setFrameType(uint8_t(frameType));
    if (p2pInServer) p->setFromUid(videoId_->uid());
    p->seq = nextSeq();
    p->frameSeq = frameSeq;
    p->codecType = uint8_t(codecType);
    if (count > 1) p->setSegmentIndex(uint8_t(i));
    if (cc) p->setCongestionControl();
    if (p2pInServer) p->setP2pPacket();
    if (interleaved) p->setInterleaveMode();
    // The moment of cutting, not the frame's own timestamp, which travels in head.
    p->setTimestamp(nowMs());
    const bool last = i == count - 1;
    // The first packet gives up 4 bytes to head and the last takes what remains. Because per is
    // rounded up, the data can run out early; the clamp then makes a cut empty instead of reading
    // past the end.
    int32_t take = last ? length - at : (i == 0 ? per - 4 : per);
    take = std::clamp(take, 0, length - at);
    if (i == 0) p->payload = head;
    p->payload.append(reinterpret_cast<const char*>(data) + at, size_t(take));
    at += take;
    if (last && count > 1) p->setSegmentEnd();
    p->isFrameStart = i == 0;
    p->isFrameEnd = last;
    fecGenerator_.addPacket(p);
  }
  // The frame's packets reach the window only now, through takeOutput, after the generator has
  // seen them all.
  fecGenerator_.generate();
  for (const auto& p : fecGenerator_.takeOutput()) sendPacket(p);
}

void VideoSender::sendPacket(const std::shared_ptr<PPackVideoStreamData>& packet) {
  auto w = window();
  if (!w) return;
  w->addNewFrame(packet);
  maxQueuedPackets_ = std::max(maxQueuedPackets_.load(), w->getPendingCount());
}

// Yields at most one packet per call, a probe or a queued one. pack must arrive empty, since its
// whole size is added to the byte counters.
bool VideoSender::getNextPacket(kivomobile::sox::Pack& pack) {
  const uint32_t t = nowMs();
  if (congestionControlOn() && !peerReached_ &&
      (lastProbeTime_ == 0 || (probeCount_ <= kMaxProbes && lastProbeTime_ + kProbeIntervalMs < t))) {
    // Probes 1 to 49 are sent; the 50th turn sends none, releases the encoder and goes on to the
    // window. The count then stays at 50, which ends the probing. A lastProbeTime_ of 0 means that
    // no probe has gone out yet.
    probeCount_ += 1;
    if (probeCount_ <= kMaxProbes) {
      lastProbeTime_ = t;
      kivomobile::kivop::P2pPing3 ping;
      ping.sid = videoId_ ? videoId_->sid() : 0;
      ping.uid = videoId_ ? videoId_->uid() : 0;
      ping.serial = uint32_t(probeCount_);
      ping.flag = 1;
      std::string packet;
      kivomobile::kivop::packP2pPing3(ping, packet);
      pack.push(packet.data(), uint32_t(packet.size()));
      return true;
    }
    encoderEnabled_ = true;
    if (encoder_) encoder_->wake();
  }
  // The schedule advances from its own last value, not from the clock, so a late tick catches up:
  // with the schedule at 100 and the clock at 110, packets may go at 100, 104 and 108. A sent
  // packet costs two steps, an empty poll one.
  if (nextSendTime_ >= int64_t(t)) return false;
  auto w = window();
  if (!w) return false;
  w->checkNoFeedbackTimer();
  std::shared_ptr<SendInfo> info = w->getNextSendInfo(int32_t(t));
  const bool taken = info && info->packet;
  if (taken) {
    // A sendCount of 0 marks a first transmission; queue delay and the NoDup counters leave out
    // repeats.
    const bool resend = info->sendCount != 0;
    if (resend) {
      info->packet->setResendPack();
    } else {
      lastQueueDelay_ = int32_t(t) - info->enqueueTime;
      maxQueueDelay_ = std::max(maxQueueDelay_.load(), lastQueueDelay_.load());
      packetsSentNoDup_ += 1;
    }
    packetsSent_ += 1;
    info->packet->marshal(pack);
    bytesSent_ += pack.size();
    if (!resend) bytesSentNoDup_ += pack.size();
    w->saveResend(info, info->sendStamp);
    nextSendTime_ += kPacingStepMs;
  }
  nextSendTime_ += kPacingStepMs;
  return taken;
}

// Takes effect once: peerReached_ is not cleared again, so probing stops for good and the encoder
// is woken a single time from here.
void VideoSender::reachPeer() {
  if (peerReached_) return;
  peerReached_ = true;
  encoderEnabled_ = true;
  probeCount_ = 0;
  if (encoder_) encoder_->wake();
}

void VideoSender::onAck(PPackVideoStreamDataAck& ack) {
  if (ack.isSoundAck()) return;
  auto w = window();
  if (!w) return;
  const int32_t extra = w->onAck(ack);
  if (ack.isValidTimeStamp() && connector_) connector_->updateRto(ack.timestampWord, extra);
}

bool VideoSender::onData(int uri, const char* data, uint32_t length) {
  if (uri == PPackVideoStreamDataAck::kCompactType) {
    PPackVideoStreamDataAck ack;
    const kivomobile::sox::Unpack unpack(data, length);
    ack.unmarshal(unpack);
    // Reached before the kind of acknowledgement is looked at, so even a sound one, which onAck
    // ignores, proves the path.
    reachPeer();
    onAck(ack);
    return true;
  }
  if (uint32_t(uri) == kP2pPing3Uri) {
    kivomobile::kivop::P2pPing3 ping;
    if (!kivomobile::kivop::unpackP2pPing3(data, length, ping)) return false;
    // A ping with our own uid is our probe coming back and says nothing about the peer.
    if (videoId_ && ping.uid != videoId_->uid()) reachPeer();
    return true;
  }
  return false;
}

void VideoSender::onPacketSendDone(const std::shared_ptr<PPackVideoStreamData>& packet) {
  // The listener hears of whole frames, so packets that do not end one are passed over.
  if (!packet || !packet->isFrameEnd) return;
  // Called under the window's lock: the free frame count is not read here.
  KIVO_RT_LOG('D', "onPacketSendDone notifySendDone");
  if (listener_) listener_->onSendDone(true);
}

}  // namespace videosdk
