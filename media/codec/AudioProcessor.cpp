/*
 * Joins at most one codec and one PCM converter into a processor that turns one audio format into
 * another. CreateAudioProcessor checks the format pair and builds the parts; ProcessData then
 * sizes the output with CalculateOutLength and runs Decode (codec, then Resample) or Encode
 * (Resample, then codec). Lost frames take their own path through RecoverFrames. Lengths are
 * passed by pointer: they hold what is offered on entry and what was used, made or needed on
 * return.
 */
#include "media/codec/AudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/PooledBuffer.h"
#include "media/codec/AacCodec.h"
#include "media/codec/AudioCodecTables.h"
#include "media/codec/CodecRegistry.h"
#include "media/codec/CodecResult.h"
#include "media/codec/PcmConverter.h"
#include "media/codec/SilkCodec.h"

using MediaLibrary::AudioStreamFormat;

namespace {

constexpr int32_t kModuleCodec = 100;
constexpr int32_t kModuleProcessor = 102;

// Keeps the low 32 bits of a pointer to suit %X, enough to match log lines but not a full 64-bit
// address.
unsigned Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

bool IsPcm(const AudioStreamFormat& f) { return f.formatCode == MediaLibrary::kFormatCodePCM; }

// Changes the format code alone. A coded format's rate, channels and sample size thus describe the
// PCM its codec takes or makes.
AudioStreamFormat AsPcm(const AudioStreamFormat& f) {
  AudioStreamFormat p = f;
  p.formatCode = MediaLibrary::kFormatCodePCM;
  return p;
}

// Decides whether a converter is needed. Flags other than float and unsigned do not count as a
// difference.
bool SamePcmLayout(const AudioStreamFormat& a, const AudioStreamFormat& b) {
  constexpr uint32_t kTypeFlags = MediaLibrary::kFormatFlagFloat | MediaLibrary::kFormatFlagUnsigned;
  return a.sampleRate == b.sampleRate && a.channels == b.channels && a.bitsPerSample == b.bitsPerSample &&
         (a.flags & kTypeFlags) == (b.flags & kTypeFlags);
}

// The unit for turning byte lengths into sample counts. Callers test it for zero before they
// divide.
int32_t BytesPerSample(const AudioStreamFormat& f) { return int32_t(f.GetBytesOfInterleavedSample()); }

}  // namespace

// Finds the length of the first coded frame in data. The answer 0 covers an unknown kind, a bad
// header and a frame that is not all there, so callers cannot tell these apart.
int32_t CodedFrameLength(int32_t kind, const uint8_t* data, int32_t available, uint32_t speexMode) {
  if (data == nullptr || available <= 0) return 0;
  int32_t length = 0;
  switch (kind) {
    case MediaLibrary::kAudioCodecSpeex:
      // Speex frames have no length of their own here; only modes 2, 4 and 8 have a known size.
      length = speexMode == 2 ? 15 : speexMode == 4 ? 20 : speexMode == 8 ? 38 : 0;
      break;
    case MediaLibrary::kAudioCodecAmrWb:
      // A first byte of 0x44 gives type 8, so 61 bytes; types 11 to 13 give 0.
      length = kAmrWbFrameBytes[AmrWbFrameType(data[0])];
      break;
    case MediaLibrary::kAudioCodecSilk: {
      if (available < kSilkHeaderBytes) return 0;
      // The header is a little-endian word: all mark bits must be set, and the payload bits give a
      // length that excludes the header itself.
      uint16_t word = uint16_t(data[0] | (data[1] << 8));
      length = (word & kSilkHeaderMark) == kSilkHeaderMark ? (word & kSilkMaxPayload) + kSilkHeaderBytes : 0;
      break;
    }
    case MediaLibrary::kAudioCodecAac:
      if (available < kAdtsHeaderBytes) return 0;
      length = AdtsFrameLength(data);
      // An ADTS length counts its own header, so a smaller value cannot be a frame.
      if (length < kAdtsHeaderBytes) length = 0;
      break;
    default:
      return 0;
  }
  return length > available ? 0 : length;
}

