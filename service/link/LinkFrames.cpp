#include "service/link/LinkFrames.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "service/link/LinkCrypto.h"

namespace protoframe {
namespace {

// A zlib stream ended as the writer ends it (header, a full or sync flush marker, an empty final block
// and the checksum) takes this many bytes besides the compressed data, so a shorter body cannot shrink.
constexpr size_t kStreamOverhead = 13;
constexpr size_t kSampleLength = 16;
constexpr size_t kSamples = 16;
// Bodies shorter than this fit one block of the small zlib state (memLevel 1: 128 symbols a block, a
// 256-entry hash) and deflate to the same stream as with the default state, without clearing its 64 KB
// hash table for each frame.
constexpr size_t kSmallBody = 127;
constexpr int kSmallMemLevel = 1;
// The empty final block in fixed codes that ends a stream after a flush.
constexpr std::array<uint8_t, 2> kStreamEnd = {0x03, 0x00};
// The length word has 31 bits for the body's length.
constexpr size_t kLongestBody = 0x7FFFFFFFu;
// Buffers grown past this by one large frame are given back after it.
constexpr size_t kKeptBuffer = 1u << 20;

void putBigEndian(uint8_t* out, uint32_t word) {
  out[0] = static_cast<uint8_t>(word >> 24);
  out[1] = static_cast<uint8_t>(word >> 16);
  out[2] = static_cast<uint8_t>(word >> 8);
  out[3] = static_cast<uint8_t>(word);
}

void trim(platform::Bytes& buffer) {
  if (buffer.size() > kKeptBuffer) platform::Bytes().swap(buffer);
}

// c * log2(c) for the counts a short body can have.
const std::array<double, kSmallBody + 1>& countBits() {
  static const auto table = [] {
    std::array<double, kSmallBody + 1> t{};
    for (size_t c = 2; c < t.size(); ++c) t[c] = static_cast<double>(c) * std::log2(static_cast<double>(c));
    return t;
  }();
  return table;
}

// Counts the bytes of p[0, n) into `counts` and answers their collision count: the sum of squared counts,
// grown by 2c + 1 as a count c becomes c + 1.
template <class Count>
uint64_t countBytes(const uint8_t* p, size_t n, Count* counts) {
  uint64_t collisions = 0;
  for (size_t i = 0; i < n; ++i) collisions += 2u * counts[p[i]]++ + 1u;
  return collisions;
}

// Whether `sampled` bytes with this collision count look uniformly random: m such bytes give m + m(m-1)/256
// on average; compare 256 times both sides, with 1.5 as 3/2.
bool looksRandom(uint64_t collisions, uint64_t sampled) {
  const uint64_t uniform = 256 * sampled + sampled * (sampled - 1);
  return 2 * 256 * collisions <= 3 * uniform;
}

// The 3-byte sequence at i as a number, byte by byte: for the last one in a body, where no fourth follows.
uint32_t lastGramAt(const uint8_t* body, size_t i) {
  return static_cast<uint32_t>(body[i]) | static_cast<uint32_t>(body[i + 1]) << 8 |
         static_cast<uint32_t>(body[i + 2]) << 16;
}

// An estimate, on the side of trying, of the one block zlib writes for a short body, in fixed codes and in
// codes of its own, from the bytes no earlier 3-byte sequence could cover (those go as literals) and the
// runs that could be (matches). A block of its own codes pays for them: a header growing with the distinct
// bytes and the gaps between them. `counts` holds the count of each byte value in the body; it is left
// holding the literals'.
bool mayShrinkWithCounts(const uint8_t* body, size_t length, uint8_t* counts) {
  // The 3-byte sequences met so far, by a hash of 256 heads: each head holds the last position (plus one)
  // whose sequence has that hash, each position the one before it with the same hash. A sequence is met
  // before when one of those holds the same three bytes.
  uint8_t heads[256];
  uint8_t earlier[kSmallBody];
  std::memset(heads, 0, sizeof heads);
  // The sequence at i as a number: one load where a fourth byte follows, as it does for every sequence
  // but the last.
  const auto gramAt = [body](size_t i) {
    if constexpr (std::endian::native == std::endian::little) {
      uint32_t word;
      std::memcpy(&word, body + i, 4);
      return word & 0xFFFFFFu;
    }
    return lastGramAt(body, i);
  };
  // A byte is covered once the sequence starting at it or at one of the two before it was met before; the
  // covered bytes, counted as each sequence is met, leave the literals. A run starts where the byte before
  // is not covered.
  size_t covered = 0, runs = 0;
  size_t coveredUntil = 0;
  const auto meet = [&](size_t i, uint32_t gram) {
    const uint32_t h = (gram * 2654435761u) >> 24;
    for (size_t p = heads[h]; p != 0; p = earlier[p - 1]) {
      if (gramAt(p - 1) == gram) {  // p - 1 < i: a fourth byte follows
        runs += coveredUntil < i;
        for (size_t j = std::max(i, coveredUntil); j < i + 3; ++j) --counts[body[j]];
        covered += i + 3 - std::max(i, coveredUntil);
        coveredUntil = i + 3;
        break;
      }
    }
    earlier[i] = heads[h];
    heads[h] = static_cast<uint8_t>(i + 1);
  };
  if (length >= 3) {
    for (size_t i = 0; i + 3 < length; ++i) meet(i, gramAt(i));
    meet(length - 3, lastGramAt(body, length - 3));
  }
  const size_t literals = length - covered;
  // The literals of 144 and above, whose fixed codes take 9 bits: the counts of those values, eight at a
  // time (eight counts of a short body add up to less than 256).
  size_t high = 0;
  for (size_t v = 144; v < 256; v += 8) {
    uint64_t eight;
    std::memcpy(&eight, counts + v, 8);
    high += static_cast<size_t>((eight * 0x0101010101010101u) >> 56);
  }
  // Fixed-code costs: block header, end of block and flush marker, 8 or 9 bits a literal, a match at least
  // 7 + 5 bits.
  const size_t fixedBits = 3 + 7 + 10 + 8 * literals + high + 12 * runs;
  // Besides the block: the zlib header, the flush marker, the final empty block and the checksum.
  constexpr size_t kAroundBlock = 12;
  if (kAroundBlock + fixedBits / 8 < length) return true;
  // Its own codes: the literals at their entropy, a header of 50 bits, 3 per distinct byte, 8 per gap of
  // three or more unused bytes and 2 per byte of a shorter gap, up to the end-of-block symbol (256).
  const auto& bits = countBits();
  double ownBits = 50 + 3 + 12.0 * static_cast<double>(runs) + bits[literals];
  int previous = -1;
  auto gap = [&](int symbol) {
    const int g = symbol - previous - 1;
    ownBits += g >= 3 ? 8 : 2 * g;
    previous = symbol;
  };
  // The values in use, from the counts eight at a time: the top bit of each byte of `nonzero` tells
  // whether that count is.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  for (int v = 0; v < 256; v += 8) {
    uint64_t eight;
    std::memcpy(&eight, counts + v, 8);
    if (std::endian::native != std::endian::little) eight = __builtin_bswap64(eight);
    for (uint64_t nonzero = (((eight & kLow7) + kLow7) | eight) & ~kLow7; nonzero; nonzero &= nonzero - 1) {
      const int symbol = v + std::countr_zero(nonzero) / 8;
      ownBits += 3 - bits[counts[symbol]];
      gap(symbol);
    }
  }
  gap(256);
  return kAroundBlock + static_cast<size_t>(ownBits + 7) / 8 < length;
}

// Both decisions over one count of a short body's bytes.
bool shortBodyWorthDeflating(const uint8_t* body, size_t length) {
  if (length <= kStreamOverhead) return false;
  uint8_t counts[256] = {};
  if (looksRandom(countBytes(body, length, counts), length)) return false;
  return mayShrinkWithCounts(body, length, counts);
}

}  // namespace

