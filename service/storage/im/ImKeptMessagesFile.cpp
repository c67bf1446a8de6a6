/*
 * Turns kept messages into checksummed binary copies and back, and places the copies in
 * alternating halves of one file. A write encodes the rows under the next generation number,
 * leaves the disk alone when they equal `last_`, and otherwise writes and syncs them in the half
 * that the number's parity selects. A read takes the whole copy with the higher number and sets
 * `generation_`, `last_` and `bothHold_` from it. Writes continue from these three, so on a file
 * that already holds copies read() has to come first: numbering would otherwise restart at 1, and
 * an older copy with a higher number could win.
 */
#include "service/storage/im/ImKeptMessagesFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/core/Log.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"
#include "service/types/account/RemoteFile.h"
#include "service/types/im/ImMsgAttachment.h"

using platform::Bytes;
using platform::Value;

namespace {

// A half: "KVKM", generation (8), row count (4), payload length (4), CRC-32 of the 16 bytes before it and
// of the payload (4), then the payload: per row its kind (1), its length (4) and a keyed archive of it.
// Numbers are little-endian.
constexpr char kMagic[4] = {'K', 'V', 'K', 'M'};
constexpr size_t kHeadBytes = 24;
constexpr size_t kRowHeadBytes = 5;
// The kinds are stored in the file: with other numbers, rows already on the disk would be passed
// over or read as the wrong kind.
constexpr uint8_t kKindMessage = 1;
constexpr uint8_t kKindQunRow = 2;

// Writes in place, so `out` must already reach `at + width`. 0x0102 with width 4 becomes 02 01 00
// 00; bits above the width are dropped.
void putLe(Bytes& out, size_t at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t getLe(const uint8_t* in, int width) {
  uint64_t v = 0;
  // Widened before the shift: a byte promotes only to int, which cannot be shifted by the 32 bits
  // and more that an 8-byte number needs.
  for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return v;
}

// Starts after the magic, which parseHalf() compares by itself, and stops before the checksum's
// own field at byte 20. The second call continues from the first one's value, as if head and
// payload were one run of bytes.
uint32_t checksum(const uint8_t* head, const uint8_t* payload, size_t payloadBytes) {
  uLong crc = crc32(0L, head + 4, 16);
  if (payloadBytes > 0) crc = crc32(crc, payload, static_cast<uInt>(payloadBytes));
  return static_cast<uint32_t>(crc);
}

// Texts are kept as bytes: a message's text, name or bubble style is stored as it came, valid UTF-8 or not.
template <typename T>
void put(Value::Dictionary& d, const char* key, const std::optional<T>& v) {
  // An unset field gets no key and get() answers it as unset again, while an empty text is stored
  // as zero bytes and comes back as an empty text.
  if (!v) return;
  if constexpr (std::is_same_v<T, std::string>)
    d[key] = Value(Bytes(v->begin(), v->end()));
  else if constexpr (std::is_same_v<T, platform::Date>)
    d[key] = Value(static_cast<long long>(v->micros()));
  else
    d[key] = Value(v.value());
}

const Value* find(const Value::Dictionary& d, const char* key) {
  const auto it = d.find(key);
  return it == d.end() ? nullptr : &it->second;
}

// Answers a missing key, a value of another type and a number out of T's range all as unset, so a
// damaged or foreign field does not turn into a wrong value.
template <typename T>
std::optional<T> get(const Value::Dictionary& d, const char* key) {
  const Value* v = find(d, key);
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v || !v->isBytes()) return std::nullopt;
    return std::string(v->asBytes().begin(), v->asBytes().end());
  } else {
    if (!v || !v->isInt()) return std::nullopt;
    const int64_t n = v->asInt();
    if constexpr (std::is_same_v<T, platform::Date>) {
      return platform::Date::fromMicros(n);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
      return static_cast<uint64_t>(n);  // written from the same bits
    } else {
      // The bounds are compared as int64_t, which holds those of the 32-bit types. For uint64_t
      // the maximum would become -1 here and refuse every number, hence its own branch above.
      if (n < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
          n > static_cast<int64_t>(std::numeric_limits<T>::max()))
        return std::nullopt;
      return static_cast<T>(n);
    }
  }
}

