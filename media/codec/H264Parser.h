#pragma once
// Reads just enough of an H.264 elementary stream for the library's own needs: locating NAL units (start
// codes or big-endian length prefixes), reading their payload bit by bit without the emulation-prevention
// bytes, and parsing sequence parameter sets and slice headers. Nothing here allocates: the classes point
// into a buffer the caller owns.
#include <cstdint>

// H.264 NAL unit types the library looks at.
inline constexpr int kNalSliceNonIdr = 1;
inline constexpr int kNalSlicePartitionA = 2;
inline constexpr int kNalSliceIdr = 5;
inline constexpr int kNalSei = 6;
inline constexpr int kNalSps = 7;
inline constexpr int kNalPps = 8;

class NALUnit {
 public:
  NALUnit() = default;
  // Copies the unit's bounds and rewinds the bit reader (the framing position is not copied).
  NALUnit(const NALUnit& other);
  NALUnit& operator=(const NALUnit& other);
  virtual ~NALUnit() = default;

  // Finds the first unit in `space` bytes at `buffer`. lengthSize > 0: a big-endian length of that many
  // bytes (at most 4) frames the unit. Otherwise Annex B start codes frame it, and the last unit of the
  // buffer (no start code after it) is found only with lastRunsToEnd. The next unit is found by calling
  // again from Start() + Length().
  bool Locate(const uint8_t* buffer, int32_t space, int32_t lengthSize, bool lastRunsToEnd);

  const uint8_t* Prefix() const { return prefix_; }
  const uint8_t* Start() const { return start_; }
  int32_t Length() const { return length_; }
  // nal_unit_type; 0 for an empty unit.
  int Type() const { return start_ != nullptr && length_ > 0 ? (start_[0] & 0x1F) : 0; }

  // The bit reader over the payload. Past the end every byte reads 0.
  void RewindBits();
  uint8_t NextByte();
  uint32_t ReadBit();
  uint32_t ReadBits(int n);  // n <= 32, most significant first
  // ue(v). A code of more than 31 leading zero bits (which includes running off the end of the payload)
  // cannot be a value of this syntax: it reads as 0 and marks the reader as overrun.
  uint32_t ReadUE();
  int32_t ReadSE();
  void SkipBits(int n);
  // True once ReadUE met a code it could not read; cleared by RewindBits.
  bool Overrun() const { return overrun_; }
  int BitsLeft() const { return bitsLeft_; }

  // Looks for 00 00 01 with at least one byte after it, from `position` over `remaining` bytes. On
  // success moves both past it. zeroStart is the first zero byte of the start code's zero run.
  static bool FindStartCode(const uint8_t*& position, int32_t& remaining, const uint8_t*& zeroStart);

 private:
  const uint8_t* prefix_ = nullptr;
  const uint8_t* start_ = nullptr;
  int32_t length_ = 0;
  int32_t bytePos_ = 0;
  int32_t bitsLeft_ = 0;
  uint8_t curByte_ = 0;
  int32_t zeroRun_ = 0;
  bool overrun_ = false;
};

class SeqParamSet {
 public:
  // False when the unit is not a sequence parameter set, uses a picture-order-count type above 2, is
  // wider or taller than 2000 pixels, or holds a value no stream can carry. Fields read before a failure
  // keep their values.
  bool Parse(NALUnit& unit);

  int32_t EncodedWidth() const { return width_; }
  int32_t EncodedHeight() const { return height_; }
  uint32_t MaxFps() const { return maxFps_; }
  int32_t FrameBits() const { return frameBits_; }
  bool Interlaced() const { return frameMbsOnly_ == 0; }
  int32_t Profile() const { return profile_; }
  int32_t Level() const { return level_; }
  uint8_t ConstraintFlags() const { return constraintFlags_; }
  int32_t MaxRefFrames() const { return maxRefFrames_; }
  // Left, top, right, bottom, in luma samples.
  const int32_t* Crop() const { return crop_; }

 private:
  static void SkipScalingList(NALUnit& unit, int entries);
  // False for a count of coded picture buffers the syntax cannot hold.
  static bool SkipHRD(NALUnit& unit);
  bool ParseVUI(NALUnit& unit);

  int32_t frameBits_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t crop_[4] = {0, 0, 0, 0};
  uint8_t frameMbsOnly_ = 1;
  int32_t maxRefFrames_ = 0;
  int32_t profile_ = 0;
  int32_t level_ = 0;
  uint8_t constraintFlags_ = 0;
  uint32_t maxFps_ = 0;
};

// Slice types after mapping: 1 I, 2 P, 3 B, 5 SI, 6 SP.
inline constexpr int32_t kSliceTypeI = 1;
inline constexpr int32_t kSliceTypeP = 2;
inline constexpr int32_t kSliceTypeB = 3;
inline constexpr int32_t kSliceTypeSI = 5;
inline constexpr int32_t kSliceTypeSP = 6;

class SliceHeader {
 public:
  explicit SliceHeader(int frameBits) : frameBits_(frameBits) {}
  // False when the unit is not a coded slice (types 1, 2, 5) or its slice_type is above 9.
  bool Parse(NALUnit& unit, bool frameMbsOnly);
  int32_t SliceType() const { return sliceType_; }
  uint32_t FrameNum() const { return frameNum_; }
  uint32_t PpsId() const { return ppsId_; }
  uint32_t BottomField() const { return bottomField_; }

 private:
  uint32_t frameNum_ = 0;
  int32_t frameBits_ = 0;
  uint32_t ppsId_ = 0;
  int32_t sliceType_ = 0;
  uint32_t bottomField_ = 0xFFFFFFFFu;
};
