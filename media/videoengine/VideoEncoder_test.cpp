/*
 * Encodes synthetic moving pictures as H.264 and VP8 and checks the coded bytes, the frame types
 * and, by decoding them again, the pictures. Many cases open the codec without its thread and call
 * encodePicture on the test thread, so the frame can be checked as soon as the call returns. The
 * others start the encode thread, hand pictures over with putPicture and wait with runUntil for
 * the result. New parameters and sizes stay pending until the next picture, so a test that changes
 * them encodes one before it looks at the outcome.
 */
#include "media/videoengine/VideoEncoder.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "testing/support/media/videoengine/ControlTestSupport.h"
#include "media/videoengine/IVideoSender.h"
#include "testing/support/media/videoengine/VideoCodecTestSupport.h"
#include "media/videoengine/VideoDecoder.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

using videotest::EncodedFrame;
using videotest::FakeEncoderControl;
using videotest::FrameCollector;
using videotest::movingPicture;
using videotest::PictureCollector;

// A whole picture of this size is 176 x 144 x 3 / 2 = 38016 bytes: the luma samples plus two
// chroma planes of a quarter of that each.
constexpr int kW = 176;
constexpr int kH = 144;

// One helper makes a list of coded frames and the other decodes such a list with or without a
// loss, so two decodings of the same bytes can be compared.
class VideoEncoderTest : public kivotest::KivoTest {
 protected:
  // Encodes `count` moving pictures with H.264, the interleaved order on or off.
  std::vector<EncodedFrame> encodeH264(bool interleave, int count) {
    FakeEncoderControl control;
    // The flag is set before the codec is opened, because opening takes it over, as the check of
    // interleaveActive below confirms.
    control.interleave = interleave;
    VideoEncoder encoder;
    FrameCollector frames;
    encoder.setVideoControl(&control);
    encoder.setCallback(&frames);
    EXPECT_TRUE(encoder.openCodecOnly(kVideoCodecH264, kW, kH, kW, kH, 400000, 15));
    EXPECT_EQ(encoder.interleaveActive(), interleave);
    for (int n = 0; n < count; ++n) {
      const std::string picture = movingPicture(kW, kH, n);
      // Stamps 66 ms apart match 15 frames a second. A result above 0 is the byte count of the
      // frame, so this also shows that the picture was coded.
      EXPECT_GT(encoder.encodePicture(uint32_t(1000 + 66 * n), reinterpret_cast<const uint8_t*>(picture.data()),
                                      int32_t(picture.size())),
                0);
    }
    return frames.frames;
  }

  // Decodes the frames in order, leaving out `lost` (-1: none); answers the picture of each frame index.
  std::map<int, std::string> decode(const std::vector<EncodedFrame>& frames, int lost) {
    VideoDecoder decoder(kVideoCodecH264);
    PictureCollector pictures;
    decoder.setCallback(&pictures);
    std::map<int, std::string> out;
    for (int i = 0; i < int(frames.size()); ++i) {
      if (i == lost) continue;
      // Comparing the count before and after the call ties a picture to its frame index. A frame
      // that yields no picture gets no entry in the map, which callers test with count().
      const size_t before = pictures.pictures.size();
      decoder.decode(frames[i].frameType, reinterpret_cast<const uint8_t*>(frames[i].bytes.data()),
                     int32_t(frames[i].bytes.size()));
      if (pictures.pictures.size() > before) out[i] = pictures.pictures.back();
    }
    return out;
  }
};

// First byte after the start code of a frame's first unit.
uint8_t firstUnitHeader(const EncodedFrame& f) {
  EXPECT_GE(f.bytes.size(), 5u);
  // The length 4 is passed because the start code begins with zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(f.bytes.compare(0, 4, std::string("\0\0\0\1", 4)), 0);
  // In H.264 the low five bits are the unit type and the two bits above them the reference
  // importance: 0x41 is importance 2 with type 1, 0x21 is importance 1 with type 1.
  return uint8_t(f.bytes[4]);
}

