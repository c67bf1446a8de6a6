#include "platform/foundation/DateFormatter.h"

#include <strings.h>

#include <cstring>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/CivilTime.h"

namespace platform {
namespace {

// Names a locale uses in dates.
struct Symbols {
  const char* monthsWide[12];
  const char* monthsShort[12];
  const char* monthsNarrow[12];
  const char* weekdaysWide[7];  // Sunday first
  const char* weekdaysShort[7];
  const char* weekdaysNarrow[7];
  const char* weekdaysShortest[7];
  const char* am;
  const char* pm;
  const char* erasShort[2];  // before, after the epoch
  const char* erasWide[2];
};

const Symbols kEnglish = {
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
     "November", "December"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"S", "M", "T", "W", "T", "F", "S"},
    {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"},
    "AM",
    "PM",
    {"BC", "AD"},
    {"Before Christ", "Anno Domini"},
};

const Symbols kChinese = {
    {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"},
    {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
    {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
    {"周日", "周一", "周二", "周三", "周四", "周五", "周六"},
    {"日", "一", "二", "三", "四", "五", "六"},
    {"周日", "周一", "周二", "周三", "周四", "周五", "周六"},
    "上午",
    "下午",
    {"公元前", "公元"},
    {"公元前", "公元"},
};

const Symbols& symbolsFor(const Locale& locale) {
  return locale.languageCode() == "zh" ? kChinese : kEnglish;
}

bool isPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isSupported(char c) { return std::strchr("GyMLdDEahHkKmsSZz", c) != nullptr; }

bool isNumeric(const DateFormatter::Token& t) {
  switch (t.letter) {
    case 'y':
    case 'd':
    case 'D':
    case 'h':
    case 'H':
    case 'k':
    case 'K':
    case 'm':
    case 's':
    case 'S':
      return true;
    case 'M':
    case 'L':
      return t.count <= 2;
    default:
      return false;
  }
}

void appendNumber(std::string& out, int64_t v, int width) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (v < 0) out += '-';
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), '0');
  out += digits;
}

void appendOffset(std::string& out, int32_t offset, bool colon) {
  const int32_t a = offset < 0 ? -offset : offset;
  out += offset < 0 ? '-' : '+';
  appendNumber(out, a / 3600, 2);
  if (colon) out += ':';
  appendNumber(out, a / 60 % 60, 2);
}

// ---- parsing helpers ----

class Cursor {
 public:
  explicit Cursor(const std::string& s) : s_(s) {}
  bool atEnd() const { return i_ == s_.size(); }
  size_t position() const { return i_; }

  bool literal(const std::string& text) {
    if (s_.compare(i_, text.size(), text) != 0) return false;
    i_ += text.size();
    return true;
  }

  bool literalIgnoringCase(const std::string& text) {
    if (s_.size() - i_ < text.size() || strncasecmp(s_.data() + i_, text.data(), text.size()) != 0)
      return false;
    i_ += text.size();
    return true;
  }

  // Digits: exactly `exact` of them when exact > 0, else 1 to 9. Answers the number of digits read.
  int digits(int exact, int64_t& value) {
    const int max = exact > 0 ? exact : 9;
    int n = 0;
    value = 0;
    while (n < max && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
      value = value * 10 + (s_[i_++] - '0');
      ++n;
    }
    if (exact > 0 && n != exact) return 0;
    return n;
  }

  // The longest of the names that the text continues with (case ignored); its index, or -1.
  int oneOf(const char* const* names, int count) {
    int best = -1;
    size_t bestLen = 0;
    for (int k = 0; k < count; ++k) {
      const size_t len = std::strlen(names[k]);
      if (len > bestLen && s_.size() - i_ >= len && strncasecmp(s_.data() + i_, names[k], len) == 0) {
        best = k;
        bestLen = len;
      }
    }
    i_ += bestLen;
    return best;
  }

