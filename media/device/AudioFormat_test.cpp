/*
 * Checks the flag and size arithmetic of the format conversion and both failure paths of creating
 * an audio unit, using logged lines as evidence of what was reported.
 */
#include "media/device/AudioFormat.h"

#include "testing/support/media/device/DeviceTestSupport.h"

using namespace platform::audio;

namespace {
class AudioFormatTest : public devicetest::DeviceTest {};
}  // namespace

TEST_F(AudioFormatTest, StreamDescriptionFromFormat) {
  struct Case {
    uint32_t code, flags, rate, channels, bits;
    uint32_t wantFlags, wantBytesPerFrame;
  };
  // The expected flags are sums: packed 8 plus signed 4 gives 12, and packed 8 plus float 1 plus
  // non-interleaved 32 gives 41.
  const Case cases[] = {
      {32, 0, 16000, 2, 16, 12, 4},  // signed interleaved
      {32, 5, 48000, 1, 32, 41, 4},  // float, non-interleaved
      {32, 2, 8000, 1, 8, 8, 1},     // unsigned: packed only
      {2, 0, 16000, 1, 16, 12, 2},   // not PCM: reported, still filled
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the last check sees just this case's report.
    mediatest::ClearLines();
    MediaLibrary::AudioStreamFormat f{c.code, c.flags, c.rate, c.channels, c.bits, 1, 0, 0, 0, 0, 0};
    StreamDescription d;
    ConvertAudioFormatToStreamBasicDesc(f, &d);
    EXPECT_EQ(d.formatFlags, c.wantFlags) << c.flags;
    EXPECT_EQ(d.bytesPerFrame, c.wantBytesPerFrame);
    EXPECT_EQ(d.bytesPerPacket, c.wantBytesPerFrame);
    EXPECT_EQ(d.framesPerPacket, 1u);
    EXPECT_EQ(d.channelsPerFrame, c.channels);
    EXPECT_EQ(d.bitsPerChannel, c.bits);
    EXPECT_EQ(d.sampleRate, double(c.rate));
    EXPECT_EQ(d.formatID, kFormatLinearPCM);
    EXPECT_EQ(devicetest::LogContains("pcm"), c.code != 32);
  }
}

TEST_F(AudioFormatTest, UnitInstanceByTypeAndSubtype) {
  AudioUnit* unit = CreateAudioUnitInstance(kUnitTypeMixer, kSubTypeMultiChannelMixer);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->subType(), kSubTypeMultiChannelMixer);
  disposeComponentInstance(unit);
  // No component has this subtype, so the lookup itself fails and the subtype's characters are
  // logged in hexadecimal.
  EXPECT_EQ(CreateAudioUnitInstance(kUnitTypeMixer, fourCC("zzzz")), nullptr);
  EXPECT_TRUE(mediatest::HasLine("find audiounit failed type 61756D78, subtype 7A7A7A7A\n"));
  // Here the lookup succeeds and the instantiation fails, which selects the second message; -5
  // printed as an unsigned 32-bit word is FFFFFFFB.
  audioUnitFaults().instance = -5;
  EXPECT_EQ(CreateAudioUnitInstance(kUnitTypeOutput, kSubTypeRemoteIO), nullptr);
  EXPECT_TRUE(mediatest::HasLine("instance audiounit failed type 61756F75, subtype 72696F63, status FFFFFFFB\n"));
}
