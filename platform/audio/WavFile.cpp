/*
 * Turns WAV bytes into a format plus sample data, and back again. Reading walks the chunks until
 * the first data chunk, which needs a format chunk before it. Writing, in memory or through
 * WavWriter, shares one fixed 44-byte header builder, which lets the writer overwrite the header
 * in place as the data grows.
 */
#include "platform/audio/WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/audio/Pcm.h"

namespace platform::audio {
namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

std::vector<uint8_t> header(const StreamDescription& f, uint32_t dataBytes) {
  std::vector<uint8_t> h;
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte tag and size field, so 44 header bytes count as 36:
  // 100 data bytes give 136 in a file of 144.
  put32(h, 36 + dataBytes);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(h, 16);
  put16(h, (f.formatFlags & kFormatFlagIsFloat) ? 3 : 1);
  put16(h, uint16_t(f.channelsPerFrame));
  put32(h, uint32_t(f.sampleRate));
  put32(h, uint32_t(f.sampleRate) * f.bytesPerFrame);
  put16(h, uint16_t(f.bytesPerFrame));
  put16(h, uint16_t(f.bitsPerChannel));
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  put32(h, dataBytes);
  return h;
}

}  // namespace

std::optional<WavData> parseWav(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 12 || bytes.size() > kWavMaxBytes) return std::nullopt;
  if (memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0) return std::nullopt;
  std::optional<StreamDescription> format;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + pos;
    // Held in 64 bits so that adding the padding byte further down cannot wrap a size near the
    // 32-bit limit.
    uint64_t size = le32(chunk + 4);
    size_t body = pos + 8;
    if (memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || body + 16 > bytes.size()) return std::nullopt;
      const uint8_t* f = bytes.data() + body;
      uint16_t tag = le16(f), channels = le16(f + 2), bits = le16(f + 14);
      uint32_t rate = le32(f + 4);
      // The real tag is in the first two bytes of the sub-format field. If the chunk is too short
      // for it, the tag stays 0xFFFE and the next check refuses the file.
      if (tag == 0xFFFE && size >= 40 && body + 40 <= bytes.size()) tag = le16(f + 24);  // extensible
      if ((tag != 1 && tag != 3) || channels < 1 || channels > 8 || rate < 1 || rate > 384000) return std::nullopt;
      // Frame size is worked out from channels and bits; the byte rate and block size stored in
      // the file are not read.
      StreamDescription d = pcmDescription(rate, channels, bits, tag == 3);
      // Refuses widths such as 12-bit integer or 64-bit float, which also keeps bytesPerFrame
      // above zero for the remainder taken in the data branch.
      if (!isSupportedPcm(d)) return std::nullopt;
      format = d;
    } else if (memcmp(chunk, "data", 4) == 0) {
      if (!format) return std::nullopt;
      WavData wav;
      wav.format = *format;
      size_t available = bytes.size() - body;
      size_t take = size_t(std::min<uint64_t>(size, available));
      // Drops a trailing partial frame: 10 bytes of 16-bit stereo become 8, or two frames.
      take -= take % format->bytesPerFrame;
      wav.data.assign(bytes.begin() + long(body), bytes.begin() + long(body + take));
      return wav;
    }
    // Chunks are padded to an even length, so a size of 5 moves on by 6 bytes.
    pos = body + size + (size & 1);
    if (pos < body) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<WavData> readWavFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  // tellg gives -1 on failure, so the sign is tested before the cast to an unsigned type.
  if (size < 0 || size_t(size) > kWavMaxBytes) return std::nullopt;
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!in) return std::nullopt;
  return parseWav(bytes);
}

std::vector<uint8_t> wavBytes(const StreamDescription& format, const std::vector<uint8_t>& data) {
  auto out = header(format, uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, const StreamDescription& format) {
  close();
  // Checked before fopen, because "wb" would already have emptied an existing file.
  if (!isSupportedPcm(format)) return false;
  file_ = fopen(path.c_str(), "wb");
  if (!file_) return false;
  format_ = format;
  dataBytes_ = 0;
  writeHeader();
  return true;
}

bool WavWriter::append(const void* data, size_t bytes) {
  if (!file_) return false;
  if (fwrite(data, 1, bytes, file_) != bytes) return false;
  dataBytes_ += bytes;
  writeHeader();
  return true;
}

void WavWriter::writeHeader() {
  auto h = header(format_, uint32_t(std::min<uint64_t>(dataBytes_, 0xFFFFFFF0u)));
  // Remembers where the samples end so that the next append continues there. On the first call
  // from open the end is 0, and the position simply stays just after the new header.
  long end = ftell(file_);
  fseek(file_, 0, SEEK_SET);
  fwrite(h.data(), 1, h.size(), file_);
  if (end > long(h.size())) fseek(file_, end, SEEK_SET);
  fflush(file_);
}

void WavWriter::close() {
  // Makes repeated calls harmless, as open and the destructor both call this whether or not a file
  // is open.
  if (!file_) return;
  fclose(file_);
  file_ = nullptr;
}

}  // namespace platform::audio
