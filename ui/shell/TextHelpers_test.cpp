// URL escaping, display widths and the carrier classification.
#include "ui/shell/TextHelpers.h"

#include <gtest/gtest.h>

#include "platform/device/DeviceInfo.h"
#include "testing/fixture/KivoTest.h"
#include "ui/shell/nettype.h"

// The table covers both sides of the rule: the kept characters come back unchanged, and the other
// ASCII punctuation is escaped even where a URL would allow it. The two last rows are a byte that
// UTF-8 never uses and a three-byte character cut after two; each empties the whole result, even
// with a valid "a" in front.
TEST(EncodeURL, EscapesEveryByteButLettersDigitsHyphenFullStopAndUnderscore) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a b", "a%20b"},
      {"a/b", "a%2Fb"},
      {"AZaz09-._", "AZaz09-._"},
      {"", ""},
      {"\xE4\xB8\xAD", "%E4%B8%AD"},  // 中: its three UTF-8 bytes
      {":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`",
       "%3A%2F%3F%23%5B%5D%40%21%24%20%26%27%28%29%2A%2B%2C%3B%3D%22%3C%3E%25%7B%7D%7C%5C%5E%7E%60"},
      {"\n\x7F", "%0A%7F"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},  // outside the basic plane
      {"a\xFF", ""},                         // not UTF-8: escaping fails
      {"\xE4\xB8", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeURL(c.text), c.expected) << c.text;
}

// Widths follow UTF-16 units, not bytes: é takes two UTF-8 bytes but is one unit and counts 1,
// while "a" with one Chinese character gives 1 + 2 = 3.
TEST(FullWidth, CountsTwoForEachUtf16UnitAbove255) {
  struct Case {
    const char* text;
    size_t expected;
  } cases[] = {
      {"", 0},
      {"ab", 2},
      {"\xE4\xB8\xAD\xE6\x96\x87", 4},  // two Chinese characters
      {"a\xE4\xB8\xAD", 3},
      {"\xC3\xA9", 1},              // é is U+00E9, not above 255
      {"\xC4\x80", 2},              // U+0100
      {"\xF0\x9F\x98\x80", 4},      // a surrogate pair: two units
  };
  for (const auto& c : cases) EXPECT_EQ(fullWidth(c.text), c.expected) << c.text;
}

namespace {

// Its tests set the carrier on the current device, which the nettype functions are then expected
// to reflect.
class NetTypeTest : public kivotest::KivoTest {};

// Returns an optional so that its results fit in the same table as std::nullopt, the row without a
// carrier.
std::optional<platform::Carrier> carrier(const char* name, const char* mcc, const char* mnc) {
  platform::Carrier c;
  c.carrierName = name;
  c.mobileCountryCode = mcc;
  c.mobileNetworkCode = mnc;
  return c;
}

}  // namespace

// A known name wins over the codes: 中国联通 with country 310 still gives 3. Without one, the country
// must be 460 and the network code a listed one, so an empty code on either side gives 5.
TEST_F(NetTypeTest, ClassifiesTheCarrierByNameThenByCodes) {
  struct Case {
    std::optional<platform::Carrier> carrier;
    int expected;
  } cases[] = {
      {carrier("\xE4\xB8\xAD\xE5\x9B\xBD\xE7\xA7\xBB\xE5\x8A\xA8", "", ""), 2},       // 中国移动, no codes
      {carrier("\xE4\xB8\xAD\xE5\x9B\xBD\xE8\x81\x94\xE9\x80\x9A", "310", "00"), 3},  // 中国联通
      {carrier("\xE4\xB8\xAD\xE5\x9B\xBD\xE7\x94\xB5\xE4\xBF\xA1", "", ""), 4},       // 中国电信
      {carrier("", "460", "01"), 3},
      {carrier("", "460", "06"), 3},
      {carrier("", "460", "00"), 2},
      {carrier("", "460", "02"), 2},
      {carrier("", "460", "07"), 2},
      {carrier("", "460", "03"), 4},
      {carrier("", "460", "05"), 4},
      {carrier("", "460", "11"), 5},
      {carrier("Carrier", "460", "0106"), 3},  // "01" is tested first
      {carrier("AT&T", "310", "410"), 5},
      {carrier("", "460", ""), 5},
      {carrier("", "", "01"), 5},
      {std::nullopt, 5},  // no SIM
  };
  for (const auto& c : cases) {
    // Each case overwrites the carrier of the one before, so the order of the rows does not
    // matter.
    platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(c.carrier);
    EXPECT_EQ(nettype::GetCurrentMobileType(), c.expected)
        << (c.carrier ? c.carrier->carrierName + "|" + c.carrier->mobileCountryCode + "|" +
                            c.carrier->mobileNetworkCode
                      : "none");
  }
}

TEST_F(NetTypeTest, TheFactsAreTheSubscribersAndEmptyBeforeSystemVersionFour) {
  auto& device = platform::DeviceInfo::currentDevice();
  device.setSubscriberCellularProvider(carrier("\xE4\xB8\xAD\xE5\x9B\xBD\xE7\xA7\xBB\xE5\x8A\xA8", "460", "00"));
  EXPECT_EQ(nettype::SPName(), "\xE4\xB8\xAD\xE5\x9B\xBD\xE7\xA7\xBB\xE5\x8A\xA8");
  EXPECT_EQ(nettype::CountryCode(), "460");
  EXPECT_EQ(nettype::SPCode(), "00");
  // The carrier stays set while the version drops, so the empty texts below come from the version
  // alone.
  device.setSystemVersion("3.1.3");
  EXPECT_EQ(nettype::SPName(), "");
  EXPECT_EQ(nettype::CountryCode(), "");
  EXPECT_EQ(nettype::SPCode(), "");
  EXPECT_EQ(nettype::GetCurrentMobileType(), kMobileTypeOther);
}
