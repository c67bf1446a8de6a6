#pragma once
// The media library started for tests that drive a real recorder job on the simulated devices: the
// microphone plays a 440 Hz tone and both it and the camera are stepped by the test.
#include "media/device/AudioSession.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/startup/MediaStartup.h"
#include "platform/audio/AudioHardware.h"
#include "platform/video/Camera.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace mediatest {

// False when the audio session could not be restarted on the simulated hardware.
inline bool StartLibraryForRecorder() {
  StartLibrary(DefaultMediaStartup());
  InstallMJAVRecorderMaker();
  auto& hardware = platform::audio::AudioHardware::sharedObject();
  hardware.setStepMode(true);
  hardware.setCaptureTone(440, 0.5f);
  platform::video::CameraHardware::sharedObject().setStepMode(true);
  return RestartAudioSessionForTesting();
}

}  // namespace mediatest
