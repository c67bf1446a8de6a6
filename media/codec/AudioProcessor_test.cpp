#include "media/codec/AudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>

#include "media/startup/MediaStartup.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/codec/CodecTestSupport.h"

using codectest::Format;
using MediaLibrary::AudioStreamFormat;

namespace {

AudioStreamFormat Pcm(uint32_t rate, uint32_t channels) { return Format(32, rate, channels, 16, 1); }
AudioStreamFormat AmrWb() { return Format(2, 16000, 1, 16, 320, 0, 8); }

struct ProcessorDeleter {
  void operator()(MediaLibrary::AudioProcessor* p) const { ReleaseAudioProcessor(p); }
};
using Processor = std::unique_ptr<MediaLibrary::AudioProcessor, ProcessorDeleter>;

class AudioProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override { mediatest::StartLibrary(DefaultMediaStartup()); }

  Processor Make(const AudioStreamFormat& in, const AudioStreamFormat& out, int32_t* code = nullptr) {
    MediaLibrary::AudioProcessor* p = reinterpret_cast<MediaLibrary::AudioProcessor*>(1);
    int32_t result = CreateAudioProcessor(in, out, 32, &p);
    if (code != nullptr) *code = result;
    if (result != 0) {
      EXPECT_EQ(p, nullptr);
    }
    return Processor(p);
  }

  AudioProcessorImp& Imp(const Processor& p) { return *static_cast<AudioProcessorImp*>(p.get()); }

  // Runs a whole PCM or coded buffer through a processor in mode 0, `block` input bytes at a time.
  std::vector<uint8_t> Run(MediaLibrary::AudioProcessor& p, const std::vector<uint8_t>& input, size_t block) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> pending;
    size_t offset = 0;
    while (offset < input.size()) {
      size_t take = std::min(block, input.size() - offset);
      pending.insert(pending.end(), input.begin() + long(offset), input.begin() + long(offset + take));
      offset += take;
      int32_t inLength = int32_t(pending.size());
      int32_t outLength = 0;
      EXPECT_EQ(p.ProcessData(pending.data(), &inLength, nullptr, &outLength, 0), -969);
      std::vector<uint8_t> buffer(static_cast<size_t>(outLength));
      inLength = int32_t(pending.size());
      EXPECT_EQ(p.ProcessData(pending.data(), &inLength, buffer.data(), &outLength, 0), 0);
      out.insert(out.end(), buffer.begin(), buffer.begin() + outLength);
      pending.erase(pending.begin(), pending.begin() + inLength);
    }
    return out;
  }
};

TEST_F(AudioProcessorTest, CreationRefusesFormatsItCannotServe) {
  auto silk = Format(4, 16000, 1, 16, 320);
  auto nonInterleaved = Pcm(16000, 1);
  nonInterleaved.flags = MediaLibrary::kFormatFlagNonInterleaved;
  const struct {
    AudioStreamFormat in, out;
    int32_t code;
  } kCases[] = {
      {AmrWb(), silk, -988},                             // two different coded formats
      {Format(8, 44100, 2, 16, 1152), Pcm(44100, 2), -974},  // MP3 is not served here
      {Format(64, 16000, 1, 16, 320), Pcm(16000, 1), -974},  //
      {Pcm(12000, 1), Pcm(16000, 1), -965},              //
      {Pcm(16000, 1), Pcm(96000, 1), -965},              //
      {nonInterleaved, Pcm(16000, 1), -988},             //
      {Format(2, 16000, 1, 16, 0), Pcm(16000, 1), -988},  // coded without samples per frame
      {silk, Pcm(16000, 1), -974},                       // no SILK library: callers see it unsupported
      {Pcm(16000, 1), silk, -974},                       //
      {Format(2, 8000, 1, 16, 160), Pcm(8000, 1), -974},  // the decoder refuses the rate
  };
  for (const auto& c : kCases) {
    int32_t code = 0;
    EXPECT_EQ(Make(c.in, c.out, &code), nullptr);
    EXPECT_EQ(code, c.code) << c.in.formatCode << " -> " << c.out.formatCode;
  }
  EXPECT_EQ(CreateAudioProcessor(Pcm(16000, 1), Pcm(16000, 1), 0, nullptr), -999);
}

TEST_F(AudioProcessorTest, PcmToTheSamePcmCopies) {
  auto p = Make(Pcm(16000, 1), Pcm(16000, 1));
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(Imp(p).hasCodec());
  EXPECT_FALSE(Imp(p).hasConverter());
  std::vector<uint8_t> in(20), out(20);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i + 1);
  int32_t inLength = 20, outLength = 10;
  EXPECT_EQ(p->ProcessData(in.data(), &inLength, out.data(), &outLength, 0), -969);
  EXPECT_EQ(outLength, 20);
  outLength = 20;
  EXPECT_EQ(p->ProcessData(in.data(), &inLength, out.data(), &outLength, 0), 0);
  EXPECT_EQ(outLength, 20);
  EXPECT_EQ(out, in);

  auto same = Make(AmrWb(), AmrWb());
  ASSERT_NE(same, nullptr);
  EXPECT_FALSE(Imp(same).hasCodec());
}

