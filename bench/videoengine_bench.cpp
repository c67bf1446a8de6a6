// The video engine's receive path beside its raw twins: a data packet parsed against copying its bytes,
// a ten-segment frame assembled through the sort cache against concatenating the payloads, and a frame
// decoded through the decoder wrapper against FFmpeg's own send and receive calls.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench/PairedBench.h"
#include "media/videoengine/IVideoJitterBuffer.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/SortCache.h"
#include "testing/support/media/videoengine/VideoCodecTestSupport.h"
#include "media/videoengine/VideoDecoder.h"
#include "media/videoengine/VideoEncoder.h"

namespace {

using videosdk::PPackVideoStreamData;

// Marshals into a buffer local to the call, so the bytes are copied into a string that outlives
// it.
std::string packetBytes(size_t payload) {
  PPackVideoStreamData p;
  p.setFrameType(2);
  p.seq = 10;
  p.frameSeq = 3;
  p.setFromUid(7);
  p.setTimestamp(1000);
  p.setSegmentIndex(1);
  p.payload.assign(payload, 'v');
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack pack(buffer);
  p.marshal(pack);
  return std::string(pack.data(), pack.size());
}

void BM_PacketParse(benchmark::State& state) {
  const std::string bytes = packetBytes(1000);
  // Sized once ahead of the runs, so the raw side pays for the copy alone and not for an
  // allocation.
  std::string copy(bytes.size(), '\0');
  kivobench::runPaired(
      state, 512,
      [&] {
        // A new packet each pass: its construction and destruction count as part of the parse, and
        // no pass starts from fields an earlier one filled.
        PPackVideoStreamData p;
        kivomobile::sox::Unpack u(bytes.data(), uint32_t(bytes.size()));
        p.unmarshal(u);
        benchmark::DoNotOptimize(p.payload.data());
      },
      [&] {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read; otherwise it could drop the memcpy,
        // whose result nothing else uses.
        benchmark::ClobberMemory();
      });
}
BENCHMARK(BM_PacketParse);

// Ends the path behind the sort cache without storing anything. push owns the frame it is given,
// so the frame is freed on return and memory doesn't grow with the number of passes.
class DroppingJitterBuffer : public videosdk::IVideoJitterBuffer {
 public:
  std::unique_ptr<videosdk::VideoData> poll() override { return nullptr; }
  void pollTo(std::list<std::unique_ptr<videosdk::VideoData>>&) override {}
  bool push(std::unique_ptr<videosdk::VideoFrame> frame) override {
    benchmark::DoNotOptimize(frame->data.data());
    return false;
  }
  void resetPlaySeq() override {}
  int32_t curPlaySeq() override { return -1; }
  void setDataAvailableListener(videosdk::OnDataAvailable*) override {}
  int32_t bufferedFrameCount() override { return 0; }
  int32_t targetDelay() override { return 0; }
  int32_t takeAvgStallTime() override { return 0; }
  void setPeerRtoProvider(videosdk::IRTOProvider*) override {}
  uint32_t getDiscardFrameCount() override { return 0; }
};

void BM_FrameAssembly(benchmark::State& state) {
  constexpr int kSegments = 10;
  std::vector<std::shared_ptr<PPackVideoStreamData>> segments;
  for (int i = 0; i < kSegments; ++i) {
    auto p = std::make_shared<PPackVideoStreamData>();
    p->setFrameType(2);
    p->setSegmentIndex(uint8_t(i));
    // Only the segment with index 9 carries the end mark; indexes 0 to 8 leave it unset.
    if (i == kSegments - 1) p->setSegmentEnd();
    p->payload.assign(1000, char('a' + i));
    segments.push_back(p);
  }
  DroppingJitterBuffer buffer;
  videosdk::SortCache cache(&buffer);
  uint32_t frameSeq = 1;
  kivobench::runPaired(
      state, 64,
      [&] {
        // The same ten packet objects serve every pass, so all of them get a new frame number
        // before the first is pushed: 1 on the first pass, 2 on the next. Without this each pass
        // would repeat a frame the cache has already been given.
        for (auto& s : segments) s->frameSeq = frameSeq;
        ++frameSeq;
        for (auto& s : segments) cache.push(s);
      },
      [&] {
        std::string frame;
        // Reserves the full 10 * 1000 bytes, so the ten appends never reallocate.
        frame.reserve(kSegments * 1000);
        for (auto& s : segments) frame.append(s->payload);
        benchmark::DoNotOptimize(frame.data());
      });
}
BENCHMARK(BM_FrameAssembly);

// Encodes the pictures up front, outside the measured calls, then feeds the same encoded frames to
// the wrapper and to a bare FFmpeg context. Each side has its own decoder, because H.264 frames
// may refer to earlier ones and each decoder must see the stream in order.
void BM_Decode(benchmark::State& state) {
  constexpr int kW = 352, kH = 288, kFrames = 30;
  videotest::FrameCollector frames;
  videosdk::VideoEncoder encoder;
  encoder.setCallback(&frames);
  encoder.openCodecOnly(kVideoCodecH264, kW, kH, kW, kH, 500000, 15);
  for (int n = 0; n < kFrames; ++n) {
    const std::string picture = videotest::movingPicture(kW, kH, n);
    encoder.encodePicture(uint32_t(66 * n), reinterpret_cast<const uint8_t*>(picture.data()),
                          int32_t(picture.size()));
  }
  videosdk::VideoDecoder decoder(kVideoCodecH264);
  videotest::PictureCollector pictures;
  decoder.setCallback(&pictures);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_open2(context, codec, nullptr);
  AVFrame* picture = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  std::vector<std::vector<uint8_t>> padded;
  for (const auto& f : frames.frames) {
    padded.emplace_back(f.bytes.begin(), f.bytes.end());
    // FFmpeg may read beyond the end of a packet, so each copy gets the padding it asks for;
    // resize fills it with zeros.
    padded.back().resize(f.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  }
  // One position per side: a shared counter would make each decoder skip the frames the other
  // took.
  size_t next = 0, nextRaw = 0;
  kivobench::runPaired(
      state, 1,
      [&] {
        // Wraps to the first encoded frame after the last, so with 30 frames call 31 decodes frame
        // 0 again. The remainder needs at least one collected frame.
        const auto& f = frames.frames[next++ % frames.frames.size()];
        decoder.decode(f.frameType, reinterpret_cast<const uint8_t*>(f.bytes.data()), int32_t(f.bytes.size()));
        // Keeps the collector from growing over the run; the clearing is timed with the decode.
        pictures.pictures.clear();
      },
      [&] {
        const size_t i = nextRaw++ % frames.frames.size();
        packet->data = padded[i].data();
        // The size without the padding, which is not part of the stream.
        packet->size = int(frames.frames[i].bytes.size());
        // The loop below takes pictures until FFmpeg returns a negative code; output left inside
        // could make a later send refuse its packet.
        avcodec_send_packet(context, packet);
        while (avcodec_receive_frame(context, picture) >= 0) av_frame_unref(picture);
      });
  // The bytes belong to padded, so the packet lets go of them before it is freed.
  packet->data = nullptr;
  packet->size = 0;
  av_packet_free(&packet);
  av_frame_free(&picture);
  avcodec_free_context(&context);
}
BENCHMARK(BM_Decode)->Iterations(300);

}  // namespace