// Items of another type are left out, so callers may use asDictionary() on each one without a
// check. A missing key gives an empty array.
Value::Array dictionaries(const Value::Dictionary& d, const char* key) {
  Value::Array out;
  if (const Value* v = find(d, key); v && v->isArray())
    for (const auto& item : v->asArray())
      if (item.isDictionary()) out.push_back(item);
  return out;
}

// The fields one-to-one and group attachments share.
template <typename Attachment>
Value::Dictionary fromAttachment(const Attachment& a) {
  Value::Dictionary d;
  d["location"] = Value(a.rangeInMessage().location);
  d["length"] = Value(a.rangeInMessage().length);
  put(d, "type", a.type());
  put(d, "state", a.state());
  return d;
}

// The range has no unset form, so a missing or unreadable number counts as 0.
TextRange rangeOf(const Value::Dictionary& d) {
  return {get<uint32_t>(d, "location").value_or(0), get<uint32_t>(d, "length").value_or(0)};
}

Value::Dictionary fromMessage(const ImMessage& message) {
  const ImMessage::Fields f = message.fields();
  Value::Dictionary d;
  put(d, "peerId", f.peerId);
  put(d, "msgId", f.msgId);
  put(d, "direction", f.msgDirection);
  put(d, "type", f.msgType);
  put(d, "subType", f.msgSubType);
  put(d, "flag", f.msgFlag);
  put(d, "state", message.msgState());
  put(d, "text", f.msgText);
  put(d, "uuid", f.msgUuid);
  put(d, "sendTime", f.sendTime);
  put(d, "recvTime", f.recvTime);
  put(d, "bubble", f.bubbleData);
  Value::Array attachments;
  for (const auto& a : f.attachmentList) {
    if (!a) continue;
    Value::Dictionary ad = fromAttachment(*a);
    // Only the address and the local path of the file are kept. A file with neither comes back as
    // no file at all, since toMessage() makes one only when it finds either.
    if (const auto file = a->attachment()) {
      put(ad, "remoteUrl", file->remoteUrl());
      put(ad, "localFile", file->localFile());
    }
    attachments.emplace_back(std::move(ad));
  }
  if (!attachments.empty()) d["attachments"] = Value(std::move(attachments));
  return d;
}

// A message the store can write again (it has its key and receive time), or nullptr.
std::shared_ptr<ImMessage> toMessage(const Value::Dictionary& d) {
  auto m = std::make_shared<ImMessage>();
  m->setPeerId(get<uint32_t>(d, "peerId"));
  m->setMsgId(get<uint32_t>(d, "msgId"));
  m->setMsgDirection(get<int32_t>(d, "direction"));
  m->setRecvTime(get<platform::Date>(d, "recvTime"));
  // One of these four missing drops the whole row. The fields set below may stay unset without
  // harm to it.
  if (!m->peerId() || !m->msgId() || !m->msgDirection() || !m->recvTime()) return nullptr;
  m->setMsgType(get<int32_t>(d, "type"));
  m->setMsgSubType(get<int32_t>(d, "subType"));
  m->setMsgFlag(get<uint32_t>(d, "flag"));
  m->setMsgStateDirectly(get<int32_t>(d, "state"));
  m->setMsgText(get<std::string>(d, "text"));
  m->setMsgUuid(get<std::string>(d, "uuid"));
  m->setSendTime(get<platform::Date>(d, "sendTime"));
  m->setBubbleData(get<std::string>(d, "bubble"));
  ImMessage::AttachmentList attachments;
  for (const auto& item : dictionaries(d, "attachments")) {
    const auto& ad = item.asDictionary();
    auto a = std::make_shared<ImMsgAttachment>();
    a->setMessage(m);
    a->setRangeInMessage(rangeOf(ad));
    a->setType(get<int32_t>(ad, "type"));
    // Without a stored state the new attachment keeps the one it was made with.
    if (const auto state = get<int32_t>(ad, "state")) a->setState(*state);
    auto remote = get<std::string>(ad, "remoteUrl");
    auto local = get<std::string>(ad, "localFile");
    if (remote || local) {
      auto file = std::make_shared<RemoteFile>();
      file->setRemoteUrl(std::move(remote));
      file->setLocalFile(std::move(local));
      a->setAttachment(std::move(file));
    }
    attachments.push_back(std::move(a));
  }
  m->setAttachmentList(std::move(attachments));
  return m;
}

