/*
 * Copies, compares, archives and prints the record of one call. The walkers hand each numeric
 * field with its key to a functor, and because Writer and Reader go over the same lists, the saved
 * and restored keys agree. The two maps travel as dictionaries with decimal text keys and are
 * reached through accessors that lock mapsMutex_. Copying and comparing name the fields by hand,
 * so a new field has to be added there as well as to a walker. The class must be registered before
 * an unarchiver can create records by name.
 */
#include "mobilelink/client/CallStat.h"

#include <cstdio>
#include <limits>
#include <type_traits>

namespace {
// The numeric fields in archive order, with their keys; the maps and isJoinFail are written apart.
template <class F>
void forEachNumber(CallStat& s, F&& f) {
  // The functor gets the field by reference, which lets one walker serve both saving and loading.
  // The key strings are the archive format: after a rename, a value saved under the old key would
  // read as 0.
  f("uid", s.uid);
  f("sid", s.sid);
  f("appType", s.appType);
  f("mediaType", s.mediaType);
  f("netType", s.netType);
  f("appVersion", s.appVersion);
}
// The lists are separate so that encodeWithCoder can write the extras before this group and the
// info map after it.
template <class F>
void forEachLaterNumber(CallStat& s, F&& f) {
  f("callStartReqTime", s.callStartReqTime);
  f("callReqChannTime", s.callReqChannTime);
  f("callStartCallTime", s.callStartCallTime);
  f("callRecvAlertTime", s.callRecvAlertTime);
  f("callStartCallResTime", s.callStartCallResTime);
  f("callJoinChannTime", s.callJoinChannTime);
  f("callLoginMSTime", s.callLoginMSTime);
  f("callFirstVoiceTime", s.callFirstVoiceTime);
  f("callBrokenTime", s.callBrokenTime);
  f("callBrokenCount", s.callBrokenCount);
  f("callAllTime", s.callAllTime);
  f("stopCallReason", s.stopCallReason);
  f("isCaller", s.isCaller);
  f("peerOnlineStatus", s.peerOnlineStatus);
  f("isLinkdConnected", s.isLinkdConnected);
  f("isNetworkAvailable", s.isNetworkAvailable);
}
// Ends just before isJoinFail, which is archived as a bool and not through the functors.
template <class F>
void forEachLastNumber(CallStat& s, F&& f) {
  f("peerNetType", s.peerNetType);
  f("isDebug", s.isDebug);
}
template <class F>
void forEachTailNumber(CallStat& s, F&& f) {
  f("joinFailReqId", s.joinFailReqId);
  f("videoDuration", s.videoDuration);
  f("callPressAcceptOrReject", s.callPressAcceptOrReject);
}

// Widens each field to 32 bits; a bool becomes 0 or 1 and a negative 16-bit value keeps its sign.
// It holds only a reference, so the coder must outlive it.
struct Writer {
  platform::KeyedArchiver& coder;
  template <class T>
  void operator()(const char* key, const T& v) const { coder.encodeInt32(static_cast<int32_t>(v), key); }
};
struct Reader {
  platform::KeyedUnarchiver& coder;
  template <class T>
  void operator()(const char* key, T& v) const {
    // Every number is stored as 32 bits and narrowed to its field.
    const int32_t n = coder.decodeInt32ForKey(key);
    // Any nonzero number reads as true. A 16-bit field keeps the low 16 bits, so 70000 would
    // become 4464, but Writer cannot produce such a value from a 16-bit field.
    if constexpr (std::is_same_v<T, bool>) v = n != 0;
    else v = static_cast<T>(n);
  }
};

// Keys become decimal text, such as 5 to "5" and -1 to "-1"; parseKey turns them back when the
// record is read.
platform::Value extrasValue(const CallStat::Extras& m) {
  platform::Value::Dictionary d;
  for (const auto& [k, v] : m) d[std::to_string(k)] = platform::Value(static_cast<int>(v));
  return platform::Value(std::move(d));
}
platform::Value infoValue(const CallStat::InfoMap& m) {
  platform::Value::Dictionary d;
  for (const auto& [k, v] : m) d[std::to_string(k)] = platform::Value(v);
  return platform::Value(std::move(d));
}
// A key that is no 16-bit number is skipped.
bool parseKey(const std::string& text, int16_t* key) {
  // The longest valid key, "-32768", has six characters. The limit also keeps the number well
  // within the range of long, so strtol cannot overflow.
  if (text.empty() || text.size() > 6) return false;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // The end check refuses trailing text such as "12a", and the range check refuses "40000", which
  // would otherwise wrap to another key. *key is written only on success.
  if (*end != '\0' || n < std::numeric_limits<int16_t>::min() || n > std::numeric_limits<int16_t>::max()) return false;
  *key = static_cast<int16_t>(n);
  return true;
}

// A map holding 1 with value 5 gives "{1 = 5; }", and an empty map gives "{}".
std::string mapText(const CallStat::Extras& m) {
  std::string out = "{";
  for (const auto& [k, v] : m) out += std::to_string(k) + " = " + std::to_string(v) + "; ";
  return out + "}";
}
// Shows just the size of each entry, so the text stays short and printable whatever the bytes
// hold.
std::string mapText(const CallStat::InfoMap& m) {
  std::string out = "{";
  for (const auto& [k, v] : m) out += std::to_string(k) + " = <" + std::to_string(v.size()) + " bytes>; ";
  return out + "}";
}
}  // namespace

