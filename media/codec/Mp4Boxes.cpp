// Box parsing and the readers of every box type the demuxer knows.
#include "media/codec/Mp4Boxes.h"

#include <cstdarg>
#include <cstring>
#include <unistd.h>

// Bits select which Log calls print; at zero none do.
int g_mp4_debug_mask = 0;

namespace {

// Boxes nest only a few levels in any real file (moov > trak > mdia > minf > stbl > stsd > entry > child);
// the bound keeps a file of nested containers from driving the recursion.
constexpr int kMaxBoxDepth = 16;
// Added to kMaxBoxDepth, not used alone, because descriptors continue the depth count of the box
// that holds them.
constexpr int kMaxDescriptorDepth = 8;
// SkipBox refuses payloads of this size or larger.
constexpr uint64_t k4GiB = uint64_t(1) << 32;

}  // namespace

namespace mp4 {

// The caller passes its own function name because __func__ in here would name Log. The path
// printed is this file's for every caller, since __FILE__ expands here.
void Log(int mask, const char* function, const char* format, ...) {
  // Bit 4 switches on 0x20 as well: a mask of 4 becomes 0x24, so messages logged under either bit
  // are printed.
  const int enabled = g_mp4_debug_mask | ((g_mp4_debug_mask & 4) ? 0x20 : 0);
  if ((enabled & mask) == 0) return;
  std::printf("%s:%s: ", __FILE__, function);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
}

// Consumes the version byte and the three flag bytes that start a full box. Callers must run it
// before their own fields, since several choose field widths by version.
int ReadFullHeader(mp4_box& box, mp4_bs& bs, uint64_t end) {
  if (!Have(bs, end, 4)) return -1;
  box.version = bs.read_u8();
  box.flags = bs.read_u24();
  return 0;
}

// ---- containers ----

int ContainerBox::read(mp4_bs& bs, uint64_t end, int depth) {
  // Fixed fields come before the child boxes, so readHeader has to leave the position on the first
  // child. Sample entries and MetaBox supply their own.
  const int status = readHeader(bs, end);
  if (status != 0) return status;
  return readChildren(bs, end, depth);
}

// Parses boxes back to back until the payload is used up. A successful parse consumes at least an
// 8-byte header, so the loop advances; 1 to 7 stray bytes at the end are too few for a header and
// fail the container. The depth is handed on unchanged because mp4_parse_box has already raised
// it.
int ContainerBox::readChildren(mp4_bs& bs, uint64_t end, int depth) {
  while (bs.position() < end) {
    Mp4BoxPtr child;
    const int status = mp4_parse_box(&child, bs, end, depth);
    if (status != 0) return status;
    const int added = addChild(std::move(child));
    if (added != 0) return added;
  }
  return 0;
}

// Returns a pointer the container still owns, or null when no child was stored under the key. The
// key may differ from the child's type, as rule() can map several types to one key.
mp4_box* ContainerBox::slot(uint32_t key) const {
  for (const auto& [k, box] : slots)
    if (k == key) return box.get();
  return nullptr;
}

// Takes ownership of the child and files it as rule() says. The child has been parsed in full by
// then, so a malformed box fails the file even where the rule would discard it.
int ContainerBox::addChild(Mp4BoxPtr child) {
  const ChildRule r = rule(child->type);
  switch (r.action) {
    case ChildAction::Slot:
      // Uniqueness is per key, not per type: an stz2 that follows an stsz is a second box here,
      // because both use the stsz key.
      if (slot(r.slot) != nullptr) {
        char text[5];
        mp4_type_to_text(child->type, text, sizeof text);
        Log(1, __func__, "second %s box", text);
        return -1;
      }
      slots.emplace_back(r.slot, std::move(child));
      return 0;
    case ChildAction::SlotReplace:
      // The last box wins: the earlier one is destroyed by the assignment and its place in the
      // list is reused.
      for (auto& [k, box] : slots)
        if (k == r.slot) {
          box = std::move(child);
          return 0;
        }
      slots.emplace_back(r.slot, std::move(child));
      return 0;
    case ChildAction::Append:
      others.push_back(std::move(child));
      return 0;
    case ChildAction::Discard:
      // The child is freed when the parameter goes out of scope.
      return 0;
    case ChildAction::Refuse:
      Log(4, __func__, "unknown box: %u", child->type);
      return -1;
  }
  return -1;
}

// The outer switch is on this container's own type, t is the child's. Slot marks children that may
// occur once and are looked up by key, Append keeps the rest in file order, and Discard drops
// them. No case here refuses a child, so unknown boxes don't fail these containers.
ChildRule TableContainer::rule(uint32_t t) const {
  using A = ChildAction;
  switch (type) {
    case Mp4Fourcc("moov"):
      if (t == Mp4Fourcc("mvhd") || t == Mp4Fourcc("meta") || t == Mp4Fourcc("udta")) return {A::Slot, t};
      if (t == Mp4Fourcc("trak")) return {A::Append};  // tracks stay in file order among the others
      if (t == Mp4Fourcc("iods")) return {A::Discard};
      return {A::Append};
    case Mp4Fourcc("trak"):
      if (t == Mp4Fourcc("tkhd") || t == Mp4Fourcc("tref") || t == Mp4Fourcc("edts") || t == Mp4Fourcc("mdia") ||
          t == Mp4Fourcc("udta") || t == Mp4Fourcc("meta"))
        return {A::Slot, t};
      return {A::Append};
    case Mp4Fourcc("edts"):
      if (t == Mp4Fourcc("elst")) return {A::Slot, t};
      return {A::Discard};
    case Mp4Fourcc("mdia"):
      if (t == Mp4Fourcc("mdhd") || t == Mp4Fourcc("hdlr") || t == Mp4Fourcc("minf")) return {A::Slot, t};
      return {A::Discard};
    case Mp4Fourcc("minf"):
      // The four media headers share one key, so a minf holds at most one of them. A lookup under
      // vmhd can return any of the four; the box's type tells which.
      if (t == Mp4Fourcc("vmhd") || t == Mp4Fourcc("smhd") || t == Mp4Fourcc("hmhd") || t == Mp4Fourcc("nmhd"))
        return {A::Slot, Mp4Fourcc("vmhd")};
      if (t == Mp4Fourcc("dinf") || t == Mp4Fourcc("stbl")) return {A::Slot, t};
      return {A::Discard};
    case Mp4Fourcc("dinf"):
      if (t == Mp4Fourcc("dref")) return {A::Slot, t};
      return {A::Discard};
    case Mp4Fourcc("stbl"):
      // Both size tables are read by StszBox and both offset tables by StcoBox, so a lookup under
      // the shared key works whichever form the file uses.
      if (t == Mp4Fourcc("stsz") || t == Mp4Fourcc("stz2")) return {A::Slot, Mp4Fourcc("stsz")};
      if (t == Mp4Fourcc("stco") || t == Mp4Fourcc("co64")) return {A::Slot, Mp4Fourcc("stco")};
      if (t == Mp4Fourcc("stsd") || t == Mp4Fourcc("stts") || t == Mp4Fourcc("ctts") || t == Mp4Fourcc("stsc") ||
          t == Mp4Fourcc("stss") || t == Mp4Fourcc("stsh") || t == Mp4Fourcc("padb"))
        return {A::Slot, t};
      return {A::Discard};
    case Mp4Fourcc("udta"):
      // A repeated meta replaces the earlier one here, while in moov or trak it is an error.
      if (t == Mp4Fourcc("meta")) return {A::SlotReplace, t};
      return {A::Append};
  }
  return {A::Append};
}

// Refuse makes addChild return -1, which fails the whole parse, so a new child type must be listed
// here before files carrying it can be read. An mp4v entry takes esds and drops btrt; other visual
// entries keep the boxes listed below, btrt included.
ChildRule VisualEntry::rule(uint32_t t) const {
  if (type == Mp4Fourcc("mp4v")) {
    if (t == Mp4Fourcc("btrt")) return {ChildAction::Discard};
    return t == Mp4Fourcc("esds") ? ChildRule{ChildAction::Slot, t} : ChildRule{ChildAction::Refuse};
  }
  if (t == Mp4Fourcc("avcC") || t == Mp4Fourcc("btrt") || t == Mp4Fourcc("colr") || t == Mp4Fourcc("m4ds") ||
      t == Mp4Fourcc("pasp") || t == Mp4Fourcc("uuid"))
    return {ChildAction::Slot, t};
  return {ChildAction::Refuse};
}

int VisualEntry::readHeader(mp4_bs& bs, uint64_t end) {
  // One check covers all fixed fields: 6 + 2 + 16 + 2 + 2 + 4 + 4 + 4 + 2 + 32 + 2 + 2 = 78 bytes.
  // Adding a read below means raising it.
  if (!Have(bs, end, 78)) {
    Log(1, __func__, "visual sample entry read failed");
    return -1;
  }
  bs.skip(6);
  data_reference_index = bs.read_u16();
  bs.skip(2 + 2 + 12);
  width = bs.read_u16();
  height = bs.read_u16();
  horizresolution = bs.read_u32();
  vertresolution = bs.read_u32();
  bs.skip(4);
  frame_count = bs.read_u16();
  bs.read_block(reinterpret_cast<uint8_t*>(compressorname), 32);
  // The file's 32 bytes need not contain a terminator, so one is placed behind them.
  compressorname[32] = 0;
  // This is a value stored in the file, not the nesting depth passed to read().
  depth_ = bs.read_u16();
  bs.skip(2);
  Log(4, __func__, "width: %d, height: %d, frames_count: %d", width, height, frame_count);
  return 0;
}

// Current muxers (FFmpeg among them) put a bit-rate box beside the elementary-stream box; it carries
// nothing the reader needs, so it is passed over rather than failing the file.
ChildRule AudioEntry::rule(uint32_t t) const {
  if (t == Mp4Fourcc("btrt")) return {ChildAction::Discard};
  return t == Mp4Fourcc("esds") ? ChildRule{ChildAction::Slot, t} : ChildRule{ChildAction::Refuse};
}

int AudioEntry::readHeader(mp4_bs& bs, uint64_t end) {
  // The fields common to all versions take 6 + 2 + 2 + 2 + 4 + 2 + 2 + 4 + 4 = 28 bytes.
  if (!Have(bs, end, 28)) {
    Log(1, __func__, "audio sample entry read failed");
    return -1;
  }
  bs.skip(6);
  data_reference_index = bs.read_u16();
  entry_version = bs.read_u16();
  revision = bs.read_u16();
  vendor = bs.read_u32();
  channelcount = bs.read_u16();
  samplesize = bs.read_u16();
  bs.skip(4);
  // Kept as the raw 16.16 fixed-point value: 44100 Hz is stored as 0xAC440000, so the rate is in
  // the upper 16 bits.
  samplerate = bs.read_u32();
  Log(4, __func__, "channelcount: %d, samplesize: %d", channelcount, samplesize);
  // Versions 1 and 2 put more fields ahead of the child boxes. They have to be consumed here, or
  // readChildren would take them for a box header.
  switch (entry_version) {
    case 0:
      return 0;
    case 1:  // samples per packet, bytes per packet, bytes per frame, bytes per sample
      if (!Have(bs, end, 16)) {
        Log(1, __func__, "sound description version 1 cut short");
        return -1;
      }
      samples_per_packet = bs.read_u32();
      bytes_per_packet = bs.read_u32();
      bytes_per_frame = bs.read_u32();
      bytes_per_sample = bs.read_u32();
      return 0;
    case 2: {
      // Size of the description without extensions, rate (IEEE 754 double), channels, 0x7F000000, bits per
      // channel, format flags, bytes per packet, frames per packet.
      if (!Have(bs, end, 36)) {
        Log(1, __func__, "sound description version 2 cut short");
        return -1;
      }
      bs.read_u32();
      const uint64_t rateBits = bs.read_u64();
      v2_channels = bs.read_u32();
      bs.read_u32();
      bits_per_channel = bs.read_u32();
      format_flags = bs.read_u32();
      bytes_per_packet = bs.read_u32();
      frames_per_packet = bs.read_u32();
      double rate = 0;
      static_assert(sizeof rate == sizeof rateBits);
      // Copying the bits turns the integer into the double it encodes without breaking aliasing
      // rules: 0x40E5888000000000 becomes 44100.0.
      std::memcpy(&rate, &rateBits, sizeof rate);
      // Only a rate whose integer part fits the answer, and a channel count the codecs can take.
      if (!(rate >= 1.0 && rate < 4294967296.0) || v2_channels == 0 || v2_channels > 0xFFFF) {
        // The range test is negated so that a NaN, for which both comparisons are false, is
        // rejected too.
        Log(1, __func__, "sound description version 2 with rate %g, channels %u", rate, v2_channels);
        return -1;
      }
      // The fraction is cut off, and the range check keeps the conversion defined: 44100.7 gives
      // 44100.
      v2_rate = uint32_t(rate);
      return 0;
    }
    default:
      // Without knowing how long the extra fields are, the start of the children can't be found,
      // so the entry fails.
      Log(1, __func__, "unknown sound description version %d", entry_version);
      return -1;
  }
}

ChildRule Mp4sEntry::rule(uint32_t t) const {
  return t == Mp4Fourcc("esds") ? ChildRule{ChildAction::Slot, t} : ChildRule{ChildAction::Refuse};
}

int Mp4sEntry::readHeader(mp4_bs& bs, uint64_t end) {
  if (!Have(bs, end, 8)) return -1;
  bs.skip(6);
  data_reference_index = bs.read_u16();
  return 0;
}

int RtpEntry::readHeader(mp4_bs& bs, uint64_t end) {
  // 6 + 2 + 2 + 2 + 4 = 16 bytes.
  if (!Have(bs, end, 16)) return -1;
  bs.skip(6);
  data_reference_index = bs.read_u16();
  hint_track_version = bs.read_u16();
  highest_compatible_version = bs.read_u16();
  max_packet_size = bs.read_u32();
  return 0;
}

// A second hdlr is an error, a later ilst takes the place of an earlier one, and everything else
// is kept in order.
ChildRule MetaBox::rule(uint32_t t) const {
  if (t == Mp4Fourcc("hdlr")) return {ChildAction::Slot, t};
  if (t == Mp4Fourcc("ilst")) return {ChildAction::SlotReplace, t};
  return {ChildAction::Append};
}

int StblBox::read(mp4_bs& bs, uint64_t end, int depth) {
  // The check below needs two sibling tables that may come in either order, so it waits until all
  // children are read.
  const int status = TableContainer::read(bs, end, depth);
  if (status != 0) return status;
  const auto* stsz = slotAs<StszBox>(Mp4Fourcc("stsz"));
  const auto* stss = slotAs<StssBox>(Mp4Fourcc("stss"));
  // With either table absent there is nothing to compare, and the box is accepted.
  if (stsz == nullptr || stss == nullptr) return 0;
  // Sync sample numbers count from 1.
  for (uint32_t n : stss->numbers)
    if (n == 0 || n > stsz->sample_count) {
      // With 100 samples, numbers 1 to 100 pass while 0 and 101 fail the table.
      Log(1, __func__, "sync sample %u outside the %u samples", n, stsz->sample_count);
      return -1;
    }
  return 0;
}

int MetaBox::readHeader(mp4_bs& bs, uint64_t end) {
  if (!Have(bs, end, 4)) return -1;
  flags = bs.read_u24();
  version = bs.read_u8();
  return 0;
}

// ---- leaves ----

int SkipBox::read(mp4_bs& bs, uint64_t end, int) {
  // Used for each type without a reader of its own, mdat included. Only the length is recorded;
  // the bytes are not kept.
  const uint64_t payload = end - bs.position();
  if (payload >= k4GiB) return -1;
  if (payload == 0) return 0;
  Log(4, __func__, "skip %llu data", static_cast<unsigned long long>(payload));
  bs.skip(payload);
  skipped = payload;
  return 0;
}

int FtypBox::read(mp4_bs& bs, uint64_t end, int) {
  if (!Have(bs, end, 8)) return -1;
  // After the two fixed fields, brands are taken four bytes at a time; a remainder of 1 to 3 bytes
  // is left for mp4_parse_box to skip.
  major_brand = bs.read_u32();
  minor_version = bs.read_u32();
  while (Have(bs, end, 4)) compatible_brands.push_back(bs.read_u32());
  return 0;
}

int MvhdBox::read(mp4_bs& bs, uint64_t end, int) {
  if (ReadFullHeader(*this, bs, end) != 0) {
    Log(1, __func__, "full box read failed");
    return -1;
  }
  // Version 1 has 64-bit times and duration: 8 + 8 + 4 + 8 = 28 bytes against 4 * 4 = 16. The
  // other 80 are 4 + 2 + 10 + 36 for the matrix + 24 + 4.
  if (!Have(bs, end, (version == 1 ? 28 : 16) + 80)) return -1;
  if (version == 1) {
    creation_time = bs.read_u64();
    modification_time = bs.read_u64();
    timescale = bs.read_u32();
    duration = bs.read_u64();
  } else {
    creation_time = bs.read_u32();
    modification_time = bs.read_u32();
    timescale = bs.read_u32();
    duration = bs.read_u32();
  }
  rate = bs.read_u32();
  volume = bs.read_u16();
  bs.skip(2 + 8);
  for (uint32_t& m : matrix) m = bs.read_u32();
  bs.skip(24);
  next_track_id = bs.read_u32();
  return 0;
}

int MdhdBox::read(mp4_bs& bs, uint64_t end, int) {
  if (ReadFullHeader(*this, bs, end) != 0) {
    Log(1, __func__, "full box read failed");
    return -1;
  }
  // The last 4 bytes are one padding bit, three 5-bit letters and a 16-bit field.
  if (!Have(bs, end, (version == 1 ? 28 : 16) + 4)) return -1;
  if (version == 1) {
    creation_time = bs.read_u64();
    modification_time = bs.read_u64();
    timescale = bs.read_u32();
    duration = bs.read_u64();
  } else {
    creation_time = bs.read_u32();
    modification_time = bs.read_u32();
    timescale = bs.read_u32();
    duration = bs.read_u32();
  }
  bs.read_bit();
  // Letters stay as the packed 5-bit codes, each being the lowercase letter minus 0x60: 0x55C4
  // gives 21, 14, 4, which is "und".
  for (uint8_t& c : language) c = uint8_t(bs.read_bits(5));
  bs.read_u16();
  return 0;
}

int TkhdBox::read(mp4_bs& bs, uint64_t end, int) {
  if (ReadFullHeader(*this, bs, end) != 0) return -1;
  // The version-dependent part is 8 + 8 + 4 + 4 + 8 = 32 bytes, or 5 * 4 = 20. The common part is
  // 8 + 4 * 2 + 36 + 8 = 60.
  if (!Have(bs, end, (version == 1 ? 32 : 20) + 60)) return -1;
  if (version == 1) {
    creation_time = bs.read_u64();
    modification_time = bs.read_u64();
    track_ID = bs.read_u32();
    bs.skip(4);
    duration = bs.read_u64();
  } else {
    creation_time = bs.read_u32();
    modification_time = bs.read_u32();
    track_ID = bs.read_u32();
    bs.skip(4);
    duration = bs.read_u32();
  }
  bs.skip(8);
  layer = bs.read_u16();
  alternate_group = bs.read_u16();
  volume = bs.read_u16();
  bs.skip(2);
  for (uint32_t& m : matrix) m = bs.read_u32();
  // Width and height are raw 16.16 fixed-point values: 1920 is stored as 0x07800000.
  width = bs.read_u32();
  height = bs.read_u32();
  Log(4, __func__, "track_ID: %u, duration: %llu", track_ID, static_cast<unsigned long long>(duration));
  return 0;
}

// Reads a table's entry count and checks that that many entries of the size fit in the payload.
static int ReadEntryCount(mp4_box& box, mp4_bs& bs, uint64_t end, uint64_t entrySize, uint32_t* count) {
  if (ReadFullHeader(box, bs, end) != 0) {
    Log(1, "ReadEntryCount", "full box read failed");
    return -1;
  }
  if (!Have(bs, end, 4)) return -1;
  *count = bs.read_u32();
  // This bounds the vectors callers size from the count by the bytes really present. The product
  // must be 64-bit: 0x20000001 entries of 8 bytes would wrap to 8 in 32 bits and pass.
  if (!Have(bs, end, uint64_t(*count) * entrySize)) {
    Log(1, "ReadEntryCount", "entry count %u does not fit the box", *count);
    return -1;
  }
  return 0;
}

int ElstBox::read(mp4_bs& bs, uint64_t end, int) {
  uint32_t count = 0;
  if (ReadFullHeader(*this, bs, end) != 0 || !Have(bs, end, 4)) return -1;
  count = bs.read_u32();
  // The entry size depends on the version, which is known only once the full header is read, so
  // ReadEntryCount can't be used. Entries take 8 + 8 + 2 + 2 = 20 or 4 + 4 + 2 + 2 = 12 bytes.
  const uint64_t entrySize = version == 1 ? 20 : 12;
  if (!Have(bs, end, uint64_t(count) * entrySize)) return -1;
  entries.resize(count);
  for (ElstEntry& e : entries) {
    e.segment_duration = version == 1 ? bs.read_u64() : bs.read_u32();
    e.media_time = version == 1 ? bs.read_u64() : bs.read_u32();
    e.media_rate_integer = bs.read_u16();
    e.media_rate_fraction = bs.read_u16();
  }
  return 0;
}

int HdlrBox::read(mp4_bs& bs, uint64_t end, int) {
  if (ReadFullHeader(*this, bs, end) != 0) {
    Log(1, __func__, "full box read failed");
    return -1;
  }
  if (!Have(bs, end, 20)) return -1;
  bs.skip(4);
  handler_type = bs.read_u32();
  bs.skip(12);
  const uint64_t left = end - bs.position();
  if (left > 0) {
    std::vector<uint8_t> bytes(left);
    bs.read_block(bytes.data(), bytes.size());
    // The name ends at the first zero byte or, if there is none, at the end of the payload.
    name.assign(reinterpret_cast<const char*>(bytes.data()), strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  return 0;
}

int MediaHeaderBox::read(mp4_bs& bs, uint64_t end, int) {
  if (ReadFullHeader(*this, bs, end) != 0) {
    Log(1, __func__, "full box read failed");
    return -1;
  }
  // Field widths in bits, by box type. An nmhd matches none of them, so it needs no bytes and
  // leaves fields empty.
  std::vector<int> widths;
  if (type == Mp4Fourcc("vmhd")) widths = {16, 16, 16, 16};
  else if (type == Mp4Fourcc("smhd")) widths = {16, 16};
  else if (type == Mp4Fourcc("hmhd")) widths = {16, 16, 32, 32, 32};
  // For hmhd this adds up to 2 + 2 + 4 + 4 + 4 = 16 bytes.
  uint64_t need = 0;
  for (int w : widths) need += uint64_t(w / 8);
  if (!Have(bs, end, need)) return -1;
  for (int w : widths) fields.push_back(bs.read_bits(w));
  return 0;
}

int DrefBox::read(mp4_bs& bs, uint64_t end, int depth) {
  uint32_t count = 0;
  // Every entry is a box of at least 8 bytes.
  if (ReadEntryCount(*this, bs, end, 8, &count) != 0) return -1;
  // The count decides how many boxes are read, not the end of the payload. The 8 bytes per entry
  // checked above are only a minimum, so each parse checks its own size again.
  for (uint32_t i = 0; i < count; ++i) {
    Mp4BoxPtr entry;
    if (mp4_parse_box(&entry, bs, end, depth) != 0) return -1;
    entries.push_back(std::move(entry));
  }
  return 0;
}

int UrlBox::read(mp4_bs& bs, uint64_t end, int) {
  if (ReadFullHeader(*this, bs, end) != 0) {
    Log(1, __func__, "full box read failed");
    return -1;
  }
  // Holds everything after the full header, for both types.
  data.resize(end - bs.position());
  if (!data.empty()) bs.read_block(data.data(), data.size());
  if (type == Mp4Fourcc("urn ")) {
    // An urn box stores a name, a zero byte and then a location. The empty case is handled apart
    // because data() may then be null.
    const void* nul = data.empty() ? nullptr : std::memchr(data.data(), 0, data.size());
    if (nul == nullptr) {
      Log(1, __func__, "can't get location string");
      return -1;
    }
    // Index of the first byte after the terminator: for "ab", zero, "cd" it is 3. When the zero is
    // the last byte, it equals data.size(), meaning an empty location.
    location = size_t(static_cast<const uint8_t*>(nul) - data.data()) + 1;
  }
  return 0;
}

int AvcCBox::read(mp4_bs& bs, uint64_t end, int) {
  if (!Have(bs, end, 6)) return -1;
  configuration_version = bs.read_u8();
  profile_indication = bs.read_u8();
  profile_compatibility = bs.read_u8();
  level_indication = bs.read_u8();
  bs.read_bits(6);
  // The file stores the length size minus one, so 3 means 4-byte NAL lengths. The bit reads around
  // it come in groups of 8 (6 + 2, then 3 + 5), which keeps the following byte reads aligned.
  nal_unit_size = uint8_t(bs.read_bits(2) + 1);
  bs.read_bits(3);
  const uint32_t spsCount = bs.read_bits(5);
  // Reads n length-prefixed parameter sets, checking the prefix and then the body. On false, sets
  // already read remain in the vector, but the caller fails the box.
  auto readSets = [&](uint32_t n, std::vector<std::vector<uint8_t>>& sets) {
    for (uint32_t i = 0; i < n; ++i) {
      if (!Have(bs, end, 2)) return false;
      const uint16_t length = bs.read_u16();
      if (!Have(bs, end, length)) return false;
      std::vector<uint8_t> set(length);
      if (length > 0) bs.read_block(set.data(), length);
      sets.push_back(std::move(set));
    }
    return true;
  };
  // The count of the second list lies behind the first list, so its byte can only be checked now.
  // Anything after both lists is skipped by mp4_parse_box.
  if (!readSets(spsCount, sps) || !Have(bs, end, 1)) return -1;
  const uint32_t ppsCount = bs.read_u8();
  if (!readSets(ppsCount, pps)) return -1;
  return 0;
}

int EsdsBox::read(mp4_bs& bs, uint64_t end, int depth) {
  if (ReadFullHeader(*this, bs, end) != 0) return -1;
  // An esds with nothing after its full header is accepted and leaves descriptor null, so users
  // have to test it.
  if (bs.position() < end && mp4_parse_descriptor(&descriptor, bs, end, depth) != 0) {
    Log(4, __func__, "parse descriptor failed");
    return -1;
  }
  return 0;
}

// Also reads ctts, which has the same layout; there the second value is a composition offset, not
// a duration.
int SttsBox::read(mp4_bs& bs, uint64_t end, int) {
  uint32_t count = 0;
  if (ReadEntryCount(*this, bs, end, 8, &count) != 0) return -1;
  entries.resize(count);
  for (SttsEntry& e : entries) {
    e.count = bs.read_u32();
    e.delta = bs.read_u32();
  }
  return 0;
}

int StscBox::read(mp4_bs& bs, uint64_t end, int) {
  uint32_t count = 0;
  if (ReadEntryCount(*this, bs, end, 12, &count) != 0) return -1;
  entries.resize(count);
  // Starting from 0 rejects a first_chunk of 0 with the same test that demands strictly rising
  // values: 1, 5, 5 fails at the third entry.
  uint32_t previousFirst = 0;
  for (StscEntry& e : entries) {
    e.first_chunk = bs.read_u32();
    e.samples_per_chunk = bs.read_u32();
    e.sample_description_index = bs.read_u32();
    // The chunk lookup divides by the samples per chunk and counts runs between first chunks.
    if (e.samples_per_chunk == 0 || e.first_chunk <= previousFirst) {
      Log(1, __func__, "bad entry: first_chunk: %u, sample_per_chunk: %u", e.first_chunk, e.samples_per_chunk);
      return -1;
    }
    previousFirst = e.first_chunk;
  }
  return 0;
}

int StszBox::read(mp4_bs& bs, uint64_t end, int) {
  if (ReadFullHeader(*this, bs, end) != 0 || !Have(bs, end, 8)) return -1;
  if (type == Mp4Fourcc("stz2")) {
    bs.read_u24();
    field_size = bs.read_u8();
    sample_count = bs.read_u32();
    if (field_size != 4 && field_size != 8 && field_size != 16) return -1;
    // Rounds up to whole bytes: 3 samples of 4 bits are 12 bits, and (12 + 7) / 8 = 2.
    if (!Have(bs, end, (uint64_t(sample_count) * field_size + 7) / 8)) return -1;
    sizes.resize(sample_count);
    for (uint32_t& s : sizes) s = bs.read_bits(field_size);
    // An odd number of 4-bit sizes ends in mid-byte; reading the padding brings the stream back to
    // a byte boundary.
    if (sample_count % 2 == 1 && field_size == 4) bs.read_bits(4);
    return 0;
  }
  sample_size = bs.read_u32();
  sample_count = bs.read_u32();
  // A non-zero size applies to every sample. The file then carries no table, and sizes stays
  // empty.
  if (sample_size != 0) return 0;
  if (!Have(bs, end, uint64_t(sample_count) * 4)) return -1;
  sizes.resize(sample_count);
  for (uint32_t& s : sizes) s = bs.read_u32();
  return 0;
}

// The index counts from 0, unlike the sync sample numbers, which count from 1. Out of range gives
// 0. Use this instead of sizes, which has no entries when one size covers all samples.
uint32_t StszBox::sizeOf(uint32_t index) const {
  if (index >= sample_count) return 0;
  return sample_size != 0 ? sample_size : sizes[index];
}

int StcoBox::read(mp4_bs& bs, uint64_t end, int) {
  // Both widths end up as 64-bit offsets, so users need not know which box the file had.
  const bool wide = type == Mp4Fourcc("co64");
  uint32_t count = 0;
  if (ReadEntryCount(*this, bs, end, wide ? 8 : 4, &count) != 0) return -1;
  offsets.resize(count);
  for (uint64_t& o : offsets) o = wide ? bs.read_u64() : bs.read_u32();
  return 0;
}

// Numbers are not range-checked here because the sample count is in a sibling box; StblBox::read
// does that.
int StssBox::read(mp4_bs& bs, uint64_t end, int) {
  uint32_t count = 0;
  if (ReadEntryCount(*this, bs, end, 4, &count) != 0) return -1;
  numbers.resize(count);
  for (uint32_t& n : numbers) n = bs.read_u32();
  return 0;
}

int StshBox::read(mp4_bs& bs, uint64_t end, int) {
  uint32_t count = 0;
  if (ReadEntryCount(*this, bs, end, 8, &count) != 0) return -1;
  // The two vectors run in parallel: the same index in both forms one pair.
  shadowed.resize(count);
  sync.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    shadowed[i] = bs.read_u32();
    sync[i] = bs.read_u32();
  }
  return 0;
}

int U32LeafBox::read(mp4_bs& bs, uint64_t end, int) {
  if (!Have(bs, end, 4)) return -1;
  value = bs.read_u32();
  return 0;
}

int IlstBox::read(mp4_bs& bs, uint64_t end, int) {
  while (bs.position() < end) {
    const uint64_t itemStart = bs.position();
    // 24 bytes are the item's size and type (8), the inner data box's size and type (8), the type
    // indicator (4) and the locale (4).
    if (!Have(bs, end, 24)) return -1;
    IlstItem item;
    const uint32_t itemSize = bs.read_u32();
    item.type = bs.read_u32();
    const uint32_t dataSize = bs.read_u32();
    bs.read_u32();
    item.type_indicator = bs.read_u32();
    item.locale = bs.read_u32();
    // An item must cover its own header and its data box, and fit in the list: a zero size would never
    // advance.
    if (itemSize < 24 || itemSize > end - itemStart || dataSize < 16 || uint64_t(dataSize) - 16 > itemSize - 24) {
      Log(1, __func__, "bad item: size %u, data size %u", itemSize, dataSize);
      return -1;
    }
    // The tests above run left to right, so neither subtraction can wrap. A 5-byte value has a
    // data size of 21 and an item size of at least 29.
    item.value_length = dataSize - 16;
    // One extra zero byte follows the value so that text can be read as a C string; value_length
    // does not count it.
    item.value.assign(item.value_length + 1, 0);
    if (item.value_length > 0) bs.read_block(item.value.data(), item.value_length);
    // Moves to the next item past whatever follows the value inside this one.
    bs.skip(itemSize - 24 - item.value_length);
    items.push_back(std::move(item));
  }
  return 0;
}

int StsdBox::read(mp4_bs& bs, uint64_t end, int depth) {
  uint32_t count = 0;
  // 8 is the smallest box size, so this only caps the count; mp4_parse_box checks each entry's
  // real size.
  if (ReadEntryCount(*this, bs, end, 8, &count) != 0) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    Mp4BoxPtr entry;
    if (mp4_parse_box(&entry, bs, end, depth) != 0) {
      Log(1, __func__, "parse box failed");
      return -1;
    }
    const uint32_t t = entry->type;
    const bool known = t == Mp4Fourcc("avc1") || t == Mp4Fourcc("mp4a") || t == Mp4Fourcc("mp4s") ||
                       t == Mp4Fourcc("mp4v") || t == Mp4Fourcc("rtp ");
    // Known entries enforce their own minimum in their readers, but an unknown one went through
    // SkipBox, which accepts an empty payload. The size includes the 8-byte header, hence 16.
    if (!known && entry->size < 16) {  // an unknown entry needs at least 8 payload bytes
      Log(1, __func__, "add child box failed");
      return -1;
    }
    entries.push_back(std::move(entry));
  }
  return 0;
}

}  // namespace mp4

