/*
 * Turns an MP4 byte stream that arrives in arbitrary pieces into separate H.264 units handed to a
 * callback. The first piece is scanned on its own for the decoder configuration, which has to be
 * found before any bytes reach the stream parser. Pushed bytes then collect in a growable ring
 * buffer, and a resumable state machine skips boxes until it meets media data, which it cuts into
 * length-prefixed units without consulting sample tables. State lives in members between pushes,
 * so a header or unit split across two pieces is finished when the rest arrives. Buffers given to
 * the callback are not freed here afterwards.
 */
#include "media/codec/Mp4StreamParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "media/base/MediaLog.h"
#include "media/base/PooledBuffer.h"

namespace {

constexpr int32_t kCodecLogModule = 100;
constexpr int32_t kSkipChunk = 4096;
// The fixed fields of a visual sample entry ahead of its child boxes.
constexpr size_t kVisualSampleEntryBytes = 78;

uint32_t ReadBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint64_t ReadBe64(const uint8_t* p) { return uint64_t(ReadBe32(p)) << 32 | ReadBe32(p + 4); }

bool IsContainer(uint32_t type) {
  return type == Mp4FourCC("moov") || type == Mp4FourCC("trak") || type == Mp4FourCC("mdia") ||
         type == Mp4FourCC("minf") || type == Mp4FourCC("stbl");
}

// A box header inside contiguous bytes [pos, end): false when it is not all there or its size cannot be
// a box. A box that runs to the end gets the remaining bytes as its size.
bool HeaderAt(const uint8_t* data, size_t pos, size_t end, Mp4BoxHeader* h) {
  // Testing end < pos first keeps the unsigned subtraction from wrapping. The box's size is not
  // compared with the bytes available, so callers that need the whole box check that themselves.
  if (end < pos || end - pos < 8) return false;
  uint64_t size = ReadBe32(data + pos);
  h->type = ReadBe32(data + pos + 4);
  h->headerBytes = 8;
  // Size 1 means a 64-bit size follows the type, which makes the header 16 bytes long.
  if (size == 1) {
    if (end - pos < 16) return false;
    size = ReadBe64(data + pos + 8);
    h->headerBytes = 16;
  } else if (size == 0) {
    size = end - pos;
  }
  if (size < uint64_t(h->headerBytes) || size > uint64_t(std::numeric_limits<int64_t>::max())) return false;
  h->size = int64_t(size);
  return true;
}

// Reads an avcC payload: five fixed bytes, then a counted list of SPS and a counted list of PPS,
// each set behind a 16-bit length. Any truncation yields null rather than a partial result.
std::unique_ptr<H264Param> ParseAvcC(const uint8_t* p, size_t length) {
  if (length < 7) return nullptr;
  auto param = std::make_unique<H264Param>();
  param->configurationVersion = p[0];
  param->profileIndication = p[1];
  param->profileCompatibility = p[2];
  param->levelIndication = p[3];
  // The low two bits hold the length size minus one, so 0xFF gives 4 and the result stays within 1
  // to 4.
  param->nalLengthSize = (p[4] & 3) + 1;
  size_t at = 5;
  for (int list = 0; list < 2; ++list) {
    if (at >= length) return nullptr;
    // The SPS count shares its byte with three upper bits that must be masked off; the PPS count
    // uses the whole byte.
    const int count = list == 0 ? (p[at] & 0x1F) : p[at];
    ++at;
    for (int i = 0; i < count; ++i) {
      if (length - at < 2) return nullptr;
      const size_t n = size_t(p[at]) << 8 | p[at + 1];
      at += 2;
      if (length - at < n) return nullptr;
      (list == 0 ? param->spsList : param->ppsList).emplace_back(p + at, p + at + n);
      at += n;
    }
  }
  return param;
}

// The avcC of the first 'avc1' entry of a sample description's payload, or null.
std::unique_ptr<H264Param> ParseSampleDescription(const uint8_t* data, size_t pos, size_t end) {
  if (end - pos < 8) return nullptr;
  const uint32_t entries = ReadBe32(data + pos + 4);
  // Skips version, flags and entry count. The count needs no limit of its own, because each entry
  // must supply a header and fit in the remaining bytes or the loop ends.
  pos += 8;
  for (uint32_t i = 0; i < entries; ++i) {
    Mp4BoxHeader entry;
    if (!HeaderAt(data, pos, end, &entry) || uint64_t(entry.size) > end - pos) return nullptr;
    const size_t entryEnd = pos + size_t(entry.size);
    if (entry.type == Mp4FourCC("avc1")) {
      size_t child = pos + size_t(entry.headerBytes) + kVisualSampleEntryBytes;
      Mp4BoxHeader h;
      while (child < entryEnd && HeaderAt(data, child, entryEnd, &h) && uint64_t(h.size) <= entryEnd - child) {
        if (h.type == Mp4FourCC("avcC"))
          return ParseAvcC(data + child + h.headerBytes, size_t(h.size) - size_t(h.headerBytes));
        child += size_t(h.size);
      }
      return nullptr;
    }
    pos = entryEnd;
  }
  return nullptr;
}

}  // namespace

