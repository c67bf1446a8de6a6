#pragma once
// The plain send window: no rate control. New packets leave as fast as the sender asks; unacknowledged ones
// are resent after the retransmission time-out (plus the FEC generator's extra delay on the first resend), at
// most three times, and a packet given up takes the frames that depend on it along.
#include <atomic>
#include <list>
#include <map>

#include "media/videoengine/ISendWindow.h"
#include "platform/core/ThreadAnnotations.h"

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

  int32_t acknowledge(uint16_t seq, int32_t stamp) EXCLUDES(listLock_, mapLock_, doneLock_);
  void releaseAcked() EXCLUDES(listLock_, mapLock_, doneLock_);
  void sendDone(const Record& record) EXCLUDES(frameCountLock_);
  void removeUntilIFrame(uint16_t seq) EXCLUDES(listLock_, mapLock_, doneLock_);

  RTOProvider* rtoProvider_;
  OnPacketSendDoneListener* sendDoneListener_;

  // Lock order: list, then map or done list; the frame count's lock is a leaf. None is held while the
  // send-done listener runs.
  platform::Mutex frameCountLock_;
  int32_t frameCountLimit_ GUARDED_BY(frameCountLock_) = 12;
  int32_t frameCount_ GUARDED_BY(frameCountLock_) = 0;
  platform::Mutex mapLock_;
  // Data packets still in the window, by video sequence number.
  std::map<uint16_t, Record> pending_ GUARDED_BY(mapLock_);
  platform::Mutex listLock_ ACQUIRED_BEFORE(mapLock_, doneLock_);
  std::list<Record> window_ GUARDED_BY(listLock_);  // in the order added
  platform::Mutex doneLock_;
  // Error-correction packets handed out, waiting to be released.
  std::list<Record> done_ GUARDED_BY(doneLock_);
  std::atomic<int32_t> giveUpCount_{0};  // read by the statistics
};

}  // namespace videosdk
