#pragma once
// What the voice-message tests share (test code only): the started library with the job manager, the audio
// session set up over the simulated hardware in step mode, an owner anchor that records job messages with
// the thread they came on, and voice files made by encoding a tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/base/MediaLibrary.h"
#include "media/base/ObserverAnchor.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/AudioProcessor.h"
#include "media/device/AudioDevice.h"
#include "media/device/AudioFormat.h"
#include "media/device/AudioSession.h"
#include "media/session/CommonAudioPlayer.h"
#include "media/session/MediaJobMgr.h"
#include "media/startup/MediaStartup.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioUnit.h"
#include "platform/audio/WavFile.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace voicetest {

using Bytes = std::vector<uint8_t>;

// Records what a job sends to its owner: message, first word of the parameter and the delivering thread.
class Owner {
 public:
  struct Message {
    int32_t code;
    int32_t param;
    std::thread::id thread;
  };
  Owner() {
    anchor = NewObserverAnchor(&Owner::Callback);
    anchor->SetContext(this);
  }
  ~Owner() { DeleteObserverAnchor(&anchor); }
  std::vector<Message> of(int32_t code) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<Message> out;
    for (const Message& m : messages_)
      if (m.code == code) out.push_back(m);
    return out;
  }
  MediaLibrary::ObserverAnchor* anchor;

 private:
  static bool Callback(MediaLibrary::ObserverAnchor* a, void*, int32_t code, void* payload) {
    auto* self = static_cast<Owner*>(a->GetContext());
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->messages_.push_back({code, payload ? *static_cast<int32_t*>(payload) : 0, std::this_thread::get_id()});
    return false;
  }
  std::mutex mutex_;
  std::vector<Message> messages_;
};

// 16-bit mono PCM of a sine at 8 kHz.
inline Bytes Tone(uint32_t samples, double hz = 440.0, double amplitude = 8000.0) {
  Bytes b(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) {
    const auto s = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 8000.0)));
    b[2 * i] = uint8_t(s), b[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
  }
  return b;
}

// Codec-21 frames of the PCM, one per 320 bytes.
inline std::vector<Bytes> EncodeFrames(const Bytes& pcm) {
  MediaLibrary::AudioStreamFormat net = GetNetCodecAudioFormat(21)->format;
  MediaLibrary::AudioStreamFormat in = net;
  in.formatCode = MediaLibrary::kFormatCodePCM;
  MediaLibrary::AudioProcessor* encoder = nullptr;
  EXPECT_EQ(CreateAudioProcessor(in, net, 0, &encoder), 0);
  std::vector<Bytes> frames;
  for (size_t at = 0; encoder && at + 320 <= pcm.size(); at += 320) {
    int32_t inLength = 320, outLength = 320;
    Bytes out(320);
    EXPECT_EQ(encoder->ProcessData(pcm.data() + at, &inLength, out.data(), &outLength, kAudioProcessorModeConvert), 0);
    out.resize(size_t(outLength));
    frames.push_back(out);
  }
  ReleaseAudioProcessor(encoder);
  return frames;
}

inline Bytes VoiceHeader(uint32_t durationMs) {
  Bytes b(20, 0);
  b[8] = 0xAA, b[9] = 0xAA, b[10] = 1, b[12] = 21, b[14] = 20;
  for (int i = 0; i < 4; ++i) b[16 + i] = uint8_t(durationMs >> (8 * i));
  return b;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

inline Bytes ReadFile(const std::string& path) {
  Bytes b;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return b;
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back(uint8_t(c));
  fclose(f);
  return b;
}

// A voice message of the frames: header then frames.
inline Bytes VoiceFile(const std::vector<Bytes>& frames) {
  Bytes b = VoiceHeader(uint32_t(frames.size()) * 20);
  for (const Bytes& f : frames) b.insert(b.end(), f.begin(), f.end());
  return b;
}

inline constexpr uint32_t kPeriodSamples = 882;  // 20 ms at the device's 44.1 kHz
inline constexpr uint32_t kSampleBytes = 4;      // stereo, 16 bits

// The frames of a voice message file (after its header).
inline std::vector<Bytes> FramesOf(const Bytes& file) {
  std::vector<Bytes> frames;
  for (size_t at = 20; at + 20 <= file.size(); at += 20) frames.emplace_back(file.begin() + long(at), file.begin() + long(at + 20));
  return frames;
}

// What the device should play for a run of frames: each frame decoded and converted in turn.
inline Bytes Decoded(const std::vector<Bytes>& frames, size_t first, size_t end) {
  MediaLibrary::AudioProcessor* decoder = nullptr;
  EXPECT_EQ(CreateAudioProcessor(GetNetCodecAudioFormat(21)->format, AudioDeviceFormat(), 0, &decoder), 0);
  Bytes out;
  for (size_t i = first; decoder && i < end; ++i) {
    int32_t in = int32_t(frames[i].size()), length = 8192;
    Bytes pcm(static_cast<size_t>(length), 0);
    EXPECT_EQ(decoder->ProcessData(frames[i].data(), &in, pcm.data(), &length, kAudioProcessorModeConvert), 0);
    out.insert(out.end(), pcm.begin(), pcm.begin() + length);
  }
  ReleaseAudioProcessor(decoder);
  return out;
}

class VoiceTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::SetBackground(false);
    mediatest::ClearLines();
    if (!LibHooks().jobManagerInitialize) InstallMediaJobMgrHooks();
    MediaJobMgr::Initialize();
    hardware().setStepMode(true);
    hardware().setPeriodMs(20);
    hardware().setCaptureTone(440, 0.25f);
    hardware().setPlayoutMemory(8 << 20);
    ASSERT_TRUE(RestartAudioSessionForTesting());
    dir = kivotest::makeTempDir("voice");
  }
  void TearDown() override {
    ResetAudioSessionForTesting();
    hardware().setPeriodMs(20);
    kivotest::removeTree(dir);
    KivoTest::TearDown();
  }
  static platform::audio::AudioHardware& hardware() { return platform::audio::AudioHardware::sharedObject(); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // The microphone plays the 8 kHz mono PCM once, then silence.
  void captureFrom(const Bytes& pcm) {
    platform::audio::StreamDescription format;
    format.sampleRate = 8000;
    format.formatID = platform::audio::kFormatLinearPCM;
    format.formatFlags = platform::audio::kFormatFlagIsSignedInteger | platform::audio::kFormatFlagIsPacked;
    format.bytesPerPacket = format.bytesPerFrame = 2;
    format.framesPerPacket = 1;
    format.channelsPerFrame = 1;
    format.bitsPerChannel = 16;
    const std::string wav = path("microphone.wav");
    WriteFile(wav, platform::audio::wavBytes(format, pcm));
    ASSERT_TRUE(hardware().setCaptureFile(wav, false));
  }

  // Plays `samples` sample frames, one period at a time, each only when the player has it ready.
  void playOut(CommonAudioPlayer* player, uint32_t samples) {
    for (uint32_t played = 0; played < samples; played += kPeriodSamples) {
      const uint32_t want = std::min(kPeriodSamples, samples - played);
      ASSERT_TRUE(runUntil([&] { return player->BufferedSamples() >= want; })) << played;
      hardware().pumpPeriods(1);
    }
  }

  std::string dir;
};

}  // namespace voicetest
