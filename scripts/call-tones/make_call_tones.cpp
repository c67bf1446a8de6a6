// Synthesises the call sounds of the bundle (ring, ring-back, busy end, call finished) and writes each as
// an MPEG audio layer III stream through libavcodec's MP3 encoder. Usage: make_call_tones OUTPUT_DIR
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

// A piece of a sound: `seconds` of the sum of the given frequencies (none: silence).
struct Segment {
  double seconds;
  std::vector<double> hz;
};

std::vector<float> render(const std::vector<Segment>& segments, float level) {
  std::vector<float> out;
  for (const auto& s : segments) {
    const int n = int(std::lround(s.seconds * kRate));
    const int ramp = kRate / 200;  // 5 ms fades keep the bursts from clicking
    for (int i = 0; i < n; ++i) {
      double v = 0;
      for (double f : s.hz) v += std::sin(2 * M_PI * f * i / kRate);
      if (!s.hz.empty()) v /= double(s.hz.size());
      const double fade = std::min(1.0, std::min(i, n - 1 - i) / double(ramp));
      out.push_back(float(v * level * fade));
    }
  }
  return out;
}

// The incoming ring: two trills of alternating 1000 and 1250 Hz, then a pause; 2.0 s in all.
std::vector<Segment> ring() {
  std::vector<Segment> s;
  for (int burst = 0; burst < 2; ++burst) {
    for (int k = 0; k < 16; ++k) s.push_back({0.025, {k % 2 ? 1250.0 : 1000.0}});
    s.push_back({0.2, {}});
  }
  s.back().seconds = 1.0;
  return s;
}

bool encode(const std::string& path, const std::vector<float>& pcm) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
  if (!codec) codec = avcodec_find_encoder_by_name("libshine");
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = kRate;
  ctx->bit_rate = 64000;
  av_channel_layout_default(&ctx->ch_layout, 1);
  // Float or 16-bit samples, whichever the encoder takes.
  ctx->sample_fmt = AV_SAMPLE_FMT_NONE;
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLT ||
        *f == AV_SAMPLE_FMT_S16) {
      ctx->sample_fmt = *f;
      break;
    }
  if (ctx->sample_fmt == AV_SAMPLE_FMT_NONE) return false;
  if (avcodec_open2(ctx, codec, nullptr) < 0) return false;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(ctx, packet) == 0) {
      std::fwrite(packet->data, 1, size_t(packet->size), out);
      av_packet_unref(packet);
    }
  };
  for (size_t pos = 0; pos < pcm.size(); pos += size_t(ctx->frame_size)) {
    frame->nb_samples = ctx->frame_size;
    frame->format = ctx->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    av_frame_get_buffer(frame, 0);
    for (int i = 0; i < ctx->frame_size; ++i) {
      const float v = pos + size_t(i) < pcm.size() ? pcm[pos + size_t(i)] : 0.0f;
      if (ctx->sample_fmt == AV_SAMPLE_FMT_FLTP || ctx->sample_fmt == AV_SAMPLE_FMT_FLT)
        reinterpret_cast<float*>(frame->data[0])[i] = v;
      else
        reinterpret_cast<int16_t*>(frame->data[0])[i] = int16_t(std::lround(v * 32767));
    }
    avcodec_send_frame(ctx, frame);
    av_frame_unref(frame);
    drain();
  }
  avcodec_send_frame(ctx, nullptr);
  drain();
  std::fclose(out);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  struct Sound {
    const char* name;
    std::vector<Segment> segments;
  } sounds[] = {
      {"call_ring", ring()},
      // Ring-back: 425 Hz for 1.0 s, then 2.0 s of quiet.
      {"call_ringback", {{1.0, {425}}, {2.0, {}}}},
      // Busy: three 0.35 s beeps of 425 Hz.
      {"call_ringend", {{0.35, {425}}, {0.35, {}}, {0.35, {425}}, {0.35, {}}, {0.35, {425}}, {0.35, {}}}},
      // Call finished: a falling pair of beeps.
      {"call_finished", {{0.15, {880}}, {0.05, {}}, {0.2, {660}}, {0.1, {}}}},
  };
  for (const auto& s : sounds) {
    const std::string path = dir + "/" + s.name + ".mp3";
    if (!encode(path, render(s.segments, 0.5f))) {
      std::fprintf(stderr, "cannot encode %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
