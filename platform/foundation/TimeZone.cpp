/*
 * Maps instants to local offsets using rules read from the system's zone database, parsed from a
 * POSIX TZ string, or fixed at one offset. Whatever the source, the result is a ZoneRules object
 * that TimeZone shares and queries through at(), which picks a recorded transition or, past the
 * last one, the POSIX rule. Loaded zones, the system zone and the default override live in one
 * mutex-guarded state; files are read with that mutex released. The system zone is settled on
 * first use and then kept.
 */
#include "platform/foundation/TimeZone.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/CivilTime.h"

namespace platform {

namespace {

// A date of a POSIX rule: "Jn" (1..365, February 29 never counted), "n" (0..365) or "Mm.w.d".
struct RuleDate {
  enum Kind { JulianNoLeap, ZeroBased, MonthWeekDay } kind = MonthWeekDay;
  int month = 0;
  int week = 0;
  int day = 0;
  int32_t time = 7200;  // local time of day of the change, seconds (may be negative or beyond a day)

  // Seconds of local time (counted like seconds since 1970) at which the change happens in `year`.
  int64_t localSeconds(int64_t year) const {
    int64_t days;
    if (kind == JulianNoLeap) {
      days = civil::daysFromCivil(year, 1, 1) + day - 1;
      // J60 is March 1 in every year. Counting 59 days from January 1 lands there in a common year
      // but on February 29 in a leap year, hence the extra day.
      if (civil::isLeapYear(year) && day >= 60) ++days;
    } else if (kind == ZeroBased) {
      days = civil::daysFromCivil(year, 1, 1) + day;
    } else {
      const int64_t first = civil::daysFromCivil(year, month, 1);
      // Finds the first wanted weekday of the month, then adds whole weeks. For M3.2.0 in 2024,
      // March 1 is a Friday (5), so the first Sunday is 1 + 2 = 3 and the second is March 10. Week
      // 5 means the last such day: M10.5.0 in 2024 gives 34, which the loop below brings back to
      // October 27.
      int mday = 1 + (day - civil::weekdayFromDays(first) + 7) % 7 + (week - 1) * 7;
      while (mday > civil::daysInMonth(year, month)) mday -= 7;
      days = first + mday - 1;
    }
    return days * 86400 + time;
  }
};

// The parsed form of a TZ string. The daylight fields and both dates carry meaning only when
// hasDst is true.
struct PosixRule {
  std::string stdAbbr;
  std::string dstAbbr;
  int32_t stdOffset = 0;  // seconds east of GMT
  int32_t dstOffset = 0;
  bool hasDst = false;
  RuleDate start;
  RuleDate end;
};

// A single-pass parser with one cursor, i_. A helper that fails may leave the cursor partway
// through the text, so parse() gives up on the first failure; only expect() promises not to move
// on a mismatch, which is what lets it probe for optional parts.
class PosixParser {
 public:
  explicit PosixParser(const std::string& s) : s_(s) {}

  std::optional<PosixRule> parse() {
    PosixRule r;
    int32_t west;
    if (!name(r.stdAbbr) || !offset(west, 24)) return std::nullopt;
    // POSIX counts offsets as positive to the west, the reverse of stdOffset: "CST-8" gives west =
    // -28800 and a stored offset of 28800.
    r.stdOffset = -west;
    if (i_ < s_.size() && s_[i_] != ',') {
      r.hasDst = true;
      if (!name(r.dstAbbr)) return std::nullopt;
      // Without an offset of its own, daylight time is one hour ahead of standard: "EST5EDT" gives
      // -18000 and -14400.
      r.dstOffset = r.stdOffset + 3600;
      if (i_ < s_.size() && s_[i_] != ',') {
        if (!offset(west, 24)) return std::nullopt;
        r.dstOffset = -west;
      }
      if (i_ < s_.size()) {
        if (!expect(',') || !date(r.start) || !expect(',') || !date(r.end)) return std::nullopt;
      } else {
        // No rule given: the customary United States one.
        r.start = RuleDate{RuleDate::MonthWeekDay, 3, 2, 0, 7200};
        r.end = RuleDate{RuleDate::MonthWeekDay, 11, 1, 0, 7200};
      }
    }
    // Leftover text makes the whole rule invalid, so a string that merely starts like a rule is
    // refused.
    if (i_ != s_.size()) return std::nullopt;
    return r;
  }

