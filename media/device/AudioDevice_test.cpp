#include "media/device/AudioDevice.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "media/device/AudioMixer.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/WavFile.h"
#include "testing/support/media/device/DeviceTestSupport.h"

using MediaLibrary::AudioDevice;
using MediaLibrary::AudioStreamFormat;
using MediaLibrary::ObserverAnchor;
using namespace platform::audio;

namespace {

AudioStreamFormat Pcm(uint32_t rate, uint32_t channels, uint32_t bits = 16) {
  return AudioStreamFormat{32, 0, rate, channels, bits, 1, 0, 0, 0, 0, 0};
}

// The owner of the devices: keeps captured PCM, answers play-out requests through a hook.
struct Owner {
  std::vector<uint8_t> captured;
  std::vector<AudioStreamFormat> captureFormats;
  int playoutRequests = 0;
  std::function<void(AudioDeviceReport*)> onPlayout;
  std::function<void(AudioDeviceReport*)> onCapture;
};

bool OwnerCallback(ObserverAnchor* anchor, void*, int32_t code, void* payload) {
  auto* owner = static_cast<Owner*>(anchor->GetContext());
  auto* report = static_cast<AudioDeviceReport*>(payload);
  if (code == kAudioReportCapture) {
    auto* p = static_cast<uint8_t*>(report->data);
    owner->captured.insert(owner->captured.end(), p, p + report->length);
    owner->captureFormats.push_back(report->format);
    if (owner->onCapture) owner->onCapture(report);
  } else if (code == kAudioReportPlayout) {
    ++owner->playoutRequests;
    if (owner->onPlayout) owner->onPlayout(report);
  }
  return false;
}

class AudioDeviceTest : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    anchor = NewObserverAnchor(OwnerCallback);
    anchor->SetContext(&owner);
  }
  void TearDown() override {
    AudioDevice::StopDevices(capture, playout);
    runUntilIdle();
    CloseAudioDevice(capture);
    CloseAudioDevice(playout);
    DeleteObserverAnchor(&anchor);
    DeviceTest::TearDown();
  }
  AudioHardware& hw() { return AudioHardware::sharedObject(); }

  Owner owner;
  ObserverAnchor* anchor = nullptr;
  AudioDevice* capture = nullptr;
  AudioDevice* playout = nullptr;
};

std::string WriteToneWav(const std::string& path, uint32_t rate, uint32_t channels, double hz, size_t frames) {
  std::vector<int16_t> s(frames * channels);
  for (size_t f = 0; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c) s[f * channels + c] = int16_t(12000 * std::sin(2 * M_PI * hz * double(f) / rate));
  std::vector<uint8_t> data(s.size() * 2);
  memcpy(data.data(), s.data(), data.size());
  auto bytes = wavBytes(pcmDescription(rate, channels, 16), data);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  return path;
}

}  // namespace

