#include "service/account/ticket/Der.h"

#include <krb5/krb5.h>

#include <cstdio>

// Largest content length accepted; ticket blobs are far smaller, this only guards the arithmetic.
static constexpr size_t kMaxDerLength = 1u << 24;

int32_t UAuthDerReader::next(UAuthDerElement& out) {
  size_t p = pos_;
  if (p >= data_.size()) return ASN1_OVERRUN;
  uint8_t tag = data_[p++];
  if ((tag & 0x1F) == 0x1F) return ASN1_BAD_ID;  // high tag numbers never occur in these messages
  if (p >= data_.size()) return ASN1_OVERRUN;
  uint8_t first = data_[p++];
  size_t length = 0;
  if (first < 0x80) {
    length = first;
  } else {
    size_t count = first & 0x7F;
    if (count == 0) return ASN1_INDEF;
    if (count > 4) return ASN1_BAD_LENGTH;
    if (data_.size() - p < count) return ASN1_OVERRUN;
    for (size_t i = 0; i < count; ++i) length = (length << 8) | data_[p++];
    if (length > kMaxDerLength) return ASN1_BAD_LENGTH;
  }
  if (data_.size() - p < length) return ASN1_OVERRUN;
  out.tag = tag;
  out.content = data_.subspan(p, length);
  out.whole = data_.subspan(pos_, p + length - pos_);
  pos_ = p + length;
  return 0;
}

bool UAuthDerReader::peekTag(uint8_t& tag) const {
  if (atEnd()) return false;
  tag = data_[pos_];
  return true;
}

int32_t UAuthDerFields::open(const UAuthDerElement& seq, UAuthDerFields& out) {
  if (seq.tag != uauth_der::kSequence) return ASN1_BAD_ID;
  out = UAuthDerFields(seq.content);
  return 0;
}

int32_t UAuthDerFields::optional(unsigned n, std::optional<UAuthDerElement>& inner) {
  inner.reset();
  uint8_t tag = 0;
  if (!reader_.peekTag(tag) || tag != uauth_der::context(n)) return 0;
  UAuthDerElement outer;
  if (int32_t rc = reader_.next(outer)) return rc;
  UAuthDerElement e;
  if (int32_t rc = uauth_der_unwrap(outer, uauth_der::context(n), e)) return rc;
  inner = e;
  return 0;
}

int32_t UAuthDerFields::required(unsigned n, UAuthDerElement& inner) {
  std::optional<UAuthDerElement> e;
  if (int32_t rc = optional(n, e)) return rc;
  if (!e) return ASN1_MISSING_FIELD;
  inner = *e;
  return 0;
}

int32_t uauth_der_decode_single(std::span<const uint8_t> bytes, UAuthDerElement& out) {
  UAuthDerReader reader(bytes);
  if (int32_t rc = reader.next(out)) return rc;
  return reader.atEnd() ? 0 : ASN1_BAD_LENGTH;
}

int32_t uauth_der_unwrap(const UAuthDerElement& outer, uint8_t expectedTag, UAuthDerElement& inner) {
  if (outer.tag != expectedTag) return ASN1_BAD_ID;
  return uauth_der_decode_single(outer.content, inner);
}

int32_t uauth_der_read_integer(const UAuthDerElement& e, int64_t& value) {
  if (e.tag != uauth_der::kInteger) return ASN1_BAD_ID;
  if (e.content.empty()) return ASN1_BAD_LENGTH;
  if (e.content.size() > 8) return ASN1_OVERFLOW;
  uint64_t v = (e.content[0] & 0x80) ? ~uint64_t{0} : 0;  // sign extension
  for (uint8_t b : e.content) v = (v << 8) | b;
  value = static_cast<int64_t>(v);
  return 0;
}

int32_t uauth_der_read_int32(const UAuthDerElement& e, int32_t& value) {
  int64_t v = 0;
  if (int32_t rc = uauth_der_read_integer(e, v)) return rc;
  if (v < INT32_MIN || v > INT32_MAX) return ASN1_OVERFLOW;
  value = static_cast<int32_t>(v);
  return 0;
}

int32_t uauth_der_read_uint32(const UAuthDerElement& e, uint32_t& value) {
  int64_t v = 0;
  if (int32_t rc = uauth_der_read_integer(e, v)) return rc;
  if (v < INT32_MIN || v > UINT32_MAX) return ASN1_OVERFLOW;
  value = static_cast<uint32_t>(v);
  return 0;
}

