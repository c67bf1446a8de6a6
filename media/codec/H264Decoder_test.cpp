/*
 * Runs the CX264Decoder class, the h264_* handle functions and PlanarPictureLayout against streams
 * made by the videotest helpers, undamaged, cut short and corrupted. The Baseline stream is
 * encoded once and shared, while decoders are created inside the tests, so no decoding state
 * passes from one test to another. Pictures come back through the Decode helper, and the pooled
 * buffer behind a returned picture has to be given back with FreePicture. Refused frames print a
 * line to stdout, which several tests capture to keep the log quiet or to check it.
 */
#include "media/codec/H264Decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "testing/support/media/codec/VideoTestSupport.h"

namespace {

using videotest::Bytes;

constexpr int kWidth = 176;
constexpr int kHeight = 144;

// The function-local static is encoded on first use and lives until exit. Callers get a const
// reference, so a test that wants altered bytes has to copy them first.
const videotest::EncodedStream& Baseline() {
  static const videotest::EncodedStream s = videotest::EncodeStream(kWidth, kHeight, 0, 12);
  return s;
}

int Decode(CX264Decoder& decoder, const Bytes& data, VideoFrameInfo info,
           MediaLibrary::PictureData& picture) {
  // Process leaves the record alone when no picture comes out, so clearing it first lets a caller
  // tell "no picture" (format still kPictureFormatNone) from a picture left by an earlier call.
  picture = MediaLibrary::PictureData{};
  return decoder.Process(data.data(), int(data.size()), &info, &picture);
}

}  // namespace

TEST(X264DecoderTest, DecodesPicturesOfTheSameSizeAndCloseContent) {
  const auto& s = Baseline();
  ASSERT_EQ(s.frames.size(), s.sources.size());
  CX264Decoder decoder;
  ASSERT_EQ(decoder.Open(nullptr), 0);
  EXPECT_FALSE(decoder.isOpen());  // opened by the first frame
  for (size_t i = 0; i < s.frames.size(); ++i) {
    MediaLibrary::PictureData picture;
    ASSERT_EQ(Decode(decoder, s.frames[i].data, s.frames[i].info, picture), 0) << i;
    ASSERT_EQ(picture.format, MediaLibrary::kPictureFormatI420) << i;
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);
    // The timestamp travels as the packet's dts, returns as the frame's pkt_dts and ends up in
    // reserved4, so equality here shows that each packet released its own picture.
    EXPECT_EQ(picture.reserved4, int32_t(s.frames[i].info.timestamp));
    // Planes follow one another, each sized from its own line size.
    EXPECT_GE(picture.pitch[0], kWidth);
    EXPECT_GE(picture.pitch[1], kWidth / 2);
    EXPECT_EQ(picture.offset[0], 0);
    // With a line size of 192, for example, the luma plane takes 192 * 144 = 27648 bytes and the
    // first chroma plane starts there.
    EXPECT_EQ(picture.offset[1], picture.pitch[0] * kHeight);
    EXPECT_EQ(picture.offset[2], picture.offset[1] + picture.pitch[1] * kHeight / 2);
    EXPECT_EQ(picture.size, picture.offset[2] + picture.pitch[2] * kHeight / 2);
    // reserved1 carries the line size of a fourth plane, which a 4:2:0 picture does not have.
    EXPECT_EQ(picture.reserved1, 0);
    EXPECT_GT(videotest::Psnr(s.sources[i], picture), 32.0) << i;
    videotest::FreePicture(picture);
  }
  EXPECT_EQ(decoder.openCount(), 1);  // the repeated configuration of key frames does not reopen
  decoder.Close();
  EXPECT_FALSE(decoder.isOpen());
}

