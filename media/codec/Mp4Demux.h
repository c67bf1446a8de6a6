#pragma once
// A small read-only MP4 (ISO base media file) demuxer for recorded audio files. Opening parses the whole
// box tree into memory (sample tables included, media data skipped); afterwards tracks are queried and
// samples read by index with one positioned read each. Every count, size and descriptor length read from
// the file is checked against the box that holds it, so a hostile file fails the open instead of driving
// memory, time or reads outside its own bytes.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Diagnostic mask: 1 error lines, 4 parse traces, 0x20 sample-lookup traces. 0 prints nothing.
extern int g_mp4_debug_mask;

constexpr uint32_t Mp4Fourcc(const char (&c)[5]) {
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
         uint32_t(uint8_t(c[3]));
}

// Big-endian bit reader over an open file: byte reads, bit fields, skips and positioned sample reads.
class mp4_bs {
 public:
  explicit mp4_bs(FILE* file);
  uint8_t read_u8() { return uint8_t(read_bits(8)); }
  uint16_t read_u16() { return uint16_t(read_bits(16)); }
  uint32_t read_u24() { return read_bits(24); }
  uint32_t read_u32() { return read_bits(32); }
  uint64_t read_u64();
  uint32_t read_bits(int n);  // 1 to 32 bits, most significant first
  uint32_t read_bit() { return read_bits(1); }
  size_t read_block(uint8_t* buffer, size_t length);
  void skip(uint64_t count);
  int seek(uint64_t position);
  uint64_t position() const { return position_; }
  uint64_t size() const { return size_; }
  uint64_t remaining() const { return position_ < size_ ? size_ - position_ : 0; }
  int64_t read_at(void* buffer, size_t length, uint64_t offset) const;

 private:
  uint8_t fetch();
  FILE* file_;
  int fd_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  uint8_t current_ = 0;
  int nbBits_ = 8;
};

// Descriptors of the elementary-stream box (ES, decoder configuration, and any other tag kept raw).
struct mp4_descr {
  virtual ~mp4_descr() = default;
  uint8_t tag = 0;
  uint32_t size = 0;  // whole size, header included, after a successful read
};
struct mp4_default_descr : mp4_descr {
  std::vector<uint8_t> data;
};
struct mp4_dec_config_descr : mp4_descr {
  uint8_t object_type_indication = 0;
  uint8_t stream_type = 0;
  uint8_t up_stream = 0;
  uint32_t buffer_size_db = 0;
  uint32_t max_bitrate = 0;
  uint32_t avg_bitrate = 0;
  std::unique_ptr<mp4_descr> dec_specific_info;
  std::vector<std::unique_ptr<mp4_descr>> profile_level_indication_index;
};
struct mp4_es_descr : mp4_descr {
  uint16_t es_id = 0;
  uint8_t stream_dependence_flag = 0, url_flag = 0, ocr_stream_flag = 0, stream_priority = 0;
  uint16_t depends_on_es_id = 0;
  uint8_t url_length = 0;
  std::string url;
  uint16_t ocr_es_id = 0;
  std::unique_ptr<mp4_descr> dec_config_descr, sl_config_descr, lang_descr;
};

// The common head of every box; the type's own fields follow in the derived records.
struct mp4_box {
  virtual ~mp4_box() = default;
  // Reads the payload, which ends at `end`; the parser checks that exactly the payload was consumed.
  virtual int read(mp4_bs& bs, uint64_t end, int depth) = 0;
  uint32_t type = 0;
  uint64_t size = 0;  // whole size, header included
  uint8_t user_type[16] = {};
  uint8_t version = 0;
  uint32_t flags = 0;
};
using Mp4BoxPtr = std::unique_ptr<mp4_box>;

struct mp4_file;

// One box at the current position, bounded by `limit` (the end of its parent or of the file).
int mp4_parse_box(Mp4BoxPtr* out, mp4_bs& bs, uint64_t limit, int depth);
Mp4BoxPtr mp4_box_create_by_type(uint32_t type);
int mp4_type_to_text(uint32_t type, char* buffer, size_t length);
int mp4_parse_descriptor(std::unique_ptr<mp4_descr>* out, mp4_bs& bs, uint64_t limit, int depth);
mp4_file* mp4_open_file(const char* path, int mode);
void mp4_close_file(mp4_file* file);

