#include "media/startup/MediaStartup.h"

#include "media/codec/AudioProcessor.h"
#include "media/codec/CodecRegistry.h"
#include "media/codec/VideoCodecFront.h"
#include "media/device/AudioSession.h"

static_assert(sizeof(VideoCodedUnit) == sizeof(MediaLibrary::VideoEncodedData),
              "the camera's coded units are the encoder's units");

VideoEncoderHooks CameraEncoderHooks() {
  VideoEncoderHooks hooks;
  hooks.create = [](uint32_t codec, const VideoStreamFormat& format, void** encoder) -> int32_t {
    MediaLibrary::VideoEncoder* front = nullptr;
    const int result = CreateVideoEncoder(int(codec), &format, 0, &front, true);
    *encoder = front;
    return result;
  };
  hooks.encode = [](void* encoder, void* sample, uint32_t length, VideoEncodeDescriptor* in,
                    VideoEncodedList* out) -> int32_t {
    VideoFrameInfo info{in->kind, in->timestamp};
    VideoEncodedFrame frame{};
    // The encoder takes the sample over, whatever it makes of it.
    const int result = static_cast<MediaLibrary::VideoEncoder*>(encoder)->Encode(
        static_cast<const uint8_t*>(sample), int(length), &info, &frame);
    out->count = frame.count;
    out->units = reinterpret_cast<VideoCodedUnit*>(frame.units);
    return result;
  };
  hooks.release = [](void* encoder) { ReleaseVideoEncoder(static_cast<MediaLibrary::VideoEncoder*>(encoder)); };
  return hooks;
}

AudioDeviceProcessorHooks CaptureProcessorHooks() {
  AudioDeviceProcessorHooks hooks;
  hooks.create = [](const MediaLibrary::AudioStreamFormat& format) -> void* {
    MediaLibrary::AudioProcessor* processor = nullptr;
    return CreateAudioProcessor(format, format, 0, &processor) == 0 ? processor : nullptr;
  };
  hooks.process = [](void* processor, void* data, int32_t inLength, int32_t* outLength) -> int32_t {
    auto* bytes = static_cast<uint8_t*>(data);
    return static_cast<MediaLibrary::AudioProcessor*>(processor)->ProcessData(bytes, &inLength, bytes, outLength,
                                                                              kAudioProcessorModeConvert);
  };
  hooks.release = [](void* processor) { ReleaseAudioProcessor(static_cast<MediaLibrary::AudioProcessor*>(processor)); };
  return hooks;
}

MediaPlatformStartup DefaultMediaStartup() {
  MediaPlatformStartup startup;
  startup.initializeAudioDevice = [] { return InitializeAudioDevice(); };
  startup.handleAudioAppEvent = [](int32_t event, int32_t argument) {
    HandleAudioAppEvent(event, argument);
    return 0;
  };
  // The audio player module has nothing to set up before its first player.
  startup.playerModuleInitialize = [] {};
  startup.registerAudioCodecs = [] { return RegisterAudioCodecs(); };
  startup.registerVideoCodecs = [] { return RegisterVideoCodecs(); };
  startup.installCameraEncoder = [] { VideoInputEncoders() = CameraEncoderHooks(); };
  startup.installCaptureProcessor = [] { AudioDeviceProcessors() = CaptureProcessorHooks(); };
  return startup;
}
