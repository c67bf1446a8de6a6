#pragma once
// The TCP-friendly send window: paces transmissions at the rate control's X_inst, gives every transmission a
// 16-bit link sequence number (carried in the packet's time stamp with the round-trip time), resends what is
// not acknowledged within the retransmission time-out (three resends at most, nothing older than five
// seconds), drops the packets of a group of pictures that can no longer be decoded and asks for a key frame,
// and holds the encoder back while more than 99 ms of data wait.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "media/videoengine/ISendWindow.h"
#include "media/videoengine/ReceiverSide.h"
#include "media/videoengine/SenderSide.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

class RTOProvider;
class ISendRateControl;
class ISendWindowListener;

// The current group of pictures. With interleaved references the frames at odd and at even distance from the
// key frame form two independent chains.
struct GOPInfo {
  int32_t firstFrameSeq = -1;
  bool oddChainBroken = false;
  bool evenChainBroken = false;
};

// One video packet, shared by all its transmissions.
struct VideoSendInfo {
  std::shared_ptr<PPackVideoStreamData> packet;  // empty once finished
  bool finished = false;                          // acknowledged, given up or discarded
  int32_t lastSendTime = -1;
  int32_t enqueueTime = -1;
  int32_t resendCount = 0;
  int32_t size = 0;  // marshalled size plus the IP and UDP headers
  std::shared_ptr<GOPInfo> gop;
};

// One transmission.
struct LinkSendInfo {
  std::shared_ptr<VideoSendInfo> video;
  int32_t sendTime = -1;
  uint16_t linkSeq = 0xFFFF;
  bool resent = false;
  // Used by the modified window only.
  int32_t size = 0;
  bool acked = false;
  int32_t interval = 0;
};

// Figures for traces and benchmarks.
struct SendWindowStats {
  int32_t queued_packets = 0;
  int32_t queued_bytes = 0;
  int32_t sent_unacked_packets = 0;
  int32_t give_up_count = 0;
  int32_t drop_count = 0;
  int32_t send_interval_ms = 0;
};

class SendWindowTcpFriendly;

class ReceiverNotifierImpl : public IReceiverNotifier {
 public:
  explicit ReceiverNotifierImpl(SendWindowTcpFriendly* window) : window_(window) {}
  void onFeedback(int32_t seq, int32_t p, int32_t rate) override;
  void onLoss(int32_t) override {}

 private:
  SendWindowTcpFriendly* window_;
};

class SendWindowTcpFriendly : public ISendWindow {
 public:
  explicit SendWindowTcpFriendly(RTOProvider* rtoProvider);
  ~SendWindowTcpFriendly() override;

  void setEncoder(ISendWindowListener* encoder) { encoder_ = encoder; }
  // Must come before the first packet: seeds the rate control with the hub's initial code rate.
  virtual void setControl(ISendRateControl* control);

  void addNewFrame(std::shared_ptr<PPackVideoStreamData> packet) override;
  int32_t onAck(PPackVideoStreamDataAck& ack) override;
  std::shared_ptr<SendInfo> getNextSendInfo(int32_t now) override;
  void checkNoFeedbackTimer() override;
  int32_t getFreeFrameCount() override;
  void saveResend(std::shared_ptr<SendInfo>, int32_t) override {}
  void clear() override;
  int32_t getPendingCount() override;
  void setFrameCountLimit(int32_t) override {}
  int32_t getGiveUpCount() override { return giveUpCount_; }

  SendWindowStats stats();
  const SenderSide& senderSide() const { return *senderSide_; }

 protected:
  // Shared with the modified window.
  SendWindowTcpFriendly(RTOProvider* rtoProvider, std::unique_ptr<SenderSide> senderSide);

  // Hooks of the modified window's hand-out: after a positive due test, the pacing interval for a packet of
  // `size` bytes, before a transmission is recorded, and once its link record exists.
  virtual void onDue(int32_t) {}
  virtual int32_t intervalFor(int32_t size);
  virtual void beforeRecord() {}
  virtual void onRecorded(const std::shared_ptr<LinkSendInfo>&) {}
  virtual uint16_t nextLinkSeq();

  // The next record to transmit: a resend due, else the next queued packet; empty when there is none.
  std::shared_ptr<VideoSendInfo> pick(int32_t t);
  void giveUp(VideoSendInfo& v);
  std::shared_ptr<LinkSendInfo> findLink(int32_t linkSeq);
  // The link number of the first transmission still holding a packet with video sequence seq, or -1.
  int32_t linkOfVideoSeq(uint16_t seq);
  // For an acknowledgement of this transmission: the milliseconds since a later transmission of the same
  // packet, else 0.
  int32_t lateResult(const LinkSendInfo& link, int32_t t) const;
  // The transmission leaves the sent map and its packet is released.
  void finishAcknowledged(int32_t linkSeq, const std::shared_ptr<LinkSendInfo>& link);
  void resetFeedbackCounters() { bytesSinceFeedback_ = packetsSinceFeedback_ = 0; }
  bool isDue(int32_t t);
  void checkKeyFrame();

  static bool discard(const VideoSendInfo& v);
  static void markChainBroken(VideoSendInfo& v);
  static void finish(VideoSendInfo& v);

  RTOProvider* rtoProvider_;
  std::unique_ptr<SenderSide> senderSide_;
  ReceiverNotifierImpl notifier_;
  ISendRateControl* control_ = nullptr;
  ISendWindowListener* encoder_ = nullptr;
  int32_t bytesSinceFeedback_ = 0;
  int32_t packetsSinceFeedback_ = 0;

  platform::Mutex sentLock_;  // never held together with the queue lock
  std::list<std::shared_ptr<LinkSendInfo>> sentList_ GUARDED_BY(sentLock_);
  std::map<int32_t, std::shared_ptr<LinkSendInfo>> sentMap_ GUARDED_BY(sentLock_);

  platform::Mutex queueLock_;
  std::list<std::shared_ptr<VideoSendInfo>> queue_ GUARDED_BY(queueLock_);
  std::shared_ptr<GOPInfo> gop_ GUARDED_BY(queueLock_);
  int32_t queuedBytes_ GUARDED_BY(queueLock_) = 0;
  bool keyFrameRequested_ GUARDED_BY(queueLock_) = false;

  platform::Mutex blockLock_;
  int32_t blocked_ GUARDED_BY(blockLock_) = 0;

  int32_t nextSendTime_ = -1;
  int32_t lastPacketSize_ = 0;
  std::atomic<int32_t> giveUpCount_{0};  // read by the statistics
  int32_t dropCount_ = 0;
  int32_t sendInterval_ = 5;

 private:
  friend class ReceiverNotifierImpl;
  int32_t acknowledge(PPackVideoStreamDataAck* ack, int32_t s);
};

}  // namespace videosdk
