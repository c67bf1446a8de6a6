/*
 * Turns the record of a finished call into a binary packet and holds packed packets that still
 * wait to be sent. The record is first spread over a map of numbers and a map of texts, then its
 * size is worked out, and the fields are written in a fixed order. The resulting bytes can be put
 * in a bounded queue, which hands them back oldest first and can be written to a file and read
 * again.
 */
#include "mobilelink/client/StatPackage.h"

#include <limits>

#include "mobilelink/util/SdkUtil.h"
#include "platform/foundation/KeyedArchiver.h"

namespace {
// Keys of the package's number map.
enum : int16_t {
  kStopReason = 0,
  // Keys 100 to 104 are written for outgoing calls only, key 105 for incoming ones only.
  kStartReqTime = 100,
  kReqChannTime = 101,
  kStartCallTime = 102,
  kRecvAlertTime = 103,
  kStartCallResTime = 104,
  kJoinChannTime = 105,
  kLoginMSTime = 106,
  kFirstVoiceTime = 107,
  kBrokenTime = 108,
  kBrokenCount = 109,
  kAllTime = 110,
  kPeerOnlineStatus = 111,
  kNetworkAvailable = 112,
  kLinkdConnected = 113,
  kCaller = 114,
  kPlatform = 115,
  kAppVersion = 116,
  kDebug = 117,
  // Present only when joining failed; a reader must treat a missing key as no failure, not as
  // request 0.
  kJoinFailReqId = 118,
  kVideoDuration = 119,
  kPressAcceptOrReject = 120,
};
constexpr int32_t kPlatformValue = 2;
}  // namespace

void PClientCallStaticPkg::convert(const CallStat& s) {
  mMediaType = s.mediaType;
  mAppType = s.appType;
  mSid = s.sid;
  mPeerNetType = s.peerNetType;
  mFromUid = s.uid;
  mNetType = s.netType;
  auto& m = mCallStatMap;
  // Some keys are conditional, so without this a second convert on the same object would keep,
  // say, the debug key of the record before.
  m.clear();
  m[kStopReason] = s.stopCallReason;
  if (s.isCaller) {
    m[kStartReqTime] = s.callStartReqTime;
    m[kReqChannTime] = s.callReqChannTime;
    m[kStartCallTime] = s.callStartCallTime;
    m[kRecvAlertTime] = s.callRecvAlertTime;
    m[kStartCallResTime] = s.callStartCallResTime;
  } else {
    m[kJoinChannTime] = s.callJoinChannTime;
  }
  m[kLoginMSTime] = s.callLoginMSTime;
  m[kFirstVoiceTime] = s.callFirstVoiceTime;
  m[kBrokenTime] = s.callBrokenTime;
  m[kBrokenCount] = s.callBrokenCount;
  m[kAllTime] = s.callAllTime;
  m[kPeerOnlineStatus] = s.peerOnlineStatus;
  m[kNetworkAvailable] = s.isNetworkAvailable ? 1 : 0;
  m[kLinkdConnected] = s.isLinkdConnected ? 1 : 0;
  m[kCaller] = s.isCaller ? 1 : 0;
  m[kPlatform] = kPlatformValue;
  m[kAppVersion] = s.appVersion;
  if (s.isDebug == 1) m[kDebug] = 1;
  if (s.isJoinFail) m[kJoinFailReqId] = s.joinFailReqId;
  m[kVideoDuration] = s.videoDuration;
  if (!s.isCaller) m[kPressAcceptOrReject] = s.callPressAcceptOrReject;
  // Runs after the record's own entries so that an extra with the same key wins; other keys are
  // added.
  for (const auto& [k, v] : s.extras()) m[k] = v;
  mInfoMap = s.infoMaps();
}

// Must stay in step with marshall. The fixed fields take 4+4+4+2+4+2+4+2 = 26 bytes, a number 2+4
// and a text 2+2 plus its length. The sum is kept in 64 bits, and -1 says that it does not fit the
// 32-bit result.
int32_t PClientCallStaticPkg::size() const {
  int64_t n = 26 + 6 * static_cast<int64_t>(mCallStatMap.size());
  for (const auto& [k, v] : mInfoMap) n += 4 + static_cast<int64_t>(v.size());
  return n > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(n);
}