 private:
  bool expect(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  bool name(std::string& out) {
    // The quoted form allows digits and signs in a name, as in "<+08>-8"; unquoted names are
    // letters only. Both need at least three characters.
    if (expect('<')) {
      size_t close = s_.find('>', i_);
      if (close == std::string::npos || close - i_ < 3) return false;
      out = s_.substr(i_, close - i_);
      i_ = close + 1;
      return true;
    }
    size_t begin = i_;
    while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) ++i_;
    out = s_.substr(begin, i_ - begin);
    return out.size() >= 3;
  }

  bool number(int& out, int maxDigits) {
    int digits = 0;
    out = 0;
    // The digit limit keeps the value far from overflow; any further digit stays unread and fails
    // whatever check comes next.
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])) && digits < maxDigits) {
      out = out * 10 + (s_[i_++] - '0');
      ++digits;
    }
    return digits > 0;
  }

  // [+-]hh[:mm[:ss]], hours up to maxHours.
  bool offset(int32_t& out, int maxHours) {
    int sign = 1;
    if (expect('-'))
      sign = -1;
    else
      expect('+');
    int h, m = 0, s = 0;
    // Three digits are accepted because rule times share this method and may run to 167 hours;
    // zone offsets pass a limit of 24.
    if (!number(h, 3) || h > maxHours) return false;
    if (expect(':')) {
      if (!number(m, 2) || m > 59) return false;
      if (expect(':') && (!number(s, 2) || s > 59)) return false;
    }
    out = sign * (h * 3600 + m * 60 + s);
    return true;
  }

  bool date(RuleDate& d) {
    if (expect('J')) {
      d.kind = RuleDate::JulianNoLeap;
      if (!number(d.day, 3) || d.day < 1 || d.day > 365) return false;
    } else if (expect('M')) {
      d.kind = RuleDate::MonthWeekDay;
      if (!number(d.month, 2) || d.month < 1 || d.month > 12 || !expect('.') || !number(d.week, 1) ||
          d.week < 1 || d.week > 5 || !expect('.') || !number(d.day, 1) || d.day > 6)
        return false;
    } else {
      d.kind = RuleDate::ZeroBased;
      if (!number(d.day, 3) || d.day > 365) return false;
    }
    d.time = 7200;
    if (expect('/')) {
      int32_t t;
      // The time of a change takes the same signed form as an offset, but its sign is kept as
      // written: "/-1" means 23:00 on the day before.
      if (!offset(t, 167)) return false;
      d.time = t;
    }
    return true;
  }

  // Held by reference, so the string must outlive the parser.
  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace

// The rules of one zone. Once built they are shared between TimeZone values and handed out through
// pointers to const.
struct ZoneRules {
  struct Type {
    int32_t offset = 0;
    bool dst = false;
    std::string abbr;
  };
  std::string name;
  std::vector<int64_t> transitions;  // UTC seconds, ascending
  // Runs parallel to transitions: entry i is an index into types, in force from transitions[i]
  // until the next one.
  std::vector<uint8_t> transitionTypes;
  std::vector<Type> types;  // never empty
  std::optional<PosixRule> footer;

  Type fromFooter(int64_t t) const {
    const PosixRule& r = *footer;
    if (!r.hasDst) return {r.stdOffset, false, r.stdAbbr};
    const int64_t year = civil::civilFromDays(civil::floorDiv(t + r.stdOffset, 86400)).year;
    // Each change is written in the local time in force just before it, so the two lines subtract
    // different offsets. For New York in 2024, 02:00 on March 10 is 07:00 UTC, and 02:00 on
    // November 3 is 06:00 UTC.
    const int64_t start = r.start.localSeconds(year) - r.stdOffset;  // given in standard time
    const int64_t end = r.end.localSeconds(year) - r.dstOffset;      // given in daylight time
    // In southern zones daylight time spans the new year, so start falls after end; daylight time
    // is then everything outside the stretch from end to start.
    const bool dst = start < end ? (t >= start && t < end) : !(t >= end && t < start);
    return dst ? Type{r.dstOffset, true, r.dstAbbr} : Type{r.stdOffset, false, r.stdAbbr};
  }

