/*
 * Finds NAL units in a caller's buffer and reads sequence parameter sets and slice headers from
 * them bit by bit. Locate sets a unit's bounds, and the bit readers then draw their bytes through
 * NextByte, which drops emulation-prevention bytes and yields zeros past the end. Running out of
 * data therefore shows up as an unreadable Exp-Golomb code that sets a sticky overrun flag, which
 * the parsers test before trusting values. A slice header can only be read with the frame number
 * width and frame_mbs_only flag of its sequence parameter set, so that set has to be parsed first.
 */
#include "media/codec/H264Parser.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Largest picture side, in pixels, the library accepts from a sequence parameter set.
constexpr int64_t kMaxPictureSide = 2000;
// Bounds the syntax itself sets; larger values only come from damaged or hostile input.
constexpr uint32_t kMaxLog2FrameNumMinus4 = 12;
// This limit and the next one bound loops; a single ue(v) code could otherwise ask for about four
// billion rounds.
constexpr uint32_t kMaxPocCycleLength = 255;
constexpr uint32_t kMaxCpbCountMinus1 = 31;
constexpr uint32_t kMaxPicOrderCntType = 2;

}  // namespace

NALUnit::NALUnit(const NALUnit& other) : start_(other.start_), length_(other.length_) {}

// Assignment leaves the target's own prefix_ as it was, and assigning a unit to itself does not
// rewind the reader.
NALUnit& NALUnit::operator=(const NALUnit& other) {
  if (this != &other) {
    start_ = other.start_;
    length_ = other.length_;
    RewindBits();
  }
  return *this;
}

bool NALUnit::FindStartCode(const uint8_t*& position, int32_t& remaining, const uint8_t*& zeroStart) {
  zeroStart = nullptr;
  const uint8_t* p = position;
  int32_t left = remaining;
  // Four bytes are needed: the three of the start code and one of the unit behind it. In 00 00 00
  // 01 65 the match comes at the second byte, while zeroStart stays on the first. On failure
  // position and remaining are unchanged, but zeroStart may point at trailing zeros.
  while (left >= 4) {
    if (p[0] != 0) {
      zeroStart = nullptr;
    } else {
      if (zeroStart == nullptr) zeroStart = p;
      if (p[1] == 0 && p[2] == 1) {
        position = p + 3;
        remaining = left - 3;
        return true;
      }
    }
    ++p;
    --left;
  }
  return false;
}

bool NALUnit::Locate(const uint8_t* buffer, int32_t space, int32_t lengthSize, bool lastRunsToEnd) {
  length_ = 0;
  RewindBits();
  if (buffer == nullptr || space < 0) return false;
  if (lengthSize > 0) {
    prefix_ = buffer;
    if (lengthSize > 4 || lengthSize > space) return false;
    uint64_t declared = 0;
    for (int i = 0; i < lengthSize; ++i) declared = (declared << 8) | buffer[i];
    // The sum is taken in 64 bits because a 4-byte length near 4294967295 would wrap in 32 and
    // pass the check. A declared length of 0 is accepted and gives an empty unit.
    if (declared + uint64_t(lengthSize) > uint64_t(space)) return false;
    start_ = buffer + lengthSize;
    length_ = int32_t(declared);
    return true;
  }
  const uint8_t* position = buffer;
  int32_t remaining = space;
  const uint8_t* zeroStart = nullptr;
  if (!FindStartCode(position, remaining, zeroStart)) return false;
  start_ = position;
  prefix_ = zeroStart;
  const uint8_t* next = position;
  int32_t nextRemaining = remaining;
  const uint8_t* nextZero = nullptr;
  if (FindStartCode(next, nextRemaining, nextZero)) {
    // The unit ends where the zero run before the next start code begins, so zeros padding the gap
    // are not counted as payload.
    length_ = int32_t(nextZero - start_);
    return true;
  }
  if (!lastRunsToEnd) return false;
  length_ = remaining;
  return true;
}

void NALUnit::RewindBits() {
  bytePos_ = 0;
  bitsLeft_ = 0;
  zeroRun_ = 0;
  overrun_ = false;
}

uint8_t NALUnit::NextByte() {
  if (start_ == nullptr || bytePos_ >= length_) return 0;
  uint8_t b = start_[bytePos_++];
  if (b == 0) {
    ++zeroRun_;
    // After two zeros a 3 is only an escape: 00 00 03 01 is delivered as 00 00 01. The run
    // restarts at 0 so that zeros after the escape are counted afresh.
    if (zeroRun_ == 2 && bytePos_ < length_ && start_[bytePos_] == 3) {
      ++bytePos_;
      zeroRun_ = 0;
    }
  } else {
    zeroRun_ = 0;
  }
  return b;
}

