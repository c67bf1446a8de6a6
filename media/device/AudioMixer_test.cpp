/*
 * Drives the mixer through its public functions with a fake owner whose inputs return constant
 * samples, so each expected output is a simple sum. The owner's callback records the requests it
 * gets and can deliver short or switch an input off while answering. The tests cover creation,
 * configuration, the bypass for one input, the unit's mix, sync mode, and configuring during a
 * pull.
 */
#include "media/device/AudioMixer.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "media/device/AudioDevice.h"
#include "testing/support/media/device/DeviceTestSupport.h"

using MediaLibrary::AudioMixer;
using MediaLibrary::AudioStreamFormat;
using MediaLibrary::ObserverAnchor;

namespace {

// Two 16-bit channels make a 4-byte frame, the unit behind the byte counts in these tests.
const AudioStreamFormat kStereo16{32, 0, 16000, 2, 16, 1, 0, 0, 0, 0, 0};

// Inputs answer with a constant sample, from a budget of `deliver` bytes each.
struct Inputs {
  int16_t value[8] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
  int32_t deliver[8] = {1 << 30, 1 << 30, 1 << 30, 1 << 30, 1 << 30, 1 << 30, 1 << 30, 1 << 30};
  std::vector<std::pair<uint32_t, int32_t>> requests;  // (index, length asked)
  // The owner switching this input off from inside its answer, as a session does from its own thread while
  // the device pulls.
  AudioMixer* mixer = nullptr;
  // Index of the input to switch off; -1 matches none. mixer must be set before this is used.
  int32_t disableOnAnswer = -1;
};

// Plays the owner's part: logs the request, writes as much as the input's budget allows and stores
// that amount in the length, which the mixer reads back.
bool Answer(ObserverAnchor* anchor, void*, int32_t code, void* payload) {
  auto* in = static_cast<Inputs*>(anchor->GetContext());
  auto* r = static_cast<AudioDeviceReport*>(payload);
  if (code != kAudioReportMixerInput) return false;
  in->requests.emplace_back(r->last, r->length);
  r->length = std::min(r->length, in->deliver[r->last]);
  // The budget shrinks with each answer, so an input can run dry in the middle of a pull.
  in->deliver[r->last] -= r->length;
  auto* s = static_cast<int16_t*>(r->data);
  for (int32_t i = 0; i < r->length / 2; ++i) s[i] = in->value[r->last];
  if (int32_t(r->last) == in->disableOnAnswer) ConfigInputStream(in->mixer, in->disableOnAnswer, false, 1.0f);
  // The mixer still uses the data and the length written above, despite the false result.
  return false;
}

class AudioMixerTest : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    anchor = NewObserverAnchor(Answer);
    anchor->SetContext(&inputs);
  }
  void TearDown() override {
    // The mixer goes before the anchor it points to. Tests that never created one pass null here.
    ReleaseAudioMixer(mixer);
    DeleteObserverAnchor(&anchor);
    DeviceTest::TearDown();
  }
  std::vector<int16_t> Pull(int32_t bytes, int32_t* length, int32_t* ret = nullptr) {
    // The extra sample makes room for odd sizes: 3 bytes need two samples. The filler value makes
    // samples the mixer did not write recognizable.
    std::vector<int16_t> out(size_t(bytes) / 2 + 1, 0x7777);
    *length = bytes;
    int32_t r = mixer->PullData(out.data(), length);
    if (ret) *ret = r;
    // Trimmed to what the mixer says it produced, so a test must not index past the returned
    // length.
    out.resize(size_t(*length) / 2);
    return out;
  }

  Inputs inputs;
  ObserverAnchor* anchor = nullptr;
  AudioMixer* mixer = nullptr;
};

}  // namespace

TEST_F(AudioMixerTest, CreationChecks) {
  EXPECT_EQ(CreateAudioMixer(kStereo16, 9, false, anchor, &mixer), kBaseBadArgument);
  EXPECT_EQ(CreateAudioMixer(kStereo16, 0, false, anchor, &mixer), kBaseBadArgument);
  EXPECT_EQ(CreateAudioMixer(kStereo16, 2, false, nullptr, &mixer), kBaseBadArgument);
  AudioStreamFormat planar = kStereo16;
  // Passes the PCM check, so it is the channel layout that gets refused.
  planar.flags = MediaLibrary::kFormatFlagNonInterleaved;
  EXPECT_EQ(CreateAudioMixer(planar, 2, false, anchor, &mixer), kDeviceFormatMismatch);
  // Failed creations leave the pointer null, so TearDown has nothing to delete.
  EXPECT_EQ(mixer, nullptr);
  ASSERT_EQ(CreateAudioMixer(kStereo16, 8, false, anchor, &mixer), 0);
  int32_t enabled = -1;
  ASSERT_EQ(mixer->GetParameter(4, &enabled), 0);
  EXPECT_EQ(enabled, 0);
  float v = 0;
  mixer->GetParameter(2, &v);
  EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(mixer->GetParameter(9, &v), kDeviceNotHandled);
  EXPECT_EQ(mixer->GetParameter(2, nullptr), kBaseBadArgument);
}