TEST_F(VideoEncoderTest, InterleavedFramesAreMarkedFromTheSecondPredictedFrameOn) {
  const auto frames = encodeH264(true, 8);
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(frames[0].frameType, kVideoFrameI);
  EXPECT_EQ(firstUnitHeader(frames[0]) & 0x1F, 7);  // parameter sets lead a key frame
  // The first predicted frame has only the key frame to refer to: ordinary importance.
  EXPECT_EQ(firstUnitHeader(frames[1]), 0x41);
  // From here on a frame has a picture two back to refer to: frame 2 uses frame 0, frame 3 uses
  // frame 1.
  for (int i = 2; i < 8; ++i) {
    EXPECT_EQ(frames[i].frameType, kVideoFrameP) << i;
    EXPECT_EQ(firstUnitHeader(frames[i]), 0x21) << i;
  }
  // H.264 frame numbers start at 0, unlike those of VP8 further down.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(frames[i].frameNumber, uint32_t(i));
}

TEST_F(VideoEncoderTest, WithoutInterleavePredictedFramesKeepOrdinaryImportance) {
  const auto frames = encodeH264(false, 4);
  ASSERT_EQ(frames.size(), 4u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(firstUnitHeader(frames[i]), 0x41) << i;
}

TEST_F(VideoEncoderTest, WithInterleaveALostFrameLeavesTheOtherChainDecodable) {
  const auto frames = encodeH264(true, 12);
  ASSERT_EQ(frames.size(), 12u);
  // The undamaged decoding is the yardstick, because lossy coding lets decoded pictures differ
  // from the source pictures.
  const auto reference = decode(frames, -1);
  ASSERT_EQ(reference.size(), 12u);

  // Frame 5 belongs to the odd chain: the even frames after it decode exactly as without the loss.
  const auto lossy = decode(frames, 5);
  // Frame 6 refers to 4, 8 to 6 and 10 to 8, so the loss of 5 does not reach them.
  for (int i : {6, 8, 10}) {
    ASSERT_TRUE(lossy.count(i)) << i;
    EXPECT_TRUE(lossy.at(i) == reference.at(i)) << "even frame " << i << " changed";
  }
  // The odd chain did depend on the lost frame.
  bool oddChanged = false;
  // A frame without a picture counts as changed, and count() is asked first because at() throws on
  // a missing index. Frame 7 needs 5 directly; 9 and 11 need it through 7.
  for (int i : {7, 9, 11}) oddChanged |= !lossy.count(i) || lossy.at(i) != reference.at(i);
  EXPECT_TRUE(oddChanged);
}

TEST_F(VideoEncoderTest, WithoutInterleaveALostFrameBreaksTheFramesAfterIt) {
  const auto frames = encodeH264(false, 8);
  const auto reference = decode(frames, -1);
  const auto lossy = decode(frames, 5);
  ASSERT_EQ(reference.size(), 8u);
  // In the ordinary order frame 6 refers to frame 5, so it has to be absent or different.
  EXPECT_TRUE(!lossy.count(6) || lossy.at(6) != reference.at(6));
}

TEST_F(VideoEncoderTest, Vp8FramesDecodeBack) {
  VideoEncoder encoder;
  FrameCollector frames;
  encoder.setCallback(&frames);
  ASSERT_TRUE(encoder.openCodecOnly(kVideoCodecVP8, kW, kH, kW, kH, 300000, 15));
  for (int n = 0; n < 3; ++n) {
    const std::string picture = movingPicture(kW, kH, n);
    encoder.encodePicture(uint32_t(66 * n), reinterpret_cast<const uint8_t*>(picture.data()),
                          int32_t(picture.size()));
  }
  // The loop does not look at the results of encodePicture; this count shows that each of the
  // three pictures gave a frame.
  ASSERT_EQ(frames.frames.size(), 3u);
  EXPECT_EQ(frames.frames[0].codecFlag, 1);
  EXPECT_EQ(frames.frames[0].frameType, kVideoFrameI);
  EXPECT_EQ(frames.frames[1].frameType, kVideoFrameP);
  EXPECT_EQ(frames.frames[0].frameNumber, 1u);  // VP8 counts from 1

  VideoDecoder decoder(kVideoCodecVP8);
  PictureCollector pictures;
  decoder.setCallback(&pictures);
  for (const auto& f : frames.frames)
    decoder.decode(f.frameType, reinterpret_cast<const uint8_t*>(f.bytes.data()), int32_t(f.bytes.size()));
  EXPECT_EQ(pictures.pictures.size(), 3u);
  EXPECT_EQ(pictures.width, kW);
}

TEST_F(VideoEncoderTest, APictureOfTheWrongLengthIsRefused) {
  VideoEncoder encoder;
  FrameCollector frames;
  encoder.setCallback(&frames);
  ASSERT_TRUE(encoder.openCodecOnly(kVideoCodecH264, kW, kH, kW, kH, 300000, 15));
  // 176 x 144 = 25344 bytes hold the luma alone, short of the 38016 of a whole picture.
  const std::string shortPicture(size_t(kW) * kH, '\0');
  EXPECT_EQ(encoder.encodePicture(0, reinterpret_cast<const uint8_t*>(shortPicture.data()),
                                  int32_t(shortPicture.size())),
            -1);
  // The refusal comes without a callback, so the receiver of frames does not see the bad picture.
  EXPECT_TRUE(frames.frames.empty());
}

TEST_F(VideoEncoderTest, ALargerCameraPictureIsCroppedToItsCentre) {
  // A 64x48 window out of 80x64: offsets ((64-48)/4)*2 = 8 rows and ((80-64)/4)*2 = 8 columns.
  VideoEncoder encoder;
  FrameCollector frames;
  encoder.setCallback(&frames);
  ASSERT_TRUE(encoder.openCodecOnly(kVideoCodecH264, 64, 48, 80, 64, 300000, 15));
  // Chroma stays at the neutral 128, so brightness alone tells window and border apart.
  std::string picture(size_t(80) * 64 * 3 / 2, char(128));
  // Columns 8 to 71 and rows 8 to 55 are bright, which is exactly the window expected to survive
  // the crop.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 80; ++x)
      picture[size_t(y) * 80 + x] = char(x >= 8 && x < 72 && y >= 8 && y < 56 ? 200 : 20);
  ASSERT_GT(encoder.encodePicture(0, reinterpret_cast<const uint8_t*>(picture.data()), int32_t(picture.size())), 0);
  VideoDecoder decoder(kVideoCodecH264);
  PictureCollector pictures;
  decoder.setCallback(&pictures);
  decoder.decode(1, reinterpret_cast<const uint8_t*>(frames.frames[0].bytes.data()),
                 int32_t(frames.frames[0].bytes.size()));
  ASSERT_EQ(pictures.pictures.size(), 1u);
  ASSERT_EQ(pictures.width, 64);
  // Every luma sample of the window was bright; the dark border was cut away.
  int dark = 0;
  // The limit of 100 lies well between 20 and 200, which leaves room for coding error, while a
  // window in the wrong place would bring in samples near 20.
  for (int i = 0; i < 64 * 48; ++i) dark += uint8_t(pictures.pictures[0][size_t(i)]) < 100;
  EXPECT_EQ(dark, 0);
}

TEST_F(VideoEncoderTest, ParameterRuleRaisesALowFrameRateToTheFloor) {
  struct Case {
    int32_t frameRate, floor, wantFrameRate, wantCodeRate, wantInterval;
  };
  // With floor 15 the rate 4 rises to 10, the code rate grows in proportion to 100000 x 10 / 4 =
  // 250000 and the interval becomes 10. With floor 8 the rate rises to 8, giving 100000 x 8 / 4 =
  // 200000. A rate of 12 stays as it is although the floor is 15.
  for (const Case c : {Case{4, 15, 10, 250000, 10}, Case{4, 8, 8, 200000, 8}, Case{12, 15, 12, 100000, 30}}) {
    VideoEncoder encoder;
    FrameCollector frames;
    encoder.setCallback(&frames);
    ASSERT_TRUE(encoder.openCodecOnly(kVideoCodecH264, kW, kH, kW, kH, 300000, 15));
    encoder.updateParams(c.frameRate, 100000, 30, false, c.floor);
    const std::string picture = movingPicture(kW, kH, 0);
    // The new values become active with this call, so the active ones are read after it.
    encoder.encodePicture(0, reinterpret_cast<const uint8_t*>(picture.data()), int32_t(picture.size()));
    EXPECT_EQ(encoder.activeFrameRate(), c.wantFrameRate) << c.frameRate << "/" << c.floor;
    EXPECT_EQ(encoder.activeCodeRate(), c.wantCodeRate);
    EXPECT_EQ(encoder.activeIFrameInterval(), c.wantInterval);
    int32_t kind, fr, cr, w, h, interval;
    encoder.getParams(kind, fr, cr, w, h, interval);
    EXPECT_EQ(fr, c.frameRate);  // the requested values
    EXPECT_EQ(cr, 100000);
  }
}

TEST_F(VideoEncoderTest, OnlyAnInterleaveChangeReopensH264ButNotVp8) {
  for (int32_t kind : {kVideoCodecH264, kVideoCodecVP8}) {
    FakeEncoderControl control;
    VideoEncoder encoder;
    FrameCollector frames;
    encoder.setCallback(&frames);
    encoder.setVideoControl(&control);
    ASSERT_TRUE(encoder.openCodecOnly(kind, kW, kH, kW, kH, 300000, 15));
    // Taken as a starting point so that the test depends on the change in the count, not on its
    // absolute value.
    const int opened = encoder.openCount();
    control.interleave = true;
    // Rates and interval repeat what is already active, so a reopen can be put down to the flag
    // alone. The flag is changed before this call so that the update can pick it up.
    encoder.updateParams(15, 300000, 25, false, 15);  // only the interleave flag differs
    const std::string picture = movingPicture(kW, kH, 0);
    encoder.encodePicture(0, reinterpret_cast<const uint8_t*>(picture.data()), int32_t(picture.size()));
    EXPECT_EQ(encoder.openCount(), kind == kVideoCodecH264 ? opened + 1 : opened) << kind;
  }
}

// The sender as the encode thread sees it: room in its send window.
class FakeSender : public videotest::FakeSender {
 public:
  // Called from the encode thread while the test thread owns the object, hence the atomic
  // capacity. The starting value of 1 leaves room from the beginning.
  int32_t emptyFrameSize() override { return capacity.load(); }
  std::atomic<int32_t> capacity{1};
};

TEST_F(VideoEncoderTest, TheEncodeThreadEncodesTheNewestPictureWhileTheSenderHasRoom) {
  FakeEncoderControl control;
  FakeSender sender;
  VideoEncoder encoder;
  FrameCollector frames;
  encoder.setCallback(&frames);
  encoder.setSender(&sender);
  encoder.setVideoControl(&control);
  // open starts the encode thread, so the callback, the sender and the control are set before it.
  ASSERT_TRUE(encoder.open(kVideoCodecH264, kW, kH, kW, kH, 300000, 30));
  std::string picture = movingPicture(kW, kH, 0);
  encoder.putPicture(picture);
  EXPECT_EQ(picture.size(), size_t(kW) * kH * 3 / 2);  // a buffer of the same length comes back
  ASSERT_TRUE(runUntil([&] { return encoder.encodedFrameCount() == 1; }));
  // The destructor does not stop the thread, and destroying a running std::thread ends the
  // program, so stop has to come before the encoder leaves scope.
  encoder.stop();
  EXPECT_EQ(control.encoded, 1);
  EXPECT_EQ(encoder.encodedFrameCount(), 1u);
}

// Frames from the encode thread, counted for the test thread.
class ThreadFrames : public IVideoEncoderCallBack {
 public:
  // Runs on the encode thread. The count is stored after the type is in the list, so a test that
  // sees count n finds at least n types in a snapshot.
  void onEncoded(bool, const uint8_t*, int32_t, int32_t, int32_t frameType, uint32_t, uint32_t, uint32_t) override {
    std::lock_guard<std::mutex> lock(mutex);
    types.push_back(frameType);
    count = int(types.size());
  }
  // Returns a copy, so the caller can compare it without holding the lock.
  std::vector<int32_t> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return types;
  }
  std::mutex mutex;
  std::vector<int32_t> types;
  std::atomic<int> count{0};
};

