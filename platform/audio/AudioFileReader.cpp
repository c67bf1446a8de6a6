/*
 * Turns a whole sound file held in memory into interleaved 16-bit samples. The path variant checks
 * the file's size, loads it and passes the bytes on. The first four bytes then choose between the
 * WAVE path, which converts each sample through float, and the MPEG path, which feeds mpg123 once
 * and reads until it has no more. Both paths refuse empty results and anything above the sample
 * bound, and each failure comes back as nullopt.
 */
#include "platform/audio/AudioFileReader.h"

#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/audio/Pcm.h"
#include "platform/audio/WavFile.h"

namespace platform::audio {
namespace {

// Files larger than this are not read at all.
constexpr size_t kAudioFileMaxBytes = 64u << 20;

std::optional<DecodedAudio> fromWav(const std::vector<uint8_t>& bytes) {
  auto wav = parseWav(bytes);
  if (!wav || wav->frames() == 0) return std::nullopt;
  const size_t count = wav->frames() * wav->format.channelsPerFrame;
  // The bound counts samples over all channels, not frames, and is checked before the output is
  // allocated.
  if (count > kDecodedAudioMaxSamples) return std::nullopt;
  DecodedAudio out;
  out.sampleRate = uint32_t(wav->format.sampleRate);
  out.channels = wav->format.channelsPerFrame;
  out.samples.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // Scales to the 16-bit range: 0.5 becomes 16384, while 1.0 would give 32768, which int16_t
    // cannot hold, and is clamped to 32767.
    const float v = readSample(wav->format, wav->data.data(), i) * 32768.0f;
    out.samples[i] = int16_t(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : std::lround(v));
  }
  return out;
}

// Owns the mpg123 handle, so each early return in fromMpeg frees it.
struct Mpg123Handle {
  mpg123_handle* h = nullptr;
  ~Mpg123Handle() {
    if (h) mpg123_delete(h);
  }
};

std::optional<DecodedAudio> fromMpeg(const std::vector<uint8_t>& bytes) {
  Mpg123Handle handle;
  int error = MPG123_OK;
  handle.h = mpg123_new(nullptr, &error);
  if (!handle.h) return std::nullopt;
  mpg123_param(handle.h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Clears the accepted formats, then allows signed 16-bit alone at each rate mpg123 supports. The
  // copy into int16_t samples below relies on that encoding.
  mpg123_format_none(handle.h);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(handle.h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(handle.h) != MPG123_OK) return std::nullopt;
  if (!bytes.empty() && mpg123_feed(handle.h, bytes.data(), bytes.size()) != MPG123_OK) return std::nullopt;

  DecodedAudio out;
  std::vector<unsigned char> chunk(16384);
  // A read may report a new format along with zero bytes, so the format is taken first and any
  // data is stored after it. The bound is checked before the buffer grows.
  for (;;) {
    size_t done = 0;
    const int result = mpg123_read(handle.h, chunk.data(), chunk.size(), &done);
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(handle.h, &rate, &channels, &encoding);
      // One stream, one format: a later change would mix two layouts into one buffer.
      if (out.sampleRate != 0 && (out.sampleRate != uint32_t(rate) || out.channels != uint32_t(channels)))
        break;
      out.sampleRate = uint32_t(rate);
      out.channels = uint32_t(channels);
    }
    if (done > 0 && out.channels > 0) {
      const size_t count = done / sizeof(int16_t);
      if (out.samples.size() + count > kDecodedAudioMaxSamples) return std::nullopt;
      const size_t at = out.samples.size();
      out.samples.resize(at + count);
      std::memcpy(out.samples.data() + at, chunk.data(), count * sizeof(int16_t));
    }
    if (result == MPG123_OK || result == MPG123_NEW_FORMAT) continue;
    break;  // MPG123_NEED_MORE at the end of the image, or an error
  }
  // Whole frames only.
  if (out.channels == 0 || out.sampleRate == 0) return std::nullopt;
  // Rounds down to full frames: 5 stereo samples make 2 frames, so 4 samples stay.
  out.samples.resize(out.frames() * out.channels);
  if (out.samples.empty()) return std::nullopt;
  return out;
}

}  // namespace

StreamDescription DecodedAudio::format() const { return pcmDescription(sampleRate, channels, 16); }

std::optional<DecodedAudio> decodeAudio(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0) return fromWav(bytes);
  return fromMpeg(bytes);
}

std::optional<DecodedAudio> decodeAudioFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  // The size is checked before the buffer is allocated; tellg gives -1 when the seek failed.
  if (size < 0 || size_t(size) > kAudioFileMaxBytes) return std::nullopt;
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return decodeAudio(bytes);
}

}  // namespace platform::audio