  Type at(int64_t t) const {
    if (transitions.empty()) return footer ? fromFooter(t) : types[0];
    if (t < transitions.front()) return types[0];
    // The footer rule takes over from the last recorded transition on. Without one, the search
    // below ends at the last entry, whose type then holds indefinitely.
    if (t >= transitions.back() && footer) return fromFooter(t);
    // Takes the last transition at or before t. With transitions 100 and 200, t = 150 gives index
    // 0; the check against the first transition keeps the subtraction from going below zero.
    size_t i = static_cast<size_t>(std::upper_bound(transitions.begin(), transitions.end(), t) -
                                   transitions.begin()) -
               1;
    return types[transitionTypes[i]];
  }
};

namespace {

// With neither transitions nor a footer, at() returns the single type for every instant.
std::shared_ptr<ZoneRules> fixedRules(const std::string& name, int32_t offset, const std::string& abbr) {
  auto r = std::make_shared<ZoneRules>();
  r->name = name;
  r->types.push_back({offset, false, abbr});
  return r;
}

// Reads the TZif format with a cursor over the file's bytes. Sizes are checked before a block is
// read, because be() itself does no bounds check. Any malformed part makes read() return null, so
// a half-filled ZoneRules never gets out.
class TzifReader {
 public:
  explicit TzifReader(const std::string& data) : d_(data) {}

  std::shared_ptr<ZoneRules> read(const std::string& name) {
    auto r = std::make_shared<ZoneRules>();
    r->name = name;
    Header h;
    if (!header(h)) return nullptr;
    if (h.version >= 2) {
      // Skip the 32-bit block; the 64-bit block after a second header says the same with wider times.
      const size_t v1 = h.timecnt * 5 + h.typecnt * 6 + h.charcnt + h.leapcnt * 8 + h.isstdcnt + h.isutcnt;
      if (!skip(v1) || !header(h) || !body(h, 8, *r)) return nullptr;
      if (!footer(*r)) return nullptr;
    } else if (!body(h, 4, *r)) {
      return nullptr;
    }
    return r;
  }

 private:
  struct Header {
    int version = 0;
    uint32_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
  };

  bool skip(size_t n) {
    if (d_.size() - p_ < n) return false;
    p_ += n;
    return true;
  }
  uint64_t be(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<uint8_t>(d_[p_++]);
    return v;
  }

  bool header(Header& h) {
    // The header is 44 bytes: 4 of magic, 1 of version and 15 reserved, then six 4-byte counts.
    if (d_.size() - p_ < 44 || d_.compare(p_, 4, "TZif") != 0) return false;
    const char v = d_[p_ + 4];
    // Version 1 is marked by a zero byte, later versions by an ASCII digit.
    h.version = v == 0 ? 1 : v - '0';
    if (h.version < 1 || h.version > 9) return false;
    p_ += 20;
    h.isutcnt = static_cast<uint32_t>(be(4));
    h.isstdcnt = static_cast<uint32_t>(be(4));
    h.leapcnt = static_cast<uint32_t>(be(4));
    h.timecnt = static_cast<uint32_t>(be(4));
    h.typecnt = static_cast<uint32_t>(be(4));
    h.charcnt = static_cast<uint32_t>(be(4));
    // Bounds that real files stay far below; they keep the size arithmetic safe.
    return h.typecnt >= 1 && h.typecnt <= 256 && h.timecnt <= 100000 && h.charcnt <= 4096 &&
           h.leapcnt <= 1000 && h.isutcnt <= h.typecnt && h.isstdcnt <= h.typecnt;
  }