// Front interface (the handle is an opened file).
int mp4demux_probe_file(const char* path);
mp4_file* mp4demux_open(const char* path, int mode);
void mp4demux_close(mp4_file* file);
uint32_t mp4demux_get_movie_timescale(mp4_file* file);
int32_t mp4demux_get_track_count(mp4_file* file);
uint32_t mp4demux_get_track_id(mp4_file* file, int32_t index);
uint64_t mp4demux_get_track_duration(mp4_file* file, uint32_t trackId);
uint32_t mp4demux_get_track_handler_type(mp4_file* file, uint32_t trackId);
uint32_t mp4demux_get_media_timescale(mp4_file* file, uint32_t trackId);
uint64_t mp4demux_get_media_duration(mp4_file* file, uint32_t trackId);
uint32_t mp4demux_get_sample_entry_type(mp4_file* file, uint32_t trackId);
int mp4demux_get_audio_info(mp4_file* file, uint32_t trackId, uint32_t* rate, uint32_t* channels,
                            uint8_t* sampleSize, uint8_t* entryVersion);
int mp4demux_get_visual_info(mp4_file* file, uint32_t trackId, uint32_t* width, uint32_t* height);
int mp4demux_get_h264_dec_config_info(mp4_file* file, uint32_t trackId, uint8_t* nalUnitSize, uint8_t* version,
                                      uint8_t* profile, uint8_t* compatibility, uint8_t* level);
// The parameter sets stay owned by the handle.
int mp4demux_get_h264_seq_pic_hdrs(mp4_file* file, uint32_t trackId, uint8_t* spsCount,
                                   const uint8_t* const** sps, const uint16_t** spsSizes, uint8_t* ppsCount,
                                   const uint8_t* const** pps, const uint16_t** ppsSizes);
uint32_t mp4demux_get_sample_count(mp4_file* file, uint32_t trackId);
uint32_t mp4demux_get_max_sample_size(mp4_file* file, uint32_t trackId);
uint32_t mp4demux_get_sample_size(mp4_file* file, uint32_t trackId, uint32_t index);
int mp4demux_get_sample_times(mp4_file* file, uint32_t trackId, uint32_t index, uint64_t* dts,
                              uint64_t* duration);
int mp4demux_get_audio_config(mp4_file* file, uint32_t trackId, uint8_t* objectType, uint8_t* streamType,
                              uint8_t* upStream, uint32_t* bufferSize, uint32_t* maxBitrate,
                              uint32_t* avgBitrate);
int mp4demux_get_audio_specific_info(mp4_file* file, uint32_t trackId, const uint8_t** data, uint32_t* length);
int mp4demux_read_sample(mp4_file* file, uint32_t trackId, uint32_t index, uint8_t* buffer, uint32_t* size,
                         uint64_t* dts, uint64_t* cts, uint64_t* duration, uint8_t* sync);
// Sample index for a decode time (media timescale) in search mode 1 to 5 (see the modes below), or -1.
int64_t mp4demux_get_sample_from_time(mp4_file* file, uint32_t trackId, uint64_t time, int mode);
int mp4demux_read_sample_by_time(mp4_file* file, uint32_t trackId, uint64_t time, int mode, uint8_t* buffer,
                                 uint32_t* size, uint64_t* dts, uint64_t* cts, uint64_t* duration,
                                 uint8_t* sync);
uint64_t mp4demux_get_sample_offset(mp4_file* file, uint32_t trackId, uint32_t index);
uint32_t mp4demux_get_udata(mp4_file* file, uint32_t key, const uint8_t** value, uint32_t* typeIndicator);

// Search modes of the time lookup.
enum : int {
  kMp4SearchNext = 1,       // the sample at the time, else the next one
  kMp4SearchPrevious = 2,   // the sample at the time, else the one before
  kMp4SearchNextSync = 3,   // as next, then the next sync sample
  kMp4SearchPrevSync = 4,   // as previous, then the previous sync sample
  kMp4SearchShadowSync = 5  // previous when the track has shadow sync samples, else previous sync
};