TEST(X264DecoderTest, ReorderedStreamDecodesEveryPictureItReleases) {
  // High profile with B frames: the decoder may hold pictures back; each picture that comes out still
  // matches one distinct source picture closely.
  const auto s = videotest::EncodeStream(kWidth, kHeight, 2, 30);
  CX264Decoder decoder;
  std::set<int> matched;
  std::set<uint32_t> timestamps;
  for (const auto& f : s.frames) timestamps.insert(f.info.timestamp);
  int pictures = 0;
  for (const auto& f : s.frames) {
    MediaLibrary::PictureData picture;
    ASSERT_EQ(Decode(decoder, f.data, f.info, picture), 0);
    // A result of 0 without a picture is normal here: the decoder took the packet but still waits
    // for others before it can release one in display order.
    if (picture.format == kPictureFormatNone) continue;
    ++pictures;
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);
    EXPECT_TRUE(timestamps.count(uint32_t(picture.reserved4))) << picture.reserved4;
    auto [index, psnr] = videotest::BestMatch(s, picture);
    EXPECT_GT(psnr, 30.0);
    // The insert fails when two decoded pictures match the same source, which would mean a picture
    // was released twice or mixed up.
    EXPECT_TRUE(matched.insert(index).second) << index;
    videotest::FreePicture(picture);
  }
  // Process never flushes the decoder, so pictures still held back after the last packet do not
  // come out; up to four may be missing.
  EXPECT_GE(pictures, int(s.frames.size()) - 4);
}

TEST(X264DecoderTest, ReopensOnlyForADifferentConfiguration) {
  const auto& s = Baseline();
  const auto& key = s.frames[0];
  ASSERT_EQ(key.info.kind, kVideoFrameWithConfig);
  // A frame with configuration is a 4-byte length, the configuration and then the video tag;
  // cutting off the first two leaves a frame that is valid for kind 1.
  Bytes tagOnly(key.data.begin() + 4 + long(s.config.size()), key.data.end());
  MediaLibrary::PictureData picture;

  CX264Decoder decoder;
  // Without a configuration the decoder opens but cannot decode the key frame's slices.
  testing::internal::CaptureStdout();
  // The failed decode does not close the handle. The decoder stays open with an empty config_, and
  // the next step relies on that.
  EXPECT_EQ(Decode(decoder, tagOnly, VideoFrameInfo{1, 1000}, picture), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "h264decode error\n");
  EXPECT_EQ(decoder.openCount(), 1);
  EXPECT_EQ(Decode(decoder, key.data, key.info, picture), 0);  // no stored configuration: reopen
  EXPECT_EQ(decoder.openCount(), 2);
  videotest::FreePicture(picture);
  EXPECT_EQ(Decode(decoder, key.data, key.info, picture), 0);  // same bytes: kept
  EXPECT_EQ(decoder.openCount(), 2);
  videotest::FreePicture(picture);

  Bytes changed = s.config;
  // The record keeps its length, so only the byte comparison in Process can notice the change and
  // reopen.
  changed[3] ^= 1;  // the level byte of the record
  Bytes other = videotest::ReceivedFrame(&changed, tagOnly);
  EXPECT_EQ(Decode(decoder, other, key.info, picture), 0);
  EXPECT_EQ(decoder.openCount(), 3);
  videotest::FreePicture(picture);
  // A frame without configuration never reopens an open decoder.
  EXPECT_EQ(Decode(decoder, s.frames[1].data, s.frames[1].info, picture), 0);
  EXPECT_EQ(decoder.openCount(), 3);
  videotest::FreePicture(picture);
}