  bool body(const Header& h, int timeBytes, ZoneRules& r) {
    const size_t need = h.timecnt * (timeBytes + 1) + h.typecnt * 6 + h.charcnt +
                        h.leapcnt * (timeBytes + 4) + h.isstdcnt + h.isutcnt;
    if (d_.size() - p_ < need) return false;
    r.transitions.resize(h.timecnt);
    for (auto& t : r.transitions) {
      uint64_t raw = be(timeBytes);
      // Narrow times go through int32_t so that the sign survives: 0xFFFFFFFF must become -1, one
      // second before 1970, not a date in 2106.
      t = timeBytes == 8 ? static_cast<int64_t>(raw) : static_cast<int64_t>(static_cast<int32_t>(raw));
    }
    // at() searches by bisection, which needs ascending times.
    if (!std::is_sorted(r.transitions.begin(), r.transitions.end())) return false;
    r.transitionTypes.resize(h.timecnt);
    for (auto& t : r.transitionTypes) {
      t = static_cast<uint8_t>(be(1));
      if (t >= h.typecnt) return false;
    }
    std::vector<std::pair<int32_t, uint8_t>> raw(h.typecnt);
    std::vector<bool> dst(h.typecnt);
    for (uint32_t i = 0; i < h.typecnt; ++i) {
      raw[i].first = static_cast<int32_t>(static_cast<uint32_t>(be(4)));
      dst[i] = be(1) != 0;
      raw[i].second = static_cast<uint8_t>(be(1));
      // The offset must lie strictly between -25 and +26 hours, and the abbreviation must start
      // inside the character table.
      if (raw[i].second >= h.charcnt || raw[i].first < -89999 || raw[i].first > 93599) return false;
    }
    const std::string chars = d_.substr(p_, h.charcnt);
    p_ += h.charcnt;
    for (uint32_t i = 0; i < h.typecnt; ++i) {
      ZoneRules::Type t;
      t.offset = raw[i].first;
      t.dst = dst[i];
      // Abbreviations share one table of NUL-terminated strings, and an index may point anywhere
      // in it: in "LMT\0CST\0", index 4 gives "CST".
      t.abbr = chars.substr(raw[i].second, chars.find('\0', raw[i].second) - raw[i].second);
      r.types.push_back(std::move(t));
    }
    // Leap-second records and the standard/UT indicators are not needed to map instants to local time.
    p_ += h.leapcnt * (timeBytes + 4) + h.isstdcnt + h.isutcnt;
    return true;
  }

  bool footer(ZoneRules& r) {
    // The footer is a POSIX rule between two newlines, and it starts exactly where the 64-bit
    // block ends.
    if (p_ >= d_.size() || d_[p_] != '\n') return false;
    size_t close = d_.find('\n', p_ + 1);
    if (close == std::string::npos) return false;
    std::string rule = d_.substr(p_ + 1, close - p_ - 1);
    p_ = close + 1;
    if (rule.empty()) return true;  // no rule: the last transition's type holds forever
    r.footer = PosixParser(rule).parse();
    return r.footer.has_value();
  }