TEST_F(AudioDeviceTest, OpenRules) {
  EXPECT_EQ(OpenAudioOutputDevice(Pcm(48000, 2), 0, anchor, &playout), kDeviceFormatMismatch);
  EXPECT_EQ(playout, nullptr);
  AudioStreamFormat f = Pcm(48000, 2);
  EXPECT_FALSE(ConvertAudioOutputFormat(&f, true));
  EXPECT_TRUE(ConvertAudioOutputFormat(&f, false));
  EXPECT_TRUE(AudioStreamFormat::IsPCMFormatEquals(f, AudioDeviceFormat()));
  AudioStreamFormat odd = Pcm(12000, 2);
  EXPECT_FALSE(ConvertAudioOutputFormat(&odd, false));

  EXPECT_EQ(OpenAudioInputDevice(Pcm(16000, 1, 8), 0, anchor, &capture), kDeviceFormatMismatch);
  AudioStreamFormat nonInterleaved = Pcm(16000, 1);
  nonInterleaved.flags = MediaLibrary::kFormatFlagNonInterleaved;
  EXPECT_EQ(OpenAudioInputDevice(nonInterleaved, 0, anchor, &capture), kDeviceFormatMismatch);

  mediatest::SetBackground(true);
  EXPECT_EQ(OpenAudioInputDevice(Pcm(16000, 1), 0, anchor, &capture), kDeviceSessionUnusable);
  ASSERT_EQ(OpenAudioOutputDevice(AudioDeviceFormat(), 0, anchor, &playout), 0);
  mediatest::SetBackground(false);
  ASSERT_EQ(OpenAudioInputDevice(Pcm(16000, 1), 0, anchor, &capture), 0);
  EXPECT_EQ(CurrentAudioCategory(), kCategoryPlayAndRecord);
  AudioDevice* second = nullptr;
  EXPECT_EQ(OpenAudioInputDevice(Pcm(16000, 1), 0, anchor, &second), kDeviceAlreadyOpen);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(mediatest::HasLine("audiodevice open input hint 0, device 0, ret -963\n"));

  ASSERT_EQ(AudioDevice::StartDevices(capture, nullptr), 0);
  EXPECT_EQ(CloseAudioDevice(capture), kDeviceBusy);
  EXPECT_TRUE(capture->IsStarted());
  EXPECT_EQ(AudioDevice::StartDevices(nullptr, nullptr), kBaseBadArgument);
  EXPECT_EQ(AudioDevice::StartDevices(second, nullptr), kBaseBadArgument);

  float v = 1.5f;
  ASSERT_EQ(capture->SetParameter(1, &v), 0);
  capture->GetParameter(1, &v);
  EXPECT_EQ(v, 1.0f);
  v = -0.2f;
  capture->SetParameter(1, &v);
  capture->GetParameter(1, &v);
  EXPECT_EQ(v, 0.0f);
  AudioStreamFormat got{};
  ASSERT_EQ(playout->GetParameter(2, &got), 0);
  EXPECT_EQ(got.sampleRate, 44100u);
  EXPECT_EQ(capture->SetParameter(2, &got), kDeviceNotHandled);
  EXPECT_EQ(capture->GetParameter(1, nullptr), kBaseBadArgument);
  uint32_t delay = 0;
  ASSERT_EQ(capture->GetParameter(3, &delay), 0);
  EXPECT_EQ(delay, 24u);  // 1.5 ms input latency + 23 ms buffer
}

TEST_F(AudioDeviceTest, CaptureFromAWavFileReachesTheOwnerInTheRequestedFormat) {
  ASSERT_TRUE(hw().setCaptureFile(WriteToneWav(home() + "/voice.wav", 44100, 2, 500, 44100), false));
  ASSERT_EQ(OpenAudioInputDevice(Pcm(16000, 1), 0, anchor, &capture), 0);
  ASSERT_EQ(AudioDevice::StartDevices(capture, nullptr), 0);
  EXPECT_EQ(CurrentAudioUnitType(), 2);
  hw().pumpPeriods(50);  // one second
  ASSERT_EQ(owner.captured.size(), 16000u * 2);
  for (const auto& f : owner.captureFormats) {
    EXPECT_EQ(f.sampleRate, 16000u);
    EXPECT_EQ(f.channels, 1u);
  }
  std::vector<int16_t> s(owner.captured.size() / 2);
  memcpy(s.data(), owner.captured.data(), owner.captured.size());
  int crossings = 0, peak = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    crossings += (s[i - 1] < 0) != (s[i] < 0);
    peak = std::max(peak, std::abs(int(s[i])));
  }
  EXPECT_NEAR(crossings, 1000, 6);  // 500 Hz for a second
  EXPECT_NEAR(peak, 12000, 300);
  ASSERT_EQ(AudioDevice::StopDevices(capture, nullptr), 0);
  EXPECT_EQ(CurrentAudioUnitType(), 0);
  EXPECT_EQ(hw().runningUnits(), 0u);
}

