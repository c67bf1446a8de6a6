#pragma once
// One speaker's jitter buffer: received voice frames ordered by sequence number in a ring, missing frames
// asked for again, one frame handed out per decode step, the delay adapted to the measured arrival jitter,
// surplus silence thinned out, and what was played, lost and discarded counted.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/CalcuMediaLinkLoss.h"
#include "media/audioengine/VoiceFrame.h"
#include "media/runtime/Mutex.h"

namespace audiosdk {

class IMissingPacketHandler {
 public:
  virtual void onMissingPacket(int seq) = 0;
  virtual ~IMissingPacketHandler() = default;
};

// The process-wide play-out restart count: raised whenever a jitter buffer starts buffering from empty.
int playRestartCount();
void resetPlayRestartCount();

struct ResendVoiceInfo {
  int32_t seq = -1;
  int32_t lastRequestMs = -1;
  int32_t count = 0;
  bool received = false;
};

class IJitterBuffer {
 public:
  enum { kLost = 0, kFrame = 1, kBuffering = 2, kEmpty = 3 };
  struct Data {
    int32_t status = 1;
    VoiceFrame frame;
  };
  virtual void setMissingPacketHandler(IMissingPacketHandler* h) = 0;
  virtual void setConnectionStatusRender(IConnectionStatusRender* r) = 0;
  virtual void reset() = 0;
  virtual void get(Data& out) = 0;
  virtual int putFrame(VoiceFrame& frame) = 0;
  virtual int getEffSize() = 0;
  virtual const int* getLinkLossArray() = 0;
  virtual const int* getPlayLossArray() = 0;
  virtual int getPlayedCount() = 0;
  virtual int getPlaySilenceDiscard() = 0;
  virtual uint32_t getLinkInCount() = 0;
  virtual uint32_t getLinkNormalCount() = 0;
  virtual uint32_t getLinkDupCount() = 0;
  virtual ~IJitterBuffer() = default;
};

class FrameList {
 public:
  enum { kSlotEmpty = 0, kSlotFrame = 1, kSlotDiscarded = 5 };
  // putAt answers
  enum { kBeyond = 2, kDuplicate = 3, kStored = 4, kLate = 5 };

  FrameList(int capacity, CalcuMediaLinkLoss* calc, PlaySeqState* playSeq, int* playLoss);

  void setMissingPacketHandler(IMissingPacketHandler* h) { missingHandler_ = h; }
  void setConnectionStatusRender(IConnectionStatusRender* r) { statusRender_ = r; }

  int putAt(int index, VoiceFrame& frame);
  int removeHead(int n);
  bool take(IJitterBuffer::Data& out, bool remove);
  int discardSilence(int n);
  void reset();
  bool registerResend(int seq);
  // Asks again for what is still missing above playedSeq; at most every 20 ms.
  void checkResend(int playedSeq);

  int getEffSize() const { return size_ - discarded_; }
  int getOrigin() const { return origin_; }
  int size() const { return size_; }
  int capacity() const { return capacity_; }
  bool isLastElem(int index) const { return index - origin_ + 1 == size_; }
  int getPlaySilenceDiscard() const { return playSilenceDiscard_; }
  size_t outstandingResends();

 private:
  int capacity_;
  std::vector<VoiceFrame> frames_;
  std::vector<int32_t> states_;
  int head_ = 0;
  int size_ = 0;
  int origin_ = -9999;
  int discarded_ = 0;
  int lateCount_ = 0;
  int32_t lastResendCheck_ = -1;
  IMissingPacketHandler* missingHandler_ = nullptr;
  IConnectionStatusRender* statusRender_ = nullptr;
  kivomobile::Mutex resendMutex_;
  std::list<std::shared_ptr<ResendVoiceInfo>> resendList_;
  std::map<int32_t, std::shared_ptr<ResendVoiceInfo>> resendMap_;
  CalcuMediaLinkLoss* calc_;
  int* playLoss_;
  int playSilenceDiscard_ = 0;
  PlaySeqState* playSeq_;
};

class DummyJitterBuffer : public IJitterBuffer {
 public:
  enum { kPlaying = 1, kStateBuffering = 2, kStateEmpty = 3 };

  DummyJitterBuffer(int capacityMs, int initMs, int packetMs);

  void setMissingPacketHandler(IMissingPacketHandler* h) override { list_.setMissingPacketHandler(h); }
  void setConnectionStatusRender(IConnectionStatusRender* r) override { list_.setConnectionStatusRender(r); }
  void reset() override;
  void get(Data& out) override;
  int putFrame(VoiceFrame& frame) override;
  int getEffSize() override;
  const int* getLinkLossArray() override { return calc_.getLinkLossArray(); }
  const int* getPlayLossArray() override { return playLoss_; }
  int getPlayedCount() override { return played_; }
  int getPlaySilenceDiscard() override { return list_.getPlaySilenceDiscard(); }
  uint32_t getLinkInCount() override { return calc_.getLinkInCount(); }
  uint32_t getLinkNormalCount() override { return calc_.getLinkNormalCount(); }
  uint32_t getLinkDupCount() override { return calc_.getLinkDupCount(); }

  int state();
  int currentDelay();
  int targetDelay();
  int maxDelay() const { return maxDelay_; }
  int maxFrames() const { return maxFrames_; }
  size_t outstandingResends() { return list_.outstandingResends(); }

 private:
  int delayToFrames(int ms) const;
  int computeDelayChange();

  bool trimPending_ = true;
  CalcuMediaLinkLoss calc_;
  PlaySeqState playSeq_;
  int maxFrames_;
  int playLoss_[7] = {};
  FrameList list_;
  int minDelay_;
  int maxDelay_;
  int state_ = kStateEmpty;
  int overTarget_ = 0;
  int64_t firstPutMs_ = -1;
  bool inSilence_ = true;
  int packetMs_;
  int currentDelay_;
  int targetDelay_ = 0;
  kivomobile::Mutex mutex_;
  int played_ = 0;
};

}  // namespace audiosdk