// Takes ownership of the codec, which must already be open, and of the converter. Either may be
// null.
AudioProcessorImp::AudioProcessorImp(const AudioStreamFormat& input, const AudioStreamFormat& output,
                                     CAudioCodec* codec, std::unique_ptr<PcmConverter> converter, int32_t option)
    : converter_(std::move(converter)), input_(input), output_(output), codec_(codec), option_(option) {
  MediaLog(kMediaLogDebug, kModuleProcessor, "audioprocessor imp constructed %X, codec %X\n", Hex(this),
           Hex(codec_));
}

AudioProcessorImp::~AudioProcessorImp() {
  MediaLog(kMediaLogDebug, kModuleProcessor, "audioprocessor imp destructed %X, codec %X\n", Hex(this),
           Hex(codec_));
  if (codec_ != nullptr) {
    // The codec came from the registry and goes back to it, not through delete. Close comes first
    // because the pointer must not be used after the release.
    codec_->Close();
    ReleaseAudioCodec(codec_);
    codec_ = nullptr;
  }
}

// Copies the raw bytes of a field into value, so the caller's storage must match that field's
// type: a whole AudioStreamFormat for the two format codes.
int32_t AudioProcessorImp::GetParameter(int32_t code, void* value) {
  if (value == nullptr) return kBaseBadArgument;
  switch (code) {
    case kAudioProcessorParamOption:
      std::memcpy(value, &option_, sizeof(option_));
      return 0;
    case kAudioProcessorParamNone:
      return 0;
    case kAudioProcessorParamOutputFormat:
      std::memcpy(value, &output_, sizeof(output_));
      return 0;
    case kAudioProcessorParamInputFormat:
      std::memcpy(value, &input_, sizeof(input_));
      return 0;
    case kAudioProcessorParamLevel:
      std::memcpy(value, &level_, sizeof(level_));
      return 0;
    default:
      return kCodecNotHandled;
  }
}

// Only the option can be changed. The formats are fixed at creation, as the codec and converter
// were built from them.
int32_t AudioProcessorImp::SetParameter(int32_t code, const void* value) {
  if (value == nullptr) return kBaseBadArgument;
  switch (code) {
    case kAudioProcessorParamOption:
      std::memcpy(&option_, value, sizeof(option_));
      return 0;
    case kAudioProcessorParamNone:
      return 0;
    default:
      return kCodecNotHandled;
  }
}

// Clears the converter's state and the level; the codec keeps its history.
int32_t AudioProcessorImp::ResetConverter() {
  if (converter_) converter_->Reset();
  level_ = 0.0f;
  return 0;
}

bool AudioProcessorImp::HasDecoder() const {
  return codec_ != nullptr && codec_->GetDirection() == kCodecDirectionDecoder;
}

int32_t AudioProcessorImp::DecoderFrameDurationMs() const {
  // AAC frames last as long as their object type really decodes to, whatever the format's frame length.
  int32_t ms = input_.formatCode == MediaLibrary::kAudioCodecAac
                   ? AacFrameDurationMs(FormatProfile(input_), input_.sampleRate)
                   : int32_t(input_.GetFrameDuration());
  // CalculateOutLength divides by this value, so it must never be zero.
  return ms > 0 ? ms : 1;
}

