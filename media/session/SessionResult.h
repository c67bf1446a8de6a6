#pragma once
// Result codes of the media jobs, their manager and their parts (outputs, players, recorders, the receive
// path); 0 is success. The values are what the jobs answer their owners and the host callbacks.
#include <cstdint>

#include "media/base/BaseResult.h"  // a missing or unusable argument answers kBaseBadArgument

enum SessionResult : int32_t {
  kSessionAudioLinkNotConnected = -1003,  // the audio link is not connected
  kSessionNotHandled = -1000,             // a message or parameter not handled
  kSessionUnsupported = -998,             // an unsupported operation
  kSessionNotActive = -997,               // the job is not active
  kSessionNoServerAddress = -996,         // no server address
  kSessionNotInitialized = -994,          // the library is not initialised
  kSessionNoVideoAddress = -993,          // no usable video address
  kSessionNoUserData = -992,              // no user data in the track
  kSessionDeviceLost = -991,              // the audio device is not available or was lost
  kSessionNoMixer = -990,                 // the output mixer was not made
  kSessionNoEncoder = -989,               // the encoder was not made
  kSessionNoPcmFormat = -988,             // no usable PCM format
  kSessionCameraUnavailable = -981,       // the camera is unavailable
  kSessionWrongSide = -979,               // an operation of the other side of the call
  kSessionUnsupportedFormat = -974,       // an unsupported codec or format, a frame without data, no decoder
  kSessionNoCamera = -973,                // no camera device
  kSessionNotOpen = -972,                 // the output is not open
  kSessionJobNotAlive = -970,             // the job is not alive
  kSessionFileIncomplete = -968,          // not enough of the audio file present
  kSessionNoCacheSlot = -964,             // no cache slot for a uid, or a fragment count that does not match
  kSessionAlreadyStarted = -963,          // already started or opened
  kSessionRefused = -962,                 // ownership refused, or asked in the wrong state
  kSessionFieldEmpty = -959,              // a required field is empty
  kSessionNoDuration = -958,              // an audio frame without duration
  kSessionNoFrameBuffer = -956,           // no buffer for a combined frame
  kSessionUnreadable = -955,              // an audio file or frame that cannot be read or written
  kSessionUnsupportedHint = -954,         // an unsupported codec hint
  kSessionBadUploadAppIds = -953,         // bad upload app ids
};
