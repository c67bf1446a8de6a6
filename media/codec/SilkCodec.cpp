/*
 * Frames SILK payloads with a two-byte header, walks a buffer of such packets, and gives the
 * encoder and decoder classes that stand in front of the codec. The walk reads one header at a
 * time and either writes silence or hands the payload to a callback, so it needs no codec state of
 * its own. Both classes store the format in Open and then return what InitCodec reports, which is
 * false here, so state_ stays null and Process answers -1.
 */
#include "media/codec/SilkCodec.h"

#include <cstring>

#include "media/codec/AudioCodecTables.h"

// The mask keeps the length out of the mark bits, so a length above 1023 would be stored modulo
// 1024: 1024 would read back as an empty packet.
void WriteSilkPacketHeader(uint8_t* out, int payloadBytes) {
  uint16_t word = uint16_t(kSilkHeaderMark | (payloadBytes & kSilkMaxPayload));
  out[0] = uint8_t(word & 0xFF);
  out[1] = uint8_t(word >> 8);
}

std::optional<SilkPacket> ReadSilkPacket(const uint8_t* data, int available) {
  if (available < kSilkHeaderBytes) return std::nullopt;
  uint16_t word = uint16_t(data[0] | (data[1] << 8));
  // Above 0xFBFF means that the top six bits are all set: 0xFC03 gives 3, while 0x0005 gives 0.
  int n = word > 0xFBFF ? (word & kSilkMaxPayload) : 0;
  if (available < n + kSilkHeaderBytes) return std::nullopt;
  return SilkPacket{n, n + kSilkHeaderBytes};
}

int UnpackSilkPackets(const uint8_t* input, int inputLength, uint8_t* output, int capacity, int silenceBytes,
                      const SilkFrameDecoder& decodeFrame, int* produced) {
  int consumed = 0;
  int made = 0;
  while (inputLength - consumed > 0 && capacity - made >= kSilkDecoderReserve) {
    auto packet = ReadSilkPacket(input + consumed, inputLength - consumed);
    if (!packet) break;
    if (packet->payloadBytes > 0) {
      // A missing decoder counts as a failed frame, so empty packets before it are still turned
      // into silence.
      int n = decodeFrame ? decodeFrame(input + consumed + kSilkHeaderBytes, packet->payloadBytes, output + made,
                                        capacity - made)
                          : -1;
      if (n < 0) break;
      made += n;
    } else {
      // The loop's reserve does not cover this at high rates: 20 ms at 48000 Hz is 1920 bytes
      // against a reserve of 960.
      if (silenceBytes > capacity - made) break;  // whole frames of silence only
      std::memset(output + made, 0, size_t(silenceBytes));
      made += silenceBytes;
    }
    // Advanced only once the packet's output is counted, so a packet that ended the walk stays
    // unconsumed for the caller.
    consumed += packet->totalBytes;
  }
  if (produced != nullptr) *produced = made;
  return consumed;
}

CSilkEncoder::~CSilkEncoder() { Close(); }

bool CSilkEncoder::Open(const MediaLibrary::AudioStreamFormat& format) {
  Close();
  sampleRate_ = int32_t(format.sampleRate);
  channels_ = int32_t(format.channels);
  bitsPerSample_ = int32_t(format.bitsPerSample);
  quality_ = ClampIndex(FormatQuality(format), kQualityTop);
  dtx_ = 0;
  complexity_ = 0;
  // 16000 Hz at 16 bits gives 320 samples, 640 bytes; the 64-bit product keeps high rates from
  // overflowing.
  inputFrameBytes_ = int(int64_t(sampleRate_) * 20 / 1000 * bitsPerSample_ / 8);
  return InitCodec();
}

bool CSilkEncoder::InitCodec() {
  if (bitsPerSample_ != 16) return false;
  // No SILK library on this platform: there is no state to make.
  return false;
}

void CSilkEncoder::UninitCodec() { state_ = nullptr; }

int CSilkEncoder::GetOutputSize(int* bytes, int frames) {
  if (bytes != nullptr) *bytes = (frames > 0 ? frames : 5) * kSilkEncoderReserve;
  return 0;
}

int CSilkEncoder::Process(const uint8_t* input, int /*inputLength*/, uint8_t* /*output*/, int* /*outputLength*/) {
  if (state_ == nullptr || input == nullptr) return -1;
  return -1;
}

void CSilkEncoder::Close() {
  // The null check makes repeated calls harmless, which Open and the destructor rely on.
  if (state_ != nullptr) UninitCodec();
}

CSilkDecoder::~CSilkDecoder() { Close(); }

bool CSilkDecoder::Open(const MediaLibrary::AudioStreamFormat& format) {
  Close();
  sampleRate_ = int32_t(format.sampleRate);
  channels_ = int32_t(format.channels);
  bitsPerSample_ = int32_t(format.bitsPerSample);
  encodedFrameBytes_ = int32_t(format.bytesPerFrame);
  return InitCodec();
}

// No SILK library on this platform: there is no state to make.
bool CSilkDecoder::InitCodec() { return false; }

void CSilkDecoder::UninitCodec() { state_ = nullptr; }

int CSilkDecoder::GetOutputSize(int* bytes, int frames) {
  if (bytes != nullptr) *bytes = (frames > 0 ? frames : 8) * kSilkDecoderReserve;
  return 0;
}

int CSilkDecoder::Process(const uint8_t* /*input*/, int /*inputLength*/, uint8_t* /*output*/,
                          int* /*outputLength*/) {
  // Without library state nothing can be decoded or concealed.
  return -1;
}

void CSilkDecoder::Close() {
  if (state_ != nullptr) UninitCodec();
}