// Computes the output bytes to ask for, either for coded or PCM input or, with no input, for
// framesToRecover lost frames. decodedLength receives the PCM size before conversion and stays 0
// without a decoder; convertedLength stays 0 without a converter. For an encoder the result is the
// size of the PCM it will be fed, not of the coded data.
int32_t AudioProcessorImp::CalculateOutLength(const uint8_t* in, int32_t inLength, int32_t framesToRecover,
                                              int32_t* decodedLength, int32_t* convertedLength) const {
  *decodedLength = 0;
  *convertedLength = 0;
  int32_t result = 0;
  int32_t inBytes = BytesPerSample(input_);
  int32_t outBytes = BytesPerSample(output_);
  if (in != nullptr && inLength > 0) {
    if (!HasDecoder()) {
      // A trailing part of a sample is not counted.
      result = inBytes > 0 ? inLength / inBytes * inBytes : 0;
    } else {
      int frames;
      if (input_.bytesPerFrame > 0) {
        // Rounds up, so a partial frame still gets room: 100 bytes at 61 a frame count as 2
        // frames.
        frames = int((int64_t(inLength) + input_.bytesPerFrame - 1) / input_.bytesPerFrame);
      } else {
        int32_t ms = DecoderFrameDurationMs();
        // With no fixed frame size the room is for 100 ms of audio whatever the input length: 20
        // ms frames give (100 + 19) / 20 = 5.
        frames = (100 + ms - 1) / ms;
      }
      int bytes = 0;
      codec_->GetOutputSize(&bytes, frames);
      result = bytes;
      *decodedLength = result;
    }
  } else if (framesToRecover > 0) {
    LibAssert(HasDecoder(), __FILE__, __func__, "decoder");
    if (HasDecoder()) {
      int bytes = 0;
      codec_->GetOutputSize(&bytes, framesToRecover);
      result = bytes;
      *decodedLength = result;
    }
  }
  int64_t samples = inBytes > 0 ? result / inBytes : 0;
  if (samples > 0 && converter_) {
    // Resample uses the same function for its packet count, so the size promised here and the size
    // written there follow one rule.
    samples = PcmConverter::OutputFrames(samples, input_.sampleRate, output_.sampleRate);
    *convertedLength = int32_t(samples * outBytes);
  }
  return int32_t(samples * outBytes);
}

// Entry point for three modes: convert data, recover lost frames, or measure the first coded
// frame. After a conversion inLength holds the bytes consumed, and the caller must offer the rest
// again.
int32_t AudioProcessorImp::ProcessData(const uint8_t* in, int32_t* inLength, uint8_t* out, int32_t* outLength,
                                       int32_t mode) {
  if (inLength == nullptr) return kBaseBadArgument;
  switch (mode) {
    case kAudioProcessorModeConvert:
      break;
    case kAudioProcessorModeRecover:
      // In this mode inLength carries a number of lost frames, not bytes.
      return RecoverFrames(inLength, out, outLength);
    case kAudioProcessorModeFrameLength: {
      // PCM has no coded frames to measure.
      if (IsPcm(input_)) return kCodecNotSupported;
      int32_t length = CodedFrameLength(int32_t(input_.formatCode), in, *inLength, input_.codecMode);
      if (length == 0) return kBaseBadArgument;
      *inLength = length;
      return 0;
    }
    default:
      return kCodecNotSupported;
  }
  if (outLength == nullptr || *inLength < 0 || (in == nullptr && *inLength > 0)) return kBaseBadArgument;
  // With neither part there is nothing to change, so the bytes are copied. This happens for PCM of
  // equal layout and for two identical coded formats.
  if (codec_ == nullptr && !converter_) {
    // A null output succeeds here and just reports the length.
    if (out != nullptr) {
      if (*outLength < *inLength) {
        *outLength = *inLength;
        return kCodecBufferTooSmall;
      }
      // Output may be the input buffer itself, which needs no copy, or overlap it, which memmove
      // allows.
      if (out != in && *inLength > 0) std::memmove(out, in, size_t(*inLength));
    }
    *outLength = *inLength;
    return 0;
  }
  // Must come before the size check, so that empty input succeeds even without an output buffer.
  if (*inLength == 0) {
    *outLength = 0;
    return 0;
  }
  int32_t decoded = 0;
  int32_t converted = 0;
  int32_t needed = CalculateOutLength(in, *inLength, 0, &decoded, &converted);
  // A null output serves as a size query. Nothing is consumed on this path, so the caller can
  // repeat the call with a buffer of the reported size.
  if (out == nullptr || *outLength < needed) {
    *outLength = needed;
    return kCodecBufferTooSmall;
  }
  // Neither helper returns a result: when the codec reports an error, the call still answers 0 and
  // both lengths are zero.
  if (HasDecoder()) {
    Decode(in, inLength, out, outLength, decoded);
  } else {
    Encode(in, inLength, out, outLength, converted);
  }
  return 0;
}