uint32_t NALUnit::ReadBit() {
  if (bitsLeft_ == 0) {
    curByte_ = NextByte();
    bitsLeft_ = 8;
  }
  --bitsLeft_;
  return (curByte_ >> bitsLeft_) & 1u;
}

uint32_t NALUnit::ReadBits(int n) {
  if (n > 32) n = 32;
  uint64_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 1) | ReadBit();
  return uint32_t(value);
}

uint32_t NALUnit::ReadUE() {
  int leadingZeros = 0;
  while (ReadBit() == 0) {
    // Zeros are also what the reader yields past the end, so this limit is what stops the loop on
    // a truncated unit.
    if (++leadingZeros > 31) {
      overrun_ = true;
      return 0;
    }
  }
  // The loop has already consumed the 1 bit. For 00101 there are two leading zeros, the remaining
  // bits 01 read as 1, and the result is 1 + 3 = 4.
  return ReadBits(leadingZeros) + uint32_t((uint64_t(1) << leadingZeros) - 1);
}

int32_t NALUnit::ReadSE() {
  uint64_t v = ReadUE();
  int64_t magnitude = int64_t((v + 1) / 2);
  // Codes 1, 2, 3, 4 become 1, -1, 2, -2.
  return int32_t((v & 1) != 0 ? magnitude : -magnitude);
}

void NALUnit::SkipBits(int n) {
  if (n <= 0) return;
  if (n <= bitsLeft_) {
    bitsLeft_ -= n;
    return;
  }
  n -= bitsLeft_;
  bitsLeft_ = 0;
  // Whole bytes still go through NextByte, since moving bytePos_ directly would count escape bytes
  // as payload. With 3 bits left, skipping 13 uses those 3, one full byte and 2 bits of the next,
  // leaving 6.
  while (n >= 8) {
    NextByte();
    n -= 8;
  }
  if (n > 0) {
    curByte_ = NextByte();
    bitsLeft_ = 8 - n;
  }
}

void SeqParamSet::SkipScalingList(NALUnit& unit, int entries) {
  int64_t last = 8;
  int64_t next = 8;
  for (int i = 0; i < entries; ++i) {
    // Once next becomes 0 the list carries no more codes, so reading on would lose the position.
    // From last = 8, a delta of -8 gives 256 % 256 = 0 and ends it.
    if (next != 0) next = (last + int64_t(unit.ReadSE()) + 256) % 256;
    if (next != 0) last = next;
  }
}

bool SeqParamSet::SkipHRD(NALUnit& unit) {
  uint32_t count = unit.ReadUE();
  if (count > kMaxCpbCountMinus1) return false;
  unit.ReadBits(4);
  unit.ReadBits(4);
  // The coded count is one less than the number of entries, hence <=.
  for (uint32_t i = 0; i <= count; ++i) {
    unit.ReadUE();
    unit.ReadUE();
    unit.ReadBit();
  }
  for (int i = 0; i < 4; ++i) unit.ReadBits(5);
  return true;
}

bool SeqParamSet::ParseVUI(NALUnit& unit) {
  if (unit.ReadBit() != 0) {
    // The value 255 announces an explicit aspect ratio, sent as two 16-bit numbers.
    if (unit.ReadBits(8) == 255) {
      unit.ReadBits(16);
      unit.ReadBits(16);
    }
  }
  if (unit.ReadBit() != 0) unit.SkipBits(1);
  if (unit.ReadBit() != 0) {
    unit.ReadBits(3);
    unit.ReadBit();
    if (unit.ReadBit() != 0) {
      for (int i = 0; i < 3; ++i) unit.ReadBits(8);
    }
  }
  if (unit.ReadBit() != 0) {
    unit.ReadUE();
    unit.ReadUE();
  }
  if (unit.ReadBit() != 0) {
    int32_t unitsInTick = int32_t(unit.ReadBits(32));
    int32_t timeScale = int32_t(unit.ReadBits(32));
    unit.SkipBits(1);
    // Only a positive tick and scale give a rate; anything else leaves 0 (no ceiling known).
    maxFps_ = 0;
    if (unitsInTick > 0 && timeScale > 0) {
      // A tick lasts one field, hence the 2: 60000 / (2 * 1001) is about 29.97, which rounds up to
      // 30.
      float fps = float(timeScale) / (2.0f * float(unitsInTick));
      maxFps_ = uint32_t(std::ceil(fps));
    }
  }
  bool nal = unit.ReadBit() != 0;
  if (nal && !SkipHRD(unit)) return false;
  bool vcl = unit.ReadBit() != 0;
  if (vcl && !SkipHRD(unit)) return false;
  // This bit is present once if either HRD block was, not once for each.
  if (nal || vcl) unit.SkipBits(1);
  unit.SkipBits(1);
  if (unit.ReadBit() != 0) {
    unit.SkipBits(1);
    for (int i = 0; i < 6; ++i) unit.ReadUE();
  }
  return true;
}

