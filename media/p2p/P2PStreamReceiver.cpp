#include "media/p2p/P2PStreamReceiver.h"

#include <atomic>

#include "media/base/MediaLog.h"
#include "media/protocol/VideoStream.h"

namespace {
constexpr int32_t kP2PModule = 100;
std::atomic<uint32_t> gFetchCounter{0};
}  // namespace

P2PStreamReceiver::~P2PStreamReceiver() {
  for (auto& [seq, packet] : packets_) ReleaseProtocol(packet);
  packets_.clear();
  pending_.clear();
}

bool P2PStreamReceiver::isSeqJump(uint32_t seq, uint32_t now) const {
  return maxSeq_ != kNoSeq && !isEqualOrBiggerUint32(maxSeq_, seq) && now - lastRecvTime_ < 30001 &&
         seq - maxSeq_ > 100000;
}

bool P2PStreamReceiver::addPacket(ProtocolVideo* packet, uint32_t now) {
  const uint32_t seq = packet->Sequence();
  lastRecvTime_ = now;
  if (maxSeq_ == kNoSeq || isBiggerUint32(seq, maxSeq_)) maxSeq_ = seq;
  packets_[seq] = packet;
  if (packets_.size() <= kMaxPackets) return true;
  auto first = packets_.begin();
  const bool evictedOwn = first->second == packet;
  pending_.erase(first->first);
  ReleaseProtocol(first->second);
  packets_.erase(first);
  return !evictedOwn;
}

bool P2PStreamReceiver::checkJitter(ProtocolVideo* packet, uint32_t now) {
  const uint32_t ts = packet->Timestamp();
  const uint32_t seq = packet->Sequence();
  if (ts == 0 || packet->isUplinkResend()) return false;
  JitterDelayState& j = jitter_;
  if (j.m_firstRecvStamp == 0) {
    j.firstFrameIdx = packet->FrameIdx();
    j.firstSeq = seq;
    j.m_firstCapStamp = ts;
    // 0 marks "no anchor": an anchor at tick 0 is taken at tick 1.
    j.m_firstRecvStamp = now == 0 ? 1 : now;
    j.delay = 500;
    j.m_firstAddStamp = j.m_firstRecvStamp + 500;
    MediaLog(kMediaLogTrace, kP2PModule, "%u reset m_firstRecvStamp %u, m_firstCapStamp %u, m_firstAddStamp %u",
             ownerUid_, j.m_firstRecvStamp, j.m_firstCapStamp, j.m_firstAddStamp);
    return true;
  }
  if (j.lastFetchedSeq != 0 && isEqualOrBiggerUint32(j.lastFetchedSeq, seq)) return false;
  const int32_t jitter = int32_t((now - j.m_firstRecvStamp) - (ts - j.m_firstCapStamp));
  j.addSample(jitter);
  if (j.sampleCount < 201) {
    if (j.lateTest(jitter)) return false;
  } else {
    j.adjustWindow();
  }
  return true;
}

bool P2PStreamReceiver::addPendingPacket(ProtocolVideo* packet, uint32_t now) {
  if (!checkJitter(packet, now)) return false;
  pending_.insert_or_assign(packet->Sequence(), PendingVideoPacket(now, packet));
  return true;
}

void P2PStreamReceiver::fetchPendingPacket(std::vector<ProtocolVideo*>& out, uint32_t now) {
  JitterDelayState& j = jitter_;
  for (auto it = pending_.begin(); it != pending_.end();) {
    ProtocolVideo* p = it->second.packet;
    const uint32_t ts = p->Timestamp();
    const uint32_t seq = p->Sequence();
    if (ts == 0) {
      MediaLog(kMediaLogTrace, kP2PModule, "!!!bug, in func %s, packet %u", "fetchPendingPacket", seq);
      out.push_back(p);
      it = pending_.erase(it);
      continue;
    }
    if (j.m_firstRecvStamp == 0) break;
    const bool due = isEqualOrBiggerUint32(now - j.m_firstAddStamp, ts - j.m_firstCapStamp) ||
                     now - it->second.receiveTime >= 500;
    if (!due) break;
    if (gFetchCounter.fetch_add(1) % 50 == 0)
      MediaLog(kMediaLogTrace, kP2PModule, "%u cycle recv jitter, pkg %u-%u-%u, firstStamp %u-%u-%u, now %u",
               ownerUid_, seq, ts, it->second.receiveTime, j.m_firstCapStamp, j.m_firstRecvStamp,
               j.m_firstAddStamp, now);
    if (j.lastFetchedSeq == 0 || isBiggerUint32(seq, j.lastFetchedSeq)) j.lastFetchedSeq = seq;
    out.push_back(p);
    it = pending_.erase(it);
  }
}

void P2PStreamReceiver::fetchAllPendingPackets(std::vector<ProtocolVideo*>& out) {
  for (auto& [seq, p] : pending_) out.push_back(p.packet);
  pending_.clear();
}

void P2PStreamReceiver::collectRecentPackets(std::deque<ProtocolVideo*>& out, uint8_t ssid, uint8_t subStreamNum,
                                             uint32_t minSeq) const {
  if (subStreamNum == 0) return;
  int taken = 0;
  for (auto it = packets_.rbegin(); it != packets_.rend(); ++it) {
    if ((it->first >> 1) % subStreamNum != ssid) continue;
    if (it->first <= minSeq) break;
    out.push_front(it->second);
    if (++taken == 3) break;
  }
}
