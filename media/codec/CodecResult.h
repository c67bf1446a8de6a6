#pragma once
// Result codes of the codecs and the audio processors; 0 is success.
#include <cstdint>

#include "media/base/BaseResult.h"  // a missing or unusable argument answers kBaseBadArgument

enum CodecResult : int32_t {
  kCodecDecodeFailed = -951,     // a video frame the decoder refused
  kCodecUnsupportedRate = -965,  // an unsupported sample rate
  kCodecBufferTooSmall = -969,   // an output too small (the needed length written back)
  kCodecUnsupported = -974,      // an unsupported codec
  kCodecConverterFailed = -985,  // the audio converter failed
  kCodecFormatMismatch = -988,   // input and output formats that do not match
  kCodecRecoveryFailed = -989,   // a lost frame that could not be concealed, or an encoder not made
  kCodecNotSupported = -992,     // an operation this processor does not do
  kCodecNotHandled = -1000,      // a parameter code not handled
};
