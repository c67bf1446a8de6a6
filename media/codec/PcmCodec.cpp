/*
 * Copies PCM bytes unchanged in chunks whose size Open works out from the format. In both Process
 * methods *outputLength is the room on entry and the bytes written on return, and the result is
 * the number of input bytes taken; what is left over is for the caller to offer again.
 */
#include "media/codec/PcmCodec.h"

#include <algorithm>
#include <cstring>

#include "media/codec/AudioCodecTables.h"

bool CPcmEncoder::Open(const MediaLibrary::AudioStreamFormat& format) {
  quality_ = FormatQuality(format);
  sampleRate_ = int32_t(format.sampleRate);
  channels_ = int32_t(format.channels);
  bitsPerSample_ = int32_t(format.bitsPerSample);
  // 40 ms counted at 48 kHz whatever the format's rate, in this order of integer steps.
  int64_t chunk = int64_t(channels_) * 48000 * bitsPerSample_ / 8 / 1000 * 40;
  // 16-bit mono gives 96000 / 1000 * 40 = 3840 bytes.
  chunkBytes_ = int(std::clamp<int64_t>(chunk, 0, 1 << 24));
  return true;
}

int CPcmEncoder::GetOutputSize(int* bytes, int frames) {
  if (bytes != nullptr) *bytes = (frames > 0 ? frames : 1) * chunkBytes_;
  return 0;
}

int CPcmEncoder::Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) {
  if (input == nullptr || outputLength == nullptr) return -1;
  int capacity = output != nullptr ? *outputLength : 0;
  int consumed = 0;
  int produced = 0;
  // A whole chunk of room is needed even for a short last piece: with chunks of 3840, 5000 bytes
  // go as 3840 and 1160, but room for 3000 takes nothing.
  while (chunkBytes_ > 0 && consumed < inputLength && capacity - produced >= chunkBytes_) {
    int n = std::min(chunkBytes_, inputLength - consumed);
    std::memcpy(output + produced, input + consumed, size_t(n));
    consumed += n;
    produced += n;
  }
  *outputLength = produced;
  return consumed;
}

bool CPcmDecoder::Open(const MediaLibrary::AudioStreamFormat& format) {
  sampleRate_ = int32_t(format.sampleRate);
  channels_ = int32_t(format.channels);
  int64_t chunk = int64_t(format.sampleRate) * 80 * format.channels / 1000 * format.bitsPerSample / 8;
  chunkBytes_ = int(std::clamp<int64_t>(chunk, 0, 1 << 24));
  return true;
}

int CPcmDecoder::GetOutputSize(int* bytes, int frames) {
  if (bytes != nullptr) *bytes = (frames > 0 ? frames : 1) * 2 * chunkBytes_;
  return 0;
}

int CPcmDecoder::Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) {
  // Null input is no failure here, unlike in the encoder; it yields 0 bytes.
  if (outputLength == nullptr) return -1;
  int capacity = output != nullptr ? *outputLength : 0;
  int consumed = 0;
  int produced = 0;
  if (input != nullptr && inputLength > 0 && chunkBytes_ > 0) {
    while (inputLength - consumed >= chunkBytes_ && capacity - produced >= chunkBytes_) {
      std::memcpy(output + produced, input + consumed, size_t(chunkBytes_));
      consumed += chunkBytes_;
      produced += chunkBytes_;
    }
    int tail = inputLength - consumed;
    // When the loop stopped for lack of room, a chunk or more may be left, and that is not split.
    // A true tail is copied whole or not at all.
    if (tail > 0 && tail < chunkBytes_ && capacity - produced >= tail) {
      std::memcpy(output + produced, input + consumed, size_t(tail));
      consumed += tail;
      produced += tail;
    }
  }
  *outputLength = produced;
  return consumed;
}
