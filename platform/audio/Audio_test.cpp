/*
 * Tests the audio layer through its public calls: WAV parsing, sample-rate conversion, mixing, the
 * I/O unit, the session and the capture sources. Where exact counts matter for a unit, the
 * hardware is put in step mode, so that pumpPeriods runs the periods on demand and a result such
 * as 960 captured samples can be compared exactly. Two other tests let the unit run on its own
 * thread and poll with runUntil. Hardware, session, call center and fault record are process-wide
 * objects that the tests reach through accessors, while small helpers supply constant inputs,
 * recording callbacks and a measure of pitch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/AudioConverter.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/audio/AudioUnit.h"
#include "platform/audio/CallCenter.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/WavFile.h"
#include "testing/fixture/KivoTest.h"

using namespace platform::audio;

namespace {

class AudioTest : public kivotest::KivoTest {
 protected:
  // The fault record is one static object, so a fault left set, such as instance = -1, would make
  // units fail in the tests that follow.
  void TearDown() override {
    audioUnitFaults() = AudioUnitFaults();
    KivoTest::TearDown();
  }
};

std::vector<int16_t> samples16(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

std::vector<uint8_t> bytes16(const std::vector<int16_t>& s) {
  std::vector<uint8_t> out(s.size() * 2);
  memcpy(out.data(), s.data(), out.size());
  return out;
}

// Sign changes per channel-0 sample run: twice the frequency times the duration.
int zeroCrossings(const std::vector<int16_t>& s, int channels) {
  // Compares the first channel of each frame with that of the frame before. Zero counts as
  // positive, so silence gives 0, while a 1 kHz tone gives about 2000 per second.
  int n = 0;
  for (size_t i = size_t(channels); i < s.size(); i += size_t(channels))
    if ((s[i - size_t(channels)] < 0) != (s[i] < 0)) ++n;
  return n;
}

}  // namespace

TEST_F(AudioTest, WavRoundTripAndRefusals) {
  auto fmt = pcmDescription(16000, 1, 16);
  std::vector<uint8_t> data = bytes16({1, -2, 300, -32768});
  auto file = wavBytes(fmt, data);
  ASSERT_EQ(file.size(), 44u + 8u);
  auto wav = parseWav(file);
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->format.sampleRate, 16000);
  EXPECT_EQ(wav->format.channelsPerFrame, 1u);
  EXPECT_EQ(wav->data, data);

  // Every prefix: refused before the data chunk, cut to whole frames after it.
  for (size_t n = 0; n < file.size(); ++n) {
    auto cut = parseWav(std::vector<uint8_t>(file.begin(), file.begin() + long(n)));
    if (n < 44) {
      EXPECT_FALSE(cut) << n;
    } else {
      ASSERT_TRUE(cut) << n;
      // Half a sample is cut off: a prefix of 47 bytes has 3 data bytes and keeps 2.
      EXPECT_EQ(cut->data.size(), (n - 44) / 2 * 2);
    }
  }
  struct Case {
    size_t offset;
    uint8_t value;
  };
  // By the WAV layout these bytes are the format tag, the channel count (none, then too many), the
  // bits per sample, the file's first letter and the length of the format chunk, which 8 makes too
  // short.
  for (Case c : {Case{20, 2}, Case{22, 0}, Case{22, 9}, Case{34, 12}, Case{0, 'X'}, Case{16, 8}}) {
    auto bad = file;
    bad[c.offset] = c.value;
    EXPECT_FALSE(parseWav(bad)) << c.offset;
  }
  // A chunk size that wraps past the end is refused, not followed.
  auto huge = file;
  huge[16] = huge[17] = huge[18] = huge[19] = 0xFF;
  EXPECT_FALSE(parseWav(huge));
}

// Sends one second of a 1 kHz tone from 16 kHz mono to 48 kHz stereo and judges the result by
// length, pitch and equality of the channels, since resampled values are not exact.
TEST_F(AudioTest, ConverterResamplesAndRemapsThroughTheInputCallback) {
  auto in = pcmDescription(16000, 1, 16);
  auto out = pcmDescription(48000, 2, 16);
  std::vector<int16_t> tone(16000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(10000 * std::sin(2 * M_PI * 1000 * double(i) / 16000));
  struct Src {
    std::vector<int16_t>* s;
    size_t at = 0;
    int calls = 0;
  } src{&tone};
  // Hands out a pointer into the tone itself and lowers packets to what is left. After the last
  // sample it returns 0 packets with kNoErr, which marks the end of the input. The lambda captures
  // nothing so that it converts to a plain function pointer; its state travels through user.
  auto pull = [](AudioConverter*, uint32_t* packets, AudioBufferList* list, void* user) -> OSStatus {
    auto* s = static_cast<Src*>(user);
    ++s->calls;
    uint32_t n = uint32_t(std::min<size_t>(*packets, s->s->size() - s->at));
    list->numberBuffers = 1;
    list->buffers[0] = {1, n * 2, s->s->data() + s->at};
    s->at += n;
    *packets = n;
    return kNoErr;
  };
  std::unique_ptr<AudioConverter> conv;
  ASSERT_EQ(AudioConverter::create(in, out, &conv), kNoErr);
  std::vector<int16_t> result;
  std::vector<int16_t> chunk(2 * 4800);
  for (;;) {
    AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, uint32_t(chunk.size() * 2), chunk.data()};
    // The count goes in as the room in frames and comes back as the frames produced, so it is set
    // again on each pass; 0 ends the loop.
    uint32_t packets = 4800;
    conv->fillComplexBuffer(pull, &src, &packets, &list);
    if (!packets) break;
    result.insert(result.end(), chunk.begin(), chunk.begin() + long(packets * 2));
  }
  EXPECT_GT(src.calls, 1);
  EXPECT_NEAR(double(result.size()) / 2, 48000, 100);
  // Both channels carry the tone, still 1 kHz: about 2000 crossings in a second.
  EXPECT_NEAR(zeroCrossings(result, 2), 2000, 10);
  EXPECT_EQ(result[2 * 1000], result[2 * 1000 + 1]);

  auto nonInterleaved = in;
  nonInterleaved.formatFlags |= kFormatFlagIsNonInterleaved;
  EXPECT_EQ(AudioConverter::create(nonInterleaved, out, &conv), kStatusConverterFormat);
  // conv still held the first converter, so this also shows that a refused create empties it.
  EXPECT_FALSE(conv);
}

// A stream converted period by period: each period's output follows at once, the total keeping pace with
// the input from the first period on (the resampler's delay is silence at the start), the same rate unchanged.
TEST_F(AudioTest, AStreamConvertedAsItComesKeepsPaceWithItsInput) {
  struct Case {
    double rate;
    uint32_t channels;
  };
  for (const Case c : {Case{44100, 2}, Case{16000, 1}, Case{48000, 2}}) {
    std::unique_ptr<AudioConverter> conv;
    ASSERT_EQ(AudioConverter::createForStream(pcmDescription(c.rate, c.channels, 16),
                                              pcmDescription(48000, 1, 32, true), &conv),
              kNoErr);
    const auto frames = uint32_t(c.rate / 50);  // 20 ms
    std::vector<int16_t> period(size_t(frames) * c.channels);
    std::vector<float> out;
    for (int n = 1; n <= 10; ++n) {
      // Odd periods are a constant 16384 and even ones -16384, which as float samples are 0.5 and
      // -0.5.
      for (size_t i = 0; i < period.size(); ++i) period[i] = int16_t(n % 2 ? 16384 : -16384);
      conv->convertStream(period.data(), frames, &out);
      // convertStream adds to out, so the size is a running total: 960 frames for each 20 ms at 48
      // kHz, with one frame allowed for rounding.
      EXPECT_NEAR(double(out.size()), 960.0 * n, 1) << c.rate << " period " << n;
    }
    if (c.rate == 48000) {
      EXPECT_EQ(out[10], 0.5f);  // the same rate: the samples themselves
    }
    // The level of the last period, mono whatever the channels.
    EXPECT_NEAR(out[out.size() - 480], -0.5f, 0.02) << c.rate;
  }
}

namespace {
struct ConstInput {
  int16_t value;
  int calls = 0;
};
OSStatus constRender(void* ctx, uint32_t*, const AudioTimeStamp*, uint32_t, uint32_t frames, AudioBufferList* data) {
  auto* c = static_cast<ConstInput*>(ctx);
  ++c->calls;
  auto* p = static_cast<int16_t*>(data->buffers[0].data);
  for (uint32_t i = 0; i < frames * data->buffers[0].numberChannels; ++i) p[i] = c->value;
  return kNoErr;
}
// The caller disposes of the unit. The check does not stop the test, so a failed creation hands
// back null.
AudioUnit* makeUnit(uint32_t type, uint32_t subType) {
  ComponentDescription d{type, subType, kManufacturerPlatform, 0, 0};
  AudioUnit* unit = nullptr;
  EXPECT_EQ(newComponentInstance(findNextComponent(nullptr, d), &unit), kNoErr);
  return unit;
}
}  // namespace

TEST_F(AudioTest, MixerSumsInputsWithGainsAndSaturates) {
  struct Case {
    int16_t a, b;
    float va, vb, out;
    bool enableB;
    int16_t expected;
  };
  // The rows work out as 20000 + 10000 = 30000, half of that at output volume 0.5, 60000 and
  // -60000 cut to the 16-bit limits, and half of 1000 with the second input off.
  const Case cases[] = {
      {20000, 20000, 1.0f, 0.5f, 1.0f, true, 30000},
      {20000, 20000, 1.0f, 0.5f, 0.5f, true, 15000},
      {30000, 30000, 1.0f, 1.0f, 1.0f, true, 32767},     // saturates high
      {-30000, -30000, 1.0f, 1.0f, 1.0f, true, -32768},  // and low
      {1000, 30000, 0.5f, 1.0f, 1.0f, false, 500},       // a disabled input is not pulled
  };
  for (const Case& c : cases) {
    AudioUnit* mixer = makeUnit(kUnitTypeMixer, kSubTypeMultiChannelMixer);
    auto fmt = pcmDescription(16000, 1, 16);
    uint32_t two = 2;
    // Without this the mixer keeps eight inputs, six of them at 44.1 kHz stereo, and initialize
    // would refuse them against the 16 kHz mono output.
    ASSERT_EQ(mixer->setProperty(kPropertyElementCount, kScopeInput, 0, &two, 4), kNoErr);
    ConstInput a{c.a}, b{c.b};
    RenderCallbackStruct ca{constRender, &a}, cb{constRender, &b};
    mixer->setProperty(kPropertySetRenderCallback, kScopeInput, 0, &ca, sizeof ca);
    mixer->setProperty(kPropertySetRenderCallback, kScopeInput, 1, &cb, sizeof cb);
    for (uint32_t e = 0; e < 2; ++e) mixer->setProperty(kPropertyStreamFormat, kScopeInput, e, &fmt, sizeof fmt);
    mixer->setProperty(kPropertyStreamFormat, kScopeOutput, 0, &fmt, sizeof fmt);
    // Formats are set before this and gains after it: initialization freezes the formats but not
    // the parameters.
    ASSERT_EQ(mixer->initialize(), kNoErr);
    mixer->setParameter(kMixerParamVolume, kScopeInput, 0, c.va);
    mixer->setParameter(kMixerParamVolume, kScopeInput, 1, c.vb);
    mixer->setParameter(kMixerParamEnable, kScopeInput, 1, c.enableB ? 1.0f : 0.0f);
    mixer->setParameter(kMixerParamVolume, kScopeOutput, 0, c.out);
    // Filled with 7 so that an unwritten first or last sample would show up in the checks below.
    std::vector<int16_t> out(160, 7);
    AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {1, 320, out.data()};
    AudioTimeStamp ts;
    uint32_t flags = 0;
    ASSERT_EQ(mixer->render(&flags, &ts, 0, 160, &list), kNoErr);
    EXPECT_EQ(out[0], c.expected);
    EXPECT_EQ(out[159], c.expected);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, c.enableB ? 1 : 0);
    // 5000 is above the default limit of 1156 frames. The limit is tested before the buffer size,
    // so the 320-byte buffer does not change the status.
    EXPECT_EQ(mixer->render(&flags, &ts, 0, 5000, &list), kStatusTooManyFrames);
    disposeComponentInstance(mixer);
  }
}

namespace {
// Records the order of the callbacks and what was captured. It has no lock, so a threaded test
// must stop the unit before reading it.
struct IoProbe {
  AudioUnit* unit = nullptr;
  std::vector<std::string> order;
  std::vector<int16_t> captured;
};
// An input notification brings no buffers, so this fetches the audio by calling render with the
// same bus and frame count. The buffer is sized for 16-bit mono capture.
OSStatus onInput(void* ctx, uint32_t* flags, const AudioTimeStamp* ts, uint32_t bus, uint32_t frames, AudioBufferList*) {
  auto* p = static_cast<IoProbe*>(ctx);
  p->order.push_back("input");
  std::vector<int16_t> buf(frames);
  AudioBufferList list;
  list.numberBuffers = 1;
  list.buffers[0] = {1, frames * 2, buf.data()};
  EXPECT_EQ(p->unit->render(flags, ts, bus, frames, &list), kNoErr);
  p->captured.insert(p->captured.end(), buf.begin(), buf.end());
  return kNoErr;
}
// Writes a rising ramp of two samples per frame, so the play-out format must be 16-bit stereo.
OSStatus onRender(void* ctx, uint32_t*, const AudioTimeStamp*, uint32_t, uint32_t frames, AudioBufferList* data) {
  auto* p = static_cast<IoProbe*>(ctx);
  p->order.push_back("render");
  auto* s = static_cast<int16_t*>(data->buffers[0].data);
  for (uint32_t i = 0; i < frames * 2; ++i) s[i] = int16_t(i);
  return kNoErr;
}
}  // namespace

TEST_F(AudioTest, IOUnitStepModeCapturesFromAWavFileAndPlaysToMemory) {
  auto& hw = AudioHardware::sharedObject();
  hw.setStepMode(true);
  hw.setPeriodMs(20);
  // A 44.1 kHz stereo file of 100 frames with value 1000; the unit asks for 16 kHz mono.
  std::vector<int16_t> src(200, 1000);
  std::string path = home() + "/in.wav";
  {
    auto bytes = wavBytes(pcmDescription(44100, 2, 16), bytes16(src));
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is opened for capture.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  ASSERT_TRUE(hw.setCaptureFile(path, false));
  // The refused file must leave the first one in place; the captured value of 1000 below depends
  // on it.
  EXPECT_FALSE(hw.setCaptureFile(home() + "/missing.wav", false));
  hw.setPlayoutMemory(1 << 20);

  IoProbe probe;
  probe.unit = makeUnit(kUnitTypeOutput, kSubTypeVoiceProcessingIO);
  auto capFmt = pcmDescription(16000, 1, 16), playFmt = pcmDescription(44100, 2, 16);
  uint32_t one = 1;
  RenderCallbackStruct in{onInput, &probe}, out{onRender, &probe};
  ASSERT_EQ(probe.unit->setProperty(kPropertyStreamFormat, kScopeInput, 0, &playFmt, sizeof playFmt), kNoErr);
  ASSERT_EQ(probe.unit->setProperty(kPropertyStreamFormat, kScopeOutput, 1, &capFmt, sizeof capFmt), kNoErr);
  probe.unit->setProperty(kPropertySetRenderCallback, kScopeInput, 0, &out, sizeof out);
  probe.unit->setProperty(kPropertySetInputCallback, kScopeGlobal, 1, &in, sizeof in);
  // Input is off by default and has to be switched on before initialize, which locks the setting.
  probe.unit->setProperty(kPropertyEnableIO, kScopeInput, 1, &one, 4);
  EXPECT_EQ(probe.unit->outputStart(), kStatusUninitialized);
  ASSERT_EQ(probe.unit->initialize(), kNoErr);
  ASSERT_EQ(probe.unit->outputStart(), kNoErr);
  hw.pumpPeriods(3);
  EXPECT_EQ(probe.order, (std::vector<std::string>{"input", "render", "input", "render", "input", "render"}));
  // 3 periods of 20 ms at 16 kHz; the file's ~36 converted frames, then silence.
  ASSERT_EQ(probe.captured.size(), 960u);
  // 100 frames at 44.1 kHz become about 36 at 16 kHz. Sample 15 lies well inside them and sample
  // 100 well past them.
  EXPECT_NEAR(probe.captured[15], 1000, 40);
  EXPECT_EQ(probe.captured[100], 0);
  auto played = samples16(hw.takePlayout());
  // 20 ms at 44.1 kHz is exactly 882 frames, so no fraction is carried from period to period.
  ASSERT_EQ(played.size(), 3u * 882 * 2);
  EXPECT_EQ(played[5], 5);
  EXPECT_EQ(hw.playoutFormat().sampleRate, 44100);
  probe.unit->outputStop();
  // The stopped unit is detached, so another period must add no callback to the six already
  // recorded.
  hw.pumpPeriods(1);
  EXPECT_EQ(probe.order.size(), 6u);
  disposeComponentInstance(probe.unit);
  EXPECT_EQ(liveAudioUnits(), 0);
}

TEST_F(AudioTest, IOUnitRunsOnItsOwnThreadInRealTime) {
  auto& hw = AudioHardware::sharedObject();
  hw.setPeriodMs(5);
  hw.setCaptureTone(440, 0.5f);
  hw.setPlayoutMemory(1 << 20);
  IoProbe probe;
  probe.unit = makeUnit(kUnitTypeOutput, kSubTypeRemoteIO);
  RenderCallbackStruct out{onRender, &probe};
  // No play-out format is set, so initialize picks 44.1 kHz 16-bit stereo, which is what onRender
  // writes. Input stays off, so there is no input callback to set.
  probe.unit->setProperty(kPropertySetRenderCallback, kScopeInput, 0, &out, sizeof out);
  ASSERT_EQ(probe.unit->initialize(), kNoErr);
  ASSERT_EQ(probe.unit->outputStart(), kNoErr);
  EXPECT_TRUE(runUntil([&] { return hw.takePlayout().size() > 0; }));
  probe.unit->outputStop();  // joins the thread: no callback after this
  // Read after the join, because until then the unit's thread may still append to order.
  size_t renders = probe.order.size();
  EXPECT_GT(renders, 0u);
  EXPECT_EQ(hw.runningUnits(), 0u);
  disposeComponentInstance(probe.unit);
}

TEST_F(AudioTest, ARunningUnitKeepsTheHardwareItStartedOnWhenTheSharedOneIsReset) {
  // This pointer keeps the first hardware reachable after the reset, to check that the unit still
  // plays to it.
  auto started = AudioHardware::shared();
  started->setPeriodMs(5);
  started->setPlayoutMemory(1 << 20);
  IoProbe probe;
  probe.unit = makeUnit(kUnitTypeOutput, kSubTypeRemoteIO);
  RenderCallbackStruct out{onRender, &probe};
  probe.unit->setProperty(kPropertySetRenderCallback, kScopeInput, 0, &out, sizeof out);
  ASSERT_EQ(probe.unit->initialize(), kNoErr);
  ASSERT_EQ(probe.unit->outputStart(), kNoErr);
  ASSERT_TRUE(runUntil([&] { return started->takePlayout().size() > 0; }));
  // The shared hardware goes (as at the end of a test) while the unit's thread runs: it plays on.
  AudioHardware::resetSharedObject();
  EXPECT_TRUE(runUntil([&] { return started->takePlayout().size() > 0; }));
  probe.unit->outputStop();
  EXPECT_EQ(started->runningUnits(), 0u);
  EXPECT_EQ(AudioHardware::sharedObject().runningUnits(), 0u);
  // Both objects are alive here, so different addresses do mean different objects.
  EXPECT_NE(&AudioHardware::sharedObject(), started.get());
  disposeComponentInstance(probe.unit);
}

TEST_F(AudioTest, ComponentLookupAndInjectedFaults) {
  ComponentDescription mixer{kUnitTypeMixer, kSubTypeMultiChannelMixer, kManufacturerPlatform, 0, 0};
  EXPECT_NE(findNextComponent(nullptr, mixer), nullptr);
  ComponentDescription nothing{kUnitTypeMixer, fourCC("zzzz"), kManufacturerPlatform, 0, 0};
  EXPECT_EQ(findNextComponent(nullptr, nothing), nullptr);
  audioUnitFaults().missingSubType = kSubTypeMultiChannelMixer;
  EXPECT_EQ(findNextComponent(nullptr, mixer), nullptr);
  // The component has to be findable again; otherwise newComponentInstance would get null and
  // answer kStatusParam before reaching the injected -1.
  audioUnitFaults() = AudioUnitFaults();
  audioUnitFaults().instance = -1;
  // A non-null dummy that is not followed, so the check after the failed call proves that the
  // pointer was cleared.
  AudioUnit* unit = reinterpret_cast<AudioUnit*>(1);
  EXPECT_EQ(newComponentInstance(findNextComponent(nullptr, mixer), &unit), -1);
  EXPECT_EQ(unit, nullptr);
}

namespace {
// Globals, because the listeners are plain functions registered here with a null context. Each
// session test resets the one it reads before counting.
int g_routeChanges = 0;
std::vector<uint32_t> g_interruptions;
void onRoute(void*, uint32_t, uint32_t, const void*) { ++g_routeChanges; }
void onInterruption(void*, uint32_t state) { g_interruptions.push_back(state); }
}  // namespace

TEST_F(AudioTest, SessionRouteFollowsCategoryOverridesAndHeadset) {
  auto& s = AudioSessionService::sharedObject();
  EXPECT_EQ(s.setActive(true), kSessionStatusNotInitialized);
  ASSERT_EQ(s.initialize(onInterruption, nullptr), kNoErr);
  EXPECT_EQ(s.initialize(onInterruption, nullptr), kSessionStatusAlreadyInitialized);
  g_routeChanges = 0;
  ASSERT_EQ(s.addPropertyListener(kSessionPropertyRouteChange, onRoute, nullptr), kNoErr);
  std::string route;
  struct Step {
    std::function<void()> act;
    const char* route;
  };
  // The steps build on one another. Switching the default-to-speaker override off brings the
  // receiver back, and the headset takes the route although the speaker override was set one step
  // before.
  const Step steps[] = {
      {[&] { s.setProperty(kSessionPropertyCategory, kCategoryMediaPlayback); }, "Speaker"},
      {[&] { s.setProperty(kSessionPropertyCategory, kCategoryPlayAndRecord); }, "ReceiverAndMicrophone"},
      {[&] { s.setProperty(kSessionPropertyOverrideCategoryDefaultToSpeaker, 1u); }, "SpeakerAndMicrophone"},
      {[&] { s.setProperty(kSessionPropertyOverrideCategoryDefaultToSpeaker, 0u); }, "ReceiverAndMicrophone"},
      {[&] { s.setProperty(kSessionPropertyOverrideAudioRoute, kRouteOverrideSpeaker); }, "SpeakerAndMicrophone"},
      {[&] { s.setHeadsetPlugged(true); }, "HeadsetInOut"},
      {[&] { s.setProperty(kSessionPropertyCategory, kCategoryMediaPlayback); }, "Headphone"},
  };
  for (const auto& step : steps) {
    step.act();
    // Route changes reach their listeners through the main queue, so it is drained before the next
    // step changes the route again.
    runUntilIdle();
    ASSERT_EQ(s.getProperty(kSessionPropertyAudioRoute, &route), kNoErr);
    EXPECT_EQ(route, step.route);
  }
  EXPECT_EQ(g_routeChanges, 6);  // every change but the first (speaker to speaker)
  // Overrides need play-and-record.
  EXPECT_EQ(s.setProperty(kSessionPropertyOverrideAudioRoute, kRouteOverrideSpeaker), kSessionStatusIncompatibleCategory);
  s.failProperty(kSessionPropertyAudioRoute, -12);
  EXPECT_EQ(s.getProperty(kSessionPropertyAudioRoute, &route), -12);
}

TEST_F(AudioTest, SessionActivationInterruptionsAndCalls) {
  auto& s = AudioSessionService::sharedObject();
  g_interruptions.clear();
  s.initialize(onInterruption, nullptr);
  ASSERT_EQ(s.setActive(true), kNoErr);
  s.beginInterruption();
  EXPECT_FALSE(s.isActive());
  auto call = CallCenter::sharedObject().placeCall(CallState::Connected);
  // A connected call blocks activation with this status. Once the call is over and the
  // interruption has ended, the same request succeeds.
  EXPECT_EQ(s.setActive(true), kStatusCannotInterruptOthers);
  CallCenter::sharedObject().setCallState(call, CallState::Disconnected);
  s.endInterruption(true);
  uint32_t type = 0;
  s.getProperty(kSessionPropertyInterruptionType, &type);
  EXPECT_EQ(type, kInterruptionShouldResume);
  EXPECT_EQ(s.setActive(true), kNoErr);
  // No interruption is open now, yet the listener is still told, which gives the second end in the
  // list below. Without should resume the type reads 0.
  s.endInterruption(false);
  s.getProperty(kSessionPropertyInterruptionType, &type);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(g_interruptions, (std::vector<uint32_t>{kInterruptionBegin, kInterruptionEnd, kInterruptionEnd}));
  s.failActivation(-7);
  EXPECT_EQ(s.setActive(true), -7);
}

TEST_F(AudioTest, FileCaptureLoopsOrEndsInSilence) {
  std::string path = home() + "/short.wav";
  {
    auto bytes = wavBytes(pcmDescription(8000, 1, 16), bytes16({100, 200, 300, 400}));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  auto fmt = pcmDescription(8000, 1, 16);
  // Setting the file again starts it over: the second round begins at 100 and the frame count is
  // 10 once more. Silence past the end counts as captured frames too.
  for (bool loop : {true, false}) {
    auto& hw = AudioHardware::sharedObject();
    ASSERT_TRUE(hw.setCaptureFile(path, loop));
    std::vector<int16_t> got(10);
    hw.fillCapture(fmt, 10, got.data());
    EXPECT_EQ(hw.capturedFrames(), 10u);
    std::vector<int16_t> want = loop ? std::vector<int16_t>{100, 200, 300, 400, 100, 200, 300, 400, 100, 200}
                                     : std::vector<int16_t>{100, 200, 300, 400, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(got, want) << loop;
  }
}

namespace {

// The lock allows deliveries from a unit's own thread. The rate is that of the latest delivery,
// while total adds up bytes, not frames.
struct Heard : PlayoutListener {
  void playout(const void* unit, const StreamDescription& format, const void*, size_t bytes) override {
    std::lock_guard<std::mutex> lock(mutex);
    units.push_back(unit);
    rate = format.sampleRate;
    total += bytes;
  }
  std::mutex mutex;
  std::vector<const void*> units;
  double rate = 0;
  size_t total = 0;
};

}  // namespace

TEST_F(AudioTest, AFedMicrophoneIsResampledForTheUnitAndThePlayoutIsHeardByTheListener) {
  auto& hw = AudioHardware::sharedObject();
  hw.setStepMode(true);
  hw.setPeriodMs(20);
  hw.setCaptureTone(3000, 0.5f);  // the configured source, back when the feed ends
  auto heard = std::make_shared<Heard>();
  hw.setPlayoutListener(heard);

  IoProbe probe;
  probe.unit = makeUnit(kUnitTypeOutput, kSubTypeRemoteIO);
  auto capFmt = pcmDescription(16000, 1, 16), playFmt = pcmDescription(44100, 2, 16);
  uint32_t one = 1;
  RenderCallbackStruct in{onInput, &probe}, out{onRender, &probe};
  probe.unit->setProperty(kPropertyStreamFormat, kScopeInput, 0, &playFmt, sizeof playFmt);
  probe.unit->setProperty(kPropertyStreamFormat, kScopeOutput, 1, &capFmt, sizeof capFmt);
  probe.unit->setProperty(kPropertySetRenderCallback, kScopeInput, 0, &out, sizeof out);
  probe.unit->setProperty(kPropertySetInputCallback, kScopeGlobal, 1, &in, sizeof in);
  probe.unit->setProperty(kPropertyEnableIO, kScopeInput, 1, &one, 4);
  ASSERT_EQ(probe.unit->initialize(), kNoErr);
  // Initializing with input enabled does not open the capture; starting does, and stopping closes
  // it again at the end.
  EXPECT_FALSE(hw.isCaptureOpen());
  ASSERT_EQ(probe.unit->outputStart(), kNoErr);
  EXPECT_TRUE(hw.isCaptureOpen());

  // 200 ms of a 440 Hz tone at 48 kHz arrive; the unit reads them at 16 kHz.
  hw.setCaptureFeed(true);
  // 9600 samples at 48 kHz last 200 ms, as long as the ten periods pumped below, which read 3200
  // samples at 16 kHz.
  std::vector<float> tone(9600);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / 48000));
  hw.pushCaptureFeed(tone.data(), tone.size(), 48000);
  hw.pumpPeriods(10);
  ASSERT_EQ(probe.captured.size(), 3200u);
  const std::vector<int16_t> fed(probe.captured.begin(), probe.captured.begin() + 3100);
  // 3100 samples at 16 kHz hold about 85 cycles of 440 Hz, so 170 crossings are expected. The last
  // 100 samples are left out of the measure.
  EXPECT_NEAR(zeroCrossings(fed, 1), 2 * 440 * 3100 / 16000, 3);
  int16_t peak = 0;
  for (int16_t s : fed) peak = std::max<int16_t>(peak, s);
  EXPECT_NEAR(peak, 16384, 500);
  // The feed ran dry: silence, not the configured tone, while it stays on.
  probe.captured.clear();
  hw.pumpPeriods(2);
  EXPECT_EQ(zeroCrossings(probe.captured, 1), 0);
  // Off: the configured source again.
  hw.setCaptureFeed(false);
  probe.captured.clear();
  hw.pumpPeriods(2);
  // 40 ms of the 3000 Hz tone cross zero about 240 times, the 440 Hz tone would do so about 35
  // times, so 100 tells them apart.
  EXPECT_GT(zeroCrossings(probe.captured, 1), 100);

  {
    std::lock_guard<std::mutex> lock(heard->mutex);
    // 10 + 2 + 2 periods were pumped, each delivering 882 frames of 4 bytes.
    EXPECT_EQ(heard->units.size(), 14u);
    EXPECT_EQ(heard->units.front(), probe.unit);
    EXPECT_EQ(heard->rate, 44100);
    EXPECT_EQ(heard->total, 14u * 882 * 4);
  }
  probe.unit->outputStop();
  EXPECT_FALSE(hw.isCaptureOpen());
  hw.setPlayoutListener(nullptr);
  disposeComponentInstance(probe.unit);
}

TEST_F(AudioTest, TheFedMicrophoneKeepsOnlyTheNewestHalfSecondAndRefusesNonsenseRates) {
  auto& hw = AudioHardware::sharedObject();
  // Each value is its own time in seconds, so a sample read back tells where in the push it came
  // from.
  std::vector<float> ramp(48000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 48000;
  hw.pushCaptureFeed(ramp.data(), ramp.size(), 48000);  // off: dropped
  hw.setCaptureFeed(true);
  // Zero, negative, far too high and not a number: each of these pushes must leave the feed empty.
  for (double rate : {0.0, -8000.0, 1e9, std::nan("")}) hw.pushCaptureFeed(ramp.data(), ramp.size(), rate);
  std::vector<float> got(100);
  hw.fillCapture(pcmDescription(48000, 1, 32, true), 100, got.data());
  EXPECT_EQ(got[50], 0.0f) << "nothing was taken";
  hw.pushCaptureFeed(ramp.data(), ramp.size(), 48000);
  hw.fillCapture(pcmDescription(48000, 1, 32, true), 100, got.data());
  // One second was pushed and the newest 24000 samples were kept, so reading starts at sample
  // 24000, whose value is 0.5.
  EXPECT_NEAR(got[0], 0.5f, 1e-4);  // the first half second was dropped
  EXPECT_NEAR(got[99], float(24099) / 48000, 1e-4);
}
