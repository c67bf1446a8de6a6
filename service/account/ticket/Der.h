#pragma once
// The DER reader and writer under the ticket client's Kerberos codecs: elements, explicit context fields,
// integers, times and bit strings, refusing the lengths and tags those messages never use.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Types.h"

// A small DER reader and writer, just enough for the Kerberos messages the ticket client opens and builds.
// Only definite lengths and low tag numbers occur in those messages; anything else is refused.

// DER identifier octets used by the Kerberos messages.
namespace uauth_der {
inline constexpr uint8_t kInteger = 0x02;
inline constexpr uint8_t kBitString = 0x03;
inline constexpr uint8_t kOctetString = 0x04;
inline constexpr uint8_t kGeneralizedTime = 0x18;
inline constexpr uint8_t kGeneralString = 0x1B;
inline constexpr uint8_t kSequence = 0x30;
inline constexpr uint8_t context(unsigned n) { return static_cast<uint8_t>(0xA0 | n); }
inline constexpr uint8_t application(unsigned n) { return static_cast<uint8_t>(0x60 | n); }
}  // namespace uauth_der

// One element: its identifier octet, its content, and the whole encoding (identifier, length and content).
struct UAuthDerElement {
  uint8_t tag = 0;
  std::span<const uint8_t> content;
  std::span<const uint8_t> whole;
};

// Walks the elements that follow one another in a byte range. Every read answers 0 or an ASN.1 error code.
class UAuthDerReader {
 public:
  explicit UAuthDerReader(std::span<const uint8_t> data) : data_(data) {}

  bool atEnd() const { return pos_ >= data_.size(); }
  // Reads the next element; truncation, long tag numbers, indefinite or oversized lengths fail.
  int32_t next(UAuthDerElement& out);
  // The identifier of the next element, without consuming it; false at the end.
  bool peekTag(uint8_t& tag) const;

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// Reads the fields of a Kerberos SEQUENCE, each wrapped in an explicit context tag [0], [1], ... in rising
// order. Fields after the last one asked for are ignored, as extensions of the structure.
class UAuthDerFields {
 public:
  // `seq` must be a SEQUENCE element.
  static int32_t open(const UAuthDerElement& seq, UAuthDerFields& out);
  explicit UAuthDerFields(std::span<const uint8_t> content = {}) : reader_(content) {}

  // The element inside field [n]; missing fails with ASN1_MISSING_FIELD.
  int32_t required(unsigned n, UAuthDerElement& inner);
  // The element inside field [n] when it is the next one present.
  int32_t optional(unsigned n, std::optional<UAuthDerElement>& inner);

 private:
  UAuthDerReader reader_;
};

// Decodes one whole element from bytes that must hold exactly that element.
int32_t uauth_der_decode_single(std::span<const uint8_t> bytes, UAuthDerElement& out);
// The single element wrapped inside an explicit or application tag.
int32_t uauth_der_unwrap(const UAuthDerElement& outer, uint8_t expectedTag, UAuthDerElement& inner);

int32_t uauth_der_read_integer(const UAuthDerElement& e, int64_t& value);
int32_t uauth_der_read_int32(const UAuthDerElement& e, int32_t& value);
// Kerberos UInt32; negative 32-bit encodings, which some servers write, are taken modulo 2^32.
int32_t uauth_der_read_uint32(const UAuthDerElement& e, uint32_t& value);
int32_t uauth_der_read_octets(const UAuthDerElement& e, platform::Bytes& value);
int32_t uauth_der_read_general_string(const UAuthDerElement& e, std::string& value);
// KerberosTime, "YYYYMMDDHHMMSSZ", as seconds since 1970-01-01 UTC.
int32_t uauth_der_read_time(const UAuthDerElement& e, int64_t& seconds);
// The first 32 bits of a BIT STRING (missing bits are 0), bit 0 being the most significant.
int32_t uauth_der_read_flags(const UAuthDerElement& e, uint32_t& flags);

// Writing: each function answers one complete element.
platform::Bytes uauth_der_tlv(uint8_t tag, std::span<const uint8_t> content);
platform::Bytes uauth_der_integer(int64_t value);
platform::Bytes uauth_der_octets(std::span<const uint8_t> value);
platform::Bytes uauth_der_general_string(const std::string& value);
// Fails (nullopt) for moments outside the years 0 to 9999.
std::optional<platform::Bytes> uauth_der_time(int64_t seconds);
platform::Bytes uauth_der_flags(uint32_t flags);
platform::Bytes uauth_der_sequence(const std::vector<platform::Bytes>& elements);
platform::Bytes uauth_der_wrap(uint8_t tag, const platform::Bytes& inner);

// Calendar helpers shared with the time codec.
int64_t uauth_days_from_civil(int64_t y, unsigned m, unsigned d);
void uauth_civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d);