  // "+hh", "+hhmm", "+hh:mm", "Z", optionally after "GMT", "UTC" or "UT"; plain "GMT" is zero.
  bool offset(int32_t& out) {
    if (literal("Z")) {
      out = 0;
      return true;
    }
    const bool named = literalIgnoringCase("GMT") || literalIgnoringCase("UTC") || literalIgnoringCase("UT");
    if (i_ >= s_.size() || (s_[i_] != '+' && s_[i_] != '-')) {
      out = 0;
      return named;
    }
    const int sign = s_[i_++] == '-' ? -1 : 1;
    int64_t h = 0, m = 0;
    int n = digits(0, h);
    if (n == 0) return false;
    if (n == 4 || n == 3) {  // hhmm or hmm
      m = h % 100;
      h /= 100;
    } else if (n > 4) {
      return false;
    } else if (literal(":")) {
      if (digits(2, m) != 2) return false;
    }
    if (h > 18 || m > 59) return false;
    out = static_cast<int32_t>(sign * (h * 3600 + m * 60));
    return true;
  }

 private:
  const std::string& s_;
  size_t i_ = 0;
};

// The fields a text gave, as read, before they are checked and combined into a date.
struct ParsedFields {
  int64_t year = 1970;
  int era = 1;
  int64_t month = 1, day = 1, dayOfYear = 0;
  bool monthOrDay = false;
  int64_t minute = 0, second = 0, micros = 0;
  int hourLetter = 0;  // which letter gave the hour
  int64_t hourValue = 0;
  int pm = -1;
  std::optional<int32_t> offset;
};

// Keeps the value v of a numeric field that was written with n digits.
void storeNumber(const DateFormatter::Token& t, int64_t v, int n, ParsedFields& f) {
  switch (t.letter) {
    case 'y':
      f.year = v;
      if (t.count == 2 && n == 2) {
        // Two-digit years land within 80 years before and 20 after now.
        const int64_t base = Calendar(TimeZone::utc()).components(Date::now()).year - 80;
        f.year = base - civil::floorMod(base, 100) + v;
        if (f.year < base) f.year += 100;
      }
      break;
    case 'M':
    case 'L':
      f.month = v;
      f.monthOrDay = true;
      break;
    case 'd':
      f.day = v;
      f.monthOrDay = true;
      break;
    case 'D':
      f.dayOfYear = v;
      break;
    case 'H':
    case 'h':
    case 'K':
    case 'k':
      f.hourLetter = t.letter;
      f.hourValue = v;
      break;
    case 'm':
      f.minute = v;
      break;
    case 's':
      f.second = v;
      break;
    case 'S': {
      int64_t scaled = v;
      for (int d = n; d < 6; ++d) scaled *= 10;
      for (int d = n; d > 6; --d) scaled /= 10;
      f.micros = scaled;
      break;
    }
  }
}

// Reads a field written in words (month, weekday, AM/PM, era) or a zone offset; false when the text does not
// continue with one.
bool readWordField(const DateFormatter::Token& t, Cursor& in, const Symbols& sym, ParsedFields& f) {
  switch (t.letter) {
    case 'M':
    case 'L': {
      int m = in.oneOf(sym.monthsWide, 12);
      if (m < 0) m = in.oneOf(sym.monthsShort, 12);
      if (m < 0) return false;
      f.month = m + 1;
      f.monthOrDay = true;
      return true;
    }
    case 'E':
      // The weekday is read and checked for form only; the date comes from the other fields.
      return in.oneOf(sym.weekdaysWide, 7) >= 0 || in.oneOf(sym.weekdaysShort, 7) >= 0 ||
             in.oneOf(sym.weekdaysShortest, 7) >= 0;
    case 'a': {
      const char* marks[2] = {sym.am, sym.pm};
      f.pm = in.oneOf(marks, 2);
      return f.pm >= 0;
    }
    case 'G': {
      int e = in.oneOf(sym.erasWide, 2);
      if (e < 0) e = in.oneOf(sym.erasShort, 2);
      if (e < 0) return false;
      f.era = e;
      return true;
    }
    case 'Z':
    case 'z': {
      int32_t o;
      if (!in.offset(o)) return false;
      f.offset = o;
      return true;
    }
    default:
      return false;
  }
}

// The hour of the day from the hour field, by its letter, and the AM/PM mark; nullopt when out of range.
std::optional<int64_t> hourOf(const ParsedFields& f) {
  switch (f.hourLetter) {
    case 'H':
      if (f.hourValue > 23) return std::nullopt;
      return f.hourValue;
    case 'h':
      if (f.hourValue < 1 || f.hourValue > 12) return std::nullopt;
      return f.hourValue % 12 + (f.pm == 1 ? 12 : 0);
    case 'K':
      if (f.hourValue > 11) return std::nullopt;
      return f.hourValue + (f.pm == 1 ? 12 : 0);
    case 'k':
      if (f.hourValue < 1 || f.hourValue > 24) return std::nullopt;
      return f.hourValue % 24;
    default:
      return 0;
  }
}

// Days since 1970-01-01 of the date fields (the day of the year when no month or day was given); nullopt for
// a date that does not exist.
std::optional<int64_t> daysOf(const ParsedFields& f) {
  if (f.dayOfYear > 0 && !f.monthOrDay) {
    if (f.dayOfYear > (civil::isLeapYear(f.year) ? 366 : 365)) return std::nullopt;
    return civil::daysFromCivil(f.year, 1, 1) + f.dayOfYear - 1;
  }
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > civil::daysInMonth(f.year, static_cast<int>(f.month)))
    return std::nullopt;
  return civil::daysFromCivil(f.year, static_cast<int>(f.month), static_cast<int>(f.day));
}

}  // namespace