// The key and the last state stand outside the message, so a state alone is written as the same
// kind of row without "message". The message's own state goes under "state" inside it and may
// differ from "rowState".
Value::Dictionary fromQunRow(const ImKeptQunRow& row) {
  Value::Dictionary d;
  d["qunId"] = Value(row.qunId);
  d["msgId"] = Value(static_cast<unsigned long long>(row.msgId));
  put(d, "rowState", row.state);
  if (const auto& m = row.message) {
    Value::Dictionary md;
    put(md, "qunId", m->qunId());
    put(md, "msgId", m->msgId());
    put(md, "state", m->state());
    put(md, "retryCount", m->retryCount());
    put(md, "bubble", m->bubbleData());
    put(md, "sendTime", m->sendTime());
    put(md, "text", m->text());
    put(md, "senderUid", m->senderUid());
    put(md, "senderName", m->senderName());
    Value::Array attachments;
    for (const auto& a : m->attachmentList()) {
      if (!a) continue;
      Value::Dictionary ad = fromAttachment(*a);
      put(ad, "remoteUrl", a->remoteUrl());
      attachments.emplace_back(std::move(ad));
    }
    if (!attachments.empty()) md["attachments"] = Value(std::move(attachments));
    d["message"] = Value(std::move(md));
  }
  return d;
}

std::optional<ImKeptQunRow> toQunRow(const Value::Dictionary& d) {
  ImKeptQunRow row;
  const auto qun = get<uint32_t>(d, "qunId");
  const auto id = get<uint64_t>(d, "msgId");
  if (!qun || !id) return std::nullopt;
  row.qunId = *qun;
  row.msgId = *id;
  row.state = get<int32_t>(d, "rowState");
  // A "message" that is not a dictionary counts as absent; the row then survives only through its
  // state.
  if (const Value* v = find(d, "message"); v && v->isDictionary()) {
    const auto& md = v->asDictionary();
    auto m = std::make_shared<QunMessage>();
    m->setQunId(get<uint32_t>(md, "qunId"));
    m->setMsgId(get<uint64_t>(md, "msgId"));
    m->setSenderUid(get<uint32_t>(md, "senderUid"));
    // The row's key is the message's: a message of another group or id is not this row's.
    if (m->qunId() != row.qunId || m->msgId() != row.msgId || !m->senderUid()) return std::nullopt;
    m->setState(get<int32_t>(md, "state"));
    m->setRetryCount(get<int32_t>(md, "retryCount"));
    m->setBubbleData(get<std::string>(md, "bubble"));
    m->setSendTime(get<uint32_t>(md, "sendTime"));
    m->setText(get<std::string>(md, "text"));
    m->setSenderName(get<std::string>(md, "senderName"));
    QunMessage::AttachmentList attachments;
    for (const auto& item : dictionaries(md, "attachments")) {
      const auto& ad = item.asDictionary();
      auto a = std::make_shared<QunMsgAttachment>();
      a->setRangeInMessage(rangeOf(ad));
      a->setType(get<int32_t>(ad, "type"));
      a->setState(get<int32_t>(ad, "state"));
      a->setRemoteUrl(get<std::string>(ad, "remoteUrl"));
      attachments.push_back(std::move(a));
    }
    m->setAttachmentList(std::move(attachments));
    row.message = std::move(m);
  } else if (!row.state) {
    return std::nullopt;  // neither a message nor a state: nothing to write
  }
  return row;
}

// Appends one row; false when it does not fit within `limit` bytes.
bool appendRow(Bytes& out, size_t limit, uint8_t kind, Value::Dictionary row) {
  const auto archive = platform::KeyedArchiver::archivedDataWithRootObject(Value(std::move(row)));
  // Checked before `out` is touched, so a refused row leaves the copy as it was. With 2000 bytes
  // used, a limit of 2048 and an archive of 50, 2000 + 5 + 50 = 2055 does not fit.
  if (!archive || out.size() + kRowHeadBytes + archive->size() > limit) return false;
  const size_t at = out.size();
  out.resize(at + kRowHeadBytes);
  putLe(out, at, kind, 1);
  putLe(out, at + 1, archive->size(), 4);
  out.insert(out.end(), archive->begin(), archive->end());
  return true;
}

