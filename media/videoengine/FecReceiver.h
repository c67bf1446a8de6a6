#pragma once
// The receiving side of forward error correction: keeps a window of the last 400 packet slots (one per step of
// 2 of the packet sequence number) with the packets that arrived and the parity packets that cover them, and
// as soon as a parity covers exactly one packet that has not arrived, rebuilds it and hands it back to its
// owner's packet input as if it had arrived. Counts how every slot's packet arrived and the runs of packets
// the link lost. Parses network input: every count and length is checked.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "media/videoengine/FecGenerator.h"

namespace videosdk {

class PPackVideoStreamData;

// The player side of the receiver: its packet input and the frame it played last.
class FecReceiverOwner {
 public:
  virtual ~FecReceiverOwner() = default;
  // Runs FecReceiver::onPacket again for the packet, on the same thread.
  virtual void onVideoPacket(std::shared_ptr<PPackVideoStreamData> packet) = 0;
  // The frame sequence number played last, -1 without a play thread.
  virtual int32_t lastPlaySeq() = 0;
};

class FecReceiver;

struct Packetdata {
  std::shared_ptr<PPackVideoStreamData> packet;
  std::set<int32_t> fecRefs;  // keys of parities that cover this slot and wait
  bool received = false;
  uint32_t linkCount = 0;
  uint32_t restoredCount = 0;
  uint32_t resendCount = 0;
};

struct FecData {
  int32_t key = -1;
  bool released = false;
  std::shared_ptr<PPackVideoStreamData> packet;
  std::set<int32_t> members;  // sequence numbers covered
};

// Figures for traces and benchmarks: counters that never reset.
struct FecReceiverStats {
  uint32_t total_packets = 0;
  uint32_t loss_packets = 0;
  uint32_t link_recv_packets = 0;
  uint32_t restored_packets = 0;
  uint32_t resend_packets = 0;
  uint32_t dropped_parities = 0;  // malformed or beyond the limits
};

class FecReceiver {
 public:
  static constexpr int kWindow = 400;
  static constexpr int kBufferSize = 1076;

  explicit FecReceiver(FecReceiverOwner* owner);
  virtual ~FecReceiver();
  FecReceiver(const FecReceiver&) = delete;
  FecReceiver& operator=(const FecReceiver&) = delete;

  // True: pass the packet on to frame assembly (data packets); false: consumed (parity packets).
  bool onPacket(const std::shared_ptr<PPackVideoStreamData>& packet);

  // The counts are kept on the receiving thread and read by the statistics thread.
  uint32_t getLossPackets() const { return lossPackets_.load(std::memory_order_relaxed); }
  uint32_t getTotalPackets() const { return totalPackets_.load(std::memory_order_relaxed); }
  uint32_t getLinkRecvPackets() const { return linkRecvPackets_.load(std::memory_order_relaxed); }
  uint32_t getRestorePackets() const { return restorePackets_.load(std::memory_order_relaxed); }
  uint32_t getVideoResendPackets() const { return videoResendPackets_.load(std::memory_order_relaxed); }
  // Link-loss runs of length 1, 2, 3, 4 and 5 or more.
  std::array<uint32_t, 5> getLossDist() const;
  FecReceiverStats stats() const;

 private:
  // The slot of seq, sliding the window forward when seq lies beyond it; -1 when seq lies behind.
  int slotOf(uint16_t seq);
  // The slot of seq within the window as it is, or -1.
  int findSlot(uint16_t seq) const;
  void countHead();
  void popHead();
  void onDataPacket(const std::shared_ptr<PPackVideoStreamData>& packet);
  void onParityPacket(const std::shared_ptr<PPackVideoStreamData>& packet);
  void tryParity(int32_t key);
  void checkNormalData(int slot);
  void releaseParity(FecData& fec);
  void deleteReleased();
  void evictOld();
  std::shared_ptr<PPackVideoStreamData> rebuild(const FecData& fec, uint16_t missing);
  void destroySlot(int slot);

  FecReceiverOwner* owner_;
  std::atomic<uint32_t> lossPackets_{0};
  std::atomic<uint32_t> totalPackets_{0};
  std::atomic<uint32_t> linkRecvPackets_{0};
  std::atomic<uint32_t> restorePackets_{0};
  std::atomic<uint32_t> videoResendPackets_{0};
  std::atomic<uint32_t> droppedParities_{0};
  std::array<std::atomic<uint32_t>, 5> lossDist_{};
  uint16_t runLength_ = 0;

  std::map<int, std::unique_ptr<Packetdata>> packets_;  // slot -> record
  int headSlot_ = 0;
  int windowCount_ = 0;
  uint16_t baseSeq_ = 0;

  std::map<int, std::unique_ptr<FecData>> seats_;  // seat -> parity
  std::vector<int> releasedSeats_;                  // seats whose parity is released, to delete
  uint32_t fecCounter_ = 0;
  int32_t ageThreshold_ = 0;
  int32_t lastCleanup_ = -1;
  std::vector<uint8_t> xorBuffer_;
};

}  // namespace videosdk
