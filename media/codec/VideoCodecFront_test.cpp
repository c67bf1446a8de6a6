/*
 * Runs the codec registry and the video fronts against the software H.264 codecs, from creation
 * and refusal to a complete encode and decode loop. Encoded units are wrapped into tagged frames,
 * as a receiver would get them, before they reach the decoder. The tests own what the fronts hand
 * out, so they free units, picture data and picture records themselves. Captured log lines serve
 * to check that creation and release are reported.
 */
#include "media/codec/VideoCodecFront.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "media/codec/H264Decoder.h"
#include "media/startup/MediaStartup.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/codec/VideoTestSupport.h"

namespace {

using videotest::Bytes;

constexpr int kWidth = 176;
constexpr int kHeight = 144;

// Must match the fronts' log lines exactly, including the address cut to 32 bits and the trailing
// newline.
std::string AddressText(const char* what, const void* front) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %X\n", what, unsigned(reinterpret_cast<uintptr_t>(front)));
  return text;
}

class VideoCodecFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::StartLibrary(DefaultMediaStartup());
    // Cleared last, so that lines logged while the library starts cannot disturb a test that
    // expects an empty log.
    mediatest::ClearLines();
  }
};

}  // namespace

TEST_F(VideoCodecFrontTest, RegistryMakesTheSoftwareCodecs) {
  CVideoCodec* decoder = CreateVideoCodec(MediaLibrary::kVideoCodecH264, kCodecDirectionDecoder, false);
  // The cast gives null for a null pointer as well, so this one check covers both a missing codec
  // and one of another type.
  ASSERT_NE(dynamic_cast<CX264Decoder*>(decoder), nullptr);
  EXPECT_FALSE(decoder->IsHardware());
  EXPECT_FALSE(decoder->exapiSupport());
  void* records = nullptr;
  int count = 0;
  // A codec without the extended call still has the method, and it answers -1.
  EXPECT_EQ(decoder->exapiProcess(nullptr, 0, nullptr, records, count), -1);
  CVideoCodec* encoder = CreateVideoCodec(MediaLibrary::kVideoCodecH264, kCodecDirectionEncoder, false);
  ASSERT_NE(dynamic_cast<CX264Encoder*>(encoder), nullptr);
  EXPECT_EQ(encoder->GetDirection(), kCodecDirectionEncoder);
  EXPECT_EQ(encoder->GetVariant(), 0);
  // Asking for a hardware decoder gives null; the registry does not fall back to the software one.
  EXPECT_EQ(CreateVideoCodec(MediaLibrary::kVideoCodecH264, kCodecDirectionDecoder, true), nullptr);
  EXPECT_EQ(ReleaseVideoCodec(decoder), 0);
  EXPECT_EQ(ReleaseVideoCodec(encoder), 0);
}

TEST_F(VideoCodecFrontTest, UnsupportedCodecTypeCreatesNothing) {
  // A non-null start value, never dereferenced, shows that a refused creation really writes null.
  MediaLibrary::VideoDecoder* decoder = reinterpret_cast<MediaLibrary::VideoDecoder*>(1);
  EXPECT_EQ(CreateVideoDecoder(3, nullptr, nullptr, &decoder), kCodecUnsupported);
  EXPECT_EQ(decoder, nullptr);
  MediaLibrary::VideoEncoder* encoder = reinterpret_cast<MediaLibrary::VideoEncoder*>(1);
  VideoStreamFormat f = videotest::Format(kWidth, kHeight);
  EXPECT_EQ(CreateVideoEncoder(3, &f, 0, &encoder, false), kCodecUnsupported);
  EXPECT_EQ(encoder, nullptr);
  EXPECT_EQ(CreateVideoEncoder(3, &f, 0, &encoder, true), kCodecUnsupported);
  EXPECT_EQ(encoder, nullptr);
  ReleaseVideoDecoder(nullptr);
  ReleaseVideoEncoder(nullptr);
  // Neither a refused creation nor the release of a null front writes a log line.
  EXPECT_TRUE(mediatest::Lines().empty());
}