// The copy in one half, when the half holds a whole one.
std::optional<ImKeptMessagesFile::Copy> parseHalf(const uint8_t* half, size_t size) {
  if (size < kHeadBytes || std::memcmp(half, kMagic, sizeof kMagic) != 0) return std::nullopt;
  const uint64_t generation = getLe(half + 4, 8);
  const uint64_t count = getLe(half + 12, 4);
  const uint64_t payloadBytes = getLe(half + 16, 4);
  // Must come before the checksum, which would otherwise read past the half when the length is
  // damaged.
  if (payloadBytes > size - kHeadBytes) return std::nullopt;
  const uint8_t* payload = half + kHeadBytes;
  if (getLe(half + 20, 4) != checksum(half, payload, payloadBytes)) return std::nullopt;
  ImKeptMessagesFile::Copy copy;
  copy.generation = generation;
  size_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // `at` never passes `payloadBytes`, so the subtraction cannot wrap. A row head or length that
    // runs over the payload refuses the whole half, unlike a row that merely cannot be read.
    if (payloadBytes - at < kRowHeadBytes) return std::nullopt;
    const uint8_t kind = payload[at];
    const uint64_t length = getLe(payload + at + 1, 4);
    at += kRowHeadBytes;
    if (length > payloadBytes - at) return std::nullopt;
    const Value row = platform::KeyedUnarchiver::unarchiveObjectWithData(
        Bytes(payload + at, payload + at + length));
    // Moved on before the row is looked at, so that passing one over still lands on the head of
    // the next.
    at += length;
    // A row this version cannot read, or cannot write again, is passed over; the others stay.
    if (!row.isDictionary()) continue;
    if (kind == kKindMessage) {
      if (auto m = toMessage(row.asDictionary())) copy.contents.messages.push_back(std::move(m));
    } else if (kind == kKindQunRow) {
      if (auto r = toQunRow(row.asDictionary())) copy.contents.qunRows.push_back(std::move(*r));
    }
  }
  return copy;
}

}  // namespace

// Touches no file; the first call that needs the descriptor opens it. A file must be used with the
// same `bytes` each time, because the second half starts at `bytes / 2`: 2048 for 4096.
ImKeptMessagesFile::ImKeptMessagesFile(std::string path, size_t bytes) : path_(std::move(path)), bytes_(bytes) {}

ImKeptMessagesFile::~ImKeptMessagesFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ImKeptMessagesFile::open() {
  // After a failure `fd_` is still -1, so the next call tries again.
  if (fd_ >= 0) return true;
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0)
    logError("ImKeptMessagesFile::open", "Failed to open %s, error:%s", path_.c_str(), std::strerror(errno));
  return fd_ >= 0;
}

bool ImKeptMessagesFile::reserve() {
  if (!open()) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  // A longer file is left as it is; nothing here shrinks one.
  if (static_cast<size_t>(st.st_size) >= bytes_) return true;
  // Allocates real blocks and extends the size, without changing the bytes already there. Merely
  // setting the size could leave a hole, whose later writes would need room on the full disk.
  if (::fallocate(fd_, 0, 0, static_cast<off_t>(bytes_)) == 0) return true;
  if (errno != EOPNOTSUPP) return false;
  // Without allocation by the file system, zeros written take the room.
  const Bytes zeros(64 * 1024, 0);
  // Starts at the present end, so copies already in the file are not overwritten. After a failure
  // the next call goes on from the size reached.
  for (size_t at = static_cast<size_t>(st.st_size); at < bytes_;) {
    const size_t n = std::min(zeros.size(), bytes_ - at);
    const ssize_t done = ::pwrite(fd_, zeros.data(), n, static_cast<off_t>(at));
    if (done <= 0) return false;
    at += static_cast<size_t>(done);
  }
  return true;
}

