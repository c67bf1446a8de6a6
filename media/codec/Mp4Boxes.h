#pragma once
// The box records of the MP4 demuxer: containers with their child rules, the leaf boxes the demuxer
// interprets, and the sample tables with the lookups the front interface answers from.
#include <cstdint>
#include <memory>
#include <vector>

#include "media/codec/Mp4Demux.h"

namespace mp4 {

// Logs one line to standard output when the mask enables it.
void Log(int mask, const char* function, const char* format, ...) __attribute__((format(printf, 3, 4)));

// True when at least n payload bytes are left before end.
inline bool Have(const mp4_bs& bs, uint64_t end, uint64_t n) {
  return bs.position() <= end && end - bs.position() >= n;
}
int ReadFullHeader(mp4_box& box, mp4_bs& bs, uint64_t end);

enum class ChildAction { Slot, SlotReplace, Append, Discard, Refuse };
struct ChildRule {
  ChildAction action;
  uint32_t slot = 0;  // the slot key; types sharing a slot name the same key
};

// A box holding child boxes in named slots and in a list of others.
struct ContainerBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  virtual int readHeader(mp4_bs&, uint64_t) { return 0; }
  virtual ChildRule rule(uint32_t childType) const = 0;
  int readChildren(mp4_bs& bs, uint64_t end, int depth);
  int addChild(Mp4BoxPtr child);
  mp4_box* slot(uint32_t key) const;
  template <typename T>
  T* slotAs(uint32_t key) const { return dynamic_cast<T*>(slot(key)); }
  std::vector<std::pair<uint32_t, Mp4BoxPtr>> slots;
  std::vector<Mp4BoxPtr> others;
};

struct SkipBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  uint64_t skipped = 0;
};

struct FtypBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  uint32_t major_brand = 0, minor_version = 0;
  std::vector<uint32_t> compatible_brands;
};

struct MvhdBox : mp4_box {  // also the head of mdhd
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  uint64_t creation_time = 0, modification_time = 0, duration = 0;
  uint32_t timescale = 0, rate = 0, next_track_id = 0;
  uint16_t volume = 0;
  uint32_t matrix[9] = {};
};

struct MdhdBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  uint64_t creation_time = 0, modification_time = 0, duration = 0;
  uint32_t timescale = 0;
  uint8_t language[3] = {};
};

struct TkhdBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  uint64_t creation_time = 0, modification_time = 0, duration = 0;
  uint32_t track_ID = 0, width = 0, height = 0;
  uint16_t layer = 0, alternate_group = 0, volume = 0;
  uint32_t matrix[9] = {};
};

struct ElstEntry {
  uint64_t segment_duration = 0, media_time = 0;
  uint16_t media_rate_integer = 0, media_rate_fraction = 0;
};
struct ElstBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::vector<ElstEntry> entries;
};

struct HdlrBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  uint32_t handler_type = 0;
  std::string name;
};

// vmhd, smhd, hmhd and nmhd: the fields are read and kept raw.
struct MediaHeaderBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::vector<uint32_t> fields;
};

struct DrefBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::vector<Mp4BoxPtr> entries;
};

struct UrlBox : mp4_box {  // url and urn
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::vector<uint8_t> data;
  size_t location = 0;  // where the location begins within data
};

struct AvcCBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  uint8_t configuration_version = 0, profile_indication = 0, profile_compatibility = 0, level_indication = 0;
  uint8_t nal_unit_size = 0;
  std::vector<std::vector<uint8_t>> sps, pps;
  // Pointer and length arrays handed out by the parameter-set query.
  std::vector<const uint8_t*> spsPtrs, ppsPtrs;
  std::vector<uint16_t> spsSizes, ppsSizes;
};

struct EsdsBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::unique_ptr<mp4_descr> descriptor;
};

struct SttsEntry {
  uint32_t count, delta;
};
struct SttsBox : mp4_box {  // stts and ctts
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::vector<SttsEntry> entries;
};

struct StscEntry {
  uint32_t first_chunk, samples_per_chunk, sample_description_index;
};
struct StscBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::vector<StscEntry> entries;
};

struct StszBox : mp4_box {  // stsz and stz2
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  uint32_t sample_size = 0;  // constant size, 0 when the table holds them
  uint32_t sample_count = 0;
  uint8_t field_size = 32;
  std::vector<uint32_t> sizes;
  uint32_t sizeOf(uint32_t index) const;
};

struct StcoBox : mp4_box {  // stco and co64
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::vector<uint64_t> offsets;
};

struct StssBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::vector<uint32_t> numbers;
};

struct StshBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::vector<uint32_t> shadowed, sync;
};

struct U32LeafBox : mp4_box {  // tims, tsro, snro
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  uint32_t value = 0;
};

struct IlstItem {
  uint32_t type = 0, value_length = 0, type_indicator = 0, locale = 0;
  std::vector<uint8_t> value;  // value_length bytes and a NUL
};
struct IlstBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::vector<IlstItem> items;
};

struct StsdBox : mp4_box {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
  std::vector<Mp4BoxPtr> entries;
};

// Sample entries.
struct VisualEntry : ContainerBox {
  int readHeader(mp4_bs& bs, uint64_t end) override;
  ChildRule rule(uint32_t childType) const override;
  uint16_t data_reference_index = 0, width = 0, height = 0, frame_count = 0, depth_ = 0;
  uint32_t horizresolution = 0, vertresolution = 0;
  char compressorname[33] = {};
};
// An audio entry in the layout of a sound description: version 0 is the plain ISO entry; QuickTime's
// version 1 adds four packet fields, and version 2 moves the rate (a 64-bit float) and the channel count
// into an extension of its own, leaving placeholders in the version 0 fields.
struct AudioEntry : ContainerBox {
  int readHeader(mp4_bs& bs, uint64_t end) override;
  ChildRule rule(uint32_t childType) const override;
  // The integer part of the sample rate and the channel count, from whichever fields the version uses.
  uint32_t rate() const { return entry_version == 2 ? v2_rate : samplerate >> 16; }
  uint32_t channels() const { return entry_version == 2 ? v2_channels : channelcount; }
  uint16_t data_reference_index = 0, entry_version = 0, revision = 0, channelcount = 0, samplesize = 0;
  uint32_t vendor = 0, samplerate = 0;  // 16.16
  // Version 1.
  uint32_t samples_per_packet = 0, bytes_per_packet = 0, bytes_per_frame = 0, bytes_per_sample = 0;
  // Version 2 (bytes_per_packet is shared with version 1).
  uint32_t v2_rate = 0, v2_channels = 0, bits_per_channel = 0, format_flags = 0, frames_per_packet = 0;
};
struct Mp4sEntry : ContainerBox {
  int readHeader(mp4_bs& bs, uint64_t end) override;
  ChildRule rule(uint32_t childType) const override;
  uint16_t data_reference_index = 0;
};
struct RtpEntry : ContainerBox {
  int readHeader(mp4_bs& bs, uint64_t end) override;
  ChildRule rule(uint32_t) const override { return {ChildAction::Append}; }
  uint16_t data_reference_index = 0, hint_track_version = 1, highest_compatible_version = 1;
  uint32_t max_packet_size = 0;
};

struct MetaBox : ContainerBox {
  int readHeader(mp4_bs& bs, uint64_t end) override;
  ChildRule rule(uint32_t childType) const override;
};

// A container described by a table of its child rules.
struct TableContainer : ContainerBox {
  ChildRule rule(uint32_t childType) const override;
};

// The sample table: once all its boxes are read, the tables that name samples are checked against the
// sample count, so that no lookup can answer a sample the track does not have.
struct StblBox : TableContainer {
  int read(mp4_bs& bs, uint64_t end, int depth) override;
};

}  // namespace mp4

// The opened file: the data map, the root boxes and the movie.
struct mp4_file {
  ~mp4_file();
  std::string path;
  int mode = 0;
  FILE* stream = nullptr;
  std::unique_ptr<mp4_bs> bs;
  mp4::ContainerBox* moov = nullptr;
  mp4_box* mdat = nullptr;
  mp4::FtypBox* ftyp = nullptr;
  std::vector<Mp4BoxPtr> root;
};
