/*
 * Files incoming data packets in a 400-slot ring and rebuilds a packet by XOR once a parity lacks
 * just one member. onPacket is the entry: a data packet fills its slot and retries the parities
 * that refer to it, while a parity takes a seat and is tried at once. Popping a filled slot
 * releases the parities waiting on it. A rebuilt packet re-enters onPacket through the owner,
 * inside the call that made it, so a released parity is first marked and erased later by
 * deleteReleased. The maps have no lock and belong to one thread; the counters are atomic.
 */
#include "media/videoengine/FecReceiver.h"

#include <algorithm>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/PPackVideoStreamData.h"

namespace videosdk {

namespace {

int32_t nowMs() { return int32_t(kivomobile::MachClock::instance()->tick()); }

constexpr int32_t kCleanupPeriodMs = 500;
// The flag bits of a member that rebuild takes back out of the parity's XOR; the other bits are
// masked off.
constexpr uint8_t kSegmentFlags = 0x30;

// Reads width bytes, lowest first: 0x34 0x12 gives 0x1234. The cast to uint8_t keeps a char of
// 0x80 or more from being sign-extended over the higher bytes. The caller must have checked that
// at + width lies inside s.
uint64_t getLe(const std::string& s, size_t at, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= uint64_t(uint8_t(s[at + size_t(i)])) << (8 * i);
  return v;
}

// A parity's header as read back; the member count m comes from the packet's FEC byte.
struct ParityHeader {
  uint16_t lengthXor;
  uint8_t frameTypeXor;
  uint32_t frameSeqXor;
  uint8_t codecXor;
  uint8_t segmentIndexXor;
  uint8_t flagsXor;
};

// The fields follow the m - 1 member offsets and take 10 bytes: with m = 5 they fill bytes 4 to 13
// and the XOR part starts at 14, which is m + 9. m must not be 0, or the offset wraps round.
ParityHeader readHeader(const std::string& payload, size_t m) {
  const size_t at = m - 1;
  return {uint16_t(getLe(payload, at, 2)),   uint8_t(getLe(payload, at + 2, 1)), uint32_t(getLe(payload, at + 3, 4)),
          uint8_t(getLe(payload, at + 7, 1)), uint8_t(getLe(payload, at + 8, 1)), uint8_t(getLe(payload, at + 9, 1))};
}

}  // namespace

// Accepted XOR parts are at most kBufferSize long, so after this reserve rebuild can refill the
// buffer without allocating.
FecReceiver::FecReceiver(FecReceiverOwner* owner) : owner_(owner) { xorBuffer_.reserve(kBufferSize); }

FecReceiver::~FecReceiver() = default;

int FecReceiver::findSlot(uint16_t seq) const {
  // The 16-bit subtraction carries the window across the wrap: base 65534 and seq 2 give d = 4,
  // slot 2 from the head. A seq 100 behind the base gives 65436, which the next check reads as
  // behind.
  const uint16_t d = uint16_t(seq - baseSeq_);
  if (d > 64536) return -1;
  const int k = d / 2;
  if (k >= kWindow) return -1;
  return (headSlot_ + k) % kWindow;
}

int FecReceiver::slotOf(uint16_t seq) {
  const uint16_t d = uint16_t(seq - baseSeq_);
  if (d > 64536) return -1;  // less than 1000 behind the window
  int k = d / 2;
  if (k >= kWindow) {
    // The window slides just far enough for seq to take its last place. With base 0, one slot in
    // use and seq 818, k is 409 and pops is 10: one slot is popped, nine are passed over as lost,
    // and the base becomes 20.
    const int pops = k - (kWindow - 1);
    int done = 0;
    while (done < pops && windowCount_ > 0) {
      popHead();
      ++done;
    }
    // Slots passed over without ever being in the window.
    const uint32_t passed = uint32_t(pops - done);
    totalPackets_ += passed;
    lossPackets_ += passed;
    // Added in 32 bits and capped, so a large jump can't wrap the run back to a small number.
    runLength_ = uint16_t(std::min<uint32_t>(uint32_t(runLength_) + passed, 0xFFFF));
    baseSeq_ = uint16_t(seq - 2 * (kWindow - 1));
    k = kWindow - 1;
  }
  windowCount_ = std::max(windowCount_, k + 1);
  return (headSlot_ + k) % kWindow;
}

// Adds the head slot to the total and to exactly one of loss, link, restored or resent, so the
// total stays the sum of those four. A slot is counted when it leaves the window, not when its
// packet arrives.
void FecReceiver::countHead() {
  ++totalPackets_;
  auto it = packets_.find(headSlot_);
  const Packetdata* rec = it == packets_.end() ? nullptr : it->second.get();
  if (!rec || !rec->received) {
    ++lossPackets_;
  } else if (rec->linkCount) {
    ++linkRecvPackets_;
  } else if (rec->restoredCount) {
    ++restorePackets_;
  } else if (rec->resendCount) {
    ++videoResendPackets_;
  }
  // Runs measure the link alone: a rebuilt or resent packet lengthens the run just as a lost one
  // does. The next link arrival ends it, and a run of 7 lands in the last bucket, index 4.
  if (rec && rec->received && rec->linkCount) {
    if (runLength_ != 0) ++lossDist_[size_t(std::min<int>(runLength_, 5) - 1)];
    runLength_ = 0;
  } else if (runLength_ < 0xFFFF) {
    ++runLength_;
  }
}

void FecReceiver::popHead() {
  if (windowCount_ <= 0) return;
  countHead();
  auto it = packets_.find(headSlot_);
  if (it != packets_.end() && it->second->received) destroySlot(headSlot_);
  headSlot_ = (headSlot_ + 1) % kWindow;
  baseSeq_ = uint16_t(baseSeq_ + 2);
  --windowCount_;
}

void FecReceiver::destroySlot(int slot) {
  auto it = packets_.find(slot);
  if (it == packets_.end()) return;
  // The references are moved out before the erase because releaseParity edits the fecRefs of the
  // slots it finds, which must not be the set being walked. These parities need this packet for
  // their XOR, so they can't be completed once it is gone.
  const std::set<int32_t> refs = std::move(it->second->fecRefs);
  packets_.erase(it);
  for (int32_t key : refs) {
    auto seat = seats_.find(int(uint32_t(key) % kWindow));
    if (seat != seats_.end() && seat->second->key == key) releaseParity(*seat->second);
  }
}

bool FecReceiver::onPacket(const std::shared_ptr<PPackVideoStreamData>& packet) {
  if (!packet) return false;
  const int32_t now = nowMs();
  if (lastCleanup_ == -1) {
    lastCleanup_ = now;
  } else if (now - lastCleanup_ > kCleanupPeriodMs) {
    evictOld();
    lastCleanup_ = now;
  }
  // Clears seats released by earlier work before this packet is handled.
  deleteReleased();
  if (packet->getFrameType() != 0) {
    onDataPacket(packet);
    return true;
  }
  onParityPacket(packet);
  return false;
}

void FecReceiver::onDataPacket(const std::shared_ptr<PPackVideoStreamData>& packet) {
  // A packet of an old frame isn't stored, yet onPacket still returns true for it, so it goes on
  // to frame assembly.
  if (int32_t(packet->frameSeq) < ageThreshold_) return;
  const int slot = slotOf(packet->seq);
  if (slot < 0) return;
  auto& rec = packets_[slot];
  if (!rec) rec = std::make_unique<Packetdata>();
  if (rec->received) return;  // a repeat: passed on, counted once
  if (packet->isResendPack()) {
    rec->resendCount = 1;
  } else if (packet->restored) {
    rec->restoredCount = 1;
  } else {
    rec->linkCount = 1;
  }
  // Must be set before checkNormalData, because tryParity counts members whose slot isn't marked
  // received as missing.
  rec->received = true;
  rec->packet = packet;
  checkNormalData(slot);
  deleteReleased();
}

void FecReceiver::onParityPacket(const std::shared_ptr<PPackVideoStreamData>& packet) {
  const size_t m = packet->getFecData();
  if (m == 0) {
    KIVO_RT_LOG('E', "fec packet but no fec data seq %d", packet->seq);
    return;
  }
  // Network input: a parity must hold its header, and its member count and XOR part must fit the buffers.
  // (The length it carries is checked once the missing packet's length is known.)
  const size_t header = m + 9;
  if (m > size_t(FecOverhead::kMaxMembers) || packet->payload.size() < header ||
      packet->payload.size() - header > size_t(kBufferSize)) {
    KIVO_RT_LOG('E', "fec packet seq %d dropped: %zu members, %zu bytes", packet->seq, m, packet->payload.size());
    ++droppedParities_;
    return;
  }
  // Seats are reused in turn, so a parity still waiting after 400 newer ones is released here to
  // make room.
  const int seat = int(fecCounter_ % kWindow);
  auto& fec = seats_[seat];
  if (fec && !fec->released) {
    KIVO_RT_LOG('E', "fec seat is not enough org seq %d , new seq %d ", fec->key, int32_t(fecCounter_));
    releaseParity(*fec);
  }
  fec = std::make_unique<FecData>();
  fec->key = int32_t(fecCounter_);
  fec->packet = packet;
  // The first member is the parity's own seq and each payload byte is the step to the next: seq
  // 100 with steps 2 and 4 covers 100, 102 and 106.
  uint16_t member = packet->seq;
  fec->members.insert(member);
  for (size_t i = 1; i < m; ++i) {
    member = uint16_t(member + uint8_t(packet->payload[i - 1]));
    fec->members.insert(member);
  }
  // Copied out because tryParity can re-enter onPacket, which may erase this seat and leave fec
  // dangling.
  const int32_t key = fec->key;
  tryParity(key);
  ++fecCounter_;
  deleteReleased();
}

void FecReceiver::tryParity(int32_t key) {
  auto seat = seats_.find(int(uint32_t(key) % kWindow));
  if (seat == seats_.end() || seat->second->key != key) return;
  FecData* fec = seat->second.get();
  // Walks a copy, since slotOf can pop a slot whose parities include this one, and releasing it
  // clears fec->members.
  const std::set<int32_t> members = fec->members;
  int missing = 0;
  int32_t lastMissing = -1;
  for (int32_t m : members) {
    const int slot = slotOf(uint16_t(m));
    if (fec->released) return;  // the window slid past a member it waited for
    if (slot < 0) {
      KIVO_RT_LOG('E', "packet %d  is not in queue but fec %d  refers", m, fec->packet->seq);
      missing = 0;
      break;
    }
    auto& rec = packets_[slot];
    // An empty record gives a missing member somewhere to hold the reference back to this parity.
    if (!rec) rec = std::make_unique<Packetdata>();
    if (!rec->received) {
      ++missing;
      lastMissing = m;
    }
  }
  if (missing == 0) {
    releaseParity(*fec);
    return;
  }
  if (missing == 1) {
    // The order matters: rebuild reads the member list that releaseParity clears, and the release
    // comes before the hand-over so that the re-entrant call no longer finds this parity.
    std::shared_ptr<PPackVideoStreamData> rebuilt = rebuild(*fec, uint16_t(lastMissing));
    releaseParity(*fec);
    // The rebuilt packet re-enters through the owner; nothing here is touched afterwards.
    if (rebuilt && owner_) owner_->onVideoPacket(std::move(rebuilt));
    return;
  }
  // With two or more missing, the key goes on the received members as well: an arrival triggers
  // another try, and popping a filled slot releases the parity.
  for (int32_t m : members) {
    const int slot = findSlot(uint16_t(m));
    if (slot < 0) continue;
    auto it = packets_.find(slot);
    if (it != packets_.end()) it->second->fecRefs.insert(key);
  }
}

void FecReceiver::checkNormalData(int slot) {
  auto it = packets_.find(slot);
  if (it == packets_.end()) return;
  const std::set<int32_t> keys = it->second->fecRefs;  // trying changes them
  for (int32_t key : keys) {
    auto seat = seats_.find(int(uint32_t(key) % kWindow));
    if (seat != seats_.end() && seat->second->key == key) tryParity(key);
  }
}

void FecReceiver::releaseParity(FecData& fec) {
  for (int32_t m : fec.members) {
    const int slot = findSlot(uint16_t(m));
    if (slot < 0) continue;
    auto it = packets_.find(slot);
    if (it != packets_.end()) it->second->fecRefs.erase(fec.key);
  }
  if (fec.key >= 0) releasedSeats_.push_back(int(uint32_t(fec.key) % kWindow));
  fec.released = true;
  // With the key at -1, lookups that still hold the old key no longer match this seat.
  fec.key = -1;
  fec.members.clear();
}

void FecReceiver::deleteReleased() {
  std::vector<int> seats;
  // A listed seat may have been given to a newer parity since, so the released mark is checked
  // again before erasing.
  seats.swap(releasedSeats_);
  for (int seat : seats) {
    auto it = seats_.find(seat);
    if (it != seats_.end() && it->second->released) seats_.erase(it);
  }
}

void FecReceiver::evictOld() {
  const int32_t lastPlay = owner_ ? owner_->lastPlaySeq() : -1;
  ageThreshold_ = lastPlay - 5;  // while the last played frame is 5 or less no frame counts as old
  if (lastPlay == -1) return;
  int steps = 0;
  int i = 0;
  // Looks past empty slots for the next received packet. If its frame is old, it is popped along
  // with the gaps before it. With threshold 15 and slots gap, gap, frame 10, frame 16, three are
  // popped, two of them as losses, and frame 16 ends the loop.
  while (steps < kWindow && windowCount_ > 0 && i < windowCount_) {
    ++steps;
    auto it = packets_.find((headSlot_ + i) % kWindow);
    if (it == packets_.end() || !it->second->received) {
      ++i;
      continue;
    }
    if (int32_t(it->second->packet->frameSeq) >= ageThreshold_) break;
    for (int n = 0; n <= i; ++n) popHead();
    i = 0;
  }
}

std::shared_ptr<PPackVideoStreamData> FecReceiver::rebuild(const FecData& fec, uint16_t missing) {
  const PPackVideoStreamData& parity = *fec.packet;
  const size_t m = parity.getFecData();
  const size_t header = m + 9;
  ParityHeader h = readHeader(parity.payload, m);
  const size_t xorLength = parity.payload.size() - header;
  xorBuffer_.assign(parity.payload.begin() + long(header), parity.payload.end());
  for (int32_t member : fec.members) {
    if (uint16_t(member) == missing) continue;
    const int slot = findSlot(uint16_t(member));
    if (slot < 0) continue;
    auto it = packets_.find(slot);
    if (it == packets_.end() || !it->second->received || !it->second->packet) continue;
    const PPackVideoStreamData& p = *it->second->packet;
    if (p.payload.empty()) continue;
    if (p.payload.size() > xorLength) return nullptr;  // inconsistent with the parity: nothing to rebuild
    // Taking out each present member leaves the missing one's values: lengths 700 and 900 travel
    // as 312, and 312 ^ 700 gives back 900. Payloads shorter than the XOR part act as if padded
    // with zeros.
    h.lengthXor ^= uint16_t(p.payload.size());
    h.frameTypeXor ^= p.frameFlag;
    h.frameSeqXor ^= p.frameSeq;
    h.codecXor ^= p.codecType;
    h.segmentIndexXor ^= p.segmentIndex;
    h.flagsXor ^= p.flag & kSegmentFlags;
    for (size_t b = 0; b < p.payload.size(); ++b) xorBuffer_[b] ^= uint8_t(p.payload[b]);
    KIVO_RT_LOG('D', "restore one packet elem frameseq %d, index %d , len %d, linkseq %d", int(p.frameSeq),
                int(p.segmentIndex), int(p.payload.size()), int(p.getLinkSeq()));
  }
  const uint8_t type = h.frameTypeXor & 7;
  // Type 0 would send the rebuilt packet back in as a parity, so just the two data types pass. The
  // length check keeps the copy below inside xorBuffer_.
  if (h.lengthXor == 0 || h.lengthXor > xorLength || (type != 1 && type != 2)) {
    ++droppedParities_;
    return nullptr;
  }
  auto packet = std::make_shared<PPackVideoStreamData>();
  packet->setFrameType(type);
  // The interleave mark travels in the frame-type byte: a rebuilt packet keeps its chain.
  if (h.frameTypeXor & PPackVideoStreamData::kInterleaveBit) packet->setInterleaveMode();
  if (parity.isP2pPacket()) packet->setP2pPacket();
  if (parity.isCongestionConrol()) packet->setCongestionControl();
  packet->restored = 1;
  packet->byte2 = parity.byte2;
  // The sequence number isn't among the XORed fields; it comes from the member list.
  packet->seq = missing;
  packet->frameSeq = h.frameSeqXor;
  packet->codecType = h.codecXor;
  if (h.flagsXor & PPackVideoStreamData::kHasSegmentIndex) packet->setSegmentIndex(h.segmentIndexXor);
  if (h.flagsXor & PPackVideoStreamData::kSegmentEnd) packet->setSegmentEnd();
  packet->payload.assign(reinterpret_cast<const char*>(xorBuffer_.data()), h.lengthXor);
  KIVO_RT_LOG('D', "restore one packet frame seq %d , index %d , frameType %d seq %d , restored len %d",
              int(packet->frameSeq), int(packet->segmentIndex), int(type), int(missing), int(h.lengthXor));
  return packet;
}

std::array<uint32_t, 5> FecReceiver::getLossDist() const {
  std::array<uint32_t, 5> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = lossDist_[i].load(std::memory_order_relaxed);
  return out;
}

// Each counter is loaded on its own, so figures read while packets arrive may be from slightly
// different moments.
FecReceiverStats FecReceiver::stats() const {
  FecReceiverStats s;
  s.total_packets = totalPackets_;
  s.loss_packets = lossPackets_;
  s.link_recv_packets = linkRecvPackets_;
  s.restored_packets = restorePackets_;
  s.resend_packets = videoResendPackets_;
  s.dropped_parities = droppedParities_;
  return s;
}

}  // namespace videosdk