TEST_F(AudioProcessorTest, StereoAt44100ToMonoAt16000HasExactSizes) {
  auto p = Make(Pcm(44100, 2), Pcm(16000, 1));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(Imp(p).hasConverter());
  auto input = codectest::Bytes(codectest::Chord(44100, 2, 4410));
  ASSERT_EQ(input.size(), 17640u);
  std::vector<uint8_t> out(3200);
  int32_t inLength = 17640, outLength = 3199;
  EXPECT_EQ(p->ProcessData(input.data(), &inLength, out.data(), &outLength, 0), -969);
  EXPECT_EQ(outLength, 3200);
  outLength = 3200;
  EXPECT_EQ(p->ProcessData(input.data(), &inLength, out.data(), &outLength, 0), 0);
  EXPECT_EQ(inLength, 17640);
  EXPECT_EQ(outLength, 3200);
  // 10 ms blocks: 1764 bytes become 320.
  inLength = 1764;
  outLength = 3200;
  EXPECT_EQ(p->ProcessData(input.data(), &inLength, out.data(), &outLength, 0), 0);
  EXPECT_EQ(outLength, 320);
  inLength = 0;
  EXPECT_EQ(p->ProcessData(input.data(), &inLength, out.data(), &outLength, 0), 0);
  EXPECT_EQ(outLength, 0);
}

TEST_F(AudioProcessorTest, EncodeAndDecodeThroughTheRegistry) {
  // 44.1 kHz stereo capture to AMR-WB (through the converter), then back to 16 kHz PCM.
  auto encode = Make(Pcm(44100, 2), AmrWb());
  auto decode = Make(AmrWb(), Pcm(16000, 1));
  ASSERT_NE(encode, nullptr);
  ASSERT_NE(decode, nullptr);
  EXPECT_TRUE(Imp(encode).hasCodec());
  EXPECT_TRUE(Imp(encode).hasConverter());
  auto capture = codectest::Bytes(codectest::Chord(44100, 2, 44100));
  // 20 ms blocks of 882 frames become exactly one 320-sample AMR-WB frame each.
  auto coded = Run(*encode, capture, 882 * 4);
  EXPECT_EQ(coded.size(), 50u * 61);
  auto decoded = Run(*decode, coded, 61 * 3);
  ASSERT_EQ(decoded.size(), 50u * 640);
  auto reference = codectest::Chord(16000, 1, 16000, 9000.0 * 0.9);
  EXPECT_GT(codectest::AlignedSnrDb(reference, codectest::Samples(decoded.data(), decoded.size()), 1, 500, 1600), 10.0);
}

TEST_F(AudioProcessorTest, RecoveringLostFrames) {
  auto p = Make(AmrWb(), Pcm(8000, 1));
  ASSERT_NE(p, nullptr);
  int32_t count = 3, outLength = 0;
  EXPECT_EQ(p->ProcessData(nullptr, &count, nullptr, &outLength, 1), 0);
  EXPECT_EQ(outLength, 960);  // three 20 ms frames at 8 kHz: 480 samples
  std::vector<uint8_t> out(960, 0xA5);
  outLength = 959;
  EXPECT_EQ(p->ProcessData(nullptr, &count, out.data(), &outLength, 1), -969);
  EXPECT_EQ(outLength, 960);
  outLength = 960;
  EXPECT_EQ(p->ProcessData(nullptr, &count, out.data(), &outLength, 1), 0);
  EXPECT_EQ(outLength, 960);
  count = 0;
  EXPECT_EQ(p->ProcessData(nullptr, &count, out.data(), &outLength, 1), -999);

  auto encoder = Make(Pcm(16000, 1), AmrWb());
  count = 1;
  outLength = 960;
  EXPECT_EQ(encoder->ProcessData(nullptr, &count, out.data(), &outLength, 1), -974);
  EXPECT_EQ(encoder->ProcessData(nullptr, &count, out.data(), &outLength, 2), -992);
}

TEST_F(AudioProcessorTest, AacBlocksAreSizedByTheRealFrameDuration) {
  // Low-complexity frames last 1024 samples (23 ms), whatever the format's frame length says: 100 ms of
  // frames is five of them, each with an output reserve of 2048 stereo samples.
  auto p = Make(Format(16, 44100, 2, 16, 2048, 2), Pcm(44100, 2));
  ASSERT_NE(p, nullptr);
  std::vector<uint8_t> frame(16, 0);
  int32_t inLength = 16, outLength = 0;
  EXPECT_EQ(p->ProcessData(frame.data(), &inLength, nullptr, &outLength, 0), -969);
  EXPECT_EQ(outLength, 5 * 8192);
}

