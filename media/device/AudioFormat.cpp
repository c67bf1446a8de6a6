/*
 * Translates the library's stream format into the platform's description and instantiates platform
 * audio units by type and subtype. The two functions share no state, and both report trouble
 * through the library's assert or log instead of throwing.
 */
#include "media/device/AudioFormat.h"

#include "media/base/MediaLog.h"

using namespace platform::audio;

void ConvertAudioFormatToStreamBasicDesc(const MediaLibrary::AudioStreamFormat& format,
                                         StreamDescription* description) {
  // A code other than PCM is reported, yet the description is still filled in as linear PCM.
  LibAssert(format.formatCode == MediaLibrary::kFormatCodePCM, "media/device/AudioFormat",
            "ConvertAudioFormatToStreamBasicDesc", "pcm");
  if (!description) return;
  uint32_t flags = kFormatFlagIsPacked;
  if (format.flags & MediaLibrary::kFormatFlagNonInterleaved) flags |= kFormatFlagIsNonInterleaved;
  // Float wins over the unsigned flag; with neither set the samples count as signed integers.
  if (format.flags & MediaLibrary::kFormatFlagFloat)
    flags |= kFormatFlagIsFloat;
  else if (!(format.flags & MediaLibrary::kFormatFlagUnsigned))
    flags |= kFormatFlagIsSignedInteger;
  *description = StreamDescription();
  description->formatID = kFormatLinearPCM;
  description->formatFlags = flags;
  description->framesPerPacket = 1;
  description->channelsPerFrame = format.channels;
  description->bitsPerChannel = format.bitsPerSample;
  // A packet is one frame, so both sizes are equal: 16-bit stereo gives 16 / 8 * 2 = 4 bytes.
  description->bytesPerFrame = description->bytesPerPacket = format.bitsPerSample / 8 * format.channels;
  description->sampleRate = static_cast<double>(format.sampleRate);
}

AudioUnit* CreateAudioUnitInstance(uint32_t type, uint32_t subtype) {
  ComponentDescription wanted{type, subtype, kManufacturerPlatform, 0, 0};
  AudioComponent component = findNextComponent(nullptr, wanted);
  if (!component) {
    MediaLog(kMediaLogPlatformError, 100, "find audiounit failed type %X, subtype %X\n", type, subtype);
    return nullptr;
  }
  AudioUnit* unit = nullptr;
  OSStatus status = newComponentInstance(component, &unit);
  if (status != kNoErr) {
    MediaLog(kMediaLogPlatformError, 100, "instance audiounit failed type %X, subtype %X, status %X\n", type,
             subtype, static_cast<unsigned>(status));
    return nullptr;
  }
  return unit;
}