void DateFormatter::setDateFormat(const std::string& format) {
  format_ = format;
  tokens_.clear();
  auto addLiteral = [this](const std::string& text) {
    if (text.empty()) return;
    if (!tokens_.empty() && tokens_.back().letter == 0)
      tokens_.back().text += text;
    else
      tokens_.push_back(Token{0, 0, text});
  };
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '\'') {
      if (i + 1 < format.size() && format[i + 1] == '\'') {
        addLiteral("'");
        i += 2;
        continue;
      }
      std::string text;
      ++i;
      while (i < format.size()) {
        if (format[i] == '\'') {
          if (i + 1 < format.size() && format[i + 1] == '\'') {
            text += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += format[i++];
      }
      addLiteral(text);
    } else if (isPatternLetter(c)) {
      size_t j = i;
      while (j < format.size() && format[j] == c) ++j;
      const int count = static_cast<int>(j - i);
      if (isSupported(c))
        tokens_.push_back(Token{c, count, {}});
      else
        addLiteral(format.substr(i, j - i));
      i = j;
    } else {
      addLiteral(std::string(1, c));
      ++i;
    }
  }
}

std::string DateFormatter::stringFromDate(const Date& date) const {
  const TimeZone zone = timeZone();
  const Symbols& sym = symbolsFor(locale());
  const DateComponents c = Calendar(zone).components(date);
  const int32_t offset = zone.secondsFromGMTForDate(date);
  const int64_t micros = date.micros() - date.floorSeconds() * 1000000;
  const int era = c.year > 0 ? 1 : 0;
  const int yearOfEra = c.year > 0 ? c.year : 1 - c.year;
  std::string out;
  for (const Token& t : tokens_) {
    const int n = t.count;
    switch (t.letter) {
      case 0:
        out += t.text;
        break;
      case 'G':
        out += n == 4 ? sym.erasWide[era] : sym.erasShort[era];
        break;
      case 'y':
        if (n == 2)
          appendNumber(out, yearOfEra % 100, 2);
        else
          appendNumber(out, yearOfEra, n);
        break;
      case 'M':
      case 'L':
        if (n <= 2)
          appendNumber(out, c.month, n);
        else if (n == 3)
          out += sym.monthsShort[c.month - 1];
        else if (n == 4)
          out += sym.monthsWide[c.month - 1];
        else
          out += sym.monthsNarrow[c.month - 1];
        break;
      case 'd':
        appendNumber(out, c.day, n);
        break;
      case 'D': {
        const int64_t days =
            civil::daysFromCivil(c.year, c.month, c.day) - civil::daysFromCivil(c.year, 1, 1);
        appendNumber(out, days + 1, n);
        break;
      }
      case 'E':
        if (n <= 3)
          out += sym.weekdaysShort[c.weekday - 1];
        else if (n == 4)
          out += sym.weekdaysWide[c.weekday - 1];
        else if (n == 5)
          out += sym.weekdaysNarrow[c.weekday - 1];
        else
          out += sym.weekdaysShortest[c.weekday - 1];
        break;
      case 'a':
        out += c.hour < 12 ? sym.am : sym.pm;
        break;
      case 'H':
        appendNumber(out, c.hour, n);
        break;
      case 'h':
        appendNumber(out, c.hour % 12 == 0 ? 12 : c.hour % 12, n);
        break;
      case 'K':
        appendNumber(out, c.hour % 12, n);
        break;
      case 'k':
        appendNumber(out, c.hour == 0 ? 24 : c.hour, n);
        break;
      case 'm':
        appendNumber(out, c.minute, n);
        break;
      case 's':
        appendNumber(out, c.second, n);
        break;
      case 'S': {
        std::string digits = std::to_string(1000000 + micros).substr(1);  // six digits
        if (n <= 6)
          out += digits.substr(0, static_cast<size_t>(n));
        else
          out += digits + std::string(static_cast<size_t>(n - 6), '0');
        break;
      }
      case 'Z':
        if (n <= 3) {
          appendOffset(out, offset, false);
        } else if (n == 4) {
          out += "GMT";
          if (offset != 0) appendOffset(out, offset, true);
        } else if (offset == 0) {
          out += 'Z';
        } else {
          appendOffset(out, offset, true);
        }
        break;
      case 'z':
        if (n <= 3) {
          out += zone.abbreviationForDate(date);
        } else {
          out += "GMT";
          if (offset != 0) appendOffset(out, offset, true);
        }
        break;
      default:
        break;
    }
  }
  return out;
}