int32_t uauth_der_read_octets(const UAuthDerElement& e, platform::Bytes& value) {
  if (e.tag != uauth_der::kOctetString) return ASN1_BAD_ID;
  value.assign(e.content.begin(), e.content.end());
  return 0;
}

int32_t uauth_der_read_general_string(const UAuthDerElement& e, std::string& value) {
  if (e.tag != uauth_der::kGeneralString) return ASN1_BAD_ID;
  value.assign(e.content.begin(), e.content.end());
  return 0;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t uauth_days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void uauth_civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

int32_t uauth_der_read_time(const UAuthDerElement& e, int64_t& seconds) {
  if (e.tag != uauth_der::kGeneralizedTime) return ASN1_BAD_ID;
  if (e.content.size() != 15 || e.content[14] != 'Z') return ASN1_BAD_TIMEFORMAT;
  unsigned digits[14];
  for (size_t i = 0; i < 14; ++i) {
    uint8_t c = e.content[i];
    if (c < '0' || c > '9') return ASN1_BAD_TIMEFORMAT;
    digits[i] = c - '0';
  }
  auto num = [&](size_t at, size_t n) {
    unsigned v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + digits[at + i];
    return v;
  };
  unsigned year = num(0, 4), month = num(4, 2), day = num(6, 2);
  unsigned hour = num(8, 2), minute = num(10, 2), second = num(12, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return ASN1_BAD_TIMEFORMAT;
  }
  seconds = uauth_days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return 0;
}

int32_t uauth_der_read_flags(const UAuthDerElement& e, uint32_t& flags) {
  if (e.tag != uauth_der::kBitString) return ASN1_BAD_ID;
  if (e.content.empty() || e.content[0] > 7) return ASN1_BAD_FORMAT;
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) {
    v <<= 8;
    if (i + 1 < e.content.size()) v |= e.content[i + 1];
  }
  flags = v;
  return 0;
}

platform::Bytes uauth_der_tlv(uint8_t tag, std::span<const uint8_t> content) {
  platform::Bytes out;
  out.reserve(content.size() + 6);
  out.push_back(tag);
  size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    uint8_t len[sizeof(size_t)];
    size_t count = 0;
    for (size_t v = n; v != 0; v >>= 8) len[count++] = static_cast<uint8_t>(v & 0xFF);
    out.push_back(static_cast<uint8_t>(0x80 | count));
    while (count > 0) out.push_back(len[--count]);
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

platform::Bytes uauth_der_integer(int64_t value) {
  uint8_t bytes[8];
  uint64_t v = static_cast<uint64_t>(value);
  for (int i = 7; i >= 0; --i) {
    bytes[i] = static_cast<uint8_t>(v & 0xFF);
    v >>= 8;
  }
  // Minimal two's complement: drop leading bytes that only repeat the sign.
  size_t start = 0;
  while (start < 7 && ((bytes[start] == 0x00 && !(bytes[start + 1] & 0x80)) ||
                       (bytes[start] == 0xFF && (bytes[start + 1] & 0x80)))) {
    ++start;
  }
  return uauth_der_tlv(uauth_der::kInteger, std::span<const uint8_t>(bytes + start, 8 - start));
}

platform::Bytes uauth_der_octets(std::span<const uint8_t> value) { return uauth_der_tlv(uauth_der::kOctetString, value); }

platform::Bytes uauth_der_general_string(const std::string& value) {
  return uauth_der_tlv(uauth_der::kGeneralString,
                       std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
}

std::optional<platform::Bytes> uauth_der_time(int64_t seconds) {
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t rest = seconds - days * 86400;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  uauth_civil_from_days(days, year, month, day);
  if (year < 0 || year > 9999) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u%02d%02d%02dZ", static_cast<int>(year), month, day,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return uauth_der_tlv(uauth_der::kGeneralizedTime, std::span<const uint8_t>(reinterpret_cast<uint8_t*>(text), 15));
}

platform::Bytes uauth_der_flags(uint32_t flags) {
  const uint8_t content[5] = {0, static_cast<uint8_t>(flags >> 24), static_cast<uint8_t>(flags >> 16),
                              static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)};
  return uauth_der_tlv(uauth_der::kBitString, content);
}

platform::Bytes uauth_der_sequence(const std::vector<platform::Bytes>& elements) {
  platform::Bytes content;
  for (const auto& e : elements) content.insert(content.end(), e.begin(), e.end());
  return uauth_der_tlv(uauth_der::kSequence, content);
}

platform::Bytes uauth_der_wrap(uint8_t tag, const platform::Bytes& inner) { return uauth_der_tlv(tag, inner); }