// ---- the box parser ----

using namespace mp4;

// Writes four characters, high byte first, and a terminator, so the buffer needs 5 bytes. Bytes
// outside printable ASCII become dots: 0xA96E616D gives ".nam".
int mp4_type_to_text(uint32_t type, char* buffer, size_t length) {
  if (buffer == nullptr || length < 5) return -1;
  for (int i = 0; i < 4; ++i) {
    const char c = char(type >> (24 - 8 * i));
    buffer[i] = (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  buffer[4] = 0;
  return 0;
}

// Never returns null, since unknown types get a SkipBox; mp4_parse_box relies on that. A type
// listed in a rule() but not here is kept only as a skipped length.
Mp4BoxPtr mp4_box_create_by_type(uint32_t type) {
  Mp4BoxPtr box;
  switch (type) {
    case Mp4Fourcc("ftyp"): box = std::make_unique<FtypBox>(); break;
    case Mp4Fourcc("moov"): case Mp4Fourcc("trak"): case Mp4Fourcc("edts"): case Mp4Fourcc("mdia"):
    case Mp4Fourcc("minf"): case Mp4Fourcc("dinf"): case Mp4Fourcc("udta"):
      box = std::make_unique<TableContainer>();
      break;
    case Mp4Fourcc("stbl"): box = std::make_unique<StblBox>(); break;
    case Mp4Fourcc("mvhd"): box = std::make_unique<MvhdBox>(); break;
    case Mp4Fourcc("tkhd"): box = std::make_unique<TkhdBox>(); break;
    case Mp4Fourcc("elst"): box = std::make_unique<ElstBox>(); break;
    case Mp4Fourcc("mdhd"): box = std::make_unique<MdhdBox>(); break;
    case Mp4Fourcc("hdlr"): box = std::make_unique<HdlrBox>(); break;
    case Mp4Fourcc("vmhd"): case Mp4Fourcc("smhd"): case Mp4Fourcc("hmhd"): case Mp4Fourcc("nmhd"):
      box = std::make_unique<MediaHeaderBox>();
      break;
    case Mp4Fourcc("dref"): box = std::make_unique<DrefBox>(); break;
    case Mp4Fourcc("url "): case Mp4Fourcc("urn "): box = std::make_unique<UrlBox>(); break;
    case Mp4Fourcc("stsd"): box = std::make_unique<StsdBox>(); break;
    case Mp4Fourcc("avc1"): case Mp4Fourcc("mp4v"): box = std::make_unique<VisualEntry>(); break;
    case Mp4Fourcc("mp4a"): box = std::make_unique<AudioEntry>(); break;
    case Mp4Fourcc("mp4s"): box = std::make_unique<Mp4sEntry>(); break;
    case Mp4Fourcc("rtp "): box = std::make_unique<RtpEntry>(); break;
    case Mp4Fourcc("avcC"): box = std::make_unique<AvcCBox>(); break;
    case Mp4Fourcc("esds"): box = std::make_unique<EsdsBox>(); break;
    case Mp4Fourcc("stts"): case Mp4Fourcc("ctts"): box = std::make_unique<SttsBox>(); break;
    case Mp4Fourcc("stsc"): box = std::make_unique<StscBox>(); break;
    case Mp4Fourcc("stsz"): case Mp4Fourcc("stz2"): box = std::make_unique<StszBox>(); break;
    case Mp4Fourcc("stco"): case Mp4Fourcc("co64"): box = std::make_unique<StcoBox>(); break;
    case Mp4Fourcc("stss"): box = std::make_unique<StssBox>(); break;
    case Mp4Fourcc("stsh"): box = std::make_unique<StshBox>(); break;
    case Mp4Fourcc("meta"): box = std::make_unique<MetaBox>(); break;
    case Mp4Fourcc("ilst"): box = std::make_unique<IlstBox>(); break;
    case Mp4Fourcc("tims"): case Mp4Fourcc("tsro"): case Mp4Fourcc("snro"): box = std::make_unique<U32LeafBox>(); break;
    default: box = std::make_unique<SkipBox>(); break;  // free, skip, mdat, tref, btrt, m4ds, padb, unknown
  }
  // Must be set before read(): TableContainer's rules and the readers shared by several types
  // branch on it.
  box->type = type;
  return box;
}

// Reads one box that must lie within limit, the end of its parent. On success out owns the box and
// the position is exactly at its end, which is what lets callers read boxes in a row. On failure
// out is null and the position is undefined for further parsing.
int mp4_parse_box(Mp4BoxPtr* out, mp4_bs& bs, uint64_t limit, int depth) {
  out->reset();
  // Checked before any byte is read. Starting from depth 0, levels 0 to 15 are accepted.
  if (depth >= kMaxBoxDepth) {
    Log(1, __func__, "boxes nested too deep");
    return -1;
  }
  const uint64_t start = bs.position();
  if (!Have(bs, limit, 8)) return -1;
  uint64_t size = bs.read_u32();
  const uint32_t type = bs.read_u32();
  uint32_t header = 8;
  char text[5];
  mp4_type_to_text(type, text, sizeof text);
  Log(4, __func__, "size: %llu, type: %s", static_cast<unsigned long long>(size), text);
  // A size of 1 announces a 64-bit size after the type, which makes the header 16 bytes.
  if (size == 1) {
    if (!Have(bs, limit, 8)) return -1;
    size = bs.read_u64();
    header = 16;
  } else if (size == 0) {
    // A box starting at 1000 in a 5000-byte file gets size 4000. Inside a parent that ends
    // earlier, the payload check below rejects it.
    size = bs.size() - start;  // to the end of the file
  }
  uint8_t userType[16] = {};
  if (type == Mp4Fourcc("uuid")) {
    if (!Have(bs, limit, 16)) return -1;
    bs.read_block(userType, 16);
    // The extended type counts as header, giving 24 bytes, or 32 with a 64-bit size.
    header += 16;
  }
  // Has to come before the subtraction: a size of 7 minus a header of 8 would wrap to a huge
  // payload.
  if (size < header) {
    Log(1, __func__, "box size(%lld) < box header size(%d)", static_cast<long long>(size), header);
    return -1;
  }
  const uint64_t payload = size - header;
  if (!Have(bs, limit, payload)) {
    Log(1, __func__, "box %s runs past its parent or the file", text);
    return -1;
  }
  // The readers check their fields against this end, so a child can't claim bytes beyond its own
  // box.
  const uint64_t end = bs.position() + payload;
  Mp4BoxPtr box = mp4_box_create_by_type(type);
  std::memcpy(box->user_type, userType, 16);
  const int status = box->read(bs, end, depth + 1);
  if (status != 0) {
    Log(1, __func__, "read failed");
    // Turns a positive status into -1, so failure is negative for callers.
    return status < 0 ? status : -1;
  }
  // Each box is consumed exactly: a reader that went past its payload fails, bytes it left are skipped.
  if (bs.position() > end) {
    Log(1, __func__, "%s read past its box", text);
    return -1;
  }
  if (bs.position() < end) bs.seek(end);
  // The full size with header, which StsdBox tests for unknown entries.
  box->size = size;
  *out = std::move(box);
  return 0;
}

// ---- descriptors ----

namespace {

struct DefaultDescr : mp4_default_descr {};

int ReadDescriptorBody(mp4_descr& d, mp4_bs& bs, uint64_t end, int depth);

// Reads descriptors until the parent's end and attaches them by tag. It recurses through
// mp4_parse_descriptor and ReadDescriptorBody, which raise and check the depth.
int ReadChildDescriptors(mp4_descr& parent, mp4_bs& bs, uint64_t end, int depth) {
  while (bs.position() < end) {
    std::unique_ptr<mp4_descr> child;
    if (mp4_parse_descriptor(&child, bs, end, depth) != 0) {
      Log(1, __func__, "parse descriptor failed");
      return -1;
    }
    if (auto* es = dynamic_cast<mp4_es_descr*>(&parent)) {
      // Each of these tags may occur once in an ES descriptor; a repeat fails the parse.
      std::unique_ptr<mp4_descr>* slot = child->tag == 4    ? &es->dec_config_descr
                                         : child->tag == 6  ? &es->sl_config_descr
                                         : child->tag == 67 ? &es->lang_descr
                                                            : nullptr;
      // The child's bytes are already consumed, so dropping it doesn't disturb the loop.
      if (slot == nullptr) continue;  // discarded
      if (*slot != nullptr) {
        Log(1, __func__, "add child failed");
        return -1;
      }
      *slot = std::move(child);
    } else if (auto* dc = dynamic_cast<mp4_dec_config_descr*>(&parent)) {
      // A decoder configuration is stricter than an ES descriptor: tag 5 once, tag 20 any number
      // of times, and any other tag is an error.
      if (child->tag == 5) {
        if (dc->dec_specific_info != nullptr) {
          Log(1, __func__, "dec_specific_info isn't NULL");
          return -1;
        }
        dc->dec_specific_info = std::move(child);
      } else if (child->tag == 20) {
        dc->profile_level_indication_index.push_back(std::move(child));
      } else {
        Log(4, __func__, "unsupport descr");
        return -1;
      }
    }
  }
  return 0;
}

int ReadDescriptorBody(mp4_descr& d, mp4_bs& bs, uint64_t end, int depth) {
  if (auto* es = dynamic_cast<mp4_es_descr*>(&d)) {
    // Two bytes of id and one byte holding the flags and priority (1 + 1 + 1 + 5 bits).
    if (!Have(bs, end, 3)) return -1;
    es->es_id = bs.read_u16();
    es->stream_dependence_flag = uint8_t(bs.read_bit());
    es->url_flag = uint8_t(bs.read_bit());
    es->ocr_stream_flag = uint8_t(bs.read_bit());
    es->stream_priority = uint8_t(bs.read_bits(5));
    // The flags decide which of the next fields exist, so each is checked on its own, and their
    // order is that of the stream.
    if (es->stream_dependence_flag) {
      if (!Have(bs, end, 2)) return -1;
      es->depends_on_es_id = bs.read_u16();
    }
    if (es->url_flag) {
      if (!Have(bs, end, 1)) return -1;
      es->url_length = bs.read_u8();
      if (!Have(bs, end, es->url_length)) return -1;
      es->url.resize(es->url_length);
      if (es->url_length > 0) bs.read_block(reinterpret_cast<uint8_t*>(es->url.data()), es->url_length);
    }
    if (es->ocr_stream_flag) {
      if (!Have(bs, end, 2)) return -1;
      es->ocr_es_id = bs.read_u16();
    }
    return ReadChildDescriptors(d, bs, end, depth);
  }
  if (auto* dc = dynamic_cast<mp4_dec_config_descr*>(&d)) {
    // 1 + 1 + 3 + 4 + 4 = 13 bytes; the second byte is split into 6 + 1 + 1 bits.
    if (!Have(bs, end, 13)) return -1;
    dc->object_type_indication = bs.read_u8();
    dc->stream_type = uint8_t(bs.read_bits(6));
    dc->up_stream = uint8_t(bs.read_bit());
    bs.read_bit();
    dc->buffer_size_db = bs.read_u24();
    dc->max_bitrate = bs.read_u32();
    dc->avg_bitrate = bs.read_u32();
    return ReadChildDescriptors(d, bs, end, depth);
  }
  // The cast holds because mp4_parse_descriptor creates just three types and the other two have
  // returned above. The payload is kept raw, which is how the tag 5 decoder data is stored.
  auto& def = static_cast<mp4_default_descr&>(d);
  def.data.resize(end - bs.position());
  if (!def.data.empty()) bs.read_block(def.data.data(), def.data.size());
  return 0;
}

}  // namespace

int mp4_parse_descriptor(std::unique_ptr<mp4_descr>* out, mp4_bs& bs, uint64_t limit, int depth) {
  out->reset();
  // Descriptors share the boxes' depth count. An esds reader runs at depth 16 at most, which still
  // leaves levels 16 to 23 for descriptors.
  if (depth >= kMaxBoxDepth + kMaxDescriptorDepth) return -1;
  if (!Have(bs, limit, 2)) return -1;
  const uint8_t tag = bs.read_u8();
  uint32_t size = 0;
  uint32_t header = 1;
  // The standard's size field takes at most four bytes of seven bits.
  for (;;) {
    if (header > 4 || !Have(bs, limit, 1)) {
      Log(1, __func__, "descriptor size field too long");
      return -1;
    }
    const uint8_t b = bs.read_u8();
    ++header;
    // The high bit means another byte follows. 0x80 0x80 0x80 0x22 gives size 34 and header 5.
    // Four bytes carry 28 bits, so the shift can't overflow.
    size = size << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  Log(4, __func__, "tag: %d, size: %u, hdr_size: %u", tag, size, header);
  if (!Have(bs, limit, size)) {
    Log(1, __func__, "descriptor runs past its parent");
    return -1;
  }
  std::unique_ptr<mp4_descr> d;
  if (tag == 3) d = std::make_unique<mp4_es_descr>();
  else if (tag == 4) d = std::make_unique<mp4_dec_config_descr>();
  else d = std::make_unique<mp4_default_descr>();
  d->tag = tag;
  const uint64_t end = bs.position() + size;
  if (ReadDescriptorBody(*d, bs, end, depth + 1) != 0 || bs.position() > end) {
    Log(1, __func__, "read failed");
    return -1;
  }
  // Bytes the body reader left over are skipped, so the next sibling starts in the right place.
  if (bs.position() < end) bs.seek(end);
  // The stored size includes tag and size bytes, 34 + 5 = 39 in the example above, while the local
  // one is the payload alone.
  d->size = size + header;
  *out = std::move(d);
  return 0;
}