ImKeptMessagesFile::Contents ImKeptMessagesFile::read() {
  if (!open()) return {};
  Bytes file(bytes_);
  size_t size = 0;
  // pread may give fewer bytes than asked. The loop ends at the end of the file or at an error,
  // and what was read so far is still parsed.
  while (size < file.size()) {
    const ssize_t n = ::pread(fd_, file.data() + size, file.size() - size, static_cast<off_t>(size));
    if (n <= 0) break;
    size += static_cast<size_t>(n);
  }
  file.resize(size);
  auto copy = parse(file, bytes_);
  // Here `generation_` keeps its value: a new object, at 0, writes its first copy as number 1,
  // into the second half.
  if (!copy) return {};
  generation_ = copy->generation;
  // What the halves hold, as a write compares it: their whole copies' rows, without number and checksum.
  const size_t half = bytes_ / 2;
  Bytes rows[2];
  uint64_t generations[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    const size_t start = i * half;
    if (start >= file.size() || !parseHalf(file.data() + start, std::min(half, file.size() - start))) continue;
    const auto used = static_cast<long>(kHeadBytes + getLe(file.data() + start + 16, 4));
    generations[i] = getLe(file.data() + start + 4, 8);
    rows[i].assign(file.begin() + static_cast<long>(start), file.begin() + static_cast<long>(start) + used);
    // Number and checksum are blanked because the same rows carry different ones in each half. Row
    // count and payload length, bytes 12 to 19, stay and are compared.
    std::fill(rows[i].begin() + 4, rows[i].begin() + 12, 0);
    std::fill(rows[i].begin() + 20, rows[i].begin() + 24, 0);
  }
  // At least one half is whole here, as parse() found a copy. Equal numbers go to the first half,
  // as in parse(), so `last_` describes the copy whose rows are returned.
  const size_t newest = !rows[0].empty() && (rows[1].empty() || generations[0] >= generations[1]) ? 0 : 1;
  const size_t other = 1 - newest;
  last_ = std::move(rows[newest]);
  // A half without a whole copy has no rows that could come back, so it counts as holding the
  // same.
  bothHold_ = rows[other].empty() || rows[other] == last_;
  // Nothing waits, and the older copy holds rows that were stored or removed since (a version before this
  // one left it): it must not be read back once the newest is damaged.
  if (!bothHold_ && copy->contents.count() == 0) {
    // Zeros over the magic are enough for parseHalf() to refuse the half. If this fails,
    // `bothHold_` stays false and a later writeOverBoth() deals with that half again.
    const uint8_t none[sizeof kMagic] = {};
    if (::pwrite(fd_, none, sizeof none, static_cast<off_t>(other * half)) == static_cast<ssize_t>(sizeof none) &&
        ::fdatasync(fd_) == 0)
      bothHold_ = true;
    else
      logError("ImKeptMessagesFile::read", "Failed to erase the older copy of %s", path_.c_str());
  }
  return std::move(copy->contents);
}

size_t ImKeptMessagesFile::write(const Contents& contents) { return write(contents, false); }

size_t ImKeptMessagesFile::writeOverBoth(const Contents& contents) { return write(contents, true); }

// Answers 0 for a failed write and also for contents without rows.
size_t ImKeptMessagesFile::write(const Contents& contents, bool overBoth) {
  if (!open()) return 0;
  const size_t half = bytes_ / 2;
  size_t written = 0;
  // The number is only proposed here; `generation_` moves on in writeCopy() once the copy is on
  // the disk.
  Bytes bytes = encode(contents, generation_ + 1, half, &written);
  // The same rows as the newest copy: nothing to write. Rows and counts are compared, not the copy's
  // number or checksum.
  Bytes rows = bytes;
  std::fill(rows.begin() + 4, rows.begin() + 12, 0);
  std::fill(rows.begin() + 20, rows.begin() + 24, 0);
  // A copy has at least its 24-byte head, so an empty `last_`, as in a new object or after
  // erase(), equals none and the rows are written.
  if (rows != last_) {
    if (!writeCopy(bytes, generation_ + 1)) {
      logError("ImKeptMessagesFile::write", "Failed to write %zu kept rows to %s, error:%s", contents.count(),
               path_.c_str(), std::strerror(errno));
      erase();
      return 0;
    }
    // Set only after the copy was synced, so `last_` does not claim rows that a failed write left
    // out. The other half still has the rows from before.
    last_ = std::move(rows);
    bothHold_ = false;
  }
  if (!overBoth || bothHold_) return written;
  // The older copy gets the same rows: it holds some that were stored or removed since, which must not
  // come back when the newest copy is damaged. Cut short, it is no copy; the newest stays whole.
  bytes = encode(contents, generation_ + 1, half, nullptr);
  if (!writeCopy(bytes, generation_ + 1)) {
    logError("ImKeptMessagesFile::write", "Failed to write the older copy of %s, error:%s", path_.c_str(),
             std::strerror(errno));
    const uint8_t none[sizeof kMagic] = {};
    // The failed writeCopy() did not advance `generation_`, so this is the half it was writing to.
    if (::pwrite(fd_, none, sizeof none, static_cast<off_t>(((generation_ + 1) % 2) * half)) !=
            static_cast<ssize_t>(sizeof none) ||
        ::fdatasync(fd_) != 0)
      logError("ImKeptMessagesFile::write", "Failed to erase the older copy of %s", path_.c_str());
    // The newest copy holds the rows, so the count stands. `bothHold_` is still false, and the
    // next writeOverBoth() tries this half again.
    return written;
  }
  bothHold_ = true;
  return written;
}

