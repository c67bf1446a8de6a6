#pragma once
// MPEG-4 files for tests (test code only): hand-made movies with one audio track from its sample tables, and
// files written by FFmpeg's own muxer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "testing/support/media/codec/Mp4TestSupport.h"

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

inline void Be16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }

// The fields of an audio sample entry ahead of its child boxes, in the layout of a sound description of the
// version: 0 the plain entry, 1 with QuickTime's four packet fields (as phone recorders write it), 2 with
// the rate as a 64-bit float and the channels in the extension and placeholders in the common fields.
inline Bytes SoundDescription(uint16_t version, uint16_t channels, uint32_t rate) {
  Bytes e = {0, 0, 0, 0, 0, 0, 0, 1};  // reserved, data reference index
  Be16(e, version);
  e.insert(e.end(), 6, 0);  // revision, vendor
  if (version == 2) {
    Be16(e, 3);
    Be16(e, 16);
    Be16(e, 0xFFFE);
    Be16(e, 0);
    Be32(e, 0x00010000);
    Be32(e, 72);  // size of the description without extensions
    const double r = rate;
    uint64_t bits = 0;
    std::memcpy(&bits, &r, sizeof bits);
    Be32(e, uint32_t(bits >> 32));
    Be32(e, uint32_t(bits));
    e.insert(e.end(), {0, 0, uint8_t(channels >> 8), uint8_t(channels), 0x7F, 0, 0, 0});
    e.insert(e.end(), 12, 0);  // bits per channel, flags, bytes per packet
    Be32(e, 1024);             // frames per packet
    return e;
  }
  Be16(e, channels);
  Be16(e, 16);
  e.insert(e.end(), 4, 0);  // compression id, packet size
  Be32(e, rate << 16);
  if (version == 1) {
    Be32(e, 1024);  // samples per packet
    Be32(e, 0);     // bytes per packet
    Be32(e, 2u * channels);
    Be32(e, 2);
  }
  return e;
}

// An mp4a sample entry (44.1 kHz) in the layout of its entry version.
inline Bytes Mp4a(const Bytes& esdsPayload, uint16_t entryVersion = 0, uint16_t channels = 2) {
  return Box("mp4a", Cat({SoundDescription(entryVersion, channels, 44100), FullBox("esds", esdsPayload)}));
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

inline uint32_t GetBe32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The offsets of the boxes along `path` inside [begin, end), outermost first; false when there is none.
// A sample description's entries follow its version, flags and entry count.
inline bool FindBoxPath(const Bytes& b, size_t begin, size_t end, const std::vector<std::string>& path,
                        size_t depth, std::vector<size_t>& chain) {
  for (size_t at = begin; at + 8 <= end;) {
    const size_t size = GetBe32(b, at);
    if (size < 8 || at + size > end) return false;
    if (std::string(b.begin() + long(at) + 4, b.begin() + long(at) + 8) == path[depth]) {
      chain.push_back(at);
      if (depth + 1 == path.size()) return true;
      const size_t children = at + (path[depth] == "stsd" ? 16 : 8);
      if (FindBoxPath(b, children, at + size, path, depth + 1, chain)) return true;
      chain.pop_back();
    }
    at += size;
  }
  return false;
}

// A file as FFmpeg's muxer wrote it, with the sound track's first sample entry rewritten into a sound
// description of `version` (SoundDescription): the enclosing boxes grow by the fields added. The media data
// must lie before the movie box (FFmpeg's default), so that no chunk offset moves; empty otherwise.
inline Bytes WithSoundDescription(Bytes file, uint16_t version, uint16_t channels, uint32_t rate) {
  std::vector<size_t> mdat, chain;
  if (!FindBoxPath(file, 0, file.size(), {"mdat"}, 0, mdat) ||
      !FindBoxPath(file, 0, file.size(), {"moov", "trak", "mdia", "minf", "stbl", "stsd", "mp4a"}, 0, chain) ||
      mdat[0] > chain[0])
    return {};
  const Bytes fields = SoundDescription(version, channels, rate);
  const size_t entry = chain.back() + 8;
  file.erase(file.begin() + long(entry), file.begin() + long(entry) + 28);
  file.insert(file.begin() + long(entry), fields.begin(), fields.end());
  const uint32_t grown = uint32_t(fields.size() - 28);
  for (size_t at : chain) {
    const uint32_t size = GetBe32(file, at) + grown;
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(size >> (24 - 8 * i));
  }
  return file;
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