  const std::string& d_;
  size_t p_ = 0;
};

// Names of the database: letters, digits and "/_+-", no empty, "." or ".." component.
bool isSafeZoneName(const std::string& name) {
  // The name is later appended to the database directory, so it has to be a relative path.
  if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/') return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '+' && c != '-')
      return false;
  }
  std::stringstream ss(name);
  std::string part;
  while (std::getline(ss, part, '/')) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

std::string zoneDirectory() {
  const char* dir = std::getenv("TZDIR");
  return dir && *dir ? dir : "/usr/share/zoneinfo";
}

std::shared_ptr<ZoneRules> loadFile(const std::string& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Files above 1 MiB are refused before parsing.
  if (data.size() > (1 << 20)) return nullptr;
  return TzifReader(data).read(name);
}

struct ZoneState {
  platform::Mutex mutex;
  std::map<std::string, std::shared_ptr<const ZoneRules>> cache GUARDED_BY(mutex);
  std::shared_ptr<const ZoneRules> system GUARDED_BY(mutex);
  std::shared_ptr<const ZoneRules> defaultOverride GUARDED_BY(mutex);
  bool registered GUARDED_BY(mutex) = false;
};

ZoneState& state() {
  // Never destroyed, so lookups still work while static objects are being torn down at exit.
  static auto* s = new ZoneState;
  return *s;
}

const std::shared_ptr<const ZoneRules>& utcRules() {
  static const std::shared_ptr<const ZoneRules> r = fixedRules("UTC", 0, "UTC");
  return r;
}

// The zone /etc/localtime holds, named after its link into the database when there is one.
std::shared_ptr<const ZoneRules> loadLocaltime() {
  std::string name = "localtime";
  char buf[512];
  ssize_t n = ::readlink("/etc/localtime", buf, sizeof buf - 1);
  if (n > 0) {
    std::string target(buf, static_cast<size_t>(n));
    auto at = target.find("zoneinfo/");
    // Skips the 9 characters of "zoneinfo/": a link to /usr/share/zoneinfo/Asia/Shanghai gives
    // "Asia/Shanghai". Only the name depends on the link; the rules come from /etc/localtime
    // either way.
    if (at != std::string::npos) name = target.substr(at + 9);
  } else {
    std::ifstream in("/etc/timezone");
    std::string line;
    if (in && std::getline(in, line) && isSafeZoneName(line)) name = line;
  }
  return loadFile("/etc/localtime", name);
}

// For 19800 seconds the compact form is "GMT+5:30" and the other "GMT+0530"; 28800 gives "GMT+8"
// and "GMT+0800". The sign is taken apart first so that -1800 keeps it, as "GMT-0:30", although
// its hour is zero.
std::string gmtName(int32_t seconds, bool compact) {
  if (seconds == 0) return "GMT";
  const char sign = seconds < 0 ? '-' : '+';
  const int32_t a = seconds < 0 ? -seconds : seconds;
  char buf[32];
  if (compact) {
    if (a % 3600 == 0)
      std::snprintf(buf, sizeof buf, "GMT%c%d", sign, a / 3600);
    else
      std::snprintf(buf, sizeof buf, "GMT%c%d:%02d", sign, a / 3600, a / 60 % 60);
  } else {
    std::snprintf(buf, sizeof buf, "GMT%c%02d%02d", sign, a / 3600, a / 60 % 60);
  }
  return buf;
}

}  // namespace

TimeZone::TimeZone() : rules_(utcRules()) {}

TimeZone TimeZone::utc() { return TimeZone(); }

std::optional<TimeZone> TimeZone::timeZoneWithName(const std::string& name) {
  // These two names are answered without the database, so they work where none is installed.
  if (name == "UTC") return utc();
  if (name == "GMT") return TimeZone(fixedRules("GMT", 0, "GMT"));
  if (!isSafeZoneName(name)) return std::nullopt;
  auto& s = state();
  {
    platform::MutexLock lock(s.mutex);
    if (auto it = s.cache.find(name); it != s.cache.end()) return TimeZone(it->second);
  }
  auto rules = loadFile(zoneDirectory() + "/" + name, name);
  if (!rules) return std::nullopt;
  platform::MutexLock lock(s.mutex);
  auto& slot = s.cache[name];
  // Two threads may have loaded the same file at once. The first result stored stays, and both
  // callers share it.
  if (!slot) slot = rules;
  return TimeZone(slot);
}

std::optional<TimeZone> TimeZone::timeZoneForSecondsFromGMT(int32_t seconds) {
  // Accepts up to 18 hours either way, both ends included.
  if (seconds < -18 * 3600 || seconds > 18 * 3600) return std::nullopt;
  return TimeZone(fixedRules(gmtName(seconds, false), seconds, gmtName(seconds, true)));
}

std::optional<TimeZone> TimeZone::timeZoneWithPosixRule(const std::string& rule) {
  auto p = PosixParser(rule).parse();
  if (!p) return std::nullopt;
  auto r = std::make_shared<ZoneRules>();
  r->name = rule;
  // Every ZoneRules needs at least one type; with a footer and no transitions, at() goes to the
  // footer instead.
  r->types.push_back({p->stdOffset, false, p->stdAbbr});
  r->footer = p;
  return TimeZone(r);
}