bool ImKeptMessagesFile::writeCopy(const Bytes& bytes, uint64_t generation) {
  // Even numbers go to the first half, odd ones to the second: with 4096 bytes, number 3 starts at
  // 2048. The newest copy has number `generation_`, so the next number always falls on the half
  // without it.
  const off_t at = static_cast<off_t>((generation % 2) * (bytes_ / 2));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The number advances only after the sync. After a failure the next write aims at the same half,
  // not at the one with the newest copy.
  if (done < bytes.size() || ::fdatasync(fd_) != 0) return false;
  generation_ = generation;
  return true;
}

void ImKeptMessagesFile::erase() {
  last_.clear();
  bothHold_ = false;
  const uint8_t none[sizeof kMagic] = {};
  // Goes on to the second half even when the first fails, to leave as few readable copies as
  // possible.
  for (size_t half : {size_t{0}, bytes_ / 2}) {
    if (::pwrite(fd_, none, sizeof none, static_cast<off_t>(half)) != static_cast<ssize_t>(sizeof none))
      logError("ImKeptMessagesFile::erase", "Failed to erase the copy at %zu of %s", half, path_.c_str());
  }
  ::fdatasync(fd_);
}

Bytes ImKeptMessagesFile::encode(const Contents& contents, uint64_t generation, size_t half, size_t* written) {
  // The head is reserved first and filled in last, since row count and payload length are known
  // only after the rows are added.
  Bytes out(kHeadBytes, 0);
  uint32_t count = 0;
  bool room = half >= kHeadBytes;
  for (const auto& m : contents.messages) {
    // Stops at the first row that is refused instead of trying smaller ones after it, so the copy
    // holds an unbroken run of the oldest. Messages come first: once one is refused, no group row
    // is added either.
    if (!room) break;
    if (!m) continue;
    room = appendRow(out, half, kKindMessage, fromMessage(*m));
    if (room) ++count;
  }
  for (const auto& row : contents.qunRows) {
    if (!room) break;
    room = appendRow(out, half, kKindQunRow, fromQunRow(row));
    if (room) ++count;
  }
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  putLe(out, 4, generation, 8);
  putLe(out, 12, count, 4);
  putLe(out, 16, out.size() - kHeadBytes, 4);
  // Has to follow the fields above, because the checksum covers the number, the count and the
  // length.
  putLe(out, 20, checksum(out.data(), out.data() + kHeadBytes, out.size() - kHeadBytes), 4);
  if (written) *written = count;
  return out;
}

std::optional<ImKeptMessagesFile::Copy> ImKeptMessagesFile::parse(const Bytes& file, size_t bytes) {
  const size_t half = bytes / 2;
  std::optional<Copy> newest;
  for (size_t start : {size_t{0}, half}) {
    if (start >= file.size()) break;
    // A file cut short gives the half only the bytes that are left: at 3000 of 4096, the second
    // gets 952, and its copy counts only if it ends within them.
    auto copy = parseHalf(file.data() + start, std::min(half, file.size() - start));
    if (copy && (!newest || copy->generation > newest->generation)) newest = std::move(copy);
  }
  return newest;
}
