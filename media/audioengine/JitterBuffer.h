#pragma once
// One speaker's jitter buffer: received voice frames ordered by sequence number in a ring, missing frames
// asked for again, one frame handed out per decode step, the delay adapted to the measured arrival jitter,
// surplus silence thinned out, and what was played, lost and discarded counted.
#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/CalcuMediaLinkLoss.h"
#include "media/audioengine/VoiceFrame.h"
#include "platform/core/ThreadAnnotations.h"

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
  virtual std::array<int, 7> getLinkLossArray() = 0;
  virtual std::array<int, 7> getPlayLossArray() = 0;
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
  bool registerResend(int seq) EXCLUDES(resendMutex_);
  // Asks again for what is still missing above playedSeq; at most every 20 ms.
  void checkResend(int playedSeq) EXCLUDES(resendMutex_);

  int getEffSize() const { return size_ - discarded_; }
  int getOrigin() const { return origin_; }
  int size() const { return size_; }
  int capacity() const { return capacity_; }
  bool isLastElem(int index) const { return index - origin_ + 1 == size_; }
  int getPlaySilenceDiscard() const { return playSilenceDiscard_; }
  size_t outstandingResends() EXCLUDES(resendMutex_);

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
  // The resend records: noted on the network thread, aged on the play-out thread.
  platform::Mutex resendMutex_;
  std::list<std::shared_ptr<ResendVoiceInfo>> resendList_ GUARDED_BY(resendMutex_);
  std::map<int32_t, std::shared_ptr<ResendVoiceInfo>> resendMap_ GUARDED_BY(resendMutex_);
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
  void reset() override EXCLUDES(mutex_);
  void get(Data& out) override EXCLUDES(mutex_);
  int putFrame(VoiceFrame& frame) override EXCLUDES(mutex_);
  int getEffSize() override EXCLUDES(mutex_);
  // The figures are read on the statistics thread while the network and play-out threads write them.
  std::array<int, 7> getLinkLossArray() override { return calc_.getLinkLossArray(); }
  std::array<int, 7> getPlayLossArray() override EXCLUDES(mutex_);
  int getPlayedCount() override EXCLUDES(mutex_);
  int getPlaySilenceDiscard() override EXCLUDES(mutex_);
  uint32_t getLinkInCount() override { return calc_.getLinkInCount(); }
  uint32_t getLinkNormalCount() override { return calc_.getLinkNormalCount(); }
  uint32_t getLinkDupCount() override { return calc_.getLinkDupCount(); }

  int state() EXCLUDES(mutex_);
  int currentDelay() EXCLUDES(mutex_);
  int targetDelay() EXCLUDES(mutex_);
  int maxDelay() const { return maxDelay_; }
  int maxFrames() const { return maxFrames_; }
  size_t outstandingResends() { return list_.outstandingResends(); }

 private:
  int delayToFrames(int ms) const;
  int computeDelayChange() REQUIRES(mutex_);

  // The frame list asks for missing frames while it is held; the request is sent under the links' lock of the
  // media client, under which nothing reaches a jitter buffer.
  platform::Mutex mutex_;
  bool trimPending_ GUARDED_BY(mutex_) = true;
  CalcuMediaLinkLoss calc_;
  PlaySeqState playSeq_;
  int maxFrames_;
  int playLoss_[7] GUARDED_BY(mutex_) = {};
  // Its resend records have a lock of their own; the rest of it is used under mutex_.
  FrameList list_;
  int minDelay_;
  int maxDelay_;
  int state_ GUARDED_BY(mutex_) = kStateEmpty;
  int overTarget_ GUARDED_BY(mutex_) = 0;
  int64_t firstPutMs_ GUARDED_BY(mutex_) = -1;
  bool inSilence_ GUARDED_BY(mutex_) = true;
  int packetMs_;
  int currentDelay_ GUARDED_BY(mutex_);
  int targetDelay_ GUARDED_BY(mutex_) = 0;
  int played_ GUARDED_BY(mutex_) = 0;
};

}  // namespace audiosdk