TEST_F(VideoCodecFrontTest, EncodeThenDecodeThroughTheFronts) {
  VideoStreamFormat f = videotest::Format(kWidth, kHeight, 0);
  MediaLibrary::VideoEncoder* encoder = nullptr;
  ASSERT_EQ(CreateVideoEncoder(MediaLibrary::kVideoCodecH264, &f, 0, &encoder, false), 0);
  ASSERT_NE(encoder, nullptr);
  EXPECT_TRUE(mediatest::HasLine(AddressText("videoencoder created", encoder)));
  MediaLibrary::VideoDecoder* decoder = nullptr;
  // Opened without parameters: the decoder gets its configuration from the first key frame in the
  // loop below.
  ASSERT_EQ(CreateVideoDecoder(MediaLibrary::kVideoCodecH264, nullptr, nullptr, &decoder), 0);
  EXPECT_TRUE(mediatest::HasLine(AddressText("videodecoder created", decoder)));

  Bytes config;
  // Holds the lowest quality of all frames, so a single bad picture fails the test; it starts high
  // for the first frame to replace it.
  double worst = 100.0;
  for (int i = 0; i < 20; ++i) {
    Bytes yuv = videotest::MovingPattern(kWidth, kHeight, i);
    VideoFrameInfo info{255, uint32_t(5000 + 40 * i)};
    VideoEncodedFrame out{1, nullptr};
    ASSERT_EQ(encoder->Encode(yuv.data(), int(yuv.size()), &info, &out), 0);
    ASSERT_GE(out.count, 1);
    if (i == 0) {
      // Parameter sets first, then the frame.
      ASSERT_EQ(out.count, 3);
      ASSERT_EQ(out.units[0].type, kVideoUnitSps);
      ASSERT_EQ(out.units[1].type, kVideoUnitPps);
      config = videotest::AvcConfig(videotest::UnitBytes(out.units[0]), videotest::UnitBytes(out.units[1]));
    }
    // The frame is the last unit, whether or not parameter sets come before it.
    const auto& unit = out.units[out.count - 1];
    bool key = unit.type == kVideoUnitIdr;
    // A key frame takes the configuration along. It was saved on the first pass, before any frame
    // is wrapped.
    Bytes frame = videotest::ReceivedFrame(key ? &config : nullptr,
                                           videotest::VideoTag(videotest::UnitBytes(unit), key));
    // Freed only after the unit's bytes have been copied into frame; the unit reference must not
    // be used from here on.
    videotest::FreeUnits(out);

    MediaLibrary::PictureData* pictures = nullptr;
    int count = -1;
    // The kind has to agree with how the frame was built: 0 tells the decoder that a configuration
    // precedes the tag, 1 that the tag comes first.
    VideoFrameInfo decodeInfo{key ? kVideoFrameWithConfig : 1, info.timestamp};
    ASSERT_EQ(decoder->Decode(frame.data(), int(frame.size()), &decodeInfo, &pictures, &count), 0);
    ASSERT_EQ(count, 1);
    MediaLibrary::PictureData picture = LoadPicture(pictures);
    ASSERT_EQ(picture.format, MediaLibrary::kPictureFormatI420);
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);
    // Equal to the loop index because the decoder is new and each call before this one succeeded.
    EXPECT_EQ(picture.reserved3, i);  // the front's sequence number
    EXPECT_EQ(picture.reserved4, int32_t(info.timestamp));
    worst = std::min(worst, videotest::Psnr(yuv, picture));
    // The picture data and the record are separate buffers. The data goes first, through the copy
    // of the record, then the record itself.
    videotest::FreePicture(picture);
    FreeBuffer(pictures);
  }
  EXPECT_GT(worst, 32.0);

  ReleaseVideoEncoder(encoder);
  // The released pointer serves only as a number to build the expected text.
  EXPECT_TRUE(mediatest::HasLine(AddressText("videoencoder released", encoder)));
  ReleaseVideoDecoder(decoder);
  EXPECT_TRUE(mediatest::HasLine(AddressText("videodecoder released", decoder)));
}

