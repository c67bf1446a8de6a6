#pragma once
// What the device tests share: the library started through the product's start-up record with a luma
// encoder standing in for the camera's H.264 encoder, the audio session set up and active, the simulated
// audio hardware in step mode, recorded device events and log lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/base/MediaLibrary.h"
#include "media/base/PooledBuffer.h"
#include "media/device/AudioSession.h"
#include "media/device/VideoInputDevice.h"
#include "media/startup/MediaStartup.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioUnit.h"
#include "platform/video/SampleBuffer.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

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

// The encoder standing in for the camera's: one coded unit per picture, holding its luma plane packed
// (width x height bytes) after a 4-byte width and height, so that a test reads what the camera gave.
struct LumaEncoder {
  uint32_t codec;
  int frames = 0;
};

inline VideoEncoderHooks LumaEncoderHooks() {
  using platform::video::PixelBuffer;
  using platform::video::SampleBuffer;
  VideoEncoderHooks hooks;
  hooks.create = [](uint32_t codec, const VideoStreamFormat& format, void** encoder) -> int32_t {
    if (codec != 2) return -974;
    EXPECT_GT(format.width, 0u);
    *encoder = new LumaEncoder{codec};
    return 0;
  };
  hooks.encode = [](void* encoder, void* data, uint32_t, VideoEncodeDescriptor* in, VideoEncodedList* out) -> int32_t {
    EXPECT_EQ(in->kind, 255);
    ++static_cast<LumaEncoder*>(encoder)->frames;
    auto* sample = static_cast<SampleBuffer*>(data);
    PixelBuffer* pb = sample->imageBuffer();
    uint32_t w = uint32_t(pb->width()), h = uint32_t(pb->height());
    auto* units = static_cast<VideoCodedUnit*>(AllocBuffer(sizeof(VideoCodedUnit), true));
    auto* bytes = static_cast<uint8_t*>(AllocBuffer(4 + w * h, false));
    bytes[0] = uint8_t(w >> 8), bytes[1] = uint8_t(w), bytes[2] = uint8_t(h >> 8), bytes[3] = uint8_t(h);
    pb->lock(true);
    for (uint32_t r = 0; r < h; ++r)
      memcpy(bytes + 4 + r * w, pb->baseAddressOfPlane(0) + r * pb->bytesPerRowOfPlane(0), w);
    pb->unlock(true);
    units[0].info[0] = 4 + w * h;
    units[0].buffer = bytes;
    out->count = 1;
    out->units = units;
    sample->release();  // the encoder takes the sample over
    return 0;
  };
  hooks.release = [](void* encoder) { delete static_cast<LumaEncoder*>(encoder); };
  return hooks;
}

// The product's start-up record with the luma encoder chosen for the camera.
inline MediaPlatformStartup DeviceTestStartup() {
  MediaPlatformStartup startup = DefaultMediaStartup();
  startup.installCameraEncoder = [] { VideoInputEncoders() = LumaEncoderHooks(); };
  return startup;
}

class DeviceTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DeviceTestStartup());
    mediatest::SetBackground(false);
    mediatest::ClearLines();
    DeviceEvents().clear();
    LibHooks().jobManagerDeviceAvailableChanged = [](void*, int32_t* type) {
      DeviceEvents().push_back(*type);
      return 0;
    };
    platform::audio::AudioHardware::sharedObject().setStepMode(true);
    ASSERT_TRUE(RestartAudioSessionForTesting());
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