TEST_F(AudioProcessorTest, FrameLengthAtTheStartOfABlock) {
  std::vector<uint8_t> block(200, 0);
  auto amr = Make(AmrWb(), Pcm(16000, 1));
  block[0] = 0x20;  // type 4: 41 bytes
  int32_t length = 41;
  EXPECT_EQ(amr->ProcessData(block.data(), &length, nullptr, nullptr, 3), 0);
  EXPECT_EQ(length, 41);
  length = 40;
  EXPECT_EQ(amr->ProcessData(block.data(), &length, nullptr, nullptr, 3), -999);

  auto aac = Make(Format(16, 44100, 2, 16, 1024, 2), Pcm(44100, 2));
  block[4] = 0x17;
  block[5] = 0x20;
  length = 6;
  EXPECT_EQ(aac->ProcessData(block.data(), &length, nullptr, nullptr, 3), -999);
  length = 185;
  EXPECT_EQ(aac->ProcessData(block.data(), &length, nullptr, nullptr, 3), 0);
  EXPECT_EQ(length, 185);

  auto pcm = Make(Pcm(16000, 1), Pcm(16000, 1));
  length = 10;
  EXPECT_EQ(pcm->ProcessData(block.data(), &length, nullptr, nullptr, 3), -992);

  const struct {
    int32_t kind;
    std::vector<uint8_t> data;
    uint32_t speexMode;
    int32_t length;
  } kRules[] = {
      {1, std::vector<uint8_t>(40), 8, 38}, {1, std::vector<uint8_t>(40), 4, 20}, {1, std::vector<uint8_t>(40), 2, 15},
      {1, std::vector<uint8_t>(40), 5, 0},  {1, std::vector<uint8_t>(37), 8, 0},  {4, {0x03, 0xFC, 1, 2, 3}, 0, 5},
      {4, {0x03, 0xFC, 1, 2}, 0, 0},        {4, {0x03, 0x00, 1, 2, 3}, 0, 0},     {2, {12 << 3, 0}, 0, 0},
      {2, {15 << 3}, 0, 1},                 {32, std::vector<uint8_t>(40), 0, 0},
  };
  for (const auto& r : kRules)
    EXPECT_EQ(CodedFrameLength(r.kind, r.data.data(), int32_t(r.data.size()), r.speexMode), r.length) << r.kind;
  length = 5;
  const uint8_t silk[] = {0x03, 0xFC, 1, 2, 3};
  EXPECT_EQ(amr->GetDataFrameLength(4, silk, &length), 0);
  EXPECT_EQ(length, 5);
  length = 4;
  EXPECT_EQ(amr->GetDataFrameLength(4, silk, &length), -992);
}

TEST_F(AudioProcessorTest, FrameLengthsOfGarbageStayInsideTheBlock) {
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) {
    auto data = codectest::RandomBytes(rng, rng() % 64);
    int32_t kind = int32_t(1u << (rng() % 6));
    int32_t length = CodedFrameLength(kind, data.data(), int32_t(data.size()), rng() % 10);
    ASSERT_GE(length, 0);
    ASSERT_LE(length, int32_t(data.size()));
  }
}

TEST_F(AudioProcessorTest, LevelAndParameters) {
  auto p = Make(Pcm(16000, 1), AmrWb());
  ASSERT_NE(p, nullptr);
  std::vector<int16_t> samples(320, 100);
  samples[17] = -27000;
  auto input = codectest::Bytes(samples);
  std::vector<uint8_t> out(640);
  int32_t inLength = 640, outLength = 640;
  ASSERT_EQ(p->ProcessData(input.data(), &inLength, out.data(), &outLength, 0), 0);
  EXPECT_EQ(outLength, 61);
  float level = 0;
  EXPECT_EQ(p->GetParameter(5, &level), 0);
  EXPECT_NEAR(level, 0.942, 0.005);
  EXPECT_EQ(p->ResetConverter(), 0);
  EXPECT_EQ(p->GetParameter(5, &level), 0);
  EXPECT_EQ(level, 0.0f);

  int32_t option = 0;
  EXPECT_EQ(p->GetParameter(1, &option), 0);
  EXPECT_EQ(option, 32);
  option = 7;
  EXPECT_EQ(p->SetParameter(1, &option), 0);
  EXPECT_EQ(p->GetParameter(1, &option), 0);
  EXPECT_EQ(option, 7);
  AudioStreamFormat f{};
  EXPECT_EQ(p->GetParameter(3, &f), 0);
  EXPECT_EQ(f.formatCode, 2u);
  EXPECT_EQ(p->GetParameter(4, &f), 0);
  EXPECT_EQ(f.formatCode, 32u);
  EXPECT_EQ(p->SetParameter(3, &f), -1000);
  EXPECT_EQ(p->GetParameter(9, &f), -1000);
  EXPECT_EQ(p->GetParameter(1, nullptr), -999);
}

}  // namespace
