// The hardware encoder's MPEG-4 stream parser, fed a movie file while it grows. The first input byte picks
// the parameter record's NAL length size (1 to 4) and the size of the pieces the file arrives in; the rest
// is the file. The file also goes whole through the parameter reader, and through the movie writer's entry
// as a complete first file followed by the same bytes as a growing file. Every unit handed out must be a
// 4-byte length and exactly that many bytes, and no longer than the input.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/base/PooledBuffer.h"
#include "media/codec/Mp4StreamParser.h"

namespace {

int CheckUnit(void* context, uint8_t* buffer, int32_t length, int32_t kind) {
  const size_t limit = *static_cast<const size_t*>(context);
  if (buffer == nullptr || length <= 0 || size_t(length) > limit + 4) __builtin_trap();
  if (kind == kMp4UnitNal) {
    const uint32_t declared = uint32_t(buffer[0]) << 24 | uint32_t(buffer[1]) << 16 | uint32_t(buffer[2]) << 8 | buffer[3];
    if (length < 5 || uint64_t(declared) + 4 != uint64_t(length)) __builtin_trap();
  } else if (kind != kMp4UnitSps && kind != kMp4UnitPps) {
    __builtin_trap();
  }
  FreeBuffer(buffer);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t control = in.byte();
  const std::vector<uint8_t> file = in.rest();
  size_t limit = file.size();
  const int32_t piece = 1 + int32_t(control >> 2) * 13;

  H264Param param;
  param.nalLengthSize = (control & 3) + 1;
  param.spsList = {{0x67, 0x42, 0xC0, 0x1E}};
  param.ppsList = {{0x68, 0xCE, 0x3C, 0x80}};
  Mp4StreamParser parser;
  parser.Open(&CheckUnit, &limit, param);
  for (size_t at = 0; at < file.size(); at += size_t(piece)) {
    const size_t n = std::min(file.size() - at, size_t(piece));
    parser.Push(file.data() + at, int32_t(n));
  }
  parser.Close();

  (void)new_param(file.data(), int32_t(file.size()));

  Mp4Parse entry;
  entry.mp4_parse(file.data(), int32_t(file.size()), 1, &CheckUnit, &limit);
  entry.mp4_parse(nullptr, 0, 0, &CheckUnit, &limit);
  for (size_t at = 0; at < file.size(); at += size_t(piece)) {
    const size_t n = std::min(file.size() - at, size_t(piece));
    entry.mp4_parse(file.data() + at, int32_t(n), 0, &CheckUnit, &limit);
  }
  entry.mp4_parse(nullptr, 0, 0, &CheckUnit, &limit);
  return 0;
}
