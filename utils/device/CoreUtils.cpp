/*
 * Answers questions about the device, its carrier and the app, and holds text helpers for tagged
 * pieces and version numbers. The MAC address and app version are kept in one process-wide object
 * behind a mutex once found, while carrier, model and system version are asked of the device on
 * each call. The tag scan works on UTF-16 units and converts each piece back to UTF-8; version
 * parsing goes through leadingInteger, which clamps instead of overflowing.
 */
#include "utils/device/CoreUtils.h"

#include <climits>
#include <cstdio>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/InterfaceAddresses.h"
#include "platform/foundation/Bundle.h"
#include "utils/text/Utf16.h"

namespace {

// The values computed once per process (reset between tests with the other shared objects).
struct HeldValues {
  platform::Mutex mutex;
  std::optional<std::string> macAddress GUARDED_BY(mutex);
  std::string appVersion GUARDED_BY(mutex);
};

HeldValues& held() { return platform::SharedObject<HeldValues>::get("CoreUtilsHeldValues"); }

// The leading integer of a text as a 64-bit value clamped to [lo, hi]: optional spaces, an optional sign,
// digits; 0 when there are none.
int64_t leadingInteger(const std::string& text, int64_t lo, int64_t hi) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  bool clamped = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Tested before multiplying, as signed overflow is undefined: 922337203685477580 still takes a
    // 7, giving INT64_MAX, while an 8 clamps.
    if (value > (INT64_MAX - digit) / 10) {
      clamped = true;
      break;
    }
    value = value * 10 + digit;
  }
  if (clamped) return negative ? lo : hi;
  value = negative ? -value : value;
  return value < lo ? lo : (value > hi ? hi : value);
}

std::optional<platform::Carrier> carrier() {
  return platform::DeviceInfo::currentDevice().subscriberCellularProvider();
}

std::optional<std::string> nonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// Each accessor locks on its own and works with a copy, so content and range read one after the
// other may stem from different updates.
std::string TagContent::content() const {
  platform::MutexLock lock(mutex_);
  return content_;
}
void TagContent::setContent(const std::string& content) {
  platform::MutexLock lock(mutex_);
  content_ = content;
}
TagRange TagContent::range() const {
  platform::MutexLock lock(mutex_);
  return range_;
}
void TagContent::setRange(TagRange range) {
  platform::MutexLock lock(mutex_);
  range_ = range;
}

std::optional<std::string> CoreUtils::getMacAddress() {
  HeldValues& h = held();
  platform::MutexLock lock(h.mutex);
  if (h.macAddress) return h.macAddress;
  const auto entries = platform::InterfaceAddresses::list();
  // A failed listing is not held, so the next call tries again.
  if (!entries) return std::nullopt;
  std::string mac;
  for (const auto& e : *entries) {
    if (e.family == platform::InterfaceAddress::Family::Link && e.name == "en0" &&
        e.linkType == platform::InterfaceAddress::kLinkTypeEthernet && !e.address.empty()) {
      // Bytes become lowercase pairs without separators: 0x0a gives 0a.
      for (uint8_t b : e.address) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        mac += hex;
      }
    }
  }
  // Held even when empty, so a device without a matching en0 entry is not scanned again.
  h.macAddress = mac;
  return mac;
}

// getAppVersion calls this with the held-values mutex locked, so it must not take that mutex.
platform::Value CoreUtils::readPList(const std::string& name, const std::string& key) {
  const auto list = platform::Bundle::mainBundle().propertyListForResource(name);
  if (!list) return platform::Value();
  return (*list)[key];
}

std::string CoreUtils::getAppVersion() {
  HeldValues& h = held();
  platform::MutexLock lock(h.mutex);
  if (!h.appVersion.empty()) return h.appVersion;
  const platform::Value v = readPList("Info", "CFBundleVersion");
  // A missing, non-string or empty version leaves the held text empty, so the next call reads the
  // list again.
  if (v.isString()) h.appVersion = v.asString();
  return h.appVersion;
}