// The active size is read on other threads (the call's video status) while the encode thread applies a new
// one with the next picture.
TEST_F(VideoEncoderTest, TheActiveSizeIsReadWhileTheEncodeThreadAppliesANewOne) {
  FakeEncoderControl control;
  FakeSender sender;
  VideoEncoder encoder;
  ThreadFrames frames;
  encoder.setCallback(&frames);
  encoder.setSender(&sender);
  encoder.setVideoControl(&control);
  ASSERT_TRUE(encoder.open(kVideoCodecH264, kW, kH, kW, kH, 300000, 30));
  encoder.setResolution(320, 240, 320, 240);
  std::string picture = movingPicture(320, 240, 0);
  // The picture already has the new 320x240 input size, because the pending size is applied before
  // it is encoded.
  encoder.putPicture(picture);
  int32_t kind = 0, frameRate = 0, codeRate = 0, width = 0, height = 0, interval = 0;
  // The repeated getParams calls are the point of the test: they read the size on this thread
  // while the encode thread may be writing it.
  ASSERT_TRUE(runUntil([&] {
    encoder.getParams(kind, frameRate, codeRate, width, height, interval);
    return width == 320 && height == 240;
  }));
  // The new size can become visible before the frame is finished, so the frame is awaited
  // separately.
  ASSERT_TRUE(runUntil([&] { return frames.count == 1; }));
  encoder.stop();
}