TEST_F(VideoCodecFrontTest, FailedDecodesUseNoSequenceNumber) {
  const auto s = videotest::EncodeStream(kWidth, kHeight, 0, 3);
  MediaLibrary::VideoDecoder* decoder = nullptr;
  ASSERT_EQ(CreateVideoDecoder(MediaLibrary::kVideoCodecH264, nullptr, nullptr, &decoder), 0);
  // Decodes one frame and frees what comes back. A record is expected even on failure; it then has
  // no format, so only the record is freed, and the sequence keeps its old value.
  auto decode = [&](const Bytes& data, VideoFrameInfo info, uint32_t* sequence) {
    MediaLibrary::PictureData* pictures = nullptr;
    int count = -1;
    int result = decoder->Decode(data.data(), int(data.size()), &info, &pictures, &count);
    EXPECT_EQ(count, 1);
    EXPECT_NE(pictures, nullptr);
    MediaLibrary::PictureData picture = LoadPicture(pictures);
    if (result == 0) {
      *sequence = uint32_t(picture.reserved3);
      videotest::FreePicture(picture);
    } else {
      EXPECT_EQ(picture.format, kPictureFormatNone);
    }
    FreeBuffer(pictures);
    return result;
  };
  // A value no decode here would give, so the first check proves that the number was written.
  uint32_t sequence = 99;
  EXPECT_EQ(decode(s.frames[0].data, s.frames[0].info, &sequence), 0);
  EXPECT_EQ(sequence, 0u);
  EXPECT_EQ(decode(s.frames[1].data, s.frames[1].info, &sequence), 0);
  EXPECT_EQ(sequence, 1u);
  testing::internal::CaptureStdout();
  // A tag without frame data makes the codec fail. The next good frame then gets number 2, not 3.
  EXPECT_EQ(decode(videotest::VideoTag({}, false, 5), VideoFrameInfo{1, 0}, &sequence), kCodecDecodeFailed);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(decode(s.frames[2].data, s.frames[2].info, &sequence), 0);
  EXPECT_EQ(sequence, 2u);
  ReleaseVideoDecoder(decoder);
}

TEST_F(VideoCodecFrontTest, EncodeAnswersZeroWhenTheCodecProducesNothing) {
  VideoStreamFormat f = videotest::Format(kWidth, kHeight, 0);
  MediaLibrary::VideoEncoder* encoder = nullptr;
  ASSERT_EQ(CreateVideoEncoder(MediaLibrary::kVideoCodecH264, &f, 0, &encoder, false), 0);
  // A full picture needs 176 * 144 * 3 / 2 = 38016 bytes, so 100 are far too few.
  Bytes tooShort(100, 0x80);
  VideoFrameInfo info{255, 0};
  // Starts with a stale count and a pointer that is never followed, to show that Encode clears
  // both.
  VideoEncodedFrame out{7, reinterpret_cast<MediaLibrary::VideoEncodedData*>(&info)};
  EXPECT_EQ(encoder->Encode(tooShort.data(), int(tooShort.size()), &info, &out), 0);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.units, nullptr);
  ReleaseVideoEncoder(encoder);

  // An encoder that failed to open stays in the front; its calls produce nothing.
  VideoStreamFormat bad = f;
  // Only pixel format 1, planar 4:2:0, is accepted, so the codec's Open fails while the creation
  // still answers 0.
  bad.setting2 = 2;
  ASSERT_EQ(CreateVideoEncoder(MediaLibrary::kVideoCodecH264, &bad, 0, &encoder, false), 0);
  Bytes yuv = videotest::MovingPattern(kWidth, kHeight, 0);
  EXPECT_EQ(encoder->Encode(yuv.data(), int(yuv.size()), &info, &out), 0);
  EXPECT_EQ(out.count, 0);
  ReleaseVideoEncoder(encoder);
}
