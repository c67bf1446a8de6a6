#pragma once
// Tables and small rules the audio codec wrappers share: quality indexes, per-frame output reserves and
// the AMR-WB storage-format frame sizes.
#include <cstdint>

#include "media/base/StreamFormat.h"

// A value below an index's range counts as 0, above it as its top.
inline int ClampIndex(int32_t value, int top) { return value < 0 ? 0 : (value > top ? top : value); }

// The profile word of a format: the AAC object type (or 101 asking the AAC encoder for ADTS framing), or
// the Speex band.
inline int32_t FormatProfile(const MediaLibrary::AudioStreamFormat& f) { return int32_t(f.reserved1); }
// The quality index (AAC, SILK, Speex) or the AMR-WB mode.
inline int32_t FormatQuality(const MediaLibrary::AudioStreamFormat& f) { return int32_t(f.codecMode); }

inline constexpr int kQualityTop = 10;
inline constexpr int kAmrWbModeTop = 8;

inline constexpr int32_t kAacBitRates[11] = {64000,  80000,  120000, 140000, 160000, 180000,
                                             200000, 220000, 240000, 280000, 320000};
inline constexpr int32_t kSilkBitRates[11] = {5000,  8000,  12000, 14000, 16000, 18000,
                                              20000, 22000, 24000, 40000, 100000};
// Output reserve per Speex frame by quality, for one and for two channels.
inline constexpr int32_t kSpeexFrameReserve[11][2] = {{6, 8},   {10, 12}, {15, 17}, {20, 23},
                                                      {20, 23}, {28, 30}, {28, 30}, {38, 40},
                                                      {38, 40}, {46, 48}, {62, 64}};
// Output reserve per AMR-WB frame by mode 0..8: one storage-format frame, header byte included.
inline constexpr int32_t kAmrWbFrameReserve[9] = {19, 24, 34, 38, 42, 48, 52, 60, 62};
// Storage-format frame bytes by frame type 0..15 (bits 3..6 of the first byte); types 11..13 have none.
inline constexpr int32_t kAmrWbFrameBytes[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 6, 0, 0, 0, 1, 1};
// Frame quality handed to the AMR-WB decoder by frame type: good, bad (10), lost (14), no data (15).
inline int AmrWbFrameQuality(int frameType) {
  if (frameType <= 9) return 0;
  if (frameType == 10) return 1;
  if (frameType == 14) return 2;
  return 3;
}
inline int AmrWbFrameType(uint8_t firstByte) { return (firstByte >> 3) & 0x0F; }
