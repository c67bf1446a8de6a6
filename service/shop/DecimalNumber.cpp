/*
 * Reads, multiplies and writes decimal numbers held as a digit string and a scale, where the value
 * is the digits divided by ten to the power of the scale. Parsing and multiplication may produce
 * leading zeros, trailing zeros or a negative scale; both hand their raw parts to the private
 * constructor, which normalises them. The text output and the equality test rely on that normal
 * form.
 */
#include "service/shop/DecimalNumber.h"

#include <cctype>
#include <vector>

// Needs no normalising: to_string writes no leading zeros, and the scale stays 0.
DecimalNumber::DecimalNumber(uint64_t integer) : digits_(std::to_string(integer)) {}

DecimalNumber::DecimalNumber(bool negative, std::string digits, int32_t scale)
    : negative_(negative), digits_(std::move(digits)), scale_(scale) {
  normalise();
}

// Strips leading zeros first, then trailing ones while they are fraction digits. "000120.0500"
// arrives as 0001200500 with scale 4, becomes 1200500, and ends as 12005 with scale 2. Zeros of a
// whole number stay, as the loop stops at scale 0.
void DecimalNumber::normalise() {
  const size_t first = digits_.find_first_not_of('0');
  if (first == std::string::npos) {
    negative_ = false;
    digits_ = "0";
    scale_ = 0;
    return;
  }
  digits_.erase(0, first);
  while (scale_ > 0 && digits_.size() > 1 && digits_.back() == '0') {
    digits_.pop_back();
    --scale_;
  }
  // A whole number keeps its zeros as digits, so that its scale is never negative.
  if (scale_ < 0) {
    digits_.append(static_cast<size_t>(-scale_), '0');
    scale_ = 0;
  }
}

std::optional<DecimalNumber> DecimalNumber::fromString(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  int32_t scale = 0;
  bool sawDigit = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    digits += text[i++];
    sawDigit = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      digits += text[i++];
      ++scale;
      sawDigit = true;
    }
  }
  if (!sawDigit) return std::nullopt;
  // Leading zeros carry nothing; the bound is on what is left.
  const size_t first = digits.find_first_not_of('0');
  if (first != std::string::npos && digits.size() - first > kMaxDigits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    int32_t exponent = 0;
    bool sawExponentDigit = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      exponent = exponent * 10 + (text[i++] - '0');
      sawExponentDigit = true;
      // Tested after every digit, so the exponent cannot overflow however long its text is.
      if (exponent > kMaxExponent) return std::nullopt;
    }
    if (!sawExponentDigit) return std::nullopt;
    // A positive exponent moves the point right and so lowers the scale: "1.5e3" has digits 15 and
    // scale 1 - 3 = -2, which normalising turns into 1500.
    scale += negativeExponent ? exponent : -exponent;
  }
  if (i != text.size()) return std::nullopt;
  // Zero is answered only after the whole text has been checked, so "0x10" is still refused.
  if (first == std::string::npos) return DecimalNumber();
  if (scale < -kMaxExponent || scale > static_cast<int32_t>(kMaxDigits) + kMaxExponent) return std::nullopt;
  return DecimalNumber(negative, digits, scale);
}

std::string DecimalNumber::stringValue() const {
  std::string out = negative_ ? "-" : "";
  if (scale_ <= 0) return out + digits_;  // normalised: scale 0
  const size_t scale = static_cast<size_t>(scale_);
  if (digits_.size() > scale) {
    out += digits_.substr(0, digits_.size() - scale);
    out += '.';
    out += digits_.substr(digits_.size() - scale);
  } else {
    // Fills the places between the point and the first digit: digits 5 with scale 2 give "0.05".
    out += "0.";
    out.append(scale - digits_.size(), '0');
    out += digits_;
  }
  return out;
}

DecimalNumber DecimalNumber::multiply(const DecimalNumber& other) const {
  // Schoolbook multiplication of the digit strings, least significant digit first.
  const std::string& a = digits_;
  const std::string& b = other.digits_;
  // A product has at most as many digits as both factors together, so the last carry always finds
  // a cell.
  std::vector<uint32_t> product(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    const uint32_t da = static_cast<uint32_t>(a[a.size() - 1 - i] - '0');
    for (size_t j = 0; j < b.size(); ++j)
      product[i + j] += da * static_cast<uint32_t>(b[b.size() - 1 - j] - '0');
    // Carry after each row keeps every cell small.
    for (size_t k = i; k + 1 < product.size(); ++k) {
      product[k + 1] += product[k] / 10;
      product[k] %= 10;
    }
  }
  std::string digits;
  digits.reserve(product.size());
  for (auto it = product.rbegin(); it != product.rend(); ++it) digits += static_cast<char>('0' + *it);
  // Scales add and unequal signs give a minus: -0.5 times 2 is 10 with scale 1, normalised to -1.
  // A zero product loses its sign there too.
  return DecimalNumber(negative_ != other.negative_, digits, scale_ + other.scale_);
}
