// The H.264 unit walker and the parameter-set and slice-header readers over a received stream. The first
// input byte picks the framing (Annex B start codes, or a length prefix of 1 to 4 bytes); the rest is the
// stream. Every unit found must lie inside the input, and the walk must always move forward.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "media/codec/H264Parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t control = in.byte();
  const int32_t lengthSize = control % 5;
  const bool lastRunsToEnd = (control & 0x80) != 0;
  const uint8_t* const begin = in.here();
  const uint8_t* const end = begin + in.left();
  const uint8_t* at = begin;
  int frameBits = 4;
  bool frameMbsOnly = true;
  while (at < end) {
    NALUnit unit;
    if (!unit.Locate(at, static_cast<int32_t>(end - at), lengthSize, lastRunsToEnd)) break;
    const uint8_t* next = unit.Start() + unit.Length();
    if (unit.Start() < begin || next > end || next <= at) __builtin_trap();
    if (unit.Type() == kNalSps) {
      SeqParamSet sps;
      if (sps.Parse(unit)) {
        frameBits = sps.FrameBits();
        frameMbsOnly = !sps.Interlaced();
      }
    } else {
      SliceHeader slice(frameBits);
      (void)slice.Parse(unit, frameMbsOnly);
    }
    at = next;
  }
  return 0;
}
