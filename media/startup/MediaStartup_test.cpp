#include "media/startup/MediaStartup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/codec/AudioProcessor.h"
#include "media/codec/CodecRegistry.h"
#include "media/codec/VideoCodec.h"
#include "media/codec/VideoCodecFront.h"
#include "media/device/AudioSession.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

class MediaStartupTest : public kivotest::KivoTest {};

// Lines of the start that name a part the record lacked.
std::vector<std::string> MissingParts() {
  std::vector<std::string> out;
  for (const auto& line : mediatest::Lines())
    if (line.text.rfind("MediaPlatInitialize startup has no", 0) == 0) out.push_back(line.text);
  return out;
}

TEST_F(MediaStartupTest, TheLibrarysOwnRecordInstallsEveryPartOnce) {
  EXPECT_IN_FRESH_PROCESS("", {
        EXPECT_EQ(CreateAudioCodec(1, 1), nullptr);  // nothing before the start
        mediatest::StartLibrary(DefaultMediaStartup());
        EXPECT_TRUE(MissingParts().empty());
        EXPECT_TRUE(IsAudioSessionActive());
        // Each registry filled once.
        EXPECT_EQ(audioCodecRegistry().records().size(), 11u);
        EXPECT_EQ(videoCodecRegistry().records().size(), 3u);
        // A second start of the library installs nothing again.
        LibraryUninitialize();
        LibraryInitialize(mediatest::HostCallback, 0, DefaultMediaStartup());
        EXPECT_EQ(audioCodecRegistry().records().size(), 11u);
        EXPECT_NE(VideoInputEncoders().create, nullptr);
        EXPECT_NE(AudioDeviceProcessors().create, nullptr);
      });
}

TEST_F(MediaStartupTest, TheCameraEncoderIsTheHardwareH264EncoderBehindItsFront) {
  mediatest::StartLibrary(DefaultMediaStartup());
  const VideoEncoderHooks& hooks = VideoInputEncoders();
  VideoStreamFormat format{MediaLibrary::kVideoCodecH264, 1, kVideoPixelFormatYuv420, 176, 144, 10, 150, nullptr, 0, 0};
  void* encoder = nullptr;
  EXPECT_EQ(hooks.create(3, format, &encoder), kCodecUnsupported);  // only H.264
  EXPECT_EQ(encoder, nullptr);
  ASSERT_EQ(hooks.create(MediaLibrary::kVideoCodecH264, format, &encoder), 0);
  ASSERT_NE(encoder, nullptr);
  // A picture-less call only asks the writer to finish its file: nothing comes out yet.
  VideoEncodeDescriptor in{255, 1000};
  VideoEncodedList out{-1, nullptr};
  EXPECT_EQ(hooks.encode(encoder, nullptr, 0, &in, &out), 0);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.units, nullptr);
  hooks.release(encoder);
}

TEST_F(MediaStartupTest, TheCaptureProcessorKeepsTheCapturedAudioAsItIs) {
  mediatest::StartLibrary(DefaultMediaStartup());
  const AudioDeviceProcessorHooks& hooks = AudioDeviceProcessors();
  const MediaLibrary::AudioStreamFormat format{MediaLibrary::kFormatCodePCM, 0, 16000, 1, 16, 1, 0, 0, 0, 0, 0};
  void* processor = hooks.create(format);
  ASSERT_NE(processor, nullptr);
  std::vector<uint8_t> pcm(640);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7);
  const std::vector<uint8_t> captured = pcm;
  int32_t outLength = int32_t(pcm.size());
  EXPECT_EQ(hooks.process(processor, pcm.data(), int32_t(pcm.size()), &outLength), 0);
  EXPECT_EQ(outLength, 640);
  EXPECT_EQ(pcm, captured);
  hooks.release(processor);
  // A format no processor takes gives none: the device then delivers its audio unprocessed.
  const MediaLibrary::AudioStreamFormat odd{MediaLibrary::kFormatCodePCM, 0, 12000, 1, 16, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(hooks.create(odd), nullptr);
}

}  // namespace
