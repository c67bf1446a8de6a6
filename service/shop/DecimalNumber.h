#pragma once
// An exact decimal number for the coin shop's prices, balances and totals, read from the gateway's texts and
// shown on the recharge and profile screens without binary floating point.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// An exact decimal number: a sign, a string of decimal digits and a scale (the count of those digits that
// stand after the decimal point), so prices and totals never pass through binary floating point. Values are
// kept normalised (no leading zeros, no trailing fraction zeros, zero without a sign), so equal numbers
// have equal parts and the same text.
class DecimalNumber : public platform::Object {
 public:
  DecimalNumber() = default;  // zero
  explicit DecimalNumber(uint64_t integer);
  std::string className() const override { return "DecimalNumber"; }

  // Reads a plain decimal text: an optional sign, digits with an optional fraction ("12", "-0.30", ".5",
  // "3."), and an optional exponent ("1.5e3"). nullopt for anything else (empty, blanks, letters, "NaN")
  // and for texts beyond kMaxDigits digits or an exponent beyond kMaxExponent, which no price needs.
  static std::optional<DecimalNumber> fromString(const std::string& text);

  // The plain text, without exponent: "0.3", "30", "-12.05".
  std::string stringValue() const;
  DecimalNumber multiply(const DecimalNumber& other) const;
  DecimalNumber multiply(uint64_t factor) const { return multiply(DecimalNumber(factor)); }

  bool isZero() const { return digits_ == "0"; }
  bool isNegative() const { return negative_; }
  const std::string& digits() const { return digits_; }
  int32_t scale() const { return scale_; }

  bool operator==(const DecimalNumber& other) const {
    return negative_ == other.negative_ && digits_ == other.digits_ && scale_ == other.scale_;
  }

  static constexpr size_t kMaxDigits = 100;
  static constexpr int32_t kMaxExponent = 100;

 private:
  DecimalNumber(bool negative, std::string digits, int32_t scale);
  void normalise();

  bool negative_ = false;
  std::string digits_ = "0";
  int32_t scale_ = 0;  // may be negative: "12" with scale -2 is 1200
};
