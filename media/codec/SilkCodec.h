#pragma once
// SILK packets: a little-endian 16-bit header word whose top six bits are set (0xFC00) and whose low ten
// bits give the payload length, then the payload; one packet per 20 ms frame, an empty packet standing for
// 20 ms of silence. The SILK library itself is not available on this platform: the two classes open
// without it and so fail, and callers see the codec as unsupported.
#include <functional>
#include <optional>

#include "media/codec/AudioCodec.h"

inline constexpr uint16_t kSilkHeaderMark = 0xFC00;
inline constexpr int kSilkHeaderBytes = 2;
inline constexpr int kSilkMaxPayload = 0x3FF;
inline constexpr int kSilkEncoderReserve = 250;
inline constexpr int kSilkDecoderReserve = 960;

// Bytes of 20 ms of 16-bit mono silence at the rate: what an empty packet decodes to.
inline int SilkSilenceBytes(int32_t sampleRate) { return sampleRate / 1000 * 40; }

// Writes the header of a packet with n payload bytes (n in 0..1023) at out.
void WriteSilkPacketHeader(uint8_t* out, int payloadBytes);

struct SilkPacket {
  int payloadBytes;  // 0: an empty packet, 20 ms of silence
  int totalBytes;    // header included
};
// The packet at data, or nothing when fewer bytes are available than its header and payload need. A
// header word without the mark counts as an empty packet.
std::optional<SilkPacket> ReadSilkPacket(const uint8_t* data, int available);

// Decodes one non-empty payload into output (at most capacity bytes); the bytes written, or a negative
// value when the frame could not be decoded.
using SilkFrameDecoder = std::function<int(const uint8_t* payload, int length, uint8_t* output, int capacity)>;

// Walks the packets of input while at least one decoder reserve of capacity remains: empty packets give
// silenceBytes of zeros, others go through decodeFrame; a cut packet or a decoding error ends the walk.
// Sets *produced and returns the input bytes consumed.
int UnpackSilkPackets(const uint8_t* input, int inputLength, uint8_t* output, int capacity, int silenceBytes,
                      const SilkFrameDecoder& decodeFrame, int* produced);

class CSilkEncoder : public CAudioCodec {
 public:
  ~CSilkEncoder() override;
  bool Open(const MediaLibrary::AudioStreamFormat& format) override;
  int GetOutputSize(int* bytes, int frames) override;
  int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) override;
  int GetDirection() const override { return kCodecDirectionEncoder; }
  int GetCodecType() const override { return MediaLibrary::kAudioCodecSilk; }
  int GetVariant() const override { return 0; }
  void Close() override;
  virtual bool InitCodec();
  virtual void UninitCodec();

 private:
  void* state_ = nullptr;
  int32_t sampleRate_ = 0;
  int32_t channels_ = 0;
  int32_t bitsPerSample_ = 0;
  int inputFrameBytes_ = 0;
  int32_t quality_ = 0;
  int32_t dtx_ = 0;
  int32_t complexity_ = 0;
};

class CSilkDecoder : public CAudioCodec {
 public:
  ~CSilkDecoder() override;
  bool Open(const MediaLibrary::AudioStreamFormat& format) override;
  int GetOutputSize(int* bytes, int frames) override;
  int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) override;
  int GetDirection() const override { return kCodecDirectionDecoder; }
  int GetCodecType() const override { return MediaLibrary::kAudioCodecSilk; }
  int GetVariant() const override { return 0; }
  void Close() override;
  virtual bool InitCodec();
  virtual void UninitCodec();

 private:
  int32_t sampleRate_ = 0;
  int32_t channels_ = 0;
  int32_t bitsPerSample_ = 0;
  int32_t encodedFrameBytes_ = 0;
  void* state_ = nullptr;
};