// Decodes straight into the caller's buffer, or into a pooled one of decodedLength bytes when the
// PCM must still be converted.
void AudioProcessorImp::Decode(const uint8_t* in, int32_t* inLength, uint8_t* out, int32_t* outLength,
                               int32_t decodedLength) {
  uint8_t* target = out;
  int capacity = *outLength;
  uint8_t* temporary = nullptr;
  if (converter_) {
    temporary = static_cast<uint8_t*>(AllocBuffer(uint32_t(std::max(decodedLength, 0)), true));
    target = temporary;
    // If the pool gives no buffer, the codec is offered no room at all.
    capacity = temporary != nullptr ? decodedLength : 0;
  }
  int made = capacity;
  int used = codec_->Process(in, *inLength, target, &made);
  if (used < 0) {
    // Logs the input length before it is overwritten with zero.
    MediaLog(kMediaLogPlatformError, kModuleCodec, "audioprocessor decode error %d, inlength %d\n", used, *inLength);
    *inLength = 0;
    *outLength = 0;
    FreeBuffer(temporary);
    return;
  }
  *inLength = used;
  if (converter_) {
    // The decoder has already taken the input and moved its history on, so inLength stays as used
    // even if conversion fails.
    if (Resample(temporary, made, out, outLength) != 0) *outLength = 0;
    FreeBuffer(temporary);
  } else {
    *outLength = made;
  }
}

// Measures the level of the input, converts it if needed and codes the result. It also serves
// processors that have a converter and no codec.
void AudioProcessorImp::Encode(const uint8_t* in, int32_t* inLength, uint8_t* out, int32_t* outLength,
                               int32_t convertedLength) {
  level_ = 0.0f;
  // The level is measured for signed 16-bit mono only; other input leaves it at 0.
  if (IsPcm(input_) && input_.bitsPerSample == 16 && input_.channels == 1 &&
      (input_.flags & (MediaLibrary::kFormatFlagFloat | MediaLibrary::kFormatFlagUnsigned)) == 0 &&
      *inLength >= 2) {
    int peak = 0;
    // The bound skips an odd last byte.
    for (int32_t i = 0; i + 1 < *inLength; i += 2) {
      int16_t s;
      // The input may not be aligned for 16-bit reads, hence the copy.
      std::memcpy(&s, in + i, 2);
      // Widening to int first matters for -32768, whose absolute value does not fit in 16 bits.
      peak = std::max(peak, std::abs(int(s)));
    }
    // A cube root lifts quiet sounds: a peak of 1000 gives about 0.31 and the full 32768 about
    // 1.0.
    level_ = 0.0314f * std::pow(float(peak), 0.333333f);
  }
  const uint8_t* source = in;
  int32_t sourceLength = *inLength;
  uint8_t* temporary = nullptr;
  if (converter_) {
    if (codec_ == nullptr) {
      // Conversion only: straight into the caller's buffer.
      if (Resample(in, *inLength, out, outLength) != 0) {
        *inLength = 0;
        *outLength = 0;
      }
      return;
    }
    // The encoder needs PCM in the output's layout, so the converted samples wait in a pooled
    // buffer that every later path must free.
    temporary = static_cast<uint8_t*>(AllocBuffer(uint32_t(std::max(convertedLength, 0)), false));
    int32_t length = temporary != nullptr ? convertedLength : 0;
    if (temporary == nullptr || Resample(in, *inLength, temporary, &length) != 0) {
      *inLength = 0;
      *outLength = 0;
      FreeBuffer(temporary);
      return;
    }
    source = temporary;
    sourceLength = length;
  }
  // By now the source has the output format's PCM layout, converted or not, so samples are counted
  // with that format.
  int32_t pcmBytes = BytesPerSample(output_);
  int32_t samples = pcmBytes > 0 ? sourceLength / pcmBytes : 0;
  if (samples >= 1) {
    int made = *outLength;
    int used = codec_->Process(source, sourceLength, out, &made);
    if (used < 0) {
      MediaLog(kMediaLogPlatformError, kModuleCodec, "audioprocessor %X encode err %d, data %X, samples %d\n",
               Hex(this), used, Hex(source), samples);
      *inLength = 0;
      *outLength = 0;
    } else {
      *outLength = made;
      // An encoder takes whole frames only. For example, 700 bytes of 16-bit mono offered to
      // AMR-WB are 350 samples, of which one 640-byte frame is used.
      if (used != samples * pcmBytes) {
        MediaLog(kMediaLogError, kModuleCodec, "audioprocessor %X encode partial %d, data %X, samples %d\n",
                 Hex(this), used, Hex(source), samples);
        // Without a converter the unused tail stays with the caller; a converter has taken it all.
        if (!converter_) *inLength = used;
      }
    }
  } else {
    *outLength = 0;
  }
  FreeBuffer(temporary);
}