TEST_F(AudioMixerTest, InputConfiguration) {
  ASSERT_EQ(CreateAudioMixer(kStereo16, 8, false, anchor, &mixer), 0);
  EXPECT_EQ(ConfigInputStream(mixer, 8, true, 1.0f), kDeviceBadMixerInput);
  // The volume of 2.0 lies above the range on purpose; it must read back as 1.0.
  MediaLibrary::MixerInputConfig config{2, true, 2.0f};
  ASSERT_EQ(mixer->SetParameter(3, &config), 0);
  MediaLibrary::MixerInputState state{2, 0, 0};
  ASSERT_EQ(mixer->GetParameter(3, &state), 0);
  EXPECT_EQ(state.enabled, 1);
  EXPECT_EQ(state.volume, 1.0f);
  state.index = -1;
  EXPECT_EQ(mixer->GetParameter(3, &state), kDeviceBadMixerInput);
  SetOutputVolume(mixer, 3.0f);
  EXPECT_EQ(GetOutputVolume(mixer), 1.0f);
  // Reset acts on the wanted settings, so the count drops to 0 without a pull in between.
  mixer->Reset();
  int32_t enabled = -1;
  mixer->GetParameter(4, &enabled);
  EXPECT_EQ(enabled, 0);
}

TEST_F(AudioMixerTest, TooShortOrNothingEnabledGivesNothing) {
  ASSERT_EQ(CreateAudioMixer(kStereo16, 2, false, anchor, &mixer), 0);
  int32_t length = 0;
  Pull(4096, &length);
  EXPECT_EQ(length, 0);  // no input enabled
  ConfigInputStream(mixer, 0, true, 1.0f);
  Pull(3, &length);
  EXPECT_EQ(length, 0);  // less than one frame
  // Neither pull got as far as asking the owner for data.
  EXPECT_TRUE(inputs.requests.empty());
  EXPECT_EQ(mixer->PullData(nullptr, nullptr), kBaseBadArgument);
}

TEST_F(AudioMixerTest, SingleInputIsAskedOnceAndStillGetsItsVolumes) {
  ASSERT_EQ(CreateAudioMixer(kStereo16, 4, false, anchor, &mixer), 0);
  ConfigInputStream(mixer, 2, true, 1.0f);
  // Less than the 4096 bytes asked for. The bypass must pass the short length on and not ask a
  // second time.
  inputs.deliver[2] = 1000;
  int32_t length = 0;
  auto out = Pull(4096, &length);
  inputs.deliver[2] = 1 << 30;
  ASSERT_EQ(inputs.requests.size(), 1u);
  EXPECT_EQ(inputs.requests[0], std::make_pair(2u, 4096));
  EXPECT_EQ(length, 1000);  // what the owner wrote
  EXPECT_EQ(out[0], 3000);
  // Volumes apply even though the unit is bypassed.
  ConfigInputStream(mixer, 2, true, 0.5f);
  SetOutputVolume(mixer, 0.5f);
  out = Pull(400, &length);
  EXPECT_EQ(length, 400);
  // 3000 * 0.5 * 0.5 = 750; the last of the 200 samples is checked too, so the gain covers the
  // whole buffer.
  EXPECT_EQ(out[0], 750);
  EXPECT_EQ(out[199], 750);
}

TEST_F(AudioMixerTest, SeveralInputsAreMixedThroughTheUnit) {
  ASSERT_EQ(CreateAudioMixer(kStereo16, 3, false, anchor, &mixer), 0);
  ConfigInputStream(mixer, 0, true, 1.0f);
  ConfigInputStream(mixer, 2, true, 0.5f);
  inputs.value[2] = 30000;
  int32_t length = 0;
  auto out = Pull(4096, &length);
  EXPECT_EQ(length, 4096);
  ASSERT_EQ(inputs.requests.size(), 2u);  // once per input per render
  EXPECT_EQ(inputs.requests[0], std::make_pair(0u, 4096));
  EXPECT_EQ(inputs.requests[1], std::make_pair(2u, 4096));
  EXPECT_EQ(out[0], 16000);  // 1000 + 0.5 * 30000
  inputs.value[0] = 30000;
  ConfigInputStream(mixer, 2, true, 1.0f);
  // Both inputs now give 30000 at full volume, and their sum of 60000 exceeds the 16-bit maximum.
  out = Pull(64, &length);
  EXPECT_EQ(out[0], 32767);  // saturated
}

TEST_F(AudioMixerTest, UnitFailureReportsNothingMixed) {
  ASSERT_EQ(CreateAudioMixer(kStereo16, 2, false, anchor, &mixer), 0);
  ConfigInputStream(mixer, 0, true, 1.0f);
  ConfigInputStream(mixer, 1, true, 1.0f);
  // Makes the render fail; with two inputs enabled, the pull cannot avoid the unit.
  platform::audio::audioUnitFaults().render = -10;
  int32_t length = 0, ret = 0;
  auto out = Pull(256, &length, &ret);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(ret, kDeviceUnitFailed);
  EXPECT_TRUE(devicetest::LogContains("render"));
}