// ---- CircleBuffer ----

CircleBuffer::CircleBuffer(const char* name) : name_(name) {
  LibAssert(name != nullptr, __FILE__, __func__, "name != NULL");
  buffer_ = static_cast<uint8_t*>(AllocBuffer(uint32_t(bufLength_), false, 0));
  // Zero capacity makes the first non-empty push take the growth path, so a failed allocation here
  // is retried later.
  if (buffer_ == nullptr) bufLength_ = 0;
}

CircleBuffer::~CircleBuffer() { FreeBuffer(buffer_); }

bool CircleBuffer::PushData(const uint8_t* src, int32_t len) {
  if (len <= 0) return true;
  if (src == nullptr) return false;
  const int64_t need = int64_t(dataLength_) + len;
  if (need > bufLength_) {
    const int64_t grown = need + kGrowthSlack;
    if (grown > std::numeric_limits<int32_t>::max()) return false;
    auto* bigger = static_cast<uint8_t*>(AllocBuffer(uint32_t(grown), false, 0));
    if (bigger == nullptr) return false;
    // Peeking copies the old contents out in logical order, which unwraps them; that is why the
    // start index goes back to 0 below. Until this point a failure leaves the old buffer and its
    // data untouched.
    if (dataLength_ > 0) PeekData(bigger, dataLength_);
    FreeBuffer(buffer_);
    buffer_ = bigger;
    bufLength_ = int32_t(grown);
    startIdx_ = 0;
  }
  // The write position may wrap. With capacity 10, start 8 and 1 byte held, pushing 4 bytes puts
  // one at index 9 and three at index 0. Capacity is above zero here, since growth has already run
  // if it was not.
  int32_t at = int32_t((int64_t(startIdx_) + dataLength_) % bufLength_);
  const int32_t first = std::min(len, bufLength_ - at);
  std::memcpy(buffer_ + at, src, size_t(first));
  if (first < len) std::memcpy(buffer_, src + first, size_t(len - first));
  dataLength_ += len;
  LibAssert(dataLength_ <= bufLength_, __FILE__, __func__, "iDataLength <= iBufLength");
  return true;
}

int CircleBuffer::PeekData(uint8_t* dst, int32_t len) const {
  if (len <= 0) return 0;
  if (dst == nullptr) return -1;
  if (len > dataLength_) return -2;
  const int32_t first = std::min(len, bufLength_ - startIdx_);
  std::memcpy(dst, buffer_ + startIdx_, size_t(first));
  if (first < len) std::memcpy(dst + first, buffer_, size_t(len - first));
  return 0;
}

// Consumes only after a full copy succeeded, so a request for more than is held removes nothing
// and can be repeated later.
int CircleBuffer::PullData(uint8_t* dst, int32_t len) {
  const int result = PeekData(dst, len);
  if (result != 0 || len <= 0) return result;
  startIdx_ = int32_t((int64_t(startIdx_) + len) % bufLength_);
  dataLength_ -= len;
  return 0;
}