TEST(X264DecoderTest, RefusesFramesThatCannotHoldAPicture) {
  const auto& s = Baseline();
  // Skips the 16-byte tag header, leaving the coded payload to be wrapped again with false sizes.
  Bytes avc(s.frames[1].data.begin() + 16, s.frames[1].data.end());
  struct Case {
    const char* name;
    Bytes data;
    int32_t kind;
  };
  // The first three cases pass SplitFrame with payload sizes of 0, 4 and -3, and h264_decode
  // refuses them because it needs more than 4 bytes. The others fail in SplitFrame itself: FF FF
  // FF 7F, for instance, reads as a configuration length of 2147483647 when only 3 bytes follow
  // it.
  const Case cases[] = {
      {"empty payload (data size 5)", videotest::VideoTag({}, false, 5), 1},
      {"four-byte payload", videotest::VideoTag({0, 0, 0, 0}, false), 1},
      {"data size below the video header", videotest::VideoTag(avc, false, 2), 1},
      {"data size past the frame", videotest::VideoTag(avc, false, int64_t(avc.size()) + 6), 1},
      {"shorter than a tag header", Bytes(15, 0), 1},
      {"configuration length past the frame", Bytes{0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3}, 0},
      {"configuration length field cut", Bytes{8, 0}, 0},
  };
  for (const auto& c : cases) {
    CX264Decoder decoder;
    MediaLibrary::PictureData picture;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Decode(decoder, c.data, VideoFrameInfo{c.kind, 0}, picture), -1) << c.name;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(picture.format, kPictureFormatNone) << c.name;
  }
  CX264Decoder decoder;
  VideoFrameInfo info{1, 0};
  MediaLibrary::PictureData picture{};
  // The null check comes before any read or open, so the length of 100 is never used and the
  // decoder stays closed.
  EXPECT_EQ(decoder.Process(nullptr, 100, &info, &picture), -1);
  EXPECT_FALSE(decoder.isOpen());
}

TEST(X264DecoderTest, SurvivesEveryPrefixAndDamagedFrames) {
  const auto& s = Baseline();
  const auto& key = s.frames[0];
  testing::internal::CaptureStdout();
  // Lengths below 200 are tried one by one and longer ones in steps of 7, which keeps the run
  // short. Either result is accepted; what counts is that no prefix makes the decoder read outside
  // its input.
  for (size_t n = 0; n <= key.data.size(); n += (n < 200 ? 1 : 7)) {
    CX264Decoder decoder;
    Bytes prefix(key.data.begin(), key.data.begin() + long(n));  // exactly sized: overreads are caught
    MediaLibrary::PictureData picture;
    int result = Decode(decoder, prefix, key.info, picture);
    if (result == 0 && picture.format != kPictureFormatNone) videotest::FreePicture(picture);
  }
  // Flipped bytes in the coded data of a running stream, and random bytes behind a valid tag header.
  std::mt19937 rng(26);
  // One decoder takes all 300 frames, so the state left by a damaged frame is carried into the
  // next one. The fixed seed makes a failure repeatable.
  CX264Decoder decoder;
  for (int i = 0; i < 300; ++i) {
    const auto& f = s.frames[size_t(i) % s.frames.size()];
    Bytes damaged = f.data;
    // Damage starts behind the length field, configuration and tag header, so the frame still
    // splits correctly and the changed bytes reach FFmpeg.
    size_t from = f.info.kind == kVideoFrameWithConfig ? 4 + s.config.size() + 16 : 16;
    // The mask is between 1 and 255, never 0, so each XOR really changes the byte it hits.
    for (int k = 0; k < 4; ++k) damaged[from + rng() % (damaged.size() - from)] ^= uint8_t(1 + rng() % 255);
    if (i % 3 == 0) {
      Bytes noise(1 + rng() % 300);
      for (auto& b : noise) b = uint8_t(rng());
      damaged = videotest::VideoTag(noise, false);
    }
    MediaLibrary::PictureData picture;
    VideoFrameInfo info = f.info;
    // The noise frame is a bare tag. With kind 0 its first four bytes would be taken for a
    // configuration length.
    if (i % 3 == 0) info.kind = 1;
    if (Decode(decoder, damaged, info, picture) == 0 && picture.format != kPictureFormatNone) {
      EXPECT_EQ(picture.width, kWidth);
      videotest::FreePicture(picture);
    }
  }
  testing::internal::GetCapturedStdout();
}

