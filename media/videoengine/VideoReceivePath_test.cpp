// The receive path on a trace: H.264 frames with the interleaved reference order, cut into segments as
// the sender does, arrive every 66 ms of the manual clock with every packet of one frame lost; frame
// assembly, the jitter buffer and the play thread hand them to the real decoder. The chain that did not
// lose a frame plays on unchanged.
#include <gtest/gtest.h>

#include <map>

#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PlayStat.h"
#include "media/videoengine/SortCache.h"
#include "testing/support/media/videoengine/VideoCodecTestSupport.h"
#include "media/videoengine/VideoDecoder.h"
#include "media/videoengine/VideoEncoder.h"
#include "media/videoengine/VideoJitterBufferImpl2.h"
#include "media/videoengine/VideoPlayThreadLegacy.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

using videotest::EncodedFrame;

constexpr int kW = 176;
constexpr int kH = 144;
constexpr int kFrames = 20;
constexpr int kLost = 5;
constexpr size_t kSegmentBytes = 300;

// Decodes through the real decoder and notes which frame each picture came from.
class TracingDecoder : public IVideoDecoder, public IVideoDecoderCallBack {
 public:
  explicit TracingDecoder(const std::vector<EncodedFrame>& frames) : frames_(frames) { decoder_.setCallback(this); }
  int32_t decode(int32_t frameType, const uint8_t* data, int32_t length) override {
    current_ = -1;
    for (size_t i = 0; i < frames_.size(); ++i)
      if (frames_[i].bytes.size() == size_t(length) && std::equal(data, data + length, frames_[i].bytes.begin(),
                                                                  [](uint8_t a, char b) { return a == uint8_t(b); }))
        current_ = int(i);
    return decoder_.decode(frameType, data, length);
  }
  void setCallback(IVideoDecoderCallBack*) override {}
  void onPicture(const uint8_t* data, int32_t width, int32_t height) override {
    pictures[current_] = std::string(reinterpret_cast<const char*>(data), size_t(width) * height * 3 / 2);
  }
  std::map<int, std::string> pictures;

 private:
  const std::vector<EncodedFrame>& frames_;
  VideoDecoder decoder_{kVideoCodecH264};
  int current_ = -1;
};

class WakeFlag : public OnDataAvailable {
 public:
  void onDataAvailable() override { woken = true; }
  bool woken = false;
};

class VideoReceivePathTest : public kivotest::KivoTest {
 protected:
  std::vector<EncodedFrame> encode() {
    videotest::FakeEncoderControl control;
    control.interleave = true;
    VideoEncoder encoder;
    videotest::FrameCollector frames;
    encoder.setVideoControl(&control);
    encoder.setCallback(&frames);
    EXPECT_TRUE(encoder.openCodecOnly(kVideoCodecH264, kW, kH, kW, kH, 400000, 15));
    for (int n = 0; n < kFrames; ++n) {
      const std::string picture = videotest::movingPicture(kW, kH, n);
      encoder.encodePicture(uint32_t(66 * n), reinterpret_cast<const uint8_t*>(picture.data()),
                            int32_t(picture.size()));
    }
    return frames.frames;
  }

  // The packets of one frame: the time stamp ahead of the first segment's bytes, segments of at most
  // kSegmentBytes, the interleave mark where the encoder wrote one.
  std::vector<std::shared_ptr<PPackVideoStreamData>> packetsOf(const EncodedFrame& f, uint32_t frameSeq) {
    std::string payload;
    for (int i = 0; i < 4; ++i) payload.push_back(char(f.timestamp >> (8 * i)));
    payload += f.bytes;
    std::vector<std::shared_ptr<PPackVideoStreamData>> out;
    for (size_t at = 0, index = 0; at < payload.size(); at += kSegmentBytes, ++index) {
      auto p = std::make_shared<PPackVideoStreamData>();
      p->setFrameType(uint8_t(f.frameType));
      if (VideoEncoder::isInterleavedFrame(0, reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()))
        p->setInterleaveMode();
      p->seq = uint16_t(seq_ += 2);
      p->frameSeq = frameSeq;
      p->setSegmentIndex(uint8_t(index));
      if (at + kSegmentBytes >= payload.size()) p->setSegmentEnd();
      p->payload = payload.substr(at, kSegmentBytes);
      out.push_back(p);
    }
    return out;
  }

  uint32_t seq_ = 0;
};

TEST_F(VideoReceivePathTest, ALostFrameLeavesTheOtherChainPlayingUnchanged) {
  const std::vector<EncodedFrame> frames = encode();
  ASSERT_EQ(frames.size(), size_t(kFrames));

  // What a loss-free stream decodes to.
  TracingDecoder reference(frames);
  for (const auto& f : frames)
    reference.decode(f.frameType, reinterpret_cast<const uint8_t*>(f.bytes.data()), int32_t(f.bytes.size()));
  ASSERT_EQ(reference.pictures.size(), size_t(kFrames));

  VideoJitterBufferImpl2 buffer(nullptr, VideoId{});
  SortCache cache(&buffer);
  TracingDecoder decoder(frames);
  VideoPlayThreadLegacy player(&cache, &buffer, &decoder);
  WakeFlag wake;
  buffer.setDataAvailableListener(&wake);

  // 1 ms steps: a frame's packets every 66 ms, the play thread whenever its wait is over or a push woke it.
  int32_t nextPass = 0;
  for (int32_t t = 0; t < 66 * kFrames + 400; ++t) {
    if (t % 66 == 0 && t / 66 < kFrames && t / 66 != kLost) {
      const int n = t / 66;
      for (const auto& p : packetsOf(frames[size_t(n)], uint32_t(n + 1))) cache.push(p);
    }
    if (t >= nextPass || wake.woken) {
      wake.woken = false;
      nextPass = t + std::max(player.runOnce(), 1);
    }
    clock().advance(std::chrono::milliseconds(1));
  }

  // The even chain (2, 4, 6 ...) and everything before the loss played as without it.
  for (int n : {0, 1, 2, 3, 4, 6, 8, 10, 12, 14}) {
    ASSERT_TRUE(decoder.pictures.count(n)) << "frame " << n << " not played";
    EXPECT_TRUE(decoder.pictures.at(n) == reference.pictures.at(n)) << "frame " << n << " changed";
  }
  // The odd chain after the lost frame waits for the next key frame: never handed to the decoder.
  for (int n : {7, 9, 11, 13}) EXPECT_FALSE(decoder.pictures.count(n)) << n;
  PlayStat stat;
  player.getPlayStat(stat);
  EXPECT_GE(stat.framePlayed, 10);
  EXPECT_EQ(cache.size(), 0);
}

}  // namespace
}  // namespace videosdk