TEST_F(VideoEncoderTest, AKeyFrameRequestWaitsUntilMoreThanASecondAfterTheLastKeyFrame) {
  for (int32_t kind : {kVideoCodecH264, kVideoCodecVP8}) {
    FakeSender sender;
    VideoEncoder encoder;
    ThreadFrames frames;
    encoder.setCallback(&frames);
    encoder.setSender(&sender);
    ASSERT_TRUE(encoder.open(kind, kW, kH, kW, kH, 300000, 15));
    // Waits for frame n before returning, so the clock is not moved on until that frame has been
    // coded at its intended time.
    auto encodeNext = [&](int n) {
      std::string picture = movingPicture(kW, kH, n);
      encoder.putPicture(picture);
      ASSERT_TRUE(runUntil([&] { return frames.count.load() == n + 1; })) << kind << " frame " << n;
    };
    encodeNext(0);  // the first frame is a key frame
    clock().advance(std::chrono::milliseconds(500));
    // Requested once; the request has to outlast frame 1, which comes too early to honour it.
    encoder.requestKeyFrame(true);
    encodeNext(1);  // 500 ms after the key frame: still predicted
    clock().advance(std::chrono::milliseconds(501));
    encodeNext(2);  // 1001 ms after it: the pending request is honoured
    clock().advance(std::chrono::milliseconds(100));
    encodeNext(3);
    encoder.stop();
    // Type 1 is a key frame and 2 a predicted one. The frames fall at 0, 500, 1001 and 1101 ms;
    // the last is predicted because the request was used up by the third.
    EXPECT_EQ(frames.snapshot(), (std::vector<int32_t>{1, 2, 1, 2})) << kind;
  }
}

}  // namespace
}  // namespace videosdk