bool shortBodyMayShrink(const uint8_t* body, size_t length) {
  if (length >= kSmallBody) return true;
  uint8_t counts[256] = {};
  countBytes(body, length, counts);
  return mayShrinkWithCounts(body, length, counts);
}

void putLengthWord(uint8_t* out, uint32_t word) {
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 8);
  out[2] = static_cast<uint8_t>(word >> 16);
  out[3] = static_cast<uint8_t>(word >> 24);
}

uint32_t getLengthWord(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

bool worthDeflating(const uint8_t* body, size_t length) {
  if (length <= kStreamOverhead) return false;
  uint16_t counts[256] = {};
  uint64_t collisions = 0;
  uint64_t sampled = 0;
  if (length <= kSampleLength * kSamples) {
    collisions = countBytes(body, length, counts);
    sampled = length;
  } else {
    for (size_t s = 0; s < kSamples; ++s)
      collisions += countBytes(body + (length - kSampleLength) * s / (kSamples - 1), kSampleLength, counts);
    sampled = kSampleLength * kSamples;
  }
  return !looksRandom(collisions, sampled);
}

FrameWriter::FrameWriter() = default;

FrameWriter::~FrameWriter() {
  if (deflater_) deflateEnd(deflater_.get());
  if (smallDeflater_) deflateEnd(smallDeflater_.get());
}

bool FrameWriter::deflateShorter(const uint8_t* data, size_t length) {
  const bool small = length < kSmallBody;
  std::unique_ptr<z_stream>& deflater = small ? smallDeflater_ : deflater_;
  if (!deflater) {
    auto zs = std::make_unique<z_stream>();
    *zs = z_stream{};
    if (deflateInit2(zs.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS, small ? kSmallMemLevel : 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
      return false;
    deflater = std::move(zs);
  } else if (deflateReset(deflater.get()) != Z_OK) {
    return false;
  }
  // Room for one byte less than the input: a stream that does not fit is not worth sending.
  if (scratch_.size() < length - 1) scratch_.resize(length - 1);
  scratchLength_ = 0;
  z_stream& zs = *deflater;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(length);
  zs.next_out = scratch_.data();
  zs.avail_out = static_cast<uInt>(length - 1);
  // The front end's writer ends its data with a full flush, then finishes the stream. A sync flush writes
  // the same marker without forgetting the history, which nothing after it could use: same bytes, less work.
  if (::deflate(&zs, Z_SYNC_FLUSH) != Z_OK || zs.avail_in != 0 || zs.avail_out == 0) return false;
  // Finishing then adds an empty final block in fixed codes (its header and end-of-block code fill two
  // bytes, as the flush left the stream on a byte boundary) and the checksum of the input, high byte first.
  // Those bytes are written here: zlib would build its code trees once more only to choose that block.
  if (zs.avail_out < kStreamEnd.size() + 4) return false;
  uint8_t* end = zs.next_out;
  std::memcpy(end, kStreamEnd.data(), kStreamEnd.size());
  putBigEndian(end + kStreamEnd.size(), static_cast<uint32_t>(zs.adler));
  scratchLength_ = length - 1 - zs.avail_out + kStreamEnd.size() + 4;
  return true;
}

bool FrameWriter::writeFrame(const KvProtos::KvProto& proto, CSecurityCipher* cipher, platform::Bytes* frame,
                             bool* compressed) {
  frame->clear();
  if (!proto.IsInitialized()) return false;
  const size_t size = proto.ByteSizeLong();
  if (size > kLongestBody) return false;
  frame->resize(4 + size);
  uint8_t* body = frame->data() + 4;
  proto.SerializeWithCachedSizesToArray(body);
  bool zipped = false;
  const bool worth = size < kSmallBody ? shortBodyWorthDeflating(body, size) : worthDeflating(body, size);
  if (worth && deflateShorter(body, size)) {
    std::memcpy(body, scratch_.data(), scratchLength_);
    frame->resize(4 + scratchLength_);
    zipped = true;
  }
  trim(scratch_);
  putLengthWord(frame->data(),
                static_cast<uint32_t>(frame->size() - 4) | (zipped ? kProtocolCompressionMask : 0u));
  if (cipher) cipher->encipher(frame->data(), frame->size());
  if (compressed) *compressed = zipped;
  return true;
}

FrameReader::FrameReader() = default;

FrameReader::~FrameReader() {
  if (inflater_) inflateEnd(inflater_.get());
}

bool FrameReader::inflateBody(const uint8_t* data, size_t length) {
  if (!inflater_) {
    auto zs = std::make_unique<z_stream>();
    *zs = z_stream{};
    // 15 + 32: a zlib or a gzip stream, detected from its header.
    if (inflateInit2(zs.get(), 15 + 32) != Z_OK) return false;
    inflater_ = std::move(zs);
  } else if (inflateReset(inflater_.get()) != Z_OK) {
    return false;
  }
  z_stream& zs = *inflater_;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(length);
  // One byte more than the cap, so that a stream going past it is seen.
  const size_t limit = kMaxInflatedLength + 1;
  if (inflated_.size() < 4 * length) inflated_.resize(std::min(4 * length, limit));
  size_t produced = 0;
  while (true) {
    if (produced == inflated_.size()) {
      if (inflated_.size() >= limit) return false;  // inflates past the cap
      inflated_.resize(std::min(2 * inflated_.size() + 1024, limit));
    }
    zs.next_out = inflated_.data() + produced;
    zs.avail_out = static_cast<uInt>(inflated_.size() - produced);
    const int rc = ::inflate(&zs, Z_NO_FLUSH);
    produced = inflated_.size() - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    // Out of input before the end (truncated), or a broken stream.
    if (rc != Z_OK || (zs.avail_in == 0 && zs.avail_out != 0)) return false;
  }
  if (zs.avail_in != 0 || produced > kMaxInflatedLength) return false;  // bytes after the end, or too long
  inflatedLength_ = produced;
  return true;
}

bool FrameReader::readBody(const uint8_t* data, size_t length, bool compressed, CSecurityCipher* cipher,
                           KvProtos::KvProto* out) {
  if (cipher) {
    if (deciphered_.size() < length) deciphered_.resize(length);
    cipher->decipher(data, deciphered_.data(), length);
    data = deciphered_.data();
  }
  // Parsed partially, then checked: the caller logs one line of its own for a frame it drops.
  bool ok = true;
  if (compressed) {
    ok = inflateBody(data, length);
    data = inflated_.data();
    length = inflatedLength_;
  }
  ok = ok && out->ParsePartialFromArray(data, static_cast<int>(length)) && out->IsInitialized();
  trim(deciphered_);
  trim(inflated_);
  return ok;
}

std::optional<Body> encodeBody(const KvProtos::KvProto& proto) {
  FrameWriter writer;
  platform::Bytes frame;
  Body body;
  if (!writer.writeFrame(proto, nullptr, &frame, &body.compressed)) return std::nullopt;
  body.bytes.assign(frame.begin() + 4, frame.end());
  return body;
}

platform::Bytes encodeFrame(const KvProtos::KvProto& proto) {
  FrameWriter writer;
  platform::Bytes frame;
  writer.writeFrame(proto, nullptr, &frame);
  return frame;
}

bool decodeBody(const uint8_t* data, size_t length, bool compressed, KvProtos::KvProto* out) {
  FrameReader reader;
  return reader.readBody(data, length, compressed, nullptr, out);
}

}  // namespace protoframe
