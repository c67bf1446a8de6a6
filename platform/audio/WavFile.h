#pragma once
// RIFF WAVE files of linear PCM: a bounded reader (for capture sources) and a writer whose header is
// brought up to date on every flush (for play-out sinks).
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace platform::audio {

struct WavData {
  StreamDescription format;   // interleaved, as stored in the file
  std::vector<uint8_t> data;  // the sample bytes, a whole number of frames
  size_t frames() const { return format.bytesPerFrame ? data.size() / format.bytesPerFrame : 0; }
};

// Files larger than this are refused.
inline constexpr size_t kWavMaxBytes = 256u << 20;

// Parses a whole file image. Refuses anything but PCM (format 1, 8/16/24/32 bits) or IEEE float (format 3,
// 32 bits) with 1..8 channels and a rate of 1..384000; a data chunk longer than the bytes present is cut.
std::optional<WavData> parseWav(const std::vector<uint8_t>& bytes);
std::optional<WavData> readWavFile(const std::string& path);
// The bytes of a complete file of that format and data.
std::vector<uint8_t> wavBytes(const StreamDescription& format, const std::vector<uint8_t>& data);

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool open(const std::string& path, const StreamDescription& format);
  bool append(const void* data, size_t bytes);
  void close();
  bool isOpen() const { return file_ != nullptr; }
  const StreamDescription& format() const { return format_; }
  uint64_t dataBytes() const { return dataBytes_; }

 private:
  void writeHeader();
  FILE* file_ = nullptr;
  StreamDescription format_;
  uint64_t dataBytes_ = 0;
};

}  // namespace platform::audio
