/*
 * Encodes one PCM signal to MP3 with FFmpeg and checks what CMp3Decoder makes of it. Signal and
 * Stream build their data on first use and keep it, so the tests share one signal and one
 * encoding. DecodeInSlices opens a fresh decoder per run, which lets results for different slice
 * sizes be compared byte for byte. The other tests cover Process at its limits (not open, too
 * little room, null input) and damaged input.
 */
#include "media/codec/Mp3Decoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <memory>

#include "testing/support/media/codec/CodecTestSupport.h"

namespace {

// An MP3 elementary stream of the signal (44.1 kHz stereo, 128 kbit/s), made with FFmpeg's MP3 encoder.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& pcm) {
  // Stays empty when the encoder is missing or fails to open; the decoding test checks for that
  // before using the stream.
  std::vector<uint8_t> stream;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
  if (codec == nullptr) return stream;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = 44100;
  av_channel_layout_default(&ctx->ch_layout, 2);
  ctx->bit_rate = 128000;
  ctx->sample_fmt = AV_SAMPLE_FMT_S16P;
  // The last match in the encoder's list wins. Both formats looked for are planar, which the copy
  // loop below relies on when it writes each channel to its own plane.
  for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLTP) ctx->sample_fmt = *f;
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return stream;
  }
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(ctx, packet) == 0) {
      stream.insert(stream.end(), packet->data, packet->data + packet->size);
      av_packet_unref(packet);
    }
  };
  size_t frames = pcm.size() / 2;
  // The last frame may be short: 44100 samples per channel in steps of 1152 give 38 full frames
  // and one of 324.
  for (size_t at = 0; at < frames; at += size_t(ctx->frame_size)) {
    frame->nb_samples = int(std::min(size_t(ctx->frame_size), frames - at));
    frame->format = ctx->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    frame->sample_rate = 44100;
    av_frame_get_buffer(frame, 0);
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < frame->nb_samples; ++i) {
        // Picks from interleaved input: at 1152, i 3, c 1 reads element (1152 + 3) * 2 + 1 = 2311.
        int16_t s = pcm[(at + size_t(i)) * 2 + size_t(c)];
        if (ctx->sample_fmt == AV_SAMPLE_FMT_S16P)
          reinterpret_cast<int16_t*>(frame->data[c])[i] = s;
        else
          reinterpret_cast<float*>(frame->data[c])[i] = s / 32768.0f;
      }
    }
    avcodec_send_frame(ctx, frame);
    // Unreferencing also resets the frame's fields, so format, layout and rate are set again on
    // each pass.
    av_frame_unref(frame);
    drain();
  }
  // A null frame starts the flush; without it the packets the encoder still holds would be lost.
  avcodec_send_frame(ctx, nullptr);
  drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return stream;
}

const std::vector<int16_t>& Signal() {
  static const std::vector<int16_t> pcm = codectest::Chord(44100, 2, 44100);
  return pcm;
}

const std::vector<uint8_t>& Stream() {
  static const std::vector<uint8_t> stream = EncodeMp3(Signal());
  return stream;
}

std::vector<uint8_t> DecodeInSlices(size_t slice) {
  CMp3Decoder decoder;
  EXPECT_TRUE(decoder.Open(codectest::Format(8, 44100, 2)));
  int bytes = 0;
  decoder.GetOutputSize(&bytes, 0);
  // A frame count of 0 falls back to 8 frames: 8 * 4608 = 36864.
  EXPECT_EQ(bytes, 36864);
  return codectest::RunCodec(decoder, Stream(), slice, bytes);
}

TEST(Mp3DecoderTest, DecodesAStreamHandedInAnySlices) {
  ASSERT_FALSE(Stream().empty()) << "no MP3 encoder in this FFmpeg";
  auto whole = DecodeInSlices(Stream().size());
  // MP3 is lossy and adds delay, so the result is aligned and held to a noise threshold, not
  // compared for equality.
  double snr = codectest::AlignedSnrDb(Signal(), codectest::Samples(whole.data(), whole.size()), 2, 3000, 4096);
  EXPECT_GT(snr, 20.0);
  for (size_t slice : {1u, 7u, 417u, 5000u}) EXPECT_EQ(DecodeInSlices(slice), whole) << slice;
}

TEST(Mp3DecoderTest, NeedsOneFrameOfRoomAndInput) {
  CMp3Decoder decoder;
  std::vector<uint8_t> out(kMp3FrameOutputBytes);
  int length = kMp3FrameOutputBytes;
  EXPECT_EQ(decoder.Process(Stream().data(), 100, out.data(), &length), -1);  // not open
  ASSERT_TRUE(decoder.Open(codectest::Format(8, 44100, 2)));
  // One byte short of a frame keeps the decode loop from starting, so nothing is consumed.
  length = kMp3FrameOutputBytes - 1;
  EXPECT_EQ(decoder.Process(Stream().data(), int(Stream().size()), out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  length = kMp3FrameOutputBytes;
  EXPECT_EQ(decoder.Process(nullptr, 0, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  length = kMp3FrameOutputBytes;
  EXPECT_GT(decoder.Process(Stream().data(), int(Stream().size()), out.data(), &length), 0);
  EXPECT_GT(length, 0);
  // Rate and channels are known only now, after a call that got far enough to meet a frame header.
  EXPECT_EQ(decoder.sampleRate(), 44100);
  EXPECT_EQ(decoder.channels(), 2);
  decoder.Close();
  // The second call finds a null handle and returns at once.
  decoder.Close();
}

TEST(Mp3DecoderTest, TruncatedAndGarbageInputNeverBreaksTheDecoder) {
  ASSERT_GT(Stream().size(), 2000u);
  // The size check above keeps this iterator range inside the stream.
  std::vector<uint8_t> frames(Stream().begin(), Stream().begin() + 1500);
  auto make = [] {
    auto d = std::make_unique<CMp3Decoder>();
    EXPECT_TRUE(d->Open(codectest::Format(8, 44100, 2)));
    return d;
  };
  codectest::ExpectDecoderSurvives(make, frames, 3000, 3000, 4 * kMp3FrameOutputBytes, 17, "mp3");
}

}  // namespace
