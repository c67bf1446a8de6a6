#pragma once
// The one object interface over every audio codec (and its video counterpart). Concrete classes are made
// and destroyed only through the registries of CodecRegistry.h.
#include <cstdint>

#include "media/base/StreamFormat.h"

namespace MediaLibrary {

// Codec types are single bits, so a set of them fits in one mask.
enum AudioCodec : int32_t {
  kAudioCodecSpeex = 1,
  kAudioCodecAmrWb = 2,
  kAudioCodecSilk = 4,
  kAudioCodecMp3 = 8,
  kAudioCodecAac = 16,
  kAudioCodecPcm = 32,
};

inline constexpr int32_t kVideoCodecH264 = 2;

}  // namespace MediaLibrary

inline constexpr int32_t kCodecDirectionDecoder = 0;
inline constexpr int32_t kCodecDirectionEncoder = 1;

class CAudioCodec {
 public:
  virtual ~CAudioCodec() = default;
  // Configures the codec from the format and creates the library's state; false when the format is not
  // supported or the library fails.
  virtual bool Open(const MediaLibrary::AudioStreamFormat& format) = 0;
  // Writes to *bytes the output space `frames` frames need (a default count for frames <= 0); returns 0.
  virtual int GetOutputSize(int* bytes, int frames) = 0;
  // Codes whole frames from input into output. *outputLength holds the capacity on entry and the bytes
  // written on return. Answers the input bytes consumed, or -1 when not open (or on a library error where
  // the class says so). A null input asks a decoder for one concealment frame.
  virtual int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) = 0;
  virtual int GetDirection() const = 0;
  virtual int GetCodecType() const = 0;
  virtual int GetVariant() const = 0;
  // Releases the library's state; a second call does nothing.
  virtual void Close() = 0;
};

// Passed through a video codec unchanged: how a coded frame is laid out (decoder) or the frame type asked
// for (encoder), and its timestamp.
struct VideoFrameInfo {
  int32_t kind;
  uint32_t timestamp;
};

namespace MediaLibrary {
// One coded video unit; `data` is a pooled buffer of `length` bytes. Unit arrays live in pooled buffers,
// which are only 4-byte aligned, hence the packing.
struct __attribute__((packed, aligned(4))) VideoEncodedData {
  uint32_t type;
  uint32_t pts;
  uint32_t dts;
  uint32_t length;
  uint8_t* data;
};
}  // namespace MediaLibrary

// An encoder's output: `count` pooled units (0 when the call produced nothing).
struct VideoEncodedFrame {
  int32_t count;
  MediaLibrary::VideoEncodedData* units;
};

class CVideoCodec {
 public:
  virtual ~CVideoCodec() = default;
  // 0 on success, negative on failure. Decoders take null; encoders the camera's video stream format.
  virtual int Open(const void* parameters) = 0;
  // Decodes one coded frame into a picture record, or encodes one raw picture into a VideoEncodedFrame;
  // negative on error.
  virtual int Process(const uint8_t* data, int length, const VideoFrameInfo* info, void* output) = 0;
  virtual int GetDirection() const = 0;
  virtual int GetCodecType() const = 0;
  virtual int GetVariant() const = 0;
  virtual void Close() = 0;
  virtual bool IsHardware() const { return false; }
  virtual bool exapiSupport() const { return false; }
  // Codecs that support it hand back their own output records and their count.
  virtual int exapiProcess(const uint8_t* /*data*/, unsigned /*length*/, void* /*info*/, void*& /*output*/,
                           int& /*outputCount*/) {
    return -1;
  }
};