// Runs the converter over whole samples. On entry outLength is the room in out, on return the
// bytes written. Both formats are recast as PCM because one of them may be a coded one.
int32_t AudioProcessorImp::Resample(const uint8_t* data, int32_t length, uint8_t* out, int32_t* outLength) {
  AudioStreamFormat from = AsPcm(input_);
  AudioStreamFormat to = AsPcm(output_);
  int32_t inBytes = BytesPerSample(from);
  int32_t outBytes = BytesPerSample(to);
  int64_t samples = inBytes > 0 ? length / inBytes : 0;
  // Less than one sample is not an error; it gives no output.
  if (samples <= 0 || outBytes <= 0) {
    *outLength = 0;
    return 0;
  }
  int64_t packets = PcmConverter::OutputFrames(samples, from.sampleRate, to.sampleRate);
  LibAssert(*outLength >= packets * outBytes, __FILE__, __func__, "dstlen");
  // Limits the packets to what the buffer can hold, so Convert is never told to write past its
  // end.
  packets = std::min<int64_t>(packets, *outLength / outBytes);
  converter_->Convert(data, int(samples), out, int(packets));
  *outLength = int32_t(packets * outBytes);
  return 0;
}

// Makes count frames of replacement audio from the decoder's history. The caller has already
// checked that count is not null.
int32_t AudioProcessorImp::RecoverFrames(int32_t* count, uint8_t* out, int32_t* outLength) {
  if (outLength == nullptr || *count <= 0) return kBaseBadArgument;
  if (!HasDecoder()) return kCodecUnsupported;
  int32_t decoded = 0;
  int32_t converted = 0;
  int32_t needed = CalculateOutLength(nullptr, 0, *count, &decoded, &converted);
  MediaLog(kMediaLogDebug, kModuleCodec, "audioprocessor %X recover num %d, decoded %d/%X, converted %d/%X\n",
           Hex(this), *count, decoded, unsigned(decoded), converted, unsigned(converted));
  // Unlike convert mode, a size query answers 0 here, not kCodecBufferTooSmall.
  if (out == nullptr) {
    *outLength = needed;
    return 0;
  }
  if (*outLength < needed) {
    *outLength = needed;
    return kCodecBufferTooSmall;
  }
  uint8_t* target = out;
  int32_t space = *outLength;
  uint8_t* temporary = nullptr;
  if (converter_) {
    // The frames are gathered in the decoder's own layout first and converted together at the end.
    temporary = static_cast<uint8_t*>(AllocBuffer(uint32_t(std::max(decoded, 0)), true));
    target = temporary;
    space = temporary != nullptr ? decoded : 0;
  }
  int32_t made = 0;
  // A null input yields one frame per call, so each call writes behind the last one: three AMR-WB
  // frames land at offsets 0, 640 and 1280.
  for (int32_t i = 0; i < *count; ++i) {
    int free = space - made;
    int n = free;
    int result = codec_->Process(nullptr, 0, target != nullptr ? target + made : nullptr, &n);
    LibAssert(n <= free, __FILE__, __func__, "buflen");
    // One failure discards the frames recovered before it as well, so the caller never gets a
    // shortened run.
    if (result < 0) {
      MediaLog(kMediaLogPlatformError, kModuleCodec, "audioprocessor %X recover err %d, framecnt %d\n", Hex(this),
               result, *count);
      *outLength = 0;
      FreeBuffer(temporary);
      return kCodecRecoveryFailed;
    }
    // Keeps the write position inside the buffer whatever length the codec reports.
    made += std::clamp(n, 0, free);
  }
  if (converter_) {
    int32_t length = *outLength;
    int32_t result = Resample(temporary, made, out, &length);
    *outLength = result == 0 ? length : 0;
    FreeBuffer(temporary);
    return result;
  }
  *outLength = made;
  return 0;
}