TEST(H264DecoderHandleTest, ArgumentChecks) {
  H264DecoderHandle* handle = h264_open(nullptr, 0);
  ASSERT_NE(handle, nullptr);
  // Eight readable bytes back every size tried below, so a refusal comes from the size check
  // alone.
  const uint8_t bytes[8] = {0, 0, 0, 1, 0x65, 0, 0, 0};
  H264DecodedPicture picture{};
  for (int32_t size : {-1, 0, 1, 4}) {
    H264DecoderPayload payload{size, bytes};
    H264DecoderInput input{0, &payload};
    EXPECT_EQ(h264_decode(handle, &input, &picture), -1) << size;
  }
  H264DecoderPayload payload{8, bytes};
  H264DecoderInput input{0, &payload};
  // The payload is acceptable this time, which leaves the null picture as the only reason for -1.
  EXPECT_EQ(h264_decode(handle, &input, nullptr), -1);
  EXPECT_EQ(h264_close(handle), 0);
  EXPECT_EQ(h264_close(nullptr), -1);
}

TEST(H264DecoderHandleTest, ConfigurationIsCopied) {
  // The caller's configuration bytes may go away right after opening.
  const auto& s = Baseline();
  // Held on the heap so that it can be destroyed between opening and decoding; a decoder that kept
  // the pointer would then read freed memory.
  auto* config = new Bytes(s.config);
  H264DecoderHandle* handle = h264_open(config->data(), int32_t(config->size()));
  delete config;
  ASSERT_NE(handle, nullptr);
  // Handle functions take the bare coded payload, so the length field, configuration and 16-byte
  // tag header are cut off here, work that SplitFrame does for CX264Decoder.
  Bytes avc(s.frames[0].data.begin() + 4 + long(s.config.size()) + 16, s.frames[0].data.end());
  H264DecoderPayload payload{int32_t(avc.size()), avc.data()};
  H264DecoderInput input{77, &payload};
  H264DecodedPicture picture{};
  ASSERT_EQ(h264_decode(handle, &input, &picture), 0);
  EXPECT_EQ(picture.width, kWidth);
  EXPECT_EQ(picture.stamp, 77u);
  EXPECT_EQ(h264_close(handle), 0);
}

TEST(PlanarPictureLayoutTest, SizesEachPlaneFromItsOwnLineSize) {
  struct Case {
    const char* name;
    int32_t linesize[4];
    int32_t height;
    int64_t total;
    int32_t offsets[4];
  };
  // Chroma rows are half the height rounded up: at height 5, luma takes 16 * 5 = 80 bytes and each
  // chroma plane 8 * 3 = 24, giving offsets 0, 80, 104 and a total of 128. An absent plane adds
  // nothing, so the plane after it gets the same offset.
  const Case cases[] = {
      {"176x144 with padded rows", {192, 96, 96, 0}, 144, 41472, {0, 27648, 34560, 41472}},
      {"chroma rows wider than half the luma row", {176, 128, 128, 0}, 144, 43776, {0, 25344, 34560, 43776}},
      {"odd height keeps the last chroma row", {16, 8, 8, 0}, 5, 128, {0, 80, 104, 128}},
      {"a fourth plane", {16, 8, 8, 16}, 4, 128, {0, 64, 80, 96}},
      {"negative line size is an absent plane", {16, -8, 8, 0}, 4, 80, {0, 64, 64, 80}},
      {"too large for a buffer", {0x7FFFFFFF, 64, 64, 0}, 2000, -1, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    int32_t offsets[4];
    int64_t bytes[4];
    ASSERT_EQ(PlanarPictureLayout(c.linesize, c.height, offsets, bytes), c.total) << c.name;
    // On -1 the function returns early and leaves later entries unwritten, so the offsets must not
    // be compared.
    if (c.total < 0) continue;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(offsets[i], c.offsets[i]) << c.name << " plane " << i;
  }
}
