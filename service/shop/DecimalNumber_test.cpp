/*
 * Checks the decimal number through its public interface: texts are parsed and written back,
 * malformed or oversized ones are refused, and products are compared as text. Rows pair an input
 * with its exact expected output, so a rounding error or a leftover zero shows as a different
 * string.
 */
#include "service/shop/DecimalNumber.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DecimalNumberTest, ReadsPlainDecimalTextsAndWritesThemNormalised) {
  const struct {
    const char* text;
    const char* plain;
  } rows[] = {
      {"0", "0"},        {"30", "30"},      {"10.00", "10"},     {"0.1", "0.1"},     {"-0.30", "-0.3"},
      {"+7", "7"},       {".5", "0.5"},     {"3.", "3"},         {"-0", "0"},        {"000120.0500", "120.05"},
      {"1.5e3", "1500"}, {"25E-3", "0.025"}, {"1e+2", "100"},    {"0.000", "0"},     {"12345678901234567890.125", "12345678901234567890.125"},
  };
  for (const auto& row : rows) {
    auto number = DecimalNumber::fromString(row.text);
    ASSERT_TRUE(number) << row.text;
    EXPECT_EQ(row.plain, number->stringValue()) << row.text;
  }
}

// Covers blanks at either end, a sign or point without digits, an unfinished exponent and one just
// past the limit of 100.
TEST(DecimalNumberTest, RefusesWhatIsNoPlainDecimal) {
  for (const char* text : {"", " 1", "1 ", "abc", "1.2.3", "NaN", "inf", "1e", "1e+", "+", "-", ".", "0x10", "1,5",
                           "12abc", "--1", "1e101"}) {
    EXPECT_FALSE(DecimalNumber::fromString(text)) << text;
  }
  // Digit counts are bounded, leading zeros aside.
  EXPECT_TRUE(DecimalNumber::fromString(std::string(DecimalNumber::kMaxDigits, '9')));
  EXPECT_FALSE(DecimalNumber::fromString(std::string(DecimalNumber::kMaxDigits + 1, '9')));
  // 501 characters but a single significant digit, so the limit does not apply.
  EXPECT_TRUE(DecimalNumber::fromString(std::string(500, '0') + "1"));
}

TEST(DecimalNumberTest, ProductsAreExact) {
  const struct {
    const char* a;
    uint64_t count;
    const char* product;
  } rows[] = {
      {"0.1", 3, "0.3"},   {"30", 1, "30"},       {"0.1", 0, "0"},  {"19.99", 7, "139.93"},
      {"-0.5", 2, "-1"},   {"0.01", 100, "1"},    {"12345678901234567890.5", 3, "37037036703703703671.5"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.product, DecimalNumber::fromString(row.a)->multiply(row.count).stringValue()) << row.a;
  // Here both factors have a scale, and the sum of 2 and 2 must be padded back to four places.
  EXPECT_EQ("0.0001", DecimalNumber::fromString("0.01")->multiply(*DecimalNumber::fromString("0.01")).stringValue());
  // Equality compares the parts, so it holds only because "0.30" and the product are both
  // normalised to 3 with scale 1.
  EXPECT_EQ(*DecimalNumber::fromString("0.30"), DecimalNumber::fromString("0.1")->multiply(3));
}

}  // namespace