bool PClientCallStaticPkg::marshall(ByteBuffer& buf) const {
  // All lengths are checked before the first write, so a refusal leaves the buffer untouched.
  for (const auto& [k, v] : mInfoMap) {
    if (v.size() > static_cast<size_t>(std::numeric_limits<uint16_t>::max())) return false;
  }
  buf.putInt32(mFromUid);
  buf.putInt32(mSid);
  buf.putInt32(mAppType);
  buf.putInt16(mMediaType);
  buf.putInt32(static_cast<int32_t>(mCallStatMap.size()));
  // The map is ordered by key, so equal records give equal bytes.
  for (const auto& [k, v] : mCallStatMap) {
    buf.putInt16(k);
    buf.putInt32(v);
  }
  buf.putInt16(mNetType);
  buf.putInt32(static_cast<int32_t>(mInfoMap.size()));
  for (const auto& [k, v] : mInfoMap) {
    buf.putInt16(k);
    // Lengths up to 65535 pass the check, so the value may turn negative here: 40000 is stored as
    // -25536. The 16 bits are the same, and a reader has to take them as unsigned.
    buf.putInt16(static_cast<int16_t>(v.size()));
    buf.putData(v);
  }
  buf.putInt16(mPeerNetType);
  return true;
}

std::optional<ByteBuffer> PClientCallStaticPkg::pack(const CallStat& stat) {
  PClientCallStaticPkg pkg;
  pkg.convert(stat);
  if (pkg.size() < 0) return std::nullopt;
  return ProtoUtil::packProto(kUri, pkg);
}

// ---- HistoryQueue ----

bool HistoryQueue::push(platform::Bytes item) {
  platform::MutexLock lock(mutex_);
  bool kept = true;
  // The test for zero capacity keeps pop_front away from an empty queue, as 0 >= 0 would otherwise
  // hold.
  while (capacity_ > 0 && items_.size() >= capacity_) {
    items_.pop_front();
    kept = false;
  }
  // With no capacity the new item itself is refused. In the other case of false it is stored and
  // an old one is lost.
  if (capacity_ == 0) return false;
  items_.push_back(std::move(item));
  if (!kept) Log::w("history queue", "history full, oldest stat dropped");
  return kept;
}

// The item leaves the queue at once; a caller that fails to deliver it has to push it again, and
// it then stands last.
std::optional<platform::Bytes> HistoryQueue::poll() {
  platform::MutexLock lock(mutex_);
  if (items_.empty()) return std::nullopt;
  platform::Bytes item = std::move(items_.front());
  items_.pop_front();
  return item;
}

size_t HistoryQueue::size() const {
  platform::MutexLock lock(mutex_);
  return items_.size();
}

bool HistoryQueue::saveToFile(const std::string& path) const {
  platform::Value::Array list;
  {
    platform::MutexLock lock(mutex_);
    // Copies under the lock and writes the file after releasing it, so slow storage does not hold
    // up push or poll.
    for (const auto& item : items_) list.emplace_back(item);
  }
  if (!platform::KeyedArchiver::archiveRootObject(platform::Value(std::move(list)), path)) {
    Log::e("history queue", "save to file failed.Archive data with object failed");
    return false;
  }
  return true;
}

std::unique_ptr<HistoryQueue> HistoryQueue::loadFromFile(const std::string& path, size_t capacity) {
  const platform::Value root = platform::KeyedUnarchiver::unarchiveObjectWithFile(path);
  if (!root.isArray()) {
    Log::e("history queue", "loadFromFile failed.");
    return nullptr;
  }
  auto queue = std::make_unique<HistoryQueue>(capacity);
  for (const auto& v : root.asArray()) {
    // Entries that are not bytes are skipped. Going through push applies the capacity, and a saved
    // empty list gives an empty queue, not nullptr.
    if (v.isBytes()) queue->push(v.asBytes());
  }
  return queue;
}