// Finds each outermost balanced pair and returns what lies between, nested tags included. With the
// tags [ and ], the text [x[y]] gives one piece, x[y], whose range starts at 0 and has length 6,
// both outer tags counted. When nothing is found the answer is nullopt, not an empty list.
std::optional<std::vector<std::shared_ptr<TagContent>>> CoreUtils::extractContentsBetweenTags(
    const std::string& text, const std::string& openingTag, const std::string& closingTag) {
  if (text.empty() || openingTag.empty() || closingTag.empty()) return std::nullopt;
  // Searches run over UTF-16 units, as ranges are counted in them.
  const std::u16string s = utf16FromUtf8(text);
  const std::u16string open = utf16FromUtf8(openingTag);
  const std::u16string close = utf16FromUtf8(closingTag);
  std::vector<std::shared_ptr<TagContent>> pieces;

  // The next closing and opening tag at or after `from` are searched again only once `from` has passed
  // them (it only moves forward), so a text of many nested tags is scanned in linear time.
  constexpr size_t kNone = std::u16string::npos;
  size_t o = s.find(open);
  while (o != kNone) {
    size_t depth = 1;
    size_t from = o + open.size();
    size_t c = kNone;
    size_t nested = kNone;
    bool closeKnown = false;
    bool openKnown = false;
    while (true) {
      if (!closeKnown || c < from) {
        c = s.find(close, from);
        closeKnown = true;
      }
      if (c == kNone) break;
      // Once no further opening exists, none can appear later, so a kNone result is never searched
      // again.
      if (!openKnown || (nested != kNone && nested < from)) {
        nested = s.find(open, from);
        openKnown = true;
      }
      // A nested opening before the next closing raises the depth. When both tags are the same
      // text the positions tie, and the tie counts as closing.
      if (nested != kNone && nested < c) {
        ++depth;
        from = nested + open.size();
        continue;
      }
      if (--depth == 0) break;
      from = c + close.size();
    }
    if (c == std::u16string::npos) break;  // no balancing closing tag: the scan ends
    auto piece = std::make_shared<TagContent>();
    piece->setContent(utf8FromUtf16(s.substr(o + open.size(), c - (o + open.size()))));
    piece->setRange({static_cast<uint32_t>(o), static_cast<uint32_t>(c + close.size() - o)});
    pieces.push_back(std::move(piece));
    // Resumes behind the closing tag, so pieces never overlap and nested pairs get no piece of
    // their own.
    o = s.find(open, c + close.size());
  }
  if (pieces.empty()) return std::nullopt;
  return pieces;
}

bool CoreUtils::hasSensitiveText(const std::string&) { return false; }

std::optional<std::string> CoreUtils::getCarrierName() {
  const auto c = carrier();
  if (!c) return std::nullopt;
  return nonEmpty(c->carrierName);
}

std::optional<std::string> CoreUtils::SPCode() {
  const auto c = carrier();
  if (!c) return std::nullopt;
  return nonEmpty(c->mobileNetworkCode);
}

std::optional<std::string> CoreUtils::CountryCode() {
  const auto c = carrier();
  if (!c) return std::nullopt;
  return nonEmpty(c->mobileCountryCode);
}

int CoreUtils::getCarrierType() {
  const auto c = carrier();
  if (!c || c->carrierName.empty()) return kCarrierOther;
  // The carrier's name decides first; the codes count only when none of the three names matches,
  // and then only with both present and a country code containing 460.
  const std::string& name = c->carrierName;
  if (contains(name, "\xE8\x81\x94\xE9\x80\x9A")) return kCarrierChinaUnicom;   // 联通
  if (contains(name, "\xE7\xA7\xBB\xE5\x8A\xA8")) return kCarrierChinaMobile;   // 移动
  if (contains(name, "\xE7\x94\xB5\xE4\xBF\xA1")) return kCarrierChinaTelecom;  // 电信
  const std::string& mcc = c->mobileCountryCode;
  const std::string& mnc = c->mobileNetworkCode;
  if (mcc.empty() || mnc.empty() || !contains(mcc, "460")) return kCarrierOther;
  if (contains(mnc, "01") || contains(mnc, "06")) return kCarrierChinaUnicom;
  if (contains(mnc, "00") || contains(mnc, "02") || contains(mnc, "07")) return kCarrierChinaMobile;
  if (contains(mnc, "03") || contains(mnc, "05")) return kCarrierChinaTelecom;
  return kCarrierOther;
}

std::string CoreUtils::getDeviceModel() {
  // A machine text with 10,3 in it comes out with 10.3.
  std::string machine = platform::DeviceInfo::currentDevice().machine();
  for (char& ch : machine)
    if (ch == ',') ch = '.';
  return machine;
}

std::string CoreUtils::getOSVersion() { return platform::DeviceInfo::currentDevice().systemVersion(); }

int64_t CoreUtils::convertVersionToInt(const std::string& version) {
  std::vector<std::string> parts(1);
  for (char ch : version) {
    if (ch == '.')
      parts.emplace_back();
    else
      parts.back() += ch;
  }
  if (parts.size() != 3) return 0;
  int values[3];
  for (int i = 0; i < 3; ++i) values[i] = static_cast<int>(leadingInteger(parts[i], INT_MIN, INT_MAX));
  char joined[64];
  // Padding the lower parts to six digits keeps numeric order equal to version order while they
  // stay within 0 to 999999: 5.12.3 becomes 5000012000003.
  std::snprintf(joined, sizeof joined, "%d%06d%06d", values[0], values[1], values[2]);
  return leadingInteger(joined, INT64_MIN, INT64_MAX);
}

std::optional<std::string> CoreUtils::findXmlTag(const std::string& text, const std::string& startTag,
                                                 const std::string& endTag) {
  if (startTag.empty() || endTag.empty()) return std::nullopt;
  const size_t start = text.find(startTag);
  const size_t end = text.find(endTag);
  if (start == std::string::npos || end == std::string::npos) return std::nullopt;
  const size_t contentStart = start + startTag.size();
  // Empty content counts as not found, and the test also keeps the subtraction below from wrapping
  // when the end tag comes first.
  if (end <= contentStart) return std::nullopt;
  return text.substr(contentStart, end - contentStart);
}