TimeZone TimeZone::systemTimeZone() {
  auto& s = state();
  {
    platform::MutexLock lock(s.mutex);
    if (s.system) return TimeZone(s.system);
  }
  std::shared_ptr<const ZoneRules> rules;
  // TZ may hold an optional leading colon, then an absolute file path, a database name or a POSIX
  // rule. "CST-8" also passes as a name, so the database is tried first and the rule after it. Set
  // but empty means UTC, as does a value that none of these accepts.
  if (const char* tz = std::getenv("TZ")) {
    std::string v = tz;
    if (!v.empty() && v[0] == ':') v.erase(0, 1);
    if (v.empty()) {
      rules = utcRules();
    } else if (v[0] == '/') {
      auto at = v.find("zoneinfo/");
      rules = loadFile(v, at == std::string::npos ? v : v.substr(at + 9));
    } else if (auto named = timeZoneWithName(v)) {
      rules = named->rules_;
    } else if (auto posix = timeZoneWithPosixRule(v)) {
      rules = posix->rules_;
    }
  } else {
    rules = loadLocaltime();
  }
  if (!rules) rules = utcRules();
  platform::MutexLock lock(s.mutex);
  // The first stored result wins and is kept, so a later change of TZ has no effect in this
  // process.
  if (!s.system) s.system = rules;
  return TimeZone(s.system);
}

// The inner block releases the mutex before systemTimeZone() takes it again.
TimeZone TimeZone::defaultTimeZone() {
  {
    auto& s = state();
    platform::MutexLock lock(s.mutex);
    if (s.defaultOverride) return TimeZone(s.defaultOverride);
  }
  return systemTimeZone();
}

void TimeZone::setDefaultTimeZone(const TimeZone& zone) {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  s.defaultOverride = zone.rules_;
  if (!s.registered) {
    // One reset callback is registered however often the default is set. The callback clears the
    // flag, so the first set after a reset registers again.
    s.registered = true;
    Singletons::add("TimeZone.default", [] {
      auto& st = state();
      platform::MutexLock l(st.mutex);
      st.defaultOverride.reset();
      st.registered = false;
    });
  }
}

const std::string& TimeZone::name() const { return rules_->name; }

int32_t TimeZone::secondsFromGMTForDate(const Date& date) const {
  return rules_->at(date.floorSeconds()).offset;
}

std::string TimeZone::abbreviationForDate(const Date& date) const {
  auto t = rules_->at(date.floorSeconds());
  // Database zones without a customary abbreviation carry a numeric one such as "+08".
  if (t.abbr.empty() || t.abbr[0] == '+' || t.abbr[0] == '-') return gmtName(t.offset, true);
  return t.abbr;
}

bool TimeZone::isDaylightSavingTimeForDate(const Date& date) const {
  return rules_->at(date.floorSeconds()).dst;
}

int64_t TimeZone::utcSecondsForLocalSeconds(int64_t local) const {
  // Samples the offset a day either side of the local time read as if it were UTC; the day's
  // margin covers the error of that reading for offsets under 24 hours.
  const int32_t before = rules_->at(local - 86400).offset;
  const int32_t after = rules_->at(local + 86400).offset;
  std::optional<int64_t> best;
  for (int32_t off : {before, after}) {
    const int64_t u = local - off;
    // A candidate counts only if it maps back to the same local time. When clocks go back, both
    // may: 01:30 in New York on November 3, 2024 is 05:30 and 06:30 UTC, and the earlier is
    // chosen.
    if (u + rules_->at(u).offset == local && (!best || u < *best)) best = u;
  }
  if (best) return *best;
  // New York skipped 02:30 on March 10, 2024. The earlier offset of -5 hours gives 07:30 UTC,
  // which local clocks show as 03:30.
  return local - before;  // inside a gap: keep the offset in force before it
}

}  // namespace platform
