/*
 * Supplies the objects a send window calls out to, with rates and timeout the test sets and lists
 * of what was reported back, plus a builder for packets to feed in. The fakes do not react to each
 * other: a bandwidth sample is recorded but leaves both rates unchanged.
 */
#pragma once
// Fakes of the send windows' neighbours shared by the window and rate-control tests.
#include <cstdint>
#include <memory>
#include <vector>

#include "media/runtime/MachClock.h"
#include "media/videoengine/ISendRateControl.h"
#include "media/videoengine/ISendWindowListener.h"
#include "media/videoengine/OnPacketSendDoneListener.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/RTOProvider.h"

namespace videosdk::testsupport {

inline int32_t engineNowMs() { return int32_t(kivomobile::MachClock::instance()->tick()); }

class FakeRateControl : public ISendRateControl {
 public:
  uint32_t getInitCodeRate() override { return initCodeRate; }
  uint32_t getSendRate() override { return sendRate; }
  void addBandwidthSample(int32_t v) override { samples.push_back(v); }

  uint32_t initCodeRate = 800000;
  uint32_t sendRate = 800000;
  std::vector<int32_t> samples;
};

class FakeWindowListener : public ISendWindowListener {
 public:
  void requestKeyFrame(bool request) override { requests.push_back(request); }
  void wake() override { ++wakes; }

  std::vector<bool> requests;
  int wakes = 0;
};

class FakeRto : public RTOProvider {
 public:
  int32_t rto() override { return value; }
  int32_t value = 300;
};

class RecordingSendDone : public OnPacketSendDoneListener {
 public:
  // Keeps just the sequence number, in completion order, so recording does not prolong the
  // packet's life.
  void onPacketSendDone(const std::shared_ptr<PPackVideoStreamData>& packet) override { done.push_back(packet->seq); }
  std::vector<uint16_t> done;
};

// A packet as the sender cuts it: frame marks in memory, segment index and end on the wire, `size` payload bytes.
inline std::shared_ptr<PPackVideoStreamData> cutPacket(uint16_t seq, uint8_t frameType, uint32_t frameSeq,
                                                       bool first, bool last, size_t size = 100) {
  auto p = std::make_shared<PPackVideoStreamData>();
  p->setFrameType(frameType);
  p->byte2 = 1;
  p->seq = seq;
  p->frameSeq = frameSeq;
  p->setTimestamp(uint32_t(engineNowMs()));
  // Each byte is the low byte of seq, so packets 256 apart carry the same fill: 2 and 258 both
  // give 2.
  p->payload.assign(size, char(seq));
  p->isFrameStart = first;
  p->isFrameEnd = last;
  if (frameType != 0) {
    // The index is 0 even for later packets of a frame, so position within the frame is told by
    // isFrameStart and isFrameEnd. Type 0 packets skip this block and get neither segment field
    // set.
    p->setSegmentIndex(0);
    if (last) p->setSegmentEnd();
  }
  return p;
}

}  // namespace videosdk::testsupport