void CircleBuffer::Reset() {
  startIdx_ = 0;
  dataLength_ = 0;
}

// Returns how many bytes are still to be skipped once the buffer runs dry, or -1 when there was
// nothing to skip.
int64_t SkipBytes(CircleBuffer& buffer, int64_t n) {
  if (n <= 0) return -1;
  uint8_t scratch[kSkipChunk];
  while (n > 0 && buffer.DataLength() > 0) {
    const int32_t step = int32_t(std::min<int64_t>({n, buffer.DataLength(), kSkipChunk}));
    buffer.PullData(scratch, step);
    n -= step;
  }
  return n;
}

// Returns 1 for a header, 0 when more bytes are needed and -1 for an impossible size. It peeks
// before pulling, so an incomplete header stays in the buffer for the next attempt.
int ReadBoxHeader(CircleBuffer& buffer, Mp4BoxHeader* header) {
  uint8_t bytes[16];
  if (buffer.PeekData(bytes, 8) != 0) return 0;
  uint64_t size = ReadBe32(bytes);
  header->type = ReadBe32(bytes + 4);
  header->headerBytes = 8;
  if (size == 1) {
    if (buffer.PeekData(bytes, 16) != 0) return 0;
    size = ReadBe64(bytes + 8);
    header->headerBytes = 16;
  }
  buffer.PullData(bytes, header->headerBytes);
  if (size == 0) {
    header->size = kBoxToEnd;
    return 1;
  }
  if (size < uint64_t(header->headerBytes) || size > uint64_t(std::numeric_limits<int64_t>::max())) return -1;
  header->size = int64_t(size);
  return 1;
}

// ---- new_param ----

std::unique_ptr<H264Param> new_param(const uint8_t* data, int32_t length) {
  if (data == nullptr || length <= 0) return nullptr;
  const size_t end = size_t(length);
  size_t pos = 0;
  Mp4BoxHeader h;
  // A flat walk: containers are entered by reading their children next; other boxes are stepped over.
  while (HeaderAt(data, pos, end, &h)) {
    if (IsContainer(h.type)) {
      // Only the header is passed, so the container's own size goes unused and a container cut off
      // by the end of the data can still be searched.
      pos += size_t(h.headerBytes);
      continue;
    }
    if (uint64_t(h.size) > end - pos) return nullptr;  // not all there
    if (h.type == Mp4FourCC("stsd")) {
      // A description without a usable avc1 entry, such as that of an audio track, does not end
      // the search; the walk moves on to the next one.
      if (auto param = ParseSampleDescription(data, pos + size_t(h.headerBytes), pos + size_t(h.size)))
        return param;
    }
    pos += size_t(h.size);
  }
  return nullptr;
}

// ---- Mp4StreamParser ----

Mp4StreamParser::Mp4StreamParser() = default;

Mp4StreamParser::~Mp4StreamParser() { FreeUnit(); }

void Mp4StreamParser::Open(Mp4UnitCallback callback, void* context, const H264Param& param) {
  FreeUnit();
  opened_ = true;
  unitsOut_ = 0;
  callback_ = callback;
  context_ = context;
  buffer_.Reset();
  ftypSeen_ = inMdat_ = paramSetsPending_ = broken_ = false;
  lastWord_ = 0;
  mdatLeft_ = 0;
  skipRemaining_ = 0;
  param_ = param;
  // An unset length size falls back to 4 bytes.
  nalLengthSize_ = param.nalLengthSize > 0 ? param.nalLengthSize : 4;
}

void Mp4StreamParser::Close() {
  ftypSeen_ = inMdat_ = paramSetsPending_ = broken_ = false;
  skipRemaining_ = 0;
  mdatLeft_ = 0;
  buffer_.Reset();
  param_ = H264Param();
  FreeUnit();
  opened_ = false;
  std::printf("out 264 frame %d\n", unitsOut_);
}