TEST_F(AudioDeviceTest, UnitFollowsTheRunningDirections) {
  ASSERT_EQ(OpenAudioInputDevice(Pcm(16000, 1), 0, anchor, &capture), 0);
  ASSERT_EQ(OpenAudioOutputDevice(AudioDeviceFormat(), 0, anchor, &playout), 0);

  ASSERT_EQ(AudioDevice::StartDevices(nullptr, playout), 0);
  EXPECT_EQ(CurrentAudioUnitType(), 1);
  EXPECT_EQ(static_cast<const AudioUnit*>(CurrentAudioUnit())->subType(), kSubTypeRemoteIO);
  ASSERT_EQ(AudioDevice::StartDevices(capture, nullptr), 0);
  EXPECT_EQ(CurrentAudioUnitType(), 3);
  EXPECT_EQ(static_cast<const AudioUnit*>(CurrentAudioUnit())->subType(), kSubTypeVoiceProcessingIO);
  ASSERT_EQ(AudioDevice::StopDevices(capture, nullptr), 0);
  EXPECT_EQ(CurrentAudioUnitType(), 1);
  EXPECT_EQ(static_cast<const AudioUnit*>(CurrentAudioUnit())->subType(), kSubTypeRemoteIO);
  EXPECT_TRUE(playout->IsStarted());
  EXPECT_FALSE(capture->IsStarted());
  ASSERT_EQ(AudioDevice::StopDevices(nullptr, playout), 0);
  EXPECT_EQ(CurrentAudioUnitType(), 0);

  ASSERT_EQ(AudioDevice::StartDevices(capture, nullptr), 0);
  const void* voice = CurrentAudioUnit();
  mediatest::ClearLines();
  ASSERT_EQ(AudioDevice::StartDevices(nullptr, playout), 0);
  EXPECT_EQ(CurrentAudioUnit(), voice);
  EXPECT_EQ(CurrentAudioUnitType(), 3);
  EXPECT_TRUE(devicetest::LogContains("audiodevice skip start curtype 2"));
  // Already started: nothing to do.
  mediatest::ClearLines();
  EXPECT_EQ(AudioDevice::StartDevices(capture, playout), 0);
  EXPECT_FALSE(devicetest::LogContains("startbegin"));
  EXPECT_EQ(liveAudioUnits(), 1);
}

TEST_F(AudioDeviceTest, StopFromInsideThePlayoutCallbackIsCarriedOutLater) {
  ASSERT_EQ(OpenAudioOutputDevice(AudioDeviceFormat(), 0, anchor, &playout), 0);
  int32_t stopResult = 1;
  bool startedInside = true;
  const void* unitInside = nullptr;
  owner.onPlayout = [&](AudioDeviceReport*) {
    if (stopResult != 1) return;
    stopResult = AudioDevice::StopDevices(nullptr, playout);
    startedInside = playout->IsStarted();
    unitInside = CurrentAudioUnit();
  };
  ASSERT_EQ(AudioDevice::StartDevices(nullptr, playout), 0);
  const void* unit = CurrentAudioUnit();
  hw().pumpPeriods(1);
  EXPECT_EQ(stopResult, 0);
  EXPECT_FALSE(startedInside);
  EXPECT_EQ(unitInside, unit);  // the unit was not torn down under its own callback
  EXPECT_TRUE(IsAudioRequestPending());
  runUntilIdle();
  EXPECT_EQ(CurrentAudioUnitType(), 0);
  hw().pumpPeriods(1);
  EXPECT_EQ(owner.playoutRequests, 1);
}

