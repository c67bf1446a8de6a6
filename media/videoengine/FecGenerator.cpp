/*
 * Turns the packets of a frame into an output list of the same packets plus XOR parities.
 * setFecEnv fixes the configuration for the frame, addPacket queues packets in the ring, and
 * generate cuts the queue into groups or grids, oldest first. Forming one emits its packets,
 * builds parities in addParity and then frees the slots. P-frame packets too few for a code are
 * sent at once but stay in the ring, to be covered together with a later frame. Only the pending
 * configuration is locked; the rest belongs to the sender's thread.
 */
#include "media/videoengine/FecGenerator.h"

#include <algorithm>

#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/VideoId.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

namespace {

constexpr uint8_t kIGroups = 0x02;
constexpr uint8_t kIGrid = 0x01;
constexpr uint8_t kPGroups = 0x20;
constexpr uint8_t kPGrid = 0x10;
constexpr int kGroupSize = 5;
constexpr int kGridMax = 25;
// Only these flag bits enter a parity's XOR; a member's other flag bits are not carried.
constexpr uint8_t kSegmentFlags = 0x30;

// Writes the low width bytes of v, lowest first, so 0x0102 in two bytes becomes 02 01. The vector
// must already reach at + width.
void putLe(std::vector<uint8_t>& out, size_t at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

void PacketData::setData(uint16_t seq, uint8_t frameType, uint32_t frameSeq, uint8_t segmentIndex, uint8_t codec,
                         uint8_t flag) {
  info = PPackVideoStreamDataInfo();
  info.seq = seq;
  info.frameType = frameType;
  info.frameSeq = frameSeq;
  info.segmentIndex = segmentIndex;
  info.codec = codec;
  info.flag = flag;
}

// Each delta is the distance from the previous member, not from the first: 100, 102, 106 gives 0,
// 2, 4. The narrowing keeps this right across the 16-bit wrap, so 65534 followed by 0 gives 2, but
// neighbours must be less than 256 apart.
bool FecOverhead::add(uint16_t payloadLength, const PPackVideoStreamDataInfo& info) {
  if (count >= uint32_t(kMaxMembers)) return false;
  if (!started) {
    started = true;
    count = 0;
    lengthXor = payloadLength;
    frameTypeXor = info.frameType;
    frameSeqXor = info.frameSeq;
    codecXor = info.codec;
    segmentIndexXor = info.segmentIndex;
    flagsXor = info.flag & kSegmentFlags;
    firstSeq = lastSeq = info.seq;
  } else {
    lengthXor ^= payloadLength;
    frameTypeXor ^= info.frameType;
    frameSeqXor ^= info.frameSeq;
    codecXor ^= info.codec;
    segmentIndexXor ^= info.segmentIndex;
    flagsXor ^= info.flag & kSegmentFlags;
  }
  seqDeltas[count] = uint8_t(info.seq - lastSeq);
  lastSeq = info.seq;
  ++count;
  return true;
}

// videoId may be null. It is kept as a raw pointer and read for each parity, so it must outlive
// the generator.
FecGenerator::FecGenerator(const VideoId* videoId) : videoId_(videoId) {
  parity_.reserve(kParityBufferSize);
  output_.reserve(64);
}

FecGenerator::~FecGenerator() = default;

void FecGenerator::setFecConfig(const FecConfig& config) {
  platform::MutexLock lock(configLock_);
  config.copyTo(pending_);
}

void FecGenerator::getFecConfig(FecConfig& config) {
  platform::MutexLock lock(configLock_);
  pending_.copyTo(config);
}

// The configuration is copied once here, so that a change from another thread cannot switch codes
// halfway through a frame.
void FecGenerator::setFecEnv(uint8_t streamByte, uint8_t frameType, uint32_t frameSeq) {
  env_.streamByte = streamByte;
  env_.frameType = frameType;
  env_.frameSeq = frameSeq;
  platform::MutexLock lock(configLock_);
  pending_.copyTo(active_);
  addingFrame_ = false;
}

void FecGenerator::flushPFrames() {
  output_.clear();
  addingFrame_ = false;
  if (env_.frameType == 1) runPFrame(env_.frameSeq);
}

// The count comes back as n on each path, so parities are not included in it.
int FecGenerator::getPacketNum(int n) {
  if (env_.frameType == 1) {
    if (active_.fecCalType & kIGroups) return IFrameGenerator::onRecvMPlus1IFrame(n);
    if (active_.fecCalType & kIGrid) return IFrameGenerator::onRecvMPlusNIFrame(n);
    return n;
  }
  if (env_.frameType == 2) return PFrameGenerator::onRecvPFrame(n);
  return n;
}

// Slots are allocated on first use and then reused.
PacketData& FecGenerator::slot(int s) {
  auto& d = ring_[size_t(s)];
  if (!d) d = std::make_unique<PacketData>();
  return *d;
}

void FecGenerator::addPacket(std::shared_ptr<PPackVideoStreamData> packet) {
  if (!packet) return;
  if (!addingFrame_) {
    // The caller has sent what flushPFrames left; groups closed early for room join this frame's output.
    output_.clear();
    addingFrame_ = true;
  }
  if (heldCount_ >= kSlots) closeForRoom();
  PacketData& d = slot(slotAt(heldCount_));
  // The fields must be copied before the pointer is moved into the slot below.
  d.setData(packet->seq, packet->frameFlag, packet->frameSeq, packet->segmentIndex, packet->codecType,
            packet->flag);
  d.packet = std::move(packet);
  d.emitted = false;
  ++heldCount_;
}

void FecGenerator::closeForRoom() {
  // A frame too large for the ring: close what the frame's code allows now instead of overwriting slots.
  ++stats_.early_closed_groups;
  const uint8_t bits = active_.fecCalType;
  const bool iFrame = env_.frameType == 1;
  const bool pFrame = env_.frameType == 2;
  // The strict comparisons leave a last part for generate to close. With 40 held, group mode
  // closes seven groups and keeps 5; grid mode closes one grid of 25 and keeps 15.
  if ((iFrame && (bits & kIGroups)) || (pFrame && (bits & kPGroups))) {
    while (heldCount_ > kGroupSize) formGroup(kGroupSize);
  } else if ((iFrame && (bits & kIGrid)) || (pFrame && (bits & kPGrid))) {
    while (heldCount_ > kGridMax) formGrid(kGridMax);
  } else {
    passThrough();
  }
}

void FecGenerator::generate() {
  // With no packet added, addPacket has not cleared what flushPFrames left, so it is done here to
  // avoid sending it twice.
  if (!addingFrame_) output_.clear();
  addingFrame_ = false;
  if (env_.frameType == 1) {
    runIFrame();
  } else if (env_.frameType == 2) {
    runPFrame(env_.frameSeq);
  } else {
    KIVO_RT_LOG('E', "unknown frame type %d ", env_.frameType);
    // Nothing goes out, but the slots are freed so that later frames still find room.
    release(heldCount_);
  }
}

std::vector<std::shared_ptr<PPackVideoStreamData>> FecGenerator::takeOutput() {
  std::vector<std::shared_ptr<PPackVideoStreamData>> out;
  out.swap(output_);
  return out;
}

void FecGenerator::emit(PacketData& d, uint32_t addDelay) {
  // A held-back P packet comes through here again when its group forms. The emitted mark stops a
  // second send and leaves its delay at 0.
  if (d.emitted || !d.packet) return;
  d.packet->addDelay = addDelay;
  output_.push_back(d.packet);
  d.emitted = true;
}

// Drops the oldest n slots and moves the base round the ring: base 38 with n = 4 ends at 2.
// Packets already in output_ live on through their shared pointers.
void FecGenerator::release(int n) {
  for (int i = 0; i < n; ++i) {
    auto& d = ring_[size_t(baseSlot_)];
    if (d) {
      d->packet.reset();
      d->emitted = false;
    }
    baseSlot_ = (baseSlot_ + 1) % kSlots;
  }
  heldCount_ -= n;
}

void FecGenerator::passThrough() {
  for (int i = 0; i < heldCount_; ++i) emit(slot(slotAt(i)), 0);
  release(heldCount_);
}

void FecGenerator::runIFrame() {
  const uint8_t bits = active_.fecCalType;
  if (bits & kIGroups) {
    while (heldCount_ > kGroupSize) formGroup(kGroupSize);
    if (heldCount_ > 0) formGroup(heldCount_);
  } else if (bits & kIGrid) {
    while (heldCount_ > kGridMax) formGrid(kGridMax);
    if (heldCount_ > 0) formGrid(heldCount_);
  } else {
    passThrough();
  }
}

void FecGenerator::runPFrame(uint32_t frameSeq) {
  const uint8_t bits = active_.fecCalType;
  const bool groups = bits & kPGroups;
  if (!groups && !(bits & kPGrid)) {
    passThrough();
    return;
  }
  if (groups) {
    while (heldCount_ > kGroupSize - 1) formGroup(kGroupSize);
  } else {
    while (heldCount_ > kGridMax) formGrid(kGridMax);
  }
  if (heldCount_ == 0) return;
  // The oldest held packet decides. If it belongs to this frame, all the rest do too and can wait.
  // If it is older, it has waited once already, so everything held is closed now: 1 old and 1 new
  // packet form a group of 2.
  if (slot(baseSlot_).info.frameSeq == frameSeq) {
    // Too few for a code of their own: they go out now and join the first group of a later frame.
    for (int i = 0; i < heldCount_; ++i) emit(slot(slotAt(i)), 0);
    return;
  }
  if (groups) {
    formGroup(heldCount_);
  } else {
    formGrid(heldCount_);
  }
}

// n must be 1 to 5, the size of members. The parity is built before release, which clears the
// slots it reads.
void FecGenerator::formGroup(int n) {
  int members[kGroupSize];
  for (int i = 0; i < n; ++i) {
    members[i] = slotAt(i);
    emit(slot(members[i]), uint32_t(10 * n));
  }
  addParity(members, n);
  release(n);
}

// Picks the smallest listed grid that holds n packets, 1 to 25, by counting the thresholds below
// n. For n = 7, 4 and 6 are below, so index 2 gives 3 x 3 with two empty cells and a delay of 10 *
// (9 + 3 + 3) = 150.
void FecGenerator::formGrid(int n) {
  static constexpr int kThresholds[] = {4, 6, 9, 12, 16, 20};
  static constexpr int kRows[] = {2, 2, 3, 3, 4, 4, 5};
  static constexpr int kCols[] = {2, 3, 3, 4, 4, 5, 5};
  int index = 0;
  for (int t : kThresholds) index += t < n ? 1 : 0;
  const int rows = kRows[index], cols = kCols[index], cells = rows * cols;
  heldCount_ += cells - n;  // the empty cells are counted while the grid is formed
  for (int c = 0; c < cells; ++c) {
    if (c < n) emit(slot(slotAt(c)), uint32_t(10 * (cells + rows + cols)));
    int members[5];
    // Cells fill row by row, so a row's parity follows its last cell. Empty cells are left out,
    // and a row without packets gets no parity.
    if ((c + 1) % cols == 0) {
      int m = 0;
      for (int k = c - cols + 1; k <= c; ++k) {
        if (k < n) members[m++] = slotAt(k);
      }
      if (m > 0) addParity(members, m);
    }
    // Columns are complete only in the last row, so their parities come out there, one per cell.
    // Three packets in 2 x 2 end with column 0, then row 1, then column 1.
    if (c / cols == rows - 1) {
      int m = 0;
      for (int k = c % cols; k < cells; k += cols) {
        if (k < n) members[m++] = slotAt(k);
      }
      if (m > 0) addParity(members, m);
    }
  }
  release(cells);
}

// The payload is m - 1 deltas, 10 bytes of XORed header fields, then the XOR of the payloads,
// hence m + 9 bytes before the data. Payload sizes must fit 16 bits for lengthXor.
void FecGenerator::addParity(const int* members, int m) {
  parityLength_ = 0;
  overhead_.reset();
  const size_t header = size_t(m) + 9;
  parity_.assign(header, 0);
  for (int i = 0; i < m; ++i) {
    const PacketData& d = slot(members[i]);
    const std::string& payload = d.packet->payload;
    overhead_.add(uint16_t(payload.size()), d.info);
    const size_t len = payload.size();
    // Bytes past the longest payload so far are appended unchanged, as if the shorter ones were
    // padded with zeros. After payloads of 3 and 5 bytes, the first 3 are XORed and the last 2
    // copied.
    const size_t common = std::min(size_t(parityLength_), len);
    for (size_t b = 0; b < common; ++b) parity_[header + b] ^= uint8_t(payload[b]);
    for (size_t b = common; b < len; ++b) parity_.push_back(uint8_t(payload[b]));
    parityLength_ = int(std::max(size_t(parityLength_), len));
  }
  const int count = int(overhead_.count);
  // The first delta is 0 and is left out; the parity's own seq names the first member, and the
  // others follow by adding deltas.
  for (int i = 1; i < count; ++i) parity_[size_t(i - 1)] = overhead_.seqDeltas[size_t(i)];
  size_t at = size_t(count) - 1;
  putLe(parity_, at, overhead_.lengthXor, 2);
  putLe(parity_, at + 2, overhead_.frameTypeXor, 1);
  putLe(parity_, at + 3, overhead_.frameSeqXor, 4);
  putLe(parity_, at + 7, overhead_.codecXor, 1);
  putLe(parity_, at + 8, overhead_.segmentIndexXor, 1);
  putLe(parity_, at + 9, overhead_.flagsXor, 1);

  auto parity = std::make_shared<PPackVideoStreamData>();
  parity->setFrameType(0);
  if (videoId_ && videoId_->featureP2pInServer()) parity->setP2pPacket();
  if (CongestionControlSettings::instance().mode() != 0) {
    parity->setCongestionControl();
    parity->setTimestamp(0);
  }
  parity->byte2 = env_.streamByte;
  parity->seq = overhead_.firstSeq;
  parity->frameSeq = 0;
  parity->codecType = 0;
  parity->setFecData(uint8_t(count));
  parity->payload.assign(reinterpret_cast<const char*>(parity_.data()), header + size_t(parityLength_));
  KIVO_RT_LOG('D', "generate fec seq = %d fecData:%u", parity->seq, unsigned(count));
  output_.push_back(std::move(parity));
  ++stats_.parity_packets;
  // In a grid a packet counts twice, once for its row and once for its column.
  stats_.protected_packets += uint32_t(count);
}

}  // namespace videosdk
