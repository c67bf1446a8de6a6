#pragma once
// Result codes of the audio and video devices and the audio session; 0 is success.
#include <cstdint>

#include "media/base/BaseResult.h"  // a missing or unusable argument answers kBaseBadArgument

enum DeviceResult : int32_t {
  kDeviceBusy = -962,              // a started audio device
  kDeviceAlreadyOpen = -963,       // a device already open
  kDeviceBadMixerInput = -964,     // a mixer input index out of range
  kDeviceUnsupportedCodec = -974,  // no encoder for the capture codec
  kDeviceCreateFailed = -981,      // a device, render, window, layer or preview not made; a picture refused
  kDevicePropertyFailed = -984,    // an audio property could not be set
  kDeviceActivationFailed = -987,  // the audio session refused or failed to activate
  kDeviceFormatMismatch = -988,    // a format the device cannot take
  kDeviceUnitFailed = -991,        // no audio unit could be made, initialised or started
  kDeviceSessionUnusable = -995,   // the audio session cannot be used
  kDeviceUnsupported = -998,       // an unsupported operation or parameter
  kDeviceNotHandled = -1000,       // a parameter code not handled
};
