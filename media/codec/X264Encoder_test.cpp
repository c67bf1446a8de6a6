#include "media/codec/X264Encoder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "media/codec/H264Parser.h"
#include "media/startup/MediaStartup.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/codec/VideoTestSupport.h"

namespace {

using videotest::Bytes;

constexpr int kWidth = 176;
constexpr int kHeight = 144;

struct Encoded {
  std::vector<std::vector<uint32_t>> types;  // unit types of each call
  std::vector<Bytes> frames;                 // frame units in output order
  int emptyCalls = 0;
};

Encoded EncodeRun(CX264Encoder& encoder, int pictures, int32_t kindAt5 = 255) {
  Encoded e;
  for (int i = 0; i < pictures; ++i) {
    Bytes yuv = videotest::MovingPattern(kWidth, kHeight, i);
    VideoFrameInfo info{i == 5 ? kindAt5 : 255, uint32_t(1000 + 40 * i)};
    VideoEncodedFrame out{};
    EXPECT_EQ(encoder.Process(yuv.data(), int(yuv.size()), &info, &out), 0);
    if (out.count == 0) ++e.emptyCalls;
    std::vector<uint32_t> types;
    for (int u = 0; u < out.count; ++u) types.push_back(out.units[u].type);
    if (out.count > 0) {
      e.types.push_back(types);
      e.frames.push_back(videotest::UnitBytes(out.units[out.count - 1]));
    }
    videotest::FreeUnits(out);
  }
  return e;
}

// The NAL types of a frame unit; fails when its 4-byte lengths do not walk exactly to its end.
std::vector<int> NalTypes(const Bytes& frame) {
  std::vector<int> types;
  const uint8_t* p = frame.data();
  int32_t left = int32_t(frame.size());
  while (left > 0) {
    NALUnit unit;
    if (!unit.Locate(p, left, 4, false)) {
      ADD_FAILURE() << "length prefix runs past the frame";
      break;
    }
    types.push_back(unit.Type());
    p = unit.Start() + unit.Length();
    left = int32_t(frame.data() + frame.size() - p);
  }
  return types;
}

class X264EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
  }
};

}  // namespace

TEST_F(X264EncoderTest, OpenRefusesOtherPixelFormats) {
  CX264Encoder encoder;
  VideoStreamFormat f = videotest::Format(kWidth, kHeight);
  f.setting2 = 2;
  EXPECT_EQ(encoder.Open(&f), -1);
  EXPECT_EQ(encoder.Open(nullptr), -1);
  EXPECT_FALSE(encoder.isOpen());
  Bytes yuv = videotest::MovingPattern(kWidth, kHeight, 0);
  VideoFrameInfo info{255, 0};
  VideoEncodedFrame out{};
  EXPECT_EQ(encoder.Process(yuv.data(), int(yuv.size()), &info, &out), -1);
}

TEST_F(X264EncoderTest, ParameterSetsComeOnceAheadOfTheFirstFrame) {
  CX264Encoder encoder;
  VideoStreamFormat f = videotest::Format(kWidth, kHeight, 0);
  ASSERT_EQ(encoder.Open(&f), 0);
  EXPECT_TRUE(mediatest::HasLine("enc w = 176 h = 144"));
  EXPECT_TRUE(mediatest::HasLine("sps_size len " + std::to_string(encoder.sps().size())));

  // The stored parameter set describes the stream.
  Bytes sps = encoder.sps();
  Bytes framed = {0, 0, 0, uint8_t(sps.size())};
  framed.insert(framed.end(), sps.begin(), sps.end());
  NALUnit unit;
  ASSERT_TRUE(unit.Locate(framed.data(), int32_t(framed.size()), 4, false));
  SeqParamSet parsed;
  ASSERT_TRUE(parsed.Parse(unit));
  EXPECT_EQ(parsed.EncodedWidth(), kWidth);
  EXPECT_EQ(parsed.EncodedHeight(), kHeight);
  EXPECT_EQ(parsed.Profile(), 66);
  EXPECT_EQ(encoder.pps()[0] & 0x1F, kNalPps);

  Bytes yuv = videotest::MovingPattern(kWidth, kHeight, 0);
  VideoFrameInfo info{255, 1000};
  VideoEncodedFrame out{};
  ASSERT_EQ(encoder.Process(yuv.data(), int(yuv.size()), &info, &out), 0);
  ASSERT_EQ(out.count, 3);
  EXPECT_EQ(out.units[0].type, kVideoUnitSps);
  EXPECT_EQ(videotest::UnitBytes(out.units[0]), encoder.sps());
  EXPECT_EQ(out.units[1].type, kVideoUnitPps);
  EXPECT_EQ(videotest::UnitBytes(out.units[1]), encoder.pps());
  EXPECT_EQ(out.units[2].type, kVideoUnitIdr);
  EXPECT_EQ(out.units[2].pts, 1000u);
  EXPECT_EQ(out.units[2].dts, 1000u);
  std::vector<int> nals = NalTypes(videotest::UnitBytes(out.units[2]));
  EXPECT_NE(std::find(nals.begin(), nals.end(), kNalSliceIdr), nals.end());
  videotest::FreeUnits(out);

  Encoded rest = EncodeRun(encoder, 3);
  for (const auto& types : rest.types) EXPECT_EQ(types.size(), 1u);
}