TEST_F(AudioMixerTest, InputSyncMixesWhatEveryInputHolds) {
  ASSERT_EQ(CreateAudioMixer(kStereo16, 2, true, anchor, &mixer), 0);
  ConfigInputStream(mixer, 0, true, 1.0f);
  ConfigInputStream(mixer, 1, true, 1.0f);
  // Input 1 runs dry at half of the 4096 bytes, which limits the pull to 2048 bytes and leaves
  // 2048 bytes held for input 0.
  inputs.deliver[1] = 2048;
  int32_t length = 0;
  auto out = Pull(4096, &length);
  EXPECT_EQ(length, 2048);
  EXPECT_EQ(out[0], 3000);
  // The first input kept its other 2048 bytes: the next pull asks it for nothing more.
  inputs.requests.clear();
  inputs.deliver[1] = 1 << 30;
  out = Pull(4096, &length);
  EXPECT_EQ(length, 4096);
  ASSERT_FALSE(inputs.requests.empty());
  // 4096 bytes wanted less 2048 already held leaves a request for 2048.
  EXPECT_EQ(inputs.requests[0], std::make_pair(0u, 2048));
  // The last of 2048 samples: the bytes held over and the newly delivered ones join without a gap.
  EXPECT_EQ(out[2047], 3000);

  // Disabling frees what an input held; enabled again it starts empty.
  ConfigInputStream(mixer, 1, false, 1.0f);
  inputs.requests.clear();
  out = Pull(1024, &length);  // single input in sync mode: taken from its buffer
  EXPECT_EQ(length, 1024);
  EXPECT_EQ(out[0], 1000);
  ConfigInputStream(mixer, 1, true, 1.0f);
  inputs.requests.clear();
  Pull(1024, &length);
  // Both inputs are filled in the first pass, so the second pass asks for nothing. Input 1 is
  // asked for the full 1024 bytes because its buffer started empty.
  ASSERT_EQ(inputs.requests.size(), 2u);
  EXPECT_EQ(inputs.requests[1], std::make_pair(1u, 1024));
}

TEST_F(AudioMixerTest, AnInputSwitchedOffDuringAPullGoesAtTheNextPull) {
  ASSERT_EQ(CreateAudioMixer(kStereo16, 2, true, anchor, &mixer), 0);
  inputs.mixer = mixer;
  ConfigInputStream(mixer, 0, true, 1.0f);
  ConfigInputStream(mixer, 1, true, 1.0f);
  // Switches input 1 off from inside its own answer, while the mixer is still working on that
  // input's buffer.
  inputs.disableOnAnswer = 1;
  int32_t length = 0;
  // The pull under way keeps the buffer its input is filling and mixes both inputs.
  auto out = Pull(1024, &length);
  EXPECT_EQ(length, 1024);
  EXPECT_EQ(out[0], 3000);
  bool enabled = true;
  GetInputStreamConfig(mixer, 1, &enabled, nullptr);
  // The wanted state changes at once, although the pull that has just ended still mixed both
  // inputs.
  EXPECT_FALSE(enabled);
  inputs.requests.clear();
  out = Pull(1024, &length);
  EXPECT_EQ(length, 1024);
  EXPECT_EQ(out[0], 1000);
  for (const auto& r : inputs.requests) EXPECT_EQ(r.first, 0u);
}

// Runs configuration and pulling on two threads at once. The mixed data is not examined; what is
// checked is that the owner reads back its own settings.
TEST_F(AudioMixerTest, TheOwnerConfiguresWhileTheDevicePulls) {
  ASSERT_EQ(CreateAudioMixer(kStereo16, 2, true, anchor, &mixer), 0);
  ConfigInputStream(mixer, 0, true, 1.0f);
  std::atomic<bool> done{false};
  std::thread device([&] {
    std::vector<int16_t> out(512);
    while (!done.load()) {
      // Set again for each pull because PullData overwrites it; 512 samples are 1024 bytes.
      int32_t length = 1024;
      mixer->PullData(out.data(), &length);
    }
  });
  for (int i = 0; i < 500; ++i) {
    ConfigInputStream(mixer, 1, i % 2 == 0, 0.5f);
    SetOutputVolume(mixer, i % 2 ? 1.0f : 0.5f);
    bool enabled = false;
    float volume = 0;
    GetInputStreamConfig(mixer, 1, &enabled, &volume);
    // Holds whether or not the device thread has pulled since, because the getter answers from the
    // wanted settings and only this thread changes them.
    EXPECT_EQ(enabled, i % 2 == 0);
  }
  // Has to be set before the join, or the device loop would never end. The join in turn keeps
  // TearDown from deleting a mixer that is still being pulled.
  done = true;
  device.join();
}