// The bases and mapsMutex_ start fresh, as a lock belongs to one object; the assignment then fills
// in the fields.
CallStat::CallStat(const CallStat& other) : platform::Object(), platform::Coding() { *this = other; }

CallStat& CallStat::operator=(const CallStat& other) {
  if (this == &other) return *this;
  uid = other.uid; sid = other.sid; appType = other.appType; mediaType = other.mediaType;
  netType = other.netType; appVersion = other.appVersion;
  callStartReqTime = other.callStartReqTime; callReqChannTime = other.callReqChannTime;
  callStartCallTime = other.callStartCallTime; callRecvAlertTime = other.callRecvAlertTime;
  callStartCallResTime = other.callStartCallResTime; callJoinChannTime = other.callJoinChannTime;
  callLoginMSTime = other.callLoginMSTime; callFirstVoiceTime = other.callFirstVoiceTime;
  callBrokenTime = other.callBrokenTime; callBrokenCount = other.callBrokenCount; callAllTime = other.callAllTime;
  stopCallReason = other.stopCallReason; isCaller = other.isCaller; peerOnlineStatus = other.peerOnlineStatus;
  isLinkdConnected = other.isLinkdConnected; isNetworkAvailable = other.isNetworkAvailable;
  peerNetType = other.peerNetType; isDebug = other.isDebug; isJoinFail = other.isJoinFail;
  joinFailReqId = other.joinFailReqId; videoDuration = other.videoDuration;
  callPressAcceptOrReject = other.callPressAcceptOrReject;
  // extras() returns a copy and releases the other record's lock before setExtras takes this
  // one's. The two locks are never held together, so two threads assigning a pair of records to
  // each other cannot deadlock here. The two maps are copied under separate locks, so a change by
  // another thread can fall between them.
  setExtras(other.extras());
  setInfoMaps(other.infoMaps());
  return *this;
}

// The maps come last because each accessor call copies a map; a difference in any plain field ends
// the comparison before that cost.
bool CallStat::operator==(const CallStat& o) const {
  return uid == o.uid && sid == o.sid && appType == o.appType && mediaType == o.mediaType && netType == o.netType &&
         appVersion == o.appVersion && callStartReqTime == o.callStartReqTime &&
         callReqChannTime == o.callReqChannTime && callStartCallTime == o.callStartCallTime &&
         callRecvAlertTime == o.callRecvAlertTime && callStartCallResTime == o.callStartCallResTime &&
         callJoinChannTime == o.callJoinChannTime && callLoginMSTime == o.callLoginMSTime &&
         callFirstVoiceTime == o.callFirstVoiceTime && callBrokenTime == o.callBrokenTime &&
         callBrokenCount == o.callBrokenCount && callAllTime == o.callAllTime && stopCallReason == o.stopCallReason &&
         isCaller == o.isCaller && peerOnlineStatus == o.peerOnlineStatus && isLinkdConnected == o.isLinkdConnected &&
         isNetworkAvailable == o.isNetworkAvailable && peerNetType == o.peerNetType && isDebug == o.isDebug &&
         isJoinFail == o.isJoinFail && joinFailReqId == o.joinFailReqId && videoDuration == o.videoDuration &&
         callPressAcceptOrReject == o.callPressAcceptOrReject && extras() == o.extras() && infoMaps() == o.infoMaps();
}

// Returns a snapshot, so editing it does not change the record. To add an entry, take the copy,
// change it and pass it to setExtras; the lock is not held between those steps.
CallStat::Extras CallStat::extras() const {
  platform::MutexLock lock(mapsMutex_);
  return extras_;
}
void CallStat::setExtras(Extras extras) {
  platform::MutexLock lock(mapsMutex_);
  extras_ = std::move(extras);
}
CallStat::InfoMap CallStat::infoMaps() const {
  platform::MutexLock lock(mapsMutex_);
  return infoMaps_;
}
// Replaces the whole map; nothing from the old one is merged in.
void CallStat::setInfoMaps(InfoMap infoMaps) {
  platform::MutexLock lock(mapsMutex_);
  infoMaps_ = std::move(infoMaps);
}