std::optional<Date> DateFormatter::dateFromString(const std::string& text) const {
  const Symbols& sym = symbolsFor(locale());
  Cursor in(text);
  ParsedFields f;
  for (size_t k = 0; k < tokens_.size(); ++k) {
    const Token& t = tokens_[k];
    if (t.letter == 0) {
      if (!in.literal(t.text)) return std::nullopt;
    } else if (isNumeric(t)) {
      const bool abutting = k + 1 < tokens_.size() && isNumeric(tokens_[k + 1]);
      int64_t v;
      const int n = in.digits(abutting ? t.count : 0, v);
      if (n == 0) return std::nullopt;
      storeNumber(t, v, n, f);
    } else if (!readWordField(t, in, sym, f)) {
      return std::nullopt;
    }
  }
  if (!in.atEnd()) return std::nullopt;

  if (f.era == 0) f.year = 1 - f.year;
  const std::optional<int64_t> hour = hourOf(f);
  if (!hour || f.minute > 59 || f.second > 59 || f.year > 200000 || f.year < -200000) return std::nullopt;
  const std::optional<int64_t> days = daysOf(f);
  if (!days) return std::nullopt;
  const int64_t local = *days * 86400 + *hour * 3600 + f.minute * 60 + f.second;
  const int64_t utc = f.offset ? local - *f.offset : timeZone().utcSecondsForLocalSeconds(local);
  return Date::fromMicros(utc * 1000000 + f.micros);
}

}  // namespace platform
