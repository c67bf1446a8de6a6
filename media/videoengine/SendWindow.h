#pragma once
// The plain send window: no rate control. New packets leave as fast as the sender asks; unacknowledged ones
// are resent after the retransmission time-out (plus the FEC generator's extra delay on the first resend), at
// most three times, and a packet given up takes the frames that depend on it along.
#include <atomic>
#include <list>
#include <map>
#include <mutex>

#include "media/videoengine/ISendWindow.h"

namespace videosdk {

class RTOProvider;
class OnPacketSendDoneListener;

class SendWindow : public ISendWindow {
 public:
  // Neither collaborator is owned.
  SendWindow(RTOProvider* rtoProvider, OnPacketSendDoneListener* sendDoneListener);
  ~SendWindow() override;

  void addNewFrame(std::shared_ptr<PPackVideoStreamData> packet) override;
  int32_t onAck(PPackVideoStreamDataAck& ack) override;
  std::shared_ptr<SendInfo> getNextSendInfo(int32_t now) override;
  void checkNoFeedbackTimer() override {}
  int32_t getFreeFrameCount() override;
  void saveResend(std::shared_ptr<SendInfo> info, int32_t stamp) override;
  void clear() override;
  int32_t getPendingCount() override;
  void setFrameCountLimit(int32_t limit) override;
  int32_t getGiveUpCount() override;

 private:
  using Record = std::shared_ptr<SendInfo>;

  int32_t acknowledge(uint16_t seq, int32_t stamp);
  void releaseAcked();
  void sendDone(const Record& record);
  void removeUntilIFrame(uint16_t seq);

  RTOProvider* rtoProvider_;
  OnPacketSendDoneListener* sendDoneListener_;

  // Lock order: list, then map or frame count.
  std::recursive_mutex frameCountLock_;
  int32_t frameCountLimit_ = 12;
  int32_t frameCount_ = 0;
  std::mutex mapLock_;
  std::map<uint16_t, Record> pending_;  // data packets still in the window, by video sequence number
  std::recursive_mutex listLock_;
  std::list<Record> window_;  // in the order added
  std::mutex doneLock_;
  std::list<Record> done_;  // error-correction packets handed out, waiting to be released
  std::atomic<int32_t> giveUpCount_{0};  // read by the statistics
};

}  // namespace videosdk