TEST_F(AudioDeviceTest, StartFromInsideTheCaptureCallbackIsCarriedOutLater) {
  ASSERT_EQ(OpenAudioInputDevice(Pcm(16000, 1), 0, anchor, &capture), 0);
  ASSERT_EQ(OpenAudioOutputDevice(AudioDeviceFormat(), 0, anchor, &playout), 0);
  bool asked = false;
  owner.onCapture = [&](AudioDeviceReport*) {
    if (asked) return;
    asked = true;
    EXPECT_EQ(AudioDevice::StartDevices(nullptr, playout), 0);
  };
  ASSERT_EQ(AudioDevice::StartDevices(capture, nullptr), 0);
  const void* unit = CurrentAudioUnit();
  hw().pumpPeriods(1);
  EXPECT_TRUE(playout->IsStarted());
  EXPECT_EQ(CurrentAudioUnitType(), 2);
  runUntilIdle();
  EXPECT_EQ(CurrentAudioUnitType(), 3);
  EXPECT_EQ(CurrentAudioUnit(), unit);
  hw().pumpPeriods(1);
  EXPECT_EQ(owner.playoutRequests, 1);
}

TEST_F(AudioDeviceTest, FailingUnitLeavesBothDevicesStopped) {
  ASSERT_EQ(OpenAudioOutputDevice(AudioDeviceFormat(), 0, anchor, &playout), 0);
  audioUnitFaults().start = -66;
  EXPECT_EQ(AudioDevice::StartDevices(nullptr, playout), kDeviceUnitFailed);
  EXPECT_FALSE(playout->IsStarted());
  EXPECT_EQ(CurrentAudioUnitType(), 0);
  EXPECT_EQ(liveAudioUnits(), 0);
}

namespace {
struct MixOwner {
  MediaLibrary::AudioMixer* mixer = nullptr;
  int16_t inputValue[2] = {8000, 4000};
};
bool MixerInput(ObserverAnchor* anchor, void*, int32_t code, void* payload) {
  auto* o = static_cast<MixOwner*>(anchor->GetContext());
  auto* r = static_cast<AudioDeviceReport*>(payload);
  if (code == kAudioReportMixerInput) {
    auto* s = static_cast<int16_t*>(r->data);
    for (int32_t i = 0; i < r->length / 2; ++i) s[i] = o->inputValue[r->last];
  } else if (code == kAudioReportPlayout) {
    int32_t length = r->length;
    o->mixer->PullData(r->data, &length);
  }
  return false;
}
}  // namespace

TEST_F(AudioDeviceTest, PlayoutThroughTheMixerLandsInAWavSink) {
  std::string path = home() + "/out.wav";
  ASSERT_TRUE(hw().setPlayoutFile(path));
  MixOwner mix;
  ObserverAnchor* mixAnchor = NewObserverAnchor(MixerInput);
  mixAnchor->SetContext(&mix);
  ASSERT_EQ(CreateAudioMixer(AudioDeviceFormat(), 2, false, mixAnchor, &mix.mixer), 0);
  ConfigInputStream(mix.mixer, 0, true, 1.0f);
  ConfigInputStream(mix.mixer, 1, true, 0.5f);
  ASSERT_EQ(OpenAudioOutputDevice(AudioDeviceFormat(), 0, mixAnchor, &playout), 0);
  ASSERT_EQ(AudioDevice::StartDevices(nullptr, playout), 0);
  hw().pumpPeriods(3);
  ASSERT_EQ(AudioDevice::StopDevices(nullptr, playout), 0);
  hw().closePlayout();
  auto wav = readWavFile(path);
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->format.sampleRate, 44100);
  EXPECT_EQ(wav->format.channelsPerFrame, 2u);
  ASSERT_EQ(wav->frames(), 3u * 882);
  std::vector<int16_t> s(wav->data.size() / 2);
  memcpy(s.data(), wav->data.data(), wav->data.size());
  EXPECT_EQ(s.front(), 10000);  // 8000 + 0.5 * 4000
  EXPECT_EQ(s.back(), 10000);
  CloseAudioDevice(playout);
  playout = nullptr;
  ReleaseAudioMixer(mix.mixer);
  DeleteObserverAnchor(&mixAnchor);
}
