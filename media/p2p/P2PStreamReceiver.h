#pragma once
// The receive side of one video stream from peers: the last 2000 packets (for relaying to new subscribers
// and recognising duplicates), and a jitter buffer that holds peer packets back until their capture time,
// offset by an adaptive play-out delay, is reached.
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "media/p2p/P2PRecords.h"

class ProtocolVideo;

struct PendingVideoPacket {
  PendingVideoPacket(uint32_t receiveTime, ProtocolVideo* packet) : receiveTime(receiveTime), packet(packet) {}
  uint32_t receiveTime;
  ProtocolVideo* packet;
};

class P2PStreamReceiver {
 public:
  static constexpr size_t kMaxPackets = 2000;

  P2PStreamReceiver() = default;
  ~P2PStreamReceiver();
  P2PStreamReceiver(const P2PStreamReceiver&) = delete;
  P2PStreamReceiver& operator=(const P2PStreamReceiver&) = delete;

  void setOwnerUid(uint32_t uid) { ownerUid_ = uid; }
  bool hasPacket(uint32_t seq) const { return packets_.count(seq) != 0; }
  bool isSeqJump(uint32_t seq, uint32_t now) const;
  // Takes the packet; false only when the store evicted the packet just added.
  bool addPacket(ProtocolVideo* packet, uint32_t now);
  // True: held back (still owned by this receiver); false: the caller hands it on at once.
  bool addPendingPacket(ProtocolVideo* packet, uint32_t now);
  bool checkJitter(ProtocolVideo* packet, uint32_t now);
  void fetchPendingPacket(std::vector<ProtocolVideo*>& out, uint32_t now);
  void fetchAllPendingPackets(std::vector<ProtocolVideo*>& out);
  void collectRecentPackets(std::deque<ProtocolVideo*>& out, uint8_t ssid, uint8_t subStreamNum, uint32_t minSeq) const;
  void setMaxDelay(uint32_t ms) { jitter_.setMax(ms); }

  const JitterDelayState& jitter() const { return jitter_; }
  uint32_t maxSeq() const { return maxSeq_; }
  size_t packetCount() const { return packets_.size(); }
  size_t pendingCount() const { return pending_.size(); }

 private:
  JitterDelayState jitter_;
  uint32_t maxSeq_ = kNoSeq;
  uint32_t lastRecvTime_ = 0;
  uint32_t ownerUid_ = 0xFFFFFFFFu;
  std::map<uint32_t, ProtocolVideo*> packets_;
  std::map<uint32_t, PendingVideoPacket> pending_;
};