bool SeqParamSet::Parse(NALUnit& unit) {
  if (unit.Type() != kNalSps) return false;
  unit.RewindBits();
  unit.SkipBits(8);
  profile_ = int32_t(unit.ReadBits(8));
  constraintFlags_ = uint8_t(unit.ReadBits(8));
  level_ = int32_t(unit.ReadBits(8));
  unit.ReadUE();
  if (profile_ == 100 || profile_ == 110 || profile_ == 122 || profile_ == 144) {
    if (unit.ReadUE() == 3) unit.SkipBits(1);
    unit.ReadUE();
    unit.ReadUE();
    unit.SkipBits(1);
    if (unit.ReadBit() != 0) {
      for (int i = 0; i < 8; ++i) {
        if (unit.ReadBit() != 0) SkipScalingList(unit, i < 6 ? 16 : 64);
      }
    }
  }
  uint32_t log2FrameNumMinus4 = unit.ReadUE();
  if (unit.Overrun() || log2FrameNumMinus4 > kMaxLog2FrameNumMinus4) return false;
  frameBits_ = int32_t(log2FrameNumMinus4) + 4;

  uint32_t pocType = unit.ReadUE();
  if (unit.Overrun() || pocType > kMaxPicOrderCntType) return false;
  if (pocType == 0) {
    unit.ReadUE();
  } else if (pocType == 1) {
    unit.SkipBits(1);
    unit.ReadSE();
    unit.ReadSE();
    uint32_t cycle = unit.ReadUE();
    if (unit.Overrun() || cycle > kMaxPocCycleLength) return false;
    for (uint32_t i = 0; i < cycle; ++i) unit.ReadSE();
  }
  maxRefFrames_ = int32_t(unit.ReadUE());
  unit.SkipBits(1);

  // Sizes are coded in macroblocks minus one: 10 means 11 * 16 = 176 pixels. The 64-bit arithmetic
  // keeps a huge code from wrapping to a small size that would pass the limit.
  int64_t width = (int64_t(unit.ReadUE()) + 1) * 16;
  int64_t height = (int64_t(unit.ReadUE()) + 1) * 16;
  if (unit.Overrun()) return false;
  width_ = int32_t(std::min<int64_t>(width, INT32_MAX));
  height_ = int32_t(std::min<int64_t>(height, INT32_MAX));
  if (width > kMaxPictureSide || height > kMaxPictureSide) return false;

  frameMbsOnly_ = uint8_t(unit.ReadBit());
  if (frameMbsOnly_ == 0) unit.SkipBits(1);
  unit.SkipBits(1);
  for (int32_t& c : crop_) c = 0;
  if (unit.ReadBit() != 0) {
    // Read order: left, right, top, bottom.
    static const int kOrder[4] = {0, 2, 1, 3};
    // Crop values count units of two luma samples, and kOrder moves them into the left, top,
    // right, bottom order of crop_.
    for (int index : kOrder) crop_[index] = int32_t(uint32_t(unit.ReadUE()) * 2u);
  }
  if (frameMbsOnly_ == 0) {
    // With field coding allowed, the coded height counts rows of one field. A code of 33 gives 544
    // and so 1088 rows, and the vertical crops double with it.
    height_ *= 2;
    crop_[1] = int32_t(uint32_t(crop_[1]) * 2u);
    crop_[3] = int32_t(uint32_t(crop_[3]) * 2u);
  }
  if (unit.ReadBit() != 0 && !ParseVUI(unit)) return false;
  // Catches an unreadable code among the crop and VUI values, which are not checked one by one.
  return !unit.Overrun();
}

bool SliceHeader::Parse(NALUnit& unit, bool frameMbsOnly) {
  int type = unit.Type();
  if (type != kNalSliceNonIdr && type != kNalSlicePartitionA && type != kNalSliceIdr) return false;
  unit.RewindBits();
  unit.SkipBits(8);
  unit.ReadUE();
  uint32_t sliceType = unit.ReadUE();
  ppsId_ = unit.ReadUE();
  if (unit.Overrun() || sliceType > 9) return false;
  static const int32_t kMapped[5] = {kSliceTypeP, kSliceTypeB, kSliceTypeI, kSliceTypeSP, kSliceTypeSI};
  // Types 5 to 9 repeat 0 to 4, so 7 maps like 2, to I.
  sliceType_ = kMapped[sliceType % 5];
  frameNum_ = frameBits_ > 0 ? unit.ReadBits(frameBits_) : 0;
  // All ones means a whole frame; for a field picture the second bit replaces it with 0 for top or
  // 1 for bottom.
  bottomField_ = 0xFFFFFFFFu;
  if (!frameMbsOnly && unit.ReadBit() == 1) bottomField_ = unit.ReadBit();
  return true;
}