void Mp4StreamParser::FreeUnit() {
  unit_ = static_cast<uint8_t*>(FreeBuffer(unit_));
  unitHave_ = 0;
  unitNeed_ = -1;
}

// Once broken, the parser ignores pushes until it is opened again.
void Mp4StreamParser::GiveUp(const char* why) {
  MediaLog(kMediaLogError, kCodecLogModule, "mp4 stream dropped: %s\n", why);
  broken_ = true;
  inMdat_ = false;
  buffer_.Reset();
  FreeUnit();
}

void Mp4StreamParser::Push(const uint8_t* data, int32_t length) {
  if (!opened_ || broken_ || data == nullptr || length <= 0) return;
  if (!buffer_.PushData(data, length)) {
    GiveUp("no room for the pushed bytes");
    return;
  }
  Process();
}

void Mp4StreamParser::Process() {
  while (!broken_) {
    if (skipRemaining_ > 0) {
      // A skip may span many pushes; no header is read until it has reached zero, or payload bytes
      // would be taken for a box.
      skipRemaining_ = std::max<int64_t>(SkipBytes(buffer_, skipRemaining_), 0);
      if (skipRemaining_ > 0) return;
    }
    if (!inMdat_) {
      // A false result from ReadUnit has two meanings: with inMdat_ still set it waits for more
      // bytes, while with it cleared the media data is over and box walking resumes in the same
      // pass.
      if (!WalkBoxes()) return;
    } else if (!ReadUnit() && inMdat_) {
      return;
    }
  }
}

bool Mp4StreamParser::WalkBoxes() {
  if (!ftypSeen_) {
    uint8_t word[4];
    // Searches in 4-byte steps from the start of the stream, remembering the previous word because
    // a box's size precedes its type. For a 32-byte box, lastWord_ is 32 and 24 bytes remain to
    // skip after size and type.
    while (buffer_.PullData(word, 4) == 0) {
      const uint32_t value = ReadBe32(word);
      if (value != Mp4FourCC("ftyp")) {
        lastWord_ = value;
        continue;
      }
      ftypSeen_ = true;
      if (lastWord_ < 8) {
        GiveUp("bad file type box");
        return false;
      }
      skipRemaining_ = int64_t(lastWord_) - 8;
      return true;
    }
    return false;
  }
  Mp4BoxHeader h;
  const int read = ReadBoxHeader(buffer_, &h);
  if (read == 0) return false;
  if (read < 0) {
    GiveUp("box smaller than its header");
    return false;
  }
  if (h.type == Mp4FourCC("mdat")) {
    inMdat_ = true;
    // Parameter sets are sent again for each media data box, just ahead of its first unit.
    paramSetsPending_ = true;
    mdatLeft_ = h.size == kBoxToEnd ? kBoxToEnd : h.size - h.headerBytes;
    return true;
  }
  if (h.size == kBoxToEnd) {
    GiveUp("box runs to the end of the file");
    return false;
  }
  skipRemaining_ = h.size - h.headerBytes;
  return true;
}