// Measures a frame of a kind the caller names, which may differ from the input format's; only the
// Speex mode comes from that format. On failure length is left unchanged.
int32_t AudioProcessorImp::GetDataFrameLength(int32_t codecKind, const uint8_t* data, int32_t* length) {
  if (length == nullptr) return kCodecNotSupported;
  int32_t n = CodedFrameLength(codecKind, data, *length, input_.codecMode);
  if (n == 0) return kCodecNotSupported;
  *length = n;
  return 0;
}

// Validates the formats, then opens the codec and creates the converter. The processor pointer is
// null after every failure, except when the pointer argument itself is null.
int32_t CreateAudioProcessor(const AudioStreamFormat& input, const AudioStreamFormat& output, int32_t option,
                             MediaLibrary::AudioProcessor** processor) {
  if (processor == nullptr) return kBaseBadArgument;
  *processor = nullptr;
  bool inCoded = !IsPcm(input);
  bool outCoded = !IsPcm(output);
  // There is no path from one coded format to another. Two coded formats pass only if they are
  // equal byte for byte.
  if (inCoded && outCoded && std::memcmp(&input, &output, sizeof(AudioStreamFormat)) != 0) return kCodecFormatMismatch;
  if (((input.flags | output.flags) & MediaLibrary::kFormatFlagNonInterleaved) != 0) return kCodecFormatMismatch;
  if ((input.formatCode & kAudioProcessorKinds) == 0 || (output.formatCode & kAudioProcessorKinds) == 0)
    return kCodecUnsupported;
  if (!AudioStreamFormat::IsSupportedSampleRate(input.sampleRate) ||
      !AudioStreamFormat::IsSupportedSampleRate(output.sampleRate))
    return kCodecUnsupportedRate;
  // A coded format needs a frame length in samples; PCM may leave it zero.
  if ((inCoded && input.samplesPerFrame == 0) || (outCoded && output.samplesPerFrame == 0)) return kCodecFormatMismatch;

  CAudioCodec* codec = nullptr;
  std::unique_ptr<PcmConverter> converter;
  // Two equal coded formats skip this block and get neither part, which makes ProcessData copy the
  // data through.
  if (!inCoded || !outCoded) {
    if (outCoded) {
      codec = CreateAudioCodec(int(output.formatCode), kCodecDirectionEncoder);
      // The encoder is opened with the output format and the decoder below with the input format,
      // as each describes the coded side.
      if (codec != nullptr && !codec->Open(output)) {
        ReleaseAudioCodec(codec);
        return kCodecUnsupported;
      }
    } else if (inCoded) {
      codec = CreateAudioCodec(int(input.formatCode), kCodecDirectionDecoder);
      if (codec != nullptr && !codec->Open(input)) {
        ReleaseAudioCodec(codec);
        return kCodecUnsupported;
      }
    }
    // Catches a kind for which the registry made no codec. A null codec is normal when both sides
    // are PCM.
    if ((inCoded || outCoded) && codec == nullptr) return kCodecUnsupported;
    // For a coded side this compares the PCM its codec works with. A 16 kHz AMR-WB input and a 48
    // kHz PCM output therefore need a converter.
    if (!SamePcmLayout(input, output)) {
      converter = PcmConverter::Create(AsPcm(input), AsPcm(output));
      if (!converter) {
        MediaLog(kMediaLogPlatformError, kModuleCodec, "audioprocessor create converter err %X\n", unsigned(kCodecConverterFailed));
        if (codec != nullptr) ReleaseAudioCodec(codec);
        return kCodecConverterFailed;
      }
    }
  }
  // From here the processor owns both parts, and its destructor gives the codec back.
  auto* imp = new AudioProcessorImp(input, output, codec, std::move(converter), option);
  MediaLog(kMediaLogInfo, kModuleCodec, "audioprocessor create %X\n", Hex(imp));
  *processor = imp;
  return 0;
}

// Accepts null: the pointer is only printed, and delete ignores a null one.
void ReleaseAudioProcessor(MediaLibrary::AudioProcessor* processor) {
  MediaLog(kMediaLogInfo, kModuleCodec, "audioprocessor release %X\n", Hex(processor));
  delete processor;
}
