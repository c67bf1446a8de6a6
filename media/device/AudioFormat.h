#pragma once
// The two shared steps between the library's stream format and the platform's audio services: a stream
// description from a format, and an audio unit instance from a type and subtype.
#include <cstdint>

#include "media/base/StreamFormat.h"
#include "platform/audio/AudioTypes.h"
#include "platform/audio/AudioUnit.h"

void ConvertAudioFormatToStreamBasicDesc(const MediaLibrary::AudioStreamFormat& format,
                                         platform::audio::StreamDescription* description);
// The caller owns the instance and disposes of it; null (logged) when there is none.
platform::audio::AudioUnit* CreateAudioUnitInstance(uint32_t type, uint32_t subtype);

// Pointers are logged as 32-bit hexadecimal words.
inline unsigned LogHex(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }
