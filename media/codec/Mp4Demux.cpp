// The MP4 demuxer's bit reader, opening and closing, the sample-table lookups and the front interface.
#include "media/codec/Mp4Demux.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "media/codec/Mp4Boxes.h"

using namespace mp4;

// ---- bit reader ----

mp4_bs::mp4_bs(FILE* file) : file_(file), fd_(fileno(file)) {
  // The size is measured once here and kept, so the end-of-data checks in fetch, read_block and
  // seek go by the length the file had when it was opened.
  fseeko(file_, 0, SEEK_END);
  const off_t end = ftello(file_);
  size_ = end > 0 ? uint64_t(end) : 0;
  fseeko(file_, 0, SEEK_SET);
}

// Reading at or past the end yields 0 and leaves the position alone, so callers get no error from
// it and must check bounds beforehand. A read that fails inside the measured size yields 0xFF and
// still advances, which keeps position_ moving.
uint8_t mp4_bs::fetch() {
  if (position_ >= size_) return 0;
  const int c = fgetc(file_);
  ++position_;
  return c == EOF ? 0xFF : uint8_t(c);
}

// nbBits_ counts the bits of current_ already used, and 8 means that no byte is partly read. Bits
// come out highest first: with 0xA5 (10100101) next, read_bits(3) gives 5 (101) and a following
// read_bits(5) gives 5 (00101). The result holds 32 bits, so a larger n pushes the earliest bits
// out.
uint32_t mp4_bs::read_bits(int n) {
  uint32_t value = 0;
  // Whole bytes can bypass current_ only while no byte is partly read; otherwise each result byte
  // straddles two file bytes and has to be put together bit by bit.
  if (nbBits_ == 8 && n % 8 == 0) {
    for (int i = 0; i < n / 8; ++i) value = value << 8 | fetch();
    return value;
  }
  for (int i = 0; i < n; ++i) {
    if (nbBits_ == 8) {
      current_ = fetch();
      nbBits_ = 0;
    }
    value = value << 1 | ((current_ >> (7 - nbBits_)) & 1);
    ++nbBits_;
  }
  return value;
}

uint64_t mp4_bs::read_u64() {
  // The high half is read in its own statement because C++ does not fix the order in which the two
  // operands of | are evaluated.
  const uint64_t high = read_u32();
  return high << 32 | read_u32();
}

// A request longer than what remains is refused whole: it returns 0 and consumes nothing. A
// shorter count than asked for can otherwise come only from a failing fread.
size_t mp4_bs::read_block(uint8_t* buffer, size_t length) {
  if (length > remaining()) return 0;
  // Inside a partly read byte the stream already stands behind that byte, so fread would lose its
  // unused bits. Going through read_bits keeps them.
  if (nbBits_ != 8) {
    for (size_t i = 0; i < length; ++i) buffer[i] = uint8_t(read_bits(8));
    return length;
  }
  const size_t got = fread(buffer, 1, length, file_);
  position_ += got;
  return got;
}

// Drops the rest of a partly read byte and continues on a byte boundary. The target is not held to
// the file size; from beyond the end, fetch answers 0.
void mp4_bs::skip(uint64_t count) {
  nbBits_ = 8;
  position_ += count;
  fseeko(file_, off_t(position_), SEEK_SET);
}

// A target equal to the size is accepted and means the end of the data. A refused seek changes
// neither the position nor the bit state.
int mp4_bs::seek(uint64_t position) {
  if (position > size_) return -1;
  nbBits_ = 8;
  position_ = position;
  fseeko(file_, off_t(position_), SEEK_SET);
  return 0;
}

// pread takes its own offset and leaves the stream's position untouched, so samples can be fetched
// without disturbing the parser's place. It returns -1 on error and may return fewer bytes than
// asked for, so callers compare the result with the length.
int64_t mp4_bs::read_at(void* buffer, size_t length, uint64_t offset) const {
  return pread(fd_, buffer, length, off_t(offset));
}

// ---- opening ----

mp4_file::~mp4_file() {
  // The reader borrows the FILE pointer, so it goes before the stream is closed. moov, mdat and
  // ftyp are plain pointers to boxes owned by root and need no release of their own. stream is
  // null when fopen failed.
  root.clear();
  bs.reset();
  if (stream != nullptr) fclose(stream);
}

// Reads top-level boxes until the data runs out, keeps them in root and remembers the ones the
// lookups start from. The first failing box ends the parse with its status, and the caller then
// discards the whole file object.
static int ParseMovieBoxes(mp4_file& f) {
  mp4_bs& bs = *f.bs;
  while (bs.remaining() > 0) {
    // A box header takes at least 8 bytes, four of size and four of type, so a tail of 1 to 7
    // bytes cannot be a box and fails the file.
    if (bs.remaining() <= 7) {
      Log(1, __func__, "invalid mp4 file");
      return -1;
    }
    Mp4BoxPtr box;
    const int status = mp4_parse_box(&box, bs, bs.size(), 0);
    if (status != 0) {
      Log(1, __func__, "mp4_parse_box failed");
      return status;
    }
    switch (box->type) {
      case Mp4Fourcc("ftyp"):
        if (f.ftyp != nullptr) {
          Log(1, __func__, "ftyp box exists already");
          return -1;
        }
        // The raw pointer is taken before the box moves into root. It stays valid because the move
        // hands over ownership and leaves the box where it is in memory.
        f.ftyp = static_cast<FtypBox*>(box.get());
        break;
      case Mp4Fourcc("moov"):
        if (f.moov != nullptr) {
          Log(1, __func__, "can't exist more than one moov box");
          return -1;
        }
        f.moov = static_cast<ContainerBox*>(box.get());
        break;
      case Mp4Fourcc("mdat"):
        if (f.mode == 0) {
          // This continue belongs to the while loop, so a second mdat skips the push_back below
          // and is destroyed at once. In mode 1 the mdat boxes all go into root and f.mdat stays
          // null.
          if (f.mdat != nullptr) continue;  // only the first is kept
          f.mdat = box.get();
        }
        break;
      default:
        break;
    }
    f.root.push_back(std::move(box));
  }
  if (f.moov == nullptr) {
    Log(1, __func__, "need at least moov box");
    return -1;
  }
  // A movie without its header box is refused here, after the whole file has been read, since moov
  // may stand before or after the media data.
  if (f.moov->slot(Mp4Fourcc("mvhd")) == nullptr) return -1;
  return 0;
}

// The file object is owned by a unique_ptr until the end, so each early return also closes the
// stream through the destructor. On success the caller takes ownership and gives it back through
// mp4_close_file.
mp4_file* mp4_open_file(const char* path, int mode) {
  if (path == nullptr) {
    Log(1, __func__, "file name is NULL");
    return nullptr;
  }
  auto f = std::make_unique<mp4_file>();
  f->path = path;
  f->mode = mode;
  f->stream = fopen(path, "rb");
  if (f->stream == nullptr) {
    Log(1, __func__, "open file(%s) failed", path);
    return nullptr;
  }
  f->bs = std::make_unique<mp4_bs>(f->stream);
  if (ParseMovieBoxes(*f) != 0) {
    Log(1, __func__, "parse the whole movie failed");
    return nullptr;
  }
  return f.release();
}

void mp4_close_file(mp4_file* file) { delete file; }

// ---- track and sample-table lookups ----

namespace {

// Tracks are looked for in the list of other children, because a slot key yields one box while a
// movie may hold several tracks. The order is that of the file. A null file gives an empty list,
// which is what lets most front functions accept null.
std::vector<ContainerBox*> Tracks(const mp4_file* f) {
  std::vector<ContainerBox*> tracks;
  if (f == nullptr || f->moov == nullptr) return tracks;
  for (const auto& b : f->moov->others)
    if (b->type == Mp4Fourcc("trak")) tracks.push_back(static_cast<ContainerBox*>(b.get()));
  return tracks;
}

// The first track whose id matches; the first track when none does.
ContainerBox* FindTrack(const mp4_file* f, uint32_t id) {
  const auto tracks = Tracks(f);
  if (tracks.empty()) return nullptr;
  for (ContainerBox* t : tracks) {
    const auto* tkhd = t->slotAs<TkhdBox>(Mp4Fourcc("tkhd"));
    if (tkhd != nullptr && tkhd->track_ID == id) return t;
  }
  // With tracks 1 and 2, asking for id 7 answers with track 1. Callers cannot tell this from a
  // real match, so the queries built on it describe the first track for an unknown id.
  return tracks.front();
}

ContainerBox* Mdia(const mp4_file* f, uint32_t id) {
  ContainerBox* t = FindTrack(f, id);
  return t == nullptr ? nullptr : t->slotAs<ContainerBox>(Mp4Fourcc("mdia"));
}

// Descends trak, mdia, minf, stbl. A missing level, or a box of another class in the slot, turns
// into null and is passed on, so callers need only one check at the end.
ContainerBox* Stbl(const mp4_file* f, uint32_t id) {
  ContainerBox* mdia = Mdia(f, id);
  ContainerBox* minf = mdia == nullptr ? nullptr : mdia->slotAs<ContainerBox>(Mp4Fourcc("minf"));
  return minf == nullptr ? nullptr : minf->slotAs<ContainerBox>(Mp4Fourcc("stbl"));
}

// Codec queries look at the first sample description only; the description index carried by the
// chunk table plays no part in them.
mp4_box* FirstEntry(const ContainerBox* stbl) {
  const auto* stsd = stbl == nullptr ? nullptr : stbl->slotAs<StsdBox>(Mp4Fourcc("stsd"));
  return stsd == nullptr || stsd->entries.empty() ? nullptr : stsd->entries.front().get();
}

const StszBox* Stsz(const ContainerBox* stbl) {
  return stbl == nullptr ? nullptr : stbl->slotAs<StszBox>(Mp4Fourcc("stsz"));
}

// The table is run-length coded: each entry gives a count of samples and the duration they share.
// With runs {3, 100} and {2, 50}, sample 4 skips the first run (before = 3, time = 300) and gets
// 300 + 50 * 1 = 350 with duration 50. Either output may be null, but stbl may not.
int SampleTimes(const ContainerBox* stbl, uint32_t index, uint64_t* dts, uint64_t* duration) {
  const auto* stts = stbl->slotAs<SttsBox>(Mp4Fourcc("stts"));
  if (stts == nullptr) {
    Log(0x20, __func__, "stts is NULL");
    return -1;
  }
  uint64_t before = 0, time = 0;
  for (const SttsEntry& e : stts->entries) {
    if (index < before + e.count) {
      if (dts != nullptr) *dts = time + uint64_t(e.delta) * (index - before);
      if (duration != nullptr) *duration = e.delta;
      return 0;
    }
    // The sums are 64 bits wide because a single run can already exceed 32 bits when its count is
    // multiplied by its delta.
    before += e.count;
    time += uint64_t(e.delta) * e.count;
  }
  return 0;
}

// Returns what has to be added to the decode time to get the composition time. The table is
// optional, and without it both times are equal. The right run is the first whose running total
// exceeds the index: with counts 2 and 1, index 2 passes total 2 and stops at total 3.
uint32_t CtsOffset(const ContainerBox* stbl, uint32_t index) {
  const auto* ctts = stbl->slotAs<SttsBox>(Mp4Fourcc("ctts"));
  if (ctts == nullptr) return 0;
  uint64_t sum = 0;
  for (const SttsEntry& e : ctts->entries) {
    sum += e.count;
    if (sum > index) return e.delta;
  }
  return 0;
}

bool IsSync(const ContainerBox* stbl, uint32_t index) {
  const auto* stss = stbl->slotAs<StssBox>(Mp4Fourcc("stss"));
  // By the format's rule, a track without this table consists of sync samples only.
  if (stss == nullptr) return true;
  // The table counts samples from 1 and the index from 0. The sum is widened so that the largest
  // 32-bit index does not wrap round to 0.
  for (uint32_t n : stss->numbers)
    if (uint64_t(n) == uint64_t(index) + 1) return true;
  return false;
}

// File offset of a sample through the chunk table, the sizes and the chunk offsets; false when a table is
// missing or the sample lies outside them.
bool SampleFileOffset(const ContainerBox* stbl, uint32_t s, uint64_t* offset) {
  // Each entry says that chunks from first_chunk up to the next entry's first_chunk hold
  // samples_per_chunk samples. With {1, 3} and {3, 2}, chunks 1 and 2 hold samples 0 to 5. Sample
  // 9 then falls in the second entry with b = 6: k = (9 - 6) / 2 = 1, chunk = 3 - 1 + 1 = 3
  // counted from 0, first = 6 + 2 * 1 = 8, and within is the size of sample 8.
  const auto* stsc = stbl->slotAs<StscBox>(Mp4Fourcc("stsc"));
  const StszBox* stsz = Stsz(stbl);
  const auto* stco = stbl->slotAs<StcoBox>(Mp4Fourcc("stco"));
  if (stsc == nullptr || stsz == nullptr || stco == nullptr || stsc->entries.empty()) return false;
  if (s >= stsz->sample_count) return false;
  uint64_t b = 0, chunk = 0, first = 0;
  bool found = false;
  for (size_t i = 0; i < stsc->entries.size(); ++i) {
    const StscEntry& e = stsc->entries[i];  // samples_per_chunk is never 0 (the reader refuses it)
    const bool last = i + 1 == stsc->entries.size();
    // The last entry has no successor to bound it and runs on through the remaining chunks, so its
    // run length is not used. For the others the difference is taken in 32 bits and relies on
    // first_chunk rising from entry to entry.
    const uint64_t run = last ? 0 : uint64_t(e.samples_per_chunk) * (stsc->entries[i + 1].first_chunk - e.first_chunk);
    if (last || s < b + run) {
      const uint64_t k = (s - b) / e.samples_per_chunk;
      chunk = e.first_chunk - 1 + k;
      first = b + uint64_t(e.samples_per_chunk) * k;
      found = true;
      break;
    }
    b += run;
  }
  // The open-ended last entry can yield a chunk number beyond the offset table, so the number is
  // checked before it is used as an index.
  if (!found || chunk >= stco->offsets.size()) return false;
  uint64_t within = 0;
  if (stsz->sample_size != 0) {
    within = uint64_t(stsz->sample_size) * (s - first);
  } else {
    // Only samples of the same chunk are added up. The index stays below s, and therefore below
    // sample_count, so the size table must hold that many entries whenever the constant size is 0.
    for (uint64_t i = first; i < s; ++i) within += stsz->sizes[i];
  }
  *offset = stco->offsets[chunk] + within;
  Log(0x20, __func__, "sample_id: %u, chunk_id: %llu, first_sample_id: %llu, sample_offset_within_chunk: %llu", s,
      static_cast<unsigned long long>(chunk), static_cast<unsigned long long>(first),
      static_cast<unsigned long long>(within));
  return true;
}

// Exact and previous sample for a decode time among the track's `samples`; both -1 when no sample reaches
// it. Runs of the time table beyond the sample count name samples the track does not have.
int FindSampleFromTime(const ContainerBox* stbl, uint64_t when, uint64_t samples, int64_t* exact,
                       int64_t* previous) {
  *exact = -1;
  *previous = -1;
  const auto* stts = stbl == nullptr ? nullptr : stbl->slotAs<SttsBox>(Mp4Fourcc("stts"));
  if (stts == nullptr) return -1;
  uint64_t time = 0, index = 0;
  for (const SttsEntry& entry : stts->entries) {
    if (index >= samples) break;
    // A run is cut to the samples that are left: with 6 samples and index 4, a count of 10 becomes
    // 2. This also keeps index from passing samples, so the subtraction cannot wrap.
    const SttsEntry e{uint32_t(std::min<uint64_t>(entry.count, samples - index)), entry.delta};
    // The first sample of the run at or after the time, computed rather than walked one by one.
    if (e.count > 0 && time + uint64_t(e.delta) * (e.count - 1) >= when) {
      // k is the distance rounded up to whole deltas. For a run of 4 with delta 100 from time 0,
      // when = 250 gives k = (250 + 99) / 100 = 3; sample 3 lies at 300, so there is no exact
      // match and previous is 2. k stays 0 when the time falls in the gap between the last start
      // of one run and the start of the next, which makes previous the last sample of the earlier
      // run.
      uint64_t k = 0;
      if (when > time) k = e.delta == 0 ? 0 : (when - time + e.delta - 1) / e.delta;
      const uint64_t at = time + uint64_t(e.delta) * k;
      const uint64_t sample = index + k;
      if (at == when) *exact = int64_t(sample);
      else *previous = sample == 0 ? 0 : int64_t(sample) - 1;
      return 0;
    }
    time += uint64_t(e.delta) * e.count;
    index += e.count;
  }
  return 0;
}

// Samples count from 0 here and from 1 in the table. With numbers 1, 11 and 21, sample 14 lies
// between 10 and 20: the next-sync mode picks 20 and any other mode picks 10. If there is no sync
// sample on the wanted side, the sample itself is returned.
int SyncSample(const ContainerBox* stbl, int64_t sample, int mode, int64_t* out) {
  const auto* stss = stbl->slotAs<StssBox>(Mp4Fourcc("stss"));
  const StszBox* stsz = Stsz(stbl);
  if (stss == nullptr || stsz == nullptr) return -1;
  const int64_t last = int64_t(stsz->sample_count) - 1;
  // At or past the final sample there is nothing further to search, so the final sample is the
  // answer whether or not the table lists it.
  if (mode == kMp4SearchNextSync && sample >= last) {
    *out = last;
    return 0;
  }
  if (mode == kMp4SearchPrevSync && sample == -1) {
    *out = 0;
    return 0;
  }
  int64_t prev = -1, next = -1;
  for (uint32_t n : stss->numbers) {
    const int64_t id = int64_t(n) - 1;
    if (id == sample) {
      *out = sample;
      return 0;
    }
    // Stopping at the first larger number relies on the table being in ascending order; otherwise
    // neither neighbour would be the nearest.
    if (id > sample) {
      next = id;
      break;
    }
    prev = id;
  }
  const int64_t pick = mode == kMp4SearchNextSync ? next : prev;
  *out = pick >= 0 ? pick : sample;
  return 0;
}

int64_t SampleFromTime(const ContainerBox* stbl, uint64_t time, int mode) {
  if (stbl == nullptr) return -1;
  const StszBox* stsz = Stsz(stbl);
  const bool hasStss = stbl->slot(Mp4Fourcc("stss")) != nullptr;
  // This rewrite has to come before the two below, because it can produce the previous-sync mode,
  // which a track without a sync table must in turn exchange for the plain one. After all three, a
  // sync mode remains only if the sync table is there, as SyncSample requires.
  if (mode == kMp4SearchShadowSync)
    mode = stbl->slot(Mp4Fourcc("stsh")) != nullptr ? kMp4SearchPrevious : kMp4SearchPrevSync;
  if (!hasStss && mode == kMp4SearchNextSync) mode = kMp4SearchNext;
  if (!hasStss && mode == kMp4SearchPrevSync) mode = kMp4SearchPrevious;
  const int64_t last = stsz == nullptr ? -1 : int64_t(stsz->sample_count) - 1;
  if (last < 0) return -1;  // a track without samples has none to answer
  int64_t exact = -1, previous = -1;
  // The count passed is last + 1, so the sample numbers that come back lie between 0 and last.
  FindSampleFromTime(stbl, time, uint64_t(last) + 1, &exact, &previous);
  int64_t result;
  // A time between samples 2 and 3 gives previous = 2, so the next modes answer 3 and the others
  // 2. Past the start of the last sample both values are -1: searching forward then finds nothing,
  // while searching backward settles on the last sample.
  if (mode == kMp4SearchNext || mode == kMp4SearchNextSync) {
    if (exact == -1 && previous == -1) return -1;
    result = exact != -1 ? exact : (previous == last ? previous : previous + 1);
  } else {
    if (exact == -1 && previous == -1) result = last;
    else result = exact != -1 ? exact : previous;
  }
  // The sync search starts from the sample already chosen for the time, not from the time itself.
  // A failure status is negative and so reads as "no sample" to the callers.
  if (mode == kMp4SearchNextSync || mode == kMp4SearchPrevSync) {
    int64_t sync = result;
    const int status = SyncSample(stbl, result, mode, &sync);
    if (status != 0) {
      Log(0x20, __func__, "get sync sampled failed");
      return status;
    }
    result = sync;
  }
  return result;
}

// *size goes in as the capacity of the buffer and comes out as the size of the sample. A sample
// that does not fit is refused before anything is written, so the caller can retry with a larger
// buffer. The outputs are meaningful only when the result is 0.
int ReadSample(const mp4_file* f, const ContainerBox* stbl, uint32_t index, uint8_t* buffer, uint32_t* size,
               uint64_t* dts, uint64_t* cts, uint64_t* duration, uint8_t* sync) {
  if (buffer == nullptr || size == nullptr || dts == nullptr || cts == nullptr || duration == nullptr ||
      sync == nullptr) {
    Log(1, __func__, "Input ptr is NULL");
    return -1;
  }
  const StszBox* stsz = Stsz(stbl);
  if (stbl == nullptr || stsz == nullptr || index >= stsz->sample_count) return -1;
  const uint32_t sampleSize = stsz->sizeOf(index);
  if (sampleSize > *size) {
    Log(1, __func__, "buffer is too small");
    return -1;
  }
  uint64_t offset = 0;
  if (!SampleFileOffset(stbl, index, &offset)) return -1;
  *size = sampleSize;
  // The decode time has to be filled in first, since the composition time below is built on it.
  SampleTimes(stbl, index, dts, duration);
  *cts = *dts + CtsOffset(stbl, index);
  *sync = IsSync(stbl, index) ? 1 : 0;
  int64_t got = 0;
  // An offset at or past the end skips the read and leaves got at 0. That, a short read and the -1
  // of a failed pread all end in the same error, though by then the size and times have been
  // written and the buffer may be partly filled.
  if (offset < f->bs->size()) got = f->bs->read_at(buffer, sampleSize, offset);
  if (got < int64_t(sampleSize)) {
    Log(1, __func__, "incomplete file");
    return -1;
  }
  return 0;
}

}  // namespace

// ---- front interface ----

int mp4demux_probe_file(const char* path) {
  if (path == nullptr) return 0;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return 0;
  uint8_t head[8];
  const size_t got = fread(head, 1, 8, f);
  fclose(f);
  if (got < 8) return 0;
  // Bytes 4 to 7 hold the type, highest byte first, so "ftyp" becomes 0x66747970. The size in
  // bytes 0 to 3 is not looked at.
  const uint32_t type = uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
  for (uint32_t t : {Mp4Fourcc("ftyp"), Mp4Fourcc("moov"), Mp4Fourcc("mdat"), Mp4Fourcc("free"), Mp4Fourcc("skip"),
                     Mp4Fourcc("udta"), Mp4Fourcc("meta")})
    if (type == t) return 1;
  return 0;
}

mp4_file* mp4demux_open(const char* path, int mode) {
  if (mode != 0 && mode != 1) return nullptr;
  return mp4_open_file(path, mode);
}

// Parameter sets, decoder info and user data are handed out as pointers into the box tree, so they
// all become invalid here.
void mp4demux_close(mp4_file* file) { mp4_close_file(file); }

uint32_t mp4demux_get_movie_timescale(mp4_file* file) {
  if (file == nullptr || file->moov == nullptr) return 0;
  const auto* mvhd = file->moov->slotAs<MvhdBox>(Mp4Fourcc("mvhd"));
  return mvhd == nullptr ? 0 : mvhd->timescale;
}

int32_t mp4demux_get_track_count(mp4_file* file) {
  if (file == nullptr) return -1;
  return int32_t(Tracks(file).size());
}

// The index counts from 0 in file order. A bad index gives 0, which the format does not allow as a
// track id.
uint32_t mp4demux_get_track_id(mp4_file* file, int32_t index) {
  const auto tracks = Tracks(file);
  if (index < 0 || size_t(index) >= tracks.size()) return 0;
  const auto* tkhd = tracks[size_t(index)]->slotAs<TkhdBox>(Mp4Fourcc("tkhd"));
  return tkhd == nullptr ? 0 : tkhd->track_ID;
}

// By the format's definition this duration is in units of the movie timescale, whereas the media
// duration and the sample times use the track's media timescale. The two must not be mixed without
// conversion.
uint64_t mp4demux_get_track_duration(mp4_file* file, uint32_t trackId) {
  ContainerBox* t = FindTrack(file, trackId);
  const auto* tkhd = t == nullptr ? nullptr : t->slotAs<TkhdBox>(Mp4Fourcc("tkhd"));
  return tkhd == nullptr ? 0 : tkhd->duration;
}

uint32_t mp4demux_get_track_handler_type(mp4_file* file, uint32_t trackId) {
  ContainerBox* mdia = Mdia(file, trackId);
  const auto* hdlr = mdia == nullptr ? nullptr : mdia->slotAs<HdlrBox>(Mp4Fourcc("hdlr"));
  return hdlr == nullptr ? 0 : hdlr->handler_type;
}

uint32_t mp4demux_get_media_timescale(mp4_file* file, uint32_t trackId) {
  ContainerBox* mdia = Mdia(file, trackId);
  const auto* mdhd = mdia == nullptr ? nullptr : mdia->slotAs<MdhdBox>(Mp4Fourcc("mdhd"));
  return mdhd == nullptr ? 0 : mdhd->timescale;
}

uint64_t mp4demux_get_media_duration(mp4_file* file, uint32_t trackId) {
  ContainerBox* mdia = Mdia(file, trackId);
  const auto* mdhd = mdia == nullptr ? nullptr : mdia->slotAs<MdhdBox>(Mp4Fourcc("mdhd"));
  return mdhd == nullptr ? 0 : mdhd->duration;
}

uint32_t mp4demux_get_sample_entry_type(mp4_file* file, uint32_t trackId) {
  const mp4_box* e = FirstEntry(Stbl(file, trackId));
  return e == nullptr ? 0 : e->type;
}

int mp4demux_get_audio_info(mp4_file* file, uint32_t trackId, uint32_t* rate, uint32_t* channels,
                            uint8_t* sampleSize, uint8_t* entryVersion) {
  ContainerBox* stbl = Stbl(file, trackId);
  if (stbl == nullptr) return 0;
  mp4_box* e = FirstEntry(stbl);
  if (e == nullptr || e->type != Mp4Fourcc("mp4a")) {
    Log(0x20, __func__, "unsupport type: %u", e == nullptr ? 0 : e->type);
    return -1;
  }
  // The type check above is what justifies the unchecked cast, here and in the video queries. A
  // further type may be let through only if the parser builds the same class for it.
  const auto* a = static_cast<const AudioEntry*>(e);
  // In versions other than 2 the rate is 16.16 fixed point: 0xBB800000 shifted right by 16 gives
  // 48000. Going through rate() and channels() avoids the placeholders that a version 2 entry
  // keeps in the older fields.
  if (rate != nullptr) *rate = a->rate();
  if (channels != nullptr) *channels = a->channels();
  if (sampleSize != nullptr) *sampleSize = uint8_t(a->samplesize);
  if (entryVersion != nullptr) *entryVersion = uint8_t(a->entry_version);
  return 0;
}

int mp4demux_get_visual_info(mp4_file* file, uint32_t trackId, uint32_t* width, uint32_t* height) {
  mp4_box* e = FirstEntry(Stbl(file, trackId));
  if (e == nullptr || (e->type != Mp4Fourcc("avc1") && e->type != Mp4Fourcc("mp4v"))) return -1;
  const auto* v = static_cast<const VisualEntry*>(e);
  if (width != nullptr) *width = v->width;
  if (height != nullptr) *height = v->height;
  return 0;
}

static AvcCBox* AvcC(mp4_file* file, uint32_t trackId) {
  mp4_box* e = FirstEntry(Stbl(file, trackId));
  if (e == nullptr || e->type != Mp4Fourcc("avc1")) {
    Log(1, "AvcC", "not h264 track");
    return nullptr;
  }
  auto* avcC = static_cast<VisualEntry*>(e)->slotAs<AvcCBox>(Mp4Fourcc("avcC"));
  if (avcC == nullptr) Log(1, "AvcC", "NO avcC box");
  return avcC;
}

int mp4demux_get_h264_dec_config_info(mp4_file* file, uint32_t trackId, uint8_t* nalUnitSize, uint8_t* version,
                                      uint8_t* profile, uint8_t* compatibility, uint8_t* level) {
  const AvcCBox* c = AvcC(file, trackId);
  if (c == nullptr) return -1;
  // Null outputs are skipped, so a caller may ask for just some of the values. The parameter-set
  // query below, in contrast, requires all of its outputs.
  if (nalUnitSize != nullptr) *nalUnitSize = c->nal_unit_size;
  if (version != nullptr) *version = c->configuration_version;
  if (profile != nullptr) *profile = c->profile_indication;
  if (compatibility != nullptr) *compatibility = c->profile_compatibility;
  if (level != nullptr) *level = c->level_indication;
  return 0;
}

int mp4demux_get_h264_seq_pic_hdrs(mp4_file* file, uint32_t trackId, uint8_t* spsCount,
                                   const uint8_t* const** sps, const uint16_t** spsSizes, uint8_t* ppsCount,
                                   const uint8_t* const** pps, const uint16_t** ppsSizes) {
  AvcCBox* c = AvcC(file, trackId);
  if (c == nullptr || spsCount == nullptr || sps == nullptr || spsSizes == nullptr || ppsCount == nullptr ||
      pps == nullptr || ppsSizes == nullptr)
    return -1;
  auto fill = [](const std::vector<std::vector<uint8_t>>& sets, std::vector<const uint8_t*>& ptrs,
                 std::vector<uint16_t>& sizes) {
    // The arrays live in the avcC box, so the caller frees nothing and may use them until the file
    // is closed. Each call rebuilds them from the same sets, which means that even this query
    // writes to the file object.
    ptrs.clear();
    sizes.clear();
    for (const auto& s : sets) {
      ptrs.push_back(s.data());
      // An avcC record stores each set's length in 16 bits and the number of sets in at most 8, so
      // the narrowing here and in the counts below loses nothing.
      sizes.push_back(uint16_t(s.size()));
    }
  };
  fill(c->sps, c->spsPtrs, c->spsSizes);
  fill(c->pps, c->ppsPtrs, c->ppsSizes);
  *spsCount = uint8_t(c->sps.size());
  *sps = c->spsPtrs.data();
  *spsSizes = c->spsSizes.data();
  *ppsCount = uint8_t(c->pps.size());
  *pps = c->ppsPtrs.data();
  *ppsSizes = c->ppsSizes.data();
  return 0;
}

uint32_t mp4demux_get_sample_count(mp4_file* file, uint32_t trackId) {
  const StszBox* stsz = Stsz(Stbl(file, trackId));
  return stsz == nullptr ? 0 : stsz->sample_count;
}

// Gives a buffer capacity that suits any sample of the track for mp4demux_read_sample. A constant
// size is returned without looking at the table.
uint32_t mp4demux_get_max_sample_size(mp4_file* file, uint32_t trackId) {
  const StszBox* stsz = Stsz(Stbl(file, trackId));
  if (stsz == nullptr) return 0;
  if (stsz->sample_size != 0) return stsz->sample_size;
  uint32_t largest = 0;
  for (uint32_t s : stsz->sizes) largest = std::max(largest, s);
  return largest;
}

uint32_t mp4demux_get_sample_size(mp4_file* file, uint32_t trackId, uint32_t index) {
  const StszBox* stsz = Stsz(Stbl(file, trackId));
  return stsz == nullptr ? 0 : stsz->sizeOf(index);
}

int mp4demux_get_sample_times(mp4_file* file, uint32_t trackId, uint32_t index, uint64_t* dts,
                              uint64_t* duration) {
  ContainerBox* stbl = Stbl(file, trackId);
  return stbl == nullptr ? -1 : SampleTimes(stbl, index, dts, duration);
}

// Follows the first entry to its esds box, the elementary stream descriptor and the decoder
// configuration inside it. The dynamic casts turn a missing descriptor and one of another kind
// alike into null. Since mp4v entries pass too, the audio-named queries below also answer for such
// video tracks.
static const mp4_dec_config_descr* DecConfig(mp4_file* file, uint32_t trackId) {
  mp4_box* e = FirstEntry(Stbl(file, trackId));
  if (e == nullptr || (e->type != Mp4Fourcc("mp4a") && e->type != Mp4Fourcc("mp4v"))) {
    Log(0x20, "DecConfig", "to be support");
    return nullptr;
  }
  const auto* esds = static_cast<ContainerBox*>(e)->slotAs<EsdsBox>(Mp4Fourcc("esds"));
  if (esds == nullptr) {
    Log(0x20, "DecConfig", "NO esds BOX");
    return nullptr;
  }
  const auto* es = dynamic_cast<const mp4_es_descr*>(esds->descriptor.get());
  if (es == nullptr) {
    Log(0x20, "DecConfig", "no es decsr");
    return nullptr;
  }
  const auto* dc = dynamic_cast<const mp4_dec_config_descr*>(es->dec_config_descr.get());
  if (dc == nullptr) Log(0x20, "DecConfig", "dec config descr is NULL");
  return dc;
}

int mp4demux_get_audio_config(mp4_file* file, uint32_t trackId, uint8_t* objectType, uint8_t* streamType,
                              uint8_t* upStream, uint32_t* bufferSize, uint32_t* maxBitrate,
                              uint32_t* avgBitrate) {
  const mp4_dec_config_descr* dc = DecConfig(file, trackId);
  if (dc == nullptr) return -1;
  if (objectType != nullptr) *objectType = dc->object_type_indication;
  if (streamType != nullptr) *streamType = dc->stream_type;
  if (upStream != nullptr) *upStream = dc->up_stream;
  if (bufferSize != nullptr) *bufferSize = dc->buffer_size_db;
  if (maxBitrate != nullptr) *maxBitrate = dc->max_bitrate;
  if (avgBitrate != nullptr) *avgBitrate = dc->avg_bitrate;
  return 0;
}

int mp4demux_get_audio_specific_info(mp4_file* file, uint32_t trackId, const uint8_t** data, uint32_t* length) {
  const mp4_dec_config_descr* dc = DecConfig(file, trackId);
  // The pointer handed out refers to the descriptor's own bytes and is not a copy. length may be
  // null, but data may not.
  const auto* info = dc == nullptr ? nullptr : dynamic_cast<const mp4_default_descr*>(dc->dec_specific_info.get());
  if (info == nullptr || data == nullptr) return -1;
  *data = info->data.data();
  if (length != nullptr) *length = uint32_t(info->data.size());
  return 0;
}

int mp4demux_read_sample(mp4_file* file, uint32_t trackId, uint32_t index, uint8_t* buffer, uint32_t* size,
                         uint64_t* dts, uint64_t* cts, uint64_t* duration, uint8_t* sync) {
  // The check is needed here because ReadSample goes straight to the file's reader, while the
  // lookup helpers cope with null themselves.
  if (file == nullptr) return -1;
  return ReadSample(file, Stbl(file, trackId), index, buffer, size, dts, cts, duration, sync);
}

int64_t mp4demux_get_sample_from_time(mp4_file* file, uint32_t trackId, uint64_t time, int mode) {
  return SampleFromTime(Stbl(file, trackId), time, mode);
}

int mp4demux_read_sample_by_time(mp4_file* file, uint32_t trackId, uint64_t time, int mode, uint8_t* buffer,
                                 uint32_t* size, uint64_t* dts, uint64_t* cts, uint64_t* duration,
                                 uint8_t* sync) {
  const int64_t index = mp4demux_get_sample_from_time(file, trackId, time, mode);
  // The index is 64 bits wide so that it can carry -1; cast unchecked, -1 would turn into sample
  // 4294967295.
  if (index < 0 || index > int64_t(UINT32_MAX)) return -1;
  return mp4demux_read_sample(file, trackId, uint32_t(index), buffer, size, dts, cts, duration, sync);
}

uint64_t mp4demux_get_sample_offset(mp4_file* file, uint32_t trackId, uint32_t index) {
  ContainerBox* stbl = Stbl(file, trackId);
  uint64_t offset = 0;
  // Failure is marked by the largest 64-bit value, so it stays distinct from small offsets,
  // including 0.
  if (stbl == nullptr || !SampleFileOffset(stbl, index, &offset)) return UINT64_MAX;
  return offset;
}

uint32_t mp4demux_get_udata(mp4_file* file, uint32_t key, const uint8_t** value, uint32_t* typeIndicator) {
  if (file == nullptr || file->moov == nullptr) return 0;
  const auto* udta = file->moov->slotAs<ContainerBox>(Mp4Fourcc("udta"));
  const auto* meta = udta == nullptr ? nullptr : udta->slotAs<ContainerBox>(Mp4Fourcc("meta"));
  const auto* ilst = meta == nullptr ? nullptr : meta->slotAs<IlstBox>(Mp4Fourcc("ilst"));
  if (ilst == nullptr) return 0;
  // The first item with the key wins and later duplicates are not reached. An item with an empty
  // value returns 0 just as a missing key does, but it still sets *value, so a caller who clears
  // that pointer first can tell them apart. The returned length leaves out the closing NUL.
  for (const IlstItem& item : ilst->items) {
    if (item.type != key) continue;
    if (value != nullptr) *value = item.value.data();
    if (typeIndicator != nullptr) *typeIndicator = item.type_indicator;
    return item.value_length;
  }
  return 0;
}
