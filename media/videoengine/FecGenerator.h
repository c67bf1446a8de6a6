#pragma once
// Forward error correction for each encoded frame: holds the frame's packets in a ring of slots, groups them
// and adds XOR parity packets, either one per group of up to five (group mode) or one per row and column of a
// grid of up to 5 x 5 (grid mode), chosen per frame type by the FEC configuration. Each parity carries the list
// of the packets it covers and the XOR of their header fields, so the receiver can rebuild one missing packet
// of a group, header and payload.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/videoengine/FecConfig.h"
#include "media/videoengine/PPackVideoStreamDataInfo.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

class PPackVideoStreamData;
class VideoId;

// The frame in progress.
struct FecEnv {
  uint8_t streamByte = 0;
  uint8_t frameType = 0;  // 1 I frame, 2 P frame
  uint32_t frameSeq = 0;
};

// One ring slot.
struct PacketData {
  std::shared_ptr<PPackVideoStreamData> packet;
  PPackVideoStreamDataInfo info;
  bool emitted = false;

  void setData(uint16_t seq, uint8_t frameType, uint32_t frameSeq, uint8_t segmentIndex, uint8_t codec,
               uint8_t flag);
};

// The header of one parity packet in progress (and, on the receiving side, as read back).
struct FecOverhead {
  static constexpr int kMaxMembers = 10;
  uint32_t count = 0;
  uint16_t firstSeq = 0;
  uint16_t lastSeq = 0;
  std::array<uint8_t, kMaxMembers> seqDeltas{};
  uint16_t lengthXor = 0;
  uint8_t frameTypeXor = 0;
  uint32_t frameSeqXor = 0;
  uint8_t codecXor = 0;
  uint8_t segmentIndexXor = 0;
  uint8_t flagsXor = 0;
  bool started = false;

  void reset() { *this = FecOverhead(); }
  // Adds one member's header (payload length and snapshot); answers false past kMaxMembers.
  bool add(uint16_t payloadLength, const PPackVideoStreamDataInfo& info);
};

// Per-frame-type strategies: both answer the packet count unchanged.
struct IFrameGenerator {
  static int onRecvMPlus1IFrame(int n) { return n; }
  static int onRecvMPlusNIFrame(int n) { return n; }
};
struct PFrameGenerator {
  static int onRecvPFrame(int n) { return n; }
};

// Lifetime figures.
struct FecGeneratorStats {
  uint32_t parity_packets = 0;
  uint32_t protected_packets = 0;
  uint32_t early_closed_groups = 0;  // groups closed early because the ring was full
};

class FecGenerator {
 public:
  static constexpr int kSlots = 40;
  static constexpr int kParityBufferSize = 1076;
  static constexpr int kMaxPayload = 1024;  // the largest payload a parity may cover

  explicit FecGenerator(const VideoId* videoId);
  ~FecGenerator();
  FecGenerator(const FecGenerator&) = delete;
  FecGenerator& operator=(const FecGenerator&) = delete;

  // Any thread: the configuration takes effect at the next frame.
  void setFecConfig(const FecConfig& config);
  void getFecConfig(FecConfig& config);

  // Per frame, on the sender's thread: setFecEnv, flushPFrames, send the output, getPacketNum, addPacket
  // each packet, generate, send the output.
  void setFecEnv(uint8_t streamByte, uint8_t frameType, uint32_t frameSeq);
  void flushPFrames();
  int getPacketNum(int n);
  void addPacket(std::shared_ptr<PPackVideoStreamData> packet);
  void generate();

  int getOutputNum() const { return int(output_.size()); }
  const std::shared_ptr<PPackVideoStreamData>& getOutput(int i) const { return output_[size_t(i)]; }
  // Takes the output list, leaving it empty.
  std::vector<std::shared_ptr<PPackVideoStreamData>> takeOutput();

  int heldCount() const { return heldCount_; }
  FecGeneratorStats stats() const { return stats_; }

 private:
  int slotAt(int k) const { return (baseSlot_ + k) % kSlots; }
  PacketData& slot(int s);
  void emit(PacketData& d, uint32_t addDelay);
  void release(int n);
  void closeHeld(bool grid);
  void runIFrame();
  void runPFrame(uint32_t frameSeq);
  void formGroup(int n);
  void formGrid(int n);
  void addParity(const int* members, int m);
  void closeForRoom();
  void passThrough();

  const VideoId* videoId_;
  std::array<std::unique_ptr<PacketData>, kSlots> ring_;
  int baseSlot_ = 0;
  int heldCount_ = 0;
  std::vector<std::shared_ptr<PPackVideoStreamData>> output_;
  std::vector<uint8_t> parity_;
  int parityLength_ = 0;
  FecOverhead overhead_;
  FecEnv env_;
  FecConfig active_;
  platform::Mutex configLock_;
  FecConfig pending_ GUARDED_BY(configLock_);
  FecGeneratorStats stats_;
  bool addingFrame_ = false;  // the frame's first packet has been added since the last generate
};

}  // namespace videosdk
