#pragma once
// The start-up record with the media library's own parts, for whoever starts the library (the media
// toolbox, a client process, a tool): the audio session and its application events, the audio and video
// codec registries, the hardware H.264 encoder behind the camera and the audio processor behind every
// capture device. A caller that needs a stand-in replaces that entry of the record before the start.
#include "media/base/MediaPlatform.h"
#include "media/device/AudioDevice.h"
#include "media/device/VideoInputDevice.h"

MediaPlatformStartup DefaultMediaStartup();

// The parts the record installs, for callers that choose one of them in a record of their own.
// The camera's encoder: the video registry's hardware H.264 encoder behind the encoder front.
VideoEncoderHooks CameraEncoderHooks();
// A capture device's processor: from the capture format to itself, as the device's audio arrives.
AudioDeviceProcessorHooks CaptureProcessorHooks();
