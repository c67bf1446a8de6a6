#pragma once
// What the device tests share: the started library, the audio session set up and active, the simulated
// audio hardware in step mode, recorded device events and log lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/base/MediaLibrary.h"
#include "media/base/testhost/MediaTestHost.h"
#include "media/device/AudioSession.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioUnit.h"
#include "testing/fixture/KivoTest.h"

namespace devicetest {

inline std::vector<int32_t>& DeviceEvents() {
  static std::vector<int32_t> events;
  return events;
}

inline bool LogContains(const std::string& text) {
  for (const auto& line : mediatest::Lines())
    if (line.text.find(text) != std::string::npos) return true;
  return false;
}

class DeviceTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    mediatest::SetBackground(false);
    mediatest::ClearLines();
    DeviceEvents().clear();
    LibHooks().jobManagerDeviceAvailableChanged = [](void*, int32_t* type) {
      DeviceEvents().push_back(*type);
      return 0;
    };
    ResetAudioSessionForTesting();
    platform::audio::AudioHardware::sharedObject().setStepMode(true);
    ASSERT_EQ(InitializeAudioDevice(), 0);
  }
  void TearDown() override {
    ResetAudioSessionForTesting();
    platform::audio::audioUnitFaults() = platform::audio::AudioUnitFaults();
    LibHooks().jobManagerDeviceAvailableChanged = nullptr;
    mediatest::SetBackground(false);
    KivoTest::TearDown();
  }
};

}  // namespace devicetest