void CallStat::encodeWithCoder(platform::KeyedArchiver& coder) const {
  // The cast is needed because the walkers take a non-const record so that Reader can use them
  // too. Writer takes its values by const reference.
  auto& self = const_cast<CallStat&>(*this);  // the walkers only read here
  Writer w{coder};
  forEachNumber(self, w);
  coder.encodeObject(extrasValue(extras()), "extras");
  forEachLaterNumber(self, w);
  coder.encodeObject(infoValue(infoMaps()), "infoMap");
  forEachLastNumber(self, w);
  coder.encodeBool(isJoinFail, "isJoinFail");
  forEachTailNumber(self, w);
}

std::shared_ptr<CallStat> CallStat::initWithCoder(platform::KeyedUnarchiver& coder) {
  auto s = std::make_shared<CallStat>();
  Reader r{coder};
  // Values are looked up by key, so the reading order need not follow the writing order.
  forEachNumber(*s, r);
  forEachLaterNumber(*s, r);
  forEachLastNumber(*s, r);
  forEachTailNumber(*s, r);
  // Must stay paired with encodeBool. The other flags, such as isCaller, are stored as 32-bit
  // numbers and come back through Reader.
  s->isJoinFail = coder.decodeBoolForKey("isJoinFail");
  Extras extras;
  const platform::Value ev = coder.decodeObjectForKey("extras");
  // The default empty map remains when the stored value is no dictionary.
  if (ev.isDictionary()) {
    for (const auto& [k, v] : ev.asDictionary()) {
      int16_t key;
      // An entry with a bad key or a value of another type is dropped alone, and the rest are
      // kept.
      if (parseKey(k, &key) && v.isInt()) extras[key] = static_cast<int32_t>(v.asInt());
    }
  }
  InfoMap info;
  const platform::Value iv = coder.decodeObjectForKey("infoMap");
  if (iv.isDictionary()) {
    for (const auto& [k, v] : iv.asDictionary()) {
      int16_t key;
      if (parseKey(k, &key) && v.isBytes()) info[key] = v.asBytes();
    }
  }
  s->setExtras(std::move(extras));
  s->setInfoMaps(std::move(info));
  return s;
}

void CallStat::registerForArchives() {
  // The name is the one className() returns, which ties the archived class to this factory. The
  // cast converts the result to the base pointer type.
  platform::KeyedUnarchiver::registerClass(kClassName, [](platform::KeyedUnarchiver& coder) {
    return std::static_pointer_cast<platform::Object>(initWithCoder(coder));
  });
}

std::string CallStat::description() const {
  char buf[1024];
  // The uid is printed in hexadecimal: 255 shows as FF and -1 as FFFFFFFF.
  std::snprintf(buf, sizeof buf, "uid = %X; sid = %d; appType = %d; mediaType = %d; netType = %d; appVersion = %d; ",
                static_cast<unsigned>(uid), sid, appType, mediaType, netType, appVersion);
  std::string out = buf;
  // The maps have no fixed length, so they are added to the string directly and not formatted into
  // the buffer.
  out += "extras = " + mapText(extras()) + "; infoMaps = " + mapText(infoMaps()) + "; ";
  // The buffer can be reused because its first content has already been copied into out.
  std::snprintf(buf, sizeof buf,
                "callStartReqTime = %d; callReqChannTime = %d; callStartCallTime = %d; callRecvAlertTime = %d; "
                "callStartCallResTime = %d; callJoinChannTime = %d; callLoginMSTime = %d; callFirstVoiceTime = %d; "
                "callBrokenTime = %d; callBrokenCount = %d; callAllTime = %d; stopCallReason = %d; isCaller = %d; "
                "peerOnlineStatus = %d; isLinkdConnected = %d; isNetworkAvailable = %d; peerNetType = %d; "
                "isDebug = %d; ",
                callStartReqTime, callReqChannTime, callStartCallTime, callRecvAlertTime, callStartCallResTime,
                callJoinChannTime, callLoginMSTime, callFirstVoiceTime, callBrokenTime, callBrokenCount, callAllTime,
                stopCallReason, isCaller ? 1 : 0, peerOnlineStatus, isLinkdConnected ? 1 : 0,
                isNetworkAvailable ? 1 : 0, peerNetType, isDebug);
  return out + buf;
}
