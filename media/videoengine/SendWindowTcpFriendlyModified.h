/*
 * Overrides the base window's hooks for numbering, pacing, recording and acknowledging, and joins
 * the sender and receiver halves through a notifier that calls back into the window.
 */
#pragma once
// The TCP-friendly window with the modified rate control: loss event rate and receive rate are estimated at
// the sender from the acknowledgements themselves.
#include "media/videoengine/LinkPacketRingBuffer.h"
#include "media/videoengine/ReceiverSideModified.h"
#include "media/videoengine/SendWindowTcpFriendly.h"
#include "media/videoengine/SenderSideModified.h"

namespace videosdk {

class SendWindowTcpFriendlyModified;

class ReceiverNotifierImplModified : public IReceiverNotifierModified {
 public:
  explicit ReceiverNotifierImplModified(SendWindowTcpFriendlyModified* window) : window_(window) {}
  void onFeedback(int32_t lastSeq, int32_t highestSeq, int32_t p, int32_t rate) override;
  void onLoss(int32_t) override {}

 private:
  SendWindowTcpFriendlyModified* window_;
};

class SendWindowTcpFriendlyModified : public SendWindowTcpFriendly {
 public:
  explicit SendWindowTcpFriendlyModified(RTOProvider* rtoProvider);
  ~SendWindowTcpFriendlyModified() override;

  void setControl(ISendRateControl* control) override;
  int32_t onAck(PPackVideoStreamDataAck& ack) override;

  const SenderSideModified& senderSideModified() const { return *sender_; }
  const LinkPacketRingBuffer& ring() const { return ring_; }

 protected:
  uint16_t nextLinkSeq() override;
  void onDue(int32_t t) override;
  int32_t intervalFor(int32_t size) override;
  void beforeRecord() override;
  void onRecorded(const std::shared_ptr<LinkSendInfo>& link) override;

 private:
  friend class ReceiverNotifierImplModified;
  // A null ack means the link is known only from a history bit or a video sequence number: it
  // counts as received but gives no round-trip sample, and the result is 0.
  int32_t acknowledgeModified(PPackVideoStreamDataAck* ack, int32_t s);
  void refreshSendInterval();

  // Not owned: it points to the object that senderSide_ holds.
  SenderSideModified* sender_;  // the base's sender half
  // Must stay declared before receiverSide_, which takes its address on construction and is
  // destroyed first.
  ReceiverNotifierImplModified notifierModified_;
  ReceiverSideModified receiverSide_;
  LinkPacketRingBuffer ring_;
  // Stays -1 until the first feedback names an end.
  int32_t lastEndSeq_ = -1;
};

}  // namespace videosdk
