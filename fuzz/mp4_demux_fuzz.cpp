// The MP4 demuxer over a file of fuzz input: open it in both modes, then ask every track for its
// configuration and read each sample, by index and by time. Nothing may read outside the tables or
// the file, a sample handed out is never larger than the buffer given, and a time lookup answers a sample
// of the track or none.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/codec/Mp4Demux.h"

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    const char* dir = getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/kivo-mp4-demux-fuzz-" + std::to_string(getpid());
  }();
  return path;
}

void Exercise(mp4_file* f) {
  const int32_t tracks = mp4demux_get_track_count(f);
  for (int32_t t = 0; t < tracks && t < 4; ++t) {
    const uint32_t id = mp4demux_get_track_id(f, t);
    uint32_t rate, channels, width, height, length;
    uint8_t a, b, c, d, e;
    mp4demux_get_audio_info(f, id, &rate, &channels, &a, &b);
    mp4demux_get_visual_info(f, id, &width, &height);
    mp4demux_get_h264_dec_config_info(f, id, &a, &b, &c, &d, &e);
    const uint8_t* const* sps;
    const uint8_t* const* pps;
    const uint16_t *spsSizes, *ppsSizes;
    mp4demux_get_h264_seq_pic_hdrs(f, id, &a, &sps, &spsSizes, &b, &pps, &ppsSizes);
    const uint8_t* info;
    mp4demux_get_audio_specific_info(f, id, &info, &length);
    mp4demux_get_audio_config(f, id, &a, &b, &c, &rate, &width, &height);
    const uint32_t count = mp4demux_get_sample_count(f, id);
    std::vector<uint8_t> buffer(4096);
    for (uint32_t i = 0; i < count && i < 64; ++i) {
      uint32_t size = uint32_t(buffer.size());
      uint64_t dts, cts, duration;
      uint8_t sync;
      if (mp4demux_read_sample(f, id, i, buffer.data(), &size, &dts, &cts, &duration, &sync) == 0 &&
          size > buffer.size())
        __builtin_trap();
      mp4demux_get_sample_offset(f, id, i);
      uint64_t at = 0;
      mp4demux_get_sample_times(f, id, i, &at, nullptr);
      for (int mode = kMp4SearchNext; mode <= kMp4SearchShadowSync; ++mode)
        for (uint64_t time : {at, at + 1}) {
          const int64_t found = mp4demux_get_sample_from_time(f, id, time, mode);
          if (found < -1 || found >= int64_t(count)) __builtin_trap();
        }
      size = uint32_t(buffer.size());
      mp4demux_read_sample_by_time(f, id, uint64_t(i) * 1000, 1 + int(i % 5), buffer.data(), &size, &dts, &cts,
                                   &duration, &sync);
    }
  }
  const uint8_t* value;
  uint32_t indicator;
  mp4demux_get_udata(f, 0xA9746F6F, &value, &indicator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* out = fopen(InputPath().c_str(), "wb");
  if (out == nullptr) return 0;
  if (size > 0) fwrite(data, 1, size, out);
  fclose(out);
  mp4demux_probe_file(InputPath().c_str());
  for (int mode = 0; mode < 2; ++mode) {
    mp4_file* f = mp4demux_open(InputPath().c_str(), mode);
    if (f != nullptr) Exercise(f);
    mp4demux_close(f);
  }
  unlink(InputPath().c_str());
  return 0;
}
