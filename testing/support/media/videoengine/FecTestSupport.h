#pragma once
// Video packets as the sender cuts them, and a player stand-in that feeds rebuilt packets back, shared by the
// FEC tests, benchmark and fuzz target.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/videoengine/FecReceiver.h"
#include "media/videoengine/PPackVideoStreamData.h"

namespace videosdk::testsupport {

// A data packet of frame frameSeq: segment `index` with a payload of `size` bytes derived from seq.
inline std::shared_ptr<PPackVideoStreamData> dataPacket(uint16_t seq, uint8_t frameType, uint32_t frameSeq,
                                                        uint8_t index, size_t size, bool last = false) {
  auto p = std::make_shared<PPackVideoStreamData>();
  p->setFrameType(frameType);
  p->byte2 = 1;
  p->seq = seq;
  p->frameSeq = frameSeq;
  p->codecType = 0;
  p->setTimestamp(1000 + seq);
  p->setSegmentIndex(index);
  if (last) p->setSegmentEnd();
  p->payload.resize(size);
  for (size_t i = 0; i < size; ++i) p->payload[i] = char(uint8_t(seq * 31 + i * 7 + frameSeq));
  return p;
}

// The frame's packets, numbered from firstSeq in steps of 2.
inline std::vector<std::shared_ptr<PPackVideoStreamData>> framePackets(uint16_t firstSeq, uint8_t frameType,
                                                                        uint32_t frameSeq, int count,
                                                                        size_t size = 100) {
  std::vector<std::shared_ptr<PPackVideoStreamData>> v;
  for (int i = 0; i < count; ++i) {
    v.push_back(dataPacket(uint16_t(firstSeq + 2 * i), frameType, frameSeq, uint8_t(i), size + size_t(i),
                           i == count - 1));
  }
  return v;
}

// The player's side of a FEC receiver: a rebuilt packet re-enters the receiver; what it passes on is kept.
class LoopbackPlayer : public FecReceiverOwner {
 public:
  LoopbackPlayer() : receiver(this) {}
  void onVideoPacket(std::shared_ptr<PPackVideoStreamData> packet) override {
    if (receiver.onPacket(packet)) passed.push_back(packet);
  }
  int32_t lastPlaySeq() override { return lastPlayed; }

  FecReceiver receiver;
  std::vector<std::shared_ptr<PPackVideoStreamData>> passed;
  int32_t lastPlayed = -1;
};

}  // namespace videosdk::testsupport
