#pragma once
// MPEG-4 files for tests (test code only): hand-made movies with one audio track from its sample tables, and
// files written by FFmpeg's own muxer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/codec/Mp4TestSupport.h"

namespace mp4test {

inline Bytes U32s(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values) Be32(b, v);
  return b;
}

inline Bytes FullBox(const std::string& type, const Bytes& payload, uint8_t version = 0) {
  return Box(type, Cat({{version, 0, 0, 0}, payload}));
}

// An ES descriptor holding a decoder configuration of the object type indication (64 MPEG-4 audio) with the
// specific info given (none when empty).
inline Bytes EsDescriptor(const Bytes& specific, uint8_t indication = 64) {
  Bytes dsi;
  if (!specific.empty()) {
    dsi = {5, uint8_t(specific.size())};
    dsi.insert(dsi.end(), specific.begin(), specific.end());
  }
  Bytes dcd = {4, uint8_t(13 + dsi.size()), indication, 0x15, 0, 0x10, 0, 0, 1, 0xF4, 0, 0, 0, 0xFA, 0};
  dcd.insert(dcd.end(), dsi.begin(), dsi.end());
  Bytes es = {3, uint8_t(3 + dcd.size()), 0, 1, 0};
  es.insert(es.end(), dcd.begin(), dcd.end());
  return es;
}

// An mp4a sample entry with its entry version field (the reader takes no version-dependent fields).
inline Bytes Mp4a(const Bytes& esdsPayload, uint16_t entryVersion = 0, uint16_t channels = 2) {
  Bytes entry = {0, 0, 0, 0, 0, 0, 0, 1, uint8_t(entryVersion >> 8), uint8_t(entryVersion), 0, 0, 0, 0, 0, 0,
                 uint8_t(channels >> 8), uint8_t(channels), 0, 16, 0, 0, 0, 0};
  Be32(entry, 44100u << 16);
  return Box("mp4a", Cat({entry, FullBox("esds", esdsPayload)}));
}

struct TrackTables {
  Bytes stsd = FullBox("stsd", Cat({U32s({1}), Mp4a(EsDescriptor({0x12, 0x10}))}));
  Bytes stts, stsc, stsz, stco, stss, ctts;
};

inline Bytes Trak(uint32_t id, const TrackTables& t, const char (&handler)[5] = "soun") {
  Bytes tkhd(80, 0);
  tkhd[11] = uint8_t(id);  // version 0: creation time, modification time, track id
  const Bytes stbl = Box("stbl", Cat({t.stsd, t.stts, t.stsc, t.stsz, t.stco, t.stss, t.ctts}));
  const Bytes mdhd = U32s({0, 0, 1000, 5000, 0x55C40000});
  const Bytes hdlr = Cat({U32s({0}), {uint8_t(handler[0]), uint8_t(handler[1]), uint8_t(handler[2]), uint8_t(handler[3])}, U32s({0, 0, 0}), {'S', 0}});
  return Box("trak", Cat({FullBox("tkhd", tkhd),
                          Box("mdia", Cat({FullBox("mdhd", mdhd), FullBox("hdlr", hdlr),
                                           Box("minf", Cat({FullBox("smhd", {0, 0, 0, 0}), stbl}))}))}));
}

inline Bytes Movie(const std::vector<Bytes>& traks, const Bytes& extra = {}) {
  Bytes mvhd(96, 0);
  mvhd[11] = 0xE8;  // timescale 1000
  mvhd[10] = 0x03;
  Bytes moovPayload = FullBox("mvhd", mvhd);
  for (const Bytes& t : traks) moovPayload = Cat({moovPayload, t});
  return Cat({Ftyp(), Box("moov", Cat({moovPayload, extra}))});
}


// ---- files written by FFmpeg's own muxer ----

struct MuxedTrack {
  bool video = false;
  std::vector<Bytes> samples;
  // Audio: the AudioSpecificConfig, the rate and channels the stream is declared with, samples per frame.
  Bytes audioConfig = {0x12, 0x10};
  int sampleRate = 44100;
  int channels = 2;
  int frameSize = 1024;
};

// Writes an MP4 with libavformat: an AAC track (AudioSpecificConfig 12 10, 1024 samples a frame at 44.1 kHz,
// stereo) and, when asked, an H.264 track whose first sample is a key frame.
inline bool MuxWithFfmpeg(const std::string& path, const std::vector<MuxedTrack>& tracks) {
  AVFormatContext* ctx = nullptr;
  if (avformat_alloc_output_context2(&ctx, nullptr, "mp4", path.c_str()) < 0) return false;
  for (const MuxedTrack& t : tracks) {
    AVStream* st = avformat_new_stream(ctx, nullptr);
    AVCodecParameters* par = st->codecpar;
    Bytes extra;
    if (t.video) {
      par->codec_type = AVMEDIA_TYPE_VIDEO;
      par->codec_id = AV_CODEC_ID_H264;
      par->width = 320;
      par->height = 240;
      st->time_base = {1, 90000};
      extra = AvcC(Sps(), Pps());
    } else {
      par->codec_type = AVMEDIA_TYPE_AUDIO;
      par->codec_id = AV_CODEC_ID_AAC;
      par->sample_rate = t.sampleRate;
      av_channel_layout_default(&par->ch_layout, t.channels);
      par->frame_size = t.frameSize;
      st->time_base = {1, t.sampleRate};
      extra = t.audioConfig;
    }
    par->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(extra.begin(), extra.end(), par->extradata);
    par->extradata_size = int(extra.size());
  }
  if (avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(ctx, nullptr) < 0) {
    avformat_free_context(ctx);
    return false;
  }
  for (size_t s = 0; s < tracks.size(); ++s) {
    for (size_t i = 0; i < tracks[s].samples.size(); ++i) {
      AVPacket* pkt = av_packet_alloc();
      av_new_packet(pkt, int(tracks[s].samples[i].size()));
      std::copy(tracks[s].samples[i].begin(), tracks[s].samples[i].end(), pkt->data);
      pkt->stream_index = int(s);
      const int64_t step = tracks[s].video ? 3000 : tracks[s].frameSize;
      pkt->pts = pkt->dts = int64_t(i) * step;
      pkt->duration = step;
      if (!tracks[s].video || i % 3 == 0) pkt->flags |= AV_PKT_FLAG_KEY;
      av_interleaved_write_frame(ctx, pkt);
      av_packet_free(&pkt);
    }
  }
  av_write_trailer(ctx);
  avio_closep(&ctx->pb);
  avformat_free_context(ctx);
  return true;
}

inline Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

inline Bytes ReadFile(const std::string& path) {
  Bytes b;
  FILE* f = fopen(path.c_str(), "rb");
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back(uint8_t(c));
  fclose(f);
  return b;
}


}  // namespace mp4test