bool Mp4StreamParser::ReadUnit() {
  const bool bounded = mdatLeft_ != kBoxToEnd;
  // A negative unitNeed_ means no unit is under way. Otherwise the prefix was consumed by an
  // earlier call and must not be read twice.
  if (unitNeed_ < 0) {
    if (bounded && mdatLeft_ < nalLengthSize_) {
      // The end of the media data: what is left cannot hold a unit.
      skipRemaining_ = mdatLeft_;
      mdatLeft_ = 0;
      inMdat_ = false;
      return false;
    }
    uint8_t prefix[4];
    if (buffer_.PullData(prefix, nalLengthSize_) != 0) return false;
    uint32_t n = 0;
    for (int i = 0; i < nalLengthSize_; ++i) n = n << 8 | prefix[i];
    if (bounded) mdatLeft_ -= nalLengthSize_;
    if (n == 0) return true;  // an empty unit carries nothing
    if (n > uint32_t(kMp4MaxUnitBytes) || (bounded && int64_t(n) > mdatLeft_)) {
      // A bounded box can be abandoned by skipping its remainder, but an open-ended one has no
      // known place to resume.
      if (!bounded) {
        GiveUp("unit longer than the stream can hold");
        return false;
      }
      MediaLog(kMediaLogError, kCodecLogModule, "mp4 unit of %u bytes overruns its media data\n", n);
      skipRemaining_ = mdatLeft_;
      mdatLeft_ = 0;
      inMdat_ = false;
      return false;
    }
    unit_ = static_cast<uint8_t*>(AllocBuffer(n + 4, false, 0));
    if (unit_ == nullptr) {
      GiveUp("no memory for a unit");
      return false;
    }
    // Units always leave with a 4-byte length, whatever the file used.
    unit_[0] = uint8_t(n >> 24);
    unit_[1] = uint8_t(n >> 16);
    unit_[2] = uint8_t(n >> 8);
    unit_[3] = uint8_t(n);
    unitHave_ = 4;
    // Counts the prefix written above: a 2-byte prefix of 00 05 gives a 9-byte buffer with 4 bytes
    // filled and 5 missing.
    unitNeed_ = int32_t(n) + 4;
  }
  const int32_t missing = unitNeed_ - unitHave_;
  // The body stays in the ring buffer until it is complete, so a unit is copied in one go.
  if (buffer_.DataLength() < missing) return false;
  buffer_.PullData(unit_ + unitHave_, missing);
  unitHave_ += missing;
  if (bounded) mdatLeft_ -= missing;
  Deliver();
  return true;
}

void Mp4StreamParser::Deliver() {
  if (callback_ == nullptr) {
    FreeUnit();
    return;
  }
  if (paramSetsPending_) {
    paramSetsPending_ = false;
    for (int list = 0; list < 2; ++list) {
      for (const auto& set : list == 0 ? param_.spsList : param_.ppsList) {
        if (set.empty()) continue;
        auto* copy = static_cast<uint8_t*>(AllocBuffer(uint32_t(set.size()), false, 0));
        if (copy == nullptr) continue;
        std::memcpy(copy, set.data(), set.size());
        // Parameter sets go out bare, without the 4-byte length that other units carry, and are
        // not included in unitsOut_.
        callback_(context_, copy, int32_t(set.size()), list == 0 ? kMp4UnitSps : kMp4UnitPps);
      }
    }
  }
  ++unitsOut_;
  uint8_t* unit = unit_;
  const int32_t length = unitNeed_;
  // The members are cleared before the call because the buffer now belongs to the callback; a
  // later FreeUnit must not release it.
  unit_ = nullptr;
  unitHave_ = 0;
  unitNeed_ = -1;
  callback_(context_, unit, length, kMp4UnitNal);
}

// ---- Mp4Parse ----

void Mp4Parse::mp4_parse(const uint8_t* data, int32_t length, int32_t first, Mp4UnitCallback callback,
                         void* context) {
  // Null data ends the stream but keeps param_, so a later piece not marked first can reopen the
  // parser with the same configuration.
  if (data == nullptr) {
    std::printf("close detected\n");
    if (parser_.IsOpen()) parser_.Close();
    return;
  }
  if (first == 1) {
    std::printf("first file detected\n");
    // A first file starts the stream afresh.
    if (parser_.IsOpen()) parser_.Close();
    param_ = new_param(data, length);
  }
  // Without a configuration from the first piece, later pieces are dropped until another one
  // marked first supplies it.
  if (param_ == nullptr) {
    std::printf("pH264Param is null\n");
    return;
  }
  if (!parser_.IsOpen()) {
    // The callback and context are taken at opening; those passed while the parser is already open
    // are ignored.
    if (callback == nullptr) return;
    parser_.Open(callback, context, *param_);
  }
  parser_.Push(data, length);
}
