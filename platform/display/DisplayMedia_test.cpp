/*
 * Plays made-up tones and constant blocks into the speaker and reads back its mixed stream, then
 * hands made-up bytes and encoded pictures to the two upload readers. The speaker tests follow one
 * path: playout() queues a period under the address it is given, and take() empties the queues
 * into bytes that samplesOf() turns back into numbers. The reader tests try values on both sides
 * of each limit, then random input. Clock times are exact where a ManualClock is passed in, as it
 * moves only when told to.
 */
#include "platform/display/DisplayMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/audio/Pcm.h"
#include "platform/core/Clock.h"
#include "platform/graphics/ImageCodecs.h"

namespace platform {
namespace {

// Copies in the host's byte order, so the numbers are right on a little-endian host. An odd last
// byte would be left out by the division.
std::vector<int16_t> samplesOf(const Bytes& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// Counts changes of sign, with zero counted as positive. A tone changes sign twice a cycle, so 1
// kHz over 200 ms has 200 cycles and about 400 crossings.
int zeroCrossings(const std::vector<int16_t>& s) {
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n;
}

// A period of a tone as a unit plays it: `frames` frames of interleaved 16-bit samples.
std::vector<int16_t> tone(double hz, double rate, uint32_t channels, size_t frames, size_t first, float amplitude) {
  std::vector<int16_t> out(frames * channels);
  // `first` is the index within the whole tone, so periods made one after the other join without a
  // jump in phase that would add crossings or peaks.
  for (size_t f = 0; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c)
      out[f * channels + c] = int16_t(amplitude * 32767 * std::sin(2 * M_PI * hz * double(first + f) / rate));
  return out;
}

TEST(DisplaySpeakerTest, AStereoPlayerIsResampledToTheStreamsRateKeepingItsPitch) {
  DisplaySpeaker speaker;
  const auto format = audio::pcmDescription(44100, 2, 16);
  // Only the address matters: it is the key that tells one player from another.
  int player = 0;
  // Ten periods of 20 ms at 44.1 kHz: 200 ms, 9600 frames at 48 kHz.
  for (size_t period = 0; period < 10; ++period) {
    auto block = tone(1000, 44100, 2, 882, period * 882, 0.5f);
    speaker.playout(&player, format, block.data(), block.size() * 2);
  }
  // 9600 is also the most a queue holds (48000 * 0.2), so the whole tone fits. The tolerance is
  // for the resampler's rounding at the edges.
  EXPECT_NEAR(double(speaker.queuedFrames()), 9600, 2);
  const auto got = samplesOf(speaker.take());
  ASSERT_NEAR(double(got.size()), 9600, 2);
  EXPECT_NEAR(zeroCrossings(got), 400, 2);  // 1 kHz over 200 ms
  int16_t peak = 0;
  for (int16_t s : got) peak = std::max(peak, s);
  // Both channels carry the same tone at half of full scale, so a mono mix that averages them
  // keeps 0.5 * 32767, about 16383; a plain sum would double it.
  EXPECT_NEAR(peak, 16383, 200);
  EXPECT_EQ(speaker.queuedFrames(), 0u);
  EXPECT_TRUE(speaker.take().empty());
}

TEST(DisplaySpeakerTest, PlayersAreSummedSaturatedAndEachKeepsOnlyTheNewest200Ms) {
  DisplaySpeaker speaker;
  const auto format = audio::pcmDescription(48000, 1, 16);
  int a = 0, b = 0;
  std::vector<int16_t> loud(960, 30000), quiet(480, -10000);
  speaker.playout(&a, format, loud.data(), loud.size() * 2);
  speaker.playout(&b, format, quiet.data(), quiet.size() * 2);
  auto mixed = samplesOf(speaker.take());
  ASSERT_EQ(mixed.size(), 960u);
  EXPECT_NEAR(mixed[600], 30000, 2);  // b had only 10 ms
  // 30000 - 10000, at an index below the 480 frames that b played.
  EXPECT_NEAR(mixed[300], 20000, 40);  // both
  std::vector<int16_t> more(960, 30000);
  speaker.playout(&a, format, more.data(), more.size() * 2);
  speaker.playout(&b, format, more.data(), more.size() * 2);
  mixed = samplesOf(speaker.take());
  // 30000 + 30000 is 60000; wrapped to 16 bits it would be -5536.
  EXPECT_EQ(mixed[500], 32767);  // saturated, not wrapped

  // Nobody takes: a second of sound leaves the newest fifth of it.
  for (int i = 0; i < 50; ++i) speaker.playout(&a, format, more.data(), more.size() * 2);
  EXPECT_EQ(speaker.queuedFrames(), size_t(DisplaySpeaker::kRate * DisplaySpeaker::kMaxQueuedSeconds));
  // 50 periods of 960 are 48000 frames; 9600 stay, so 38400, or 40 periods, are dropped.
  EXPECT_GE(speaker.droppedFrames(), 40u * 960);
  // Formats a unit cannot play are not heard.
  audio::StreamDescription odd = format;
  // With no bytes per frame, the number of frames in the block can't be worked out.
  odd.bytesPerFrame = 0;
  speaker.playout(&b, odd, more.data(), more.size() * 2);
  speaker.playout(&b, format, nullptr, 100);
  EXPECT_EQ(samplesOf(speaker.take()).size(), size_t(DisplaySpeaker::kRate * DisplaySpeaker::kMaxQueuedSeconds));
}

// What the speaker gives says when its first sample played: a period plays from when its unit gave it, and
// of a queue that lost its oldest samples, the first kept played as much later.
TEST(DisplaySpeakerTest, WhatItGivesSaysWhenItsFirstSamplePlayed) {
  auto clock = std::make_shared<ManualClock>();
  DisplaySpeaker speaker(clock);
  const auto format = audio::pcmDescription(48000, 1, 16);
  const std::vector<int16_t> period(960, 1000);  // 20 ms
  int a = 0, b = 0;
  const int64_t start = clock->monotonicMicros();
  speaker.playout(&a, format, period.data(), period.size() * 2);
  clock->advance(std::chrono::milliseconds(20));
  speaker.playout(&a, format, period.data(), period.size() * 2);
  int64_t played = 0;
  // Two bytes a sample, two periods of 960 samples: 3840 bytes.
  EXPECT_EQ(speaker.take(&played).size(), 2 * 2 * period.size());
  EXPECT_EQ(played, start);
  // Of two players, the one that began first.
  clock->advance(std::chrono::milliseconds(20));
  speaker.playout(&b, format, period.data(), period.size() * 2);
  clock->advance(std::chrono::milliseconds(5));
  speaker.playout(&a, format, period.data(), period.size() * 2);
  speaker.take(&played);
  // b began at 40 ms and a at 45 ms, so b's time is the one given.
  EXPECT_EQ(played, start + 40000);
  // A second that nobody takes: the newest fifth of it stays, the 41st period first.
  const int64_t second = clock->monotonicMicros();
  for (int i = 0; i < 50; ++i) {
    speaker.playout(&a, format, period.data(), period.size() * 2);
    clock->advance(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(speaker.take(&played).size(), 2 * size_t(DisplaySpeaker::kRate * DisplaySpeaker::kMaxQueuedSeconds));
  // The ten newest of 50 periods stay, so the first kept has index 40 and was played 40 * 20 ms
  // after `second`.
  EXPECT_EQ(played, second + 40 * 20000);
}

TEST(DisplayMediaTest, MicrophoneUploadsAreLittleEndianSamplesAtAPlainRate) {
  // The length is given because the first byte is zero and would end a C string. The pairs read
  // 0x4000, 0xC000 and 0x7FFF: 16384, -16384 and 32767, each then divided by 32768.
  const std::string body("\x00\x40\x00\xC0\xFF\x7F", 6);
  auto upload = parseMicrophoneUpload("48000", body);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->sampleRate, 48000);
  EXPECT_EQ(upload->samples, (std::vector<float>{0.5f, -0.5f, 32767.0f / 32768}));
  struct Case {
    const char* rate;
    std::string body;
  };
  // Each case breaks one rule. The last body is two bytes too long, not one, so that its even
  // length leaves only the size limit to refuse it.
  for (const Case& c : std::vector<Case>{{"", body},
                                         {"7999", body},
                                         {"96001", body},
                                         {"+48000", body},
                                         {"48000.0", body},
                                         {"0x100", body},
                                         {"4800000000", body},
                                         {"48000", ""},
                                         {"48000", body.substr(0, 5)},
                                         {"48000", std::string(kMaxMicrophoneBytes + 2, '\0')}})
    EXPECT_FALSE(parseMicrophoneUpload(c.rate, c.body)) << c.rate << " " << c.body.size();
  EXPECT_TRUE(parseMicrophoneUpload("8000", std::string(kMaxMicrophoneBytes, '\0')));
}

// `rgb` is copied in the host's byte order, so on a little-endian host each pixel is stored blue,
// green, red, then a spare byte. An encoder failure gives an empty string.
std::string jpegOf(int w, int h, uint32_t rgb) {
  Bytes pixels(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], &rgb, 4);
  auto jpeg = imagecodecs::encodeJpeg(Image::Format::Rgb24, w, h, pixels, 95);
  return jpeg ? std::string(jpeg->begin(), jpeg->end()) : std::string();
}

TEST(DisplayMediaTest, ACameraUploadBecomesAnI420PictureWithEvenSides) {
  const std::string jpeg = jpegOf(33, 24, 0x00FF0000);  // red
  ASSERT_FALSE(jpeg.empty());
  auto upload = parseCameraUpload(jpeg);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->width, 32);
  EXPECT_EQ(upload->height, 24);
  // 768 bytes of Y, then U and V of 16 * 12 = 192 each: 1152. So U starts at 768 and V at 960, as
  // the checks below index them.
  ASSERT_EQ(upload->i420.size(), 32u * 24 * 3 / 2);
  EXPECT_NEAR(upload->i420[100], 81, 4);           // Y
  EXPECT_NEAR(upload->i420[32 * 24 + 10], 90, 4);  // U
  EXPECT_NEAR(upload->i420[32 * 24 + 16 * 12 + 10], 240, 4);  // V
  // Every cut of the picture, rubbish, and pictures too large are refused without a crash.
  for (size_t n = 0; n < jpeg.size(); n += 7) (void)parseCameraUpload(jpeg.substr(0, n));
  EXPECT_FALSE(parseCameraUpload(""));
  EXPECT_FALSE(parseCameraUpload("not a picture"));
  EXPECT_TRUE(parseCameraUpload(jpegOf(kMaxCameraSide, 2, 0)));
  EXPECT_FALSE(parseCameraUpload(jpegOf(kMaxCameraSide + 2, 2, 0)));
  EXPECT_FALSE(parseCameraUpload(jpegOf(2, kMaxCameraSide + 2, 0)));
  // A side of 1 rounded down to even leaves no picture.
  EXPECT_FALSE(parseCameraUpload(jpegOf(1, 1, 0)));
  EXPECT_FALSE(parseCameraUpload(std::string(kMaxCameraBytes + 1, '\xFF')));
}

TEST(DisplayMediaTest, GeneratedUploadsNeverCrashAndWhatIsReadFitsItsLimits) {
  // A fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 random(98);
  const std::string jpeg = jpegOf(8, 8, 0x00336699);
  for (int i = 0; i < 100000; ++i) {
    std::string body(random() % 96, '\0');
    for (char& c : body) c = char(random());
    if (i % 2) body = jpeg.substr(0, random() % jpeg.size()) + body;  // a picture's start, then rubbish
    if (auto camera = parseCameraUpload(body)) {
      ASSERT_EQ(camera->i420.size(), size_t(camera->width) * size_t(camera->height) * 3 / 2);
    }
    // Rates from 0 to 99999 fall on both sides of the accepted range.
    if (auto microphone = parseMicrophoneUpload(std::to_string(random() % 100000), body)) {
      for (float v : microphone->samples) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
    }
  }
}

}  // namespace
}  // namespace platform