TEST_F(X264EncoderTest, BaselineStreamHasNoDelayAndKeyFramesEvery25Pictures) {
  CX264Encoder encoder;
  VideoStreamFormat f = videotest::Format(kWidth, kHeight, 0);
  ASSERT_EQ(encoder.Open(&f), 0);
  Encoded e = EncodeRun(encoder, 60);
  EXPECT_EQ(e.emptyCalls, 0);
  ASSERT_EQ(e.types.size(), 60u);
  int sinceIdr = 0;
  for (size_t i = 0; i < e.types.size(); ++i) {
    uint32_t type = e.types[i].back();
    EXPECT_NE(type, kVideoUnitB) << i;
    sinceIdr = type == kVideoUnitIdr ? 0 : sinceIdr + 1;
    EXPECT_LT(sinceIdr, 25) << i;
    for (int nal : NalTypes(e.frames[i]))
      EXPECT_TRUE(nal == kNalSliceIdr || nal == kNalSliceNonIdr || nal == kNalSei);
  }
}

TEST_F(X264EncoderTest, RequestedFrameTypes) {
  struct Case {
    int32_t kind;
    std::set<uint32_t> accepted;
  };
  const Case cases[] = {{4, {kVideoUnitIdr}}, {0, {kVideoUnitI, kVideoUnitIdr}}, {1, {kVideoUnitP}}};
  for (const auto& c : cases) {
    CX264Encoder encoder;
    VideoStreamFormat f = videotest::Format(kWidth, kHeight, 0);
    ASSERT_EQ(encoder.Open(&f), 0);
    Encoded e = EncodeRun(encoder, 8, c.kind);
    ASSERT_EQ(e.types.size(), 8u);
    EXPECT_TRUE(c.accepted.count(e.types[5].back())) << c.kind << " gave " << e.types[5].back();
  }
}

TEST_F(X264EncoderTest, MainProfileHoldsPicturesForBFrames) {
  CX264Encoder encoder;
  VideoStreamFormat f = videotest::Format(kWidth, kHeight, 1);
  ASSERT_EQ(encoder.Open(&f), 0);
  Encoded e = EncodeRun(encoder, 30);
  EXPECT_GT(e.emptyCalls, 0);  // a call in which x264 keeps the picture answers 0 with no unit
  ASSERT_FALSE(e.types.empty());
  EXPECT_EQ(e.types[0].size(), 3u);  // the first call with units still leads with the parameter sets
  bool sawB = false;
  for (const auto& types : e.types) sawB = sawB || types.back() == kVideoUnitB;
  EXPECT_TRUE(sawB);
}

TEST_F(X264EncoderTest, ReadsOnlyTheBytesItWasGiven) {
  CX264Encoder encoder;
  VideoStreamFormat f = videotest::Format(kWidth, kHeight, 0);
  ASSERT_EQ(encoder.Open(&f), 0);
  Bytes yuv = videotest::MovingPattern(kWidth, kHeight, 0);
  Bytes shortPicture(yuv.begin(), yuv.end() - 1);  // exactly sized, so a read past it is caught
  VideoFrameInfo info{255, 0};
  VideoEncodedFrame out{};
  EXPECT_EQ(encoder.Process(shortPicture.data(), int(shortPicture.size()), &info, &out), -1);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(encoder.Process(nullptr, int(yuv.size()), &info, &out), -1);
  EXPECT_EQ(encoder.Process(yuv.data(), int(yuv.size()), &info, &out), 0);
  EXPECT_EQ(out.count, 3);
  videotest::FreeUnits(out);
}

TEST_F(X264EncoderTest, CloseEndsTheEncoderAndMayRepeat) {
  CX264Encoder encoder;
  VideoStreamFormat f = videotest::Format(kWidth, kHeight, 2);
  ASSERT_EQ(encoder.Open(&f), 0);
  encoder.Close();
  encoder.Close();
  EXPECT_TRUE(encoder.sps().empty());
  Bytes yuv = videotest::MovingPattern(kWidth, kHeight, 0);
  VideoFrameInfo info{255, 0};
  VideoEncodedFrame out{};
  EXPECT_EQ(encoder.Process(yuv.data(), int(yuv.size()), &info, &out), -1);
  // Reopening works after a close.
  ASSERT_EQ(encoder.Open(&f), 0);
  EXPECT_EQ(encoder.Process(yuv.data(), int(yuv.size()), &info, &out), 0);
  videotest::FreeUnits(out);
}

TEST(X264ProfileTest, NamesByIndex) {
  EXPECT_STREQ(X264ProfileName(0), "baseline");
  EXPECT_STREQ(X264ProfileName(1), "main");
  EXPECT_STREQ(X264ProfileName(2), "high");
  EXPECT_STREQ(X264ProfileName(3), "high10");
  for (int index : {4, 7, -1}) EXPECT_EQ(X264ProfileName(index), nullptr) << index;
}

TEST(LengthPrefixedNalTest, ConvertsOneAnnexBUnit) {
  struct Case {
    std::string name;
    Bytes payload;
    Bytes written;
  };
  const Case cases[] = {
      {"four-byte start code", {0, 0, 0, 1, 0x65, 0x88, 0x84}, {0, 0, 0, 3, 0x65, 0x88, 0x84}},
      {"three-byte start code", {0, 0, 1, 0x41, 0x9A}, {0, 0, 0, 2, 0x41, 0x9A}},
      {"next start code ends the unit, its leading zero outside",
       {0, 0, 1, 0x06, 0x05, 0, 0, 0, 1, 0x65, 0x11},
       {0, 0, 0, 2, 0x06, 0x05}},
      {"no start code", {0x65, 0x88, 0x00}, {}},
      {"start code with nothing after it", {0x12, 0, 0, 1}, {}},
  };
  for (const auto& c : cases) {
    Bytes out(c.payload.size() + 4, 0xEE);
    int32_t n = AppendLengthPrefixedNal(c.payload.data(), int32_t(c.payload.size()), out.data());
    out.resize(size_t(n));
    EXPECT_EQ(out, c.written) << c.name;
  }
}
